// The office files of the list panel read back by independent readers: the
// workbook by python's openpyxl (the values in their columns under their
// headers, one scatter chart whose series name those columns), the document
// by a small RTF reader here (the table's numbers and the picture's pixels).
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QAbstractItemView>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "results/forms/graph_window.h"
#include "results/forms/histogram_window.h"
#include "results/forms/office_export.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/graph_texts.h"
#include "results/graphs/standard_var_events.h"
#include "results/variable_info.h"
#include "results/variable_list.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/file_dialog_test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace officeexport {
namespace {

// Exports curves and bars to temporary .xlsx and .rtf files and compares what comes back with the
// arrays they were made from. In the window tests a fixture fills and shows a window, clicks and
// keys choose rows and a command, and a handler armed beforehand answers the dialog. Other tests
// pass TQWChartData records straight to the export functions. Workbooks return as JSON from a
// Python process, documents through ReadRtf. Numbers from files are mostly narrowed to float
// before comparing, because the curves store floats. Handlers must be armed before the action that
// opens their dialog.
constexpr TGraphColor kRed = 0x0000FF, kBlue = 0xFF0000;

// A shown window with two curves of different length, both selected, so a test can export at once.
// The window is declared last and therefore destroyed first, while the log capture and the
// temporary directory still exist.
struct OfficeExportTest : ::testing::Test {
  test::GuiLogCapture log;
  test::TempDir dir{"qwoffice"};
  std::unique_ptr<TQWFilterGraphs> w;
  void SetUp() override {
    test::GuiApp();
    LoadResFile(test::BinFolder() + "/qw.rsc");
    w = std::make_unique<TQWFilterGraphs>();
    w->resize(700, 450);
    ASSERT_TRUE(test::ShowActive(*w));
    w->LegendX = "t";
    // 40 points from 0 to 1.95 against 25 points from 0 to 2.4. Counts and steps both differ, so a
    // mixed-up column, range or abscissa shows in the checks; the cell ranges and row counts
    // expected further down follow from these two calls.
    Add("phi", 40, 0.05, kRed, [](double x) { return std::sin(4 * x); });
    Add("energy", 25, 0.1, kBlue, [](double x) { return 3 + x * x; });
    QTreeWidget* l = w->VarsList()->ListViewVars();
    // The click puts the list to use as a person would and selects the first row; Ctrl+A then
    // extends the selection to both. The selection decides what the export commands write, so a
    // test that wants one curve has to click its row again.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, l->visualItemRect(l->topLevelItem(0)).center());
    QTest::keyClick(l, Qt::Key_A, Qt::ControlModifier);
  }
  void Add(const std::string& name, int n, double h, TGraphColor c, double (*f)(double)) {
    // The variable is handed to the window and not deleted here. The abscissa is k * h, computed
    // in double; checks read the stored XValues back instead of computing it again, so rounding to
    // float cannot make them differ.
    auto* v = new TCustomGraphVar;
    v->SetName(name);
    for (int k = 0; k < n; ++k) v->Curve()->AddPoint(k * h, f(k * h));
    v->SetStatic(true);
    v->SetColor(c);
    w->AddGraphVar(v, false);
  }
  // the key pressed on the list, the path typed into the dialog and Enter
  void SaveWith(Qt::Key key, const std::string& path) {
    // Armed before the key press, because the press opens the dialog and returns after it has
    // closed. That is why callers can read the file right after SaveWith. The path is captured by
    // value for the handler.
    test::OnNextModal([path](QWidget* d) {
      auto* dlg = qobject_cast<QFileDialog*>(d);
      ASSERT_TRUE(dlg);
      EXPECT_TRUE(test::ShowActive(*dlg));
      // The keys must land in the dialog's file name field, so the focus widget is required to be
      // a line edit inside this dialog before anything is typed.
      auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      ASSERT_TRUE(edit && dlg->isAncestorOf(edit));
      // Clears a name the dialog may have suggested; otherwise the typed path would be joined to
      // it.
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      QTest::keyClicks(edit, QString::fromStdString(path));
      // An open completer popup would take the Return key for itself and the dialog would stay
      // open.
      if (edit->completer() && edit->completer()->popup()->isVisible()) edit->completer()->popup()->hide();
      QTest::keyClick(edit, Qt::Key_Return);
      QApplication::processEvents();
      // A dialog that did not accept the path is closed here, so the key press returns and the
      // test fails on its result instead of hanging.
      if (dlg->isVisible()) dlg->reject();
    });
    // A second save in the same test starts after a dialog has closed, which may have left the
    // window inactive; the shortcut works in the active window.
    if (!w->isActiveWindow()) {
      ASSERT_TRUE(test::ShowActive(*w));
    }
    QTest::keyClick(w->VarsList()->ListViewVars(), key, Qt::ControlModifier);
  }
};

// the workbook of the two curves in openpyxl: the values in their columns
// under their headers, the page margins, one scatter chart whose series name those columns
void ExpectWorkbookReadsBack(OfficeExportTest& t) {
  // The checks stand in a function of their own so that the plain test and the comma locale test
  // run the same ones. A failed ASSERT leaves this function, not the test that called it.
  auto& w = t.w;
  auto& dir = t.dir;
  const std::string f = dir.File("curves.xlsx");
  t.SaveWith(Qt::Key_E, f);
  QProcess py;
  // Debian's python, which the python3-openpyxl package serves
  py.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {"-c",
                       "import json,sys,openpyxl\n"
                       "wb=openpyxl.load_workbook(sys.argv[1])\n"
                       "ws=wb.worksheets[0]\n"
                       "cols=[[c.value for c in col] for col in ws.iter_cols(min_row=1,max_col=4)]\n"
                       "charts=[]\n"
                       "for ch in ws._charts:\n"
                       "  s=[{'name':(x.tx.strRef.f if x.tx and x.tx.strRef else (x.tx.v if x.tx else None)),"
                       "'x':x.xVal.numRef.f,'y':x.yVal.numRef.f} for x in ch.series]\n"
                       "  charts.append({'type':ch.tagname,'style':getattr(ch,'scatterStyle',None),'series':s})\n"
                       "m=ws.page_margins\n"
                       "margins=[m.left,m.right,m.top,m.bottom]\n"
                       "print(json.dumps({'sheet':ws.title,'cols':cols,'charts':charts,'margins':margins}))\n",
                       QString::fromStdString(f)});
  // A Python that cannot be started also ends up here, since waiting then returns false. A script
  // error, such as a missing openpyxl, shows as a nonzero exit code on the next line, with the
  // traceback as the message.
  ASSERT_TRUE(py.waitForFinished(60000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  const QJsonObject o = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
  const QJsonArray cols = o["cols"].toArray();
  ASSERT_EQ(cols.size(), 4);
  for (int i = 0; i < 2; ++i) {
    // Curve i owns the column pair 2i and 2i + 1: phi is in A and B, energy in C and D.
    const TCustomGraphVar* v = w->GetVar(i);
    const QJsonArray xs = cols[2 * i].toArray(), ys = cols[2 * i + 1].toArray();
    // the headers: the value caption over the abscissa, the series name (here the name) over the values
    EXPECT_EQ(xs[0].toString().toStdString(), GetGraphResText(30019));
    EXPECT_EQ(ys[0].toString().toStdString(), v->GetName());
    // Row 0 is the header, so value k is at k + 1. The loop ends with the curve's own points:
    // energy's columns are as long as phi's in the JSON, with nulls after its 25 values.
    for (size_t k = 0; k < v->XValues.size(); ++k) {
      // The cell is parsed as a double; narrowed to float it must equal the stored value exactly.
      // A writer that rounds to too few digits fails here.
      EXPECT_EQ(static_cast<float>(xs[static_cast<int>(k + 1)].toDouble()), v->XValues[k]);
      EXPECT_EQ(static_cast<float>(ys[static_cast<int>(k + 1)].toDouble()), v->YValues[k]);
    }
  }
  // the writer's default margins, in inches
  const QJsonArray margins = o["margins"].toArray();
  ASSERT_EQ(margins.size(), 4);
  EXPECT_EQ(margins[0].toDouble(), 0.7);
  EXPECT_EQ(margins[1].toDouble(), 0.7);
  EXPECT_EQ(margins[2].toDouble(), 0.75);
  EXPECT_EQ(margins[3].toDouble(), 0.75);
  const QJsonArray charts = o["charts"].toArray();
  ASSERT_EQ(charts.size(), 1);
  const QJsonObject chart = charts[0].toObject();
  EXPECT_EQ(chart["type"].toString(), "scatterChart");
  EXPECT_EQ(chart["style"].toString(), "smoothMarker");
  const QJsonArray series = chart["series"].toArray();
  ASSERT_EQ(series.size(), 2);
  const QString sheet = o["sheet"].toString();
  // The header takes row 1, so 40 points fill rows 2 to 41 and 25 points rows 2 to 26. The ranges
  // must end with each curve's own last point, not with the longer one's.
  EXPECT_EQ(series[0].toObject()["x"].toString(), sheet + "!$A$2:$A$41");
  EXPECT_EQ(series[0].toObject()["y"].toString(), sheet + "!$B$2:$B$41");
  EXPECT_EQ(series[1].toObject()["x"].toString(), sheet + "!$C$2:$C$26");
  EXPECT_EQ(series[1].toObject()["y"].toString(), sheet + "!$D$2:$D$26");
  // The script returns the formula when a series name is a cell reference and the text when it is
  // a literal. Getting "energy" therefore means that the name is stored in the chart as text.
  EXPECT_EQ(series[1].toObject()["name"].toString(), "energy");
}

TEST_F(OfficeExportTest, WorkbookOpensInOpenpyxlWithTheCurvesAndOneChart) { ExpectWorkbookReadsBack(*this); }

// the cells of the RTF table rows and the bytes of its PNG picture
struct TRtfRead {
  std::vector<std::vector<std::string>> rows;
  std::string png;
};

// Takes the text from each \trowd to the next \row as one table row and collects its cells, then
// decodes the first picture. It knows just the control words searched for here and is no general
// RTF parser: a change in how the writer orders them must be followed here. A row without its \row
// ends the scan.
TRtfRead ReadRtf(const std::string& rtf) {
  TRtfRead r;
  size_t at = 0;
  while ((at = rtf.find("\\trowd", at)) != std::string::npos) {
    const size_t end = rtf.find("\\row", at + 6);
    if (end == std::string::npos) break;
    std::vector<std::string> cells;
    const std::string row = rtf.substr(at, end - at);
    // Captures what stands between "\intbl " and "\cell", which may be nothing: the empty cells
    // after a shorter curve's end must still count as cells. Text containing a backslash does not
    // match, so escaped characters in a cell would make it disappear from the row.
    static const std::regex cell(R"(\\intbl ([^\\]*)\\cell)");
    for (auto m = std::sregex_iterator(row.begin(), row.end(), cell); m != std::sregex_iterator(); ++m)
      cells.push_back((*m)[1]);
    r.rows.push_back(cells);
    at = end + 4;
  }
  const size_t pict = rtf.find("\\pngblip");
  if (pict != std::string::npos) {
    // Digits are looked for after the first blank or line break, because letters of the control
    // words, such as the b in \pngblip, would pass as hex. If there is none, k is npos, the loop
    // does not run and png stays empty.
    size_t k = rtf.find_first_of("\r\n ", pict);
    for (; k < rtf.size() && rtf[k] != '}'; ++k) {
      if (!std::isxdigit(static_cast<unsigned char>(rtf[k]))) continue;
      // Two digits make a byte, and the inner ++k consumes the second: "89504e47" becomes 0x89, P,
      // N, G. Line breaks are skipped between pairs; a pair split by one would be misread.
      const char hi = rtf[k], lo = rtf[++k];
      r.png += static_cast<char>(std::stoi(std::string{hi, lo}, nullptr, 16));
    }
  }
  return r;
}

// a cell's number read with "." whatever the locale; NaN when it is none
double Number(const std::string& cell) {
  double v = 0;
  // NaN equals nothing, not even itself, so an unreadable cell fails the EXPECT_EQ it is used in
  // rather than passing as 0.
  return TryStrToFloat(cell, v) ? v : std::nan("");
}

// the document of the two curves: its table's numbers and its picture's curves
void ExpectDocumentReadsBack(OfficeExportTest& t) {
  auto& w = t.w;
  const std::string f = t.dir.File("curves.rtf");
  t.SaveWith(Qt::Key_W, f);
  const std::string rtf = test::ReadFile(f);
  ASSERT_EQ(rtf.substr(0, 6), "{\\rtf1");
  const TRtfRead r = ReadRtf(rtf);
  // The header and one row for each point of the longer curve: 1 + 40.
  ASSERT_EQ(r.rows.size(), 41u);
  EXPECT_EQ(r.rows[0], (std::vector<std::string>{"X", "phi", "energy"}));
  const TCustomGraphVar* a = w->GetVar(0);
  const TCustomGraphVar* b = w->GetVar(1);
  // The table has a single X column, filled from the first curve, and the second curve's values go
  // in by point index. Row k = 10 thus holds X 0.5 and energy 4, although energy reaches 4 at its
  // own x of 1.0. Rows from k = 25 on have an empty third cell.
  for (size_t k = 0; k < 40; ++k) {
    ASSERT_EQ(r.rows[k + 1].size(), 3u);
    EXPECT_EQ(static_cast<float>(Number(r.rows[k + 1][0])), a->XValues[k]) << r.rows[k + 1][0];
    EXPECT_EQ(static_cast<float>(Number(r.rows[k + 1][1])), a->YValues[k]) << r.rows[k + 1][1];
    if (k < 25) {
      EXPECT_EQ(static_cast<float>(Number(r.rows[k + 1][2])), b->YValues[k]) << r.rows[k + 1][2];
    } else {
      EXPECT_EQ(r.rows[k + 1][2], "");
    }
  }
  QImage im;
  // Decoding proves more than the presence of a picture: a lost or shifted hex digit would break
  // the PNG.
  ASSERT_TRUE(im.loadFromData(reinterpret_cast<const uchar*>(r.png.data()), static_cast<int>(r.png.size()), "PNG"));
  EXPECT_EQ(im.size(), QSize(800, 400));
  // both curves are drawn in their colours
  EXPECT_GT(test::Find(im, static_cast<int32_t>(kRed)).count, 50);
  // The colour constants keep red in the low byte and blue in the high one. The check asks for a
  // fair number of pixels in the curve's colour and says nothing about the shape drawn.
  EXPECT_GT(test::Find(im, static_cast<int32_t>(kBlue)).count, 50);
}

TEST_F(OfficeExportTest, DocumentHoldsTheTableAndThePicture) { ExpectDocumentReadsBack(*this); }

// the columns of the first sheet as openpyxl reads them
QJsonArray WorkbookColumns(const std::string& f) {
  // No column limit is passed, so the result is as wide as the sheet itself and a caller can check
  // by its size that nothing else was written. ReadWorkbook, in contrast, pads to the width asked
  // for.
  QProcess py;
  py.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
           {"-c",
            "import json,sys,openpyxl\n"
            "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
            "print(json.dumps([[c.value for c in col] for col in ws.iter_cols(min_row=1)]))\n",
            QString::fromStdString(f)});
  // A function that returns a value cannot use ASSERT, so after a failure an empty array goes back
  // and the caller's size check stops the test.
  EXPECT_TRUE(py.waitForFinished(60000));
  EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(py.readAllStandardOutput()).array();
}

// a curve of a run's result files, cut by the ruler to [0.5, 1.5]: the
// workbook holds its stored pairs in the interval (bounds included) under
// "name - comment", the document the curve's own pairs in the interval
TEST_F(OfficeExportTest, TheRulerIntervalCutsTheStoredValuesOfAFileModeCurve) {
  // the description and the transposed values of nine output times 0, 0.25, ... 2
  TVariableList l;
  // This description goes into the .tgr file; the second one below, with the same type, number and
  // names, goes to the curve. The two must agree for the curve to stand for the stored variable.
  auto d0 = std::make_unique<TVariableInfo>();
  d0->v_type = 4;
  d0->v_nr = 1997;
  d0->v_ident = "zeta";
  d0->v_comment = "the stored one";
  l.Pages[0]->AddVariable(std::move(d0));
  const std::string tgr = dir.File("run.tgr");
  test::WriteFile(tgr, JoinLinesCRLF(l.SaveToLines()) + "\r\n");
  std::vector<float> t, y;
  for (int k = 0; k <= 8; ++k) {
    t.push_back(0.25f * static_cast<float>(k));
    y.push_back(std::cos(0.7f * static_cast<float>(k)) * 10.0f);
  }
  // The nine times come first as raw 4-byte floats, then the nine values: 72 bytes, with the
  // values starting at byte 36. The file shares its base name with run.tgr, which is the one path
  // the curve is given.
  std::string bytes;
  for (const auto* b : {&t, &y})
    for (float f : *b) bytes.append(reinterpret_cast<const char*>(&f), 4);
  test::WriteFile(dir.File("run.sgr"), bytes);
  auto* stored = new TCustomGraphVar;
  SetStandardVarEvents(*stored);
  auto d = std::make_unique<TVariableInfo>();
  d->v_type = 4;
  d->v_nr = 1997;
  d->v_ident = "zeta";
  d->v_comment = "the stored one";
  d->v_FileMode = true;
  d->v_Files = {tgr};
  d->v_FileIndex = 1;
  d->v_FileVarTotal = 1;
  stored->SetData(std::make_unique<TElementData>(std::move(d)));
  w->AddGraphVar(stored, false);
  // Without file mode the curve would have no stored values to cut, and the checks below would
  // test something else.
  ASSERT_TRUE(stored->FileMode());
  w->SetUseFilter(true);
  w->SetFilter_Min(0.5);
  w->SetFilter_Max(1.5);
  // A reference to the shared default options, changed in place for this export and put back from
  // the copy right after it. A failed ASSERT inside SaveWith returns just from there, so the
  // restoring line is still reached.
  TXLSOptions& o = DefaultXLSOptions();
  const TXLSOptions before = o;
  o.xlsName = true;
  o.xlsComment = true;
  // the stored curve's row alone selected
  QTreeWidget* lv = w->VarsList()->ListViewVars();
  ASSERT_EQ(lv->topLevelItemCount(), 3);
  // A plain click replaces the fixture's selection of both curves, which leaves two columns to
  // expect in the workbook.
  QTest::mouseClick(lv->viewport(), Qt::LeftButton, Qt::NoModifier, lv->visualItemRect(lv->topLevelItem(2)).center());
  const std::string f = dir.File("stored.xlsx");
  SaveWith(Qt::Key_E, f);
  o = before;
  const QJsonArray cols = WorkbookColumns(f);
  ASSERT_EQ(cols.size(), 2);
  const QJsonArray xs = cols[0].toArray(), ys = cols[1].toArray();
  EXPECT_EQ(xs[0].toString().toStdString(), GetGraphResText(30019));
  EXPECT_EQ(ys[0].toString().toStdString(), "zeta - the stored one");
  // A header and the five times 0.5, 0.75, 1, 1.25 and 1.5, which are k = 2 to 6. Multiples of
  // 0.25 are exact in binary, so the bounds compare equal without rounding trouble.
  ASSERT_EQ(xs.size(), 6);
  ASSERT_EQ(ys.size(), 6);
  // Output time k = 2 is the first kept and sits in row 1 under the header, hence k - 1.
  for (int k = 2; k <= 6; ++k) {
    EXPECT_EQ(static_cast<float>(xs[k - 1].toDouble()), t[static_cast<size_t>(k)]);
    EXPECT_EQ(static_cast<float>(ys[k - 1].toDouble()), y[static_cast<size_t>(k)]);
  }
  // the document of the first curve: its pairs with x in [0.5, 1.5] (0.05 apart: 21 of them)
  QTest::mouseClick(lv->viewport(), Qt::LeftButton, Qt::NoModifier, lv->visualItemRect(lv->topLevelItem(0)).center());
  const std::string doc = dir.File("cut.rtf");
  SaveWith(Qt::Key_W, doc);
  const TRtfRead r = ReadRtf(test::ReadFile(doc));
  const TCustomGraphVar* a = w->GetVar(0);
  // The expected pairs are picked from the stored floats with the same inclusive bounds instead of
  // being counted by hand. The two size checks then make sure that the interval kept something and
  // also dropped something of the 40 points.
  std::vector<std::pair<float, float>> want;
  for (size_t k = 0; k < a->XValues.size(); ++k)
    if (0.5 <= a->XValues[k] && a->XValues[k] <= 1.5) want.emplace_back(a->XValues[k], a->YValues[k]);
  ASSERT_GT(want.size(), 10u);
  ASSERT_LT(want.size(), a->XValues.size());
  ASSERT_EQ(r.rows.size(), want.size() + 1);
  EXPECT_EQ(r.rows[0], (std::vector<std::string>{"X", "phi"}));
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(static_cast<float>(Number(r.rows[k + 1][0])), want[k].first);
    EXPECT_EQ(static_cast<float>(Number(r.rows[k + 1][1])), want[k].second);
  }
}

