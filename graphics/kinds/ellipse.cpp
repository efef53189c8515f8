/*
 * Reads, writes and meshes the parameters of an ellipse element. The two half-axes are expression
 * texts checked against the owner model, while angles, fill and point count are plain numbers.
 * Each statement changes one of them, and Generate uses whatever the record holds at that time.
 */
#include "graphics/kinds/ellipse.h"

#include <cmath>

#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_text.h"
#include "graphics/mesh_generators.h"

namespace qw {

using namespace getext;

void IEllRec::SetDefaults(TGraphicElement& e, double L) {
  a = b = General(0.5 * L, 6);
  f1 = f2 = 0.0;
  fill = 1;
  n = 40;
  // All three channels are equal, so this is grey whatever the channel order.
  ColorToGLColor(e.Material.Diffuse, 0x808080);
  e.SelectionPoints.assign(5, TVector3{0.0, 0.0, 0.0});
  e.fGLVisibleSide = vsBoth;
}

bool IEllRec::ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) {
  const std::string& s1 = st.name;
  const std::string& v = st.lower;
  TQWCustomObject* model = e.GetElOwner();
  if (s1 == "a") ValidatedExpression(v, model, a, Err_Code);
  else if (s1 == "b") ValidatedExpression(v, model, b, Err_Code);
  else if (s1 == "fill") {
    // Starts from the present setting, because YesNo leaves the flag alone when the word is
    // neither yes nor no.
    bool f = fill != 0;
    YesNo(v, f, Err_Code);
    fill = f ? 1 : 0;
  } else if (s1 == "n") n = AbsInt(v, Err_Code);
  else if (s1 == "f1") f1 = StrToFloatValue(v, Err_Code);
  else if (s1 == "f2") f2 = StrToFloatValue(v, Err_Code);
  else return false;
  return true;
}

void IEllRec::Write(const TGraphicElement&, TGeLineWriter& w) const {
  w.Append("  a=" + a + "; b=" + b + ";");
  w.Append(fill != 0 ? " fill=yes;" : " fill=no;");
  // Completes the line begun with a, b and fill.
  w.Emit(" n=" + Width4(n) + ";");
  // Angles of opposite sign must not cancel, hence the sum of absolute values; with both at 0 no
  // angle line is written.
  if (std::fabs(f1) + std::fabs(f2) != 0) {
    w.Append("  f1=" + Fixed12(f1) + ";");
    w.Emit(" f2=" + Fixed12(f2) + ";");
  }
}

void IEllRec::AssignFrom(TGraphicElement&, const TGrInpRec& source) { AssignPlainRecord(*this, source); }

int32_t IEllRec::RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) {
  return Rename(OldSymbol, NewSymbol, a) + Rename(OldSymbol, NewSymbol, b);
}

void IEllRec::Generate(TGraphicElement&, TMeshRun& run) { GenerateEllipseMesh(run, *this); }

}  // namespace qw
