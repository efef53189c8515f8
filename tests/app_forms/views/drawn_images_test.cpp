// Images made in the main window are drawn in its 3D view: an image created
// from a body's image menu shows at once where the body stands, and still
// after the view is fitted, shaded or turned; the images of a CAD text's
// parts are drawn after the import; the four-bar fixture opens with its
// bodies' images in view.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "foundation/file_kinds.h"
#include "foundation/services.h"
#include "foundation/vector3.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/bar.h"
#include "graphics/kinds/cylinder.h"
#include "graphics/views/object_view.h"
#include "input/forms/body_editor.h"
#include "input/forms/graphic_editors.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/open_form.h"
#include "input/forms/rigid_body_data_editor.h"
#include "model/bodies/body.h"
#include "tests/app_forms/views/app_views_env.h"
#include "tests/app_forms/open_dialog_pick.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

namespace fs = std::filesystem;

constexpr TColor kBackground = 0x205020;  // dark green (0x00BBGGRR)

// pixels that differ between two frames, those within Radius of At and the others
struct TDiff {
  int near = 0, far = 0;
};
TDiff Diff(const QImage& a, const QImage& b, QPoint At, double Radius) {
  TDiff d;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) < 30) continue;
      (std::hypot(x - At.x(), y - At.y()) <= Radius ? d.near : d.far)++;
    }
  return d;
}
// pixels of a frame that are not the background, within Radius of At
int NotBackground(const QImage& im, QPoint At, double Radius) {
  int n = 0;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x)
      if (std::hypot(x - At.x(), y - At.y()) <= Radius && !Near(im.pixel(x, y), kBackground, 30)) ++n;
  return n;
}

// Qt's offscreen platform has no OpenGL: the centre is a plain panel there,
// and these tests have nothing to look at; on any other display the view must be there
#define QW_NEEDS_GL_VIEW(w)                                                         \
  do {                                                                              \
    if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "no OpenGL"; \
    ASSERT_NE((w).view, nullptr) << "the centre is no 3D view";                     \
  } while (0)

// the main window with a copy of the fixture models; a model is opened
// through the open-model dialog, as a person does
struct MainWindow {
  TempDir dir{"qwdrawnimages"};
  std::string models = dir.path + "/Models";
  std::unique_ptr<TCadWizardForm> wizard;
  TInpAnimationWindow* view = nullptr;

  MainWindow() {
    fs::copy(std::string(QW_TEST_FIXTURES) + "/Models", models, fs::copy_options::recursive);
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 750);
    EXPECT_TRUE(ShowActive(*wizard));
    view = dynamic_cast<TInpAnimationWindow*>(wizard->AllAnimationWindow);
  }
  ~MainWindow() {
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
  }
  void Open(const char* Name) {
    wizard->Main()->PathName = models;
    qw::test::PickInNextOpenDialog(Name);
    QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnOpenMBS"), Qt::LeftButton);
    QApplication::processEvents();
  }
  // the view without grid and axes on a plain background, fitted with its Fit button
  void Plain() {
    view->GLView->SetBackgroundColor(kBackground);
    view->SetGridType(0);
    view->SetAxesVisible(false);
    view->CameraView(5);
    Trigger("tbtnFullView");
  }
  void Trigger(const char* Action) {
    QAction* a = view->Action(Action);
    ASSERT_NE(a, nullptr) << Action;
    a->trigger();
    QApplication::processEvents();
  }
  // a node of the explorer's category Tab (3: bodies) clicked
  void ClickInTree(int Tab, const char* Name) {
    QTreeWidget* tree = wizard->findChild<QTreeWidget*>("ObjectView");
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* category = tree->topLevelItem(0)->child(Tab);
    ASSERT_NE(category, nullptr);
    QTreeWidgetItem* hit = nullptr;
    for (int i = 0; i < category->childCount(); ++i)
      if (category->child(i)->text(0) == Name) hit = category->child(i);
    ASSERT_NE(hit, nullptr) << Name;
    tree->scrollToItem(hit);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(hit).center());
    QApplication::processEvents();
  }
  // the frame the window shows now (its paint box draws it as it would on screen)
  QImage Shown() const { return view->PaintBox->grabFramebuffer(); }
  // a model point where the view shows it
  QPoint Pixel(const TVector3& p) const {
    int32_t x = 0, y = 0;
    view->PointToMouse(p, x, y);
    return {x, y};
  }
  // the pixels of a model length about a model point
  double Pixels(const TVector3& p, double Length) const {
    TVector3 q = p;
    const QPoint a = Pixel(p);
    double most = 0;
    for (int k = 0; k < 3; ++k) {
      q = p;
      (k == 0 ? q.x : k == 1 ? q.y : q.z) += Length;
      const QPoint b = Pixel(q);
      most = std::max(most, std::hypot(b.x() - a.x(), b.y() - a.y()));
    }
    return most;
  }
};

