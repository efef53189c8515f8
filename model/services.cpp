/*
 * Keeps the one service table of the process, built on first use, and stops an installer that
 * comes while models exist.
 */
#include "model/services.h"

#include "foundation/qw_exception.h"

namespace qw::model {

TServices& Services() {
  static TServices services;
  return services;
}

// Assigns in place, so references from Services() stay valid.
void ResetServices() { Services() = TServices{}; }

void RequireNoModelYet(const std::string& installer) {
  const int32_t n = LiveModelCount();
  if (n > 0)
    throw EQWError(installer + " is started after " + std::to_string(n) +
                   " model(s) were made; those models cannot read its blocks");
}

}  // namespace qw::model
