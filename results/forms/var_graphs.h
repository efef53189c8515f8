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

#include "foundation/forms/qw_list_view.h"
#include "results/forms/graph_window.h"
#include "results/graphs/graph_window_block.h"

class QTreeWidgetItem;
class QMenu;
class QAction;
class QSplitter;
class QTimer;
class QToolButton;
class QMimeData;
class QFileDialog;

namespace qw {

class TQWVarGraphs;
class TGeneralGrParamFrm;

// the list of a window's variables: one row per top-level variable, its
// check box the curve's visibility, its selection the variable's; the rows
// are dragged to other windows with their variables
class TVarsListForm : public QWidget {
  Q_OBJECT
 public:
  explicit TVarsListForm(TQWVarGraphs* sibling);
  TQWVarGraphs* Sibling() const { return fSibling; }
  TQWListView* ListViewVars() const { return fList; }
  QMenu* pmVarList() const { return fMenu; }
  QTreeWidgetItem* ItemOf(const TCustomGraphVar* v) const;
  static TCustomGraphVar* VarOfItem(const QTreeWidgetItem* item);
  void AddItem(TCustomGraphVar* v);
  void RemoveItem(const TCustomGraphVar* v);
  void UpdateItem(const TCustomGraphVar* v);
  void Clear();
  int RowCount() const;
  // the variables of the selected rows, in row order
  std::vector<TCustomGraphVar*> SelectedVars() const;
  // clears the selection, then selects row Index when it exists
  void SetSingleSelected(int Index);

  // the commands of pmVarList
  void pmVarListPopup();
  void ListViewVarsDblClick();
  void miShowAllClick() { SetChecks(true, false); }
  void miHideAllClick() { SetChecks(false, false); }
  void miShowSelectedClick() { SetChecks(true, true); }
  void miHideSelectedClick() { SetChecks(false, true); }
  void miSelectAllClick();
  void miDeleteSelectedClick();
  void miDeleteAllClick();
  void miLaidOffAbscissaClick();
  void miLaidTimeAsAbscissaClick();
  void miCopyVariablesClick();
  // the CSV table of the selected variables (each field followed by the
  // separator); nothing when there is none
  std::vector<std::string> GetVariablesValuesAsCSVText_(char Separator) const;
  // the CSV table lists contact-force plots: per variable, row k is its
  // sub-variable k of two points (x of the first, y of the second)
  bool WDContactForcePlot = false;
  // asks for the file (comma or semicolon by the chosen filter) and writes
  // the table there; false when cancelled, empty or not written
  bool miCopyToCSVFileClick();
  QFileDialog* SaveDialogCSVFile = nullptr;
  // compact mode: the commands a plot user needs, with English captions
  void SetStrovaMode(bool Value);
  bool StrovaMode() const { return fStrovaMode; }

  // told the row of every variable the user deletes, before it goes
  std::function<void(int Index)> OnDeleteVar;
  // a batch of selection changes is open (ends 150 ms after its last change)
  bool ChangedSelection() const { return fChangedSelection; }

  QAction *miParameters, *miEdit, *miDeleteSelected, *miCopyVariables, *miLaidOffAbscissa,
      *miLaidTimeAsAbscissa, *miDeleteAll, *miSelectAll, *miHideSelected, *miHideAll, *miShowSelected,
      *miShowAll, *miLeft, *miRight, *miTop, *miBottom;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void ItemChanged(QTreeWidgetItem* item);
  void SelectionChanged();
  void Timer1Timer();
  void SetChecks(bool visible, bool onlySelected);
  TQWVarGraphs* fSibling;
  TQWListView* fList;
  QMenu* fMenu;
  QTimer* Timer1;
  bool fFilling = false;
  bool fChangedSelection = false;
  bool fStrovaMode = false;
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
  // a variable's drawing properties changed: its row and the plot follow
  void VarChanged(TCustomGraphVar* v);
  // the window settings dialog (the filtering window adds its filter page)
  virtual bool ModifyGraphFieldActionExecute();
  // fill the dialog from the window and read it back: the general rows,
  // then the window's own (curve widths, the ruler's interval)
  virtual void InitParamForm(TGeneralGrParamFrm& AForm);
  virtual void ReadParamForm(TGeneralGrParamFrm& AForm);
  // compact mode: the copy command without curves goes; English hints and
  // menu captions, a legend of size 8 and each curve's own width
  void SetStrovaMode(bool Value) override;
  bool IsDestroying() const { return fDestroying; }

