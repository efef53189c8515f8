#pragma once
// The user's settings of the simulation part of the program: automatic
// saves, the folders last used by the dialogs, the number format of exported
// values, the look of graph windows, the spreadsheet export and the
// permissions of the error report. They live in the current user's settings
// store under the main key (kSimulatorOptionsKey) and under the key the
// options are made with.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TBody;

inline constexpr const char* kSimulatorOptionsKey = "\\Software\\Quillwave Software\\QW\\QWBrio7.0";

enum TFloatFormat : int32_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// a float in a format of the run-time library: ffGeneral with precision
// significant digits, ffExponent with at least digits exponent digits,
// ffFixed and ffNumber (blank as thousands separator) with digits decimals;
// ffCurrency is written as ffNumber
std::string FloatToStrF(double value, TFloatFormat format, int32_t precision, int32_t digits);

// options of the export to spreadsheets
struct TXLSOptions {
  bool xlsTitle = false;
  bool xlsLegend = true;
  bool xlsName = true;
  bool xlsComment = false;
  bool xlsDeleteSeries = true;
  std::string xlsTemplateFile;
  std::string xlsHistTemplateFile;
  void Assign(const TXLSOptions& source) { *this = source; }
};

// the default settings of the signal filter of graph windows ("Statistics")
struct TGraphFilterDefaults {
  int32_t FilterType = 0;
  int32_t PassType = 1;
  double LowFreq = 0.0;
  double HighFreq = 20.0;
};
extern TGraphFilterDefaults GraphFilterDefaults;

// the recently used model folders of the open-object dialog, newest first
extern std::vector<std::string> RecentModelFolders;
// the one program-wide flag behind the options' TwoColumns
extern bool TwoColumnsFlag;

// what a graph window or the general settings form of graph windows reports
// when its options change
struct TGraphWindowOptionsReport {
  bool FromSettingsForm = false;  // values of the form's spin edits (taken down to an integer)
  double AxesWidth = 2, FrameWidth = 2, FontSize = 7;
  bool Grid = true, AdditionalGrid = true, GridStyleSolid = false;
};

// the place of a tool bar of the simulation main window
struct TToolBarPlace {
  bool Visible = true;
  int32_t Left = 0, Top = 0;
};
// ToolBar1..ToolBar7 at 0..6, the windows tool bar at 7
using TToolBarPlaces = std::array<TToolBarPlace, 8>;

class TSimulatorOptions {
 public:
  std::string fQWRegistryDirectory;
  bool AutoOpenLastObject = false;
  bool AutoSaveDesktop = true;
  bool AutoSaveInitial = true;
  bool AutoSaveIdentifiers = true;
  bool AutoSaveRWCfg = true;
  bool AutoSaveTire = true;
  bool AutoSaveMR = true;
  bool AutoSaveTV = true;
  bool AutoSaveWD = true;
  bool AutoDeleteVars = false;
  std::string LastObjectPathes;
  std::string LastMVCPathes;
  std::string LastOptPathes;
  std::string LastApproxPathes;
  std::string DefaultTemporaryFilesPathes;
  std::string CommentPrefix;
  TFloatFormat ExportFloatFormat = ffGeneral;
  int32_t effPrecision = 8;
  int32_t effDigits = 4;
  std::unique_ptr<TXLSOptions> XLSOptions;
  bool DropDownGraph = true;
  int32_t gwAxesWidth = 2;
  int32_t gwFrameWidth = 2;
  int32_t gwGraphsWidth = 1;
  int32_t gwSelectedWidth = 2;
  bool gwGrid = true;
  bool gwAdditionalGrid = true;
  bool gwGridStyleSolid = false;
  int32_t gwFontSize = 7;
  int32_t gwBackColor = 0x00FFFFFF;
  int32_t gwFontColor = 0x00FF0000;
  int32_t esExportMode = 0;
  bool esAddComments = true;
  bool esAutoDigitFormat = true;
  std::string esSeparator = "\t";
  TFloatFormat esFormat = ffGeneral;
  int32_t esPrecision = 8;
  int32_t esDigits = 4;
  bool ZDown = false;
  bool V_km_per_hour = false;
  bool brPermitToAttachModelFiles = false;
  bool brPermitToAttachCompInfo = true;
  bool brPermitToAttachUserInfo = true;

  // the defaults; the five folders are read from the main key
  explicit TSimulatorOptions(const std::string& RegistryDirectory);

  bool GetTwoColumns() const { return TwoColumnsFlag; }
  void SetTwoColumns(bool v) { TwoColumnsFlag = v; }

  void ReadFromRegistry();
  void SaveToRegistry() const;
  // every field but the key and the seven table-export fields
  void Assign(const TSimulatorOptions& Source);
  // takes the reported graph options (null: a sender that changes nothing),
  // then saves
  void GraphWindowOptionsAreChanged(const TGraphWindowOptionsReport* report);
  // tool bars 1 to 4, 6 and the windows tool bar, read with their present
  // places as defaults; saving writes all eight
  void ReadToolPanelParameters(TToolBarPlaces& places) const;
  void SaveToolPanelParameters(const TToolBarPlaces& places) const;
  std::string QWFloatToStrF(double Value) const;

  // the folder defaults
  static std::string DefaultObjectFolder();     // program folder + "/Samples"
  static std::string DefaultProjectFolder();    // program folder + "/My projects"
  static std::string DefaultTemporaryFolder();  // the system's, with a trailing "/"
};

// the options of the program (made and read at start-up, saved and freed at
// its end)
extern std::unique_ptr<TSimulatorOptions> SimulatorOptions;

// The global position of a point P (body axes) of a model body during a
// simulation: the run-time body of that number in the run-time subsystem of
// the body's model in run. False, R untouched, when there is none.
bool GetModelBodyGlobalPoint(const TRunData& run, TBody* Body, const TVector3& P, int32_t Tag, TVector3& R);

}  // namespace qw
