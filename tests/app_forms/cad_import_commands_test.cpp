// The CAD import commands of the main window as a person uses them: the
// items picked from the import button's drop-down and from the Instruments
// menu's CAD import submenu, the document list and the file dialog answered,
// the model that opens checked. SolidWorks stands here as STEP files opened
// in the STEP document (made with OpenCASCADE in the test); KOMPAS and
// Inventor are not available and say so.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef QW_HAVE_STEP
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <STEPControl_Writer.hxx>
#include <StepData_StepModel.hxx>

#include "cad/step/step_document.h"
#endif

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_names.h"
#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "cad/cad_writers.h"
#include "cad/curves.h"
#include "cad/forms/adams_form.h"
#include "cad/forms/graph_converter_form.h"
#include "cad/forms/item_select_form.h"
#include "cad/services.h"
#include "cad/scripted_document.h"
#include "cad/solidworks_reader.h"
#include "foundation/file_kinds.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "foundation/vector3.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "input/forms/window_list.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "model/bodies/body.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

namespace fs = std::filesystem;

// clicks the item of a tool button's drop-down menu where it is drawn
void PickFromButton(QToolButton* button, const char* item) {
  ASSERT_NE(button, nullptr);
  bool picked = false;
  auto* timer = new QTimer(&GuiApp());
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, item, &picked] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    timer->stop();
    timer->deleteLater();
    for (QAction* a : menu->actions())
      if (a->objectName() == item) {
        picked = a->isEnabled();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return;
      }
    menu->close();
  });
  timer->start();
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(picked) << item;
}

// clicks an item of the Instruments menu's CAD import submenu as a person
// does: the menu opened from the menu bar, the pointer on the submenu, the
// item clicked where it is drawn
void PickFromCadSubmenu(QWidget* window, const char* item) {
  auto* bar = window->findChild<QMenuBar*>();
  auto* tools = window->findChild<QMenu*>("miInstruments");
  auto* cad = window->findChild<QMenu*>("miCAD");
  ASSERT_TRUE(bar && tools && cad);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(tools->menuAction()).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tools->isVisible(); }, 3000));
  const QPoint at = tools->actionGeometry(cad->menuAction()).center();
  QTest::mouseMove(tools, at);
  QTest::mouseClick(tools, Qt::LeftButton, {}, at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return cad->isVisible(); }, 3000));
  QAction* a = window->findChild<QAction*>(item);
  ASSERT_TRUE(a && cad->actions().contains(a)) << item;
  const QPoint on = cad->actionGeometry(a).center();
  QTest::mouseMove(cad, on);
  QTest::mouseClick(cad, Qt::LeftButton, {}, on);
  QApplication::processEvents();
  EXPECT_FALSE(cad->isVisible());
}

class CadImportCommands : public ::testing::Test {
 protected:
  TempDir dir{"qwcadimport"};
  std::unique_ptr<TCadWizardForm> wizard;
  std::vector<TMessageRequest> said;
  std::deque<int32_t> answers;
  std::vector<TFileDialogRequest> asked;
  std::deque<std::string> files;  // the file dialog's answers; "" cancels

  void SetUp() override {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      said.push_back(r);
      if (answers.empty()) return static_cast<int32_t>(mrOk);
      const int32_t a = answers.front();
      answers.pop_front();
      return a;
    };
    foundation::Services().FileDialog = [this](const TFileDialogRequest& r, std::string& chosen) {
      asked.push_back(r);
      if (files.empty()) {
        ADD_FAILURE() << "an unexpected file dialog: " << r.Filter;
        return false;
      }
      chosen = files.front();
      files.pop_front();
      return !chosen.empty();
    };
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 750);
    ASSERT_TRUE(ShowActive(*wizard));
  }
  void TearDown() override {
    if (Model()) Model()->SetModified(false);
    wizard.reset();
    CadServices().RunningSolidWorks = nullptr;
    CadServices().CreateSolidWorks = nullptr;
    foundation::Services().MessageBox = nullptr;
    foundation::Services().FileDialog = nullptr;
  }
  TMainForm* Main() const { return wizard->Main(); }
  TQWCADObject* Model() const { return wizard ? wizard->CadObject : nullptr; }
  QAction* Item(const char* name) const { return wizard->findChild<QAction*>(name); }
  QToolButton* ImportButton() const { return wizard->findChild<QToolButton*>("tbtnCadConvert"); }
  bool Said(const std::string& text) const {
    for (const auto& r : said)
      if (r.Msg == text) return true;
    return false;
  }
  // the CAD text of a file imported through the CAD text item of the submenu
  void ImportCadText(const std::string& file) {
    files = {file};
    PickFromCadSubmenu(wizard.get(), "miQWCadFile");
  }
};

