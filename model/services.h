#pragma once
// Services of the model library: what it asks of the higher libraries (the
// graphics, the windows, the equation generator, the run, the task library)
// and of the element kinds that are not built yet (special forces,
// contacts, curves). Each is installed once at start-up by the library named
// on its line; installing again replaces it.
//
// The rule for an empty service (see platform/service_call.h): the library
// that would install it is not there. Every call goes through CallService
// and takes the answer named on the service's line; none throws.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/vector3.h"
#include "platform/service_call.h"

namespace qw {

class TBasicElement;
class TBody;
class TCustomContinuum;
class TCustomGraphicObject;
struct TMatrix3;
struct TVector3;
class TIdentifier;
class TQWCustomObject;
class TQWMBSObject;
class TQWVariable;
class TReadUtil;
class TReadWriteElement;
struct TIdentifierEditAnswer;
struct TSimilarIdentEntry;
enum TIdenModifyActive : int;
enum TIdentifierModifyMode : int;

// what the special-force code tells of an element of a model's SFrcList
struct TSpecialForceInfo {
  bool Gearing = false;    // kind sfrcGearing
  bool ChainGear = false;  // kind sfrcChainGear
  bool Complete = false;   // its gear data are complete
};

// a gear of an imported CAD assembly as a drop: the body of its part (null
// when the part has none), the circle's centre, axis, radius and tooth count
struct TCadGearDrop {
  TBody* Body = nullptr;
  TVector3 Centre{0.0, 0.0, 0.0};
  TVector3 Axis{0.0, 0.0, 0.0};
  double Radius = 0.0;
  int32_t Teeth = 0;
  std::string Name;  // the gear has no name of its own: its part's
};

// an external time-function procedure: (simulation index of the model, t,
// out value, out first and out second derivative)
using TExternalTimeProc = std::function<void(int32_t simIndex, double t, double& f, double& df, double& ddf)>;

namespace model {

using TElementClass = std::function<std::unique_ptr<TReadWriteElement>(TReadWriteElement* owner)>;

struct TServices {
  // ---- model text ----
  // graphics (InitGraphics): the class of the "go" block; empty: a model made then has no "go" block
  TElementClass GraphicObjectClass;
  // graphics (InitGraphics): the class of the "animwindow" block; empty: a model made then stops reading at the block
  TElementClass AnimationWindowClass;
  // graphics (InitGraphics): reads an "images" section, returns the line it stopped at; empty: the read stops there as partial
  std::function<int32_t(TQWCustomObject& model, TReadUtil& reader)> ImagesSectionReader;
  // contacts and CAD gears (not built): more block classes of a model, after the connections; empty: none
  std::vector<std::pair<std::string, TElementClass>> ElementClasses;

  // ---- drops and copies ----
  // CAD (InitCad): a dropped record read as a CAD gear, its body found through its model container's part
  // lookup; false when the record is no CAD gear; empty: false, no record is a CAD gear
  std::function<bool(TReadWriteElement* record, TCadGearDrop& gear)> CadGearOfDrop;
  // CAD (InitCad): the CAD gears of a model (records CadGearOfDrop reads); empty: a model has none
  std::function<std::vector<TReadWriteElement*>(TQWMBSObject& model)> CadGearsOfModel;
  // nobody yet: copies the link handles of a two-body element or connection; empty: only the element's own handle is copied
  std::function<void(TBasicElement* from, TBasicElement* to)> CopyLinkHandles;

  // ---- graphics and windows ----
  // graphics (InitGraphics): recolours a drawn vector's image; empty: the image keeps its colours
  std::function<void(TCustomGraphicObject& go, int32_t color)> Recolour;
  // graphics (InitGraphics): the shared arrow image of drawn vectors; empty: drawn vectors have no image
  std::function<TCustomGraphicObject*()> ArrowImage;
  // graphics (InitGraphics): the image of a model curve through its points (model frame): a polyline for
  // radius 0, a tube of that radius otherwise; image is made when null and rebuilt in place otherwise;
  // empty: nothing, a curve then has no images
  std::function<void(TQWCustomObject& model, std::unique_ptr<TCustomGraphicObject>& image,
                     const std::vector<TVector3>& points, double radius)>
      CurveImage;
  // graphics (InitGraphics): the number of elements of an image that can serve as a planar profile and,
  // for an index below it, that element's section frame in the image's body (the image's frame times the
  // element's); empty: -1, nothing is known of the image's elements
  std::function<int32_t(TCustomGraphicObject& go, int32_t index, TVector3& position, TMatrix3& orientation)>
      ProfileElementFrame;
  // graphics (InitGraphics): the planar profile of an image's profile element of that index, in the
  // coordinates of the element's section frame; empty, or an index with no such element: null
  std::function<std::unique_ptr<TCustomContinuum>(TCustomGraphicObject& go, int32_t index)> ProfileElementContour;
  // windows (InstallIdentifierEditDialog): the identifier edit dialog, true on OK; empty: false, nothing changes
  std::function<bool(TIdentifier& ident, TIdenModifyActive activeMode, TIdentifierModifyMode modifyMode,
                     TIdentifierEditAnswer& answer)>
      IdentifierEditDialog;
  // windows (not built): the like-named identifiers picker, true on OK; empty: false, nothing is chosen
  std::function<bool(const std::string& caption, std::vector<TSimilarIdentEntry>& entries)> SimilarIdentsPicker;
  // windows (not built): a folder for a subsystem read from its parent, "" when cancelled; empty: "", no choice
  std::function<std::string(const std::string& caption)> ChooseFolder;

  // ---- run, generator, task library ----
  // run (not built): the current model time; empty: 0
  std::function<double()> CurrentModelTime;
  // run (TMainObject::OpenObject): the state of an integrated variable in the run being computed, false
  // when that run has none; empty: false, the variable computes from its expression
  std::function<bool(const TQWVariable& variable, double& value)> IntegratedVariableValue;
  // run (not built): the run asks for the acceleration parts of variable coordinates; empty: false
  std::function<bool()> AccelerationsRequested;
  // task library loader (not built): the external time procedure of a name; empty: an empty procedure
  std::function<TExternalTimeProc(TQWMBSObject* model, const std::string& name)> ExternalTimeFunction;
  // equation generator (not built): symbolic derivative of a text by a variable, false when it cannot be formed;
  // empty: false
  std::function<bool(const std::string& text, const std::string& variable, std::string& derivative)>
      DifferentiateExpression;
};

// the process-wide services of the model library
TServices& Services();
// empties every service (tests)
void ResetServices();

// the number of models that exist now
int32_t LiveModelCount();
// a service that shapes every model made after it (a block class) must be
// installed before the first model: EQWError naming the installer otherwise
void RequireNoModelYet(const std::string& installer);

}  // namespace model
}  // namespace qw
