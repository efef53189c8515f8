// The protocol tab with a faulty model, the docking of the panels, the
// window list, and a screenshot of the wizard with the four-bar model.
#include <QAbstractButton>
#include <QDockWidget>
#include <QImage>
#include <QListWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "foundation/forms/qw_edit.h"
#include "input/forms/protocol_form.h"
#include "input/forms/window_list.h"
#include "input/forms/wizard_panels.h"
#include "model/forms/identifier_window.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

// Checks the wizard's surroundings of the element editors: the protocol and its report text,
// docking and floating panels, the list of open windows and a rendered picture. Most tests open
// the FourBar or Faulty model, act through simulated clicks and compare what the widgets show with
// the model or with an earlier state. GridLines and StateOf turn widgets into plain strings, so
// that states can be compared and printed. PanelsTest gives each test its own log capture, which
// exists before the test's wizards and outlives them.
class PanelsTest : public ::testing::Test {
 protected:
  GuiLogCapture log;
};

// Takes the first column only. A row without an item gives an empty string, so index i in the
// result is always row i of the grid.
std::vector<std::string> GridLines(QTableWidget* grid) {
  std::vector<std::string> r;
  for (int i = 0; i < grid->rowCount(); ++i) r.push_back(grid->item(i, 0) ? grid->item(i, 0)->text().toStdString() : "");
  return r;
}

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST_F(PanelsTest, ProtocolListsTheChecksErrorsAndWarningsAndAClickShowsTheElement) {
  OpenWizard w("Faulty");
  w.Click(w.Category(13));
  // Stops here if the tab did not open, since the casts and reads below depend on the protocol
  // form being active.
  ASSERT_EQ(w.wizard->fWActiveTab, 13);
  auto* form = dynamic_cast<TProtocolForm*>(w.wizard->ActiveForm());
  ASSERT_NE(form, nullptr);
  auto* grid = w.Find<QTableWidget>("dgErrors");
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->isVisible());
  const std::vector<std::string> lines = GridLines(grid);
  ASSERT_EQ(static_cast<int>(lines.size()), form->NErrors + form->NWarning);
  ASSERT_GT(form->NErrors, 0);
  // the errors first, then the warnings; the two faults of the fixture are named
  const std::string error = GetResText(272), warning = GetResText(271);
  // rfind with position 0 tests only the start of the line, so it returns 0 exactly when the line
  // begins with the label. With two errors and one warning, rows 0 and 1 need the error label and
  // row 2 the warning label.
  for (int i = 0; i < static_cast<int>(lines.size()); ++i)
    EXPECT_EQ(lines[static_cast<size_t>(i)].rfind(i < form->NErrors ? error : warning, 0), 0u) << lines[static_cast<size_t>(i)];
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  EXPECT_TRUE(Contains(all, "Dangling")) << all;
  EXPECT_TRUE(Contains(all, "Loose")) << all;

  // the report as rich text: the model's name, its counts, bold labels
  const std::string report = form->RichEdit->document()->toPlainText().toStdString();
  EXPECT_TRUE(Contains(report, GetResText(588))) << report;
  EXPECT_TRUE(Contains(report, "Faulty")) << report;
  EXPECT_TRUE(Contains(report, GetResText(599) + std::to_string(form->NErrors) + "; " + GetResText(600) +
                                   std::to_string(form->NWarning)))
      << report;
  // Walks the blocks and their fragments. A fragment is a run of text with one character format,
  // so the label's fragment can be asked directly whether it is bold.
  bool boldName = false;
  for (QTextBlock b = form->RichEdit->document()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().text().contains(QString::fromStdString(GetResText(591))) &&
          it.fragment().charFormat().fontWeight() == QFont::Bold)
        boldName = true;
  EXPECT_TRUE(boldName);

  // a click on the line of the joint to the missing body shows that joint
  int row = -1;
  // Stops at the first match; row stays -1 if no line names the joint, and the ASSERT below then
  // ends the test before the grid is used.
  for (int i = 0; i < static_cast<int>(lines.size()) && row < 0; ++i)
    if (Contains(lines[static_cast<size_t>(i)], "Dangling")) row = i;
  ASSERT_GE(row, 0);
  // The click goes to the viewport because visualItemRect gives viewport coordinates and the
  // viewport is what receives mouse events in a table.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
  QApplication::processEvents();
  EXPECT_EQ(w.wizard->fWActiveTab, 4);
  ASSERT_NE(w.ListForm(), nullptr);
  // The click has to select the very joint in the model, the second in the list, and not merely
  // switch to its tab.
  EXPECT_EQ(w.ListForm()->fData, w.model->JointList[1]);
  EXPECT_EQ(w.Tree()->currentItem(), w.Node(4, "Dangling"));
  // the protocol tab opens again with a new form and the same counts
  const int errors = form->NErrors, warnings = form->NWarning;
  w.Click(w.Category(13));
  auto* again = dynamic_cast<TProtocolForm*>(w.wizard->ActiveForm());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->NErrors, errors);
  EXPECT_EQ(again->NWarning, warnings);
}

