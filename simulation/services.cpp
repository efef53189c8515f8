/*
 * Keeps one process-wide service table, built on first use and emptied by assignment.
 */
#include "simulation/services.h"

namespace qw {
namespace simulation {

TServices& Services() {
  static TServices services;
  return services;
}

void ResetServices() { Services() = TServices{}; }

}  // namespace simulation
}  // namespace qw
