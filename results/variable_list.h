#pragma once
// Variable lists: output variables in named pages, their text file ".var"
// (the same text is the ".tgr" of a run), and the result files of a run
// that records the list.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "platform/files.h"
#include "results/filter_record.h"
#include "results/result_files.h"
#include "results/variable_info.h"

namespace qw {

class TCustomSimSubsystem;

enum TVariableListMode { vlMvc, vlAuto, vlFile, vlSimple };
enum TVariableListManager { lmNone, lmIntManager, lmPauseManager };

inline constexpr int32_t kMsgDefaultPageCaption = 2;
inline constexpr int32_t kMsgListRoot = 3;
inline constexpr int32_t kMsgListFileMissing = 167;
inline constexpr int32_t kMsgVariableIgnored = 777;
inline constexpr int32_t kMsgListPartsSkipped = 5206;

class TVarPageInfo {
 public:
  TVarPageInfo();

  std::string PageCaption;
  std::string DefaultFunctional = "RMS";
  int32_t DefaultUnit = 0;  // 0 one, 1 kilo, 2 mega, 3 milli, 4 micro
  bool UseFrequencyFilter = false;
  // the page's filter record: a new page has the process's default record
  TFilterParam pFilterParam = DefaultFilterParam;
  TOOList<TVariableInfo> VarsList;

  void Assign(const TVarPageInfo& Source);
  bool EqualTo(const TVarPageInfo& APageInfo) const;
  // the list owns the descriptor from now on
  void AddVariable(std::unique_ptr<TVariableInfo> VariableInfo);
  void AddPrefix(const std::string& Prefix);
  // one statement of the page block; false for a key it does not know (error 7) or a bad value
  bool Read(const std::string& s1, const std::string& s2, int32_t& Err_Code);
  void Save(std::vector<std::string>& Lines, bool AndVariables);
};

// One item of the two-level list of a variable list: a page ("caption$",
// its variables below) or a variable ("name#" with its descriptor); the
// root item carries neither.
struct TVarListItem {
  std::string Text;
  TVariableInfo* Variable = nullptr;  // owned by the list's page
  std::unique_ptr<std::vector<TVarListItem>> Children;
};
using TVarListItems = std::vector<TVarListItem>;

// the window of a list (the list owns it; the window library makes it)
class TVarListWindow {
 public:
  virtual ~TVarListWindow() = default;
  // the tabs and panels rebuilt from the list
  virtual void Init() = 0;
  // the main panel back into the window
  virtual void ReturnPanel() = 0;
  // the list is going: the window lets go of it
  virtual void DetachList() = 0;
};

class TVariableList {
 public:
  TVariableList();
  ~TVariableList();
  TVariableList(const TVariableList&) = delete;
  TVariableList& operator=(const TVariableList&) = delete;

  TOOList<TVarPageInfo> Pages;
  std::vector<std::string> Files;  // first line: the list's file name
  std::vector<std::string> AdditionalInfo;
  bool CheckOutCompability = true;
  bool ReadAllVariables = false;
  bool NeverShowBasket = false;
  std::function<double()> OnGetV0;
  // the list's new window, when the list makes one; handed to the window, called when it closes
  std::function<void(TVarListWindow* Window)> OnAddWindow, OnDestroyWindow;

  // ---- properties ----
  TVariableListMode Mode() const { return fMode; }
  void SetMode(TVariableListMode m) { fMode = m; }
  bool CanAppend() const { return fCanAppend; }
  bool HasResults() const { return fHasResults; }
  void SetHasResults(bool v) { fHasResults = v; }
  TVariableListManager ManagerMode() const { return fManagerMode; }
  void SetManagerMode(TVariableListManager m) { fManagerMode = m; }
  std::string FileName() const { return Files.empty() ? std::string() : Files.front(); }
  void SetFileName(const std::string& name);
  int32_t AbscissaIndex() const { return fAbscissaIndex; }
  void SetAbscissaIndex(int32_t index);
  const std::string& AbscissaName() const { return fAbscissaName; }
  void SetAbscissaName(const std::string& name) { fAbscissaName = name; }
  bool UseFilter() const { return fUseFilter; }
  void SetUseFilter(bool v);
  void SetFilter_Min(float v);
  void SetFilter_Max(float v);
  float Filter_Min() const { return fFilter_Min; }
  float Filter_Max() const { return fFilter_Max; }
  bool Empty() const { return TotalVarCount() == 0; }
  int32_t TotalVarCount() const;
  bool ReactionPresented() const;

