#include "simulation/forces/law_context.h"

#include "foundation/bound_record.h"

namespace qw {

namespace {
TBoundRecord<TLawContext> gLawContext;
}  // namespace

TLawContext& LawContext() { return gLawContext(); }

TLawContext* BindLawContext(TLawContext* values) { return gLawContext.Bind(values); }

void ResetLawContext() {
  LawContext() = TLawContext{};
  // the control file's settings as at program start
  JacobianOption = false;
  BlockJacobianOption = false;
}

}  // namespace qw
