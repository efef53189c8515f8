#pragma once
// Mass data of a body: mass, centre of mass, inertia tensor about the centre
// and the 6x6 added-mass matrix, as expression texts with evaluated values.
#include <array>
#include <cstdint>
#include <string>

#include "foundation/vector3.h"
#include "model/basic_element.h"

namespace qw {

class TBody;

class TRigidBodyData : public TBasicElement {
 public:
  explicit TRigidBodyData(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  bool FAutoInertia = false;
  TBody* Parent = nullptr;
  std::array<std::string, 7> Inert;  // m, Ixx, Ixy, Ixz, Iyy, Iyz, Izz
  std::array<std::array<std::string, 6>, 6> AddedMass;  // rows and columns 1..6 at 0..5
  std::array<std::string, 3> fCenter;
  TVector3 rCenter{0.0, 0.0, 0.0};
  TMatrix3 JMatrix;
  double nMass = 0.0;

  bool GetAutoCalcInertia() const { return FAutoInertia; }
  void SetAutoCalcInertia(bool value);
  void CalculateInertia();
};

}  // namespace qw
