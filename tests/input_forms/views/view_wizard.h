#pragma once
// The model wizard with its input view on the four-bar model, images on two
// bodies (a box on the crank, a ball on the rocker), and the pixel helpers
// the view tests share.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <QImage>
#include <QLabel>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/bar.h"
#include "graphics/kinds/ellipsoid.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/qw_wizard_form.h"
#include "model/bodies/body.h"
#include "model/mbs_object.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/common/pointer_move.h"

namespace qw::test {

constexpr TColor kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

inline Eigen::Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }
inline std::string SaveText(TQWMBSObject& m) {
  std::vector<std::string> lines;
  m.Save(lines);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}
inline Eigen::Matrix3d E(const TMatrix3& m) {
  Eigen::Matrix3d e;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) e(i, j) = m(i + 1, j + 1);
  return e;
}

// where two frames differ, and whether every changed pixel lies near one of
// the given pixels and each given pixel has changes near it
struct TChange {
  int changed = 0, stray = 0;
  std::vector<int> near;  // per given pixel
};
inline TChange Changes(const QImage& a, const QImage& b, const std::vector<QPoint>& at, int radius) {
  TChange c;
  c.near.assign(at.size(), 0);
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) < 30) continue;
      ++c.changed;
      bool close = false;
      for (size_t i = 0; i < at.size(); ++i)
        if (std::hypot(x - at[i].x(), y - at[i].y()) <= radius) {
          ++c.near[i];
          close = true;
        }
      c.stray += !close;
    }
  return c;
}

inline TGraphicObject& AddImage(TQWCustomObject* m, int32_t kind, TColor colour) {
  auto go = std::make_unique<TGraphicObject>(m);
  TGraphicObject& ref = *go;
  go->SetName("Image" + std::to_string(m->GOList.Count() + 1));
  m->GOList.Add(std::unique_ptr<TCustomGraphicObject>(go.release()));
  auto e = std::make_unique<TGraphicElement>(m);
  e->SetGrElementType(kind);
  e->FGrObjectOwner = &ref;
  ColorToGLColor(e->Material.Diffuse, colour);
  ColorToGLColor(e->Material.Emission, colour);
  ColorToGLColor(e->Material.Specular, 0);
  ColorToGLColor(e->Material.Ambient, 0);
  if (kind == ge::BAR) e->Inp<IBarRec>()->box = CoorStr{{"0.5", "0.5", "0.5"}};
  if (kind == ge::ELLIPSOID && colour == kGreen) e->Inp<IEldRec>()->abc = CoorStr{{"0.1", "0.1", "0.1"}};
  else if (kind == ge::ELLIPSOID) e->Inp<IEldRec>()->abc = CoorStr{{"0.3", "0.3", "0.3"}};
  ref.GEList.Add(std::move(e));
  ref.Refresh();
  return ref;
}

// a model wizard on Model with an input view as its centre, shown and
// active; View is the view (it lives as long as the wizard)
inline std::unique_ptr<TQWWizardForm> ShownInputWizard(TQWCustomObject* Model, TInpAnimationWindow*& View) {
  View = nullptr;
  auto wizard = std::make_unique<TQWWizardForm>(nullptr, [&View](QWidget* parent) -> QWidget* {
    View = new TInpAnimationWindow(parent);
    return View;
  });
  wizard->resize(1000, 700);
  wizard->SetWizardProject(Model);
  EXPECT_TRUE(ShowActive(*wizard));
  EXPECT_NE(View, nullptr);
  return wizard;
}

// the whole model seen along the first camera direction, with no grid or
// axes and a characteristic size of 1
inline void PlainFullView(TInpAnimationWindow& View) {
  View.SetGridType(0);
  View.SetAxesVisible(false);
  View.SetCharactSize(1.0);
  View.CameraView(1);
  View.tbtnFullViewClick();
}

struct ViewWizard {
  TempDir dir{"qwinputview"};
  std::unique_ptr<TQWCADObject> model;
  std::unique_ptr<TQWWizardForm> wizard;
  TInpAnimationWindow* view = nullptr;
  TBody *crank = nullptr, *rocker = nullptr, *free = nullptr;

  // withFreeBody: a fourth body held by no joint, a green ball at (-0.5, 0.4, 0)
  // elements: blocks added at the end of the model text
  explicit ViewWizard(bool withFreeBody = false, const std::string& elements = "") {
    const std::string folder = dir.path + "/FourBar";
    std::filesystem::copy(std::string(QW_TEST_FIXTURES) + "/FourBar", folder, std::filesystem::copy_options::recursive);
    if (withFreeBody || !elements.empty()) {
      std::string text = ReadFile(folder + "/input.dat");
      text.insert(text.find("with end;"), elements);
      if (withFreeBody)
        text.insert(text.find("with joint1;"),
                    "with body1; name=\"Free\"; jointbody=true; x=-0.5; y=0.4; z=0;\n"
                    "  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.01; rcx=0; rcy=0; rcz=0;\n");
      WriteFile(folder + "/input.dat", text);
    }
    model = std::make_unique<TQWCADObject>();
    EXPECT_TRUE(model->ReadFromFile(folder));
    AddImage(model.get(), ge::BAR, kRed);
    AddImage(model.get(), ge::ELLIPSOID, kBlue);
    crank = model->BodyList[0];
    rocker = model->BodyList[2];
    crank->fGoIndex = 0;
    rocker->fGoIndex = 1;
    if (withFreeBody) {
      AddImage(model.get(), ge::ELLIPSOID, kGreen);
      free = model->BodyList[3];
      EXPECT_EQ(free->GetName(), "Free");
      free->fGoIndex = 2;
    }
    // the bodies where the joints put them
    model->CalcSystemPosition(false);
    wizard = ShownInputWizard(model.get(), view);
    view->SetGridType(0);
    view->SetAxesVisible(false);
    view->SetCharactSize(1.0);
    view->CameraView(1);
    view->FormResize();
    (void)Grab();
  }
  ~ViewWizard() {
    wizard.reset();
    model.reset();
  }
  QImage Grab() {
    view->FormPaint();
    return view->PaintBox->grabFramebuffer();
  }
  QTreeWidget* Tree() const { return wizard->findChild<QTreeWidget*>("ObjectView"); }
  std::string Panel(int i) const { return view->StatusPanel[i]->text().toStdString(); }
  // a two-body element of class T from the rocker (body 1) to the crank (body 2), in List
  template <class T, class L>
  T* AddRockerToCrank(L& List, const std::string& Name = "") {
    auto e = std::make_unique<T>(model.get());
    T* raw = e.get();
    if (!Name.empty()) raw->SetName(Name);
    raw->SetBody1(rocker);
    raw->SetBody2(crank);
    List.Add(std::move(e));
    return raw;
  }
};

}  // namespace qw::test
