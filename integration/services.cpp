#include "integration/services.h"

namespace qw {
namespace integration {

void ResetServices() { Services() = TServices{}; }

}  // namespace integration
}  // namespace qw
