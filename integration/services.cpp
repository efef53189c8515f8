#include "integration/services.h"

namespace qw {
namespace integration {

TServices& Services() {
  static TServices services;
  return services;
}

void ResetServices() { Services() = TServices{}; }

}  // namespace integration
}  // namespace qw
