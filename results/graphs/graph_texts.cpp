/*
 * Keeps one table of numbered texts for the whole program. LoadGraphResLines fills it from
 * "number=text" lines, and GetGraphResText loads the program's file on first use and cleans up the
 * quotes and line breaks of a text at each lookup.
 */
#include "results/graphs/graph_texts.h"

#include <fstream>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "platform/files.h"

namespace qw {

namespace {
std::vector<std::string> gGraphTexts;
bool gGraphTextsLoaded = false;

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// At most nine digits, so std::stoi cannot overflow.
bool IdOf(const std::string& line, int32_t& id) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  std::string num = Trim(line.substr(0, eq));
  if (num.empty() || num.size() > 9) return false;
  for (char c : num)
    if (c < '0' || c > '9') return false;
  id = std::stoi(num);
  return id >= 30001 && id <= 39999;
}
}  // namespace

void LoadGraphResLines(const std::vector<std::string>& Lines) {
  std::vector<std::string> kept;
  for (const auto& l : Lines) {
    std::string t = Trim(l);
    if (t.empty() || t[0] == '$') continue;
    int32_t id;
    if (IdOf(t, id)) kept.push_back(t);
  }
  gGraphTexts.assign(kept.size(), "");
  for (const auto& t : kept) {
    int32_t id;
    IdOf(t, id);
    size_t idx = static_cast<size_t>(id - 30001);
    if (idx < gGraphTexts.size()) gGraphTexts[idx] = t.substr(t.find('=') + 1);
  }
  gGraphTextsLoaded = true;
}

bool LoadGraphResFile(const std::string& FileName) {
  // Lines are split at the line feed alone; a carriage return left at the end goes in Trim.
  std::ifstream f(FileName, std::ios::binary);
  if (!f) return false;
  std::vector<std::string> lines;
  std::string l;
  while (std::getline(f, l)) lines.push_back(l);
  LoadGraphResLines(lines);
  return true;
}

bool LoadProgramGraphResFile() {
  if (!AppGlobalsInitialized()) InitAppGlobals(0, nullptr);
  std::string folder = ExeFolder;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string name = platform::FindFileNoCase(folder, "GraphRes.rsc");
  if (name.empty() || !LoadGraphResFile(folder + "/" + name)) {
    // Set after a failure too, or each later GetGraphResText would try again and show the box
    // again.
    gGraphTextsLoaded = true;  // asked once
    AppMessageDlg("File " + folder + "/GraphRes.rsc not found! Installation is incomplete! Program terminated!",
                  mtError, mbOK);
    return false;
  }
  return true;
}

std::string GetGraphResText(int32_t Id) {
  if (!gGraphTextsLoaded) LoadProgramGraphResFile();
  // 30001 is the first entry, index 0.
  if (Id <= 30000 || Id - 30000 > static_cast<int32_t>(gGraphTexts.size())) return "";
  std::string t = gGraphTexts[Id - 30001];
  if (!t.empty() && t.front() == '"') t.erase(0, 1);
  if (!t.empty() && t.back() == '"') t.pop_back();
  std::string r;
  for (size_t i = 0; i < t.size(); i++) {
    // A backslash followed by n becomes a CR LF pair; other backslashes stay as they are.
    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == 'n') {
      r += "\r\n";
      i++;
    } else
      r += t[i];
  }
  return r;
}

}  // namespace qw
