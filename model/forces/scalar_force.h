#pragma once
// Scalar force laws: the holder TScalarForce that an element owns (the kind
// of the law and one law object of the kind's class), the table of the
// eighteen kinds, the force list (a law made of several laws) and the law
// classes with their parameters, text statements and checks. The run-time
// laws read the fields of the law objects and compute the forces.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "model/basic_element.h"
#include "model/custom_object.h"

namespace qw {

class TCustomContinuum;
class TContinuumList;
class TEvaluatorList;
class TQW3DPoint;
class TBFrcList;
class TBFrcSingle;

// kinds of scalar force law; the ordinals are those of the text and editors
enum TScalarForceType : int32_t {
  sftNone,
  sftLinear,
  sftFriction,
  sftEFriction,
  sftFriction2,
  sftEPlast,
  sftEPlastNonL,
  sftPoints,
  sftPointsS,
  sftExpression,
  sftExternal,
  sftLineList,
  sftHyster,
  sftFancher,
  sftImpact,
  sftRetchet,
  sftLibrary,
  sftForceList,
};
constexpr int32_t ScalarForceTypeCount = 18;

// the argument of a tabulated law
enum TBForceDescriptionType : int32_t { bfdtX, bfdtV, bfdtT, bfdtVar };

// which side of the hysteresis loop is loaded
enum TLoadingType : int32_t { ltStretching, ltCompression, ltSymmetric };

// maker of a law object of one class, owned by the given model
using TBFrcClassRef = std::unique_ptr<TBasicElement> (*)(TQWCustomObject* model);

// ---- services of other subsystems (empty until they install them) ----

// A loaded user force library as the library law sees it.
class TForceLibraryInterface {
 public:
  virtual ~TForceLibraryInterface() = default;
  // number of parameters of the library
  virtual int32_t NParameters() const = 0;
  // the default values of the parameters; false when the library has no
  // procedure for them (the defaults are then 0)
  virtual bool DefaultParameters(std::vector<double>& values) const = 0;
};
// The loaded user force library of a name (compared without regard to case)
// in the program's list of loaded libraries; null when it is not loaded.
TForceLibraryInterface* FindForceLibrary(const std::string& name);

// ---- the holder ----

class TScalarForce : public TBasicElement {
 public:
  explicit TScalarForce(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TScalarForce() override;

  TScalarForceType fForceType = sftNone;
  std::unique_ptr<TBasicElement> Force;  // the law object; null for sftNone

  TScalarForceType GetForceType() const { return fForceType; }
  // a new kind frees the law object and makes one of the new class; a law
  // turned into a force list becomes the list's first item "sbFrc1"
  void SetForceType(TScalarForceType kind);
  // the keyword of the current kind
  std::string GetStrForceType() const { return TypeForSave(fForceType); }
  // the kind of the exact (case-sensitive) keyword; sftNone for any other text
  void SetStrForceType(const std::string& keyword);

  // the law class of a kind; null for 0 and for ordinals outside 1..17
  static TBFrcClassRef GetBFrcRefTypeByIndex(int32_t ordinal);
  // the keyword of a kind; "none" for 0 and for values outside 1..17
  static std::string TypeForSave(int32_t ordinal);

  // the law object as a force list (null for another kind)
  TBFrcList* ForceList() const;

  void ElAssign(TBasicElement* source, bool copyHandle) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  // "with scalarforce; name="<name>"; type=<keyword>;" and the law's statements
  void Save(std::vector<std::string>& lines) override;
  void Scan(const TScanProc& callback, TScanRecord* data) override;
  void SetElOwner(TQWCustomObject* model) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void RefreshNumeric() override;
  // "with frclist;" is read into the current law object
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;

 private:
  // the law object gets the holder's name and the holder's root owner
  void BindLaw();
};

// ---- the force list ----

// one law of a force list: its own holder, whose name is the item's name
class TBFrcSingle : public TBasicElement {
 public:
  explicit TBFrcSingle(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TBFrcSingle() override;

  std::unique_ptr<TScalarForce> SingleForce;
  int32_t LevelType = 0;  // written only when not 0

  std::string GetName() override;
  void SetName(const std::string& name) override;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void RefreshNumeric() override;
  void Scan(const TScanProc& callback, TScanRecord* data) override;
  void SetElOwner(TQWCustomObject* model) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  // a nested "with frclist;" is read into the item's law object
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TBFrcList : public TBasicElement {
 public:
  explicit TBFrcList(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TBFrcList() override;

  TOOList<TBFrcSingle> DataList;

  // files each item read from a "scalarforce" or "sbfrc" block
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  // "with listend;" ends the list; reading goes on in the enclosing block
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void RefreshNumeric() override;
  void Scan(const TScanProc& callback, TScanRecord* data) override;
  void SetElOwner(TQWCustomObject* model) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

  // appends "<prefix>.<item name>" with the item's law object for every item
  void AddScalarFrc(const std::string& prefix, TNamedList& list);
  void RemoveScalarFrc() {}

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// ---- the law classes ----

class TBFrcLinear : public TBasicElement {
 public:
  explicit TBFrcLinear(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::string F0 = "0", cStiff = "0", x0 = "0", cDiss = "0", Q0 = "0", Omega = "0", Alpha = "0";
  bool Elastic = true;
  bool OldStyle = false;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TBFrcFriction : public TBasicElement {
 public:
  explicit TBFrcFriction(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::string NForce = "1000", fFriction = "1", fFriction0 = "1.2", cStiff = "1.0e6", cDiss = "1.0e4";

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TBFrcElastFriction : public TBFrcFriction {
 public:
  explicit TBFrcElastFriction(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  bool AutoInitials = false;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TBFrcElastFriction2 : public TBFrcElastFriction {
 public:
  explicit TBFrcElastFriction2(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::string L0 = "0";

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TBElastPlast : public TBasicElement {
 public:
  explicit TBElastPlast(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::string cStiff = "1.0e6", cStiff1, cDissLinear = "5.0e4", L0, cDissSquare = "0", vStar = "0";

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TBElastPlastNonL : public TBasicElement {
 public:
  explicit TBElastPlastNonL(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TBElastPlastNonL() override;
  std::unique_ptr<TCustomContinuum> SpringPoints;  // force against deformation
  std::unique_ptr<TCustomContinuum> DamperPoints;  // force against rate

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void RefreshNumeric() override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// the common part of the tabulated laws; never a law of its own
class TBFrcCustomPoints : public TBasicElement {
 public:
  explicit TBFrcCustomPoints(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  TBForceDescriptionType ForceDescriptionType = bfdtX;
  std::string Variable;  // full name of the model variable used as argument
  bool CompressionPositive = false;
  bool Periodic = false;
  bool XAdjustment = true;  // bind by abscissa ("x") or by force ("f")
  std::string OriginXValue = "0";
  std::string OriginYValue;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
};

class TBFrcPoints : public TBFrcCustomPoints {
 public:
  explicit TBFrcPoints(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TBFrcPoints() override;
  std::unique_ptr<TCustomContinuum> Curve;
  std::string Multiplier = "1";

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void RefreshNumeric() override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TBFrcPointsSymb : public TBFrcCustomPoints {
 public:
  explicit TBFrcPointsSymb(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TBFrcPointsSymb() override;
  // the table: first coordinate the argument, second the force
  TOOList<TQW3DPoint> Points;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void RefreshNumeric() override;
  void SetElOwner(TQWCustomObject* model) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TBFrcHysteresis : public TBFrcPointsSymb {
 public:
  explicit TBFrcHysteresis(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  // per branch 1..6 (storage 0..5): the 1-based point numbers, as read
  std::array<std::string, 6> PointsIndices;
  std::array<int32_t, 6> InterpolationOrder{1, 1, 1, 1, 1, 1};
  TLoadingType LoadingType = ltSymmetric;

  // the evaluated first and second coordinates of the branch's points
  // (branch 1..6); false when the branch text does not parse or names a
  // point that does not exist
  bool GetNPointArray(int32_t branch, std::vector<double>& X, std::vector<double>& Y);
  // the X of the branch strictly increase
  bool IsFunction(int32_t branch);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TBFrcExpression : public TBasicElement {
 public:
  explicit TBFrcExpression(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TBFrcExpression() override;
  std::string Expression;  // of x, v, t and the model's identifiers
  std::unique_ptr<TEvaluatorList> EvaluatorList;  // null until prepared
  double CurrentX = 0.0, CurrentV = 0.0;  // the arguments the evaluator reads

  // compiles Expression as formula 0 with x, v bound to CurrentX, CurrentV
  // and t to the model time of a run
  void InitRapidParser();

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TBFrcExternal : public TBasicElement {
 public:
  explicit TBFrcExternal(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::string FunctionName;
  // the function the run-time model binds; null in the model, not owned
  void* ExternalBipolarFunction = nullptr;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TBFrcLineList : public TBasicElement {
 public:
  explicit TBFrcLineList(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TBFrcLineList() override;
  std::unique_ptr<TContinuumList> LineList;
  TBForceDescriptionType ForceDescriptionType = bfdtV;
  std::string LineIdentifier;
  std::string MultiplierX = "1", MultiplierY = "1";
  bool ContinuousIdentifier = false;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void RefreshNumeric() override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TBFrcFancher : public TBasicElement {
 public:
  explicit TBFrcFancher(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::string K_Compressed = "1.0e5", K_Stretched = "1.0e5", F_Compressed = "0.1", F_Stretched = "0.1",
              Beta = "0.002", L0;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TBFrcImpact : public TBasicElement {
 public:
  explicit TBFrcImpact(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::string L0 = "0.1", cStiff = "1.0e8", cDiss = "1.0e4", EStiff = "1", dLDiss = "0.0001";
  bool BumpStop = true;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// the ratchet: the impact law's data under its own kind
class TBfrcRetchet : public TBFrcImpact {
 public:
  explicit TBfrcRetchet(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TBFrcLibrary : public TBasicElement {
 public:
  explicit TBFrcLibrary(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::vector<std::string> ParameterValues;

  const std::string& GetBfrcLibraryType() const { return fBfrcLibraryType; }
  // a new name empties the values and fills the loaded library's defaults
  void SetBfrcLibraryType(const std::string& name);
  // the loaded library of the name; null when it is not loaded
  TForceLibraryInterface* BFrcInterface() const;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;

 private:
  std::string fBfrcLibraryType;
};

}  // namespace qw
