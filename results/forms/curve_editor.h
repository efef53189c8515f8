#pragma once
// The curve editor: planar contours shown in the classic graph window and
// edited with the mouse (points added, moved, deleted and selected, segments
// selected alone or with a rubber band, a selection moved), with the point
// property panel beside the plot, the list of contours, the segment kinds, the
// commands of the tool bar, the pop-up menus and the keyboard, the curve
// files and the clipboard text of contours.
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/contours/contour.h"
#include "results/forms/classic_graph_window.h"

class QAction;
class QComboBox;
class QCheckBox;
class QDoubleSpinBox;
class QEventLoop;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
class QPushButton;

namespace qw {

class TContinuum;
class TContinuumListView;
class TCurve;
class TPltPntInspector;
class TQWVarGraphs;

enum TPlotWinMouseMode { mmObsolete, mmInsideSelectionBar, mmDragSelection };

// the set of segment kinds offered: bit i for kind i (0 line .. 4 first-order spline)
using TCurveSet = uint32_t;

class TPlotWindow : public TGraphWindow {
  Q_OBJECT
 public:
  explicit TPlotWindow(QWidget* Owner = nullptr, TPltPntInspector* OwnInspector = nullptr);
  ~TPlotWindow() override;

  QToolButton *btnDelete, *btnParRead, *btnParSave, *sbEqualScales, *sbFunctionOnly;
  QComboBox* CurveTypeComboBox;
  QWidget* DerivPanel;
  QToolButton *btnDeriv1, *btnDeriv2, *btnCurvature, *btnCurvature2;
  QWidget *PanelForTools, *PanelForInspector, *PanelForControls;
  QListWidget* ListView1;
  QPushButton *btnAccept, *btnCancel, *btnForControl;
  QTimer* Timer;
  QMenu *puCurve, *puPoint, *puBackground;
  QMenu* Convertinto1;
  QAction *Insertpoint1, *Delete1, *Properties1, *SelectContinuum, *miClosed, *N6, *N901;
  QAction *Point, *Pointroperties, *Delete2, *miSmooth;
  QAction *N7, *N8;
  // the File menu: hidden, its shortcuts (Ctrl+O, Ctrl+S) work all the same
  QMenuBar* PlotWinMainMenu;
  QMenu* File1;
  QAction *Open1, *Save1, *Saveas1;

  std::unique_ptr<TContinuumListView> Continuums;
  TPltPntInspector* PltPntInspector = nullptr;
  TCurve* LastCurve = nullptr;
  TCurve* LastPoint = nullptr;
  TCurve* DraggedPoint = nullptr;
  double LastXprj = 0, LastYprj = 0;
  int32_t LastXdown = 0, LastYdown = 0, LastXmove = 0, LastYmove = 0;
  int32_t XPrevDrag = 0, YPrevDrag = 0;
  bool SelectingMode = false;
  bool SelectionBar = false;
  QRect SelectionRect;
  int32_t LastCurveType = 0;
  int32_t CurveTypesBack[5] = {-1, -1, -1, -1, -1};
  double UnitsPerPixel = 1;
  std::string PlotName;
  bool NewPlot = true;
  int32_t SaveDataMode = -1;
  bool WasDoubleClick = false;
  bool CanAddNewCurve = true;
  QPointer<TQWVarGraphs> DerivWindow;
  // the file name of the save dialog: where accepting writes the curves
  std::string SaveFileName;
  int32_t ModalResult = 0;
  // the curves were written into SaveFileName while the window was open
  int32_t SavedCount = 0;
  std::function<void(TPlotWindow*)> OnDestroyWindow;
  std::function<void()> OnContinuumsChanged;

  bool FunctionOnly() const { return FFunctionOnly; }
  void SetFunctionOnly(bool V);
  bool MultiLine() const { return fMultiLine; }
  void SetMultiLine(bool V);
  bool EqualScales() const { return FEqualScales; }
  void SetEqualScales(bool V);
  TCurveSet CurveSet() const { return FCurveSet; }
  void SetCurveSet(TCurveSet S);
  TPlotWinMouseMode MouseMode() const { return FMouseMode; }
  void SetMouseMode(TPlotWinMouseMode M);
  bool Modified() const { return FModified; }
  void SetModified(bool V);
  bool CanDerive() const { return fCanDerive; }
  void SetCanDerive(bool V);
  double SInterval() const { return FSInterval; }
  void SetSInterval(double V) { FSInterval = V; }

