#pragma once
// Records of the CAD text that are not geometry: the part (mass data, frame,
// points, image, faces and edges), the mate between two parts, the
// assembly tree, the cam and the gear, with the lists a reading shares.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cad/curves.h"
#include "cad/surfaces.h"
#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "model/basic_element.h"

namespace qw {

class TQWCADObject;

// image file names already made graphic objects while one CAD text is read,
// with their positions
struct TCadNameList {
  std::vector<std::string> Names;
  std::unordered_map<std::string, int32_t> Index;
  void Clear() {
    Names.clear();
    Index.clear();
  }
  int32_t IndexOf(const std::string& name) const {
    auto it = Index.find(name);
    return it == Index.end() ? -1 : it->second;
  }
  void Add(const std::string& name) {
    Index.emplace(name, static_cast<int32_t>(Names.size()));
    Names.push_back(name);
  }
  bool Empty() const { return Names.empty(); }
};
extern TCadNameList CadImageNameList;
// part names written by the CAD text writers
extern std::vector<std::string> CadPartNameList;
extern int32_t CadStepCount;

class TPart : public TBasicElement {
 public:
  explicit TPart(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TPart() override;

  std::unique_ptr<TReadUtil> GOReadPtr;  // the part's image text while the block is read
  int32_t lIndex = 0;
  TBasicElement* Parent = nullptr;
  double Volume = 0.0;
  int32_t Tag = 0;
  TReadUtil* lReadPtr = nullptr;
  std::string FileName;
  int32_t goIndex = -1;
  TVector3 CenterOFMass{0.0, 0.0, 0.0};
  double mass = 0, Ix = 0, Iy = 0, Iz = 0, Ixy = 0, Ixz = 0, Iyz = 0;
  bool Fixed = false;
  TMatrix3 A1l;
  TVector3 r1l{0.0, 0.0, 0.0};
  std::vector<TVector3> Points;
  bool GEShift = false;
  std::unique_ptr<TOOList<TReadWriteElement>> Faces;
  std::unique_ptr<TOOList<TReadWriteElement>> Edges;

  // the tensor [[Ix, Ixy, Ixz], [Ixy, Iy, Iyz], [Ixz, Iyz, Iz]]
  TMatrix3 Tensor() const;
  void SetTensor(const TMatrix3& j);
  // centre and tensor from the part frame into the assembly frame
  void ConvertInertiatoGlobal();

  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TPart>(model);
  }

 private:
  void AddRawBlock(const std::string& header, const std::string& value);
};

// mate types and entity kinds of the CAD text
enum : int32_t {
  cmtCoincident = 0, cmtConcentric = 1, cmtPerpendicular = 2, cmtParallel = 3, cmtTangent = 4, cmtDistance = 5,
  cmtAngle = 6, cmtUnknown = 7, cmtSymmetric = 8, cmtCamFollower = 9, cmtFlush = 10,
};
enum : int32_t { ceUnsupported = 0, cePoint = 1, ceLine = 2, cePlane = 3, ceCylinder = 4, ceCone = 5, ceSphere = 6 };

struct TMateEntity {
  std::string Name;  // the part of this side
  int32_t EntityType = ceUnsupported;
  double radius1 = 0.0, radius2 = 0.0;
  TVector3 Vector{0.0, 0.0, 0.0};
  TVector3 Point{0.0, 0.0, 0.0};
};

// a mate is an element of kind etMate, so that joints can list it
class TMate : public TBasicElement {
 public:
  explicit TMate(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  int32_t MateType = cmtCoincident;
  int32_t MateAlign = 0, canBeFlipped = 0;
  double Value = 0.0;
  bool Checked = false;
  std::array<TMateEntity, 2> MateEntity;
  bool Reverse = false;
  int32_t Align = 0;  // 0 none, 1 same, 2 against
  std::string Name;

  std::string FullName() const;
  static int32_t TypeOfName(const std::string& name);
  static std::string TypeName(int32_t type);
  static int32_t EntityOfName(const std::string& name);
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  // the block as the writers write it
  void Save(std::vector<std::string>& lines) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TMate>(model);
  }
};

class TAssembly : public TReadWriteElement {
 public:
  explicit TAssembly(TAssembly* owner = nullptr);
  TAssembly* Owner = nullptr;
  std::string Name;
  std::vector<TPart*> PartList;
  TOOList<TAssembly> SubAssemblyList;
  std::vector<std::string> PartNameList;

  void Clear();
  bool IsEmpty() const { return PartList.empty() && SubAssemblyList.Count() == 0; }
  int32_t PartCount() const;
  TPart* GetPart(int32_t i) const;
  void PartNameToList(TQWCADObject& model);
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;

 private:
  void SaveIndented(std::vector<std::string>& lines, const std::string& indent) const;
};

struct TQWEdge {
  virtual ~TQWEdge() = default;
  std::string PartName;
  std::vector<TVector3> Points;
  int32_t EdgeType = 0;
  double aLength = 0.0;
  TVector3 Normal{0.0, 0.0, 0.0};
};

struct TQWGear : TQWEdge {
  int32_t Z = 0;
};

class TCadSketch : public TReadWriteElement {
 public:
  explicit TCadSketch(TReadWriteElement* owner = nullptr) : TReadWriteElement(owner), Parent(owner) {}
  TReadWriteElement* Parent = nullptr;
  std::string PartName;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
};

class TCadCam : public TCadSketch {
 public:
  using TCadSketch::TCadSketch;
  // the edges pass to the CAD model when the cam is filed
  std::shared_ptr<std::vector<std::unique_ptr<TQWEdge>>> EdgeList =
      std::make_shared<std::vector<std::unique_ptr<TQWEdge>>>();
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  // the block as the writers write it
  void Save(std::vector<std::string>& lines) override;
};

class TCadGear : public TCadSketch {
 public:
  explicit TCadGear(TReadWriteElement* owner = nullptr);
  TQWGear Circle;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
};

}  // namespace qw
