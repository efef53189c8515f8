#pragma once
// The identifier picker of the data-set forms: the element tree picker over
// the identifiers of a model, opened at the mouse; the caller waits until an
// identifier is chosen or the picker closes.
#include <cstdint>

namespace qw {

class TIdentifier;
class TQWMBSObject;

// the identifier chosen in model's tree; null when the picker closed without one
TIdentifier* PickModelIdentifier(TQWMBSObject* model, int32_t MinWidth);
// the data-set forms pick their identifiers with it (the main window installs it)
void InstallIdentifierPicker();

}  // namespace qw
