#pragma once
// The window variable: base of every variable shown in a window. It holds a
// name, a comment, an abscissa filter, the stored points and an owned data
// object, and answers most questions through events.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/open_arrays.h"
#include "foundation/qw_object.h"
#include "modeltext/read_write_element.h"

namespace qw {

// drop targets of a variable (a set of bits)
using TAvailDropTarget = uint32_t;

using TAssignEvent = std::function<void(TObject* Source, std::unique_ptr<TObject>& Target, int32_t Index)>;
using TAddXYEvent = std::function<void(TObject* Data, double& X, double& Y)>;
using TGetStringEvent = std::function<void(TObject* Data, std::string& Text)>;
using TGetIntegerEvent = std::function<void(TObject* Data, int32_t& Number)>;
using TDropTargetsEvent = std::function<void(TObject* Data, TAvailDropTarget& AAvailDropTargets)>;
using TSaveDataEvent = std::function<void(TObject* Data, std::vector<std::string>& Lines, int32_t SpaceCount)>;
using TFileModeEvent = std::function<void(TObject* Data, bool& FileMode)>;
using TGetValuesEvent = std::function<void(TObject* Data, PSingleArray X, PSingleArray Y)>;
using TChangeFilter = std::function<void(TObject* Data, TObject* Sender)>;
using TChangeAbscissaNameEvent = std::function<void(TObject* Data, const std::string& NewAbscissaName)>;
// the present point of a run read from a data object found once (no lookup per point)
using TPointSource = std::function<void(double& X, double& Y)>;
using TBindAddXYEvent = std::function<TPointSource(TObject* Data)>;

// the data object made from a nested block of a window variable (the
// output variable descriptor of a "with grvar;" block)
struct TElementData : public TObject {
  explicit TElementData(std::unique_ptr<TReadWriteElement> e) : Element(std::move(e)) {}
  std::unique_ptr<TReadWriteElement> Element;
};

// Reads a nested block with an object whose reader keeps the opener that
// ended its block (it reads openers through the keyword table): the opener
// goes back to the text, so the enclosing blocks read it.
class TNestedBlockReader : public TReadWriteElement {
 public:
  TNestedBlockReader(TReadWriteElement* owner, std::unique_ptr<TReadWriteElement> inner)
      : TReadWriteElement(owner), Inner(std::move(inner)) {}
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  std::unique_ptr<TReadWriteElement> Inner;
};

class TCustomVariable : public TReadWriteElement, public TObject {
 public:
  explicit TCustomVariable(void* P = nullptr);
  ~TCustomVariable() override;

  std::string GetName() const;
  void SetName(const std::string& v) { fName = v; }
  std::string GetComment() const;
  void SetComment(const std::string& v) { fComment = v; }
  int32_t Count() const;
  int32_t PointCount() const { return static_cast<int32_t>(YValues.size()); }
  bool Empty() const { return YValues.empty(); }
  bool FileMode() const;
  TAvailDropTarget GetAvailDropTargets() const;
  void SetAvailDropTargets(TAvailDropTarget v) { fAvailDropTargets = v; }
  TObject* Data() const { return fData.get(); }
  virtual void SetData(std::unique_ptr<TObject> v) {
    fData = std::move(v);
    ++fVersion;
  }
  bool Static() const { return fStatic; }
  virtual void SetStatic(bool v) {
    fStatic = v;
    ++fVersion;
  }
  // changes with every new data object and static flag (what a run's point
  // source of the variable was found from)
  uint32_t Version() const { return fVersion; }
  bool CanSave() const { return GetCanSave(); }

  bool UseFilter() const { return fUseFilter; }
  float Filter_Min() const { return fFilter_Min; }
  float Filter_Max() const { return fFilter_Max; }
  void SetUseFilter(bool v);
  void SetFilter_Min(float v);
  void SetFilter_Max(float v);

  virtual void SaveVariableParameters(std::vector<std::string>& Lines, int32_t SpaceCount) {}
  virtual bool GetCanSave() const { return true; }
  virtual void Assign(const TCustomVariable& CustomVariable, int32_t Index);
  virtual void ClearArrays();
  void Save(std::vector<std::string>& lines) override { Save(lines, 0); }
  virtual void Save(std::vector<std::string>& Lines, int32_t SpaceCount);
  virtual void SaveDataInfo(std::vector<std::string>& Lines, int32_t SpaceCount);
  // a nested block ("with grvar;") read in the variable's block becomes its
  // data object (a TElementData)
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  void AfterClassVariableRead(TReadWriteElement* child) override;

  void GetValues(PSingleArray X, PSingleArray Y) const;
  void GetFilteredValues(PSingleArray X, PSingleArray Y) const;

  TAssignEvent OnAssign;
  TAddXYEvent OnAddXY;
  // OnAddXY bound once to the data object, for the points of a run; empty
  // (or an empty answer): each point is asked of OnAddXY
  TBindAddXYEvent OnBindAddXY;
  TGetStringEvent OnGetComment;
  TGetStringEvent OnGetName;
  TDropTargetsEvent OnGetAvailDropTargets;
  TSaveDataEvent OnSaveData;
  TFileModeEvent OnFileMode;
  TGetValuesEvent OnGetValues;
  TGetIntegerEvent OnGetCount;
  TChangeFilter OnChangeFilterParameters;
  TChangeAbscissaNameEvent OnChangeAbscissaName;

  TSingleArray XValues;
  TSingleArray YValues;

 private:
  void FilterChanged();
  std::unique_ptr<TObject> fData;
  std::string fName, fComment;
  bool fUseFilter = false;
  float fFilter_Min = 0.0f, fFilter_Max = 1.0f;
  bool fStatic = false;
  uint32_t fVersion = 0;
  TAvailDropTarget fAvailDropTargets = 0;
  std::unique_ptr<TReadWriteElement> fReading;  // the nested block's object while it reads
};

}  // namespace qw
