#pragma once
// Data sets: named groups of parameters that a model element carries, read
// and written as key=value statements of its block. A numeric parameter
// holds a number; an identifier parameter binds a model identifier by its
// full name and can pass a value on to it (and to identifiers of the same
// name in other subsystems).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modeltext/read_write_element.h"
#include "simulation/run/run_data_fwd.h"

class QWidget;

namespace qw {

class TCustomDataForm;
class TCustomDataSet;
class TIdentifier;
class TQWCustomObject;
class TQWMBSObject;
class TIdentifierControl;
struct TRunData;
class TSimBasicElement;

class TCustomData {
 public:
  explicit TCustomData(TCustomDataSet* Owner) : Parent(Owner) {}
  virtual ~TCustomData() = default;
  TCustomDataSet* Parent;
  std::string DisplayName = "NoName";
  std::string SaveName = "NoName";
  double Value = 0;
  virtual bool SetValueFromString(const std::string& Text) = 0;
  virtual std::string GetValueAsString() const = 0;
  virtual std::string GetSaveData() const = 0;
};

class TRealData : public TCustomData {
 public:
  using TCustomData::TCustomData;
  bool SetValueFromString(const std::string& Text) override;
  std::string GetValueAsString() const override;
  std::string GetSaveData() const override;
};

class TIdentifierData : public TCustomData {
 public:
  explicit TIdentifierData(TCustomDataSet* Owner);
  bool fAssignToAll = false;
  bool fAssignToAllInOwner = false;
  bool fShouldRefreshElements = false;
  std::vector<TIdentifier*> IdentList;
  bool CanExpression = true;
  int32_t Index = -1;
  int32_t SubsIndex = 0;
  std::vector<int32_t> IndexSubs, IndexPos;
  std::vector<TIdentifier*> DependentIdentList;
  std::string DefaultName;
  TIdentifierControl* IdentifierControl = nullptr;
  // the model whose identifiers are looked up (the set's, when not given)
  TQWMBSObject* Model = nullptr;
  // the run-time elements of a run refreshed after an assignment (not owned), and that run
  std::vector<TSimBasicElement*> RefreshElements;
  TRunData* RefreshRun = nullptr;

  TIdentifier* GetIdentifier() const { return fIdentifier; }
  void SetIdentifier(TIdentifier* I);
  void SetAssignToAll(bool B);
  void SetAssignToAllInOwner(bool B);
  // with B and an identifier bound, RefreshElements becomes the elements of
  // the run that depend on the bound identifiers (or on what depends on them)
  void SetShouldRefreshElements(bool B, TRunData& run);
  // the full name of the bound identifier ("" when none)
  std::string IdentifierFullName() const;
  bool SetValueFromString(const std::string& Text) override;
  std::string GetValueAsString() const override { return IdentifierFullName(); }
  std::string GetSaveData() const override;
  void SetDefaultIdentifier(TQWCustomObject* M);
  void SetDefaultIdentifierAnySubs();
  // the value given to the bound identifier (a plain number only), to the
  // further identifiers of the assignment flags, and their dependants
  void AssignValue(double V);
  // the bound identifier's value (0 when none)
  double CurrentValue() const;

 private:
  TQWMBSObject* LookupModel() const;
  void CollectSameName(TQWCustomObject* From);
  TIdentifier* fIdentifier = nullptr;
};

// makes the editor form of a data set, with its parent window
using TDataFormClass = std::function<TCustomDataForm*(QWidget* parent)>;

class TCustomDataSet : public TReadWriteElement {
 public:
  explicit TCustomDataSet(TReadWriteElement* Owner = nullptr);
  // the set's editor form; empty: the plain data-set form
  TDataFormClass DataFormRef;
  std::vector<std::unique_ptr<TIdentifierData>> IdentDataList;
  std::vector<std::unique_ptr<TRealData>> RealDataList;
  std::string Comment;
  std::string SaveName;
  bool ChangeIdentValues = true;
  // the model whose identifiers the parameters bind
  TQWMBSObject* Model = nullptr;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  virtual std::string GetIdentDisplayName(int32_t i) const;
  // gives a new parameter its names and default value
  virtual void InitData(TCustomData& Data, int32_t Position) = 0;
  virtual int32_t VerifyData() const;
  virtual void SimulationStart() {}
  // after numeric parameter i took a new value through SetRealValue
  virtual void RealValueChanged(int32_t i) {}

  int32_t GetIdentDataCount() const { return static_cast<int32_t>(IdentDataList.size()); }
  int32_t GetRealDataCount() const { return static_cast<int32_t>(RealDataList.size()); }
  double GetRealValue(int32_t i) const;
  void SetRealValue(int32_t i, double v);
  TIdentifier* GetIdentifier(int32_t i) const;
  void AddRealData(int32_t n);
  void AddIdentData(int32_t n);
  TIdentifier* GetIdentifierBySaveName(const std::string& Name) const;
  void SetDefaultIdentifiers(TQWCustomObject* M);
};

}  // namespace qw
