/*
 * Keeps the one shared service table, built at first use.
 */
#include "results/forms/services.h"

namespace qw::resultsforms {

TServices& Services() {
  static TServices services;
  return services;
}

void ResetServices() { Services() = TServices{}; }

}  // namespace qw::resultsforms
