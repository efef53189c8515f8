/*
 * Reads and writes the settings of an animation window as name=value statements. ReadParameter
 * lets ReadKey store a value in its field and then records the accepted statement. Save runs the
 * OnBeforeSave hook and appends the fields as text through SaveLines. BlockStatements splits such
 * lines back into pairs, with names in the lower case that ReadKey compares against.
 */
#include "graphics/animwindow_block.h"

#include <cmath>

#include "foundation/text_utils.h"
#include "model/identifiers.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

// Vector scales are formatted with precision 6 and the view values with 15, so a scale may come
// back rounded after saving and reading.
std::string Scale(double v) { return FloatToStrGeneral(v, 6); }
std::string Fine(double v) { return FloatToStrGeneral(v, 15); }

// The result points into s and is valid only as long as s is; null tells ReadKey to try its other
// names.
double* ScaleField(TVectorScales& s, const std::string& name) {
  if (name == "scalev") return &s.ScaleV;
  if (name == "scalea") return &s.ScaleA;
  if (name == "scaleang") return &s.ScaleAng;
  if (name == "scaleom") return &s.ScaleOM;
  if (name == "scalee") return &s.ScaleE;
  if (name == "scalef") return &s.ScaleF;
  if (name == "scalem") return &s.ScaleM;
  if (name == "arrowl") return &s.ArrowLength;
  if (name == "arrowr") return &s.ArrowRad;
  if (name == "vectorr") return &s.VectorRad;
  return nullptr;
}

}  // namespace

TAWindowBlock::TAWindowBlock(TReadWriteElement* owner) : TCustomWindowBlock(owner) {}

TAWindowBlock::~TAWindowBlock() {
  // Runs while the members still exist. The handler must not throw, because an exception leaving a
  // destructor ends the program.
  if (OnDestroy) OnDestroy();
}

bool TAWindowBlock::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (!ReadKey(name, value, errorCode)) return false;
  // Statements keep their order and repeats; names that ReadKey rejects are not recorded.
  Statements.emplace_back(name, value);
  return true;
}

bool TAWindowBlock::ReadKey(const std::string& name, const std::string& value, int32_t& errorCode) {
  // The digits of a matrix key are row and column, both from 1: a23 sets row 2, column 3. The
  // glgraphics key is accepted without effect.
  if (name == "left") Left = StrToIntValue(value, errorCode);
  else if (name == "top") Top = StrToIntValue(value, errorCode);
  else if (name == "width") Width = StrToIntValue(value, errorCode);
  else if (name == "height") Height = StrToIntValue(value, errorCode);
  else if (double* f = ScaleField(VectorScales, name)) *f = StrToFloatValue(value, errorCode);
  else if (name.size() == 3 && name[0] == 'a' && name[1] >= '1' && name[1] <= '3' && name[2] >= '1' && name[2] <= '3')
    AViewR(name[1] - '0', name[2] - '0') = StrToFloatValue(value, errorCode);
  else if (name == "glgraphics") {
  } else if (name == "tpx") TargetPnt.x = StrToFloatValue(value, errorCode);
  else if (name == "tpy") TargetPnt.y = StrToFloatValue(value, errorCode);
  else if (name == "tpz") TargetPnt.z = StrToFloatValue(value, errorCode);
  else if (name == "perspective" || name == "persvective") {
    // the key selects the orthographic projection whatever its value; the
    // switch resets the target point and the half-width
    Ortho = true;
    TargetPnt = {0.0, 0.0, 0.0};
    // Keys read earlier are overwritten: clipleft=5 followed by perspective ends with 2. SaveLines
    // therefore writes clipleft and the target point after it.
    ClipLeft = 2.0;
  } else if (name == "clipleft") ClipLeft = std::fabs(StrToFloatValue(value, errorCode));
  else if (name == "axesvisible") AxesVisible = value != "false";
  else if (name == "gridtype") GridType = StrToIntValue(value, errorCode);
  else if (name == "smoothing") Smoothing = value == "true";
  else if (name == "bgcolor") BgColor = StrToIntValue(value, errorCode);
  else return false;
  // True means that the name is known; trouble with the value is left to errorCode.
  return true;
}

void TAWindowBlock::Save(std::vector<std::string>& lines) {
  // The hook gets the block itself, so it can still update fields before they are written.
  if (OnBeforeSave) OnBeforeSave(*this);
  SaveLines(lines);
}

void TAWindowBlock::SaveLines(std::vector<std::string>& lines) const {
  lines.push_back("with animwindow;");
  lines.push_back("  left=" + std::to_string(Left) + "; top=" + std::to_string(Top) + "; ");
  lines.push_back("  width=" + std::to_string(Width) + "; height=" + std::to_string(Height) + "; ");
  // Written only when off, so a missing key leaves the reader's field as it was.
  if (!AxesVisible) lines.push_back("  axesvisible=false; ");
  if (!Smoothing) lines.push_back("  smoothing=false;");
  lines.push_back("  gridtype=" + std::to_string(GridType) + ";");
  lines.push_back("  bgcolor=" + std::to_string(BgColor) + ";");
  const TVectorScales& s = VectorScales;
  lines.push_back("  scalev=" + Scale(s.ScaleV) + "; " + "  scalea=" + Scale(s.ScaleA) + "; " +
                  "  scaleang=" + Scale(s.ScaleAng) + "; ");
  lines.push_back("  scaleom=" + Scale(s.ScaleOM) + "; " + "  scalee=" + Scale(s.ScaleE) + "; " +
                  "  scalef=" + Scale(s.ScaleF) + "; " + "  scalem=" + Scale(s.ScaleM) + "; ");
  lines.push_back("  arrowl=" + Scale(s.ArrowLength) + "; " + "  arrowr=" + Scale(s.ArrowRad) + "; " +
                  "  vectorr=" + Scale(s.VectorRad) + "; ");
  for (int32_t i = 1; i <= 3; ++i) {
    const std::string r = std::to_string(i);
    lines.push_back("  a" + r + "1=" + Fine(AViewR(i, 1)) + "; a" + r + "2=" + Fine(AViewR(i, 2)) + "; a" + r +
                    "3=" + Fine(AViewR(i, 3)) + "; ");
  }
  if (Ortho) lines.push_back("  perspective=ortho; clipleft=" + Fine(ClipLeft) + ";");
  lines.push_back("  tpx=" + Fine(TargetPnt.x) + "; " + "tpy=" + Fine(TargetPnt.y) + "; " + "tpz=" +
                  Fine(TargetPnt.z) + "; ");
}

std::vector<std::pair<std::string, std::string>> BlockStatements(const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& line : lines) {
    // The heading line is skipped whole, but only when it starts in the first column.
    if (line.starts_with("with ")) continue;
    size_t from = 0;
    while (from < line.size()) {
      size_t semi = line.find(';', from);
      // The last statement of a line needs no semicolon. "  left=10; top=20; " gives two pairs,
      // and the blank rest is dropped for want of an equals sign.
      if (semi == std::string::npos) semi = line.size();
      const std::string piece = Trim(line.substr(from, semi - from));
      from = semi + 1;
      const size_t eq = piece.find('=');
      if (eq == std::string::npos) continue;
      // Splits at the first equals sign, so a value may contain more of them. Values keep their
      // case.
      out.emplace_back(LowerCase(Trim(piece.substr(0, eq))), Trim(piece.substr(eq + 1)));
    }
  }
  return out;
}

}  // namespace qw
