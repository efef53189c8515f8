/*
 * Builds a CAD text as lines in one shared buffer, which CadOutput makes on first use. The writers
 * append whole blocks in the form that the record classes read, so the order of calls is the order
 * of the text, and sub-assemblies are nested by calls made between WriteCadAssembly and
 * WriteCadAssemblyEnd. Names pass through a quoting step and numeric codes through a rounding step
 * before they are written.
 */
#include "cad/cad_writers.h"

#include <algorithm>
#include <cmath>

#include "cad/cad_names.h"
#include "cad/cad_records.h"
#include "cad/services.h"
#include "cad/surfaces.h"

namespace qw {

std::unique_ptr<std::vector<std::string>> CadOutputLines;
// Runs parallel to CadPartNameList: the same index means the same part. The pointers are not
// owned.
std::vector<const sw::IComponent2*> CadPartComponentList;
// Switches to the converter's form: flush mates are written as unknown, file names go without
// quotes, and the progress title differs.
bool CadConverterWriters = false;

namespace {

// a name between double quotes: the CAD name rule, and no control
// character, so that a name from the CAD system cannot end the statement
std::string QuotedName(const std::string& name) {
  std::string r = CadSafeName(name);
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return "\"" + r + "\"";
}

std::string N(double v) { return CadNumber(v); }

// a code stored as a number: NaN is `none`, a number beyond the codes the nearest end
int32_t Code(double v, int32_t none = -1) {
  // NaN must be caught first, since clamp lets it through. Clamping comes before the cast because
  // converting a double outside the int32_t range is undefined. A stored 2.9999 gives 3.
  if (std::isnan(v)) return none;
  const double r = std::nearbyint(std::clamp(v, -2147483648.0, 2147483647.0));
  return static_cast<int32_t>(r);
}

const char* MateTypeText(int32_t code) {
  static const char* const names[11] = {"coincident", "concentric", "perpendicular", "parallel",    "tangent", "distance",
                                        "angle",      "unknown",    "symmetric",     "camfollower", "flush"};
  if (code == cmtFlush && CadConverterWriters) return "unknown";
  return code >= 0 && code <= 10 ? names[code] : "unknown";
}

const char* EntityText(int32_t code) {
  static const char* const names[7] = {"unsupported", "point", "line", "plane", "cylinder", "cone", "sphere"};
  return code >= 0 && code <= 6 ? names[code] : "unsupported";
}

}  // namespace

std::vector<std::string>& CadOutput() {
  // The reference stays valid only as long as CadOutputLines is not reset or replaced.
  if (!CadOutputLines) CadOutputLines = std::make_unique<std::vector<std::string>>();
  return *CadOutputLines;
}

void WriteCadPart(const std::string& name, const std::string& fileName, const TCadMassRecord* mass,
                  const sw::IComponent2* component, const TMatrix3& rotation, const TVector3& position) {
  // the name made unique against the names written so far
  const std::string unique = UniqueCadName(name, CadPartNameList);
  // Recorded only after the unique name is found, and together with the component, to keep the two
  // lists in step.
  CadPartNameList.push_back(unique);
  CadPartComponentList.push_back(component);
  std::vector<std::string>& out = CadOutput();
  out.push_back("with part;");
  out.push_back("  name=" + QuotedName(unique) + ";");
  // origin, then the matrix column by column
  std::string p = "  position=" + N(position.x) + ", " + N(position.y) + ", " + N(position.z);
  // The first three matrix numbers are m[0], m[3] and m[6], the order in which TPart reads them.
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t r = 0; r < 3; ++r) p += ", " + N(rotation.m[3 * r + c]);
  out.push_back(p + "; ");
  if (mass) {
    const TCadMassRecord& m = *mass;
    std::string l = "  inertia=  ";
    // Entries 3 and 4 of the record are passed over, so that entry 5 lands fourth, where TPart
    // expects the mass.
    const int idx[10] = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11};
    for (int k = 0; k < 10; ++k) l += (k ? ", " : "") + N(m[static_cast<size_t>(idx[k])]);
    out.push_back(l + ";");
  }
  if (CadConverterWriters)
    out.push_back("  filename=" + CadSafeName(fileName) + ";");
  else
    out.push_back("  filename=" + QuotedName(fileName) + ";");
  // NaN counts as 0 here, and so does 0.3 after rounding; neither fixes the part.
  if (mass && Code((*mass)[12], 0) != 0) out.push_back("  fixed=true;");
}

void WriteCadMate(const std::string& name, const std::string& part1, const std::string& part2,
                  const TCadMateRecord& m) {
  std::vector<std::string>& out = CadOutput();
  out.push_back("with mate;");
  out.push_back("  name=" + QuotedName(name) + ";");
  out.push_back("  part1=" + QuotedName(part1) + ";");
  out.push_back("  part2=" + QuotedName(part2) + ";");
  out.push_back(std::string("  matetype=") + MateTypeText(Code(m[0])) + ";");
  const int32_t align = Code(m[1]);
  out.push_back(std::string("  align=") + (align == 1 ? "same" : align == 2 ? "against" : "none") + ";");
  if (m[3] != 0) out.push_back("  distance=" + N(m[3]) + ";");
  out.push_back(std::string("  entitytype1=") + EntityText(Code(m[4])) + ";");
  out.push_back(std::string("  entitytype2=") + EntityText(Code(m[13])) + ";");
  std::string d = "  entitydata=";
  // Both sides first, then the four radii: 6 + 6 + 4 makes the 16 numbers TMate needs to accept
  // the radii. Entry 11 thus ends up at index 12.
  for (size_t k = 5; k <= 10; ++k) d += N(m[k]) + ",";
  for (size_t k = 14; k <= 19; ++k) d += N(m[k]) + ",";
  for (size_t k : {11, 12, 20, 21}) d += N(m[k]) + ",";
  out.push_back(d + ";");
}

void WriteCadAssembly(const std::string& name) {
  std::vector<std::string>& out = CadOutput();
  out.push_back("with assembly;");
  out.push_back("  name=" + QuotedName(name) + ";");
}

// The name is ignored, as the end line closes the block opened last.
void WriteCadAssemblyEnd(const std::string&) { CadOutput().push_back("with assemblyend;"); }

void WriteCadText(const std::string& text) {
  std::vector<std::string>& out = CadOutput();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    // The last piece is added only if it has text, so "a\n" gives one line, while "a\n\nb" keeps
    // its empty middle line.
    if (end == std::string::npos) {
      if (start < text.size()) out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, end - start));
    // "\r\n" is one break
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

void CadConversionProgress(int32_t step, const std::string& text) {
  TCadServices& s = CadServices();
  // A negative step closes the display, even when no step count is set.
  if (step < 0) {
    if (s.CloseConversionProgress) s.CloseConversionProgress();
    return;
  }
  if (CadStepCount <= 0) return;
  // Step 1 of 3 gives 33. The result is not limited, so a step beyond CadStepCount reports more
  // than 100.
  const int32_t percent = static_cast<int32_t>(std::nearbyint(step * 100.0 / CadStepCount));
  if (s.ShowConversionProgress)
    s.ShowConversionProgress(CadConverterWriters ? "Data conversion" : "CAD to QW conversion", percent, text);
}

}  // namespace qw