// the four-bar fixture (the README's first model) opens in the view stored
// with it, a box on each body drawn along the body's x axis in the body's own
// colour (its middle as the fixture's text places it); so it stays when the
// view is fitted from above
TEST(DrawnImages, TheFourBarOpensWithItsBodiesImagesInView) {
  MainWindow w;
  QW_NEEDS_GL_VIEW(w);
  w.Open("FourBar");
  TQWCADObject* model = w.wizard->CadObject;
  ASSERT_EQ(model->GetName(), "FourBar");
  ASSERT_EQ(model->GOList.Count(), 3);
  // the view the model text holds
  EXPECT_NEAR(w.view->GLView->TargetPnt.z, model->DesktopPoint.z, 1e-9);
  EXPECT_LT(model->DesktopPoint.z, -1) << "the fixture stores no view";
  struct Box {
    const char* body;
    TVector3 middle;  // in the body's frame, as the fixture's text places the box
    int channel;      // 0 red, 1 green, 2 blue
  };
  for (const char* when : {"as opened", "fitted from above"}) {
    SCOPED_TRACE(when);
    if (when[0] == 'f') {
      if (!w.view->fDrawFull) w.Trigger("tbtnFullSingle");
      w.Plain();
    }
    const QImage shown = w.Shown();
    for (const Box b : {Box{"Crank", {0.1, 0, 0}, 0}, Box{"Coupler", {0.3, 0, -0.02}, 1}, Box{"Rocker", {0.1, 0, 0}, 2}}) {
      SCOPED_TRACE(b.body);
      TBody* body = nullptr;
      for (int32_t i = 0; i < model->BodyList.Count(); ++i)
        if (model->BodyList[i]->GetName() == b.body) body = model->BodyList[i];
      ASSERT_NE(body, nullptr);
      ASSERT_GE(body->fGoIndex, 0);
      const QPoint at = w.Pixel(v3::Add(body->Position, v3::Mul(body->Orientation, b.middle)));
      ASSERT_TRUE(shown.rect().contains(at)) << at.x() << "," << at.y();
      int own = 0;
      for (int y = at.y() - 2; y <= at.y() + 2; ++y)
        for (int x = at.x() - 2; x <= at.x() + 2; ++x) {
          const QRgb p = shown.pixel(x, y);
          const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
          own += c[b.channel] > 60 && c[b.channel] > c[(b.channel + 1) % 3] + 40 &&
                 c[b.channel] > c[(b.channel + 2) % 3] + 40;
        }
      EXPECT_GE(own, 15) << "no box of the body's colour at (" << at.x() << "," << at.y() << ")";
    }
  }
}

