/*
 * Turns curves into an ".xlsx" workbook through libxlsxwriter, or into an ".rtf" document built as
 * one string. The workbook exports share one course: settle how many points of a curve are
 * written, open a TOfficeBook, fill the columns, add the chart, close. Those point counts go both
 * to the cell writing and to the chart ranges, so the two must stay in step. A book that
 * OfficeOpen has opened must reach OfficeClose, which writes the temporary file and renames it to
 * the target. The document export uses no book: it draws its own picture and writes the finished
 * text in one go.
 */
#include "results/forms/office_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <xlsxwriter.h>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "modeltext/error_code_messages.h"
#include "platform/files.h"
#include "results/forms/graph_window.h"

namespace qw {

namespace {

// The chart ranges name the sheet by this text, so the worksheet and the series must both take it
// from here.
constexpr const char* kOfficeSheet = "Sheet1";

// The points usable of a curve: a missing array counts as no points, and of two unequal arrays the
// shorter decides. Loops bounded by this count need no null test of their own.
size_t OfficeCount(const TQWChartData& d) {
  if (!d.x || !d.y) return 0;
  return std::min(d.x->size(), d.y->size());
}

// a temporary file beside the target, put in place whole
std::string OfficeTempName(const std::string& FileName) { return FileName + ".part"; }

// Returns false so that a caller can report and leave in one statement; a null Error drops the
// text.
bool OfficeFail(std::string* Error, const std::string& why) {
  if (Error) *Error = why;
  return false;
}

// the text of an RTF group: \, { and } escaped, other characters as \uN?
std::string RtfText(const std::string& utf8) {
  std::string out;
  const QString q = QString::fromStdString(utf8);
  for (const QChar c : q) {
    const ushort u = c.unicode();
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u >= 32 && u < 128) {
      out += static_cast<char>(u);
    } else {
      out += "\\u" + std::to_string(static_cast<int16_t>(u)) + "?";
    }
  }
  return out;
}

// Nine significant digits are enough to tell any two 32-bit floats apart; 0.1 held as such a float
// prints as 0.100000001.
std::string OfficeNum(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// the graph: every curve as a polyline in its colour over the common range
QByteArray OfficeGraphPng(const std::vector<TQWChartData>& Data, int W, int H) {
  QImage im(W, H, QImage::Format_RGB32);
  im.fill(Qt::white);
  // The range starts inside out (from plus to minus infinity), so the first finite point sets all
  // four bounds. When there is none, x0 stays above x1 and the test below leaves an empty frame.
  double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
  for (const TQWChartData& d : Data)
    for (size_t k = 0; k < OfficeCount(d); ++k) {
      const double x = (*d.x)[k], y = (*d.y)[k];
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  QPainter p(&im);
  // The margins leave room for the numbers under the frame: for 800 x 400 the frame is 730 x 350
  // with its corner at 50, 20.
  const QRect field(50, 20, W - 70, H - 50);
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(field);
  if (x0 <= x1 && y0 <= y1) {
    // A range of zero width would divide by zero in px and py. It is widened upwards, so a curve
    // constant at 5 gets the range 5 to 6 and runs along the bottom edge.
    if (x1 == x0) x1 = x0 + 1;
    if (y1 == y0) y1 = y0 + 1;
    auto px = [&](double x) { return field.left() + (x - x0) / (x1 - x0) * field.width(); };
    // Pixel rows grow downwards, so y is measured up from the bottom edge.
    auto py = [&](double y) { return field.bottom() - (y - y0) / (y1 - y0) * field.height(); };
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const TQWChartData& d : Data) {
      QPainterPath path;
      // False while the next finite point must start a new piece. A point that is not finite
      // leaves a gap in the curve instead of joining its neighbours.
      bool open = false;
      for (size_t k = 0; k < OfficeCount(d); ++k) {
        const double x = (*d.x)[k], y = (*d.y)[k];
        if (!std::isfinite(x) || !std::isfinite(y)) {
          open = false;
          continue;
        }
        if (open) path.lineTo(px(x), py(y));
        else path.moveTo(px(x), py(y));
        open = true;
      }
      p.setPen(QPen(ToQColor(d.Color), 2));
      p.drawPath(path);
    }
    p.setPen(Qt::black);
    p.drawText(QRect(0, field.bottom() + 4, 100, 20), Qt::AlignLeft, QString::fromStdString(OfficeNum(x0)));
    p.drawText(QRect(W - 120, field.bottom() + 4, 110, 20), Qt::AlignRight, QString::fromStdString(OfficeNum(x1)));
  }
  // The painter has to let go of the image before the image is read for saving.
  p.end();
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  im.save(&buf, "PNG");
  return png;
}

}  // namespace

// Hands out a reference, so changes made through it stay. The local instance serves only while
// there are no simulator options to take them from; it is separate, and what is set in it does not
// pass over to theirs.
TXLSOptions& DefaultXLSOptions() {
  static TXLSOptions own;
  return SimulatorOptions && SimulatorOptions->XLSOptions ? *SimulatorOptions->XLSOptions : own;
}

namespace {

// the question of a table larger than a sheet takes: what (message 876 or
// 877) is above limit; Yes cut off, OK thin out, Cancel (also closing it)
int32_t AskOfficeLimit(int32_t What, size_t Limit, bool CanThinOut) {
  QDialog form(QApplication::activeWindow());
  form.setObjectName("ExelLimitForm");
  form.setWindowTitle("Request");
  auto* layout = new QVBoxLayout(&form);
  layout->addSpacing(14);
  std::string text = FormatOneString(GetResText(875), GetResText(What));
  // The limit is put in after the two messages are joined, at the first "%d"; a text without that
  // place is shown without the number.
  if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(Limit));
  auto* label = new QLabel(QString::fromStdString(text), &form);
  label->setObjectName("Label1");
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet("color: navy");
  layout->addWidget(label);
  layout->addSpacing(14);
  auto* row = new QHBoxLayout;
  auto button = [&](const char* name, const char* caption, int32_t result) {
    auto* b = new QPushButton(caption, &form);
    b->setObjectName(name);
    // The button's result becomes the dialog's return code, which exec hands back below.
    QObject::connect(b, &QPushButton::clicked, &form, [&form, result] { form.done(result); });
    row->addWidget(b);
    return b;
  };
  QPushButton* cut = button("btnCut", "Cut off", mrYes);
  QPushButton* thin = button("btnThinOut", "Thin out", mrOk);
  button("Button3", "Cancel", mrCancel);
  layout->addLayout(row);
  thin->setEnabled(CanThinOut);
  (CanThinOut ? thin : cut)->setDefault(true);
  const int result = form.exec();
  // Closing the window or pressing Esc ends the dialog as Rejected, which is turned into mrCancel
  // so that callers have one value to test.
  return result == QDialog::Rejected ? mrCancel : result;
}

// the limits asked about: false when the user cancelled; Items may lose
// those above the series limit
bool OfficeLimits(std::vector<TQWChartData>& Items, bool& ThinOut) {
  // Thinning out has no meaning for a number of curves, so that button is disabled here and the
  // choice is to cut off or to cancel. With 130 curves, cutting off drops the last two.
  if (Items.size() > kOfficeSeriesLimit) {
    const int32_t r = AskOfficeLimit(876, kOfficeSeriesLimit, false);
    if (r == mrCancel) return false;
    if (r == mrYes) Items.resize(kOfficeSeriesLimit);
  }
  ThinOut = false;
  for (const TQWChartData& d : Items) {
    if (!d.x || d.x->size() <= kOfficePointThreshold) continue;
    // The number shown is rounded up to 32000. Cutting off goes on to the next long curve and asks
    // again, while thinning out holds for the whole export and ends the questions.
    const int32_t r = AskOfficeLimit(877, kOfficePointThreshold + 10, true);
    if (r == mrOk) {
      ThinOut = true;
      break;
    }
    if (r == mrCancel) return false;
  }
  return true;
}

// a workbook written under a temporary name and put in place whole
struct TOfficeBook {
  lxw_workbook* Book = nullptr;
  lxw_worksheet* Sheet = nullptr;
  lxw_format* Head = nullptr;
  std::string Temp;
};

bool OfficeOpen(TOfficeBook& B, const std::string& FileName, std::string* Error) {
  // The temporary file lies in the target's directory, so putting it in place is a rename and not
  // a copy.
  B.Temp = OfficeTempName(FileName);
  B.Book = workbook_new(B.Temp.c_str());
  // libxlsxwriter collects the contents and writes the file in workbook_close, so a path that
  // cannot be written shows up in OfficeClose and not here.
  if (!B.Book) return OfficeFail(Error, "the file cannot be created");
  B.Sheet = workbook_add_worksheet(B.Book, kOfficeSheet);
  B.Head = workbook_add_format(B.Book);
  format_set_bold(B.Head);
  format_set_align(B.Head, LXW_ALIGN_RIGHT);
  format_set_align(B.Head, LXW_ALIGN_VERTICAL_BOTTOM);
  return true;
}

bool OfficeClose(TOfficeBook& B, const std::string& FileName, std::string* Error) {
  // This writes the file and also frees the book with its sheet, formats and charts; none of the
  // pointers in B may be used afterwards.
  const lxw_error rc = workbook_close(B.Book);
  std::error_code ec;
  if (rc != LXW_NO_ERROR) {
    std::filesystem::remove(B.Temp, ec);
    return OfficeFail(Error, lxw_strerror(rc));
  }
  // An existing target is replaced only here, once the new file is complete, so a failed write
  // leaves the old one as it was.
  std::filesystem::rename(B.Temp, FileName, ec);
  if (ec) {
    std::filesystem::remove(B.Temp, ec);
    return OfficeFail(Error, ec.message());
  }
  return true;
}

// the chart's place and size in points (a point is 4/3 pixels); 600 x 300
void OfficeInsertChart(TOfficeBook& B, lxw_chart* Chart, int32_t Left, int32_t Top) {
  lxw_chart_options place{};
  // The default place is taken only when both are 0; Left 0 with Top 30 is used as given, 0 and 40
  // pixels. The default 250, 50 comes to 333 and 67 pixels.
  const bool defaultPlace = Left == 0 && Top == 0;
  place.x_offset = static_cast<int32_t>(std::lround((defaultPlace ? 250 : Left) * 4.0 / 3.0));
  place.y_offset = static_cast<int32_t>(std::lround((defaultPlace ? 50 : Top) * 4.0 / 3.0));
  // A chart of libxlsxwriter is 480 x 288 pixels unless scaled; these factors make it 800 x 400
  // pixels, which is 600 x 300 points.
  place.x_scale = 800.0 / 480.0;
  place.y_scale = 400.0 / 288.0;
  worksheet_insert_chart_opt(B.Sheet, 0, 0, Chart, &place);
}

void OfficeLegendAndTitle(lxw_chart* Chart, const std::string& Title, const TXLSOptions& Options) {
  if (!Options.xlsLegend) chart_legend_set_position(Chart, LXW_CHART_LEGEND_NONE);
  if (Options.xlsTitle) chart_title_set_name(Chart, Title.c_str());
  else chart_title_off(Chart);
}

constexpr lxw_row_t kOfficeFirstRow = 1;  // row 2 of the sheet

// the headers TitleX and TitleY of curve i in columns 2i+1 and 2i+2 and the
// points written of it below them
void OfficeWriteCurves(TOfficeBook& B, const std::vector<TQWChartData>& Data, const std::vector<TOfficeRows>& Rows) {
  // Rows must hold one entry per curve, made from the same Data. Counts come from OfficeCount, so
  // a curve with a missing array has Count 0 and its arrays are not touched.
  for (size_t i = 0; i < Data.size(); ++i) {
    const auto cx = static_cast<lxw_col_t>(2 * i), cy = static_cast<lxw_col_t>(2 * i + 1);
    worksheet_write_string(B.Sheet, 0, cx, Data[i].TitleX.c_str(), B.Head);
    worksheet_write_string(B.Sheet, 0, cy, Data[i].TitleY.c_str(), B.Head);
    for (size_t j = 0; j < Rows[i].Count; ++j) {
      const auto r = static_cast<lxw_row_t>(kOfficeFirstRow + j);
      // With Step 4 the point j = 3 is taken from index 12 and goes to row index 4, the fifth row
      // of the sheet.
      worksheet_write_number(B.Sheet, r, cx, (*Data[i].x)[j * Rows[i].Step], nullptr);
      worksheet_write_number(B.Sheet, r, cy, (*Data[i].y)[j * Rows[i].Step], nullptr);
    }
  }
}

void OfficeCurveSeries(lxw_chart* Chart, const TQWChartData& D, size_t i, size_t Count) {
  lxw_chart_series* s = chart_add_series(Chart, nullptr, nullptr);
  // The last row is inclusive: 3 points fill row indices 1 to 3. With no points, Count - 1 would
  // wrap round, so the range is then the one empty cell under the header.
  const auto last = static_cast<lxw_row_t>(kOfficeFirstRow + (Count > 0 ? Count - 1 : 0));
  // The same column rule as in OfficeWriteCurves; changing one without the other would make the
  // chart show the wrong cells.
  const auto cx = static_cast<lxw_col_t>(2 * i), cy = static_cast<lxw_col_t>(2 * i + 1);
  chart_series_set_categories(s, kOfficeSheet, kOfficeFirstRow, cx, last, cx);
  chart_series_set_values(s, kOfficeSheet, kOfficeFirstRow, cy, last, cy);
  chart_series_set_name(s, D.SeriesName.c_str());
}

// the plain road: every point, a series for every curve, the axis titles
bool ExportToNewExcelChart(const std::vector<TQWChartData>& Data, const std::string& Title, const std::string& XTitle,
                           const std::string& YTitle, const TXLSOptions& Options, int32_t Left, int32_t Top,
                           const std::string& FileName, std::string* Error) {
  // a sheet holds 1048576 rows: the header and the points below it
  std::vector<TOfficeRows> rows;
  for (const TQWChartData& d : Data) {
    // Tested before the book is opened, so a refusal leaves no temporary file and no open book.
    // 1048575 points still fit.
    if (OfficeCount(d) + 1 > 1048576) return OfficeFail(Error, "a curve has more points than a sheet has rows");
    rows.push_back({1, OfficeCount(d)});
  }
  TOfficeBook b;
  if (!OfficeOpen(b, FileName, Error)) return false;
  OfficeWriteCurves(b, Data, rows);
  lxw_chart* chart = workbook_add_chart(b.Book, LXW_CHART_SCATTER_SMOOTH);
  for (size_t i = 0; i < Data.size(); ++i) OfficeCurveSeries(chart, Data[i], i, rows[i].Count);
  OfficeLegendAndTitle(chart, Title, Options);
  // The axis titles go with the legend option. Whether one is written depends on the header of the
  // first curve, which exists because ExportChartDataToExcel turns away an empty list.
  if (Options.xlsLegend) {
    if (!Data[0].TitleX.empty()) chart_axis_set_name(chart->x_axis, XTitle.c_str());
    if (!Data[0].TitleY.empty()) chart_axis_set_name(chart->y_axis, YTitle.c_str());
  }
  OfficeInsertChart(b, chart, Left, Top);
  return OfficeClose(b, FileName, Error);
}

// the template road: the limits, and no series for a curve of one point or none
bool ExportToExcelTemplate(std::vector<TQWChartData> Data, const std::string& Title, const TXLSOptions& Options,
                           const std::string& FileName, std::string* Error) {
  bool thinOut = false;
  if (!OfficeLimits(Data, thinOut)) {
    // An empty error text is how the caller tells a cancelled export from a failed one.
    if (Error) Error->clear();
    return false;
  }
  std::vector<TOfficeRows> rows;
  // Worked out after the questions, since OfficeLimits may have shortened Data. It works on this
  // function's own copy, so the caller's list keeps its length.
  for (const TQWChartData& d : Data) rows.push_back(OfficeRowsOf(OfficeCount(d), thinOut));
  TOfficeBook b;
  if (!OfficeOpen(b, FileName, Error)) return false;
  OfficeWriteCurves(b, Data, rows);
  lxw_chart* chart = workbook_add_chart(b.Book, LXW_CHART_SCATTER_SMOOTH);
  bool any = false;
  // The index counts the curves without a series too, so a later series still points at its own
  // columns: curve 2 uses the fifth and sixth even when curve 1 has no series.
  for (size_t i = 0; i < Data.size(); ++i)
    if (rows[i].Count > 1) {
      OfficeCurveSeries(chart, Data[i], i, rows[i].Count);
      any = true;
    }
  OfficeLegendAndTitle(chart, Title, Options);
  // a chart without a series cannot be written
  if (any) OfficeInsertChart(b, chart, 0, 0);
  return OfficeClose(b, FileName, Error);
}

}  // namespace

