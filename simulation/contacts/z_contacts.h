#pragma once
// Run-time contacts with a surface z(x, y) of body 2 (in body 2's frame):
// the surface evaluation shared by the kinds, and a sphere of body 1 on it.
#include <array>
#include <string>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "simulation/contacts/contact_base.h"
#include "simulation/contacts/wheel_contact_points.h"

namespace qw {

class TEvaluatorList;
class TCustomGraphicObject;
class TQWCustomObject;
class TZContact;
class TContZCircle;
class TContZSphere;
class TSimGeneralSubsystem;
class TBasicElement;
class TQWMBSObject;
enum TNormalDirection : int32_t;
struct TZSurface;

// the run's surface z(p1, p2): its own evaluator of an expression of the
// model (the model's data stays as it is), the procedure of a user library
// that the model names, or the regular grids of a graphic object's elements;
// an expression that does not compile, a procedure the library lacks or an
// image index outside the model leave it without a source: z = 0
class TZSurfaceFunction {
 public:
  TZSurfaceFunction();
  TZSurfaceFunction(const TZSurface& surface, TQWCustomObject* model);
  ~TZSurfaceFunction();
  TZSurfaceFunction(const TZSurfaceFunction&) = delete;
  TZSurfaceFunction& operator=(const TZSurfaceFunction&) = delete;
  bool HasEvaluator() const { return fEvaluator != nullptr || fExternal != nullptr || fImage != nullptr; }
  // the procedure of a user contact function: (isubs, x, y, z, dz/dx, dz/dy)
  using TExternalZContact = void (*)(int32_t, double, double, double*, double*, double*);
  TExternalZContact External() const { return fExternal; }
  const TCustomGraphicObject* Image() const { return fImage; }
  // height and slopes (central differences) at (x, y)
  void Get(double x, double y, double& z, double& zx, double& zy);
  // the subsystem the contact runs in and the contact's number among the
  // surfaces of its model: a symbolic subsystem's task library answers a
  // surface that is not an expression or an image by its z-function
  void BindTask(const TSimGeneralSubsystem* subsystem, int32_t index, int32_t isubs);

 private:
  std::unique_ptr<TEvaluatorList> fEvaluator;
  TExternalZContact fExternal = nullptr;
  const TSimGeneralSubsystem* fTaskSubsystem = nullptr;
  int32_t fTaskIndex = 0;
  int32_t fIsubs = 1;
  TCustomGraphicObject* fImage = nullptr;  // the model's, not owned
  // the compiled expression reads p1, p2 here (the object does not move)
  double fP1 = 0.0, fP2 = 0.0;
  double Height(double x, double y);
};

// the number of each contact with a surface z(x, y) among the model's
// contacts, as the task library's z-function numbers them: every such
// contact takes the next number, except that a user procedure named before
// answers by the number it had then
std::vector<std::pair<TBasicElement*, int32_t>> ZSurfaceNumbers(TQWMBSObject& model);

class TSimZContact : public TSimBasicContact {
 public:
  explicit TSimZContact(TBasicElement* AParent);
  ~TSimZContact() override;
  double xold = 0.0, yold = 0.0;  // last surface point found
  bool success = false;           // the search for it converged
  int32_t cindex = 0;             // the surface's number for the task library's z-function
  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  // height and slopes of the surface at (x, y) of body 2's frame; a surface
  // without an evaluator is z = 0
  void GetZFunction(double x, double y, double& z, double& zx, double& zy) { fSurface->Get(x, y, z, zx, zy); }
  // the surface expression compiled over the run's own p1, p2; false when
  // it does not compile
  bool HasEvaluator() const { return fSurface->HasEvaluator(); }
  // the image whose faces are the surface (code 18), null for the other sources
  const TCustomGraphicObject* Image() const { return fSurface->Image(); }

