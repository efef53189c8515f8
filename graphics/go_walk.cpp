#include <algorithm>
#include <vector>

#include "foundation/messages.h"
#include "modeltext/expressions/function_library.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"

namespace qw {

namespace {
// the images of the walk in progress (views draw on one thread)
thread_local std::vector<const TGraphicObject*> gWalk;
thread_local bool gCycleReported = false;
}  // namespace

TGOWalkGuard::TGOWalkGuard(const TGraphicObject* go) : fGO(go) {
  if (go && std::find(gWalk.begin(), gWalk.end(), go) != gWalk.end()) {
    fCycle = true;
    if (!gCycleReported) {
      gCycleReported = true;
      AppMessageDlg(FormatResText(140001, {const_cast<TGraphicObject*>(go)->GetName()}), mtError, mbOK);
    }
    return;
  }
  gWalk.push_back(go);
}

TGOWalkGuard::~TGOWalkGuard() {
  if (fCycle) return;
  // guards end in the reverse order of their start
  if (!gWalk.empty() && gWalk.back() == fGO) gWalk.pop_back();
  if (gWalk.empty()) gCycleReported = false;
}

}  // namespace qw
