/*
 * Keeps the simulator's options in step with the settings store and formats numbers by them. The
 * constructor settles the folders and template paths, ReadFromRegistry overlays stored values on
 * the current members, and SaveToRegistry writes them back, as does every report of changed graph
 * window options. Filter defaults, recent folders and the two-column flag are globals that
 * ReadFromRegistry fills along with the object. Two key roots are in use, kSimulatorOptionsKey and
 * the object's own fQWRegistryDirectory, and each group of values has its own place. The last
 * function is separate: it finds a body's point in global axes through the run state.
 */
#include "simulation/sim_options.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/app_globals.h"
#include "foundation/registry_paths.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "platform/settings_store.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/run/run_data.h"

namespace qw {

// These three globals are shared by the whole program rather than held per options object, so
// reading the options through any object replaces them.
TGraphFilterDefaults GraphFilterDefaults;
std::vector<std::string> RecentModelFolders;
bool TwoColumnsFlag = false;
std::unique_ptr<TSimulatorOptions> SimulatorOptions;

namespace {

using platform::SettingsRoot;

constexpr const char* kRecentFoldersKey = "QWSimulModelPaths";

std::string At(const std::string& key, const std::string& name) { return key + "\\" + name; }

bool ReadBool(const std::string& key, const char* name, bool def) {
  // The stored form is an integer, and any value other than zero counts as true.
  return RegReadInteger(At(key, name), def ? 1 : 0) != 0;
}
int32_t ReadInt(const std::string& key, const char* name, int32_t def) { return RegReadInteger(At(key, name), def); }
std::string ReadText(const std::string& key, const char* name, const std::string& def) {
  return RegReadString(At(key, name), def);
}
TFloatFormat ReadFormat(const std::string& key, const char* name, TFloatFormat def) {
  const int32_t v = ReadInt(key, name, def);
  // Rejects a number outside the enumeration before the cast. The test relies on ffGeneral being
  // the lowest and ffCurrency the highest enumerator.
  return v >= ffGeneral && v <= ffCurrency ? static_cast<TFloatFormat>(v) : def;
}

void WriteBool(const std::string& key, const char* name, bool v) { RegWriteBool(At(key, name), v); }
void WriteInt(const std::string& key, const char* name, int32_t v) { RegWriteInteger(At(key, name), v); }
void WriteText(const std::string& key, const char* name, const std::string& v) { RegWriteString(At(key, name), v); }

bool FolderExists(const std::string& path) {
  std::error_code ec;
  // The error_code form keeps is_directory from throwing on an unreadable path; such a path counts
  // as not existing.
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// a folder value: the stored text when it names an existing folder, else def
std::string ReadFolder(const std::string& key, const char* name, const std::string& present, const std::string& def) {
  // The two fallbacks differ: present stands in when nothing is stored, def when the resulting
  // text names no existing folder. def itself is returned unchecked.
  std::string v = ReadText(key, name, present);
  return FolderExists(v) ? v : def;
}

// the recent folders in the order of their stored positions; names without
// a position go last, in the store's order
void ReadRecentFolders(const std::string& key) {
  const std::string sub = At(key, kRecentFoldersKey);
  std::vector<std::pair<int, std::string>> entries;
  // The folder path is the name of the value and its position in the list is the value's text, so
  // the names are listed first and each one is then looked up.
  for (std::string& name : RegReadSection(sub + "\\*")) {
    auto v = platform::SettingsRead(SettingsRoot::CurrentUser, sub, name);
    int index;
    // A missing value, one that is not a string and one that is not a number all get INT_MAX and
    // sort last. The name is read here before it is moved into entries.
    if (!v || v->kind != platform::SettingValue::String || !TryStrToInt(Trim(v->text), index)) index = INT_MAX;
    entries.emplace_back(index, std::move(name));
  }
  // The sort has to be stable: entries with equal positions, such as all those at INT_MAX, keep
  // the order in which the store listed them. Positions 2, none, 0, none come out as 0, 2 and then
  // the two without a position.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  RecentModelFolders.clear();
  for (auto& e : entries) RecentModelFolders.push_back(std::move(e.second));
}

void WriteRecentFolders(const std::string& key) {
  const std::string sub = At(key, kRecentFoldersKey);
  // The whole key is removed first; otherwise folders dropped from the list would stay in the
  // store and return at the next read.
  platform::SettingsDeleteKey(SettingsRoot::CurrentUser, sub);
  platform::SettingsCreateKey(SettingsRoot::CurrentUser, sub);
  for (size_t i = 0; i < RecentModelFolders.size(); ++i)
    platform::SettingsWriteString(SettingsRoot::CurrentUser, sub, RecentModelFolders[i],
                                  IntToStr(static_cast<long long>(i)));
}

// "1234567.5" -> "1 234 567.5"
std::string GroupThousands(const std::string& s) {
  size_t start = (!s.empty() && s[0] == '-') ? 1 : 0;
  size_t end = s.find('.');
  if (end == std::string::npos) end = s.size();
  std::string r = s.substr(0, start);
  for (size_t i = start; i < end; ++i) {
    r += s[i];
    // left counts the integer digits still to come, and a blank follows whenever it is a multiple
    // of three but not zero. For "-1234.5", start = 1 and end = 5; after the 1, left = 3, which
    // gives "-1 234.5".
    const size_t left = end - i - 1;
    if (left > 0 && left % 3 == 0) r += ' ';
  }
  return r + s.substr(end);
}

}  // namespace

std::string FloatToStrF(double value, TFloatFormat format, int32_t precision, int32_t digits) {
  // Keeps the precision within 1 to 18 significant digits, so that precision - 1 below cannot turn
  // negative.
  precision = std::clamp(precision, 1, 18);
  char buf[512];
  switch (format) {
    case ffExponent: {
      // One digit stands before the point, so precision - 1 follow it. 12345.678 with precision 4
      // and digits 3 prints as "1.235E+04"; the exponent 4 is then written anew with three digits,
      // giving "1.235E+004".
      std::snprintf(buf, sizeof buf, "%.*E", precision - 1, value);
      std::string s = buf;
      const size_t e = s.find('E');
      // Infinity and NaN print without an exponent and are returned as they are.
      if (e == std::string::npos) return s;
      const int exponent = std::atoi(s.c_str() + e + 1);
      char ex[16];
      // digits is the least width of the exponent, filled up with zeros; a longer exponent is not
      // cut. The sign is written separately, hence the absolute value.
      std::snprintf(ex, sizeof ex, "E%c%0*d", exponent < 0 ? '-' : '+', std::clamp(digits, 0, 4), std::abs(exponent));
      return s.substr(0, e) + ex;
    }
    // The count of integer digits is floor(log10|value|) + 1: 12345.6 has 5, so precision 4 goes
    // to the general form and precision 5 stays fixed. Zero is excluded because its logarithm is
    // not finite.
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      // beyond the precision the fixed forms fall back to the general one
      if (std::isfinite(value) && value != 0.0 && std::floor(std::log10(std::fabs(value))) + 1 > precision)
        return FloatToStrGeneral(value, precision);
      std::snprintf(buf, sizeof buf, "%.*f", std::clamp(digits, 0, 18), value);
      // 1234.5 with two digits becomes "1234.50" as ffFixed and "1 234.50" as ffNumber or
      // ffCurrency; the last two are treated alike.
      return format == ffFixed ? std::string(buf) : GroupThousands(buf);
    }
    default: return FloatToStrGeneral(value, precision);
  }
}

std::string TSimulatorOptions::DefaultObjectFolder() { return ProgramFolder + "/Samples"; }
std::string TSimulatorOptions::DefaultProjectFolder() { return ProgramFolder + "/My projects"; }
std::string TSimulatorOptions::DefaultTemporaryFolder() {
  std::error_code ec;
  std::string t = std::filesystem::temp_directory_path(ec).string();
  // On an error temp_directory_path gives an empty path, which is replaced here; this also makes
  // the call of back() below valid.
  if (t.empty()) t = "/tmp";
  if (t.back() != '/') t += '/';
  return t;
}

// ProgramFolder must be set before an object is made, since the template paths and default folders
// are built from it. Only the folders are read from the store here; the other options wait for
// ReadFromRegistry.
TSimulatorOptions::TSimulatorOptions(const std::string& RegistryDirectory)
    : fQWRegistryDirectory(RegistryDirectory), XLSOptions(std::make_unique<TXLSOptions>()) {
  XLSOptions->xlsTemplateFile = ProgramFolder + "/templates/template1.xls";
  XLSOptions->xlsHistTemplateFile = ProgramFolder + "/templates/histogram1.xls";
  const std::string key = kSimulatorOptionsKey;
  LastObjectPathes = ReadFolder(key, "LastObjectPathes", DefaultObjectFolder(), DefaultObjectFolder());
  LastMVCPathes = ReadFolder(key, "LastMVCPathes", DefaultProjectFolder(), DefaultProjectFolder());
  LastOptPathes = ReadFolder(key, "LastOptPathes", DefaultProjectFolder(), DefaultProjectFolder());
  LastApproxPathes = ReadFolder(key, "LastApproxPathes", DefaultProjectFolder(), DefaultProjectFolder());
  DefaultTemporaryFilesPathes =
      ReadFolder(key, "TemporaryPathes", DefaultTemporaryFolder(), DefaultTemporaryFolder());
}

// Each member is passed as its own default, so an entry absent from the store leaves the current
// value alone and a second call changes only what is stored. A new option needs a line here, one
// in SaveToRegistry and one in Assign.
void TSimulatorOptions::ReadFromRegistry() {
  const std::string main = kSimulatorOptionsKey;
  const std::string& dir = fQWRegistryDirectory;
  // group A, from the main key
  AutoOpenLastObject = ReadBool(main, "AutoOpenLastObject", AutoOpenLastObject);
  AutoSaveDesktop = ReadBool(main, "AutoSaveDesktop", AutoSaveDesktop);
  AutoSaveInitial = ReadBool(main, "AutoSaveInitial", AutoSaveInitial);
  AutoSaveIdentifiers = ReadBool(main, "AutoSaveIdentifiers", AutoSaveIdentifiers);
  AutoSaveRWCfg = ReadBool(main, "AutoSaveRWCfg", AutoSaveRWCfg);
  AutoSaveTire = ReadBool(main, "AutoSaveTire", AutoSaveTire);
  AutoSaveTV = ReadBool(main, "AutoSaveTV", AutoSaveTV);
  AutoSaveMR = ReadBool(main, "AutoSaveMR", AutoSaveMR);
  AutoSaveWD = ReadBool(main, "AutoSaveWD", AutoSaveWD);
  DropDownGraph = ReadBool(main, "DropDownGraph", DropDownGraph);
  TwoColumnsFlag = ReadBool(main, "TwoColumns", TwoColumnsFlag);
  AutoDeleteVars = ReadBool(main, "AutoDeleteVars", AutoDeleteVars);
  ZDown = ReadBool(main, "ZDown", ZDown);
  V_km_per_hour = ReadBool(main, "V_km_per_hour", V_km_per_hour);
  // A folder that has since been deleted falls back to the program's default folder, not to the
  // current member.
  LastObjectPathes = ReadFolder(main, "LastObjectPathes", LastObjectPathes, DefaultObjectFolder());
  LastMVCPathes = ReadFolder(main, "LastMVCPathes", LastMVCPathes, DefaultProjectFolder());
  LastOptPathes = ReadFolder(main, "LastOptPathes", LastOptPathes, DefaultProjectFolder());
  LastApproxPathes = ReadFolder(main, "LastApproxPathes", LastApproxPathes, DefaultProjectFolder());
  DefaultTemporaryFilesPathes =
      ReadFolder(main, "TemporaryPathes", DefaultTemporaryFilesPathes, DefaultTemporaryFolder());
  CommentPrefix = ReadText(main, "CommentPrefix", CommentPrefix);
  ExportFloatFormat = ReadFormat(main, "ExportFloatFormat", ExportFloatFormat);
  // Stored as plain integers without a range check; FloatToStrF limits them when they are used.
  effPrecision = ReadInt(main, "Precision", effPrecision);
  effDigits = ReadInt(main, "Digits", effDigits);
  TXLSOptions& x = *XLSOptions;
  x.xlsTitle = ReadBool(main, "xlsTitle", x.xlsTitle);
  x.xlsLegend = ReadBool(main, "xlsLegend", x.xlsLegend);
  x.xlsName = ReadBool(main, "xlsName", x.xlsName);
  x.xlsComment = ReadBool(main, "xlsComment", x.xlsComment);
  // The template paths are taken as text and, unlike the folders above, not tested for existence.
  x.xlsTemplateFile = ReadText(main, "xlsTemplateFile", x.xlsTemplateFile);
  x.xlsDeleteSeries = ReadBool(main, "xlsDeleteSeries", x.xlsDeleteSeries);
  x.xlsHistTemplateFile = ReadText(main, "xlsHistTemplateFile", x.xlsHistTemplateFile);
  // group B, the graph windows
  gwAxesWidth = ReadInt(dir, "gwAxesWidth", gwAxesWidth);
  gwFrameWidth = ReadInt(dir, "gwFrameWidth", gwFrameWidth);
  gwGraphsWidth = ReadInt(dir, "gwGraphsWidth", gwGraphsWidth);
  gwSelectedWidth = ReadInt(dir, "gwSelectedWidth", gwSelectedWidth);
  gwGrid = ReadBool(dir, "gwGrid", gwGrid);
  gwAdditionalGrid = ReadBool(dir, "gwAdditionalGrid", gwAdditionalGrid);
  gwGridStyleSolid = ReadBool(dir, "gwGridStyleSolid", gwGridStyleSolid);
  gwFontSize = ReadInt(dir, "gwFontSize", gwFontSize);
  gwBackColor = ReadInt(dir, "gwBackColor", gwBackColor);
  gwFontColor = ReadInt(dir, "gwFontColor", gwFontColor);
  // group C, the recent model folders
  ReadRecentFolders(main);
  // group D, the filter defaults
  const std::string stat = At(main, "Statistics");
  // These four use fixed defaults instead of the present values: a missing entry resets the filter
  // to 0, 1, 0.0 and 20.0 on each read.
  GraphFilterDefaults.FilterType = RegReadInteger(At(stat, "FilterType"), 0);
  GraphFilterDefaults.PassType = RegReadInteger(At(stat, "PassType"), 1);
  GraphFilterDefaults.LowFreq = RegReadFloat(At(stat, "LowFreq"), 0.0);
  GraphFilterDefaults.HighFreq = RegReadFloat(At(stat, "HighFreq"), 20.0);
  // the rest of group B
  esExportMode = ReadInt(dir, "esExportMode", esExportMode);
  esAddComments = ReadBool(dir, "esAddComments", esAddComments);
  esAutoDigitFormat = ReadBool(dir, "esAutoDigitFormat", esAutoDigitFormat);
  esSeparator = ReadText(dir, "esSeparator", esSeparator);
  esFormat = ReadFormat(dir, "esFormat", esFormat);
  esPrecision = ReadInt(dir, "esPrecision", esPrecision);
  esDigits = ReadInt(dir, "esDigits", esDigits);
  brPermitToAttachModelFiles = ReadBool(dir, "brPermitToAttachModelFiles", brPermitToAttachModelFiles);
  brPermitToAttachCompInfo = ReadBool(dir, "brPermitToAttachCompInfo", brPermitToAttachCompInfo);
  brPermitToAttachUserInfo = ReadBool(dir, "brPermitToAttachUserInfo", brPermitToAttachUserInfo);
}

// Writes every member without comparing it with the stored value. The filter defaults read from
// the "Statistics" key are not among the values written.
void TSimulatorOptions::SaveToRegistry() const {
  const std::string& dir = fQWRegistryDirectory;
  WriteBool(dir, "AutoOpenLastObject", AutoOpenLastObject);
  WriteBool(dir, "AutoSaveDesktop", AutoSaveDesktop);
  WriteBool(dir, "AutoSaveInitial", AutoSaveInitial);
  WriteBool(dir, "AutoSaveIdentifiers", AutoSaveIdentifiers);
  WriteBool(dir, "AutoSaveRWCfg", AutoSaveRWCfg);
  WriteBool(dir, "AutoSaveTire", AutoSaveTire);
  WriteBool(dir, "AutoSaveTV", AutoSaveTV);
  WriteBool(dir, "AutoSaveMR", AutoSaveMR);
  WriteBool(dir, "AutoSaveWD", AutoSaveWD);
  WriteBool(dir, "DropDownGraph", DropDownGraph);
  WriteBool(dir, "TwoColumns", TwoColumnsFlag);
  WriteBool(dir, "AutoDeleteVars", AutoDeleteVars);
  WriteBool(dir, "ZDown", ZDown);
  WriteBool(dir, "V_km_per_hour", V_km_per_hour);
  WriteText(dir, "LastObjectPathes", LastObjectPathes);
  WriteText(dir, "LastMVCPathes", LastMVCPathes);
  WriteText(dir, "LastOptPathes", LastOptPathes);
  WriteText(dir, "LastApproxPathes", LastApproxPathes);
  WriteText(dir, "TemporaryPathes", DefaultTemporaryFilesPathes);
  WriteText(dir, "CommentPrefix", CommentPrefix);
  // The format goes out as its enumerator's number, so renumbering TFloatFormat would change the
  // meaning of stored settings.
  WriteInt(dir, "ExportFloatFormat", ExportFloatFormat);
  WriteInt(dir, "Precision", effPrecision);
  WriteInt(dir, "Digits", effDigits);
  const TXLSOptions& x = *XLSOptions;
  WriteBool(dir, "xlsTitle", x.xlsTitle);
  WriteBool(dir, "xlsLegend", x.xlsLegend);
  WriteBool(dir, "xlsName", x.xlsName);
  WriteBool(dir, "xlsComment", x.xlsComment);
  WriteText(dir, "xlsTemplateFile", x.xlsTemplateFile);
  WriteBool(dir, "xlsDeleteSeries", x.xlsDeleteSeries);
  WriteText(dir, "xlsHistTemplateFile", x.xlsHistTemplateFile);
  WriteInt(dir, "gwAxesWidth", gwAxesWidth);
  WriteInt(dir, "gwFrameWidth", gwFrameWidth);
  WriteInt(dir, "gwGraphsWidth", gwGraphsWidth);
  WriteInt(dir, "gwSelectedWidth", gwSelectedWidth);
  WriteBool(dir, "gwGrid", gwGrid);
  WriteBool(dir, "gwAdditionalGrid", gwAdditionalGrid);
  WriteBool(dir, "gwGridStyleSolid", gwGridStyleSolid);
  WriteInt(dir, "gwFontSize", gwFontSize);
  WriteInt(dir, "gwBackColor", gwBackColor);
  WriteInt(dir, "gwFontColor", gwFontColor);
  WriteInt(dir, "esExportMode", esExportMode);
  WriteBool(dir, "esAddComments", esAddComments);
  WriteBool(dir, "esAutoDigitFormat", esAutoDigitFormat);
  WriteText(dir, "esSeparator", esSeparator);
  WriteInt(dir, "esFormat", esFormat);
  WriteInt(dir, "esPrecision", esPrecision);
  WriteInt(dir, "esDigits", esDigits);
  WriteBool(dir, "brPermitToAttachModelFiles", brPermitToAttachModelFiles);
  WriteBool(dir, "brPermitToAttachCompInfo", brPermitToAttachCompInfo);
  WriteBool(dir, "brPermitToAttachUserInfo", brPermitToAttachUserInfo);
  // The recent folders go under kSimulatorOptionsKey, the same place ReadFromRegistry takes them
  // from, whatever this object's directory is.
  WriteRecentFolders(kSimulatorOptionsKey);
}

// Takes over the general, graph window and attachment options from Source, while the target keeps
// its own registry directory and its es... export settings. It changes memory only; storing the
// result needs a call of SaveToRegistry.
void TSimulatorOptions::Assign(const TSimulatorOptions& Source) {
  const std::string key = fQWRegistryDirectory;
  const int32_t exportMode = esExportMode;
  const bool addComments = esAddComments, autoDigits = esAutoDigitFormat;
  const std::string separator = esSeparator;
  const TFloatFormat format = esFormat;
  const int32_t precision = esPrecision, digits = esDigits;
  // The target's own TXLSOptions object is set aside and put back, so pointers to it stay valid,
  // and its contents are then assigned from Source. The two option objects never share one
  // instance.
  std::unique_ptr<TXLSOptions> xls = std::move(XLSOptions);
#define QW_COPY(f) f = Source.f
  QW_COPY(AutoOpenLastObject); QW_COPY(AutoSaveDesktop); QW_COPY(AutoSaveInitial); QW_COPY(AutoSaveIdentifiers);
  QW_COPY(AutoSaveRWCfg); QW_COPY(AutoSaveTire); QW_COPY(AutoSaveMR); QW_COPY(AutoSaveTV); QW_COPY(AutoSaveWD);
  QW_COPY(AutoDeleteVars); QW_COPY(LastObjectPathes); QW_COPY(LastMVCPathes); QW_COPY(LastOptPathes);
  QW_COPY(LastApproxPathes); QW_COPY(DefaultTemporaryFilesPathes); QW_COPY(CommentPrefix);
  QW_COPY(ExportFloatFormat); QW_COPY(effPrecision); QW_COPY(effDigits); QW_COPY(DropDownGraph);
  QW_COPY(gwAxesWidth); QW_COPY(gwFrameWidth); QW_COPY(gwGraphsWidth); QW_COPY(gwSelectedWidth);
  QW_COPY(gwGrid); QW_COPY(gwAdditionalGrid); QW_COPY(gwGridStyleSolid); QW_COPY(gwFontSize);
  QW_COPY(gwBackColor); QW_COPY(gwFontColor); QW_COPY(ZDown); QW_COPY(V_km_per_hour);
  QW_COPY(brPermitToAttachModelFiles); QW_COPY(brPermitToAttachCompInfo); QW_COPY(brPermitToAttachUserInfo);
#undef QW_COPY
  XLSOptions = std::move(xls);
  if (!XLSOptions) XLSOptions = std::make_unique<TXLSOptions>();
  if (Source.XLSOptions) XLSOptions->Assign(*Source.XLSOptions);
  fQWRegistryDirectory = key;
  esExportMode = exportMode;
  esAddComments = addComments;
  esAutoDigitFormat = autoDigits;
  esSeparator = separator;
  esFormat = format;
  esPrecision = precision;
  esDigits = digits;
}

// A null report changes no member but still saves. With a report, the widths, font size and grid
// flags are taken over first, and then all options are written, not just those of the graph
// windows.
void TSimulatorOptions::GraphWindowOptionsAreChanged(const TGraphWindowOptionsReport* report) {
  if (report) {
    // Values from the settings form go through FloorToInt; the others are cut towards zero by the
    // cast, so 2.9 gives 2 and -1.5 gives -1. They must fit an int32_t for the cast to be defined.
    auto whole = [&](double v) { return report->FromSettingsForm ? FloorToInt(v) : static_cast<int32_t>(v); };
    gwAxesWidth = whole(report->AxesWidth);
    gwFrameWidth = whole(report->FrameWidth);
    gwFontSize = whole(report->FontSize);
    gwGrid = report->Grid;
    gwAdditionalGrid = report->AdditionalGrid;
    gwGridStyleSolid = report->GridStyleSolid;
  }
  SaveToRegistry();
}

namespace {
std::string ToolBarSection(const std::string& dir, size_t i) {
  // Indices 0 to 6 map to numbered names starting at 1, so i = 2 gives "ToolBar3"; any higher
  // index gets the one fixed name.
  return dir + "\\ToolBars\\" + (i < 7 ? "ToolBar" + IntToStr(static_cast<long long>(i) + 1) : "ToolBarWindowsService");
}
}  // namespace

void TSimulatorOptions::ReadToolPanelParameters(TToolBarPlaces& places) const {
  // Only these six places are read, and the entries at 4 and 6 stay as the caller passed them. In
  // the six, a missing value keeps the caller's as well. Index 7 requires places to have at least
  // eight elements.
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 7u}) {
    const std::string s = ToolBarSection(fQWRegistryDirectory, i);
    TToolBarPlace& p = places[i];
    p.Visible = ReadBool(s, "Visible", p.Visible);
    p.Left = ReadInt(s, "Left", p.Left);
    p.Top = ReadInt(s, "Top", p.Top);
  }
}