// The one rule for how many points reach the sheet. The result keeps (Count - 1) * Step below
// Length, so reading with it does not run past the arrays.
TOfficeRows OfficeRowsOf(size_t Length, bool ThinOut) {
  if (Length <= kOfficePointThreshold + 1) return {1, Length};
  if (!ThinOut) return {1, kOfficePointThreshold + 1};
  // The step is rounded up, which keeps the count below the threshold: 100000 points give step 4
  // and 25000 points, the last from index 99996. Just above the limit, 31992 points give step 2
  // and 15996 points.
  const size_t step = Length / kOfficePointThreshold + 1;
  return {step, Length / step};
}

bool ExportChartDataToExcel(const std::vector<TQWChartData>& Data, const std::string& Title, const std::string& XTitle,
                            const std::string& YTitle, const TXLSOptions& Options, int32_t Left, int32_t Top,
                            const std::string& FileName, std::string* Error) {
  if (Data.empty()) return OfficeFail(Error, "no curve to export");
  // Only whether a template name is set matters here; the file is not opened. The axis titles and
  // the chart's place are not passed on, so this road uses the default place.
  if (!Options.xlsTemplateFile.empty()) return ExportToExcelTemplate(Data, Title, Options, FileName, Error);
  return ExportToNewExcelChart(Data, Title, XTitle, YTitle, Options, Left, Top, FileName, Error);
}