// the kinds are picked in the body's image menu by their kind codes (the
// menu items' data), whatever text they show
TEST(DrawnImages, AnImageCreatedFromABodysImageMenuIsDrawnWhereTheBodyStands) {
  struct Case {
    const char* what;
    int32_t kind;
  };
  for (const Case c : {Case{"box", ge::BAR}, Case{"cylinder", ge::CYLINDER}, Case{"sphere", ge::ELLIPSOID}}) {
    SCOPED_TRACE(c.what);
    MainWindow w;
    QW_NEEDS_GL_VIEW(w);
    // the coupler of this copy has no image of its own
    {
      const std::string file = w.models + "/FourBar/input.dat";
      std::string text = ReadFile(file);
      const size_t coupler = text.find("with body1; name=\"Coupler\";");
      ASSERT_NE(coupler, std::string::npos);
      const size_t link = text.find("igrobj=", coupler);
      ASSERT_NE(link, std::string::npos);
      text.erase(link, text.find(';', link) + 1 - link);
      WriteFile(file, text);
    }
    w.Open("FourBar");
    TQWCADObject* model = w.wizard->CadObject;
    ASSERT_EQ(model->GetName(), "FourBar");
    TBody* coupler = model->BodyList[1];
    ASSERT_EQ(coupler->GetName(), "Coupler");
    ASSERT_LT(coupler->fGoIndex, 0);
    const int32_t images = model->GOList.Count();
    w.Plain();
    w.ClickInTree(3, "Coupler");
    const QImage before = w.Shown();

    // Create an image: the kind's item of the body's image menu
    auto* bodies = dynamic_cast<TBodyForm*>(w.wizard->ActiveForm());
    ASSERT_NE(bodies, nullptr);
    auto* rigid = dynamic_cast<TRigidBodyForm*>(bodies->BodyDataForm);
    ASSERT_NE(rigid, nullptr);
    QAction* item = nullptr;
    for (QAction* a : rigid->puGO->actions())
      if (a->data().toInt() == c.kind) item = a;
    ASSERT_NE(item, nullptr);
    QSignalSpy painted(w.view->PaintBox, &TAWPaintBox::frameSwapped);
    item->trigger();
    QApplication::processEvents();
    // the window draws the new image by itself
    EXPECT_TRUE(painted.count() > 0 || painted.wait(2000)) << "the view was not drawn again";
    ASSERT_EQ(model->GOList.Count(), images + 1);
    ASSERT_EQ(coupler->fGoIndex, images);
    auto* go = dynamic_cast<TGraphicObject*>(model->GOList.GetItem(coupler->fGoIndex));
    ASSERT_NE(go, nullptr);
    ASSERT_EQ(go->GEList.Count(), 1);
    EXPECT_EQ(go->GEList[0]->GetGrElementType(), c.kind);

    // the middle of the element in the body's frame, from its own fields: a
    // box and a cylinder stand on the frame's x-y plane, a sphere about its origin
    TGraphicElement* element = go->GEList[0];
    double middle = 0;
    if (auto* bar = element->Inp<IBarRec>()) middle = std::stod(bar->box(3)) / 2;
    if (auto* cyl = element->Inp<ICylRec>()) middle = std::stod(cyl->h) / 2;
    auto check = [&](const char* when, const QImage& without, const QImage& with) {
      SCOPED_TRACE(when);
      // the single view of a body draws it at the origin, the whole view where it stands
      const TVector3 local{0, 0, middle};
      const TVector3 place =
          w.view->fDrawFull ? v3::Add(coupler->Position, v3::Mul(coupler->Orientation, local)) : local;
      const QPoint at = w.Pixel(place);
      ASSERT_TRUE(with.rect().contains(at)) << at.x() << "," << at.y();
      // the element covers its middle and most pixels about it (of some 110;
      // the body's frame marks may lie over them)
      const TDiff d = Diff(without, with, at, 6);
      EXPECT_GE(d.near, 80) << "nothing drawn about (" << at.x() << "," << at.y() << ")";
      EXPECT_GE(NotBackground(with, at, 6), 80);
    };
    // as soon as it is made, without a hand on the view (it may reach past
    // the view, fitted to the body without it, so only its first pixels count)
    {
      const QImage made = w.Shown();
      const TDiff d = Diff(before, made, w.Pixel({0, 0, 0}), 1e9);
      EXPECT_GT(d.near, 500) << "the new image is not drawn";
    }
    // the view fitted again (F9 on the focused view), shaded, turned, and the
    // whole model: the image is drawn where its body is
    // on a real display the main window is active again, and the view has
    // the focus, only once the X server says so after the open dialog closed;
    // with no window manager to hand the activation back (Xvfb), the window
    // is activated as a person would bring it to the front
    QWidget* top = w.view->PaintBox->window();
    if (!top->isActiveWindow()) top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    w.view->PaintBox->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w.view->PaintBox; }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    QApplication::processEvents();
    w.Trigger("tbtnShaded");
    struct Step {
      const char* what;
      std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"fitted and shaded", [] {}},
        {"turned", [&] {
           w.view->CameraView(7);
           w.Trigger("tbtnFullView");
         }},
        {"the whole model", [&] {
           w.Trigger("tbtnFullSingle");
           ASSERT_TRUE(w.view->fDrawFull);
           w.view->CameraView(5);
           w.Trigger("tbtnFullView");
         }},
    };
    for (const Step& s : steps) {
      s.act();
      // the same view without the image: the element is hidden for one frame
      const QImage with = w.Shown();
      element->Hide = true;
      const QImage without = w.Shown();
      element->Hide = false;
      check(s.what, without, with);
    }
  }
}