TEST_F(CadImportCommands, EveryItemIsOfferedButInventorWhichSaysWhy) {
  for (const char* on : {"miSolidWorks", "miSolidWorks1", "miKompas", "miImportKompas", "mi3ds", "mi3dsAsc", "miQWCad1",
                         "miQWCadFile"})
    EXPECT_TRUE(Item(on)->isEnabled()) << on;
#ifdef QW_HAVE_STEP
  for (const char* on : {"miCADNeutral", "miCADNeutral1"}) {
    EXPECT_TRUE(Item(on)->isEnabled()) << on;
    EXPECT_TRUE(Item(on)->isVisible()) << on;
  }
#endif
  for (const char* off : {"miInventor", "miInventor1"}) {
    EXPECT_FALSE(Item(off)->isEnabled()) << off;
    EXPECT_EQ(Item(off)->toolTip().toStdString(), GetResText(956)) << off;
  }
  // the ADAMS import is offered in the CAD import submenu
  EXPECT_TRUE(Item("miImpotMSCAdams")->isVisible());
  EXPECT_TRUE(Item("miImpotMSCAdams")->isEnabled());
  EXPECT_TRUE(wizard->findChild<QMenu*>("miCAD")->actions().contains(Item("miImpotMSCAdams")));
  // the drop-down holds the five commands in its order
  std::vector<std::string> names;
  for (QAction* a : ImportButton()->menu()->actions()) names.push_back(a->objectName().toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"miSolidWorks", "miInventor", "miKompas", "mi3ds", "miQWCad1", "miCADNeutral"}));
  // the pointer resting on the greyed Inventor item of the open drop-down shows why
  QString tip;
  auto* timer = new QTimer(&GuiApp());
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, &tip] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    timer->stop();
    timer->deleteLater();
    for (QAction* a : menu->actions())
      if (a->objectName() == "miInventor") {
        const QPoint at = menu->actionGeometry(a).center();
        QTest::mouseMove(menu, at);
        QHelpEvent help(QEvent::ToolTip, at, menu->mapToGlobal(at));
        QApplication::sendEvent(menu, &help);
        EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
        tip = QToolTip::text();
      }
    menu->close();
  });
  timer->start();
  QTest::mouseClick(ImportButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(tip.toStdString(), GetResText(956));
  QToolTip::hideText();
}

TEST_F(CadImportCommands, ACadSystemThatIsNotHereSaysSoAndAsksNothing) {
  TQWCADObject* before = Model();
  // a modified model is not asked about: nothing would replace it
  Model()->SetModified(true);
  struct Case {
    const char* item;
    bool fromButton;
    int32_t message;
  };
  const Case cases[] = {
      {"miKompas", true, 926},
      {"miImportKompas", false, 926},
      {"miSolidWorks", true, 955},
      {"miSolidWorks1", false, 955},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    said.clear();
    asked.clear();
    if (c.fromButton) {
      PickFromButton(ImportButton(), c.item);
    } else {
      PickFromCadSubmenu(wizard.get(), c.item);
    }
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].Msg, GetResText(c.message));
    EXPECT_NE(said[0].Msg.find("not available"), std::string::npos);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Model(), before);
    EXPECT_TRUE(Model()->fModified);
  }
}

#ifdef QW_HAVE_STEP
constexpr double kA = 0.2, kB = 0.1, kC = 0.05;  // the block
constexpr double kR = 0.03, kH = 0.12;           // the rod

// the shape in metres, written in millimetres
std::string WriteStep(const std::string& file, const TopoDS_Shape& shape) {
  STEPControl_Writer w;
  w.Model()->SetLocalLengthUnit(1000);
  w.Transfer(shape, STEPControl_AsIs);
  EXPECT_EQ(w.Write(file.c_str()), IFSelect_RetDone);
  return file;
}