void TSimulatorOptions::SaveToolPanelParameters(const TToolBarPlaces& places) const {
  // Writes every place, including those that ReadToolPanelParameters does not read back.
  for (size_t i = 0; i < places.size(); ++i) {
    const std::string s = ToolBarSection(fQWRegistryDirectory, i);
    WriteBool(s, "Visible", places[i].Visible);
    WriteInt(s, "Left", places[i].Left);
    WriteInt(s, "Top", places[i].Top);
  }
}

std::string TSimulatorOptions::QWFloatToStrF(double Value) const {
  // Uses the general export format with its precision and digits, not the separate es... settings.
  return FloatToStrF(Value, ExportFloatFormat, effPrecision, effDigits);
}

bool GetModelBodyGlobalPoint(const TRunData& run, TBody* Body, const TVector3& P, int32_t Tag, TVector3& R) {
  // Body is tested before GetOwnerModel is called, and a null body or an owner of another class
  // ends in the same early return.
  auto* model = Body ? dynamic_cast<TQWMBSObject*>(GetOwnerModel(Body)) : nullptr;
  if (!model) return false;
  auto* subsystem = run.State.GeneralSubsystem(model->fSimGlobalIndex);
  if (!subsystem) return false;
  // The path runs from the model's index in the run to its subsystem, and from the body's local
  // number there to its run-time record. If a link is missing the result is false and R is left
  // untouched, so callers must check it before using R.
  TSimCustomBody* body = subsystem->ArrayOfBody.GetItem(model->GetBodyLocalNumber(Body));
  if (!body) return false;
  body->GetBodyPoint(P, R, Tag, false);
  return true;
}

}  // namespace qw
