#pragma once
// The curve window of editor forms: a planar curve (a force law's
// characteristic, a profile) drawn in a plot and edited with the mouse and a
// point grid. The window edits the contour it is given; after each user action
// (a point dragged, inserted or deleted, a cell typed) FOnContinuumsChanged
// tells the editor, which records the change of its element. A cell may hold
// a formula over the identifiers of the data owner.
#include <QWidget>

#include <cstdint>
#include <functional>

class QPushButton;
class QTableWidget;

namespace qw {

class TCustomContinuum;
class TPlotWindow;
class TQWCustomObject;

// the plot of the curve: axes, the polyline through the points, a square
// marker at each point (the selected one filled)
class TPlotArea : public QWidget {
  Q_OBJECT
 public:
  explicit TPlotArea(TPlotWindow* Owner);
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
  TPlotWindow* fOwner;
  double fX0 = -1, fX1 = 1, fY0 = -1, fY1 = 1;
  int32_t fDragged = -1;
  bool fMoved = false;
};

class TPlotWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TPlotWindow(QWidget* Owner = nullptr);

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

}  // namespace qw