TEST_F(CadImportCommands, SolidWorksOffersItsOpenDocumentsAndImportsTheChosenOne) {
  const std::string block = WriteStep(dir.File("Block.stp"), BRepPrimAPI_MakeBox(kA, kB, kC).Shape());
  const std::string rod = WriteStep(dir.File("Rod.stp"), BRepPrimAPI_MakeCylinder(kR, kH).Shape());
  sw::TStepApplication app;
  ASSERT_NE(app.OpenDoc(block, 1), nullptr) << app.LastError;
  ASSERT_NE(app.OpenDoc(rod, 1), nullptr) << app.LastError;
  // the reader reaches the running instance through both hooks
  CadServices().RunningSolidWorks = [&]() -> sw::IApplication* { return &app; };
  CadServices().CreateSolidWorks = [&]() -> sw::IApplication* { return &app; };
  TQWCADObject* first = Model();

  // the list: the two documents by file name and the entry for another file;
  // the reader's options are shown. The block is chosen at a density typed in.
  std::vector<std::string> listed;
  bool options = false;
  std::string caption;
  OnNextModal([&](QWidget* w) {
    auto* form = qobject_cast<TItemSelectForm*>(w);
    ASSERT_NE(form, nullptr);
    caption = form->windowTitle().toStdString();
    options = form->Panel->isVisible();
    for (int i = 0; i < form->ListBox->count(); ++i) listed.push_back(form->ListBox->item(i)->text().toStdString());
    QTest::mouseClick(form->ListBox->viewport(), Qt::LeftButton, {},
                      form->ListBox->visualItemRect(form->ListBox->item(0)).center());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QTest::mouseClick(form->edDensity, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form->edDensity; }, 3000));
    form->edDensity->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), "2700");
    QTest::mouseClick(form->btnOK, Qt::LeftButton);
  });
  PickFromButton(ImportButton(), "miSolidWorks");
  EXPECT_EQ(caption, GetResText(965));
  EXPECT_TRUE(options);
  EXPECT_EQ(listed, (std::vector<std::string>{"Block.stp", "Rod.stp", GetResText(963) + "..."}));
  EXPECT_TRUE(said.empty()) << said.front().Msg;
  EXPECT_TRUE(asked.empty());
  ASSERT_NE(Model(), first);
  EXPECT_EQ(Model()->GetName(), "QWObject");
  EXPECT_TRUE(Model()->fModified);
  EXPECT_TRUE(Model()->NewCreated);
  // the block's part, with the mass of its closed form at the density typed
  ASSERT_EQ(Model()->PartList.Count(), 1);
  EXPECT_NEAR(Model()->PartList[0]->mass, 2700 * kA * kB * kC, 1e-9);
  EXPECT_NEAR(Model()->PartList[0]->CenterOFMass.x, kA / 2, 1e-9);
  EXPECT_GE(Model()->ElementCount(etBody, false, false), 1);
  TQWCADObject* imported = Model();

  // the rod's document, chosen from the submenu's item; the modified model asks first
  answers = {mrNo};
  std::string shownDensity = "0";
  OnNextModal([&](QWidget* w) {
    auto* form = qobject_cast<TItemSelectForm*>(w);
    ASSERT_NE(form, nullptr);
    shownDensity = form->edDensity->text().toStdString();
    QTest::mouseClick(form->ListBox->viewport(), Qt::LeftButton, {},
                      form->ListBox->visualItemRect(form->ListBox->item(1)).center());
    QTest::mouseClick(form->btnOK, Qt::LeftButton);
  });
  PickFromCadSubmenu(wizard.get(), "miSolidWorks1");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].DlgType, mtWarning);
  ASSERT_NE(Model(), imported);
  ASSERT_EQ(Model()->PartList.Count(), 1);
  // at the form's own density, the density shown when it opens
  const double density = std::stod(shownDensity);
  EXPECT_NEAR(Model()->PartList[0]->mass, density * M_PI * kR * kR * kH, 1e-3 * density * M_PI * kR * kR * kH);
  Model()->SetModified(false);
  imported = Model();

  // the entries that import nothing: the list cancelled; another file whose dialog is
  // cancelled, one of another kind (961), one that the CAD system cannot open
  fs::copy_file(block, dir.File("Other.sldprt"));
  struct Case {
    const char* what;
    bool cancelList;
    std::string file;  // "" cancels the file dialog
    int32_t message;   // 0: none
  };
  const std::vector<Case> cases = {
      {"the list cancelled", true, "", 0},
      {"the file dialog cancelled", false, "", 0},
      {"a STEP file is no SolidWorks document", false, rod, 961},
      {"a part the CAD system cannot open", false, dir.File("Other.sldprt"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    said.clear();
    asked.clear();
    if (!c.cancelList) files = {c.file};
    OnNextModal([&](QWidget* w) {
      auto* form = qobject_cast<TItemSelectForm*>(w);
      ASSERT_NE(form, nullptr);
      if (c.cancelList) {
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        return;
      }
      QListWidgetItem* other = form->ListBox->item(form->ListBox->count() - 1);
      QTest::mouseClick(form->ListBox->viewport(), Qt::LeftButton, {}, form->ListBox->visualItemRect(other).center());
      QTest::mouseClick(form->btnOK, Qt::LeftButton);
    });
    PickFromButton(ImportButton(), "miSolidWorks");
    if (c.cancelList) {
      EXPECT_TRUE(asked.empty());
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_TRUE(asked[0].IsOpen);
      const std::string p = CadPartExtension(0), a = CadAssemblyExtension(0);
      EXPECT_EQ(asked[0].Filter, CadSystemName(0) + " (*." + p + ";*." + a + ")|*." + p + ";*." + a);
    }
    if (c.message) {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0].Msg, GetResText(c.message));
    } else {
      EXPECT_TRUE(said.empty()) << said.front().Msg;
    }
    EXPECT_EQ(Model(), imported);
    EXPECT_FALSE(Model()->fModified);
  }
}

