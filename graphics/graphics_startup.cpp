// Start-up and shutdown of the graphics: the "go" class of the model text,
// the recolouring of drawn vectors and the process-wide arrow images.
#include <exception>
#include <memory>

#include "foundation/contours/contour.h"
#include "foundation/messages.h"
#include "graphics/animwindow_block.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/image_text.h"
#include "graphics/material.h"
#include "model/custom_object.h"
#include "model/services.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/read_util.h"

namespace qw {

namespace {

std::unique_ptr<TGraphicObject> gArrowImage;
std::unique_ptr<TGraphicObject> gMomentArrowImage;

TGraphicElement& AddElement(TGraphicObject& go, int32_t kind) {
  auto e = std::make_unique<TGraphicElement>(nullptr);
  e->SetGrElementType(kind);
  e->FGrObjectOwner = &go;
  TGraphicElement& ref = *e;
  go.GEList.Add(std::move(e));
  return ref;
}

void AddCylinder(TGraphicObject& go, const char* h, const char* r1, const char* r2, const char* z) {
  TGraphicElement& e = AddElement(go, ge::CYLINDER);
  if (ICylRec* r = e.Inp<ICylRec>()) {
    r->h = h;
    r->r1 = r1;
    r->r2 = r2;
  }
  if (z && e.ElementPosition) {
    e.ElementPosition->ro1(3) = z;
    e.ElementPosition->Refresh();
  }
  ColorToGLColor(e.Material.Specular, 0);
  ColorToGLColor(e.Material.Emission, 0);
}

// head and shaft of an arrow of length 1 along z
void AddArrow(TGraphicObject& go) {
  AddCylinder(go, "0.2", "0.05", "0", "0.9");
  AddCylinder(go, "0.5", "0.025", "0.025", nullptr);
}

void RefreshImage(TGraphicObject& go) {
  try {
    go.Refresh();
  } catch (const std::exception& e) {
    // the image stays without meshes until it is refreshed again
    AppMessageDlg(std::string("Arrow image: ") + e.what(), mtError, mbOK);
  }
}

std::unique_ptr<TGraphicObject> CreateArrowImage() {
  auto go = std::make_unique<TGraphicObject>(nullptr);
  go->SetName("Arrow");
  AddArrow(*go);
  RefreshImage(*go);
  return go;
}

std::unique_ptr<TGraphicObject> CreateMomentArrowImage() {
  auto go = std::make_unique<TGraphicObject>(nullptr);
  go->SetName("MomentArrow");
  AddArrow(*go);
  TGraphicElement& ring = AddElement(*go, ge::PARAMETRICAL);
  if (IParRec* r = ring.Inp<IParRec>()) {
    r->r(1) = "(1+cos(p1))*cos(p2)";
    r->r(2) = "(1+cos(p1))*sin(p2)";
    r->r(3) = "sin(p1)";
    r->p1min = 0.0;
    r->p1max = 2 * M_PI;
    r->np1 = 15;
    r->p2min = 0.0;
    r->p2max = 2 * M_PI;
    r->np2 = 20;
  }
  RefreshImage(*go);
  return go;
}

// the vector's colour on the diffuse and ambient colours, opaque
void RecolourImage(TCustomGraphicObject& image, int32_t color) {
  auto* go = dynamic_cast<TGraphicObject*>(&image);
  if (!go) return;
  for (int32_t i = 0; i < go->GEList.Count(); ++i)
    if (TGraphicElement* e = go->GEList[i])
      e->SetMaterial(color, 0, 0, color, e->Material.Shininess, 100);
}

// the profile elements of an image: their number and the section frame of
// one of them in the image's body
int32_t ProfileElementFrame(TCustomGraphicObject& image, int32_t index, TVector3& position, TMatrix3& orientation) {
  auto* go = dynamic_cast<TGraphicObject*>(&image);
  if (!go) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < go->GEList.Count(); ++i) {
    TGraphicElement* e = go->GEList[i];
    if (!e || !e->CanBeProfile()) continue;
    if (n++ != index) continue;
    TVector3 p;
    TMatrix3 r;
    e->GetProfileLocalPosition(p, r);
    const TMatrix3& o = go->goOrientation();
    position = v3::Add(go->goPosition(), v3::Mul(o, p));
    orientation = v3::Mul(o, r);
  }
  return n;
}

// the profile of one of an image's profile elements, in its section frame
std::unique_ptr<TCustomContinuum> ProfileElementContour(TCustomGraphicObject& image, int32_t index) {
  auto* go = dynamic_cast<TGraphicObject*>(&image);
  if (!go || index < 0) return nullptr;
  int32_t n = 0;
  for (int32_t i = 0; i < go->GEList.Count(); ++i) {
    TGraphicElement* e = go->GEList[i];
    if (!e || !e->CanBeProfile()) continue;
    if (n++ == index) return e->GetProfile();
  }
  return nullptr;
}

// the "images" section of a model text: the images of the compact
// description join the model's list; a description that does not read
// leaves the list as it was and stops the reading of the text
int32_t ReadImagesSection(TQWCustomObject& model, TReadUtil& reader) {
  TImageTextError error;
  std::vector<std::unique_ptr<TGraphicObject>> images = ReadGraphicObjectsText(&model, reader, error);
  if (error.code != 0) {
    const std::string where = reader.fFilename.empty() ? std::string("\"images\"") : reader.fFilename;
    AppMessageDlg(ImageTextErrorMessage(where, error), mtError, mbOK);
    reader.MarkPartial("with images");
    reader.FlagEnd = true;
    return int32_t(reader.Lines.size()) + 1;
  }
  for (std::unique_ptr<TGraphicObject>& go : images) model.GOList.Add(std::unique_ptr<TCustomGraphicObject>(go.release()));
  return reader.index + 1;
}

}  // namespace

TGraphicObject* ArrowImage() { return gArrowImage.get(); }
TGraphicObject* MomentArrowImage() { return gMomentArrowImage.get(); }

void InitGraphics() {
  if (!GlobalParser) InitStandardFunctions();
  // a model made before this would not know the "go" block
  model::RequireNoModelYet("The graphics");
  model::Services().GraphicObjectClass = ElementClassOf<TGraphicObject>();
  model::Services().AnimationWindowClass = [](TReadWriteElement* owner) -> std::unique_ptr<TReadWriteElement> {
    return std::make_unique<TAWindowBlock>(owner);
  };
  model::Services().Recolour = RecolourImage;
  model::Services().ArrowImage = []() -> TCustomGraphicObject* { return gArrowImage.get(); };
  model::Services().CurveImage = BuildCurveImage;
  model::Services().ProfileElementFrame = ProfileElementFrame;
  model::Services().ProfileElementContour = ProfileElementContour;
  model::Services().ImagesSectionReader = ReadImagesSection;
  if (!gArrowImage) gArrowImage = CreateArrowImage();
  if (!gMomentArrowImage) gMomentArrowImage = CreateMomentArrowImage();
  ShowExternalNormals = false;
}

void DoneGraphics() {
  gMomentArrowImage.reset();
  gArrowImage.reset();
  model::Services().Recolour = nullptr;
  model::Services().ArrowImage = nullptr;
  model::Services().CurveImage = nullptr;
  model::Services().ProfileElementContour = nullptr;
  model::Services().ImagesSectionReader = nullptr;
  model::Services().GraphicObjectClass = nullptr;
  model::Services().AnimationWindowClass = nullptr;
}

}  // namespace qw