TEST_F(PanelsTest, ProtocolOfAModelWithoutFaultsShowsOneLine) {
  OpenWizard w("FourBar");
  auto* form = new TProtocolForm(w.wizard.get());
  TProblemList none;
  // An empty list and a null list differ: the empty one gives a single row with text 564, the null
  // one hides the grid.
  FillProtocolErrors(form, &none);
  EXPECT_EQ(form->dgErrors->rowCount(), 1);
  EXPECT_EQ(form->dgErrors->item(0, 0)->text().toStdString(), GetResText(564));
  FillProtocolErrors(form, nullptr);
  EXPECT_TRUE(form->dgErrors->isHidden());
  delete form;
}

TEST_F(PanelsTest, ReportTextsAreEscapedAndTheDocumentBalances) {
  std::vector<std::string> lines;
  // The pieces are written in document order, header first and end last, because the result has to
  // balance for LoadRtf to accept it.
  RtfHeader(lines);
  RtfTitle(lines, "T{1}");
  RtfTableHeader(lines, "A", "B", 1400);
  // The last two bytes are the UTF-8 form of e-acute, U+00E9, which is 233 in decimal and is
  // written by that number in the report.
  RtfLine(lines, "Folder", "C:\\models\\{x}\xc3\xa9");
  RtfEnd(lines);
  std::string rtf;
  for (const auto& l : lines) rtf += l + "\r\n";
  // The width 1400 given to the table header becomes a hanging indent: the paragraph is indented
  // by 1400, its first line is pulled back by the same amount, and a tab stop at 1400 places the
  // second column.
  EXPECT_TRUE(Contains(rtf, "\\li1400\\fi-1400\\tx1400"));
  // one backslash of the path written twice; braces escaped; e-acute as \u233?
  EXPECT_TRUE(Contains(rtf, "C:\\\\models\\\\\\{x\\}\\u233?")) << rtf;
  QTextDocument doc;
  ASSERT_TRUE(LoadRtf(rtf, doc));
  // After loading, the escapes are gone again and the path reads as it was passed in, so writing
  // and reading agree.
  EXPECT_TRUE(Contains(doc.toPlainText().toStdString(), "C:\\models\\{x}\xc3\xa9"));
  EXPECT_TRUE(Contains(doc.toPlainText().toStdString(), "T{1}"));
  // Two braces are opened and only one is closed, so the text must be refused.
  EXPECT_FALSE(LoadRtf("{\\rtf1 {unbalanced}", doc));
}

// the state of a panel a person can see
struct PanelState {
  std::vector<std::string> tree;
  std::string current;
  std::string name;
  int identifierRows = 0;
  // The defaulted comparison covers all fields, so a field added here is compared without further
  // work, provided StateOf fills it.
  bool operator==(const PanelState&) const = default;
};

PanelState StateOf(const OpenWizard& w) {
  PanelState s;
  // The iterator visits all nodes in tree order, including those under collapsed branches, so a
  // lost, added or moved node changes the list.
  for (QTreeWidgetItemIterator it(w.Tree()); *it; ++it) s.tree.push_back((*it)->text(0).toStdString());
  s.current = w.Tree()->currentItem() ? w.Tree()->currentItem()->text(0).toStdString() : "";
  // Without an element form the name is empty, which lets the function run on tabs that have none.
  s.name = w.ListForm() ? w.ListForm()->edName->text().toStdString() : "";
  s.identifierRows = w.wizard->LIdentifierForm->RowCount();
  return s;
}