// the edge curves on the images of a model
std::vector<T3DCurve*> ModelEdges(TQWCADObject& model) {
  std::vector<T3DCurve*> edges;
  for (int32_t i = 0; i < model.GOList.Count(); ++i)
    if (auto* go = dynamic_cast<TGraphicObject*>(model.GOList.GetItem(i)))
      for (TGraphicElement* ge : go->GEList)
        if (ge && ge->gEdges)
          for (TReadWriteElement* e : *ge->gEdges)
            if (auto* c = dynamic_cast<T3DCurve*>(e)) edges.push_back(c);
  return edges;
}

TEST_F(CadImportCommands, AStepFileImportsWithTheOptionsSetInTheSelectionForm) {
  // files written by hand in millimetres: a block of 100 x 50 x 20 mm; the block
  // and a rod of radius 30 mm and length 120 mm in a rig
  constexpr double a = 0.1, b = 0.05, c = 0.02, r = 0.03, h = 0.12;
  const std::string block = dir.File("Block.step"), rig = dir.File("Rig.STP");
  fs::copy_file(std::string(QW_STEP_FIXTURES) + "/block_mm.step", block);
  fs::copy_file(std::string(QW_STEP_FIXTURES) + "/rig_mm.step", rig);
  // the reader's settings as an import before left them
  SolidWorksDensity = 7800;
  SolidWorksImportEdges = false;
  struct Case {
    const char* What;
    std::string File;
    bool FromButton;
    const char* Density;  // typed into the form; nullptr: left as shown
    bool Edges;           // the edges box ticked
    std::vector<std::pair<const char*, double>> Parts;  // name ("" the one part) and volume
    int32_t EdgeCount;
  };
  const std::vector<Case> cases = {
      {"the block at 2700 with its edges", block, false, "2700", true, {{"", a * b * c}}, 12},
      {"the rig at the density shown, without edges", rig, true, nullptr, false,
       {{"Block-1", a * b * c}, {"Rod-1", M_PI * r * r * h}}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    said.clear();
    asked.clear();
    files = {k.File};
    TQWCADObject* before = Model();
    std::string caption, density;
    std::vector<std::string> listed;
    bool mates = true, edges = true, okEnabled = false;
    bool seen = false;
    OnNextModal([&](QWidget* w) {
      auto* form = qobject_cast<TItemSelectForm*>(w);
      ASSERT_NE(form, nullptr);
      seen = true;
      caption = form->windowTitle().toStdString();
      density = form->edDensity->text().toStdString();
      for (int i = 0; i < form->ListBox->count(); ++i) listed.push_back(form->ListBox->item(i)->text().toStdString());
      mates = form->chkImportMates->isVisible();
      edges = form->chkEdges->isChecked();
      okEnabled = form->btnOK->isEnabled();
      ASSERT_TRUE(QTest::qWaitForWindowActive(form));
      if (k.Edges) QTest::mouseClick(form->chkEdges, Qt::LeftButton, {}, QPoint(6, form->chkEdges->height() / 2));
      if (k.Density) {
        QTest::mouseClick(form->edDensity, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form->edDensity; }, 3000));
        form->edDensity->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), k.Density);
      }
      QTest::mouseClick(form->btnOK, Qt::LeftButton);
    });
    if (k.FromButton) {
      PickFromButton(ImportButton(), "miCADNeutral");
    } else {
      PickFromCadSubmenu(wizard.get(), "miCADNeutral1");
    }
    // the file dialog for STEP files, then the form with the file's entry chosen
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].IsOpen);
    EXPECT_NE(asked[0].Filter.find("*.stp;*.step"), std::string::npos) << asked[0].Filter;
    ASSERT_TRUE(seen) << "no selection form";
    EXPECT_EQ(caption, GetResText(965));
    EXPECT_EQ(listed, std::vector<std::string>{fs::path(k.File).filename().string()});
    EXPECT_TRUE(okEnabled);
    EXPECT_FALSE(mates) << "a STEP file has no mates";
    EXPECT_FALSE(edges);
    EXPECT_EQ(density, "7800");
    EXPECT_TRUE(said.empty()) << said.front().Msg;
    ASSERT_NE(Model(), before);
    EXPECT_EQ(Model()->GetName(), "QWObject");
    EXPECT_TRUE(Model()->fModified);
    // each part's mass: the density in force times the solid's volume
    const double rho = k.Density ? std::stod(k.Density) : std::stod(density);
    ASSERT_EQ(Model()->PartList.Count(), static_cast<int32_t>(k.Parts.size()));
    for (const auto& [name, volume] : k.Parts) {
      SCOPED_TRACE(name);
      TPart* got = *name ? Model()->GetPartByName(name) : Model()->PartList[0];
      ASSERT_NE(got, nullptr);
      EXPECT_NEAR(got->mass, rho * volume, 1e-9 * rho * volume);
    }
    // the block's twelve straight edges, each once, when the box was ticked
    const std::vector<T3DCurve*> got = ModelEdges(*Model());
    EXPECT_EQ(static_cast<int32_t>(got.size()), k.EdgeCount);
    for (T3DCurve* e : got) EXPECT_EQ(e->TypeName(), "straight");
    Model()->SetModified(false);
  }

  // the form cancelled, or a file that is no STEP file: nothing imported
  fs::copy_file(block, dir.File("Block.sldprt"));
  struct Refused {
    const char* What;
    std::string File;
    bool Form;        // the form appears (and is cancelled)
    int32_t Message;  // 0: none
  };
  const Refused refused[] = {
      {"the form cancelled", block, true, 0},
      {"a part of another kind", dir.File("Block.sldprt"), false, 961},
  };
  for (const Refused& k : refused) {
    SCOPED_TRACE(k.What);
    said.clear();
    files = {k.File};
    TQWCADObject* before = Model();
    bool seen = false;
    if (k.Form)
      OnNextModal([&](QWidget* w) {
        auto* form = qobject_cast<TItemSelectForm*>(w);
        ASSERT_NE(form, nullptr);
        seen = true;
        QTest::mouseClick(form->Button2, Qt::LeftButton);
      });
    PickFromButton(ImportButton(), "miCADNeutral");
    EXPECT_EQ(seen, k.Form);
    if (k.Message) {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0].Msg, GetResText(k.Message));
    } else {
      EXPECT_TRUE(said.empty()) << said.front().Msg;
    }
    EXPECT_EQ(Model(), before);
  }
  SolidWorksDensity = 7800;
  SolidWorksImportEdges = false;
}