// a user whose locale writes "0,05" gets the same files: numbers with "."
TEST_F(OfficeExportTest, WorkbookAndDocumentUnderACommaLocaleReadBack) {
  // Both exports run under the comma locale in the same window, one after the other. A number
  // written as "0,05" would not come back as the stored value, neither as a workbook cell nor
  // through Number.
  test::InLocaleProcess(test::kCommaLocale, [this] {
    ExpectWorkbookReadsBack(*this);
    ExpectDocumentReadsBack(*this);
  });
}

TEST_F(OfficeExportTest, NothingToExportAndUnwritableFiles) {
  std::string err;
  // With no curves the call must fail and give a reason in err.
  EXPECT_FALSE(ExportChartDataToExcel({}, "", "", "", DefaultXLSOptions(), 0, 0, dir.File("none.xlsx"), &err));
  EXPECT_FALSE(err.empty());
  TSingleArray x{0, 1}, y{1, 2};
  // The record holds pointers to the arrays and not the points themselves, so x and y must outlive
  // the calls. The data is valid here, which leaves the directory that does not exist as the cause
  // of both failures.
  TQWChartData c;
  c.x = &x;
  c.y = &y;
  EXPECT_FALSE(ExportChartDataToExcel({c}, "", "", "", DefaultXLSOptions(), 0, 0, dir.File("no/such/dir/a.xlsx"), &err));
  EXPECT_FALSE(ExportToWordChart({c}, "", "", "", dir.File("no/such/dir/a.rtf"), &err));
}

