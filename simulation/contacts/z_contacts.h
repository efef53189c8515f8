#pragma once
// Run-time contacts with a surface z(x, y) of body 2 (in body 2's frame):
// the surface evaluation shared by the kinds, and a sphere of body 1 on it.
#include <memory>

#include "simulation/contacts/contact_base.h"

namespace qw {

class TEvaluatorList;
class TZContact;
class TContZSphere;

class TSimZContact : public TSimBasicContact {
 public:
  explicit TSimZContact(TBasicElement* AParent);
  ~TSimZContact() override;
  double xold = 0.0, yold = 0.0;  // last surface point found
  bool success = false;
  // height and slopes of the surface at (x, y) of body 2's frame; a surface
  // without an evaluator is z = 0
  void GetZFunction(double x, double y, double& z, double& zx, double& zy);
  // the surface expression compiled over the run's own p1, p2; false when
  // it does not compile
  bool HasEvaluator() const { return fEvaluator != nullptr; }

 private:
  std::unique_ptr<TEvaluatorList> fEvaluator;
  double fP1 = 0.0, fP2 = 0.0;
  double Height(double x, double y);
};

class TSimZSphereContact : public TSimZContact {
 public:
  explicit TSimZSphereContact(TBasicElement* AParent);
  TVector3 roc{0.0, 0.0, 0.0};  // sphere centre, body 1's frame
  double radius = 0.0;
  TContZSphere* ParentContact = nullptr;
  void RefreshExpressions(bool ForcesOnly) override;
  void Compute() override;
};

}  // namespace qw
