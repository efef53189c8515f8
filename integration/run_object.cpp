/*
 * Asks the service for the run's object at each call, never returning null.
 */
#include "integration/run_object.h"

#include "integration/services.h"

namespace qw {

TRunObject& CurrentRunObject() {
  static TRunObject neutral;
  TRunObject* installed = CallService(integration::Services().RunObject, nullptr);
  return installed ? *installed : neutral;
}

}  // namespace qw
