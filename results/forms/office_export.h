#pragma once
// Curves handed to the office programs' files: a spreadsheet workbook
// (".xlsx": a sheet of two columns per curve under their headers and one
// scatter chart over them) and a word-processor document (".rtf": the table
// of the values and the graph as a picture).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/open_arrays.h"
#include "simulation/sim_options.h"

namespace qw {

using TGraphColor = uint32_t;

// one curve of an export; the caller owns the two arrays
struct TQWChartData {
  TGraphColor Color = 0;
  std::string GraphLabel;
  bool IsInLegend = true;
  int32_t LineStyle = 0;
  int32_t Tag = 0;
  std::string TitleX, TitleY, SeriesName;
  int32_t Width = 0;
  const TSingleArray* x = nullptr;
  const TSingleArray* y = nullptr;
};


// the program's export options: the simulator options' instance (a template
// workbook cannot be filled here: its name chooses the template road, whose
// limits the export keeps, and the chart is made anew)
TXLSOptions& DefaultXLSOptions();

// The limits of the template and histogram roads: at most 128 curves and
// 31991 points of a curve in a sheet; a larger table is cut off or thinned
// out as the user answers. The points written of a curve of Length points
// are 0, Step, 2 Step, ... (Count of them).
inline constexpr size_t kOfficeSeriesLimit = 128;
inline constexpr size_t kOfficePointThreshold = 31990;
struct TOfficeRows {
  size_t Step = 1, Count = 0;
};
TOfficeRows OfficeRowsOf(size_t Length, bool ThinOut);

// the workbook; with a template named in Options (the template road) the
// limits above apply and curves of one point or none get no series, else
// (the plain road) everything is written: row 1 the headers TitleX and TitleY
// of curve i in columns 2i+1 and 2i+2, its points from row 2 on, the chart
// (smooth scatter lines, no markers) at Left, Top (250, 50 when both are 0)
// with one series per curve; false and Error when it is not written, false
// and no Error when the user cancelled at a limit
bool ExportChartDataToExcel(const std::vector<TQWChartData>& Data, const std::string& Title, const std::string& XTitle,
                            const std::string& YTitle, const TXLSOptions& Options, int32_t Left, int32_t Top,
                            const std::string& FileName, std::string* Error = nullptr);
// the histogram workbook: one column per item (row 1 its TitleY, its y
// values from row 2 on, x not written) and a column chart with one series of
// values per item that has a point; the limits above apply
bool ExportHistogramToExcel(const std::vector<TQWChartData>& Data, const std::string& Title, const std::string& XTitle,
                            const std::string& YTitle, const TXLSOptions& Options, const std::string& FileName,
                            std::string* Error = nullptr);
// the document: the title, a table of the points (the abscissa of the first
// curve, then every curve's values) and the graph as a PNG picture
bool ExportToWordChart(const std::vector<TQWChartData>& Data, const std::string& Title, const std::string& XTitle,
                       const std::string& YTitle, const std::string& FileName, std::string* Error = nullptr);

}  // namespace qw
