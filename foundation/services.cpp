/*
 * Keeps one service set, built on first use and emptied in place.
 */
#include "foundation/services.h"

namespace qw::foundation {

TServices& Services() {
  static TServices services;
  return services;
}

void ResetServices() { Services() = TServices{}; }

}  // namespace qw::foundation
