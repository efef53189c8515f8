/*
 * Describes a surface over a grid of two parameters whose height comes from a named function. The
 * statements set the name, the two ranges and the two counts, and Generate hands them to the mesh
 * generator.
 */
#include "graphics/kinds/zparametric.h"

#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_text.h"
#include "graphics/mesh_generators.h"

namespace qw {

using namespace getext;

void IZParRec::SetDefaults(TGraphicElement& e, double) { e.fGLVisibleSide = vsBoth; }

bool IZParRec::ReadStatement(TGraphicElement&, const TGeStatement& st, int32_t& Err_Code) {
  const std::string& s1 = st.name;
  const std::string& v = st.lower;
  // The counts are tested as a pair, so whether a new np1 fits depends on the np2 held at that
  // time.
  auto fits = [this] { return MeshGridFits(np1, np2); };
  // Stores the name from the value text, not the lower one. FunctionCalc is not changed here.
  if (s1 == "functionname") FunctionName = st.value;
  else if (s1 == "p1min") p1min = StrToFloatValue(v, Err_Code);
  else if (s1 == "p1max") p1max = StrToFloatValue(v, Err_Code);
  else if (s1 == "p2min") p2min = StrToFloatValue(v, Err_Code);
  else if (s1 == "p2max") p2max = StrToFloatValue(v, Err_Code);
  else if (s1 == "np1") MeshCount(v, np1, Err_Code, fits);
  else if (s1 == "np2") MeshCount(v, np2, Err_Code, fits);
  else return false;
  return true;
}

void IZParRec::Write(const TGraphicElement&, TGeLineWriter& w) const {
  w.Emit("  functionname=" + FunctionName + ";");
  WriteGridRanges(w, p1min, p1max, np1, p2min, p2max, np2);
}

void IZParRec::AssignFrom(TGraphicElement&, const TGrInpRec& source) { AssignPlainRecord(*this, source); }

void IZParRec::Generate(TGraphicElement&, TMeshRun& run) { GenerateZParametricMesh(run, *this); }

}  // namespace qw