  // the new point of every dynamic variable, drawn at once, or (Queued, a
  // run's outputs) drawn with the points that follow it at the window's rate
  void RaiseAddPoints(bool Queued = false);
  // RaiseAddPoints(true); true when these are the first points of the run
  // (no variable that takes a run's points held one before)
  bool AddRunPoints();
  // titles of the axes while the legends are empty: the abscissa (time in
  // seconds or the abscissa variable) and the plotted variables (set for the
  // windows of a simulation)
  bool AutoAxisTitles = false;
  std::string AxisTitleX() const override;
  std::string AxisTitleY() const override;
  // no variable that takes a run's points holds one yet
  bool NoRunPoints() const;
  // a run's time axis: while time is the abscissa and the region is not
  // fixed, the x axis spans Start..End (the run's first point to its end
  // time); the field is drawn at once, or (Queued) with the pending points
  void ScaleTimeAxisToRun(double Start, double End, bool Queued = false);
  int AddPointByIndex(int Index, double x, double y);
  // empties the dynamic variables (all with StaticIncluded); a static
  // window keeps its points unless StaticIncluded. The field is drawn at
  // once, or (Queued, a run's start) at the window's next drawing of points.
  virtual void ClearVars(bool StaticIncluded, bool Queued = false);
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
  // the settings dialog offers logarithmic axes (off: its two rows are
  // unchecked and disabled, and the axes keep their flags)
  // the prefix of comment lines in text exports; the start folder of the
  // save dialogs
  std::string CommentPrefix, DefaultDir;
  // called with the ".tgr" file after the list panel wrote a result-file
  // pair (the simulation's windows transpose it into the ".sgr")
  std::function<void(const std::string& TgrFile)> fonConvertIgr;
  // the curve window's hint output; miShowOrdinateValue only while on
  void SetEnableHintsOutput(bool B);
  bool EnableHintsOutput() const { return fEnabledHintsOutput; }
  void SetLogarithmicEnabled(bool B) { fLogarithmicEnabled = B; }
  bool LogarithmicEnabled() const { return fLogarithmicEnabled; }

  // the ruler: an interval of the abscissa, marked by two sliders above the
  // plot, to which every variable filters its values
  enum TDblClickMode { cmShowInterval, cmShow100Percent };
  void SetUseFilter(bool B);
  bool UseFilter() const { return fUseFilter; }
  void SetFilter_Min(double V);
  void SetFilter_Max(double V);
  double Filter_Min() const { return fFilter_Min; }
  double Filter_Max() const { return fFilter_Max; }
  TDblClickMode DblClickMode() const { return fDblClickMode; }
  // shows or hides the ruler (miShowLiner)
  void SetShowLiner(bool B);
  void PanelRangesDblClick();
  void miShowIntervalClick();
  // the sliders go to the interval's ends (to the field's ends while the ruler is off)
  void PlaceSliders();
  QWidget* PanelRanges = nullptr;
  QWidget *PLeftRange = nullptr, *PRightRange = nullptr;  // the sliders
  // the plot's menu; opens when the right button comes up without a zoom
  QMenu* PopupMenu = nullptr;
  QAction *miParameters = nullptr, *miShow100Percent = nullptr, *miShowInterval = nullptr,
          *miCopyToClipBoard = nullptr, *miPrintGraphs = nullptr, *miLockPanelTools = nullptr,
          *miShowLiner = nullptr, *miShowOrdinateValue = nullptr;
  void PopupMenuPopup();
  void DrawCurve(QPainter& C) override;
  // printing (miPrintGraphs): the print dialog on a landscape page, then
  // PrintGraphsTo the chosen printer
  void miPrintGraphsClick();
  // the whole graph field on one page: the print margins (cm) in the page's
  // pixels, the curve widths tripled; false when the page has no size in
  // millimetres or could not be begun. The screen picture comes back as it was.
  bool PrintGraphsTo(QPaintDevice& page);

  // copies another variable window: its settings, its ranges and, with
  // plots, its variables (each with a descriptor of its own)
  void AssignGr(const TQWCustomGraphs* aSource, bool AWithPlots) override;
  // a new window of this kind with this window's settings, and its curves
  // withPlots (btnDuplicate, btnDuplicateWithPlots)
  virtual TQWVarGraphs* Duplicate(bool withPlots);
  QToolButton *btnDuplicate = nullptr, *btnDuplicateWithPlots = nullptr;
  // the settings dialog
  QToolButton* tbParameters = nullptr;
  // the wellbore-interval switch (hidden; shown by the windows that use it)
  QToolButton* tbWellboreIntervals = nullptr;
  void SetWellboreIntervals(bool B);
  bool WellboreIntervals() const { return fWellboreIntervals; }
  std::function<void(TQWVarGraphs*)> OnWellboreIntervals;
  // the CSV file of all curves (miSaveToCSVFile, shown in compact mode)
  QAction* miSaveToCSVFile = nullptr;
  bool miSaveToCSVFileClick();
  // a slider's centre follows the mouse (x in ruler coordinates)
  void SliderMoved(QWidget* s, int centreX);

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
  // with a model opened, a descriptor must name elements it holds; the
  // variable that does not is said in a message and left out
  bool VariableFits(TCustomGraphVar& v, std::string& why) override;

