// The converter's window: a STEP file chosen in its open dialog becomes a
// ".qcf" file; a SolidWorks file is refused plainly; the selection form's
// options reach the reader's settings as a person sets them.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <STEPControl_Writer.hxx>
#include <StepData_StepModel.hxx>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "cad/cad_writers.h"
#include "cad/forms/item_select_form.h"
#include "cad/scripted_document.h"
#include "cad/services.h"
#include "cad/solidworks_reader.h"
#include "converter/converter_form.h"
#include "foundation/forms/progress_forms.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "foundation/vector3.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace QW_UNIT {

namespace fs = std::filesystem;

// types the text into the focused field of the file dialog named name once it is open, then Enter
void AnswerFileDialog(const char* name, const std::string& text, bool* done) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [=] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d || d->objectName() != name) return;
    timer->stop();
    timer->deleteLater();
    // the name typed into the dialog's name field, then its accept button clicked
    auto* field = d->findChild<QLineEdit*>("fileNameEdit");
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, QString::fromStdString(text));
    if (QWidget* popup = QApplication::activePopupWidget()) popup->hide();
    auto* box = d->findChild<QDialogButtonBox*>("buttonBox");
    QAbstractButton* accept = box->buttons().front();
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) accept = b;
    QTest::mouseClick(accept, Qt::LeftButton);
    // a dialog that the click left open (its completer kept the name) takes the name as typed
    if (d->isVisible()) {
      d->selectFile(QString::fromStdString(text));
      QMetaObject::invokeMethod(d, "accept");
    }
    *done = true;
  });
  timer->start();
}

// what the selection form showed when it opened
struct TFormSeen {
  bool Seen = false;
  std::string Caption, Density;
  std::vector<std::string> Entries;
  bool Mates = true, Edges = true, OkEnabled = false;
};

// answers the selection form once it is open as a person does: the edges box
// clicked when edges are wanted, the density typed over, OK pressed; or Cancel
void AnswerSelectForm(const std::string& density, bool edges, bool ok, TFormSeen* seen) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [=] {
    auto* form = qobject_cast<TItemSelectForm*>(QApplication::activeModalWidget());
    if (!form) return;
    timer->stop();
    timer->deleteLater();
    seen->Seen = true;
    seen->Caption = form->windowTitle().toStdString();
    seen->Density = form->edDensity->text().toStdString();
    for (int i = 0; i < form->ListBox->count(); ++i) seen->Entries.push_back(form->ListBox->item(i)->text().toStdString());
    seen->Mates = form->chkImportMates->isVisible();
    seen->Edges = form->chkEdges->isChecked();
    seen->OkEnabled = form->btnOK->isEnabled();
    if (!ok) {
      QTest::mouseClick(form->Button2, Qt::LeftButton);
      return;
    }
    if (edges) QTest::mouseClick(form->chkEdges, Qt::LeftButton, {}, QPoint(6, form->chkEdges->height() / 2));
    QTest::mouseClick(form->edDensity, Qt::LeftButton);
    form->edDensity->selectAll();
    QTest::keyClicks(form->edDensity, QString::fromStdString(density));
    QTest::mouseClick(form->btnOK, Qt::LeftButton);
  });
  timer->start();
}

// the blocks of a kind ("with edge;") in a CAD text
size_t CountBlocks(const std::string& text, const std::string& head) {
  size_t n = 0;
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) ++n;
  return n;
}

class ConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::GuiApp();
    InstallConverterServices();
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return mrOk;
    };
    folder = fs::temp_directory_path() / ("qw_converter_" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    cad::ResetServices();
    foundation::ResetServices();
    CadConverterWriters = false;
    SolidWorksImportEdges = false;
    SolidWorksDensity = 7800;
    fs::remove_all(folder);
  }
  std::vector<std::string> shown;
  fs::path folder;
};

