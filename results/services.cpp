/*
 * Holds the single shared set of services, empty until installed.
 */
#include "results/services.h"

namespace qw::results {

TServices& Services() {
  static TServices services;
  return services;
}

void ResetServices() { Services() = TServices{}; }

}  // namespace qw::results
