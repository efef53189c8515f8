/*
 * Joins a window variable to the curve that draws it and keeps the look of its sub-variables in
 * step. The curve reads the variable's own value arrays through pointers, and the setters change
 * the curve first and then the sub-variables. When a block is read, AddClassVariable holds the
 * nested object until AfterClassVariableRead turns it into the variable's data object. Two helpers
 * build a filtered static copy of a variable and give the first eight variables of a list fixed
 * colours.
 */
#include "results/graphs/graph_var.h"

#include <cstdio>

#include "modeltext/read_util.h"
#include "modeltext/statement_values.h"
#include "results/graphs/graph_texts.h"

namespace qw {

int32_t TNestedBlockReader::ReadClassParameters(TReadUtil& reader, std::string& command) {
  if (!Inner) return 0;
  // a bad value read earlier in the enclosing block must not stop this
  // block's reader at its first statement; the earlier code is kept
  const int32_t earlier = reader.Err_Code;
  reader.Err_Code = 0;
  const int32_t k = Inner->ReadClassParameters(reader, command);
  const bool clean = reader.Err_Code == 0;
  // After an error in the inner block its own code stands; otherwise the code from before comes
  // back.
  if (clean) reader.Err_Code = earlier;
  if (k > 0 && !reader.FlagEnd && clean && !command.empty()) {
    // A command still in hand goes back to the line with its semicolon, to be read again from
    // there. It is cleared so that the caller does not get it a second time.
    reader.line.PutBack(command + ";");
    command.clear();
  }
  return k;
}

// The curve keeps the addresses of the arrays and the style event keeps this, so the object must
// stay at one address for its whole life. The arrays belong to the base class and therefore
// outlive the curve on destruction.
TCustomGraphVar::TCustomGraphVar(void* P) : TCustomVariable(P), fCurve(std::make_unique<TGraphCurve>()) {
  // the curve draws the variable's own arrays
  fCurve->SetXArrayPtr(&XValues);
  fCurve->SetYArrayPtr(&YValues);
  fCurve->OnGetStyle = [this](TGraphCurve*, TCurveStyle& Style) {
    Style = FileMode() || Static() ? csStatic : csDynamic;
  };
}

// The sub-variables go first, so their OnDestroyVar events run while their owner is still whole.
// The variable's own event follows while its curve still exists.
TCustomGraphVar::~TCustomGraphVar() {
  ClearSubVars();
  if (OnDestroyVar) OnDestroyVar(*this);
}

// SelfColor shields a sub-variable from its owner's colour only; a direct call on the sub-variable
// itself still changes it.
void TCustomGraphVar::SetColor(TGraphColor C) {
  fCurve->SetColor(C);
  ForSubVars([C](TCustomGraphVar& v) {
    if (!v.SelfColor) v.SetColor(C);
  });
}

void TCustomGraphVar::SetSelected(bool b) {
  fCurve->fSelected = b;
  ForSubVars([b](TCustomGraphVar& v) { v.SetSelected(b); });
}

void TCustomGraphVar::SetVisible(bool b) {
  fCurve->SetVisible(b);
  ForSubVars([b](TCustomGraphVar& v) { v.SetVisible(b); });
}

void TCustomGraphVar::SetWidth(int32_t w) {
  fCurve->SetWidth(w);
  ForSubVars([w](TCustomGraphVar& v) { v.SetWidth(w); });
}

// Reaches every sub-variable. SelfMarker holds back the owner's markers only at the moment of
// AddSubVar.
void TCustomGraphVar::SetMarkerIndex(int32_t i) {
  fCurve->MarkerIndex = i;
  ForSubVars([i](TCustomGraphVar& v) { v.SetMarkerIndex(i); });
}

void TCustomGraphVar::SetMarkedLine(bool b) {
  fCurve->MarkedLine = b;
  ForSubVars([b](TCustomGraphVar& v) { v.SetMarkedLine(b); });
}

void TCustomGraphVar::SetMarkerSize(int32_t s) {
  fCurve->MarkerSize = s;
  ForSubVars([s](TCustomGraphVar& v) { v.SetMarkerSize(s); });
}

void TCustomGraphVar::SetSolidMarker(bool b) {
  fCurve->SolidMarker = b;
  ForSubVars([b](TCustomGraphVar& v) { v.SetSolidMarker(b); });
}

void TCustomGraphVar::SetLineStyle(TPenStyle s) {
  fCurve->SetLineStyle(s);
  ForSubVars([s](TCustomGraphVar& v) { v.SetLineStyle(s); });
}

void TCustomGraphVar::SetLineWidth(int32_t w) {
  fCurve->SetLineWidth(w);
  ForSubVars([w](TCustomGraphVar& v) { v.SetLineWidth(w); });
}

void TCustomGraphVar::SetHintVisible(bool b) {
  fCurve->HintVisible = b;
  ForSubVars([b](TCustomGraphVar& v) { v.SetHintVisible(b); });
}

// Needed after writing to the curve's fields directly, as ReadParameter does for the markers,
// because only the setters of this class pass a value on.
void TCustomGraphVar::PassLookOnToSubVars() {
  const TGraphCurve& c = *fCurve;
  ForSubVars([&c](TCustomGraphVar& v) {
    if (!v.SelfColor) v.SetColor(c.Color());
    v.SetMarkerIndex(c.MarkerIndex);
    v.SetMarkedLine(c.MarkedLine);
    v.SetMarkerSize(c.MarkerSize);
    v.SetSolidMarker(c.SolidMarker);
    v.SetLineStyle(c.LineStyle());
    v.SetLineWidth(c.LineWidth());
    v.SetWidth(c.Width());
    v.SetVisible(c.Visible());
    v.SetSelected(c.fSelected);
    v.SetHintVisible(c.HintVisible);
  });
}

// Takes ownership in either case: on a null return the given variable is freed with the parameter.
// The returned pointer is valid until DeleteSubVar, ClearSubVars or the end of this variable.
TCustomGraphVar* TCustomGraphVar::AddSubVar(std::unique_ptr<TCustomGraphVar> sub) {
  // one level: a sub-variable has none of its own
  if (!sub || fVarOwner || sub.get() == this) return nullptr;
  TCustomGraphVar* v = sub.get();
  v->fVarOwner = this;
  if (!v->SelfColor) v->SetColor(Color());
  if (!v->SelfMarker) {
    v->SetMarkedLine(fCurve->MarkedLine);
    v->SetMarkerIndex(fCurve->MarkerIndex);
    v->SetMarkerSize(fCurve->MarkerSize);
    v->SetSolidMarker(fCurve->SolidMarker);
  }
  fSubVars.push_back(std::move(sub));
  // Told last, so that the handler finds the sub-variable in the list with its colour and markers
  // already set.
  if (OnAddSubVar) OnAddSubVar(*v);
  return v;
}

// A pointer that is not in the list changes nothing.
void TCustomGraphVar::DeleteSubVar(TCustomGraphVar* v) {
  for (auto it = fSubVars.begin(); it != fSubVars.end(); ++it)
    if (it->get() == v) {
      // out of the list first, so that nothing reaches it while it goes
      std::unique_ptr<TCustomGraphVar> gone = std::move(*it);
      fSubVars.erase(it);
      // The erase has made the iterator invalid, so the loop must not go on.
      return;
    }
}

// The list is moved out before the first sub-variable is destroyed, so an OnDestroyVar handler
// that asks this owner finds SubVarCount at 0.
void TCustomGraphVar::ClearSubVars() {
  std::vector<std::unique_ptr<TCustomGraphVar>> gone = std::move(fSubVars);
  fSubVars.clear();
  gone.clear();
}

void TCustomGraphVar::ClearArrays() {
  TCustomVariable::ClearArrays();
  ForSubVars([](TCustomGraphVar& v) { v.ClearArrays(); });
}

// The comment is added to a caption set by the user as well. An empty caption counts as set, since
// the flag decides and not the text.
std::string TCustomGraphVar::Caption() const {
  std::string c = fWasSetCaption ? fCaption : GetName();
  const std::string comment = GetComment();
  if (!comment.empty()) c += " - " + comment;
  return c;
}

void TCustomGraphVar::SaveVariableParameters(std::vector<std::string>& Lines, int32_t SpaceCount) {
  const std::string pad(SpaceCount > 0 ? static_cast<size_t>(SpaceCount) : 0, ' ');
  char hex[16];
  // The mask leaves 24 bits, so the text has exactly six digits: 0x0000FF is written as "0000FF".
  // ReadParameter reads it back as hexadecimal.
  std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(Color() & 0xFFFFFFu));
  Lines.push_back(pad + "color=" + hex + ";");
  Lines.push_back(pad + "marker=" + std::to_string(fCurve->MarkerIndex) + ";");
  Lines.push_back(pad + "markedline=" + (fCurve->MarkedLine ? "1" : "0") + ";");
}

