/*
 * Holds the points, texts and abscissa filter of a window variable and passes the remaining
 * questions to event handlers, which are given the owned data object. In file mode the values come
 * from a handler instead of the stored arrays. Assign copies settings and handlers first and then
 * has OnAssign build a separate data object. When the variable is read from text, a nested block's
 * object is parked in fReading and becomes the data object once its block has been read.
 */
#include "results/graphs/custom_variable.h"

#include "modeltext/read_util.h"
#include "results/graphs/graph_axis.h"

namespace qw {

TCustomVariable::TCustomVariable(void*) {}

TCustomVariable::~TCustomVariable() {
  XValues.clear();
  YValues.clear();
}

// A stored name wins over the event; with neither, the result is empty. GetComment follows the
// same order.
std::string TCustomVariable::GetName() const {
  if (!fName.empty()) return fName;
  std::string t;
  if (OnGetName) OnGetName(fData.get(), t);
  return t;
}

std::string TCustomVariable::GetComment() const {
  if (!fComment.empty()) return fComment;
  std::string t;
  if (OnGetComment) OnGetComment(fData.get(), t);
  return t;
}

int32_t TCustomVariable::Count() const {
  int32_t n = 0;
  if (OnGetCount) OnGetCount(fData.get(), n);
  return n;
}

bool TCustomVariable::FileMode() const {
  bool f = false;
  if (OnFileMode) OnFileMode(fData.get(), f);
  return f;
}

// Here the handler wins and the stored set is only the fallback, the reverse of GetName.
TAvailDropTarget TCustomVariable::GetAvailDropTargets() const {
  if (!OnGetAvailDropTargets) return fAvailDropTargets;
  TAvailDropTarget t = 0;
  OnGetAvailDropTargets(fData.get(), t);
  return t;
}

void TCustomVariable::FilterChanged() {
  if (OnChangeFilterParameters) OnChangeFilterParameters(fData.get(), this);
}
void TCustomVariable::SetUseFilter(bool v) {
  fUseFilter = v;
  FilterChanged();
}
void TCustomVariable::SetFilter_Min(float v) {
  fFilter_Min = v;
  FilterChanged();
}
void TCustomVariable::SetFilter_Max(float v) {
  fFilter_Max = v;
  FilterChanged();
}

// With the source's filter on, only its pairs inside the range are copied, and none if its two
// arrays differ in length.
void TCustomVariable::Assign(const TCustomVariable& S, int32_t Index) {
  if (S.fUseFilter)
    SelectPairsInRange(&S.XValues, &S.YValues, XValues, YValues, S.fFilter_Min, S.fFilter_Max);
  else {
    XValues = S.XValues;
    YValues = S.YValues;
  }
  OnGetName = S.OnGetName;
  OnGetComment = S.OnGetComment;
  OnGetCount = S.OnGetCount;
  OnAddXY = S.OnAddXY;
  OnBindAddXY = S.OnBindAddXY;
  OnAssign = S.OnAssign;
  OnGetAvailDropTargets = S.OnGetAvailDropTargets;
  OnSaveData = S.OnSaveData;
  OnFileMode = S.OnFileMode;
  OnGetValues = S.OnGetValues;
  OnChangeFilterParameters = S.OnChangeFilterParameters;
  OnChangeAbscissaName = S.OnChangeAbscissaName;
  fName = S.fName;
  fComment = S.fComment;
  // The handlers are already copied, so these three setters each notify the source's handler,
  // passing the data object held before the copy.
  SetUseFilter(S.fUseFilter);
  SetFilter_Min(S.fFilter_Min);
  SetFilter_Max(S.fFilter_Max);
  fAvailDropTargets = S.fAvailDropTargets;
  fStatic = S.fStatic;
  // the copy gets a data object of its own
  std::unique_ptr<TObject> target;
  // Without OnAssign the target stays null and SetData drops the old data object. SetData also
  // raises the version, which covers fStatic, set above without its setter.
  if (OnAssign) OnAssign(S.fData.get(), target, Index);
  SetData(std::move(target));
}

void TCustomVariable::ClearArrays() {
  XValues.clear();
  YValues.clear();
}

void TCustomVariable::Save(std::vector<std::string>& Lines, int32_t SpaceCount) {
  if (!CanSave()) return;
  // A negative indent must become 0, since std::string would take it as a huge unsigned length.
  Lines.push_back(std::string(SpaceCount > 0 ? SpaceCount : 0, ' ') + "with grwindowvar;");
  SaveVariableParameters(Lines, SpaceCount);
  if (OnSaveData) OnSaveData(fData.get(), Lines, SpaceCount);
}

void TCustomVariable::SaveDataInfo(std::vector<std::string>& Lines, int32_t SpaceCount) {
  if (OnSaveData) OnSaveData(fData.get(), Lines, SpaceCount);
}

void TCustomVariable::GetValues(PSingleArray X, PSingleArray Y) const {
  if (FileMode()) {
    if (OnGetValues) OnGetValues(fData.get(), X, Y);
    return;
  }
  // With no stored abscissa the caller's arrays keep their old contents; they are not cleared.
  if (XValues.empty() || !X || !Y) return;
  *X = XValues;
  *Y = YValues;
}

void TCustomVariable::GetFilteredValues(PSingleArray X, PSingleArray Y) const {
  if (FileMode()) {
    if (OnGetValues) OnGetValues(fData.get(), X, Y);
    return;
  }
  if (fUseFilter && X && Y) {
    // pairs only where both arrays hold them
    X->clear();
    Y->clear();
    // Unlike SelectPairsInRange, arrays of unequal length still give their common leading pairs.
    size_t n = std::min(XValues.size(), YValues.size());
    for (size_t i = 0; i < n; i++)
      if (fFilter_Min <= XValues[i] && XValues[i] <= fFilter_Max) {
        X->push_back(XValues[i]);
        Y->push_back(YValues[i]);
      }
    return;
  }
  GetValues(X, Y);
}

int32_t TNestedBlockReader::ReadClassParameters(TReadUtil& reader, std::string& command) {
  if (!Inner) return 0;
  // a bad value read earlier in the enclosing block must not stop this
  // block's reader at its first statement; the earlier code is kept
  const int32_t earlier = reader.Err_Code;
  reader.Err_Code = 0;
  const int32_t k = Inner->ReadClassParameters(reader, command);
  const bool clean = reader.Err_Code == 0;
  // A new error from the inner block replaces the earlier code.
  if (clean) reader.Err_Code = earlier;
  if (k > 0 && !reader.FlagEnd && clean && !command.empty()) {
    // Clearing the command after putting it back keeps the opener from being handled twice.
    reader.line.PutBack(command + ";");
    command.clear();
  }
  return k;
}

TReadWriteElement* TCustomVariable::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  fReading = std::move(child);
  return fReading.get();
}

void TCustomVariable::AfterClassVariableRead(TReadWriteElement* child) {
  if (!fReading || child != fReading.get()) return;
  if (auto* nested = dynamic_cast<TNestedBlockReader*>(fReading.get())) {
    // Inner is moved out first because resetting fReading destroys the wrapper that owns it.
    std::unique_ptr<TReadWriteElement> inner = std::move(nested->Inner);
    fReading.reset();
    if (inner) SetData(std::make_unique<TElementData>(std::move(inner)));
    return;
  }
  SetData(std::make_unique<TElementData>(std::move(fReading)));
}

}  // namespace qw
