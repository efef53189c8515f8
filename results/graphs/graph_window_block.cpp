/*
 * Writes the settings of a graph window as "name=value;" statements and reads them back into a
 * TGraphWindowBlock. Positions and sizes are divided by the screen scale on writing and multiplied
 * by it on reading, so a file does not depend on the screen it was made on. TGrWindowReadDriver
 * reads a whole block: it passes window statements to its Parent, collects the variables in
 * TempList and hands them over once the block has been read. What could not be used is listed in
 * Skipped.
 */
#include "results/graphs/graph_window_block.h"

#include <cmath>

#include "foundation/text_utils.h"
#include "modeltext/statement_values.h"
#include "results/variable_info.h"

namespace qw {

namespace {

// NaN and infinity have no number text to be read back, so they are written as 0.
std::string Real(double v) { return std::isfinite(v) ? FloatToStrShort(v) : "0"; }
std::string Int(long long v) { return std::to_string(v); }
// The semicolon is part of the text, so the lines built with Bool add none of their own.
std::string Bool(bool v) { return v ? "true;" : "false;"; }

// The range is tested before the cast, which would be undefined for a value that does not fit;
// such a value gives 0. In the default rounding mode halves go to the even number, so 2.5 gives 2.
int32_t Rounded(double v) {
  const double r = std::nearbyint(v);
  if (!std::isfinite(r) || std::fabs(r) > 2147483647.0) return 0;
  return static_cast<int32_t>(r);
}
int32_t ToScreen(int32_t v, double scale) { return Rounded(v * scale); }
// The inverse of ToScreen: at a scale of 1.5 a stored 100 becomes 150 on the screen and 100 again
// in the file. Without a positive scale the value is written unchanged.
int32_t FromScreen(int32_t v, double scale) { return scale > 0 ? Rounded(v / scale) : v; }

bool Docked(int32_t a) { return a == alTop || a == alBottom || a == alLeft || a == alRight; }

}  // namespace

// Appends to L and leaves earlier lines alone. Empty captions, marks and legends are left out, so
// on reading the block keeps what it held for them.
void WriteGraphWindowLines(const TGraphWindowBlock& b, bool withLegend, double sx, double sy,
                           std::vector<std::string>& L) {
  L.push_back("with graphwindow; ");
  L.push_back("  left=" + Int(FromScreen(b.Left, sx)) + "; top=" + Int(FromScreen(b.Top, sy)) + "; ");
  L.push_back("  width=" + Int(FromScreen(b.Width, sx)) + "; height=" + Int(FromScreen(b.Height, sy)) + "; ");
  L.push_back("  minx=" + Real(b.MinX) + "; ");
  L.push_back("  maxx=" + Real(b.MaxX) + "; ");
  L.push_back("  miny=" + Real(b.MinY) + "; ");
  L.push_back("  maxy=" + Real(b.MaxY) + "; ");
  L.push_back("  filtertype=" + Int(static_cast<int32_t>(b.Filter.FilterType)) + "; ");
  L.push_back("  passtype=" + Int(static_cast<int32_t>(b.Filter.PassType)) + "; ");
  L.push_back("  filterorder=" + Int(b.Filter.FilterOrder) + "; ");
  L.push_back("  lowfreq=" + Real(b.Filter.LowFreq) + "; ");
  L.push_back("  highfreq=" + Real(b.Filter.HighFreq) + "; ");
  if (!b.GraphCaption.empty()) L.push_back("  graphcaption=\"" + b.GraphCaption + "\"; ");
  L.push_back("  align=" + Int(b.Align) + "; ");
  // the docked list's size in the horizontal unit at every side, not rounded
  if (Docked(b.Align)) L.push_back("dpsize=" + FormatPointValue(sx > 0 ? b.ContainerSize / sx : b.ContainerSize) + "; ");
  L.push_back("  abscissa=" + Int(b.AbscissaInd) + ";");
  // Written only when the net is off; a block without this statement leaves NetVisible as it was
  // before the reading.
  if (!b.NetVisible) L.push_back(" net=false; ");
  if (!b.DimMarkOrdinate.empty()) L.push_back("  marky=" + b.DimMarkOrdinate + ";");
  if (!b.DimMarkAbscissa.empty()) L.push_back("  markx=" + b.DimMarkAbscissa + ";");
  L.push_back("  addlines=" + Bool(b.AdditionalGrid));
  L.push_back("  showscales=" + Bool(b.ScaleFactors));
  L.push_back("  autostepx=" + Bool(b.AutoStepX));
  L.push_back("  manualstepx=" + Real(b.ManualStepX) + ";");
  L.push_back("  autostepy=" + Bool(b.AutoStepY));
  L.push_back("  manualstepy=" + Real(b.ManualStepY) + ";");
  L.push_back("  autoscalex=" + Bool(b.AutoScaleX));
  L.push_back("  manualscalex=" + Int(b.ManualScaleX) + ";");
  L.push_back("  autoscaley=" + Bool(b.AutoScaleY));
  L.push_back("  manualscaley=" + Int(b.ManualScaleY) + ";");
  L.push_back("  backcolor=" + Int(b.BackColor) + ";");
  L.push_back("  fontcolor=" + Int(b.FontColor) + ";");
  L.push_back("  fontsize=" + Int(b.FontSize) + ";");
  L.push_back("  gridstylesolid=" + Bool(b.GridStyleSolid));
  L.push_back("  ofsleft=" + Int(b.OfsLeft) + ";");
  L.push_back("  ofstop=" + Int(b.OfsTop) + ";");
  L.push_back("  ofsright=" + Int(b.OfsRight) + ";");
  L.push_back("  ofsbottom=" + Int(b.OfsBottom) + ";");
  L.push_back("  graphswidth=" + Int(b.GraphsWidth) + ";");
  L.push_back("  selectedwidth=" + Int(b.SelectedWidth) + ";");
  // The legend statements come last, so a block without a legend simply ends here.
  if (!withLegend) return;
  if (!b.LegendX.empty()) L.push_back("  legendx=\"" + b.LegendX + "\";");
  if (!b.LegendY.empty()) L.push_back("  legendy=\"" + b.LegendY + "\";");
  L.push_back("  legendsize=" + Int(b.LegendSize) + ";");
}

void WriteGraphWindowVars(const std::vector<TCustomGraphVar*>& vars, std::vector<std::string>& lines) {
  for (auto* v : vars) {
    if (!v) continue;
    std::vector<std::string> block;
    v->Save(block, 6);
    if (block.empty()) continue;
    std::string text;
    // All lines of a variable are joined into one entry with CR LF inside, so lines grows by one
    // for each variable written, not for each line of text.
    for (const auto& l : block) text += l + "\r\n";
    lines.push_back(text);
  }
}

// Returns false for an unknown name only; a known name with a bad value returns true and reports
// through err. The small readers below parse v when they are called, so a text value such as marky
// is never tried as a number.
bool ReadGraphWindowParameter(TGraphWindowBlock& b, const std::string& k, const std::string& v, int32_t& err,
                              double sx, double sy) {
  auto I = [&] { return StrToIntValue(v, err); };
  auto R = [&] { return StrToFloatValue(v, err); };
  // Anything other than the exact word "true" counts as false, without an error. Only net goes
  // through StrToBoolValue.
  auto B = [&] { return v == "true"; };
  auto Q = [&] {
    std::string r;
    UnquoteValue(v, r);
    return r;
  };
  // These names are accepted without effect, so that they are not reported as unknown.
  if (k == "state" || k == "autoleftfield" || k == "manualleftfield" || k == "autobottomfield" ||
      k == "manualbottomfield")
    return true;
  // The four range limits also set a flag, which lets ApplyBlockRanges tell a stored 0 from a
  // limit that was not in the block.
  if (k == "left") b.Left = ToScreen(I(), sx);
  else if (k == "width") b.Width = ToScreen(I(), sx);
  else if (k == "top") b.Top = ToScreen(I(), sy);
  else if (k == "height") b.Height = ToScreen(I(), sy);
  else if (k == "minx") b.MinX = R(), b.MinXRead = true;
  else if (k == "maxx") b.MaxX = R(), b.MaxXRead = true;
  else if (k == "miny") b.MinY = R(), b.MinYRead = true;
  else if (k == "maxy") b.MaxY = R(), b.MaxYRead = true;
  else if (k == "align") {
    // A number that is none of the four docked sides leaves Align as it was and is no error.
    const int32_t a = I();
    if (Docked(a)) b.Align = a;
  } else if (k == "dpsize") b.ContainerSize = Rounded(sx > 0 ? R() * sx : R());
  else if (k == "net") b.NetVisible = StrToBoolValue(v, err);
  else if (k == "graphcaption") b.GraphCaption = Q();
  else if (k == "filtertype") b.Filter.FilterType = FilterTypeFromOrdinal(I());
  else if (k == "passtype") b.Filter.PassType = I() == 0 ? TPassType::FractionValue : TPassType::AbsoluteValue;
  else if (k == "filterorder") b.Filter.FilterOrder = I();
  else if (k == "lowfreq") b.Filter.LowFreq = R();
  else if (k == "highfreq") b.Filter.HighFreq = R();
  else if (k == "addlines") b.AdditionalGrid = B();
  else if (k == "showscales") b.ScaleFactors = B();
  else if (k == "autostepx") b.AutoStepX = B();
  else if (k == "autostepy") b.AutoStepY = B();
  else if (k == "autoscalex") b.AutoScaleX = B();
  else if (k == "autoscaley") b.AutoScaleY = B();
  else if (k == "gridstylesolid") b.GridStyleSolid = B();
  else if (k == "manualstepx") b.ManualStepX = R();
  else if (k == "manualstepy") b.ManualStepY = R();
  else if (k == "manualscalex") b.ManualScaleX = I();
  else if (k == "manualscaley") b.ManualScaleY = I();
  else if (k == "marky") b.DimMarkOrdinate = v;
  else if (k == "markx") b.DimMarkAbscissa = v;
  else if (k == "backcolor") b.BackColor = static_cast<uint32_t>(I());
  else if (k == "fontcolor") b.FontColor = static_cast<uint32_t>(I());
  else if (k == "fontsize") b.FontSize = I();
  else if (k == "ofsleft") b.OfsLeft = I();
  else if (k == "ofstop") b.OfsTop = I();
  else if (k == "ofsright") b.OfsRight = I();
  else if (k == "ofsbottom") b.OfsBottom = I();
  else if (k == "graphswidth") b.GraphsWidth = I();
  else if (k == "selectedwidth") b.SelectedWidth = I();
  else if (k == "legendx") b.LegendX = Q();
  else if (k == "legendy") b.LegendY = Q();
  else if (k == "legendsize") b.LegendSize = I();
  else if (k == "abscissa") b.AbscissaInd = I();
  else return false;
  return true;
}

namespace {
// A valid pair is set in one step: moving an axis from 0..1 to 5..10 one end at a time would put
// the minimum 5 above the maximum 1 in between. With one limit missing, not finite or out of
// order, the usable ones are set singly, the minimum first.
void ApplyAxis(TGraphAxis& a, double mn, double mx, bool mnRead, bool mxRead) {
  if (mnRead && mxRead && std::isfinite(mn) && std::isfinite(mx) && mn < mx) {
    a.SetRanges(mn, mx, true);
    return;
  }
  if (mnRead && std::isfinite(mn)) a.SetMin(mn);
  if (mxRead && std::isfinite(mx)) a.SetMax(mx);
}
}  // namespace

void ApplyBlockRanges(const TGraphWindowBlock& b, TGraphAxis& x, TGraphAxis& y) {
  ApplyAxis(x, b.MinX, b.MaxX, b.MinXRead, b.MaxXRead);
  ApplyAxis(y, b.MinY, b.MaxY, b.MinYRead, b.MaxYRead);
}

TGrWindowReadDriver::TGrWindowReadDriver(TGraphWindowReadTarget* AParent) : Parent(AParent) {
  // Makes a nested "with grwindowvar;" block create a TCustomGraphVar, which then arrives in
  // AddClassVariable.
  ClassList.AddClass("grwindowvar", ClassOf<TCustomGraphVar>());
  // a damaged or unknown statement is reported and the rest is read
  IgnoreUnknownParameters = true;
}

TGrWindowReadDriver::~TGrWindowReadDriver() = default;

// Skipped takes unknown statements and known ones with an error. The result depends on the name
// alone, so a bad value does not make a statement unknown.
bool TGrWindowReadDriver::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  const bool known = Parent && Parent->ReadWindowParameter(name, value, errorCode);
  if (!known) Skipped.push_back(name + "=" + value);
  else if (errorCode != 0) Skipped.push_back(name + "=" + value);
  return known;
}