// the workbook as openpyxl reads it: every column's values and every chart's kind and series
QJsonObject ReadWorkbook(const std::string& f, int maxCol) {
  // A sheet narrower than maxCol is filled up with columns of nulls, so the number of columns
  // returned follows from the argument. Callers find out what was written by looking at the cells.
  // The script's ref gives null for parts a series lacks: a column chart has no x and y
  // references, a scatter chart no val.
  QProcess py;
  py.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {"-c",
                       "import json,sys,openpyxl\n"
                       "wb=openpyxl.load_workbook(sys.argv[1])\n"
                       "ws=wb.worksheets[0]\n"
                       "cols=[[c.value for c in col] for col in ws.iter_cols(min_row=1,max_col=int(sys.argv[2]))]\n"
                       "def ref(r):\n"
                       "  return r.numRef.f if r is not None and r.numRef is not None else None\n"
                       "charts=[]\n"
                       "for ch in ws._charts:\n"
                       "  s=[{'name':(x.tx.strRef.f if x.tx and x.tx.strRef else (x.tx.v if x.tx else None)),"
                       "'x':ref(x.xVal),'y':ref(x.yVal),'val':ref(x.val)} for x in ch.series]\n"
                       "  charts.append({'type':ch.tagname,'dir':getattr(ch,'barDir',None),'series':s})\n"
                       "print(json.dumps({'sheet':ws.title,'cols':cols,'charts':charts}))\n",
                       QString::fromStdString(f), QString::number(maxCol)});
  EXPECT_TRUE(py.waitForFinished(120000));
  EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

