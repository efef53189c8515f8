/*
 * Connects the CAD classes to the graphics, model and simulation layers by filling their service
 * tables with class entries and small functions. Those layers can then handle CAD faces, edges,
 * gears and models through base types alone. InitCad must run before the first model is made and
 * also installs the model container; DoneCad empties the same entries again.
 */
#include "cad/cad_startup.h"

#include <filesystem>

#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "cad/curves.h"
#include "cad/surfaces.h"
#include "graphics/services.h"
#include "model/services.h"
#include "simulation/services.h"

namespace qw {

void InitCad() {
  // a graphic element learns its child classes when it is made
  model::RequireNoModelYet("The CAD library");
  TGraphicsServices& s = GraphicsServices();
  s.FaceClass = ClassOf<TFace>();
  s.EdgeClass = ClassOf<T3DCurve>();
  s.ComputeEdgePoints = [](TReadWriteElement& edge, double scale) {
    // An edge of another class, or one without curve parameters, is passed over silently.
    if (auto* e = dynamic_cast<T3DCurve*>(&edge); e && e->CurveParam) e->CurveParam->ComputePoints(scale);
  };
  s.CopyEdge = [](const TReadWriteElement& edge) -> std::unique_ptr<TReadWriteElement> {
    auto copy = std::make_unique<T3DCurve>();
    // For a source of another class the result is a blank curve, not null.
    if (auto* e = dynamic_cast<const T3DCurve*>(&edge)) copy->Assign(*e);
    return copy;
  };
  s.EdgeHasParameters = [](const TReadWriteElement& edge) {
    auto* e = dynamic_cast<const T3DCurve*>(&edge);
    return e && e->CurveParam;
  };
  s.EdgeDrawPoints = [](const TReadWriteElement& edge, std::vector<TVector3>& points) {
    auto* e = dynamic_cast<const T3DCurve*>(&edge);
    // Returning false leaves points as the caller passed it.
    if (!e || !e->Visible || !e->CurveParam) return false;
    points = e->CurveParam->dPoints;
    return true;
  };
  // a CAD gear dropped on a gear pair: the body of its part in its CAD model, and its circle
  model::Services().CadGearOfDrop = [](TReadWriteElement* record, TCadGearDrop& drop) {
    auto* gear = dynamic_cast<TCadGear*>(record);
    // A record that is not a CAD gear leaves drop untouched.
    if (!gear) return false;
    // If the parent is not a CAD model, only the body stays null; the circle is still handed over.
    auto* owner = dynamic_cast<TQWCADObject*>(gear->Parent);
    drop.Body = owner ? owner->GetBodyForPart(owner->GetPartByName(gear->PartName)) : nullptr;
    drop.Centre = gear->Circle.Points.empty() ? TVector3{0.0, 0.0, 0.0} : gear->Circle.Points[0];
    drop.Axis = gear->Circle.Normal;
    drop.Radius = gear->Circle.aLength;
    drop.Teeth = gear->Circle.Z;
    drop.Name = gear->PartName;
    return true;
  };
  model::Services().CadGearsOfModel = [](TQWMBSObject& model) {
    // The pointers still belong to the model's GearList. A model that is not a CAD model gives an
    // empty list.
    std::vector<TReadWriteElement*> gears;
    if (auto* cad = dynamic_cast<TQWCADObject*>(&model))
      for (int32_t i = 0; i < cad->GearList.Count(); ++i) gears.push_back(cad->GearList[i]);
    return gears;
  };
  InstallCadModelContainer();
}

void InstallCadModelContainer() {
  simulation::TServices& s = simulation::Services();
  s.NewModelContainer = []() -> std::unique_ptr<TQWMBSObject> { return std::make_unique<TQWCADObject>(nullptr); };
  // the program saves a model folder with its whole model file beside the folder's text
  s.ReadModelFolder = [](TQWMBSObject& model, const std::string& folder) {
    const std::filesystem::path whole = std::filesystem::path(folder) / "input.qwd";
    std::error_code ec;
    // The error code form does not throw on a file system error; the folder itself is read then.
    if (std::filesystem::is_regular_file(whole, ec)) return model.ReadFromFile(whole.string());
    return model.ReadFromFile(folder);
  };
}

// An entry added to InitCad or InstallCadModelContainer needs its counterpart here.
void DoneCad() {
  TGraphicsServices& s = GraphicsServices();
  s.FaceClass = nullptr;
  s.EdgeClass = nullptr;
  s.ComputeEdgePoints = nullptr;
  s.CopyEdge = nullptr;
  s.EdgeHasParameters = nullptr;
  s.EdgeDrawPoints = nullptr;
  simulation::Services().NewModelContainer = nullptr;
  simulation::Services().ReadModelFolder = nullptr;
  model::Services().CadGearOfDrop = nullptr;
  model::Services().CadGearsOfModel = nullptr;
}

}  // namespace qw
