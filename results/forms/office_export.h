#pragma once
// Curves handed to the office programs' files: a spreadsheet workbook
// (".xlsx": a sheet of two columns per curve under their headers and one
// scatter chart over them) and a word-processor document (".rtf": the table
// of the values and the graph as a picture).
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


// the program's export options: the simulator options' instance (templates
// cannot be filled here and are not used)
TXLSOptions& DefaultXLSOptions();

// the workbook: row 1 the headers TitleX and TitleY of curve i in columns
// 2i+1 and 2i+2, its points from row 2 on, the chart (smooth scatter lines,
// no markers) at Left, Top (250, 50 when both are 0) with one series per
// curve; false and Error when it is not written
bool ExportChartDataToExcel(const std::vector<TQWChartData>& Data, const std::string& Title, const std::string& XTitle,
                            const std::string& YTitle, const TXLSOptions& Options, int32_t Left, int32_t Top,
                            const std::string& FileName, std::string* Error = nullptr);
// the document: the title, a table of the points (the abscissa of the first
// curve, then every curve's values) and the graph as a PNG picture
bool ExportToWordChart(const std::vector<TQWChartData>& Data, const std::string& Title, const std::string& XTitle,
                       const std::string& YTitle, const std::string& FileName, std::string* Error = nullptr);

}  // namespace qw