// the limit question answered with one of its buttons; text gets the question
void AnswerLimit(const char* button, std::string* text = nullptr, bool* thinOutOffered = nullptr) {
  // This just arms the answer; the export call that follows opens the question. The pointers are
  // copied into the handler, so the variables behind them must live until that call has returned.
  test::OnNextModal([=](QWidget* d) {
    ASSERT_EQ(d->objectName(), "ExelLimitForm");
    if (text) *text = d->findChild<QLabel*>("Label1")->text().toStdString();
    if (thinOutOffered) *thinOutOffered = d->findChild<QPushButton*>("btnThinOut")->isEnabled();
    auto* b = d->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
  });
}

// the template road: the template itself cannot be filled, its limits hold
TEST_F(OfficeExportTest, TemplateRoadThinsOutCutsOffOrCancelsLongCurves) {
  // Naming a template file selects this road; the file does not exist in the temporary directory,
  // and the export still has to produce a workbook.
  TXLSOptions o;
  o.xlsTemplateFile = dir.File("templates/template1.xls");
  TSingleArray lx, ly, sx{0.5f}, sy{2.5f}, px{0, 1, 2}, py{4, 5, 6};
  // One point more than the 32000 named in the question, so this curve alone brings the question
  // up. The abscissa grows steadily while the values repeat after 97 points, so a wrong step shows
  // in the x column.
  for (int k = 0; k < 32001; ++k) {
    lx.push_back(static_cast<float>(k) * 0.001f);
    ly.push_back(static_cast<float>(k % 97));
  }
  std::vector<TQWChartData> data(3);
  const TSingleArray* xs[] = {&lx, &sx, &px};
  const TSingleArray* ys[] = {&ly, &sy, &py};
  const char* names[] = {"long", "single", "short"};
  for (int i = 0; i < 3; ++i) {
    data[i].x = xs[i];
    data[i].y = ys[i];
    data[i].TitleX = "t";
    data[i].TitleY = std::string("y ") + names[i];
    data[i].SeriesName = names[i];
  }
  // step is the distance between the source points written, count the number of rows expected
  // under the header. Thinning rounds down: 32001 / 2 gives 16000 rows, the last from source point
  // 31998.
  struct Case {
    const char* button;
    size_t step, count;
  };
  // 32001 points: every second one (16000), or the first 31991
  for (const Case& c : {Case{"btnThinOut", 2, 16000}, Case{"btnCut", 1, 31991}}) {
    SCOPED_TRACE(c.button);
    const std::string f = dir.File(std::string(c.button) + ".xlsx");
    std::string question, err;
    AnswerLimit(c.button, &question);
    ASSERT_TRUE(ExportChartDataToExcel(data, "T", "", "", o, 0, 0, f, &err)) << err;
    EXPECT_NE(question.find("32000"), std::string::npos) << question;
    const QJsonObject wb = ReadWorkbook(f, 6);
    const QJsonArray cols = wb["cols"].toArray();
    ASSERT_EQ(cols.size(), 6);
    const QJsonArray x0 = cols[0].toArray(), y0 = cols[1].toArray();
    EXPECT_EQ(x0[0].toString(), "t");
    EXPECT_EQ(y0[0].toString(), "y long");
    size_t values = 0;
    // Counts down to the first empty cell, since a column can be longer than its values.
    for (int r = 1; r < x0.size() && !x0[r].isNull(); ++r) ++values;
    ASSERT_EQ(values, c.count);
    // A sample of the rows: with step 2, row j = 997 must hold source point 1994. The count above
    // has already fixed the length.
    for (size_t j = 0; j < c.count; j += 997) {
      EXPECT_EQ(static_cast<float>(x0[static_cast<int>(j + 1)].toDouble()), lx[j * c.step]) << j;
      EXPECT_EQ(static_cast<float>(y0[static_cast<int>(j + 1)].toDouble()), ly[j * c.step]) << j;
    }
    // the single point is written, but gets no series
    EXPECT_EQ(cols[3].toArray()[1].toDouble(), 2.5);
    const QJsonArray charts = wb["charts"].toArray();
    ASSERT_EQ(charts.size(), 1);
    const QJsonArray series = charts[0].toObject()["series"].toArray();
    // Columns go by curve and series by what can be drawn. The second curve keeps columns C and D
    // without a series, so the second series is the third curve and still refers to column E, rows
    // 2 to 4 for its three points.
    ASSERT_EQ(series.size(), 2);
    const QString sheet = wb["sheet"].toString();
    EXPECT_EQ(series[0].toObject()["y"].toString(), sheet + "!$B$2:$B$" + QString::number(c.count + 1));
    EXPECT_EQ(series[1].toObject()["name"].toString(), "short");
    EXPECT_EQ(series[1].toObject()["x"].toString(), sheet + "!$E$2:$E$4");
  }
  // cancelled: no file and nothing to report
  std::string err = "x";
  // The third button cancels. err starts as "x" so that finding it empty proves the export cleared
  // it: false with an empty err is how a caller tells a cancel from a failure.
  AnswerLimit("Button3");
  EXPECT_FALSE(ExportChartDataToExcel(data, "T", "", "", o, 0, 0, dir.File("cancelled.xlsx"), &err));
  EXPECT_TRUE(err.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("cancelled.xlsx")));
  // the rule of the written points at its edges
  EXPECT_EQ(OfficeRowsOf(31991, true).Count, 31991u);
  EXPECT_EQ(OfficeRowsOf(31992, false).Count, 31991u);
  // 63979 points still fit with step 2, giving 63979 / 2 = 31989 rows; one point more raises the
  // step to 3. At 31991 points nothing is left out even when thinning is asked for.
  EXPECT_EQ(OfficeRowsOf(63979, true).Step, 2u);
  EXPECT_EQ(OfficeRowsOf(63979, true).Count, 31989u);
  EXPECT_EQ(OfficeRowsOf(63980, true).Step, 3u);
  EXPECT_EQ(OfficeRowsOf(0, true).Count, 0u);
}