// False means an unknown name only. A value that does not parse is reported through errorCode and
// still returns true.
bool TCustomGraphVar::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "color") {
    SetColor(static_cast<TGraphColor>(HexStrToIntValue(value, errorCode)));
  } else if (name == "marker") {
    fCurve->MarkerIndex = StrToIntValue(value, errorCode);
  } else if (name == "markedline") {
    fCurve->MarkedLine = StrToIntValue(value, errorCode) != 0;
  } else {
    return false;
  }
  return true;
}

// Ownership moves to fReading while the reader fills the object through the returned pointer. A
// further child replaces one still held there.
TReadWriteElement* TCustomGraphVar::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  fReading = std::move(child);
  return fReading.get();
}

void TCustomGraphVar::AfterClassVariableRead(TReadWriteElement* child) {
  if (!fReading || child != fReading.get()) return;
  if (auto* nested = dynamic_cast<TNestedBlockReader*>(fReading.get())) {
    // The wrapper only served the reading, so its inner object is taken out before the wrapper is
    // freed. Without an inner object the data object is left as it was.
    std::unique_ptr<TReadWriteElement> inner = std::move(nested->Inner);
    fReading.reset();
    if (inner) SetData(std::make_unique<TElementData>(std::move(inner)));
    return;
  }
  SetData(std::make_unique<TElementData>(std::move(fReading)));
}

