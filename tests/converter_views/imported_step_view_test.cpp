// A box, a cylinder and a sphere made with OpenCASCADE, written as a STEP
// assembly, converted into a ".qcf" file and imported by the main window's
// CAD text command: a body per part, each drawn in the 3D view.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "cad/cad_writers.h"
#include "cad/services.h"
#include "cad/solidworks_reader.h"
#include "cad/step/step_document.h"
#include "foundation/services.h"
#include "graphics/views/model_window.h"
#include "input/forms/input_animation_window.h"
#include "platform/files.h"
#include "tests/app_forms/views/app_views_env.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

namespace fs = std::filesystem;

constexpr TColor kDarkGreen = 0x205020;

void WriteRig(const std::string& file) {
  Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) doc;
  app->NewDocument("MDTV-XCAF", doc);
  // the shapes in metres, written in millimetres
  XCAFDoc_DocumentTool::SetLengthUnit(doc, 1.0);
  Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
  const TDF_Label top = tool->NewShape();
  TDataStd_Name::Set(top, "Rig");
  auto add = [&](const TopoDS_Shape& s, const char* name, double x) {
    const TDF_Label part = tool->AddShape(s, false);
    TDataStd_Name::Set(part, name);
    gp_Trsf t;
    t.SetTranslation(gp_Vec(x, 0, 0));
    TDataStd_Name::Set(tool->AddComponent(top, part, TopLoc_Location(t)), (std::string(name) + "-1").c_str());
  };
  add(BRepPrimAPI_MakeBox(0.2, 0.2, 0.2).Shape(), "Box", -0.6);
  add(BRepPrimAPI_MakeCylinder(0.1, 0.2).Shape(), "Cylinder", 0);
  add(BRepPrimAPI_MakeSphere(0.1).Shape(), "Sphere", 0.6);
  tool->UpdateAssemblies();
  STEPCAFControl_Writer writer;
  writer.SetNameMode(true);
  ASSERT_TRUE(writer.Transfer(doc, STEPControl_AsIs));
  ASSERT_EQ(writer.Write(file.c_str()), IFSelect_RetDone);
  app->Close(doc);
}

// pixels of rows y0 to y1 of the view in the parts' grey (no material: 204 in each channel)
int Drawn(const QImage& im, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < im.width(); ++x) n += Near(im.pixel(x, y), 0xCCCCCC, 40);
  return n;
}

TEST(ImportedStepAssembly, TheMainWindowImportsTheConvertedTextAndDrawsEachPart) {
  TempDir dir{"qwstepview"};
  const std::string step = dir.path + "/rig.step", qcf = dir.path + "/rig.qcf";
  WriteRig(step);
  // the conversion as the converter runs it
  sw::TStepApplication app;
  CadServices().CreateSolidWorks = [&]() -> sw::IApplication* { return &app; };
  ASSERT_TRUE(OpenSolidWorksDocument(step)) << app.LastError;
  ASSERT_TRUE(SolidWorksConvert());
  std::string text;
  for (const std::string& l : *CadOutputLines) text += l + "\r\n";
  ASSERT_TRUE(platform::AtomicWriteFile(qcf, text));
  CadServices().CreateSolidWorks = nullptr;

  auto wizard = std::make_unique<TCadWizardForm>();
  wizard->resize(1100, 750);
  ASSERT_TRUE(ShowActive(*wizard));
  auto* view = dynamic_cast<TInpAnimationWindow*>(wizard->AllAnimationWindow);
  // Qt's offscreen platform has no OpenGL: the centre is a plain panel there
  if (QGuiApplication::platformName() == "offscreen") {
    EXPECT_EQ(view, nullptr);
    GTEST_SKIP() << "no OpenGL";
  }
  ASSERT_NE(view, nullptr) << "the centre is no 3D view";
  // Instruments, CAD import, CAD text: the file chosen in its dialog
  foundation::Services().FileDialog = [&](const TFileDialogRequest&, std::string& chosen) {
    chosen = qcf;
    return true;
  };
  QAction* item = wizard->findChild<QAction*>("miQWCadFile");
  ASSERT_NE(item, nullptr);
  item->trigger();
  foundation::Services().FileDialog = nullptr;
  QApplication::processEvents();
  TQWCADObject* model = wizard->CadObject;
  ASSERT_EQ(model->GetName(), "QWObject");
  ASSERT_EQ(model->BodyList.Count(), 3);
  EXPECT_EQ(model->BodyList[0]->GetName(), "Box-1");
  EXPECT_GE(model->GOList.Count(), 3);
  // the whole model fitted into the view on a dark green background, seen from the front
  if (!view->fDrawFull) view->Action("tbtnFullSingle")->trigger();
  view->GLView->SetBackgroundColor(kDarkGreen);
  view->SetGridType(0);
  view->SetAxesVisible(false);
  view->CameraView(5);
  view->tbtnFullViewClick();
  view->FormPaint();
  const QImage shown = view->PaintBox->grabFramebuffer();
  ASSERT_FALSE(shown.isNull());
  // seen from above, x pointing down the picture: the box, the cylinder and the sphere
  // one below the other, each in a third of the picture
  const int h = shown.height();
  for (int k = 0; k < 3; ++k) EXPECT_GT(Drawn(shown, k * h / 3, (k + 1) * h / 3), 500) << "third " << k;
  model->SetModified(false);
}

}  // namespace QW_UNIT
}  // namespace qw::test