TEST_F(CadImportCommands, CadTextsConvertedFromStepFilesInMillimetresAndMetresImportInMetres) {
  // files written by hand: a block of 100 x 50 x 20 mm in millimetres, a rod of
  // radius 0.03 m and length 0.12 m in metres, and the two in a rig in
  // millimetres (the block turned by 90 degrees about z at x = 200 mm, the rod
  // along x at (0, 100, 50) mm), converted as the converter does at its density
  constexpr double a = 0.1, b = 0.05, c = 0.02, r = 0.03, h = 0.12, rho = 7800;
  const double mb = rho * a * b * c, mr = rho * M_PI * r * r * h;
  struct Part {
    const char* Name;  // "" for the one part of a part document
    double Mass;
    TVector3 Centre;
  };
  struct Case {
    const char* File;
    std::vector<Part> Parts;
  };
  const Case cases[] = {
      {"block_mm.step", {{"", mb, {a / 2, b / 2, c / 2}}}},
      {"rod_m.step", {{"", mr, {0, 0, h / 2}}}},
      {"rig_mm.step", {{"Block-1", mb, {0.2 - b / 2, a / 2, c / 2}}, {"Rod-1", mr, {h / 2, 0.1, 0.05}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.File);
    const std::string qcf = dir.File(fs::path(k.File).replace_extension(".qcf").string());
    {
      sw::TStepApplication app;
      CadServices().CreateSolidWorks = [&]() -> sw::IApplication* { return &app; };
      SolidWorksDensity = rho;
      CadConverterWriters = true;
      ASSERT_TRUE(OpenSolidWorksDocument(std::string(QW_STEP_FIXTURES) + "/" + k.File)) << app.LastError;
      const bool converted = SolidWorksConvert();
      CadConverterWriters = false;
      CadServices().CreateSolidWorks = nullptr;
      ASSERT_TRUE(converted && CadOutputLines);
      std::string text;
      for (const std::string& l : *CadOutputLines) text += l + "\r\n";
      WriteFile(qcf, text);
    }
    // Instruments, CAD import, CAD text: the file chosen in its dialog
    said.clear();
    TQWCADObject* before = Model();
    ImportCadText(qcf);
    EXPECT_TRUE(said.empty()) << said.front().Msg;
    ASSERT_NE(Model(), before);
    ASSERT_EQ(Model()->PartList.Count(), static_cast<int32_t>(k.Parts.size()));
    EXPECT_EQ(Model()->BodyList.Count(), static_cast<int32_t>(k.Parts.size()));
    for (const Part& p : k.Parts) {
      SCOPED_TRACE(p.Name);
      TPart* got = *p.Name ? Model()->GetPartByName(p.Name) : Model()->PartList[0];
      ASSERT_NE(got, nullptr);
      EXPECT_NEAR(got->mass, p.Mass, 1e-9 * p.Mass);
      EXPECT_NEAR(got->CenterOFMass.x, p.Centre.x, 1e-9);
      EXPECT_NEAR(got->CenterOFMass.y, p.Centre.y, 1e-9);
      EXPECT_NEAR(got->CenterOFMass.z, p.Centre.z, 1e-9);
    }
    // the bodies' masses, as the model text holds them (eight digits)
    double bodies = 0;
    for (TBody* body : Model()->BodyList) bodies += body->GetInertiaParameter(0);
    double parts = 0;
    for (const Part& p : k.Parts) parts += p.Mass;
    EXPECT_NEAR(bodies, parts, 1e-7 * parts);
    Model()->SetModified(false);
  }
}

TEST_F(CadImportCommands, SolidWorksNotRunningOpensTheChosenFileAndAFailedConversionReplacesNothing) {
  // no running instance: the file dialog at once, the file opened in a started one
  const std::string block = WriteStep(dir.File("Block.stp"), BRepPrimAPI_MakeBox(kA, kB, kC).Shape());
  fs::copy_file(block, dir.File("Block.sldprt"));
  struct TStarted : sw::IApplication {
    sw::TStepApplication step;
    std::vector<std::string> opened;
    sw::IDocument* GetFirstDocument() override { return step.GetFirstDocument(); }
    void ActivateDoc(const std::string& t) override { step.ActivateDoc(t); }
    void SetVisible(bool v) override { step.SetVisible(v); }
    // the part opens as the STEP file it stands for
    sw::IDocument* OpenDoc(const std::string& f, int32_t kind) override {
      opened.push_back(f);
      return step.OpenDoc(fs::path(f).replace_extension(".stp").string(), kind);
    }
    sw::IDocument* ActiveDoc() override { return step.ActiveDoc(); }
  } started;
  CadServices().RunningSolidWorks = [] { return static_cast<sw::IApplication*>(nullptr); };
  CadServices().CreateSolidWorks = [&]() -> sw::IApplication* { return &started; };
  SolidWorksDensity = 1000;
  TQWCADObject* first = Model();
  files = {dir.File("Block.sldprt")};
  PickFromButton(ImportButton(), "miSolidWorks");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(started.opened, (std::vector<std::string>{dir.File("Block.sldprt")}));
  EXPECT_TRUE(said.empty()) << said.front().Msg;
  ASSERT_NE(Model(), first);
  EXPECT_EQ(Model()->GetName(), "QWObject");
  ASSERT_EQ(Model()->PartList.Count(), 1);
  EXPECT_NEAR(Model()->PartList[0]->mass, 1000 * kA * kB * kC, 1e-9);
  Model()->SetModified(false);
  TQWCADObject* imported = Model();

  // a server that fails while converting: said, and the open model stays
  sw::TScriptedApplication failing;
  sw::TScriptedDocument& doc = failing.AddDocument("Broken.SLDPRT", 1);
  failing.Active = &doc;
  CadServices().RunningSolidWorks = [&]() -> sw::IApplication* { return &failing; };
  CadServices().CreateSolidWorks = [&]() -> sw::IApplication* { return &failing; };
  OnNextModal([&](QWidget* w) {
    auto* form = qobject_cast<TItemSelectForm*>(w);
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->ListBox->viewport(), Qt::LeftButton, {},
                      form->ListBox->visualItemRect(form->ListBox->item(0)).center());
    // the document breaks once it has been listed
    doc.Fail = true;
    QTest::mouseClick(form->btnOK, Qt::LeftButton);
  });
  said.clear();
  PickFromCadSubmenu(wizard.get(), "miSolidWorks1");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].DlgType, mtError);
  EXPECT_NE(said[0].Msg.find("Broken.SLDPRT"), std::string::npos) << said[0].Msg;
  EXPECT_EQ(Model(), imported);
  EXPECT_FALSE(Model()->fModified);
}
#endif