// more curves than a chart takes: thinning is no answer there
TEST_F(OfficeExportTest, TemplateRoadCutsTheCurvesAboveTheSeriesLimit) {
  TXLSOptions o;
  o.xlsTemplateFile = dir.File("template1.xls");
  TSingleArray x{0, 1}, y{1, 2};
  // 130 curves of two points each, sharing one pair of arrays: far below the point limit, so the
  // number of curves alone raises the question.
  std::vector<TQWChartData> data(130);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i].x = &x;
    data[i].y = &y;
    data[i].SeriesName = "c" + std::to_string(i);
  }
  // Starts as true, so the false expected below must have come from the dialog's disabled button.
  bool thinOut = true;
  AnswerLimit("btnCut", nullptr, &thinOut);
  std::string err;
  const std::string f = dir.File("many.xlsx");
  ASSERT_TRUE(ExportChartDataToExcel(data, "", "", "", o, 0, 0, f, &err)) << err;
  EXPECT_FALSE(thinOut);
  // 130 curves take up to 260 columns; 300 covers them.
  const QJsonObject wb = ReadWorkbook(f, 300);
  const QJsonArray series = wb["charts"].toArray()[0].toObject()["series"].toArray();
  // The first 128 curves get a series, c0 to c127, and the last two do not.
  EXPECT_EQ(series.size(), 128);
  EXPECT_EQ(series[127].toObject()["name"].toString(), "c127");
}