// an element added to a body's image in the image editor ("+" of its element
// list, its kind picked in the type list by the kind's row, which is its code)
// is drawn where the body stands
TEST(DrawnImages, AnElementAddedToABodysImageIsDrawnWhereTheBodyStands) {
  MainWindow w;
  QW_NEEDS_GL_VIEW(w);
  w.Open("FourBar");
  TQWCADObject* model = w.wizard->CadObject;
  ASSERT_EQ(model->GetName(), "FourBar");
  TBody* coupler = model->BodyList[1];
  ASSERT_EQ(coupler->GetName(), "Coupler");
  auto* image = dynamic_cast<TGraphicObject*>(coupler->BodyImage());
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GEList.Count(), 1);
  w.ClickInTree(2, image->GetName().c_str());
  auto* editor = dynamic_cast<TGOForm*>(w.wizard->ActiveForm());
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->GrEForm, nullptr);
  QTest::mouseClick(editor->GrEForm->btnAdd, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(image->GEList.Count(), 2);
  TGraphicElement* element = image->GEList[1];
  QComboBox* kinds = editor->GrEForm->cbGETypeEx;
  kinds->showPopup();
  QApplication::processEvents();
  QAbstractItemView* list = kinds->view();
  const QRect row = list->visualRect(list->model()->index(ge::ELLIPSOID, 0));
  ASSERT_FALSE(row.isEmpty());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
  QApplication::processEvents();
  ASSERT_EQ(element->GetGrElementType(), ge::ELLIPSOID);

  // the whole model fitted: the ellipsoid about the coupler's origin
  if (!w.view->fDrawFull) w.Trigger("tbtnFullSingle");
  ASSERT_TRUE(w.view->fDrawFull);
  w.Plain();
  const QImage with = w.Shown();
  element->Hide = true;
  const QImage without = w.Shown();
  element->Hide = false;
  const QPoint at = w.Pixel(coupler->Position);
  ASSERT_TRUE(with.rect().contains(at)) << at.x() << "," << at.y();
  const TDiff d = Diff(without, with, at, 6);
  EXPECT_GE(d.near, 80) << "the new element is not drawn about (" << at.x() << "," << at.y() << ")";
}

