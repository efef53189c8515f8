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
#include <QTreeWidget>

#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "results/forms/graph_window.h"
#include "results/forms/office_export.h"
#include "results/forms/var_graphs.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace officeexport {
namespace {

constexpr TGraphColor kRed = 0x0000FF, kBlue = 0xFF0000;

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
    Add("phi", 40, 0.05, kRed, [](double x) { return std::sin(4 * x); });
    Add("energy", 25, 0.1, kBlue, [](double x) { return 3 + x * x; });
    QTreeWidget* l = w->VarsList()->ListViewVars();
    QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, l->visualItemRect(l->topLevelItem(0)).center());
    QTest::keyClick(l, Qt::Key_A, Qt::ControlModifier);
  }
  void Add(const std::string& name, int n, double h, TGraphColor c, double (*f)(double)) {
    auto* v = new TCustomGraphVar;
    v->SetName(name);
    for (int k = 0; k < n; ++k) v->Curve()->AddPoint(k * h, f(k * h));
    v->SetStatic(true);
    v->SetColor(c);
    w->AddGraphVar(v, false);
  }
  // the key pressed on the list, the path typed into the dialog and Enter
  void SaveWith(Qt::Key key, const std::string& path) {
    test::OnNextModal([path](QWidget* d) {
      auto* dlg = qobject_cast<QFileDialog*>(d);
      ASSERT_TRUE(dlg);
      EXPECT_TRUE(test::ShowActive(*dlg));
      auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      ASSERT_TRUE(edit && dlg->isAncestorOf(edit));
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      QTest::keyClicks(edit, QString::fromStdString(path));
      if (edit->completer() && edit->completer()->popup()->isVisible()) edit->completer()->popup()->hide();
      QTest::keyClick(edit, Qt::Key_Return);
      QApplication::processEvents();
      if (dlg->isVisible()) dlg->reject();
    });
    if (!w->isActiveWindow()) {
      ASSERT_TRUE(test::ShowActive(*w));
    }
    QTest::keyClick(w->VarsList()->ListViewVars(), key, Qt::ControlModifier);
  }
};