 private:
  std::unique_ptr<TZSurfaceFunction> fSurface;
};

class TSimZSphereContact : public TSimZContact {
 public:
  explicit TSimZSphereContact(TBasicElement* AParent);
  TVector3 roc{0.0, 0.0, 0.0};  // sphere centre, body 1's frame
  double radius = 0.0;
  TContZSphere* ParentContact = nullptr;
  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  void Compute(TRunData& run) override;
};

enum TContactPointType : int32_t { cptSinglePointContact, cptMultipointContact, cptPolylineContact };

// one of the 36 key points of a multipoint wheel, every 10 degrees
struct TWheelKeyPoint {
  double Angle = 0.0;
  TVector3 Local{0.0, 0.0, 0.0};   // body 1's frame
  TVector3 Global{0.0, 0.0, 0.0};
  double Penetration = 0.0;
  bool Active = true;
};

// a wheel (circle) of body 1 on the surface, touching at the lowest points
// of the circle: every local minimum below the surface presses on its own.
// On the faces of an image the wheel is multipoint: the key points around
// the lower part of the wheel find the places that penetrate, each of which
// is a contact point of its own with its own force.
class TSimZCircleContact : public TSimZContact {
 public:
  explicit TSimZCircleContact(TBasicElement* AParent);
  ~TSimZCircleContact() override;
  TContactPointType fContactPointType = cptSinglePointContact;
  TVector3 fXVector{0.0, 0.0, 0.0}, fYVector{0.0, 0.0, 0.0};  // key-point axes, body 1's frame
  std::array<TWheelKeyPoint, 36> fKeyPoints{};
  bool fUseLowerKeyPointOptimization = true;
  TContactPointList fContactPointList;
  bool ElasticTangential = false;  // grip-and-slip friction of the points, else regularised Coulomb
  bool ConstantFriction = false;   // friction and moments from ConstantNormal, not the point's normal force
  // a sixth of the weight of body 1's subsystem (its bodies but the first)
  // until someone sets another value
  double ConstantNormal = 0.0;
  double TOld = 0.0;               // time of the last accepted step
  int32_t NContactsOld = 0;
  TNormalDirection NormalDirection{};  // the model's, set at creation
  TVector3 Roc{0.0, 0.0, 0.0};           // wheel centre, body 1's frame
  double Radius = 0.0;
  TVector3 CircleNormal{1.0, 0.0, 0.0};  // unit wheel axis, body 1's frame
  std::array<TVector3, 2> Tau{};         // axes of the wheel plane, body 1's frame
  int32_t NPoints = 30;
  bool SwitchedOff = false;  // a zero wheel axis: the contact does nothing
  int32_t Contacts = 0;      // penetrating points of the last evaluation
  TContZCircle* ParentContact = nullptr;

  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  void Compute(TRunData& run) override;
  // after an accepted step: the points remember their sliding velocity
  void StepEnd(TRunData& run) override;
  // the key points around the wheel, and every contact point reset
  void RebuildKeyPoints();
  // the wheel point at angle phi, body 1's frame
  TVector3 RCircle(double phi) const;
  // the wheel point at angle phi of the key-point axes, body 1's frame
  TVector3 KeyPoint(double phi) const;
  // the penetration (negative inside) of the key-point wheel point at phi
  // into the image, with its global position, body-2 position, normal and material
  double Penetration(double phi, TVector3& global, TVector3& local2, TVector3& normal, std::string& material);
  // the height of the wheel point above the surface; negative: in it
  double DeltaZ(double phi);

 private:
  // the wheel point in body 2's frame and its first two derivatives by phi
  void WheelPoint(double phi, TVector3& P, TVector3& P1, TVector3& P2);
  void ComputeSinglePoint(TRunData& run);
  void ComputeMultipoint(TRunData& run);
  // 9.81 x the masses of body 1's subsystem but its first body / 6
  double DefaultConstantNormal(TRunData& run);
  // the default last given to ConstantNormal: a value set since is kept
  double fConstantNormalDefault = 0.0;
};

}  // namespace qw
