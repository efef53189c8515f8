#pragma once
// The component being dragged in from the component library: the model read
// from its file, the element that stands for it in the drop (with the hints
// shown while it is dragged) and the hint text of its palette button. One
// drag at a time in the program; the input views drop it on a click.
#include <functional>
#include <memory>
#include <string>

namespace qw {

class TDragElement;
class TQWMBSObject;

struct TComponentDrag {
  std::unique_ptr<TQWMBSObject> Model;
  std::unique_ptr<TDragElement> Element;
  std::string Hint;
  TComponentDrag();
  ~TComponentDrag();
};

// the running drag, or null
TComponentDrag* ComponentDrag();
// starts the drag of a component model; false (and no drag) when no element
// of the model can stand for it
bool StartComponentDrag(std::unique_ptr<TQWMBSObject> Model, const std::string& Hint);
// ends the drag and frees what is left of the component; a drag that was
// running tells inputforms::Services().ComponentDragEnded afterwards
void EndComponentDrag();

}  // namespace qw