  // ---- loading, fitting, modal use ----

  bool LoadToEdit(const std::string& FileName);
  void ResetScaleSpeedButtonClick();
  void SetFullView() override { ResetScaleSpeedButtonClick(); }
  // shown modally until it closes; the modal result
  int32_t ShowModal();

  // ---- painting and the mouse ----

  void FormPaint() override;
  void FormResize() override;
  void PaintBoxMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y) override;
  void PaintBoxMouseMove(Qt::KeyboardModifiers Shift, int32_t X, int32_t Y) override;
  void PaintBoxMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y) override;
  void PaintBoxDblClick() override;
  // the point and the segment under a pixel of the paint box
  TCurve* PointAt(int32_t X, int32_t Y) const;
  TCurve* SegmentAt(int32_t X, int32_t Y);
  // the contour of a vertex among the edited ones, and its list position
  TCustomContinuum* ContourOf(const TCurve* C) const;

  // ---- commands ----

  void btnCurveTypeClick(int32_t Kind);
  void btnDeleteClick();
  void Delete2Click();
  void Insertpoint1Click();
  void PointPropertiesClick();
  void Properties1Click();
  void SelectContinuumClick();
  void miClosedClick();
  void miSmoothClick();
  void N6Click();
  void N901Click();
  void N7Click();
  void N8Click();
  void PutToClipBoard();
  virtual void btnInsertClick();
  void Open1Click();
  void Save1Click(bool WithSender);
  void Saveas1Click();
  void btnAcceptClick(int32_t Tag);
  void btnDeriv1Click(int32_t Tag);
  // the contours of the list exchanged, as a drop in the curve list does
  void ExchangeCurves(int32_t I, int32_t J);
  // every point of every contour deselected
  void DeselectAll();

  // ---- undo of the user's steps ----

  // the contours' state before a user step
  void RecordUndo();
  bool Undo();
  int32_t UndoCount() const { return static_cast<int32_t>(fUndo.size()); }

  // the file dialogs; empty answers cancel. Tests and callers may replace them.
  std::function<std::string(const std::string& Title, const std::string& Folder)> AskSaveFile;
  std::function<std::string(const std::string& Title)> AskOpenFile;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  bool FFunctionOnly = false, fMultiLine = true, FEqualScales = false, fCanDerive = true;
  TCurveSet FCurveSet = 0;
  TPlotWinMouseMode FMouseMode = mmObsolete;
  double FSInterval = 5.0;
  bool FModified = false, ContinuumsChanged_ = false;
  QEventLoop* fModalLoop = nullptr;
  std::vector<std::string> fUndo;
  bool fDragRecorded = false;
  bool fRubberChanged = false;
  // the segment kind the combo box offers now; -1 when none is chosen
  int32_t ChosenKind() const;
  void ApplyEqualScales();
  void SetCaptionFromName();
  void RaiseChanged();
  void OpenMenuAt(QMenu* Menu, int32_t X, int32_t Y);
  void ListItemChanged(QListWidgetItem* Item);
  void ListSelectionChanged();
  bool SaveTo(const std::string& FileName);
  void RubberSelect();
};

// the dialog of a point: its coordinates and smooth flag
class TPointProp : public QDialog {
  Q_OBJECT
 public:
  explicit TPointProp(QWidget* Owner = nullptr);
  QDoubleSpinBox *seCoordX, *seCoordY;
  QCheckBox* cbSmooth;
  QPushButton *Button1, *Button2;
};

// the dialog of a contour's parameter
class TCurveProperties : public QDialog {
  Q_OBJECT
 public:
  explicit TCurveProperties(QWidget* Owner = nullptr);
  QDoubleSpinBox* ParamSpinEdit;
  QPushButton *Button1, *Button2;
};

}  // namespace qw
