#pragma once
// The files of the variables list panel: its curves written as text (the
// clipboard table, the text file), as ".way" samples and as a ".tgr"/".igr"
// pair of result files, and curves read from text tables, ".irr", ".wpf",
// ".rpf", ".way", ".tig" and RPC III files into its graph window. Readers
// keep what they can read and list the lines they skipped.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace qw {

class TQWVarGraphs;
class TCustomGraphVar;
class TRPCData;
class TVarsListForm;

// the clipboard table of the selected variables; empty when there is none
std::vector<std::string> GetVariablesValuesAsText(const TQWVarGraphs& W, bool SeparateBlocks, bool NoHeader);
// the text file of the selected variables: one table when they share their
// abscissa, else a block of points per variable
std::vector<std::string> GetVariablesValuesAsText_(const TQWVarGraphs& W, bool NoHeader);
// the first point, the strict local extrema and the last point of each
// selected variable; empty when none is selected
std::vector<std::string> GetExtVariablesValuesAsText(const TQWVarGraphs& W);

// lines ended by CR LF, the last one too
std::string JoinPanelLines(const std::vector<std::string>& Lines);

// the stored y values of the first selected variable as 32-bit floats;
// false (and Error set) when none is selected or the file is not written
bool WriteWayFile(const TQWVarGraphs& W, const std::string& FileName, std::string* Error = nullptr);
// the selected dynamic variables as a ".tgr" text and its ".igr" records
// (the window's conversion hook is called with the ".tgr" afterwards);
// Written gets the variables written
bool WriteTgrFiles(TQWVarGraphs& W, const std::string& FileName, std::vector<TCustomGraphVar*>* Written = nullptr,
                   std::string* Error = nullptr);

// the number of value columns of a text table (0: none or no file)
int32_t CountDataColumns(const TQWVarGraphs& W, const std::string& FileName);
// blocks of x y lines, one variable per block; returns the variables made
int32_t DoReadTwoColumnTextFile(TQWVarGraphs& W, const std::string& FileName, std::vector<int32_t>* Skipped = nullptr);
// a table of a common abscissa and N value columns; returns the variables made
int32_t ReadMultiColumnTextFile(TQWVarGraphs& W, const std::string& FileName, int32_t N,
                                std::vector<int32_t>* Skipped = nullptr);
// a text table of either kind, chosen by its column count
int32_t ReadTextFile(TQWVarGraphs& W, const std::string& FileName, std::vector<int32_t>* Skipped = nullptr);
// 32-bit floats at abscissa steps of 0.1; returns the variables made
int32_t ReadWayFile(TQWVarGraphs& W, const std::string& FileName);
// four ".way" paths, one a line; Missing gets the paths not found
int32_t ReadTigFile(TQWVarGraphs& W, const std::string& FileName, std::vector<std::string>* Missing = nullptr);
// the channels of a read RPC III file as curves (scale factors, and the
// conversion multipliers when FSIConversion is set)
int32_t AddRPCChannels(TQWVarGraphs& W, const TRPCData& Data);
// the whole RPC III import: the header, the conversion form, the data, the
// curves; errors are shown; returns the variables made
int32_t ImportRPCFile(TQWVarGraphs& W, const std::string& FileName, QWidget* Parent);

// the panel's file commands (clipboard, text, ".way", ".tgr", the imports)
// put into its menu with their file dialogs
void InstallListPanelFileCommands(TVarsListForm& Panel);

// the file dialogs of the windows' save and open commands: the save dialog
// of a workbook (object name "SaveDialogXlsx", made once by its owner) and
// the file chosen in a dialog (empty when cancelled)
QFileDialog* WorkbookSaveDialog(QWidget* Parent);
std::string PanelChoose(QFileDialog* Dialog);
// message Id with its "%s" places filled in order
std::string PanelMsg(int32_t Id, std::initializer_list<std::string> Args);

// the line numbers (from 1) as one text: "3, 7, 12"
std::string SkippedLinesText(const std::vector<int32_t>& Skipped);

}  // namespace qw