bool TCustomGraphVar::GetCanSave() const {
  return fCurve->Style() == csDynamic && !Static() && Data() != nullptr;
}

void TCustomGraphVar::SetStatic(bool v) {
  // the curve's style follows through its style event
  TCustomVariable::SetStatic(v);
}

// A source that is not a graph variable gives only the base class part. The caption and the
// sub-variables of the source are not taken over here.
void TCustomGraphVar::Assign(const TCustomVariable& CustomVariable, int32_t Index) {
  TCustomVariable::Assign(CustomVariable, Index);
  const auto* S = dynamic_cast<const TCustomGraphVar*>(&CustomVariable);
  if (!S) return;
  SelfColor = S->SelfColor;
  SetColor(S->Color());
  // Written straight to the curve, so existing sub-variables keep their markers, while SetColor
  // above does reach them.
  fCurve->MarkerIndex = S->fCurve->MarkerIndex;
  fCurve->MarkedLine = S->fCurve->MarkedLine;
  fCurve->MarkerSize = S->fCurve->MarkerSize;
  fCurve->SolidMarker = S->fCurve->SolidMarker;
  SelfMarker = S->SelfMarker;
  SetStatic(S->Static());
  fCurve->SetLineStyle(S->fCurve->LineStyle());
  fCurve->SetLineWidth(S->fCurve->LineWidth());
  fCurve->InFullView = S->fCurve->InFullView;
}

void TCustomGraphVar::AddValuesAsText(std::vector<std::string>& Lines, TFloatFormat Format, int32_t Precision,
                                      int32_t Digits) const {
  Lines.push_back(GetGraphResText(30005) + " - " + GetName());
  const std::string comment = GetComment();
  // The line stays even without a comment, so the points start at the same line of each block.
  Lines.push_back(comment.empty() ? GetGraphResText(30006) : GetGraphResText(30006) + " - " + comment);
  Lines.push_back(GetGraphResText(30007) + ":");
  fCurve->AddValuesAsText(&Lines, Format, Precision, Digits);
  Lines.push_back("");
  Lines.push_back("");
}

// The contents are replaced inside the existing arrays, so the curve's pointers to them stay
// valid.
void TCustomGraphVar::AddValuesFromArray(const TSingleArray& aXArray, const TSingleArray& aYArray) {
  XValues = aXArray;
  YValues = aYArray;
}

}  // namespace qw

namespace qw {

std::unique_ptr<TCustomGraphVar> MakeFilteredVariable(const TCustomGraphVar& source, const TFilterParam& param,
                                                      const TSingleArray* abscissaY, const std::string& namePrefix,
                                                      TAvailDropTarget targets) {
  if (source.YValues.size() < 2) return nullptr;
  const TSingleArray& X = source.XValues;
  // A copy, because the filter works in place and the source must keep its values.
  TSingleArray Y = source.YValues;
  auto v = std::make_unique<TCustomGraphVar>();
  v->SetName(namePrefix + source.GetName());
  v->SetComment(source.GetComment());
  v->SetAvailDropTargets(targets);
  // Static, so GetCanSave keeps the copy out of the saved variables.
  v->SetStatic(true);
  FilterValues(X, Y, param);
  const bool alongAbscissa = source.Data() != nullptr && abscissaY != nullptr;
  // Stops at the shorter of the two arrays: 100 filtered values along an abscissa of 80 give 80
  // points. The filter itself has run over the source's own x values.
  for (size_t i = 0; i < Y.size(); ++i) {
    if (alongAbscissa) {
      if (i >= abscissaY->size()) break;
      v->XValues.push_back((*abscissaY)[i]);
    } else {
      if (i >= X.size()) break;
      v->XValues.push_back(X[i]);
    }
    v->YValues.push_back(Y[i]);
  }
  return v;
}

void ApplyColorScheme(const std::vector<TCustomGraphVar*>& vars) {
  static const TGraphColor scheme[4] = {0x000000, 0x0000FF, 0x008000, 0xFF00FF};
  // Two neighbours share a colour: 4 and 5 both give index 2, green. The bound of 8 keeps the
  // index below 4, and a null entry still uses up its place. Red is the low byte.
  for (size_t i = 0; i < vars.size() && i < 8; ++i)
    if (vars[i]) vars[i]->SetColor(scheme[i / 2]);
}

}  // namespace qw
