/*
 * Writes the simulation's open windows as sections of a control file and makes windows again from
 * such sections. A reading function first gathers a whole section into one text, which uses it up
 * in the reader, then lets a new window or the trajectory service parse that text, reports what
 * was skipped, and returns the keyword of the section that follows. The control subject at the end
 * sends each kind of block and each keyword to these functions and leaves the rest to its base
 * class.
 */
#include "results/forms/control_file_windows.h"

#include <memory>
#include <string_view>

#include "foundation/messages.h"
#include "integration/services.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/read_util.h"
#include "results/forms/graph_run.h"
#include "results/forms/histogram_window.h"
#include "results/forms/services.h"
#include "results/forms/var_graphs.h"

namespace qw {

namespace {

// The message text with two places: the section's name and the list of skipped statements.
constexpr int32_t kMsgWindowSectionSkipped = 6400;

// 1-based position of a block keyword in the table; 0 when it is not there
int32_t WindowSectionKeyword(std::string_view word) {
  // The table is indexed from 0 but positions count from 1, which leaves 0 free to mean that the
  // word is no block keyword.
  for (int32_t p = 1; p <= BlockKeywordCount; ++p)
    if (word == BlockKeywordTable[p - 1]) return p;
  return 0;
}

// the commands of a window section, up to the next section, as the text of
// the window's own block; its variable blocks belong to it
int32_t GatherWindowSection(TReadUtil& reader, std::string& command, std::string& text) {
  // The opening command has already been read, so it is put back at the head of the text.
  text = command + ";\n";
  const int32_t kwVar = WindowSectionKeyword("grwindowvar"), kwGrVar = WindowSectionKeyword("grvar");
  for (;;) {
    const int32_t kw = ReadWithKeyword(reader, command);
    reader.Err_Code = 0;
    // Any other block keyword starts the next section. Its command is already in the caller's
    // variable, so both go back together and nothing is read twice. With "graphwindow", a plain
    // statement, "grvar" and then "histogramwindow", the text holds the first three and the
    // position of the last is returned.
    if (kw != 0 && kw != kwVar && kw != kwGrVar) return kw;
    if (kw == 0 && command.compare(0, 5, "with ") == 0) {
      // a block no window holds: it ends the section, its statements are passed over
      const int32_t next = SkipToWithKeyword(reader, command);
      reader.Err_Code = 0;
      return next;
    }
    if (!command.empty()) text += command + ";\n";
  }
}

void ReportSkipped(const std::string& section, const std::vector<std::string>& skipped) {
  if (skipped.empty()) return;
  std::string list;
  // Two entries a and b are joined as "a; b".
  for (const std::string& s : skipped) list += (list.empty() ? "" : "; ") + s;
  AppMessageDlg(FormatTwoStrings(GetResText(kMsgWindowSectionSkipped), section, list), mtWarning, mbOK);
}

}  // namespace

void WriteHistogramWindowSections(std::vector<std::string>& lines) {
  for (THistogramForm* w : HistogramWindows()) w->Save(lines);
}

void WriteGraphWindowSections(std::vector<std::string>& lines) {
  // a static window is not a run's, and writes nothing
  for (TQWFilterGraphs* w : GraphWindows()) w->Save(lines);
}

int32_t ReadHistogramWindowSection(TReadUtil& reader, std::string& command) {
  std::string text;
  // The section is gathered to its end before the window parses it, so a statement the window
  // cannot use does not disturb the reading of the next section.
  const int32_t next = GatherWindowSection(reader, command, text);
  THistogramForm* w = NewHistogramWindow();
  std::vector<std::string> skipped;
  w->ReadBlock(text, &skipped);
  w->show();
  ReportSkipped("histogramwindow", skipped);
  return next;
}

int32_t ReadGraphWindowSection(TReadUtil& reader, std::string& command) {
  std::string text;
  const int32_t next = GatherWindowSection(reader, command, text);
  TQWFilterGraphs* w = NewGraphWindow();
  std::vector<std::string> skipped;
  w->ReadBlock(text, &skipped);
  w->show();
  ReportSkipped("graphwindow", skipped);
  return next;
}

int32_t ReadTrajectoryWindowSection(TReadUtil& reader, std::string& command) {
  std::string text;
  // The statements are consumed even when no service takes them, so the reader stands at the next
  // section either way.
  const int32_t next = GatherWindowSection(reader, command, text);
  // without the main window there is no trajectory window to make
  if (!resultsforms::Services().ReadTrajectoryWindow) return next;
  std::vector<std::string> skipped;
  resultsforms::Services().ReadTrajectoryWindow(text, skipped);
  ReportSkipped("animwindow", skipped);
  return next;
}

void TSimWindowsControlSubject::CloseWindows() {
  CallService(resultsforms::Services().CloseTrajectoryWindows);
  // The loops run over copies of the window lists, so a window that takes itself off its list
  // while it is deleted does not upset the iteration.
  for (THistogramForm* w : std::vector<THistogramForm*>(HistogramWindows())) delete w;
  for (TQWFilterGraphs* w : std::vector<TQWFilterGraphs*>(GraphWindows())) delete w;
}

void TSimWindowsControlSubject::SaveBlocks(TBlocks kind, std::vector<std::string>& lines) {
  if (kind == bBarCharts) WriteHistogramWindowSections(lines);
  else if (kind == bGraphWindows) WriteGraphWindowSections(lines);
  else if (kind == bTrajectoryWindows) CallService(resultsforms::Services().WriteTrajectoryWindows, lines);
  else TMainObjectControlSubject::SaveBlocks(kind, lines);
}

int32_t TSimWindowsControlSubject::ReadSection(int32_t keyword, TReadUtil& reader, std::string& command) {
  if (keyword == WindowSectionKeyword("histogramwindow")) return ReadHistogramWindowSection(reader, command);
  if (keyword == WindowSectionKeyword("graphwindow")) return ReadGraphWindowSection(reader, command);
  // Two keywords lead to the same trajectory reader.
  if (keyword == WindowSectionKeyword("animwindow") || keyword == WindowSectionKeyword("sprocketawindow"))
    return ReadTrajectoryWindowSection(reader, command);
  return TMainObjectControlSubject::ReadSection(keyword, reader, command);
}

void InstallControlFileWindows() {
  // The factory makes a new subject for each call and ties it to the run it is given.
  integration::Services().ControlFileSubject = [](TRunData& run) -> std::unique_ptr<TControlFileSubject> {
    return std::make_unique<TSimWindowsControlSubject>(run);
  };
}

}  // namespace qw