bool ExportHistogramToExcel(const std::vector<TQWChartData>& Data, const std::string& Title, const std::string&,
                            const std::string&, const TXLSOptions& Options, const std::string& FileName,
                            std::string* Error) {
  if (Data.empty()) return OfficeFail(Error, "no value to export");
  // The copy may be shortened by OfficeLimits. It copies the records only; the value arrays stay
  // the caller's.
  std::vector<TQWChartData> items = Data;
  bool thinOut = false;
  if (!OfficeLimits(items, thinOut)) {
    if (Error) Error->clear();
    return false;
  }
  TOfficeBook b;
  if (!OfficeOpen(b, FileName, Error)) return false;
  lxw_chart* chart = workbook_add_chart(b.Book, LXW_CHART_COLUMN);
  bool any = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const TQWChartData& d = items[i];
    // One column per item, not two as for curves. An item without points keeps its column and
    // header, so the columns of later items do not shift.
    const auto col = static_cast<lxw_col_t>(i);
    worksheet_write_string(b.Sheet, 0, col, d.TitleY.c_str(), b.Head);
    // the count of x decides, as everywhere
    const size_t n = d.x && d.y ? std::min(d.x->size(), d.y->size()) : 0;
    const TOfficeRows rows = OfficeRowsOf(n, thinOut);
    for (size_t j = 0; j < rows.Count; ++j)
      worksheet_write_number(b.Sheet, static_cast<lxw_row_t>(kOfficeFirstRow + j), col, (*d.y)[j * rows.Step], nullptr);
    // With Count 0 the last row below would come out as 0, the header row, ahead of the first.
    if (rows.Count == 0) continue;
    lxw_chart_series* s = chart_add_series(chart, nullptr, nullptr);
    chart_series_set_values(s, kOfficeSheet, kOfficeFirstRow, col,
                            static_cast<lxw_row_t>(kOfficeFirstRow + rows.Count - 1), col);
    chart_series_set_name(s, d.SeriesName.c_str());
    any = true;
  }
  OfficeLegendAndTitle(chart, Title, Options);
  if (any) OfficeInsertChart(b, chart, 0, 0);
  return OfficeClose(b, FileName, Error);
}

