/*
 * Keeps the parameters of a cylinder element: sizes as expression texts, angles and counts as
 * numbers. SetDefaults gives a usable start, then ReadStatement replaces one parameter per
 * statement and reports a bad value through Err_Code. Write produces text with the same keys that
 * ReadStatement takes, and Generate hands the finished record to the mesh generator.
 */
#include "graphics/kinds/cylinder.h"

#include <cmath>

#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_text.h"
#include "graphics/mesh_generators.h"

namespace qw {

using namespace getext;

void ICylRec::SetDefaults(TGraphicElement& e, double L) {
  // With L = 10 the height is 10 and both radii are 2, so the default is a straight cylinder
  // rather than a cone.
  h = General(L, 6);
  r1 = r2 = General(0.2 * L, 6);
  f1 = f2 = 0.0;
  npc = 20;
  npl = 2;
  Closing = ccsNone;
  e.SelectionPoints.assign(14, TVector3{0.0, 0.0, 0.0});
  e.fGLVisibleSide = vsFront;
}

bool ICylRec::ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) {
  const std::string& s1 = st.name;
  const std::string& v = st.lower;
  TQWCustomObject* model = e.GetElOwner();
  // a whole cylinder repeats its seam: npc + 1 points round
  auto fits = [this] { return MeshGridFits(npl, int64_t(npc) + 1); };
  if (s1 == "h") ValidatedExpression(v, model, h, Err_Code);
  else if (s1 == "r1") ValidatedExpression(v, model, r1, Err_Code);
  else if (s1 == "r2") ValidatedExpression(v, model, r2, Err_Code);
  else if (s1 == "f1") f1 = StrToFloatValue(v, Err_Code);
  else if (s1 == "f2") f2 = StrToFloatValue(v, Err_Code);
  else if (s1 == "npc") MeshCount(v, npc, Err_Code, fits);
  else if (s1 == "npl") MeshCount(v, npl, Err_Code, fits);
  else if (s1 == "closing") {
    int32_t c = 0;
    // A name or number outside the list sets Err_Code and leaves Closing as it was.
    if (EnumValue(st.value, CylinderClosingStyleNames, c, Err_Code)) Closing = static_cast<TCylinderClosingStyle>(c);
  } else return false;
  return true;
}

void ICylRec::Write(const TGraphicElement&, TGeLineWriter& w) const {
  w.Emit("  h=" + h + "; r1=" + r1 + "; r2=" + r2 + ";");
  // The absolute values matter: f1 = -90 with f2 = 90 would add up to 0 and the angles would be
  // lost.
  if (std::fabs(f1) + std::fabs(f2) != 0) {
    w.Append("  f1=" + Fixed12(f1) + ";");
    w.Emit(" f2=" + Fixed12(f2) + ";");
  }
  w.Append("  npc=" + Int(npc) + ";");
  w.Append(" npl=" + Int(npl) + ";");
  if (Closing != ccsNone) w.Append(std::string(" closing=") + (Closing == ccsSector ? "Sector" : "Segment") + ";");
  // Ends the line that the Append calls have gathered; otherwise it would run into the next line
  // emitted.
  w.Emit("");
}

void ICylRec::AssignFrom(TGraphicElement&, const TGrInpRec& source) { AssignPlainRecord(*this, source); }

int32_t ICylRec::RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) {
  return Rename(OldSymbol, NewSymbol, h) + Rename(OldSymbol, NewSymbol, r1) + Rename(OldSymbol, NewSymbol, r2);
}

void ICylRec::Generate(TGraphicElement&, TMeshRun& run) { GenerateCylinderMesh(run, *this); }

}  // namespace qw
