// The list panel's files driven from its menu as a person would: each export
// chosen in its file dialog is read back by the import of the same kind into
// another window with the same values; the CSV opens in python's csv reader;
// broken tables keep what they can and say which lines were skipped; the
// RPC III import goes through the conversion dialog.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "results/forms/list_panel_files.h"
#include "results/forms/rpc_convert_form.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/graph_texts.h"
#include "results/rpc_data.h"
#include "results/variable_info.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/file_dialog_test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace panelfiles {
namespace {

// a path typed into the file dialog d as a person types it
void TypeIntoFileDialog(QWidget* d, const std::string& path) {
  auto* dlg = qobject_cast<QFileDialog*>(d);
  ASSERT_TRUE(dlg);
  test::TypeIntoFileDialog(dlg, path);
}

// act on the next modal window of kind T (a closing dialog before it, still
// the active modal one on some displays, is waited out)
template <class T>
void OnNextModalOf(std::function<void(T*)> act) {
  // The handler serves one window, so a window of another kind makes it arm itself again with the
  // same act. The lambda holds act by value because it runs after this call has returned.
  test::OnNextModal([act](QWidget* m) {
    if (auto* t = qobject_cast<T*>(m)) {
      act(t);
      return;
    }
    OnNextModalOf<T>(act);
  });
}

// A struct, so that its members are public: the free functions below take the fixture by reference
// and use its windows, folder and menu helpers.
struct PanelFilesTest : ::testing::Test {
  test::GuiLogCapture log;
  test::TempDir dir{"qwpanelfiles"};
  void SetUp() override {
    test::GuiApp();
    LoadResFile(test::BinFolder() + "/qw.rsc");
  }
  std::unique_ptr<TQWFilterGraphs> Window() {
    auto w = std::make_unique<TQWFilterGraphs>();
    w->resize(700, 450);
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and so does not
    // compile in a function that returns one.
    EXPECT_TRUE(test::ShowActive(*w));
    QCoreApplication::processEvents();
    return w;
  }
  // a static curve y = f(x) over n points of step h
  static TCustomGraphVar* Curve(TQWVarGraphs& w, const std::string& name, int n, double h, double (*f)(double),
                                bool dynamic = false) {
    // The points, name and comment are all set before the variable is handed to the window. A
    // dynamic curve gets element data whose v_ident is its name; any other curve is marked static
    // instead, and the .tgr export below depends on that difference.
    auto* v = new TCustomGraphVar;
    if (dynamic) {
      auto vi = std::make_unique<TVariableInfo>();
      vi->v_ident = name;
      v->SetData(std::make_unique<TElementData>(std::move(vi)));
    }
    v->SetName(name);
    v->SetComment("about " + name);
    // Each abscissa is k * h, not a running sum, so curves made with the same n and h have
    // bit-identical abscissas. The text export with a common abscissa relies on this.
    for (int k = 0; k < n; ++k) v->Curve()->AddPoint(k * h, f(k * h));
    if (!dynamic) v->SetStatic(true);
    w.AddGraphVar(v, true);
    return v;
  }
  static void SelectAll(TQWVarGraphs& w) {
    QTreeWidget* l = w.VarsList()->ListViewVars();
    // The click gives the list the keyboard focus, so that Ctrl+A and a later Ctrl+C reach it. At
    // least one variable must have been added before, as the click needs a first row.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, l->visualItemRect(l->topLevelItem(0)).center());
    QTest::keyClick(l, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::processEvents();
  }
  // Items are found by object name, so the caption shown in the menu does not matter. A missing
  // item is reported here and returned as null, which the caller has to check before use.
  static QAction* Item(TQWVarGraphs& w, const char* name) {
    for (QAction* a : w.VarsList()->pmVarList()->actions())
      if (a->objectName() == name) return a;
    ADD_FAILURE() << "no menu item " << name;
    return nullptr;
  }
  // the menu item chosen, the path typed into its file dialog and Enter
  void Run(TQWVarGraphs& w, const char* item, const std::string& path) {
    // The handler is armed before the trigger, because trigger() comes back only when the file
    // dialog has closed; after that the callers read the file or the variables at once.
    test::OnNextModal([path](QWidget* d) { TypeIntoFileDialog(d, path); });
    QAction* a = Item(w, item);
    ASSERT_TRUE(a);
    a->trigger();
  }
  static void ExpectSameCurves(const TQWVarGraphs& a, const TQWVarGraphs& b, bool sameX = true) {
    // A differing count ends this helper before GetVar could be asked for an index that one window
    // lacks. That ends only the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
    // well.
    ASSERT_EQ(a.VarCount(), b.VarCount());
    for (int i = 0; i < a.VarCount(); ++i) {
      SCOPED_TRACE(i);
      if (sameX) {
        EXPECT_EQ(a.GetVar(i)->XValues, b.GetVar(i)->XValues);
      }
      // The float vectors are compared exactly, so a file with too few digits to restore a value
      // fails.
      EXPECT_EQ(a.GetVar(i)->YValues, b.GetVar(i)->YValues);
    }
  }
};

// Sevenths here and thirds in the next function give values without a short decimal form, so lost
// digits show up in the comparison.
double Sine(double x) { return std::sin(3 * x) * 1.0e3 / 7.0; }
double Quad(double x) { return x * x - 1.0 / 3.0; }
// The values start at 1.25e-21 for x = 0; numbers written with a fixed count of decimals would
// come back as zero.
double Tiny(double x) { return 1.0e-20 * (x + 0.125); }

// the text export of three curves read back by the text import; a common
// abscissa makes one table (read as many columns), different ones a block
// per variable (read as two columns each)
void ExpectTextFilesReadBack(PanelFilesTest& t) {
  for (bool common : {true, false}) {
    SCOPED_TRACE(common);
    auto w = t.Window();
    PanelFilesTest::Curve(*w, "s", 40, 0.05, Sine);
    // In the second pass the curves have 40, 25 and 3 points and q has a step of 0.1, so neither
    // length nor abscissa can be shared.
    PanelFilesTest::Curve(*w, "q", common ? 40 : 25, common ? 0.05 : 0.1, Quad);
    PanelFilesTest::Curve(*w, "t", common ? 40 : 3, 0.05, Tiny);
    PanelFilesTest::SelectAll(*w);
    const std::string f = t.dir.File(common ? "common.txt" : "blocks.txt");
    t.Run(*w, "miCopyToTextFile", f);
    const std::string text = test::ReadFile(f);
    // Checked before the line end is looked at: for an empty text size() - 2 would wrap round and
    // substr would throw.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    auto back = t.Window();
    t.Run(*back, "miReadFromTxt", f);
    ASSERT_NO_FATAL_FAILURE(PanelFilesTest::ExpectSameCurves(*w, *back));
    if (!common) {
      // Variable 1 is the middle block of three, so a heading attached to the wrong block would
      // show as "s" or "t".
      EXPECT_EQ(back->GetVar(1)->GetName(), "q");
      EXPECT_EQ(back->GetVar(1)->GetComment(), "about q");
    }
  }
}

// the CSV export of two curves of different lengths in python's csv reader:
// every row's fields as floats, "x y x y" per row
void ExpectCsvInPythonsReader(PanelFilesTest& t) {
  auto w = t.Window();
  PanelFilesTest::Curve(*w, "s", 20, 0.1, Sine);
  PanelFilesTest::Curve(*w, "q", 12, 0.25, Quad);
  PanelFilesTest::SelectAll(*w);
  const std::string f = t.dir.File("curves.csv");
  test::OnNextModal([f](QWidget* d) { TypeIntoFileDialog(d, f); });
  ASSERT_TRUE(w->VarsList()->miCopyToCSVFileClick());
  QProcess py;
  // The script skips the heading row, drops empty fields and prints the rest with repr, which
  // keeps every digit of the double. A field that is not a number makes float() raise, and the
  // exit code is then not 0.
  py.start("python3", {"-c",
                       "import csv,sys\n"
                       "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
                       "for r in rows[1:]:\n"
                       "  print(' '.join(repr(float(v)) for v in r if v!=''))\n",
                       QString::fromStdString(f)});
  ASSERT_TRUE(py.waitForFinished(30000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  const QStringList rows = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  // One row per point of the longer curve: 20 and not 12.
  ASSERT_EQ(rows.size(), 20);
  for (int k = 0; k < rows.size(); ++k) {
    const QStringList v = rows[k].split(' ');
    ASSERT_EQ(v.size(), 4);
    // The text is parsed as a double and narrowed to float, the type the curve stores, so that
    // equality can be asked for.
    EXPECT_EQ(static_cast<float>(v[0].toDouble()), w->GetVar(0)->XValues[static_cast<size_t>(k)]);
    EXPECT_EQ(static_cast<float>(v[1].toDouble()), w->GetVar(0)->YValues[static_cast<size_t>(k)]);
    if (k < 12) {
      EXPECT_EQ(static_cast<float>(v[2].toDouble()), w->GetVar(1)->XValues[static_cast<size_t>(k)]);
      EXPECT_EQ(static_cast<float>(v[3].toDouble()), w->GetVar(1)->YValues[static_cast<size_t>(k)]);
    } else {
      // Past its 12 points the shorter curve is filled up with zeros. Blank fields would have been
      // dropped by the script and left two values in the row instead of four.
      EXPECT_EQ(v[2].toDouble(), 0.0);
    }
  }
}

TEST_F(PanelFilesTest, TextFilesReadBackToTheSameValues) { ExpectTextFilesReadBack(*this); }

TEST_F(PanelFilesTest, ClipboardTableReadsBackAsATextFile) {
  auto w = Window();
  // the clipboard's header lines are comments by the window's prefix
  w->CommentPrefix = "#";
  Curve(*w, "s", 30, 0.1, Sine);
  Curve(*w, "q", 30, 0.1, Quad);
  SelectAll(*w);
  // Emptied first, so that text left from earlier cannot pass for the copied table.
  QApplication::clipboard()->clear();
  QTest::keyClick(w->VarsList()->ListViewVars(), Qt::Key_C, Qt::ControlModifier);
  const std::string clip = QApplication::clipboard()->text().toStdString();
  ASSERT_FALSE(clip.empty());
  // Looks for a number in exponent form, with four exponent digits, followed directly by a tab as
  // the column separator.
  EXPECT_NE(clip.find("E+0000\t"), std::string::npos) << clip.substr(0, 200);
  const std::string f = dir.File("clip.txt");
  test::WriteFile(f, clip);
  EXPECT_EQ(clip.substr(0, 1), "#");
  auto back = Window();
  // The reading window needs the same prefix as the writing one, as this is how it knows the
  // heading lines from data.
  back->CommentPrefix = "#";
  Run(*back, "miReadFromTxt", f);
  ASSERT_NO_FATAL_FAILURE(ExpectSameCurves(*w, *back));
}

TEST_F(PanelFilesTest, CsvOpensInPythonsReaderWithTheSameNumbers) { ExpectCsvInPythonsReader(*this); }

// a user whose locale writes "0,5" gets the same files: numbers with "."
TEST_F(PanelFilesTest, TextAndCsvFilesUnderACommaLocaleReadBack) {
  // A decimal comma would show in both checks: in the CSV an unquoted "0,5" splits into two
  // fields, so a row no longer has four values.
  test::InLocaleProcess(test::kCommaLocale, [this] {
    ExpectTextFilesReadBack(*this);
    ExpectCsvInPythonsReader(*this);
  });
}

TEST_F(PanelFilesTest, WayFilesAndTheirGroups) {
  auto w = Window();
  Curve(*w, "s", 50, 0.02, Sine);
  SelectAll(*w);
  const std::string way = dir.File("rail.way");
  Run(*w, "miCopyToWaytFile", way);
  // 32-bit little-endian floats, nothing else
  const std::string bytes = test::ReadFile(way);
  // 50 points of 4 bytes each make 200; a header or stored abscissas would make the file longer.
  ASSERT_EQ(bytes.size(), 200u);
  float third = 0;
  // Value 2 starts at byte 2 * 4 = 8. It is copied out with memcpy because the bytes of a string
  // need not be aligned for a float.
  std::memcpy(&third, bytes.data() + 8, 4);
  EXPECT_EQ(third, w->GetVar(0)->YValues[2]);

  auto back = Window();
  Run(*back, "miReadFromWay", way);
  ASSERT_EQ(back->VarCount(), 1);
  EXPECT_EQ(back->GetVar(0)->YValues, w->GetVar(0)->YValues);
  // The file holds no abscissa, so the import makes its own: point 10 lies at 1.0, a step of 0.1,
  // while the exported curve had 0.2 there.
  EXPECT_FLOAT_EQ(back->GetVar(0)->XValues[10], 1.0f);
  EXPECT_EQ(back->GetVar(0)->GetName(), GetResText(115106) + "rail.way");

  // a group of four: two found (one by a path relative to the group), one
  // missing, one empty line
  const std::string tig = dir.File("group.tig");
  // The first two lines lead to the same file, once by its full path and once relative to the
  // group, and each gives a variable of its own.
  test::WriteFile(tig, way + "\r\nrail.way\r\n" + dir.File("gone.way") + "\r\n\r\n");
  auto group = Window();
  log.lines.clear();
  Run(*group, "miReadFromTIG", tig);
  EXPECT_EQ(group->VarCount(), 2);
  bool told = false;
  for (const std::string& l : log.lines) told = told || l.find("File not found " + dir.File("gone.way")) != std::string::npos;
  EXPECT_TRUE(told);
}

TEST_F(PanelFilesTest, ResultFilePairOfTheDynamicVariables) {
  auto w = Window();
  TCustomGraphVar* a = Curve(*w, "phi", 16, 0.5, Sine, true);
  TCustomGraphVar* b = Curve(*w, "energy", 16, 0.5, Quad, true);
  Curve(*w, "static", 16, 0.5, Tiny);
  // nothing dynamic selected: told so, nothing written
  QTreeWidget* l = w->VarsList()->ListViewVars();
  // Row 2 is the static curve, added last; a plain click selects it alone.
  QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, l->visualItemRect(l->topLevelItem(2)).center());
  log.lines.clear();
  // No dialog handler is armed here, as the message is expected in place of a file dialog.
  Item(*w, "miCopyToTgrFile")->trigger();
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find(GetGraphResText(30018)), std::string::npos);

  SelectAll(*w);
  const std::string tgr = dir.File("copy.tgr");
  Run(*w, "miCopyToTgrFile", tgr);
  const std::string text = test::ReadFile(tgr);
  EXPECT_EQ(text.substr(0, 5), "var\r\n");
  EXPECT_NE(text.find("with end;\r\n"), std::string::npos);
  // records of the abscissa and one float per dynamic variable
  const std::string igr = test::ReadFile(dir.File("copy.igr"));
  // 16 records of 3 floats of 4 bytes, 192 in all. The static curve is selected too but adds
  // nothing. Only the .tgr path was typed; the .igr lies beside it under the same base name.
  ASSERT_EQ(igr.size(), 16u * 3 * 4);
  for (size_t k = 0; k < 16; ++k) {
    float r[3];
    // Record k starts at byte k * 12 and holds the abscissa, phi and energy, in the order in which
    // the variables were added.
    std::memcpy(r, igr.data() + k * 12, 12);
    EXPECT_EQ(r[0], a->XValues[k]);
    EXPECT_EQ(r[1], a->YValues[k]);
    EXPECT_EQ(r[2], b->YValues[k]);
  }
}

TEST_F(PanelFilesTest, BrokenTablesKeepWhatIsReadableAndSayWhatWasSkipped) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::vector<float>> y;  // per variable
    const char* skipped;
  };
  const Case cases[] = {
      {"two columns", "% name=a\r\n0 1\r\n0.5 x\r\n1 2\r\nnonsense\r\n2 3\r\n", {{1, 2, 3}}, "3, 5"},
      {"two blocks", "0 1\r\n1 y2\r\n\r\n0 5\r\n1 6\r\n", {{1}, {5, 6}}, "2"},
      {"many columns", "0 1 10\r\n1 2\r\n2 3 30\r\n3 x 40\r\n4 5 50 60\r\n", {{1, 3}, {10, 30}}, "2, 4, 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = dir.File("broken.txt");
    test::WriteFile(f, c.text);
    auto w = Window();
    log.lines.clear();
    Run(*w, "miReadFromTxt", f);
    // The count has to be right before the variables are indexed below.
    ASSERT_EQ(w->VarCount(), static_cast<int>(c.y.size()));
    for (size_t i = 0; i < c.y.size(); ++i) EXPECT_EQ(w->GetVar(static_cast<int>(i))->YValues, c.y[i]);
    bool told = false;
    for (const std::string& line : log.lines) told = told || (line.find("broken.txt") != std::string::npos && line.find(c.skipped) != std::string::npos);
    EXPECT_TRUE(told) << (log.lines.empty() ? "" : log.lines.back());
  }
}

// an RPC III file of two channels: lbf at scale 0.5, and a unit of its own
std::string RpcTwoChannels(std::vector<int16_t>& a, std::vector<int16_t>& b, const char* dataType = "SHORT_INTEGER") {
  std::vector<std::pair<std::string, std::string>> e = {
      {"FORMAT", "BINARY_IEEE_LITTLE_END"}, {"NUM_HEADER_BLOCKS", "4"}, {"NUM_PARAMS", "16"},
      {"FILE_TYPE", "TIME_HISTORY"},        {"DELTA_T", "0.01"},         {"CHANNELS", "2"},
      {"DATA_TYPE", dataType},              {"FRAMES", "2"},             {"PTS_PER_FRAME", "256"},
      {"PTS_PER_GROUP", "256"},             {"DESC.CHAN_1", "Force"},    {"UNITS.CHAN_1", "lbf"},
      {"SCALE.CHAN_1", "0.5"},              {"DESC.CHAN_2", "Travel"},   {"UNITS.CHAN_2", "furlong"},
      {"SCALE.CHAN_2", "0.001"}};
  // Each entry takes 128 bytes, 32 for the keyword and 96 for the value, so the 16 entries fill
  // the 4 blocks of 512 exactly. Another entry needs more blocks here, and NUM_HEADER_BLOCKS and
  // NUM_PARAMS changed to match. The zeros end each text.
  std::string out(4 * 512, '\0');
  for (size_t i = 0; i < e.size(); ++i) {
    out.replace(i * 128, e[i].first.size(), e[i].first);
    out.replace(i * 128 + 32, e[i].second.size(), e[i].second);
  }
  a.clear();
  b.clear();
  for (int k = 0; k < 512; ++k) {
    // Runs from -16000 to 15171, within 16 bits and through both signs. The other channel falls
    // with a different slope, so swapped channels or groups would be noticed.
    a.push_back(static_cast<int16_t>(k * 61 - 16000));
    b.push_back(static_cast<int16_t>(20000 - k * 7));
  }
  // The samples go group by group: 256 of the first channel, 256 of the second, then the next 256
  // of each.
  for (int g = 0; g < 2; ++g)
    for (const auto* ch : {&a, &b})
      for (int k = g * 256; k < g * 256 + 256; ++k) {
        // Made unsigned before it is split, low byte first: -16000 is 0xC180 and is written as
        // 0x80, 0xC1.
        const uint16_t u = static_cast<uint16_t>((*ch)[static_cast<size_t>(k)]);
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
      }
  return out;
}

TEST_F(PanelFilesTest, RpcImportThroughTheConversionDialog) {
  std::vector<int16_t> a, b;
  const std::string f = dir.File("drive.rsp");
  test::WriteFile(f, RpcTwoChannels(a, b));
  struct Case {
    bool convert;
    // The whole factor from raw sample to curve value, the channel's scale times the conversion:
    // 0.5 * 4.448222 = 2.224111 for the first channel. Without conversion only the scale is left.
    double factorA, factorB;
  };
  for (const Case c : {Case{true, 0.5 * 4.448222, 0.001 * 2.5}, Case{false, 0.5, 0.001}}) {
    SCOPED_TRACE(c.convert);
    auto w = Window();
    bool formSeen = false;
    // The handler for the conversion dialog is armed inside this one, before the path is typed,
    // because accepting the path brings that dialog up. Capturing by reference works since the
    // trigger below returns after both dialogs have closed.
    test::OnNextModal([&](QWidget* d) {
      // the conversion dialog comes next
      OnNextModalOf<TRPCConvertForm>([&](TRPCConvertForm* form) {
        formSeen = true;
        QTableWidget* g = form->sgConversion;
        EXPECT_TRUE(test::ShowActive(*form));
        ASSERT_EQ(g->rowCount(), 2);
        EXPECT_EQ(g->item(0, 1)->text().toStdString(), ConvSIDescription(LBFtoN));
        EXPECT_EQ(g->item(0, 2)->text(), "4.448222");
        // A unit without a known conversion has a locked factor until the user's own conversion is
        // chosen from the menu.
        EXPECT_FALSE(g->item(1, 2)->flags() & Qt::ItemIsEditable);
        // a right click on the conversion of row 2 opens the menu there
        QTest::mouseClick(g->viewport(), Qt::RightButton, Qt::NoModifier, g->visualItemRect(g->item(1, 1)).center());
        ASSERT_TRUE(form->pmConversion->isVisible());
        // MenuRow counts from 0 and tells the menu action which row to change, so it is checked
        // before the action is triggered.
        EXPECT_EQ(form->MenuRow, 1);
        form->pmConversion->actions().at(UserConv)->trigger();
        // Triggering an action from code does not close the popup, and an open one would take the
        // keys meant for the cell.
        form->pmConversion->hide();
        EXPECT_TRUE(g->item(1, 2)->flags() & Qt::ItemIsEditable);
        // the factor typed into its cell
        EXPECT_TRUE(test::ShowActive(*form));
        g->setFocus();
        g->setCurrentCell(1, 2);
        QTest::keyClick(g, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        if (!editor || editor == g) {
          ADD_FAILURE() << "no cell editor has the focus";
          // Without an editor the dialog has to be closed from here, or its modal loop would go on
          // and the test would hang.
          form->done(mrCancel);
          return;
        }
        // With the old text selected, the typed factor replaces it instead of being added to it.
        if (auto* le = qobject_cast<QLineEdit*>(editor)) le->selectAll();
        QTest::keyClicks(editor, "2.5");
        QTest::keyClick(editor, Qt::Key_Return);
        // The box starts out checked, so one click turns the conversion off. The factor has been
        // typed by then and must have no effect.
        if (!c.convert) QTest::mouseClick(form->cbUseConvertion, Qt::LeftButton);
        QTest::mouseClick(form->btnOK, Qt::LeftButton);
      });
      TypeIntoFileDialog(d, f);
    });
    Item(*w, "miRSP")->trigger();
    // The checks on the dialog sit inside a handler; without this flag a dialog that failed to
    // appear would leave them silently unrun.
    EXPECT_TRUE(formSeen);
    ASSERT_EQ(w->VarCount(), 2);
    EXPECT_EQ(w->GetVar(0)->GetName(), c.convert ? "Force, N (lbf)" : "Force, lbf");
    ASSERT_EQ(w->GetVar(0)->YValues.size(), 512u);
    ASSERT_EQ(w->GetVar(1)->YValues.size(), 512u);
    for (size_t k = 0; k < 512; ++k) {
      EXPECT_FLOAT_EQ(w->GetVar(0)->XValues[k], static_cast<float>(k * 0.01));
      // Compared with a tolerance of a few float steps, as the product may be rounded differently
      // when the factors are multiplied in another order.
      EXPECT_FLOAT_EQ(w->GetVar(0)->YValues[k], static_cast<float>(a[k] * c.factorA));
      EXPECT_FLOAT_EQ(w->GetVar(1)->YValues[k], static_cast<float>(b[k] * c.factorB));
    }
  }
}

TEST_F(PanelFilesTest, RpcFilesThatCannotBeReadLoadNothing) {
  std::vector<int16_t> a, b;
  const std::string floating = dir.File("float.rsp");
  test::WriteFile(floating, RpcTwoChannels(a, b, "FLOATING_POINT"));
  const std::string shortData = dir.File("short.rsp");
  const std::string whole = RpcTwoChannels(a, b);
  // The 512 bytes cut off are the last group of the second channel, 256 samples of 2 bytes, while
  // the header still promises them.
  test::WriteFile(shortData, whole.substr(0, whole.size() - 512));
  for (const std::string& f : {floating, shortData}) {
    auto w = Window();
    log.lines.clear();
    // ImportRPCFile is given the path directly, so no file dialog comes first and the first modal
    // window must be the conversion dialog.
    test::OnNextModal([](QWidget* m) {
      auto* form = qobject_cast<TRPCConvertForm*>(m);
      ASSERT_TRUE(form);
      QTest::mouseClick(form->btnOK, Qt::LeftButton);
    });
    EXPECT_EQ(ImportRPCFile(*w, f, w.get()), 0);
    EXPECT_EQ(w->VarCount(), 0);
    ASSERT_FALSE(log.lines.empty());
    // The last message has to name the file that failed.
    EXPECT_NE(log.lines.back().find(f), std::string::npos) << log.lines.back();
  }
  // Close: nothing read
  auto w = Window();
  test::OnNextModal([](QWidget* m) {
    auto* form = qobject_cast<TRPCConvertForm*>(m);
    ASSERT_TRUE(form);
    QTest::mouseClick(form->btnClose, Qt::LeftButton);
  });
  // The file is complete and readable, so the 0 returned below comes from the Close button alone.
  test::WriteFile(dir.File("drive.rsp"), whole);
  EXPECT_EQ(ImportRPCFile(*w, dir.File("drive.rsp"), w.get()), 0);
}

}  // namespace
}  // namespace panelfiles
}  // namespace qw