// a CAD text of two parts, each carrying its image (a box of triangles, its
// vertices in model coordinates, in a colour of its own), imported through
// Instruments, CAD import, CAD text: each box is drawn where the text puts it
TEST(DrawnImages, TheImagesOfACadTextsPartsAreDrawnAfterTheImport) {
  MainWindow w;
  QW_NEEDS_GL_VIEW(w);
  struct Part {
    const char* name;
    TVector3 centre, half;
    const char* material;  // diffuse, specular, emission, ambient (0x00BBGGRR), shininess, alpha
    TColor colour;
  };
  const std::vector<Part> parts = {
      {"Plate", {0.0, 0.0, 0.0}, {0.2, 0.1, 0.02}, "255,0,255,0,10,1", 0x0000FF},
      {"Block", {0.5, 0.3, 0.0}, {0.08, 0.08, 0.08}, "16711680,0,16711680,0,10,1", 0xFF0000},
  };
  std::string text = "$ Quillwave CAD format file\r\n";
  auto num = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return std::string(buf);
  };
  for (const Part& p : parts) {
    const TVector3& c = p.centre;
    text += std::string("with part; name=\"") + p.name + "\";\r\n  inertia=" + num(c.x) + "," + num(c.y) + "," + num(c.z) +
            ",1,0.01,0.01,0.01,0,0,0;\r\n  position=" + num(c.x) + "," + num(c.y) + "," + num(c.z) +
            ",1,0,0,0,1,0,0,0,1;\r\n  material=" + p.material + ";\r\n  Vertices = {\r\n";
    // the eight corners, corner k at the signs of its bits
    for (int k = 0; k < 8; ++k)
      text += "  " + num(c.x + ((k & 1) ? 1 : -1) * p.half.x) + "," + num(c.y + ((k & 2) ? 1 : -1) * p.half.y) + "," +
              num(c.z + ((k & 4) ? 1 : -1) * p.half.z) + ";\r\n";
    // the six faces as two triangles each, both windings so that every side shows
    text += "  };\r\n  Faces = {\r\n";
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads)
      for (const auto& tri : {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}}) {
        text += "  " + std::to_string(tri[0] + 1) + "," + std::to_string(tri[1] + 1) + "," + std::to_string(tri[2] + 1) + ";\r\n";
        text += "  " + std::to_string(tri[0] + 1) + "," + std::to_string(tri[2] + 1) + "," + std::to_string(tri[1] + 1) + ";\r\n";
      }
    text += "  };\r\n";
  }
  text += "with end;\r\n";
  const std::string file = w.dir.path + "/Boxes.qcf";
  WriteFile(file, text);

  // Instruments, CAD import, CAD text: the file chosen in the file dialog
  foundation::Services().FileDialog = [&](const TFileDialogRequest&, std::string& chosen) {
    chosen = file;
    return true;
  };
  QAction* import = w.wizard->findChild<QAction*>("miQWCadFile");
  ASSERT_NE(import, nullptr);
  import->trigger();
  QApplication::processEvents();
  foundation::Services().FileDialog = nullptr;
  TQWCADObject* model = w.wizard->CadObject;
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetName(), "QWObject");
  ASSERT_EQ(model->BodyList.Count(), 2);

  // the whole model, fitted, seen from two sides
  if (!w.view->fDrawFull) w.Trigger("tbtnFullSingle");
  ASSERT_TRUE(w.view->fDrawFull);
  for (const int side : {5, 7}) {
    SCOPED_TRACE(side);
    w.view->GLView->SetBackgroundColor(kBackground);
    w.view->SetGridType(0);
    w.view->SetAxesVisible(false);
    w.view->CameraView(side);
    w.Trigger("tbtnFullView");
    const QImage shown = w.Shown();
    for (const Part& p : parts) {
      SCOPED_TRACE(p.name);
      const QPoint at = w.Pixel(p.centre);
      ASSERT_TRUE(shown.rect().contains(at)) << at.x() << "," << at.y();
      int own = 0;
      for (int y = at.y() - 3; y <= at.y() + 3; ++y)
        for (int x = at.x() - 3; x <= at.x() + 3; ++x)
          if (shown.rect().contains(x, y) && Near(shown.pixel(x, y), p.colour, 90)) ++own;
      EXPECT_GE(own, 40) << "the part's box is not drawn at (" << at.x() << "," << at.y() << ")";
    }
  }
}

}  // namespace QW_UNIT
}  // namespace qw::test
