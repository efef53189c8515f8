#pragma once
// CAD faces and the exact surfaces they lie on: the number-list base of
// surfaces and curve parameters ("param="), the placed surfaces (plane,
// sphere, cylinder, cone, torus) with their points, derivatives and
// projections, the NURBS surface and the face block.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "modeltext/read_write_element.h"

namespace qw {

class TNurbsParam;

// "  param=" followed by every value (12 significant digits) and ",", then ";"
std::string ParamLine(const std::vector<double>& values);
// a list of numbers separated by ","; items that are no number are skipped
std::vector<double> NumberList(const std::string& text);
// the same into `out`, refilled
void NumberListInto(const std::string& text, std::vector<double>& out);
// the same into a list of the calling thread, valid up to its next call
const std::vector<double>& ScratchNumberList(const std::string& text);
// general format with the given significant digits and "."
std::string CadNumber(double value, int32_t digits = 15);

class T3DData : public TReadWriteElement {
 public:
  explicit T3DData(TReadWriteElement* owner = nullptr) : TReadWriteElement(owner), Parent(owner) {}
  TReadWriteElement* Parent = nullptr;

  virtual int32_t ValueCount() const = 0;
  virtual double GetValue(int32_t i) const = 0;  // 0-based
  virtual void SetValueCount(int32_t n) {}
  virtual void SetValue(int32_t i, double value) = 0;
  virtual void Init() {}

  std::vector<double> Values() const;
  void Save(std::vector<std::string>& lines) override;
};

class TCustomSurface : public T3DData {
 public:
  using T3DData::T3DData;
  // the point (i = j = 0) or the derivative i times by p2 and j times by p1
  virtual TVector3 GetPointDerivative(int32_t i, int32_t j, double p1, double p2) const;
  // foot of p on the surface: p2 = a, p1 = b, and the signed distance
  virtual bool ProjectPoint(const TVector3& p, double& a, double& distance, double& b) const { return false; }
  // nearest points of two surfaces (plane-sphere, sphere-plane, sphere-sphere)
  virtual bool GetMinDistanceTo(const TCustomSurface& other, double& a1, double& b1, double& d1, double& a2,
                                double& b2, double& d2) const;
};

// a surface in its own frame: R the origin, A01 the turn into the part frame
class TSfPlacementData : public TCustomSurface {
 public:
  using TCustomSurface::TCustomSurface;
  TVector3 R{0.0, 0.0, 0.0};
  TMatrix3 A01;

  int32_t ValueCount() const override { return 12; }
  double GetValue(int32_t i) const override;
  void SetValue(int32_t i, double value) override;
  TVector3 GetPointDerivative(int32_t i, int32_t j, double p1, double p2) const override;
  // the local form of the point or derivative
  virtual TVector3 LocalDerivative(int32_t i, int32_t j, double p1, double p2) const = 0;
  // q = A01^T (p - R)
  TVector3 ToLocal(const TVector3& p) const;
};

class TPlane : public TSfPlacementData {
 public:
  using TSfPlacementData::TSfPlacementData;
  TVector3 LocalDerivative(int32_t i, int32_t j, double p1, double p2) const override;
  bool ProjectPoint(const TVector3& p, double& a, double& distance, double& b) const override;
};

class TSphere : public TSfPlacementData {
 public:
  using TSfPlacementData::TSfPlacementData;
  double Radius = 0.0;
  int32_t ValueCount() const override { return 13; }
  double GetValue(int32_t i) const override;
  void SetValue(int32_t i, double value) override;
  TVector3 LocalDerivative(int32_t i, int32_t j, double p1, double p2) const override;
  bool ProjectPoint(const TVector3& p, double& a, double& distance, double& b) const override;
};

class TCylinder : public TSfPlacementData {
 public:
  using TSfPlacementData::TSfPlacementData;
  double Radius = 0.0, Height = 0.0;
  int32_t ValueCount() const override { return 14; }
  double GetValue(int32_t i) const override;
  void SetValue(int32_t i, double value) override;
  TVector3 LocalDerivative(int32_t i, int32_t j, double p1, double p2) const override;
  bool ProjectPoint(const TVector3& p, double& a, double& distance, double& b) const override;
};

// a cone keeps its own radius, height and half angle (radians)
class TCone : public TCylinder {
 public:
  using TCylinder::TCylinder;
  double ConeRadius = 0.0, ConeHeight = 0.0, Angle = 0.0;
  int32_t ValueCount() const override { return 15; }
  double GetValue(int32_t i) const override;
  void SetValue(int32_t i, double value) override;
  TVector3 LocalDerivative(int32_t i, int32_t j, double p1, double p2) const override;
  bool ProjectPoint(const TVector3& p, double& a, double& distance, double& b) const override;
};

class TTorus : public TSfPlacementData {
 public:
  using TSfPlacementData::TSfPlacementData;
  double Radius = 0.0;   // the tube centre from the axis
  double Radius2 = 0.0;  // the tube
  int32_t ValueCount() const override { return 14; }
  double GetValue(int32_t i) const override;
  void SetValue(int32_t i, double value) override;
  TVector3 LocalDerivative(int32_t i, int32_t j, double p1, double p2) const override;
  bool ProjectPoint(const TVector3& p, double& a, double& distance, double& b) const override;
};

class TNurbsSurface : public TCustomSurface {
 public:
  explicit TNurbsSurface(TReadWriteElement* owner = nullptr);
  ~TNurbsSurface() override;
  TOOList<TNurbsParam> Curves;
  std::vector<double> KnotVectorU, KnotVectorV;
  bool ClosedU = false, ClosedV = false, PeriodicU = false, PeriodicV = false;
  int32_t DegreeU = 0, DegreeV = 0;

  int32_t ValueCount() const override { return 0; }
  double GetValue(int32_t) const override { return 0.0; }
  void SetValue(int32_t, double) override {}
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
};

// surface kinds of a face
enum : int32_t { sfPlane = 0, sfSphere = 1, sfCone = 2, sfCylinder = 3, sfTorus = 4, sfNurbs = 5 };

class TFace : public TReadWriteElement {
 public:
  explicit TFace(TReadWriteElement* owner = nullptr);
  ~TFace() override;

  int32_t fSurfaceType = -1;
  std::vector<int32_t> Edges;
  std::unique_ptr<TCustomSurface> Surface;
  TReadWriteElement* Parent = nullptr;
  int32_t TriStartIndex = -1, TriEndIndex = -1;
  bool LocalColor = false;
  double fDiffuse = 0, fAmbient = 0, fSpecular = 0, fEmissive = 0, fShininess = 0, fTransparency = 0;

  static std::string TypeName(int32_t code, const std::string& passed = {});
  static int32_t TypeByName(const std::string& name);
  void SetSurfaceType(int32_t code);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
};

}  // namespace qw
