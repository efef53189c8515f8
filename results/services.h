#pragma once
// Services of the output-variable library: what it asks of the window
// libraries above it. Each is installed once at start-up by the library
// named on its line; installing again replaces it. Every call goes through
// CallService (platform/service_call.h) and takes the answer named on the
// service's line while the service is empty.
#include <cstdint>
#include <functional>
#include <string>

#include "model/basic_element.h"
#include "platform/service_call.h"

namespace qw {

enum class TVarWhatDo;
class TIdentifier;
class TQWMBSObject;

namespace results {

struct TServices {
  // variable correction form (results windows, not built): shows message, lets the user pick an element of
  // the kind (its full name into pickedName) or choose to remove, ignore or cancel; empty: vwdIgnore
  std::function<TVarWhatDo(TElementType kind, const std::string& message, std::string& pickedName)>
      CorrectVariable;
  // the simulator options (run control): variables that no longer fit the model are removed without
  // asking; empty: false
  std::function<bool()> AutoDeleteVars;
  // input windows (InstallIdentifierPicker, from the main window): the identifier picker of the data-set
  // form, opened at the mouse at least MinWidth wide; an identifier of the model chosen by the user, null
  // when the picker closed without one; empty: none is chosen
  std::function<TIdentifier*(TQWMBSObject* model, int32_t MinWidth)> PickIdentifier;
};

TServices& Services();
// empties every service (tests)
void ResetServices();

}  // namespace results
}  // namespace qw