bool ExportToWordChart(const std::vector<TQWChartData>& Data, const std::string& Title, const std::string& XTitle,
                       const std::string& YTitle, const std::string& FileName, std::string* Error) {
  if (Data.empty()) return OfficeFail(Error, "no curve to export");
  std::string r = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20\r\n";
  if (!Title.empty()) r += "{\\b " + RtfText(Title) + "}\\par\r\n";
  // the table: the abscissa of the first curve, then one column per curve
  const size_t cols = Data.size() + 1;
  std::string rowHead = "\\trowd\\trgaph60";
  // \cellx gives a cell's right edge from the left margin in twips (1440 to the inch), so the
  // edges add up: 1600, 3200, 4800 for two curves.
  for (size_t c = 1; c <= cols; ++c) rowHead += "\\cellx" + std::to_string(c * 1600);
  auto row = [&](const std::vector<std::string>& cells) {
    // RTF has no table object: each row carries its own cell definitions, hence the repeated head.
    r += rowHead;
    for (const std::string& c : cells) r += "\\pard\\intbl " + RtfText(c) + "\\cell";
    r += "\\row\r\n";
  };
  std::vector<std::string> head{Data[0].TitleX.empty() ? std::string("X") : Data[0].TitleX};
  for (const TQWChartData& d : Data) head.push_back(d.SeriesName);
  row(head);
  // The first curve sets the number of rows. Values are matched by index and not by abscissa; a
  // shorter curve gets empty cells and a longer one is cut.
  const size_t n = OfficeCount(Data[0]);
  for (size_t j = 0; j < n; ++j) {
    std::vector<std::string> cells{OfficeNum((*Data[0].x)[j])};
    for (const TQWChartData& d : Data) cells.push_back(j < OfficeCount(d) ? OfficeNum((*d.y)[j]) : std::string());
    r += "";
    row(cells);
  }
  r += "\\pard\\par\r\n";
  // the graph
  const int W = 800, H = 400;
  const QByteArray png = OfficeGraphPng(Data, W, H);
  // The goal sizes are in twips, 15 to a pixel at 96 dots per inch: 800 x 400 pixels become 12000
  // x 6000.
  r += "{\\pict\\pngblip\\picw" + std::to_string(W) + "\\pich" + std::to_string(H) + "\\picwgoal" +
       std::to_string(W * 15) + "\\pichgoal" + std::to_string(H * 15) + "\r\n";
  static const char* hex = "0123456789abcdef";
  for (int i = 0; i < png.size(); ++i) {
    // Made unsigned first, as a negative char would give a negative index into the digits. Byte
    // 0xAF is written as "af", and a line ends after 64 bytes, 128 digits.
    const auto b = static_cast<uint8_t>(png[i]);
    r += hex[b >> 4];
    r += hex[b & 15];
    if (i % 64 == 63) r += "\r\n";
  }
  r += "}\\par\r\n";
  // The picture has no axis names drawn in it, so they follow as a line of text below.
  if (!XTitle.empty() || !YTitle.empty()) r += RtfText(XTitle + (YTitle.empty() ? "" : " / " + YTitle)) + "\\par\r\n";
  r += "}\r\n";
  std::string err;
  // The whole document is in memory by now, so an error up to here has not touched the target.
  if (!platform::AtomicWriteFile(FileName, r, &err)) return OfficeFail(Error, err);
  return true;
}

}  // namespace qw
