#pragma once
// Point-set contacts: points of body 1 on a plane of body 2, each point
// with its own contact state and grip-and-slip friction, power and work.
// The contact state survives from one accepted step to the next
// (RefreshContactState), is reset at every simulation start and is saved
// with the run state (SaveXVA, ReadXVA).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "simulation/contacts/bekker_soil.h"
#include "simulation/run_files.h"
#include "simulation/sim_force.h"

namespace qw {

class TContPlanePoint;
class TCustomContinuum;

// point friction with grip and slip
struct TPtSfFriction {
  bool fContact = false;
  bool fGrip = false;
  double KFriction = 0.0;
  double KFriction0 = 0.0;
  double KDiss = 0.0;
  double KStiff = 0.0;
  TVector3 CurtV{0.0, 0.0, 0.0};
  double NForce = 0.0;
  TVector3 CurtR{0.0, 0.0, 0.0};
  TVector3 GripR{0.0, 0.0, 0.0};
  TVector3 hGripR{0.0, 0.0, 0.0};
  TVector3 FrictionFrc{0.0, 0.0, 0.0};
  TVector3 StartFrc{0.0, 0.0, 0.0};
  TVector3 PrevFrc{0.0, 0.0, 0.0}, PrevV{0.0, 0.0, 0.0}, PrevR{0.0, 0.0, 0.0};
  TVector3 LiftingPoint{0.0, 0.0, 0.0};
  bool PrevGripState = false;
  bool PrevContactState = false;
  int32_t GripCount = 0;
  int32_t SlipCount = 0;
  bool SafeMode = false;
  int32_t DivergeIndex = 0;
  int32_t CurrentDiverge = 0;
};

// one trial of a point's friction from its accepted state; the contact flag
bool ComputePointFriction(TPtSfFriction& F);

enum TGroundContactType : int32_t { gctLinear, gctSoil };
enum TGroundContactState : int32_t { gcsNoContact, gcsLoading, gcsUnloading };

class TSinglePointContact {
 public:
  TPtSfFriction FrictionData;
  double Delta = 0.0;
  TVector3 Force1{0.0, 0.0, 0.0}, Force2{0.0, 0.0, 0.0};
  TVector3 Torque1{0.0, 0.0, 0.0}, Torque2{0.0, 0.0, 0.0};
  double NormalForceValue = 0.0;
  TVector3 zPoint{0.0, 0.0, 0.0};   // surface point found for a surface, body 2's frame
  TVector3 zNormal{0.0, 0.0, 1.0};  // the surface normal there, body 2's frame
  TVector3 NormalForce{0.0, 0.0, 0.0}, FrictionForce{0.0, 0.0, 0.0};
  TVector3 ContactPoint{0.0, 0.0, 0.0};   // body 1's frame
  TVector3 ContactPoint0{0.0, 0.0, 0.0};  // global, last evaluation
  TVector3 Power{0.0, 0.0, 0.0}, Work{0.0, 0.0, 0.0};
  TVector3 r1{0.0, 0.0, 0.0};
  int32_t LocalIndexPoint = -1;
  TGroundContactType PointContactType = gctLinear;
  TGroundContactState PointContactState = gcsLoading, PrevPointContactState = gcsLoading;
  double ZFree = 0.0, PrevZFree = 0.0, PrevZ = 0.0, CurrZ = 0.0;
  double Ku = 0.0, Pu = 0.0, Zu = 0.0;
  double Area = 1.0;
  double BSize = 0.05;
  TVector3 PointPosition0{0.0, 0.0, 0.0};
  // the grip anchor of the steady state (FrictionData.hGripR) is taken
  bool SteadyAnchored = false;

  void InitialState();
  void UpDateState();
  // the loads of the last evaluation cleared
  void ClearLoads();
};

// where one point presses, global axes: the plane, or the tangent plane of a
// surface under the point
struct TPointPlane {
  TVector3 Origin{0.0, 0.0, 0.0};
  TVector3 Normal{0.0, 0.0, 1.0};  // unit, out of body 2's surface
  TMatrix3 Axes{};                 // columns: the plane's x and y axes, the normal
  TVector3 Limits{0.0, 0.0, 0.0};  // the point in the frame of the plane's limits
  TVector3 Slide{0.0, 0.0, 0.0};   // the point in Axes: the grip anchor's coordinates
};

class TSimContPlanePoint : public TSimAppliedForce, public TStateRecordPart {
 public:
  // Parent: the model contact element of kind points on a plane
  explicit TSimContPlanePoint(TBasicElement* AParent);
  ~TSimContPlanePoint() override;
  double fContactStiffness = 1000000.0;
  double fContactDiss = 1000.0;
  TGroundContactType fGroundContactType = gctLinear;
  TContPlanePoint* Owner = nullptr;
  TVector3 PlaneOrigin{0.0, 0.0, 0.0};  // body 2's frame
  TVector3 PlaneNormal{0.0, 0.0, 1.0};  // body 2's frame
  TOOList<TSinglePointContact> Points;
  TVector3 frc1{0.0, 0.0, 0.0}, frc2{0.0, 0.0, 0.0}, trq1{0.0, 0.0, 0.0}, trq2{0.0, 0.0, 0.0};
  double simClearance = 0.0;
  TMatrix3 aPlane{};
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
  double cx = 0.0, cy = 0.0, cr = 0.0;
  bool Unilateral = true;
  bool LimitedPlane = false;
  TCustomContinuum* lPlaneFigure = nullptr;  // the model's figure, not owned
  double TOld = 0.0;
  bool lLockingContact = false;
  double nvStribeck = 0.0, nFormFactor = 0.0, nDissFactor = 0.0;
  double ffr = 0.3, ffr0 = 0.2;
  int32_t CurveType = 0;
  TBekkerData BekkerData;  // the soil of gctSoil points

  TSinglePointContact* Point(int32_t i) { return Points[i]; }
  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  void Compute(TRunData& run) override;
  void StepEnd(TRunData& run) override;
  virtual void RecalcCloseContact();
  // after every accepted step
  void RefreshContactState();
  // at every simulation start
  void SetInitialState();
  double StribeckFunction(double V) const;
  void SetContactPatchData(double Size, double Area);
  void SetContactStiffness(double v);
  void SetContactDiss(double v);
  void SetFfr(double v);
  void SetFfr0(double v);
  void SetGroundContactType(TGroundContactType v);
  // the model's ground: linear, or soil with its parameters and patch
  void RefreshSoil();
  // four single-precision numbers per point: normal force value, friction force
  void SaveXVA(std::string& stream) const;
  // reads the records at Position (counted in numbers) and moves it on; false,
  // with nothing changed, when the stream is too short
  bool ReadXVA(const std::string& stream, int32_t& Position);
  // the same records in the run's state file; count grows by 4 per point
  void SaveXVA(TStateStream& stream) override;
  bool ReadXVA(TStateStream& stream, int32_t& count) override;

 protected:
  // the plane point p presses on, with body 2 at (A2, o2); false: no surface
  // under the point, it is out of contact
  virtual bool PointPlane(TSinglePointContact& p, const TMatrix3& A2, const TVector3& o2, TPointPlane& plane);
  // the model's plane and its limits' frame, global axes
  void ModelPlane(const TSinglePointContact& p, const TMatrix3& A2, const TVector3& o2, TPointPlane& plane) const;

 private:
  // the point lies inside the plane's limits (plane coordinates x, y; penetration d)
  bool InsideLimits(double x, double y, double d);
};

}  // namespace qw