TEST_F(CadImportCommands, TheGraphicConverterOpensOnceAndItsCadTextImports) {
  if (std::system("command -v assimp >/dev/null 2>&1") != 0) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
  WriteFile(dir.File("m.obj"), "o tri\nv 0 0 0\nv 2 0 0\nv 0 3 1\nf 1 2 3\n");
  ASSERT_EQ(std::system(("assimp export " + dir.File("m.obj") + " " + dir.File("M.3DS") + " -f3ds >/dev/null 2>&1").c_str()),
            0);
  PickFromButton(ImportButton(), "mi3ds");
  QPointer<TQWGraphConverterForm_v2> form = Main()->GraphConverterForm.data();
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->isWindow());
  const auto& windows = TWindowRegistry::Instance().Windows();
  EXPECT_EQ(std::count(windows.begin(), windows.end(), form.data()), 1);
  // the submenu's item brings the same window forward
  form->hide();
  PickFromCadSubmenu(wizard.get(), "mi3dsAsc");
  EXPECT_EQ(Main()->GraphConverterForm.data(), form.data());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(std::count(windows.begin(), windows.end(), form.data()), 1);
  // the 3DS file converted to a CAD text, which the CAD text item imports
  files = {dir.File("M.3DS")};
  QTest::mouseClick(form->btnFromfile, Qt::LeftButton);
  files = {dir.File("tri")};
  QTest::mouseClick(form->bbtnConvert, Qt::LeftButton);
  ASSERT_TRUE(fs::is_regular_file(dir.File("tri.qcf")));
  TQWCADObject* before = Model();
  ImportCadText(dir.File("tri.qcf"));
  EXPECT_TRUE(said.empty()) << said.front().Msg;
  ASSERT_NE(Model(), before);
  EXPECT_EQ(Model()->GetName(), "QWObject");
  ASSERT_EQ(Model()->PartList.Count(), 1);
  EXPECT_EQ(Model()->PartList[0]->GetName().rfind("tri", 0), 0u) << Model()->PartList[0]->GetName();
  // closed, it leaves the window list; the next command makes a new one
  form->close();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(std::count(windows.begin(), windows.end(), static_cast<QWidget*>(nullptr)), 0);
  EXPECT_TRUE(Main()->GraphConverterForm.isNull());
  PickFromButton(ImportButton(), "mi3ds");
  ASSERT_FALSE(Main()->GraphConverterForm.isNull());
  EXPECT_TRUE(Main()->GraphConverterForm->isVisible());
  Main()->GraphConverterForm->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(CadImportCommands, TheAdamsImportWindowOpensTheDeckAsANewModel) {
  fs::copy_file(std::string(QW_ADAMS_FIXTURES) + "/decks/test_Revolute_Case01.adm", dir.File("model.adm"));
  WriteFile(dir.File("model.cmd"), "!\n");
  PickFromCadSubmenu(wizard.get(), "miImpotMSCAdams");
  TAdamsForm* form = Main()->AdamsForm.data();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  Item("miImpotMSCAdams")->trigger();
  EXPECT_EQ(Main()->AdamsForm.data(), form);
  ASSERT_TRUE(ShowActive(*form));
  files = {dir.File("model.adm")};
  QTest::mouseClick(form->btnADM, Qt::LeftButton);
  // a modified model asks first: Cancel keeps it, No lets the deck replace it
  TQWCADObject* before = Model();
  Model()->SetModified(true);
  answers = {mrCancel};
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].DlgType, mtWarning);
  EXPECT_EQ(Model(), before);
  answers = {mrNo};
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  ASSERT_EQ(said.size(), 2u);
  ASSERT_NE(Model(), before);
  // the deck's pendulum: a body beside the ground and its revolute joint
  EXPECT_GE(Model()->ElementCount(etBody, false, false), 2);
  EXPECT_GE(Model()->ElementCount(etJoint, false, false), 1);
  form->close();
}

