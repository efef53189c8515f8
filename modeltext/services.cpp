/*
 * Keeps the single service table, made empty on first use.
 */
#include "modeltext/services.h"

namespace qw::modeltext {

TServices& Services() {
  static TServices services;
  return services;
}

void ResetServices() { Services() = TServices{}; }

}  // namespace qw::modeltext