TEST_F(OfficeExportTest, WorkbookOpensInOpenpyxlWithTheCurvesAndOneChart) {
  const std::string f = dir.File("curves.xlsx");
  SaveWith(Qt::Key_E, f);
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
                       "print(json.dumps({'sheet':ws.title,'cols':cols,'charts':charts}))\n",
                       QString::fromStdString(f)});
  ASSERT_TRUE(py.waitForFinished(60000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  const QJsonObject o = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
  const QJsonArray cols = o["cols"].toArray();
  ASSERT_EQ(cols.size(), 4);
  for (int i = 0; i < 2; ++i) {
    const TCustomGraphVar* v = w->GetVar(i);
    const QJsonArray xs = cols[2 * i].toArray(), ys = cols[2 * i + 1].toArray();
    EXPECT_EQ(xs[0].toString(), "t");
    EXPECT_EQ(ys[0].toString().toStdString(), v->Caption());
    for (size_t k = 0; k < v->XValues.size(); ++k) {
      EXPECT_EQ(static_cast<float>(xs[static_cast<int>(k + 1)].toDouble()), v->XValues[k]);
      EXPECT_EQ(static_cast<float>(ys[static_cast<int>(k + 1)].toDouble()), v->YValues[k]);
    }
  }
  const QJsonArray charts = o["charts"].toArray();
  ASSERT_EQ(charts.size(), 1);
  const QJsonObject chart = charts[0].toObject();
  EXPECT_EQ(chart["type"].toString(), "scatterChart");
  EXPECT_EQ(chart["style"].toString(), "smoothMarker");
  const QJsonArray series = chart["series"].toArray();
  ASSERT_EQ(series.size(), 2);
  const QString sheet = o["sheet"].toString();
  EXPECT_EQ(series[0].toObject()["x"].toString(), sheet + "!$A$2:$A$41");
  EXPECT_EQ(series[0].toObject()["y"].toString(), sheet + "!$B$2:$B$41");
  EXPECT_EQ(series[1].toObject()["x"].toString(), sheet + "!$C$2:$C$26");
  EXPECT_EQ(series[1].toObject()["y"].toString(), sheet + "!$D$2:$D$26");
  EXPECT_EQ(series[1].toObject()["name"].toString(), "energy");
}

// the cells of the RTF table rows and the bytes of its PNG picture
struct TRtfRead {
  std::vector<std::vector<std::string>> rows;
  std::string png;
};

TRtfRead ReadRtf(const std::string& rtf) {
  TRtfRead r;
  size_t at = 0;
  while ((at = rtf.find("\\trowd", at)) != std::string::npos) {
    const size_t end = rtf.find("\\row", at + 6);
    if (end == std::string::npos) break;
    std::vector<std::string> cells;
    const std::string row = rtf.substr(at, end - at);
    static const std::regex cell(R"(\\intbl ([^\\]*)\\cell)");
    for (auto m = std::sregex_iterator(row.begin(), row.end(), cell); m != std::sregex_iterator(); ++m)
      cells.push_back((*m)[1]);
    r.rows.push_back(cells);
    at = end + 4;
  }
  const size_t pict = rtf.find("\\pngblip");
  if (pict != std::string::npos) {
    size_t k = rtf.find_first_of("\r\n ", pict);
    for (; k < rtf.size() && rtf[k] != '}'; ++k) {
      if (!std::isxdigit(static_cast<unsigned char>(rtf[k]))) continue;
      const char hi = rtf[k], lo = rtf[++k];
      r.png += static_cast<char>(std::stoi(std::string{hi, lo}, nullptr, 16));
    }
  }
  return r;
}

TEST_F(OfficeExportTest, DocumentHoldsTheTableAndThePicture) {
  const std::string f = dir.File("curves.rtf");
  SaveWith(Qt::Key_W, f);
  const std::string rtf = test::ReadFile(f);
  ASSERT_EQ(rtf.substr(0, 6), "{\\rtf1");
  const TRtfRead r = ReadRtf(rtf);
  ASSERT_EQ(r.rows.size(), 41u);
  EXPECT_EQ(r.rows[0], (std::vector<std::string>{"t", "phi", "energy"}));
  const TCustomGraphVar* a = w->GetVar(0);
  const TCustomGraphVar* b = w->GetVar(1);
  for (size_t k = 0; k < 40; ++k) {
    ASSERT_EQ(r.rows[k + 1].size(), 3u);
    EXPECT_EQ(std::stof(r.rows[k + 1][0]), a->XValues[k]);
    EXPECT_EQ(std::stof(r.rows[k + 1][1]), a->YValues[k]);
    if (k < 25) {
      EXPECT_EQ(std::stof(r.rows[k + 1][2]), b->YValues[k]);
    } else {
      EXPECT_EQ(r.rows[k + 1][2], "");
    }
  }
  QImage im;
  ASSERT_TRUE(im.loadFromData(reinterpret_cast<const uchar*>(r.png.data()), static_cast<int>(r.png.size()), "PNG"));
  EXPECT_EQ(im.size(), QSize(800, 400));
  // both curves are drawn in their colours
  EXPECT_GT(test::Find(im, static_cast<int32_t>(kRed)).count, 50);
  EXPECT_GT(test::Find(im, static_cast<int32_t>(kBlue)).count, 50);
}

TEST_F(OfficeExportTest, NothingToExportAndUnwritableFiles) {
  std::string err;
  EXPECT_FALSE(ExportChartDataToExcel({}, "", "", "", DefaultXLSOptions(), 0, 0, dir.File("none.xlsx"), &err));
  EXPECT_FALSE(err.empty());
  TSingleArray x{0, 1}, y{1, 2};
  TQWChartData c;
  c.x = &x;
  c.y = &y;
  EXPECT_FALSE(ExportChartDataToExcel({c}, "", "", "", DefaultXLSOptions(), 0, 0, dir.File("no/such/dir/a.xlsx"), &err));
  EXPECT_FALSE(ExportToWordChart({c}, "", "", "", dir.File("no/such/dir/a.rtf"), &err));
}

}  // namespace
}  // namespace officeexport
}  // namespace qw
