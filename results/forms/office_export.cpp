#include "results/forms/office_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <xlsxwriter.h>

#include "foundation/text_utils.h"
#include "platform/files.h"
#include "results/forms/graph_window.h"

namespace qw {

namespace {

constexpr const char* kOfficeSheet = "Sheet1";

size_t OfficeCount(const TQWChartData& d) {
  if (!d.x || !d.y) return 0;
  return std::min(d.x->size(), d.y->size());
}

// a temporary file beside the target, put in place whole
std::string OfficeTempName(const std::string& FileName) { return FileName + ".part"; }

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

std::string OfficeNum(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// the graph: every curve as a polyline in its colour over the common range
QByteArray OfficeGraphPng(const std::vector<TQWChartData>& Data, int W, int H) {
  QImage im(W, H, QImage::Format_RGB32);
  im.fill(Qt::white);
  double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
  for (const TQWChartData& d : Data)
    for (size_t k = 0; k < OfficeCount(d); ++k) {
      const double x = (*d.x)[k], y = (*d.y)[k];
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  QPainter p(&im);
  const QRect field(50, 20, W - 70, H - 50);
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(field);
  if (x0 <= x1 && y0 <= y1) {
    if (x1 == x0) x1 = x0 + 1;
    if (y1 == y0) y1 = y0 + 1;
    auto px = [&](double x) { return field.left() + (x - x0) / (x1 - x0) * field.width(); };
    auto py = [&](double y) { return field.bottom() - (y - y0) / (y1 - y0) * field.height(); };
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const TQWChartData& d : Data) {
      QPainterPath path;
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
  p.end();
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  im.save(&buf, "PNG");
  return png;
}

}  // namespace

TXLSOptions& DefaultXLSOptions() {
  static TXLSOptions own;
  return SimulatorOptions && SimulatorOptions->XLSOptions ? *SimulatorOptions->XLSOptions : own;
}

bool ExportChartDataToExcel(const std::vector<TQWChartData>& Data, const std::string& Title, const std::string& XTitle,
                            const std::string& YTitle, const TXLSOptions& Options, int32_t Left, int32_t Top,
                            const std::string& FileName, std::string* Error) {
  if (Data.empty()) return OfficeFail(Error, "no curve to export");
  // a sheet holds 1048576 rows: the header and the points below it
  for (const TQWChartData& d : Data)
    if (OfficeCount(d) + 1 > 1048576) return OfficeFail(Error, "a curve has more points than a sheet has rows");
  const std::string temp = OfficeTempName(FileName);
  lxw_workbook* wb = workbook_new(temp.c_str());
  if (!wb) return OfficeFail(Error, "the file cannot be created");
  lxw_worksheet* ws = workbook_add_worksheet(wb, kOfficeSheet);
  lxw_format* head = workbook_add_format(wb);
  format_set_bold(head);
  format_set_align(head, LXW_ALIGN_RIGHT);
  format_set_align(head, LXW_ALIGN_VERTICAL_BOTTOM);
  const lxw_row_t firstRow = 1;  // row 2 of the sheet
  for (size_t i = 0; i < Data.size(); ++i) {
    const auto cx = static_cast<lxw_col_t>(2 * i), cy = static_cast<lxw_col_t>(2 * i + 1);
    worksheet_write_string(ws, 0, cx, Data[i].TitleX.c_str(), head);
    worksheet_write_string(ws, 0, cy, Data[i].TitleY.c_str(), head);
    for (size_t j = 0; j < OfficeCount(Data[i]); ++j) {
      const auto r = static_cast<lxw_row_t>(firstRow + j);
      worksheet_write_number(ws, r, cx, (*Data[i].x)[j], nullptr);
      worksheet_write_number(ws, r, cy, (*Data[i].y)[j], nullptr);
    }
  }
  lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_SCATTER_SMOOTH);
  for (size_t i = 0; i < Data.size(); ++i) {
    const size_t n = OfficeCount(Data[i]);
    lxw_chart_series* s = chart_add_series(chart, nullptr, nullptr);
    const auto last = static_cast<lxw_row_t>(firstRow + (n > 0 ? n - 1 : 0));
    chart_series_set_categories(s, kOfficeSheet, firstRow, static_cast<lxw_col_t>(2 * i), last, static_cast<lxw_col_t>(2 * i));
    chart_series_set_values(s, kOfficeSheet, firstRow, static_cast<lxw_col_t>(2 * i + 1), last, static_cast<lxw_col_t>(2 * i + 1));
    chart_series_set_name(s, Data[i].SeriesName.c_str());
  }
  if (!Options.xlsLegend) chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
  if (Options.xlsTitle) chart_title_set_name(chart, Title.c_str());
  else chart_title_off(chart);
  if (Options.xlsLegend) {
    if (!Data[0].TitleX.empty()) chart_axis_set_name(chart->x_axis, XTitle.c_str());
    if (!Data[0].TitleY.empty()) chart_axis_set_name(chart->y_axis, YTitle.c_str());
  }
  // the place and size in points (a point is 4/3 pixels); 600 x 300
  lxw_chart_options place{};
  const bool defaultPlace = Left == 0 && Top == 0;
  place.x_offset = static_cast<int32_t>(std::lround((defaultPlace ? 250 : Left) * 4.0 / 3.0));
  place.y_offset = static_cast<int32_t>(std::lround((defaultPlace ? 50 : Top) * 4.0 / 3.0));
  place.x_scale = 800.0 / 480.0;
  place.y_scale = 400.0 / 288.0;
  worksheet_insert_chart_opt(ws, 0, 0, chart, &place);
  const lxw_error rc = workbook_close(wb);
  std::error_code ec;
  if (rc != LXW_NO_ERROR) {
    std::filesystem::remove(temp, ec);
    return OfficeFail(Error, lxw_strerror(rc));
  }
  std::filesystem::rename(temp, FileName, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return OfficeFail(Error, ec.message());
  }
  return true;
}

bool ExportToWordChart(const std::vector<TQWChartData>& Data, const std::string& Title, const std::string& XTitle,
                       const std::string& YTitle, const std::string& FileName, std::string* Error) {
  if (Data.empty()) return OfficeFail(Error, "no curve to export");
  std::string r = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20\r\n";
  if (!Title.empty()) r += "{\\b " + RtfText(Title) + "}\\par\r\n";
  // the table: the abscissa of the first curve, then one column per curve
  const size_t cols = Data.size() + 1;
  std::string rowHead = "\\trowd\\trgaph60";
  for (size_t c = 1; c <= cols; ++c) rowHead += "\\cellx" + std::to_string(c * 1600);
  auto row = [&](const std::vector<std::string>& cells) {
    r += rowHead;
    for (const std::string& c : cells) r += "\\pard\\intbl " + RtfText(c) + "\\cell";
    r += "\\row\r\n";
  };
  std::vector<std::string> head{Data[0].TitleX.empty() ? std::string("X") : Data[0].TitleX};
  for (const TQWChartData& d : Data) head.push_back(d.SeriesName);
  row(head);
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
  r += "{\\pict\\pngblip\\picw" + std::to_string(W) + "\\pich" + std::to_string(H) + "\\picwgoal" +
       std::to_string(W * 15) + "\\pichgoal" + std::to_string(H * 15) + "\r\n";
  static const char* hex = "0123456789abcdef";
  for (int i = 0; i < png.size(); ++i) {
    const auto b = static_cast<uint8_t>(png[i]);
    r += hex[b >> 4];
    r += hex[b & 15];
    if (i % 64 == 63) r += "\r\n";
  }
  r += "}\\par\r\n";
  if (!XTitle.empty() || !YTitle.empty()) r += RtfText(XTitle + (YTitle.empty() ? "" : " / " + YTitle)) + "\\par\r\n";
  r += "}\r\n";
  std::string err;
  if (!platform::AtomicWriteFile(FileName, r, &err)) return OfficeFail(Error, err);
  return true;
}

}  // namespace qw