// the histogram: one column of values per item, a column chart of values only
TEST_F(OfficeExportTest, HistogramWorkbookHasItsValuesAndOneColumnChart) {
  TXLSOptions o;
  o.xlsTitle = true;
  TSingleArray zero{0}, a{3.5f}, b{-1.25f}, none;
  std::vector<TQWChartData> data(3);
  // The initializers go by position, so a member added to TQWChartData before the last one shifts
  // or breaks these three records. The last two are the x and y arrays; the third item points both
  // at an empty one.
  data[0] = {0, "", true, 0, 0, "", "Force", "Force", 0, &zero, &a};
  data[1] = {0, "", true, 0, 0, "", "Moment", "Moment", 0, &zero, &b};
  data[2] = {0, "", true, 0, 0, "", "Empty", "Empty", 0, &none, &none};
  std::string err;
  const std::string f = dir.File("histogram.xlsx");
  ASSERT_TRUE(ExportHistogramToExcel(data, "Loads", "", "", o, f, &err)) << err;
  const QJsonObject wb = ReadWorkbook(f, 3);
  const QJsonArray cols = wb["cols"].toArray();
  ASSERT_EQ(cols.size(), 3);
  EXPECT_EQ(cols[0].toArray()[0].toString(), "Force");
  EXPECT_EQ(cols[0].toArray()[1].toDouble(), 3.5);
  EXPECT_EQ(cols[1].toArray()[0].toString(), "Moment");
  EXPECT_EQ(cols[1].toArray()[1].toDouble(), -1.25);
  EXPECT_EQ(cols[2].toArray()[0].toString(), "Empty");
  // The empty item keeps its header but has no value, which reads as either a short column or a
  // null. It gets no series either, as the count of two below shows.
  EXPECT_TRUE(cols[2].toArray().size() < 2 || cols[2].toArray()[1].isNull());
  const QJsonArray charts = wb["charts"].toArray();
  ASSERT_EQ(charts.size(), 1);
  EXPECT_EQ(charts[0].toObject()["type"].toString(), "barChart");
  EXPECT_EQ(charts[0].toObject()["dir"].toString(), "col");
  const QJsonArray series = charts[0].toObject()["series"].toArray();
  ASSERT_EQ(series.size(), 2);
  const QString sheet = wb["sheet"].toString();
  // Unlike the curve workbook, no abscissa columns are written: item i is in column i, and its
  // series refers to the single cell in row 2.
  EXPECT_EQ(series[0].toObject()["val"].toString(), sheet + "!$A$2");
  EXPECT_EQ(series[1].toObject()["val"].toString(), sheet + "!$B$2");
  EXPECT_EQ(series[1].toObject()["name"].toString(), "Moment");
}


