/*
 * Holds the one component drag of the program in a function-local static pointer. Starting a drag
 * moves the model in and has it create its drag element; ending it frees both and then notifies
 * the service callback.
 */
#include "input/forms/component_drag.h"

#include "input/forms/services.h"

#include "model/basic_element.h"
#include "model/mbs_object.h"

namespace qw {

namespace {
std::unique_ptr<TComponentDrag>& Current() {
  static std::unique_ptr<TComponentDrag> drag;
  return drag;
}
}  // namespace

TComponentDrag::TComponentDrag() = default;
TComponentDrag::~TComponentDrag() {
  // the drag element points into the model
  Element.reset();
  Model.reset();
}

TComponentDrag* ComponentDrag() { return Current().get(); }

bool StartComponentDrag(std::unique_ptr<TQWMBSObject> Model, const std::string& Hint) {
  // A drag already running ends first, even when the new one then fails.
  EndComponentDrag();
  if (!Model) return false;
  std::unique_ptr<TDragElement> element = Model->CreateDragElement();
  if (!element) return false;
  auto drag = std::make_unique<TComponentDrag>();
  drag->Model = std::move(Model);
  drag->Element = std::move(element);
  drag->Hint = Hint;
  Current() = std::move(drag);
  return true;
}

void EndComponentDrag() {
  if (!Current()) return;
  Current().reset();
  // The pointer is already null here, so the callback sees no running drag.
  if (std::function<void()> ended = inputforms::Services().ComponentDragEnded) ended();
}

}  // namespace qw
