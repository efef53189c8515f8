#include "model/services.h"

namespace qw::model {

TServices& Services() {
  static TServices services;
  return services;
}

void ResetServices() { Services() = TServices{}; }

}  // namespace qw::model