  // connects a variable's standard events (the data module's handlers)
  std::function<void(TCustomGraphVar&)> OnPrepareVariable;
  TGraphNotify OnDestroyVarGrWin;
  std::function<void(TQWVarGraphs*, const std::string&)> OnChangeAbscissa;

 protected:
  // shows the settings dialog filled from the window; on OK the window reads it
  bool RunSettings(TGeneralGrParamFrm& dlg);
  void FrameZoomMUp(int X, int Y) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void AddVarToList(TCustomGraphVar* v);
  // frees every variable (the sub-variables with their owners)
  void DeleteAllVars();
  // a variable that goes leaves the list of variables and its row
  void ForgetVar(TCustomGraphVar& v);
  void TakeSliderValue(QWidget* s);
  void UpdateRulerStatus();
  bool fUseFilter = false;
  double fFilter_Min = 0.0, fFilter_Max = 1.0;
  TDblClickMode fDblClickMode = cmShow100Percent;
  std::vector<TCustomGraphVar*> fVars;  // owned
  TVarsListForm* fVarsList = nullptr;
  QSplitter* fSplitter = nullptr;
  QWidget* PanelList = nullptr;
  int fAlign = alLeft;
  int fGraphsWidth = 1, fSelectedWidth = 2;
  bool fDrawListVars = true;
  bool fLogarithmicEnabled = false;
  bool fWellboreIntervals = false;
  bool fSettingsNeedFullView = false;  // set by ReadParamForm
  TGraphWindowBlock fBlock;  // the block being read
  std::vector<std::string> fReadLog;

 private:
  // a variable that takes a run's points: its source found once
  struct TRunFeed {
    TCustomGraphVar* Var;
    uint32_t Version;    // the variable's version when found
    TPointSource Source;  // empty: OnAddXY is asked
  };
  // the variables with OnAddXY and a dynamic curve, in order; found again
  // after the variables changed
  const std::vector<TRunFeed>& RunFeeds() const;
  mutable std::vector<TRunFeed> fRunFeeds;
  mutable bool fRunFeedsValid = false;
};

// The variable window that takes variables dragged onto its plot or its
// list from another control: each becomes a graph variable of its own with
// the next curve colour (one per stored result file for a variable in file
// mode).
class TQWDragDropGraphs : public TQWVarGraphs {
  Q_OBJECT
 public:
  explicit TQWDragDropGraphs(QWidget* parent = nullptr);
  ~TQWDragDropGraphs() override;
  // whether a drag object coming over control Sender may be dropped here
  bool ObjectDragOver(QObject* Sender, const TQWCustomDragObject* Source) const;
  // adds the dropped variables; false when the drop was refused
  bool ObjectDragDrop(QObject* Sender, TQWCustomDragObject* Source);
  void AddVariableFromDrop(const TCustomVariable& CustomVariable);
  TGraphNotify OnDestroyWindow;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  bool IsDropTarget(QObject* o) const;
  static bool DroppableHere(const TObject* item);
};

// The window of a simulation: filtered copies of the selected curves with
// the window's filter parameters, the colour scheme, the filter in its block.
class TQWFilterGraphs : public TQWDragDropGraphs {
  Q_OBJECT
 public:
  explicit TQWFilterGraphs(QWidget* parent = nullptr);
  void DoFiltering();
  void ColorScheme();
  // the settings dialog with its filter page
  bool ModifyGraphFieldActionExecute() override;
  void InitParamForm(TGeneralGrParamFrm& AForm) override;
  void ReadParamForm(TGeneralGrParamFrm& AForm) override;
  // also the filter, from a filtering window only
  void AssignGr(const TQWCustomGraphs* aSource, bool AWithPlots) override;
  // a window of the simulation's list when this one is in it
  TQWVarGraphs* Duplicate(bool withPlots) override;
  TGraphWindowBlock MakeBlock() const override;
  void ApplyBlock(const TGraphWindowBlock& b) override;
  TFilterParam Filter;
  QAction* miFiltering = nullptr;
  QToolButton* btnColorScheme = nullptr;
};

}  // namespace qw