  // ---- the list ----
  void Clear();
  bool LoadFromFile(const std::string& FileName, int32_t iSubsystem = 1);
  // reads a list text in memory (the file name decides whether it is a description)
  bool LoadFromLines(std::vector<std::string> lines, const std::string& FileName, int32_t iSubsystem);
  // writes the list text; false (and nothing changed) when the file cannot be written
  bool SaveToFile(const std::string& sFileName);
  // "var", the pages with their variables, "with end;"
  std::vector<std::string> SaveToLines();
  void SimpleSave(std::vector<std::string>& Lines);
  int32_t IndexOf(const TVariableInfo& VariableInfo) const;
  int32_t IndexOf(const std::string& VariableName) const;
  TVariableInfo* GetVariableByName(const std::string& aName) const;
  // the variable with running number Index + 1; null beyond the last
  TVariableInfo* VariableAt(int32_t Index) const;
  // the pages and their variables as a new two-level list, the root item first when asked
  std::unique_ptr<TVarListItems> GetElementList(bool IncludingRoot) const;
  void AddPrefix(const std::string& Prefix);
  void AssignParams(int32_t aType, int32_t index);
  void SetFilePropertiesForVariables(bool Value);
  void SetFileAbscissaIndexForVariables(int32_t NewAbscissaIndex);
  void SetV0();
  void VerifyVariables();

  // ---- the list's window ----
  TVarListWindow* VarListForm() const { return fVarListForm; }
  // the list's window from now on (not owned: the window frees itself, and says so with null)
  void SetVarListForm(TVarListWindow* w) { fVarListForm = w; }
  // the window rebuilt from the list, when there is one
  void RefreshWindow();
  void ReturnPanel();

  // ---- result files of a run ----
  // at the start of a run: ".tgr" written, old ".sgr" deleted, ".igr" empty and open
  bool RewriteFiles(bool RewriteQuery);
  // one output step: the time and the value of every variable
  void AddDataToFile(float Time);
  // reopens the ".igr" of the run to append further steps
  void AppendFiles();
  // at the end of a run: ".igr" closed, flushed, transposed into ".sgr"
  void CloseFiles();

 private:
  TVarListWindow* fVarListForm = nullptr;
  TVariableListMode fMode = vlSimple;
  bool fCanAppend = true;
  bool fHasResults = false;
  TVariableListManager fManagerMode = lmNone;
  bool fUseFilter = false;
  float fFilter_Min = 0.0f, fFilter_Max = 0.0f;
  int32_t fAbscissaIndex = 0;
  std::string fAbscissaName = "t";
  platform::TAppendFile fAutoDatFile;
  int32_t fRecordWidth = 0;  // floats per record of the open ".igr"
  std::vector<TVariableInfo*> fRecordVars;  // the variables of the open ".igr", in running order
  // what the variables of the open ".igr" read, bound to the run-time subsystems they were found in
  TOutputRowPlan fPlan;
  std::vector<TCustomSimSubsystem*> fBoundSubsystems;
  // rows not yet handed to the file, written once they reach kPendingRowBytes
  static constexpr size_t kPendingRowBytes = size_t{1} << 20;
  std::vector<char> fPendingRows;
  size_t fPendingBytes = 0;
  void WritePendingRows();
  // writes the pending rows and closes the ".igr"; false (and said) when steps did not reach it
  bool CloseStepFile();
  // says once per opening of the ".igr" that steps did not reach it
  void ReportStepFileFailure();
  bool fStepFileFailureReported = false;
  template <class F>
  void ForEachVariable(F f) const;
};

// the list whose variables a run records (created empty at start-up)
TVariableList& GlobalVariableList();

}  // namespace qw