TReadWriteElement* TGrWindowReadDriver::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  auto* v = dynamic_cast<TCustomGraphVar*>(child.get());
  if (!v || !Parent) return child.get();  // read and freed
  TGraphWindowReadTarget* target = Parent;
  // A "grvar" block inside the variable is read by a wrapper around the data object that the
  // target makes. The variable's AfterClassVariableRead later takes that object out of the
  // wrapper. The target is held as a plain pointer and must outlive the reading.
  v->ClassList.AddClass("grvar",
                        [target](TReadWriteElement* owner) -> std::unique_ptr<TReadWriteElement> {
                          return std::make_unique<TNestedBlockReader>(owner, target->MakeVariableData(owner));
                        });
  v->IgnoreUnknownParameters = true;
  Parent->PrepareVariable(*v);
  // Ownership passes from child to TempList, while the returned pointer lets the reader go on
  // filling the variable.
  child.release();
  TempList.emplace_back(v);
  return v;
}

int32_t TGrWindowReadDriver::ReadClassParameters(TReadUtil& reader, std::string& command) {
  Skipped.clear();
  TempList.clear();
  // Starts from 0, so that an index from an earlier reading does not carry over into a block
  // without an abscissa statement.
  if (Parent) Parent->AbscissaInd() = 0;
  const int32_t r = TReadWriteElement::ReadClassParameters(reader, command);
  // The variables wait until the whole block is read, because only then is it known whether each
  // has its data object. They are handed over in the order they were read.
  for (auto& v : TempList) {
    if (!Parent) break;
    if (v->Data()) {
      std::string why;
      // The move leaves an empty entry in TempList. Variables that do not fit or have no data
      // object stay there and are freed by the clear below.
      if (Parent->VariableFits(*v, why)) Parent->AddGraphVar(std::move(v));
      else Skipped.push_back(why);
    } else {
      Skipped.push_back("grwindowvar without a variable");
      ReportReadError(3, "with grwindowvar;");
    }
  }
  TempList.clear();
  // Applied after the variables have been added, wherever the abscissa statement stood in the
  // block.
  if (Parent) Parent->SetAbscissaIndex(Parent->AbscissaInd());
  return r;
}

}  // namespace qw