// the bar chart's workbook command as a person gives it: bars selected in the
// list, its menu, the file dialog; the workbook holds each selected bar's
// last value under the header the export options give it
struct BarChartWorkbook : ::testing::Test {
  test::GuiLogCapture log;
  test::TempDir dir{"qwhistxls"};
  std::unique_ptr<THistogramForm> w;
  // Copied before the test body runs and written back in TearDown, which runs after a failed
  // ASSERT too. Without it the header options set by one test would reach the tests that follow.
  TXLSOptions saved = DefaultXLSOptions();
  void SetUp() override {
    test::GuiApp();
    LoadResFile(test::BinFolder() + "/qw.rsc");
    w = std::make_unique<THistogramForm>();
    w->resize(700, 420);
    w->SetGraphCaption("Loads");
    ASSERT_TRUE(test::ShowActive(*w));
  }
  void TearDown() override { DefaultXLSOptions() = saved; }
  // Adds a bar whose values are recorded 0.1 apart, after the window has taken it. The export uses
  // the last one, so {1, 2, 3.5} must give 3.5; an empty list leaves a bar without a value.
  THistogramVar* Bar(const std::string& name, const std::string& comment, const std::vector<float>& values) {
    auto* v = new THistogramVar;
    v->SetName(name);
    v->SetComment(comment);
    w->AddHistogramVar(v, true);
    for (size_t i = 0; i < values.size(); ++i) v->AddXY(0.1f * static_cast<float>(i), values[i]);
    return v;
  }
  // rows clicked, the first plainly, the others with Ctrl
  void Select(std::initializer_list<int> rows) {
    // The first click has no modifier and so drops an earlier selection; the Ctrl clicks add to
    // it.
    QTreeWidget* l = w->lvVariables;
    bool first = true;
    for (int r : rows) {
      QTest::mouseClick(l->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                        l->visualItemRect(l->topLevelItem(r)).center());
      first = false;
    }
  }
  // the list's menu opened by a right click and its workbook item clicked
  void ChooseWorkbookItem() {
    QTreeWidget* l = w->lvVariables;
    // The menu event is sent to the viewport directly, with the position both in the viewport's
    // and in screen coordinates. Row 0 must exist, as its rectangle gives the point.
    const QPoint at = l->visualItemRect(l->topLevelItem(0)).center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, l->viewport()->mapToGlobal(at));
    QApplication::sendEvent(l->viewport(), &e);
    // The item's place in the menu is used for the click, so the menu has to be on screen first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->pmVarList->isVisible(); }));
    ASSERT_TRUE(w->miCopyAsExcelDiagram->isEnabled());
    QTest::mouseClick(w->pmVarList, Qt::LeftButton, {}, w->pmVarList->actionGeometry(w->miCopyAsExcelDiagram).center());
    QCoreApplication::processEvents();
  }
};

