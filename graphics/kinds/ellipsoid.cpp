/*
 * Handles an ellipsoid element whose three half-axes are expression texts and whose grid is set by
 * two counts. ReadStatement takes the axes in one statement and checks each count together with
 * the other, Write gives them back under the same keys, and Generate passes the record on to the
 * mesh generator.
 */
#include "graphics/kinds/ellipsoid.h"

#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_text.h"
#include "graphics/mesh_generators.h"

namespace qw {

using namespace getext;

void IEldRec::SetDefaults(TGraphicElement& e, double L) {
  // The call form counts axes from 1. Equal axes make a sphere: L = 10 gives 5 for each.
  for (int32_t i = 1; i <= 3; ++i) abc(i) = General(0.5 * L, 6);
  nm = 40;
  nl = 25;
  e.SelectionPoints.assign(6, TVector3{0.0, 0.0, 0.0});
  e.fGLVisibleSide = vsFront;
}

bool IEldRec::ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) {
  const std::string& s1 = st.name;
  const std::string& v = st.lower;
  // MeshCount stores the new count before calling this, so the test sees the grid as it would
  // become.
  auto fits = [this] { return MeshGridFits(nl, nm); };
  if (s1 == "abc") VectorExpressions(v, e.GetElOwner(), abc.s, Err_Code);
  else if (s1 == "nm") MeshCount(v, nm, Err_Code, fits);
  else if (s1 == "nl") MeshCount(v, nl, Err_Code, fits);
  else return false;
  return true;
}

void IEldRec::Write(const TGraphicElement&, TGeLineWriter& w) const {
  w.Emit("  abc=" + abc(1) + "," + abc(2) + "," + abc(3) + ";");
  w.Append("  nm=" + Int(nm) + ";");
  w.Emit(" nl=" + Int(nl) + ";");
}

void IEldRec::AssignFrom(TGraphicElement&, const TGrInpRec& source) { AssignPlainRecord(*this, source); }

int32_t IEldRec::RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) {
  return RenameArray(OldSymbol, NewSymbol, abc.s);
}

void IEldRec::Generate(TGraphicElement&, TMeshRun& run) { GenerateEllipsoidMesh(run, *this); }

}  // namespace qw