TEST_F(ConverterTest, StepFileChosenInTheWindowBecomesACadText) {
  const std::string step = (folder / "block.step").string();
  {
    STEPControl_Writer w;
    // a box of 0.1 x 0.2 x 0.3 m, written in millimetres
    w.Model()->SetLocalLengthUnit(1000);
    w.Transfer(BRepPrimAPI_MakeBox(0.1, 0.2, 0.3).Shape(), STEPControl_AsIs);
    ASSERT_EQ(w.Write(step.c_str()), IFSelect_RetDone);
  }
  const std::string target = (folder / "block").string();
  // the reader's settings as a former conversion left them
  SolidWorksDensity = 7800;
  SolidWorksImportEdges = false;
  bool opened = false, saved = false;
  TFormSeen seen;
  AnswerFileDialog("odCad", step, &opened);
  // the selection form of the converter for the file: density 1000 typed, edges ticked
  AnswerSelectForm("1000", true, true, &seen);
  AnswerFileDialog("SaveDialog", target, &saved);
  QPointer<TForm1> form = new TForm1;
  form->show();
  QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 20000);
  EXPECT_TRUE(opened);
  ASSERT_TRUE(seen.Seen) << "no selection form for the STEP file";
  EXPECT_EQ(seen.Caption, "Select SolidWorks document");
  EXPECT_EQ(seen.Entries, std::vector<std::string>{"block.step"});
  EXPECT_TRUE(seen.OkEnabled);
  EXPECT_FALSE(seen.Mates) << "the converter's form has no mates box";
  EXPECT_FALSE(seen.Edges);
  EXPECT_EQ(seen.Density, "7800");
  EXPECT_TRUE(saved);
  ASSERT_EQ(shown, std::vector<std::string>{"Conversion over"});
  // the default extension was added; the text reads back as one part of the box's mass
  ASSERT_TRUE(fs::exists(target + ".qcf"));
  const std::string text = test::ReadFile(target + ".qcf");
  EXPECT_TRUE(text.starts_with("$ Quillwave CAD format file\r\n$ Generated from SolidWorks 3D document \"block.step\""));
  // six faces, each bounded by four of the box's twelve edges, each edge written once
  EXPECT_EQ(CountBlocks(text, "with face; type=;"), 6u);
  EXPECT_EQ(CountBlocks(text, "with edge;"), 12u);
  TQWCADObject model(nullptr);
  ASSERT_TRUE(model.ReadQWCadFile(text, true, false));
  ASSERT_EQ(model.PartList.Count(), 1);
  // 1000 kg/m3 times 0.006 m3
  EXPECT_NEAR(model.PartList[0]->mass, 6.0, 6e-9);
  EXPECT_EQ(model.BodyList.Count(), 1);
}

TEST_F(ConverterTest, StepFilesInMillimetresAndInMetresBecomeCadTextsInMetres) {
  // files written by hand: a block of 100 x 50 x 20 mm in millimetres, a rod of
  // radius 0.03 m and length 0.12 m in metres, and the two in a rig in
  // millimetres (the block turned by 90 degrees about z at x = 200 mm, the rod
  // along x at (0, 100, 50) mm), at a density typed into the selection form
  constexpr double a = 0.1, b = 0.05, c = 0.02, r = 0.03, h = 0.12, rho = 2700;
  const double mb = rho * a * b * c, mr = rho * M_PI * r * r * h;
  struct Part {
    const char* Name;  // "" for the one part of a part document
    double Mass;
    TVector3 Centre, At;
    double Ix, Iy, Iz;  // about the centre, in the document's axes
  };
  const double bx = mb * (b * b + c * c) / 12, by = mb * (a * a + c * c) / 12, bz = mb * (a * a + b * b) / 12;
  const double rx = mr * (3 * r * r + h * h) / 12, rz = mr * r * r / 2;
  struct Case {
    const char* File;
    std::vector<Part> Parts;
  };
  const Case cases[] = {
      {"block_mm.step", {{"", mb, {a / 2, b / 2, c / 2}, {0, 0, 0}, bx, by, bz}}},
      {"rod_m.step", {{"", mr, {0, 0, h / 2}, {0, 0, 0}, rx, rx, rz}}},
      {"rig_mm.step",
       {{"Block-1", mb, {0.2 - b / 2, a / 2, c / 2}, {0.2, 0, 0}, by, bx, bz},
        {"Rod-1", mr, {h / 2, 0.1, 0.05}, {0, 0.1, 0.05}, rz, rx, rx}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.File);
    shown.clear();
    SolidWorksDensity = 7800;
    const std::string target = (folder / k.File).replace_extension("").string();
    bool opened = false, saved = false;
    TFormSeen seen;
    AnswerFileDialog("odCad", std::string(QW_STEP_FIXTURES) + "/" + k.File, &opened);
    AnswerSelectForm("2700", false, true, &seen);
    AnswerFileDialog("SaveDialog", target, &saved);
    QPointer<TForm1> form = new TForm1;
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 20000);
    ASSERT_TRUE(opened && seen.Seen && saved);
    ASSERT_EQ(shown, std::vector<std::string>{"Conversion over"});
    // the edges box left unticked: face blocks but no edge blocks
    const std::string text = test::ReadFile(target + ".qcf");
    EXPECT_GT(CountBlocks(text, "with face; type=;"), 0u);
    EXPECT_EQ(CountBlocks(text, "with edge;"), 0u);
    TQWCADObject model(nullptr);
    ASSERT_TRUE(model.ReadQWCadFile(text, true, true));
    ASSERT_EQ(model.PartList.Count(), static_cast<int32_t>(k.Parts.size()));
    for (const Part& p : k.Parts) {
      SCOPED_TRACE(p.Name);
      TPart* got = *p.Name ? model.GetPartByName(p.Name) : model.PartList[0];
      ASSERT_NE(got, nullptr);
      EXPECT_NEAR(got->mass, p.Mass, 1e-9 * p.Mass);
      EXPECT_NEAR(got->CenterOFMass.x, p.Centre.x, 1e-9);
      EXPECT_NEAR(got->CenterOFMass.y, p.Centre.y, 1e-9);
      EXPECT_NEAR(got->CenterOFMass.z, p.Centre.z, 1e-9);
      EXPECT_NEAR(got->r1l.x, p.At.x, 1e-12);
      EXPECT_NEAR(got->r1l.y, p.At.y, 1e-12);
      EXPECT_NEAR(got->r1l.z, p.At.z, 1e-12);
      const double scale = p.Ix + p.Iy + p.Iz;
      EXPECT_NEAR(got->Ix, p.Ix, 1e-9 * scale);
      EXPECT_NEAR(got->Iy, p.Iy, 1e-9 * scale);
      EXPECT_NEAR(got->Iz, p.Iz, 1e-9 * scale);
      EXPECT_NEAR(std::fabs(got->Ixy) + std::fabs(got->Ixz) + std::fabs(got->Iyz), 0, 1e-9 * scale);
    }
  }
}