TEST_F(PanelsTest, PanelsUndockAndDockAgainWithoutLosingTheirState) {
  OpenWizard w("FourBar");
  w.Click(w.Node(3, "Rocker"));
  const PanelState before = StateOf(w);
  // These two checks make sure that the reference state has real content; otherwise two empty
  // states would compare equal and prove nothing.
  ASSERT_EQ(before.name, "Rocker");
  ASSERT_GT(before.identifierRows, 1);
  struct Case {
    QDockWidget* dock;
    Qt::DockWidgetArea area;
  };
  // The area of each case is used twice: the panel must start there and must return there after
  // floating.
  for (const Case& c : {Case{w.wizard->ExplorerForm, Qt::LeftDockWidgetArea},
                        Case{w.wizard->InspectorForm, Qt::RightDockWidgetArea},
                        Case{w.wizard->IdentifierDock, Qt::LeftDockWidgetArea}}) {
    SCOPED_TRACE(c.dock->objectName().toStdString());
    EXPECT_EQ(w.wizard->dockWidgetArea(c.dock), c.area);
    EXPECT_FALSE(c.dock->isFloating());
    // This is the object name Qt itself gives the float button in a dock's title bar, so the test
    // presses the same button as a user.
    auto* floatButton = c.dock->findChild<QAbstractButton*>("qt_dockwidget_floatbutton");
    ASSERT_NE(floatButton, nullptr);
    QTest::mouseClick(floatButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(c.dock->isFloating());
    EXPECT_TRUE(c.dock->isVisible());
    // The state is compared while the panel floats and again after it docks, so a loss in either
    // direction is noticed.
    EXPECT_EQ(StateOf(w), before);
    QTest::mouseClick(c.dock->findChild<QAbstractButton*>("qt_dockwidget_floatbutton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(c.dock->isFloating());
    EXPECT_EQ(w.wizard->dockWidgetArea(c.dock), c.area);
    EXPECT_EQ(StateOf(w), before);
  }
  // closing a panel only hides it; shown again it has kept its state
  QTest::mouseClick(w.wizard->ExplorerForm->findChild<QAbstractButton*>("qt_dockwidget_closebutton"), Qt::LeftButton);
  EXPECT_FALSE(w.wizard->ExplorerForm->isVisible());
  w.wizard->ExplorerForm->show();
  EXPECT_EQ(StateOf(w), before);
  // the editor still edits its element after the moves
  OpenWizard::TypeInto(w.ListForm()->edName, "Lever");
  // Rocker is the third body, index 2. The new name must reach the model, and its node must stay
  // the third child of the category.
  EXPECT_EQ(w.model->BodyList[2]->GetName(), "Lever");
  EXPECT_EQ(w.Node(3, "Lever"), w.Category(3)->child(2));
}

TEST_F(PanelsTest, ATreeOfAThousandNodesFloatsAndCannotDockLeft) {
  TempDir dir("qwbig");
  std::string text = "with main; version=70 ;\r\n";
  for (int i = 1; i <= 1000; ++i)
    text += "with body1; name=\"B" + std::to_string(i) + "\"; \r\n  m=1; ixx=1; ixy=0; ixz=0; iyy=1; iyz=0; izz=1; rcx=0; rcy=0; rcz=0; \r\n";
  // The model is generated as text: one header, 1000 bodies named B1 to B1000, and one end line.
  text += "with end;\r\n";
  std::filesystem::create_directories(dir.path + "/Big");
  // The model is named by its folder: the data goes into input.dat inside Big, while ReadFromFile
  // gets the folder's path.
  WriteFile(dir.path + "/Big/input.dat", text);
  TQWCADObject model;
  ASSERT_TRUE(model.ReadFromFile(dir.path + "/Big"));
  // Confirms that all bodies were read, as the floating tree below depends on the large count.
  ASSERT_EQ(model.BodyList.Count(), 1000);
  {
    // The inner block ends the wizard while the model it was given still exists.
    TQWWizardForm wizard;
    wizard.SetWizardProject(&model);
    EXPECT_TRUE(wizard.ExplorerForm->isFloating());
    EXPECT_EQ(wizard.ExplorerForm->allowedAreas(), Qt::NoDockWidgetArea);
    // Child 3 of the top node holds the bodies, the same number that Node and Category use for
    // them.
    EXPECT_EQ(wizard.ExplorerForm->ObjectView->topLevelItem(0)->child(3)->childCount(), 1000);
    // the property panel and the identifier list dock as usual
    EXPECT_FALSE(wizard.InspectorForm->isFloating());
    EXPECT_EQ(wizard.dockWidgetArea(wizard.InspectorForm), Qt::RightDockWidgetArea);
  }
}

TEST_F(PanelsTest, WindowListShowsEveryOpenWindowAndBringsTheClickedOneToTheFront) {
  OpenWizard first("FourBar");
  OpenWizard second("Faulty");
  TWindowListForm* list = TWindowRegistry::Instance().ShowWindowList();
  ASSERT_NE(list, nullptr);
  // Reads the list anew at each call, so the same helper serves before and after windows are
  // renamed or closed.
  auto captions = [list] {
    std::vector<std::string> r;
    for (int i = 0; i < list->ListView->count(); ++i) r.push_back(list->ListView->item(i)->text().toStdString());
    return r;
  };
  // The order matters: the list shows the windows in the order in which they were opened, so item
  // 0 is the first wizard.
  const std::vector<std::string> expected{first.wizard->windowTitle().toStdString(),
                                          second.wizard->windowTitle().toStdString()};
  EXPECT_EQ(captions(), expected);
  EXPECT_TRUE(Contains(expected[0], "FourBar"));
  // the wizards have no icon of their own: the default icon stands for them
  EXPECT_FALSE(list->ListView->item(0)->icon().isNull());
  // the same list again changes nothing
  list->SetWindows(TWindowRegistry::Instance().Windows());
  EXPECT_EQ(captions(), expected);

  // The second wizard is made active first; if the first one were already in front, the click on
  // its entry would prove nothing.
  ASSERT_TRUE(ShowActive(*second.wizard));
  QListWidgetItem* item = list->ListView->item(0);
  QTest::mouseClick(list->ListView->viewport(), Qt::LeftButton, {}, list->ListView->visualItemRect(item).center());
  QApplication::processEvents();
  // The window system activates a window with some delay, so the test waits instead of checking at
  // once.
  EXPECT_TRUE(QTest::qWaitForWindowActive(first.wizard.get()));
  EXPECT_EQ(QApplication::activeWindow(), first.wizard.get());

  // a new caption follows; a window that goes leaves the list
  first.wizard->SetObjectName("Renamed");
  EXPECT_EQ(list->ListView->item(0)->text().toStdString(), "Renamed");
  // Destroying the wizard must remove its entry by itself; the list is not told about it here.
  second.wizard.reset();
  EXPECT_EQ(captions(), std::vector<std::string>{"Renamed"});
  list->close();
  QApplication::processEvents();
}

TEST_F(PanelsTest, ScreenshotOfTheFourBarShowsTreeTabAndEditorValues) {
  OpenWizard w("FourBar");
  w.Click(w.Node(3, "Crank"));
  QApplication::processEvents();
  // grab draws the wizard with its child widgets into a picture, so the positions used below are
  // relative to the wizard's corner.
  const QImage shot = w.wizard->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  const std::string file = std::string(QW_BUILD_FOLDER) + "/wizard_fourbar.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(file)));
  EXPECT_TRUE(std::filesystem::exists(file));

  // what a person sees: the tree's nodes, the caption of the current tab,
  // and the editor's fields with the body's values
  QTreeWidget* tree = w.Tree();
  for (const char* n : {"Crank", "Coupler", "Rocker", "Drive", "Pin", "Knee", "Pivot"}) {
    // The initial picks the category: Crank, Coupler and Rocker are bodies under 3, the other four
    // names are joints under 4. A new name in the list has to fit this rule.
    QTreeWidgetItem* node = n[0] == 'C' || n[0] == 'R' ? w.Node(3, n) : w.Node(4, n);
    ASSERT_NE(node, nullptr) << n;
    const QRect r = tree->visualItemRect(node);
    EXPECT_FALSE(r.isEmpty()) << n;
    // The centre of the row must lie inside the viewport, so a node that exists but is scrolled
    // out of sight fails.
    EXPECT_TRUE(tree->viewport()->rect().contains(r.center())) << n;
  }
  EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "Crank");
  auto* tabs = w.Find<QTabBar>("TabControl");
  EXPECT_EQ(tabs->tabText(tabs->currentIndex()).toStdString(), GetResText(701));
  EXPECT_EQ(w.wizard->InspectorForm->windowTitle().toStdString(), GetResText(1375));
  EXPECT_EQ(w.ListForm()->edName->text().toStdString(), "Crank");
  EXPECT_TRUE(w.ListForm()->edName->isVisible());
  // The field shows the expression mc, not its value.
  EXPECT_EQ(w.Find<TQwEdit>("edMass")->text().toStdString(), "mc");
  EXPECT_TRUE(w.Find<TQwEdit>("edMass")->isVisible());

  // the pixels: the selected node is drawn highlighted, the name edit is not empty
  auto differs = [&](QWidget* widget) {
    // The widget's corner is translated into the wizard's coordinates, because the picture shows
    // the whole wizard.
    const QPoint origin = widget->mapTo(w.wizard.get(), QPoint(0, 0));
    const QRect r(origin, widget->size());
    // The pixel two steps inside the corner is the reference, and the scan leaves out a two pixel
    // margin, so a frame alone does not count as content. One pixel of another colour is enough.
    const QRgb first = shot.pixel(r.topLeft() + QPoint(2, 2));
    for (int y = r.top() + 2; y < r.bottom() - 2; ++y)
      for (int x = r.left() + 2; x < r.right() - 2; ++x)
        if (shot.pixel(x, y) != first) return true;
    return false;
  };
  EXPECT_TRUE(differs(w.ListForm()->edName));
  EXPECT_TRUE(differs(tree->viewport()));
}

}  // namespace
}  // namespace qw::test