// the README's example: a rig converted from a STEP file in millimetres opens
// with each part's image holding its surface's vertices; the old example's
// parts hold none, and nothing of them is drawn
TEST_F(CadImportCommands, TheReadmesRigOpensWithItsPartsImagesHoldingTheirSurfaces) {
  struct Case {
    const char* File;
    std::vector<std::pair<std::string, int32_t>> Vertices;  // per body; -1: more than the block's
  } cases[] = {{"rig.qcf", {{"Block-1", 24}, {"Rod-1", -1}}}, {"assembly.qcf", {{"Base", 0}, {"Arm", 0}, {"Pin", 0}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    said.clear();
    ImportCadText(std::string(QW_TEST_FIXTURES) + "/Cad/" + c.File);
    EXPECT_TRUE(said.empty()) << said.front().Msg;
    ASSERT_NE(Model(), nullptr);
    ASSERT_EQ(Model()->BodyList.Count(), static_cast<int32_t>(c.Vertices.size()));
    for (size_t i = 0; i < c.Vertices.size(); ++i) {
      TBody* b = Model()->BodyList[static_cast<int32_t>(i)];
      EXPECT_EQ(b->GetName(), c.Vertices[i].first);
      auto* go = dynamic_cast<TGraphicObject*>(b->BodyImage());
      ASSERT_NE(go, nullptr) << b->GetName();
      int32_t n = 0;
      for (TGraphicElement* ge : go->GEList) n += ge->GetVertexCount();
      // the block: four corners for each of its six faces; the rod's round mantle many more
      if (c.Vertices[i].second >= 0) {
        EXPECT_EQ(n, c.Vertices[i].second) << b->GetName();
      } else {
        EXPECT_GT(n, 24) << b->GetName();
      }
    }
    Model()->SetModified(false);
  }
}

}  // namespace QW_UNIT
}  // namespace qw::test
