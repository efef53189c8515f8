#include "simulation/forces/law_context.h"

namespace qw {

namespace {
TLawContext gOwnLawContext;
TLawContext* gLawContext = &gOwnLawContext;
}  // namespace

TLawContext& LawContext() { return *gLawContext; }

TLawContext* BindLawContext(TLawContext* values) {
  TLawContext* previous = gLawContext == &gOwnLawContext ? nullptr : gLawContext;
  gLawContext = values ? values : &gOwnLawContext;
  return previous;
}

void ResetLawContext() {
  LawContext() = TLawContext{};
  // the control file's settings as at program start
  JacobianOption = false;
  BlockJacobianOption = false;
}

}  // namespace qw