TEST_F(ConverterTest, CancelInTheFileOptionsEndsTheProgramAndWritesNothing) {
  const std::string step = (folder / "block.step").string();
  fs::copy_file(std::string(QW_STEP_FIXTURES) + "/block_mm.step", step);
  bool opened = false;
  TFormSeen seen;
  AnswerFileDialog("odCad", step, &opened);
  AnswerSelectForm("", false, false, &seen);
  QPointer<TForm1> form = new TForm1;
  form->show();
  QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 20000);
  EXPECT_TRUE(opened && seen.Seen);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(ConverterTest, SolidWorksFileIsRefusedPlainlyAndTheWindowStays) {
  const std::string part = (folder / "arm.SLDPRT").string();
  test::WriteFile(part, "not ours");
  bool opened = false;
  AnswerFileDialog("odCad", part, &opened);
  QPointer<TForm1> form = new TForm1;
  form->show();
  QTRY_VERIFY_WITH_TIMEOUT(!shown.empty(), 20000);
  EXPECT_TRUE(opened);
  EXPECT_NE(shown[0].find("SolidWorks is not available"), std::string::npos) << shown[0];
  // the job stopped: the empty window stays for the user to close
  QTest::qWait(50);
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->isVisible());
  form->close();
  QTRY_VERIFY(form.isNull());
  EXPECT_FALSE(fs::exists(folder / "arm.qcf"));
}

TEST_F(ConverterTest, DocumentChosenInTheSelectionFormWithItsOptions) {
  // a running CAD system with one part open: the selection form lists it and "Find file..."
  sw::TScriptedApplication app;
  sw::TScriptedDocument& doc = app.AddDocument("/models/Plate.SLDPRT", 1);
  sw::TScriptedBody& body = doc.AddBody();
  body.Mass = std::vector<double>{0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0};
  body.ScaleByDensity = true;
  body.AddFace({0, 0, 0, 1, 0, 0, 0, 1, 0});
  CadServices().RunningSolidWorks = [&]() -> sw::IApplication* { return &app; };
  CadServices().CreateSolidWorks = [&]() -> sw::IApplication* { return &app; };
  SolidWorksDensity = 7800;
  std::vector<std::string> entries;
  bool mates = true;
  test::OnNextModal([&](QWidget* w) {
    auto* form = qobject_cast<TItemSelectForm*>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Select SolidWorks document");
    for (int i = 0; i < form->ListBox->count(); ++i) entries.push_back(form->ListBox->item(i)->text().toStdString());
    mates = form->chkImportMates->isVisible();
    QApplication::setActiveWindow(form);
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
    // a click into the density, its text selected and typed over
    QTest::mouseClick(form->edDensity, Qt::LeftButton);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_EQ(focused, form->edDensity);
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused, "1000");
    QListWidgetItem* item = form->ListBox->item(0);
    QTest::mouseClick(form->ListBox->viewport(), Qt::LeftButton, {}, form->ListBox->visualItemRect(item).center());
    QTest::mouseClick(form->btnOK, Qt::LeftButton);
  });
  bool saved = false;
  const std::string target = (folder / "plate.qcf").string();
  AnswerFileDialog("SaveDialog", target, &saved);
  QPointer<TForm1> form = new TForm1;
  form->show();
  QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 20000);
  EXPECT_EQ(entries, (std::vector<std::string>{"Plate.SLDPRT", "Find file..."}));
  EXPECT_FALSE(mates) << "the converter's form has no mates box";
  ASSERT_TRUE(saved);
  EXPECT_EQ(shown, std::vector<std::string>{"Conversion over"});
  // the density typed into the form is the one of the mass properties
  EXPECT_EQ(body.LastDensity, 1000);
  const std::string text = test::ReadFile(target);
  EXPECT_NE(text.find("  inertia=  0, 0, 0, 1000, 1000, 1000, 1000, 0, 0, 0;\r\n"), std::string::npos) << text;
}

