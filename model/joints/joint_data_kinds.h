#pragma once
// Joint data of six coordinates between two symbolic frames, of a rod of
// time-given length, of a fictitious joint (free motion by Euler parameters),
// of a constant-velocity joint and of an assembly mate.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/graphic_object_base.h"
#include "model/joints/joint_data.h"
#include "model/symbolic_position.h"

namespace qw {

class TJoint;
class TTimeFunction;
class TEvaluatorList;

// names of the angle sequences of the rotation coordinates
extern const char* const AnglesTypeNames[12];

class T6DofJoint : public TGeneralizedJoint {
 public:
  explicit T6DofJoint(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~T6DofJoint() override;

  int32_t PosIndex = 1;  // the position that takes position statements (0 none)
  int32_t fAnglesTypeIndex = 0;
  std::array<std::unique_ptr<TSymbolicPosition>, 2> Position;  // on body 1, on body 2

  int32_t GetAnglesTypeIndex() const { return fAnglesTypeIndex; }
  void SetAnglesTypeIndex(int32_t index);
  static int32_t GetAnglesTypeIndexByString(const std::string& text);
  void MakeAllETDisabled();
  static constexpr int32_t NConstET() { return 5; }

  void SetLocalGenJType(int32_t kind) override;
  void JointModification() override;
  void GetLocalAttachmentPoint(int32_t i, TVector3& point) override;

  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<T6DofJoint>(model);
  }
};

class TRodJoint : public TJointData {
 public:
  explicit TRodJoint(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TRodJoint() override;

  TJoint* Parent = nullptr;
  std::unique_ptr<TTimeFunction> TimeFunction;
  std::unique_ptr<TEvaluatorList> EvaluatorList;
  double fTimeCell = 0.0;  // the "t" of the compiled formulas

  int32_t GetTimeFunctionType() const;
  void SetTimeFunctionType(int32_t kind);
  // the length and its time derivatives at t
  void RodLengthData(double& value, double& d1, double& d2, double t);
  void InitRapidParser();

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  void SetPointExpression(int32_t i, int32_t j, const std::string& text) override;
  void RefreshNumeric() override;
  // the owning joint answers
  bool Connected() override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TRodJoint>(model);
  }
};

class TFictJoint final : public TJointData {
 public:
  explicit TFictJoint(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  TVector3 SimEVector{1.0, 0.0, 0.0};  // axis of the initial rotation
  double angle = 0.0;                  // degrees
  TVector3 Coordinates{0.0, 0.0, 0.0};
  std::array<bool, 3> TranslationsEnabled{true, true, true};
  bool CutJoint = false;
  std::array<double, 4> QVector{0.0, 0.0, 0.0, 0.0};

  int32_t DisabledTranslations() const;
  int32_t NDOF() const;
  int32_t CoordNumber() const;
  int32_t ConstrNumber() const;
  // coordinate i (0-based): translations while the first is free, then e0..e3
  double GetCoordinate(int32_t i) const;
  void SetCoordinate(int32_t i, double value);
  bool CanDataRemove() override;

  void Refresh() override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TFictJoint>(model);
  }
};

class TConVelJoint : public TJointData {
 public:
  explicit TConVelJoint(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  TJoint* Parent = nullptr;
  std::array<TVector3, 2> JointVectors{TVector3{0.0, -1.0, 0.0}, TVector3{0.0, 1.0, 0.0}};

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TConVelJoint>(model);
  }
};

// mate types of a mate joint
enum : int32_t {
  mtUnknown = -1, mtCoincident = 0, mtConcentric = 1, mtPerpendicular = 2, mtParallel = 3, mtTangent = 4,
  mtDistance = 5, mtAngle = 6,
};
// manifold kinds of a mate side
enum : int32_t { mfNone = 0, mfPoint = 1, mfLine = 2, mfPlane = 3 };

// An assembly mate as constraint equations between two bodies: each side is
// a point, a line or a plane on its body; e1 and e2 are the directions.
class TMateJoint : public T2VectorJoint {
 public:
  explicit TMateJoint(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  TJoint* Parent = nullptr;
  int32_t fMateType = mtUnknown;
  std::array<int32_t, 2> fManifoldType{mfNone, mfNone};
  std::string fMateParam;
  double nMateParam = 0.0;
  double NumericMateData = 0.0;
  int32_t MateAlign = 0;  // 0 none, 1 same, 2 against
  std::array<std::array<double, 2>, 2> Radii{};  // radius1, radius2 of side 1 and side 2
  std::unique_ptr<TAVector> NormalImage;  // the drawn direction of a side

  int32_t GetMateType() const { return fMateType; }
  void SetMateType(int32_t type) { fMateType = type; }
  const std::string& GetMateParam() const { return fMateParam; }
  void SetMateParam(const std::string& text);
  // side 1 or 2
  int32_t GetManifoldType(int32_t side) const;
  // a CAD entity kind (1 point .. 6 sphere) as the side's manifold kind
  void SetManifoldFromCad(int32_t side, int32_t entityKind);
  // 105, 6, 7, 8, 9, 10 by the kinds of the sides (either order); 0 when a side is not set
  int32_t ManifoldPair() const;
  // the type the constraints use; a perpendicular mate becomes an angle mate
  int32_t FinalMateType();
  int32_t NMateEquations();
  bool CanSetMateType(int32_t type) const;
  bool CanSetManifoldType(int32_t kind) const;
  // the side of the higher kind becomes side 1 (bodies, vectors, points and radii follow)
  void CorrectInverse();
  // the direction of side 1 or 2 placed on its body for drawing (red, blue); null for a
  // point side, without a joint or body, or for a zero vector
  TAVector* GetNormalImage(int32_t side);

  static std::string MateTypeWord(int32_t type);
  static int32_t MateTypeOfWord(const std::string& word);
  static std::string ManifoldWord(int32_t kind);
  static std::string AlignWord(int32_t align);
  static int32_t AlignOfWord(const std::string& word);

  void Refresh() override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TMateJoint>(model);
  }
};

}  // namespace qw
