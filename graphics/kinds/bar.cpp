/*
 * Keeps a box as three edge expressions and a grid setting, from the statement text to the mesh.
 * The edges stay text, so they can name identifiers of the element's owner.
 */
#include "graphics/kinds/bar.h"

#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_text.h"
#include "graphics/mesh_generators.h"

namespace qw {

using namespace getext;

void IBarRec::SetDefaults(TGraphicElement& e, double L) {
  // Each edge is half of L: L = 2 gives 1 for all three.
  for (int32_t i = 1; i <= 3; ++i) box(i) = General(0.5 * L, 6);
  discret = 0;
  e.fGLVisibleSide = vsFront;
}

// Names must match exactly; false tells the caller that the name is not one of this kind.
bool IBarRec::ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) {
  if (st.name == "box") VectorExpressions(st.lower, e.GetElOwner(), box.s, Err_Code);
  else if (st.name == "discret") discret = static_cast<uint8_t>(AbsInt(st.lower, Err_Code));
  else return false;
  return true;
}

void IBarRec::Write(const TGraphicElement&, TGeLineWriter& w) const {
  w.Append("  discret=" + Int(discret) + ";");
  w.Emit("  box=" + box(1) + "," + box(2) + "," + box(3) + ";");
}

void IBarRec::AssignFrom(TGraphicElement&, const TGrInpRec& source) { AssignPlainRecord(*this, source); }

// Needed because the edges are expressions that may contain the renamed identifier.
int32_t IBarRec::RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) {
  return RenameArray(OldSymbol, NewSymbol, box.s);
}

void IBarRec::Generate(TGraphicElement&, TMeshRun& run) {
  // the box places itself
  if (run.position) GenerateBarMesh(run, *this);
}

}  // namespace qw
