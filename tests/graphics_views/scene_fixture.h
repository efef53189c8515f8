#pragma once
// A small model shown in a real window: bodies with box, cylinder and sphere
// images in plain colours, and an independent camera model (Eigen) that
// says where the window should show a model point.
#include <Eigen/Dense>

#include <QImage>

#include <memory>

#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/views/model_window.h"
#include "model/bodies/body.h"
#include "model/mbs_object.h"

namespace qw::test {

constexpr TColor kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// the up-axis matrix from its definition, Rx(-90) Rz(-90)
inline Eigen::Matrix3d UpAxis() {
  return (Eigen::AngleAxisd(-M_PI / 2, Eigen::Vector3d::UnitX()) *
          Eigen::AngleAxisd(-M_PI / 2, Eigen::Vector3d::UnitZ()))
      .toRotationMatrix();
}

inline Eigen::Matrix3d ToEigen(const TMatrix3& m) {
  Eigen::Matrix3d e;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) e(i, j) = m(i + 1, j + 1);
  return e;
}
inline Eigen::Vector3d ToEigen(const TVector3& v) { return {v.x, v.y, v.z}; }

// the pixel (column, row from the top) where the camera puts model point p
struct Pixel {
  double x = 0, y = 0;
  bool visible = false;
};
inline Pixel Project(const TAnimationWindow& w, const Eigen::Vector3d& p) {
  const TObjectView& v = *w.GLView;
  const Eigen::Matrix3d o = ToEigen(w.AViewR);
  const Eigen::Vector3d eye =
      o.transpose() * UpAxis() * (p / w.CharactSize()) - ToEigen(v.TargetPnt) - Eigen::Vector3d(0, 0, v.FDistance);
  const double width = v.vpWidth, height = v.vpHeight;
  Eigen::Vector2d ndc;
  if (v.ProjectionType() == ptPerspective) {
    const double f = 1.0 / std::tan(v.FViewField * M_PI / 360.0);
    if (eye.z() >= 0) return {};
    ndc = {f / (width / height) * eye.x() / -eye.z(), f * eye.y() / -eye.z()};
  } else {
    const double halfW = v.clipLeft, halfH = height * v.clipLeft / width;
    ndc = {eye.x() / halfW, eye.y() / halfH};
  }
  return {(ndc.x() + 1) / 2 * width, height - (ndc.y() + 1) / 2 * height, true};
}

// a model with three bodies: a red box, a green cylinder, a blue sphere
struct Scene {
  std::unique_ptr<TQWMBSObject> model = std::make_unique<TQWMBSObject>(nullptr);
  TBody* box = nullptr;
  TBody* cylinder = nullptr;
  TBody* sphere = nullptr;

  TGraphicObject& AddImage() {
    auto go = std::make_unique<TGraphicObject>(model.get());
    TGraphicObject& ref = *go;
    model->GOList.Add(std::unique_ptr<TCustomGraphicObject>(go.release()));
    return ref;
  }
  static TGraphicElement& AddElement(TGraphicObject& go, int32_t kind, TColor colour) {
    auto e = std::make_unique<TGraphicElement>(go.fElOwner);
    e->SetGrElementType(kind);
    e->FGrObjectOwner = &go;
    Paint(*e, colour);
    TGraphicElement& ref = *e;
    go.GEList.Add(std::move(e));
    return ref;
  }
  static void Paint(TGraphicElement& e, TColor colour) {
    ColorToGLColor(e.Material.Diffuse, colour);
    ColorToGLColor(e.Material.Emission, colour);
    ColorToGLColor(e.Material.Specular, 0);
    ColorToGLColor(e.Material.Ambient, 0);
  }
  TBody* AddBody(const std::string& name, int32_t goIndex, const TVector3& at) {
    auto body = std::make_unique<TBody>(model.get());
    body->SetName(name);
    body->fGoIndex = goIndex;
    body->Position = at;
    TBody* ref = body.get();
    model->BodyList.Add(std::move(body));
    return ref;
  }

  Scene() {
    model->fObjectSize = 1.0;
    TGraphicObject& boxImage = AddImage();
    AddElement(boxImage, ge::BAR, kRed).Inp<IBarRec>()->box = CoorStr{{"0.5", "0.5", "0.5"}};
    TGraphicObject& cylImage = AddImage();
    if (auto* c = AddElement(cylImage, ge::CYLINDER, kGreen).Inp<ICylRec>()) {
      c->h = "0.6";
      c->r1 = "0.25";
      c->r2 = "0.25";
      c->Closing = ccsSector;
    }
    TGraphicObject& ballImage = AddImage();
    AddElement(ballImage, ge::ELLIPSOID, kBlue).Inp<IEldRec>()->abc = CoorStr{{"0.3", "0.3", "0.3"}};
    for (int32_t i = 0; i < model->GOList.Count(); ++i) model->GOList.GetItem(i)->Refresh();
    box = AddBody("Box", 0, {0.0, -1.2, 0.0});
    cylinder = AddBody("Cylinder", 1, {0.0, 0.0, -0.3});
    sphere = AddBody("Sphere", 2, {0.0, 1.2, 0.3});
  }
};

// a shown model window of a fixed size
struct ShownWindow {
  explicit ShownWindow(TQWMBSObject* model, int width = 240, int height = 180);
  ~ShownWindow();
  TModelAnimationWindow* w = nullptr;
  QImage Grab();
};

// channels of a pixel as a colour (red in the low byte)
struct Rgb {
  int r = 0, g = 0, b = 0;
};
Rgb At(const QImage& image, double x, double y);
bool Near(const Rgb& c, TColor colour, int tolerance = 40);

}  // namespace qw::test
