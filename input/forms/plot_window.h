#pragma once
// The curve window of editor forms: a planar curve (a force law's
// characteristic, a profile) drawn in a plot and edited with the mouse and a
// point grid. The window edits the contour it is given; after each user action
// (a point dragged, inserted or deleted, a cell typed) FOnContinuumsChanged
// tells the editor, which records the change of its element. A cell may hold
// a formula over the identifiers of the data owner.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QPushButton;
class QTableWidget;

namespace qw {

class TCustomContinuum;
class TGraphicElement;
class TGraphicObject;
class TIdentifierForm;
class TInpAnimationWindow;
class TCurveWindow;
class TQWCustomObject;

// the plot of the curve: axes, the polyline through the points, a square
// marker at each point (the selected one filled)
class TPlotArea : public QWidget {
  Q_OBJECT
 public:
  explicit TPlotArea(TCurveWindow* Owner);
  // world (curve) coordinates and pixels of the area
  QPointF WorldToPixel(double X, double Y) const;
  void PixelToWorld(QPointF P, double& X, double& Y) const;
  // fits the view to the points (not while a point is dragged)
  void FitView();
  static constexpr int kMargin = 30;
  static constexpr int kPickRadius = 6;
  static const QColor kCurveColor, kMarkerColor, kSelectedColor;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent*) override { update(); }

 private:
  int32_t PointAt(QPointF P) const;
  TCurveWindow* fOwner;
  double fX0 = -1, fX1 = 1, fY0 = -1, fY1 = 1;
  int32_t fDragged = -1;
  bool fMoved = false;
};

class TCurveWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TCurveWindow(QWidget* Owner = nullptr);

  TPlotArea* PlotArea;
  QTableWidget* StringGrid;  // columns: number, X, Y; one row a point
  QPushButton* btnInsert;
  QPushButton* btnDeletePoint;
  std::function<void()> FOnContinuumsChanged;

  // the contour edited in place (not owned); null shows nothing
  void SetContinuum(TCustomContinuum* C);
  TCustomContinuum* Continuum() const { return fContinuum; }
  int32_t Selected() const { return fSelected; }
  void SelectPoint(int32_t I);
  // a point at (X, Y): between the points whose X bracket X (a characteristic
  // is a function of X), else at the nearer end; it becomes the selected one
  int32_t InsertPoint(double X, double Y);
  void DeletePoint(int32_t I);
  void MovePoint(int32_t I, double X, double Y);
  // the model whose identifiers the points' X and Y may use
  void SetDataOwner(TQWCustomObject* O) { fDataOwner = O; }
  TQWCustomObject* DataOwner() const { return fDataOwner; }
  // the formula coordinates evaluated again (the identifiers changed)
  void RefreshSymbolic();
  // refills the grid from the contour
  void sgRefresh();
  // one user action finished: the contour is refreshed and the editor told
  void Changed();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void btnInsertClick();
  void CellChanged(int Row, int Col);
  TCustomContinuum* fContinuum = nullptr;
  TQWCustomObject* fDataOwner = nullptr;
  int32_t fSelected = -1;
  bool fFilling = false;
};

// The curve window of a profile graphic element: the window edits the
// element's first profile contour (plot type 1) or its axis contour (type 2);
// the element, held by a graphic object of the window's own, follows every
// change and can be shown in a 3D window of its own. A window of the data
// owner's identifiers can stand beside the point grid.
class TPlotAnimationWindow : public TCurveWindow {
  Q_OBJECT
 public:
  explicit TPlotAnimationWindow(QWidget* Owner = nullptr);
  ~TPlotAnimationWindow() override;

  QPushButton* btnAnimate;
  QPushButton* btnIdentList;
  QPointer<TInpAnimationWindow> AnimationWindow;  // the 3D window while it is open
  std::unique_ptr<TGraphicObject> GraphicObject;  // holds the element; no owner model
  int32_t PlotType = 0;                           // 0 none, 1 profile contour, 2 axis contour
  std::unique_ptr<TCustomContinuum> EmptyContinuum;
  QPointer<TIdentifierForm> IdentifierForm;
  QWidget* OldOwnerForm = nullptr;  // the identifier list's owner before the window opened
  // the editor's own notice after each change of the curve
  std::function<void()> OnCurveChanged;

  // binds the element (a copy the caller made); only the first call takes
  // effect, a second one is refused with a message
  bool SetGraphicElement(std::unique_ptr<TGraphicElement> GE, int32_t Type);
  TGraphicElement* GraphicElement() const;
  // the 3D window of the element, when none is open
  void btnAnimateClick();
  // the identifier window opens, or closes when it is open
  void CheckBox1Click();
  // an identifier renamed: in every point expression of the curve
  void ChangeIdentName(const std::string& Old, const std::string& New);
  // the element's image after a change of the curve; an open 3D window repaints
  void RefreshImage();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void CloseIdentifierWindow();
};

}  // namespace qw
