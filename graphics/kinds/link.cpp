/*
 * Handles a link element given by two points, a radius, a width and a plane number. The point,
 * radius and width texts go through the reader shared by kinds built on points, and only the plane
 * is read here.
 */
#include "graphics/kinds/link.h"

#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_text.h"
#include "graphics/mesh_generators.h"

namespace qw {

using namespace getext;

void ILinkRec::SetDefaults(TGraphicElement& e, double L) {
  // With L = 10, y2 becomes 10, and the radius and width become 1.
  Points[4] = General(L, 6);  // y2
  Radius = GeWidth = General(0.1 * L, 6);
  LocationPlane = 1;
  e.fGLVisibleSide = vsFront;
}

bool ILinkRec::ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) {
  // True means that the key was recognised, even if its value was refused; that shows in Err_Code
  // alone.
  if (ReadPointTexts(st, e.GetElOwner(), Points.data(), 2, Radius, GeWidth, Err_Code)) return true;
  if (st.name != "plane") return false;
  LocationPlane = StrToIntValue(st.lower, Err_Code);
  return true;
}

void ILinkRec::Write(const TGraphicElement&, TGeLineWriter& w) const {
  const auto& p = Points;
  w.Emit("  x1=" + p[0] + "; y1=" + p[1] + "; z1=" + p[2] + ";");
  w.Emit("  x2=" + p[3] + "; y2=" + p[4] + "; z2=" + p[5] + ";");
  w.Emit("  r=" + Radius + "; w=" + GeWidth + "; plane = " + Int(LocationPlane) + ";");
  // Nothing is pending here, so this adds an empty line after the block.
  w.Emit("");
}

void ILinkRec::AssignFrom(TGraphicElement&, const TGrInpRec& source) { AssignPlainRecord(*this, source); }

int32_t ILinkRec::RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) {
  const int32_t n = RenameArray(OldSymbol, NewSymbol, Points);
  return n + Rename(OldSymbol, NewSymbol, GeWidth) + Rename(OldSymbol, NewSymbol, Radius);
}

void ILinkRec::Generate(TGraphicElement& e, TMeshRun& run) { GenerateLinkMesh(e, run, *this); }

}  // namespace qw
