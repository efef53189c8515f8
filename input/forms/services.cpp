/*
 * Holds the one shared TServices table, built at first use.
 */
#include "input/forms/services.h"

namespace qw::inputforms {

TServices& Services() {
  static TServices services;
  return services;
}

void ResetServices() { Services() = TServices{}; }

}  // namespace qw::inputforms
