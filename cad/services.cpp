/*
 * Keeps one process-wide hook set, built empty at its first use.
 */
#include "cad/services.h"

namespace qw {

TCadServices& CadServices() {
  static TCadServices services;
  return services;
}

namespace cad {
void ResetServices() { CadServices() = TCadServices{}; }
}  // namespace cad

}  // namespace qw