TEST_F(ConverterTest, CancelInTheSelectionFormEndsTheProgram) {
  sw::TScriptedApplication app;
  app.AddDocument("Plate.SLDPRT", 1);
  CadServices().RunningSolidWorks = [&]() -> sw::IApplication* { return &app; };
  test::OnNextModal([&](QWidget* w) {
    auto* form = qobject_cast<TItemSelectForm*>(w);
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
  });
  QPointer<TForm1> form = new TForm1;
  form->show();
  QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 20000);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(app.Opened.empty());
}

TEST(ItemSelectForm, OptionsReachTheReaderAsAPersonSetsThem) {
  test::GuiApp();
  SolidWorksImportMates = false;
  SolidWorksDensity = 7800;
  {
    TItemSelectForm form;
    form.SetItems({"Part1.SLDPRT", "Find file..."});
    ASSERT_TRUE(test::ShowActive(form));
    EXPECT_FALSE(form.btnOK->isEnabled());
    QTest::mouseClick(form.chkImportMates, Qt::LeftButton, {}, QPoint(6, form.chkImportMates->height() / 2));
    EXPECT_TRUE(SolidWorksImportMates);
    // the density typed and OK pressed with the mouse: in force at once
    QTest::mouseClick(form.edDensity, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), form.edDensity);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "2700");
    QListWidgetItem* item = form.ListBox->item(0);
    QTest::mouseClick(form.ListBox->viewport(), Qt::LeftButton, {}, form.ListBox->visualItemRect(item).center());
    EXPECT_TRUE(form.btnOK->isEnabled());
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.SelectedIndex(), 0);
    EXPECT_DOUBLE_EQ(SolidWorksDensity, 2700);
  }
  {
    // a new form shows the box unchecked while mates are still imported
    TItemSelectForm form;
    form.show();
    EXPECT_FALSE(form.chkImportMates->isChecked());
    EXPECT_EQ(form.edDensity->text(), "7800");
    EXPECT_TRUE(SolidWorksImportMates);
    QTest::mouseClick(form.chkImportMates, Qt::LeftButton, {}, QPoint(6, form.chkImportMates->height() / 2));
    QTest::mouseClick(form.chkImportMates, Qt::LeftButton, {}, QPoint(6, form.chkImportMates->height() / 2));
    EXPECT_FALSE(SolidWorksImportMates);
    // a density that is no number is refused and changes nothing
    std::vector<std::string> shown;
    foundation::Services().MessageBox = [&](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return mrOk;
    };
    form.SetItems({"Part1.SLDPRT"});
    form.ListBox->item(0)->setSelected(true);
    form.edDensity->setText("2,7e");
    EXPECT_FALSE(form.edDensityExit());
    EXPECT_DOUBLE_EQ(SolidWorksDensity, 2700);
    EXPECT_EQ(shown.size(), 1u);
    // OK then keeps the form open on the density, without saying it twice
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(SolidWorksDensity, 2700);
    foundation::ResetServices();
  }
  {
    // Cancel runs the cancel handler; the close button does not
    int cancels = 0;
    TItemSelectForm form;
    form.fonCancel = [&](TItemSelectForm*) { ++cancels; };
    form.show();
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(cancels, 1);
    form.show();
    form.close();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(cancels, 1);
  }
}

TEST(ConversionProgress, TheProcessWindowShowsTheShareAndCloses) {
  test::GuiApp();
  InstallCadProgressWindow();
  CadStepCount = 0;
  CadConversionProgress(3, "Parts");
  EXPECT_EQ(ProcessForm, nullptr);
  CadStepCount = 4;
  CadConversionProgress(3, "Parts");
  ASSERT_NE(ProcessForm, nullptr);
  QPointer<TProcessForm> window = ProcessForm;
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Process");
  EXPECT_EQ(window->ProcessText->text(), "CAD to QW conversion");
  EXPECT_EQ(window->ProgressBar->value(), 75);
  EXPECT_EQ(window->GetSubProcess(), "Parts");
  // a negative step closes it, whatever the step count
  CadStepCount = 0;
  CadConversionProgress(-1, "");
  EXPECT_EQ(ProcessForm, nullptr);
  QTRY_VERIFY(window.isNull());
  cad::ResetServices();
}

}  // namespace QW_UNIT
}  // namespace qw
