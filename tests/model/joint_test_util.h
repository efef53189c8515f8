/*
 * Takes a copy of the static hooks that the joint services fill and of the class registry's
 * length, and puts both back later. Call Take before Restore, because a fresh object has a length
 * of 0 and Restore would empty the registry.
 */
#pragma once
// Shared by the joint tests.
#include <functional>

#include "model/mbs_object.h"
#include "model/symbolic_position.h"

namespace qw {

// the process-wide hooks that the joint services fill, put back after a test
struct TSavedJointHooks {
  TETMaker MakeET;
  std::function<bool(TBasicElement*)> CanBeRemoved, IsExternal, BodiesAssigned;
  std::function<void(TBasicElement*)> CorrectOld;
  size_t RegistrySize = 0;
  void Take() {
    MakeET = TSymbolicPosition::MakeET;
    CanBeRemoved = TQWMBSObject::JointCanBeRemoved;
    IsExternal = TQWMBSObject::IsExternalHook;
    BodiesAssigned = TQWMBSObject::BodiesAssignedHook;
    CorrectOld = TQWMBSObject::CorrectOldJointHook;
    RegistrySize = TQWMBSObject::ElementClassRegistry().size();
  }
  void Restore() {
    TSymbolicPosition::MakeET = MakeET;
    TQWMBSObject::JointCanBeRemoved = CanBeRemoved;
    TQWMBSObject::IsExternalHook = IsExternal;
    TQWMBSObject::BodiesAssignedHook = BodiesAssigned;
    TQWMBSObject::CorrectOldJointHook = CorrectOld;
    auto& registry = TQWMBSObject::ElementClassRegistry();
    // Cuts off what was appended since Take; a shorter registry is left as it is.
    if (registry.size() > RegistrySize) registry.resize(RegistrySize);
  }
};

}  // namespace qw
