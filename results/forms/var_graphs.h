#pragma once
// The variable graph window: every curve belongs to a graph variable. A
// docked list of the variables beside the plot shows, hides, selects and
// deletes them; the window stores itself and its variables as a
// "with graphwindow;" block. The filtering window adds filtered copies of
// the selected curves and the filter parameters.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "results/forms/graph_window.h"
#include "results/graphs/graph_window_block.h"

class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QSplitter;

namespace qw {

class TQWVarGraphs;

// the list of a window's variables: one row per top-level variable, its
// check box the curve's visibility, its selection the variable's
class TVarsListForm : public QWidget {
  Q_OBJECT
 public:
  explicit TVarsListForm(TQWVarGraphs* sibling);
  TQWVarGraphs* Sibling() const { return fSibling; }
  QListWidget* ListViewVars() const { return fList; }
  QMenu* pmVarList() const { return fMenu; }
  QListWidgetItem* ItemOf(const TCustomGraphVar* v) const;
  void AddItem(TCustomGraphVar* v);
  void RemoveItem(const TCustomGraphVar* v);
  void UpdateItem(const TCustomGraphVar* v);
  void Clear();
  // the variables of the selected rows, in row order
  std::vector<TCustomGraphVar*> SelectedVars() const;
  void miShowAllClick();
  void miHideAllClick();
  void miDeleteSelectedClick();

 private:
  void ItemChanged(QListWidgetItem* item);
  void SelectionChanged();
  TQWVarGraphs* fSibling;
  QListWidget* fList;
  QMenu* fMenu;
  bool fFilling = false;
};

class TQWVarGraphs : public TQWCurvesGraphs, public TGraphWindowReadTarget {
  Q_OBJECT
 public:
  explicit TQWVarGraphs(QWidget* parent = nullptr);
  ~TQWVarGraphs() override;

  // the window owns the variable from now on; returns its index
  int AddGraphVar(TCustomGraphVar* GraphVar, bool UseDefaultColorAssignment);
  TCustomGraphVar* CreateGraphVar(const TSingleArray& aX, const TSingleArray& aY, const std::string& aCaption,
                                  TGraphColor aColor, bool UseDefaultColorAssignment, bool aMarkedLine,
                                  int aMarkerIndex);
  // frees the variable; its row and curve go with it
  void DeleteGraphVar(TCustomGraphVar* v);
  int VarCount() const { return static_cast<int>(fVars.size()); }
  TCustomGraphVar* GetVar(int i) const { return fVars[static_cast<size_t>(i)]; }
  int IndexOf(const TCustomGraphVar* v) const;
  TCustomGraphVar* GetGraphVarByCaption(const std::string& c) const;
  TCustomGraphVar* GetGraphVarByTag(int tag) const;
  TCustomGraphVar* VarOfCurve(const TGraphCurve* c) const;
  void SetVarVisible(TCustomGraphVar* v, bool b);
  void SetVarSelected(TCustomGraphVar* v, bool b);
  void SetVarColor(TCustomGraphVar* v, TGraphColor c);

  // the new point of every dynamic variable, drawn at once
  void RaiseAddPoints();
  int AddPointByIndex(int Index, double x, double y);
  // empties the dynamic variables (all with StaticIncluded); a static
  // window keeps its points unless StaticIncluded
  virtual void ClearVars(bool StaticIncluded);
  virtual void Clear();

  void SetGraphsWidth(int w);
  void SetSelectedWidth(int w);
  int GraphsWidth() const { return fGraphsWidth; }
  int SelectedWidth() const { return fSelectedWidth; }
  void SetAlign(int a);
  int Align() const { return fAlign; }
  void SetContainerSize(int s);
  int ContainerSize() const;
  TVarsListForm* VarsList() const { return fVarsList; }
  void SetAbscissaVar(TCustomGraphVar* v);
  int GetAbscissaIndex() const;  // 1-based, 0 for time

  // the graph-window block: nothing for a static window; without the
  // legend lines for SaveParameters
  void Save(std::vector<std::string>& lines);
  void SaveParameters(std::vector<std::string>& lines);
  // reads a block written by Save; false when the text was damaged. What
  // was left out is in Skipped (and the reader's messages).
  bool ReadBlock(const std::string& text, std::vector<std::string>* skipped = nullptr);
  virtual TGraphWindowBlock MakeBlock() const;
  virtual void ApplyBlock(const TGraphWindowBlock& b);
  // screen factors of this screen against the reference screen
  double ScreenFactorX = 1.0, ScreenFactorY = 1.0;

  // TGraphWindowReadTarget
  bool ReadWindowParameter(const std::string& key, const std::string& value, int32_t& errorCode) override;
  void AddGraphVar(std::unique_ptr<TCustomGraphVar> v) override;
  void SetAbscissaIndex(int32_t index) override;
  int32_t& AbscissaInd() override { return fBlock.AbscissaInd; }
  std::unique_ptr<TReadWriteElement> MakeVariableData(TReadWriteElement* owner) override;
  void PrepareVariable(TCustomGraphVar& v) override;

  // connects a variable's standard events (the data module's handlers)
  std::function<void(TCustomGraphVar&)> OnPrepareVariable;
  TGraphNotify OnDestroyVarGrWin;
  std::function<void(TQWVarGraphs*, const std::string&)> OnChangeAbscissa;

 protected:
  void AddVarToList(TCustomGraphVar* v);
  std::vector<TCustomGraphVar*> fVars;  // owned
  TVarsListForm* fVarsList = nullptr;
  QSplitter* fSplitter = nullptr;
  QWidget* PanelList = nullptr;
  int fAlign = alLeft;
  int fGraphsWidth = 1, fSelectedWidth = 2;
  bool fDrawListVars = true;
  TGraphWindowBlock fBlock;  // the block being read
  std::vector<std::string> fReadLog;
};

// The window of a simulation: filtered copies of the selected curves with
// the window's filter parameters, the colour scheme, the filter in its block.
class TQWFilterGraphs : public TQWVarGraphs {
  Q_OBJECT
 public:
  explicit TQWFilterGraphs(QWidget* parent = nullptr);
  void DoFiltering();
  void ColorScheme();
  TGraphWindowBlock MakeBlock() const override;
  void ApplyBlock(const TGraphWindowBlock& b) override;
  TFilterParam Filter;
  QAction* miFiltering = nullptr;
};

}  // namespace qw
