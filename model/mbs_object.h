#pragma once
// Model description: the full model with its element lists. Only what the
// element framework needs of it is here so far.
#include <memory>

#include "model/custom_object.h"

namespace qw {

class TQWMBSObject : public TQWCustomObject {
 public:
  explicit TQWMBSObject(TQWCustomObject* model, TReadWriteElement* owner = nullptr) : TQWCustomObject(model, owner) {}

  // the subsystem element whose model this is; null for a model of its own
  TBasicElement* fOwnerSubsystem = nullptr;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TQWMBSObject>(model);
  }
};

}  // namespace qw