TEST_F(BarChartWorkbook, TheSelectedBarsLastValuesGoUnderTheirNames) {
  Bar("Fx", "force", {1.0f, 2.0f, 3.5f});
  Bar("Mz", "moment", {-0.5f, -1.25f});
  Bar("phi", "angle", {0.25f});
  Select({0, 1});
  // Two header options lead to the header texts and the second series' name. An empty series1
  // means that the name is not checked for that case.
  struct Case {
    bool name, comment;
    const char *head0, *head1, *series1;
  };
  const Case cases[] = {
      {true, true, "Fx - force", "Mz - moment", "Mz - moment"},
      {false, true, "force", "moment", "moment"},
      // the name alone names no series: the header falls back to the name
      {true, false, "Fx", "Mz", ""},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head0);
    DefaultXLSOptions().xlsName = c.name;
    DefaultXLSOptions().xlsComment = c.comment;
    // A new file name for each case; otherwise the wait below would be satisfied by the file of
    // the case before.
    const std::string f = dir.File("bars" + std::to_string(k++) + ".xlsx");
    test::OnNextModal([f](QWidget* d) {
      auto* dlg = qobject_cast<QFileDialog*>(d);
      ASSERT_TRUE(dlg);
      test::TypeIntoFileDialog(dlg, f);
    });
    ChooseWorkbookItem();
    // Waits both for the file and for the dialog to be gone, so the next case does not start with
    // a modal window still open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(f) && !QApplication::activeModalWidget(); }));
    const QJsonObject wb = ReadWorkbook(f, 3);
    const QJsonArray cols = wb["cols"].toArray();
    ASSERT_EQ(cols.size(), 3);
    EXPECT_EQ(cols[0].toArray()[0].toString(), c.head0);
    EXPECT_EQ(cols[0].toArray()[1].toDouble(), 3.5);
    EXPECT_EQ(cols[1].toArray()[0].toString(), c.head1);
    EXPECT_EQ(cols[1].toArray()[1].toDouble(), -1.25);
    // the unselected bar is not written
    for (const QJsonValue& cell : cols[2].toArray()) EXPECT_TRUE(cell.isNull());
    const QJsonArray charts = wb["charts"].toArray();
    ASSERT_EQ(charts.size(), 1);
    EXPECT_EQ(charts[0].toObject()["type"].toString(), "barChart");
    const QJsonArray series = charts[0].toObject()["series"].toArray();
    ASSERT_EQ(series.size(), 2);
    const QString sheet = wb["sheet"].toString();
    EXPECT_EQ(series[0].toObject()["val"].toString(), sheet + "!$A$2");
    EXPECT_EQ(series[1].toObject()["val"].toString(), sheet + "!$B$2");
    if (*c.series1) {
      EXPECT_EQ(series[1].toObject()["name"].toString(), c.series1);
    }
  }
  // a record's x is the one 0 of a bar, its axis title the value's text
  std::vector<TSingleArray> values;
  // The records hold pointers to arrays, and values, which the call receives by reference, is
  // declared before them and outlives them.
  const std::vector<TQWChartData> data = w->ExcelChartData(values);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(*data[1].x, TSingleArray{0.0f});
  EXPECT_EQ(data[1].TitleX, GetGraphResText(30019));
}

TEST_F(BarChartWorkbook, ASelectedBarWithoutValuesExportsNothing) {
  Bar("Fx", "force", {1.0f, 2.0f});
  Bar("empty", "", {});
  Select({0, 1});
  std::vector<TSingleArray> values;
  // One selected bar without a value empties the whole result, although the other bar has values
  // to give.
  EXPECT_TRUE(w->ExcelChartData(values).empty());
  // no file dialog opens: one that did is closed again and counted
  auto asked = std::make_shared<bool>(false);
  // If a dialog did open, the menu click would wait inside it until this timer closes it and sets
  // the flag. Otherwise the click returns at once and the timer is still pending at the end; w is
  // its context, so it is dropped with the window. The flag is shared so the handler holds its own
  // reference.
  QTimer::singleShot(1500, w.get(), [asked] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      *asked = true;
      d->reject();
    }
  });
  ChooseWorkbookItem();
  EXPECT_FALSE(*asked);
  // Also rules out a file written without asking for a name.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
  // nothing selected: the item is disabled
  w->lvVariables->clearSelection();
  QTreeWidget* l = w->lvVariables;
  const QPoint at = l->visualItemRect(l->topLevelItem(0)).center();
  QContextMenuEvent e(QContextMenuEvent::Mouse, at, l->viewport()->mapToGlobal(at));
  QApplication::sendEvent(l->viewport(), &e);
  // sendEvent returns after the event was handled, so the item's state can be read without
  // waiting.
  EXPECT_FALSE(w->miCopyAsExcelDiagram->isEnabled());
  // Closes the menu opened by the event, so that it does not stay up when the window is destroyed.
  w->pmVarList->hide();
}

}  // namespace
}  // namespace officeexport
}  // namespace qw
