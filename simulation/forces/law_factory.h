#pragma once
// The scalar force law of a kind, made from its model data.
#include <memory>

#include "model/forces/scalar_force.h"

namespace qw {

class TBasicElement;
class TBasicScalarForce;

// the law of a kind made from its model data; null for sftNone, for data of
// another class and for kinds outside the table
std::unique_ptr<TBasicScalarForce> CreateScalarLaw(TScalarForceType Kind, TBasicElement* Data);

}  // namespace qw
