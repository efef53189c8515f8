#pragma once
// Helpers shared by the drawing files of the animation window.
#include "foundation/vector3.h"

namespace qw {

class TBasicElement;
class TBody;
class TLFrc;

// a body's local point in model coordinates (the run's placement when it installs one)
TVector3 PlaceOnBody(TBody* body, const TVector3& local);
// the element as a linear force: itself, or the coil spring of a special force; null otherwise
TLFrc* LinearForceOf(TBasicElement* element);
// the end of a linear force on body 1 (point B1) from its three texts
TVector3 Point21(TLFrc& force);

}  // namespace qw
