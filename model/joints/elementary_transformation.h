#pragma once
// Elementary transformations of a general joint: constant, variable and
// time-given translations along an axis and rotations about an axis. A
// transformation owns one data object whose class follows its kind; a
// variable one carries a force law, a time-given one a time function, and
// each may keep a hidden twin of the other kind.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "model/basic_element.h"
#include "model/custom_object.h"
#include "model/joints/time_function.h"

namespace qw {

class TScalarForce;
class TTimeFunction;
class TEvaluatorList;
class TETtvrv;
class TETttrt;

// kinds of a transformation
enum : int32_t { etTC = 0, etTV = 1, etTT = 2, etRV = 3, etRT = 4, etRC = 5 };

// short name of a kind ("TC" .. "RC"), empty for another code
std::string ETKindName(int32_t kind);

// constant translation by three expression texts
class TETtc : public TBasicElement {
 public:
  explicit TETtc(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  std::array<std::string, 3> StrVector;  // x, y, z
  TVector3 NumVector{0.0, 0.0, 0.0};

  // i = 1..3
  std::string GetCoordExpression(int32_t i) const;
  void SetCoordExpression(int32_t i, const std::string& text);
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  std::string GetDisplayName() override { return GetName() + ".TC"; }
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void Verify(TProblemList&, const std::string&, TBasicElement*) override {}

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TETtc>(model);
  }
};

// base of the axis kinds: the axis and the initial coordinate
class TETGeneral : public TBasicElement {
 public:
  explicit TETGeneral(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  TVector3 SimEVector{1.0, 0.0, 0.0};  // the axis
  double lCoord0 = 0.0;  // initial coordinate (length, or angle in degrees)

  std::string GetDisplayName() override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  // a zero axis is reported (text 247)
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
};

// constant rotation by lCoord0 degrees about the axis
class TETrc : public TETGeneral {
 public:
  explicit TETrc(TQWCustomObject* model, TReadWriteElement* owner = nullptr) : TETGeneral(model, owner) {}
  // axis and angle of the rotation M^T, the angle in degrees
  void SetFromOrientation(const TMatrix3& m);

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TETrc>(model);
  }
};

// a coordinate: translation along or rotation about the axis
class TETtvrv : public TETGeneral {
 public:
  explicit TETtvrv(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TETtvrv() override;

  bool CircularBreak = false;
  std::unique_ptr<TETttrt> ETttrt;  // hidden time-given twin
  bool Limited = false;
  double smin = 0.0, smax = 0.0;
  std::unique_ptr<TScalarForce> jointForce;  // the force law holder
  std::string E;

  // the holder has a law object
  bool HasForceLaw() const;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  // the force law block, then the twin's block
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  void SetElOwner(TQWCustomObject* model) override;
  void SetName(const std::string& name) override;
  // registers the law under name + ".force" + position
  void AddScalarFrc(const std::string& name, TNamedList& list, int32_t position);
  void RemoveScalarFrc(TBasicElement* law);

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TETtvrv>(model);
  }
};

// a translation or rotation given as a function of time
class TETttrt : public TETGeneral {
 public:
  explicit TETttrt(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TETttrt() override;

  TExternalTimeProc fExternalTimeFunction;  // bound for the external kind
  double fTimeCell = 0.0;  // the "t" that the compiled formulas read
  bool CircularBreak = false;
  std::unique_ptr<TTimeFunction> TimeFunction;
  std::unique_ptr<TEvaluatorList> EvaluatorList;  // compiled formulas of a run
  std::string CompileError;  // why the formulas of a run could not be made
  // the formulas are made again on next use
  void DropFormulas();
  std::unique_ptr<TETtvrv> EtTvRv;  // hidden variable twin

  int32_t GetTimeFunctionType() const;
  void SetTimeFunctionType(int32_t kind);
  // the expression changes (and the compiled formulas go) when it differs in lower case
  void SetNewSOfT(const std::string& text);
  bool IsConstant() const;
  // the time function at t (interpreted; for set-up)
  double Value(double t);
  // compiles the formulas of a run (or binds the external procedure)
  void InitRapidParser();
  // f, f', f'' at t from the compiled formulas (compiled on first use)
  void Evaluate(double t, double& f, double& f1, double& f2);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  // the time function's statements, then the twin's block
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  void SetElOwner(TQWCustomObject* model) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TETttrt>(model);
  }
};

// one elementary transformation of a joint
class TET : public TBasicElement {
 public:
  explicit TET(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TET() override;

  int32_t fETType = -1;
  bool fEnabled = true;
  std::unique_ptr<TBasicElement> ETData;  // made by SetETType only: its class follows the kind
  bool CanLinear = true;
  bool NegativizeTc = false;  // a constant translation written negated

  int32_t GetETType() const { return fETType; }
  // a new data object when the data class changes
  void SetETType(int32_t kind);
  bool GetEnabled() const { return fEnabled; }
  void SetEnabled(bool value) { fEnabled = value; }

  // the data as its class; SetETType alone makes the data, of the class of
  // the kind, so the kind tells the class and the step asks no cast
  TETtc* TC() const { return fETType == etTC ? static_cast<TETtc*>(ETData.get()) : nullptr; }
  TETGeneral* General() const {
    return fETType >= etTV && fETType <= etRC ? static_cast<TETGeneral*>(ETData.get()) : nullptr;
  }
  TETtvrv* Var() const { return IsVariable() ? static_cast<TETtvrv*>(ETData.get()) : nullptr; }
  TETttrt* Time() const { return IsTimeGiven() ? static_cast<TETttrt*>(ETData.get()) : nullptr; }
  bool IsVariable() const { return fETType == etTV || fETType == etRV; }
  bool IsTimeGiven() const { return fETType == etTT || fETType == etRT; }
  bool IsNonConstant() const { return IsVariable() || IsTimeGiven(); }
  bool IsRotation() const { return fETType == etRV || fETType == etRT || fETType == etRC; }
  bool IsTranslation() const { return fETType == etTC || fETType == etTV || fETType == etTT; }
  // the axis (zero for a constant translation or without data)
  TVector3 Axis() const;
  void SetAxis(const TVector3& axis);
  // initial coordinate of an axis kind
  double Coord0() const;
  void SetCoord0(double value);

  // adds the transformation to a frame
  void Apply(TVector3& position, TMatrix3& orientation) const;
  // short name with the axis letter; the transformation takes it as its name
  std::string GetETName();
  // a TV or RV becomes a TT or RT with the expression
  void ConvertToTimeFunction(const std::string& expression);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  void Save(std::vector<std::string>& lines) override;
  void SetBasicOwner(TBasicElement* element) override;
  void SetName(const std::string& name) override;
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Scan(const TScanProc& callback, TScanRecord* data) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TET>(model);
  }
};

// the transformations of a joint in chain order
class TETList : public TOOList<TET> {
 public:
  TET* GetItem(int32_t index) const { return index >= 0 && index < Count() ? Items(index) : nullptr; }
};

// the check line: text 272, ": ", name, " - ", the message text
void AddJointError(TProblemList& errors, const std::string& name, int32_t message, TBasicElement* tag);

struct TETDescription;
// the transformation of a symbolic position's chain item
std::unique_ptr<TET> MakeETFromDescription(TQWCustomObject* model, const TETDescription& item);

// a number read as an expression of the element's model (0 for an invalid text)
double EvalInModel(TQWCustomObject* model, const std::string& text);

// The run formulas of a time function, compiled by the global calculator in
// the model's scope with "t" read from timeCell; the calculator is cleared
// before and after. Null when the kind has no formulas.
std::unique_ptr<TEvaluatorList> CompileTimeFormulas(TTimeFunction& function, TQWCustomObject* model,
                                                    double* timeCell, std::string* error = nullptr);

// f, f', f'' of a time function at t from the formulas CompileTimeFormulas
// made (timeCell is the cell they read t from, left at t). Formulas without
// their derivatives (no symbolic differentiation) give the rates by central
// differences of the function that applies at t.
void EvaluateTimeFormulas(TTimeFunction& function, TEvaluatorList* list, double& timeCell, double t, double& f,
                          double& f1, double& f2, TExternalTimeProc* external = nullptr);

}  // namespace qw
