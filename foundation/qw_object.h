#pragma once
// The root object class and the plain change event of the foundation.
#include <functional>

namespace qw {

// root of the object hierarchy: objects that are freed through a base pointer
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;
};

// event with the object that fired it
using TNotifyEvent = std::function<void(TObject* Sender)>;

}  // namespace qw
