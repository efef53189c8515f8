/*
 * Handles a surface given by three formulas for x, y and z over a grid of two parameters, p1 and
 * p2. ReadStatement stores formulas, ranges, counts and switches one at a time, and Write puts
 * them out under the same keys, leaving out switches that are off. Generate then builds the mesh
 * from the record.
 */
#include "graphics/kinds/parametric.h"

#include "foundation/expression_type.h"
#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_text.h"
#include "graphics/mesh_generators.h"

namespace qw {

using namespace getext;

void IParRec::SetDefaults(TGraphicElement& e, double) { e.fGLVisibleSide = vsBoth; }

bool IParRec::ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) {
  const std::string& s1 = st.name;
  const std::string& v = st.lower;
  auto fits = [this] { return MeshGridFits(np1, np2); };
  std::string tmp;
  if (s1 == "x" || s1 == "y" || s1 == "z") {
    // Turns the letter into the 1-based index that r takes: x is 1, y is 2, z is 3.
    const int32_t i = s1[0] - 'x' + 1;
    // Write puts each formula in quotes, so they come off before the check. A refused formula is
    // kept and only sets Err_Code.
    KeptExpression(UnquoteValue(v, tmp), etParGoExpression, e.GetElOwner(), r(i), Err_Code);
  } else if (s1 == "p1min") p1min = StrToFloatValue(v, Err_Code);
  else if (s1 == "p1max") p1max = StrToFloatValue(v, Err_Code);
  else if (s1 == "p2min") p2min = StrToFloatValue(v, Err_Code);
  else if (s1 == "p2max") p2max = StrToFloatValue(v, Err_Code);
  else if (s1 == "np1") MeshCount(v, np1, Err_Code, fits);
  else if (s1 == "np2") MeshCount(v, np2, Err_Code, fits);
  else if (s1 == "triangl") {
    // Seeded with the current setting, which therefore survives a word other than yes or no.
    bool t = triangl != 0;
    YesNo(v, t, Err_Code);
    triangl = t ? 1 : 0;
  } else if (s1 == "lidsp2") YesNo(v, LidsAreP2const, Err_Code);
  else if (s1 == "lid1") YesNo(v, ShowLid1, Err_Code);
  else if (s1 == "lid2") YesNo(v, ShowLid2, Err_Code);
  else if (s1 == "bottom") YesNo(v, ShowBottom, Err_Code);
  else if (s1 == "npt1" || s1 == "npt2") {
  } else return false;
  // The keys npt1 and npt2 also end here: they are accepted, but their values are not stored.
  return true;
}

void IParRec::Write(const TGraphicElement&, TGeLineWriter& w) const {
  static const char* const kLetters[3] = {"x", "y", "z"};
  for (int32_t i = 1; i <= 3; ++i) w.Emit(std::string("  ") + kLetters[i - 1] + "=\"" + r(i) + "\";");
  WriteGridRanges(w, p1min, p1max, np1, p2min, p2max, np2);
  if (triangl != 0) w.Emit("  triangl=yes;");
  std::string s2;
  if (LidsAreP2const) s2 += " LidsP2=yes;";
  if (ShowLid1) s2 += " Lid1=yes;";
  if (ShowLid2) s2 += " Lid2=yes;";
  if (ShowBottom) s2 += " Bottom=yes;";
  // Each switch brings its own leading space, so this one makes the usual indent of two. With all
  // switches off no line is written.
  if (!s2.empty()) w.Emit(" " + s2);
}

void IParRec::AssignFrom(TGraphicElement&, const TGrInpRec& source) { AssignPlainRecord(*this, source); }

int32_t IParRec::RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) {
  // Ranges and counts are numbers, so only the three formulas can hold an identifier.
  return RenameArray(OldSymbol, NewSymbol, r.s);
}

void IParRec::Generate(TGraphicElement&, TMeshRun& run) { GenerateParametricMesh(run, *this); }

}  // namespace qw
