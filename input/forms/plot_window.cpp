/*
 * Edits a contour as a plot and as a table of its vertices, and optionally shows the graphic
 * element built from it. TPlotArea converts between pixels and contour coordinates and passes
 * mouse actions to TCurveWindow, which holds the contour pointer, the selected index and the
 * table. InsertPoint, DeletePoint and MovePoint alter the contour only; their callers finish with
 * Changed(), which refreshes the contour and both views and then fires FOnContinuumsChanged.
 * TPlotAnimationWindow uses that callback to rebuild its element and repaint the 3D window, and it
 * re-evaluates formula points when identifiers change. fFilling marks table writes made by the
 * code itself.
 */
#include "input/forms/plot_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/messages.h"
#include "input/forms/form_util.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/kind_text.h"
#include "graphics/kinds/profiled.h"
#include "input/forms/input_animation_window.h"
#include "model/custom_object.h"
#include "model/forms/identifier_window.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "modeltext/error_code_messages.h"

namespace qw {

namespace {
constexpr int32_t kPlotMsgNotNumber = 286;

// Twelve significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3. The same text is stored
// as the symbolic value of a typed number.
QString PlotNumber(double v) { return QString::number(v, 'g', 12); }
}  // namespace

const QColor TPlotArea::kCurveColor(0, 0, 200);
const QColor TPlotArea::kMarkerColor(0, 0, 0);
const QColor TPlotArea::kSelectedColor(220, 0, 0);

TPlotArea::TPlotArea(TCurveWindow* Owner) : QWidget(Owner), fOwner(Owner) {
  setObjectName("PlotArea");
  setMinimumSize(200, 160);
  setMouseTracking(false);
  setFocusPolicy(Qt::ClickFocus);
}

// Sets the visible range from the vertex coordinates. It runs when a contour is set, a point is
// inserted by button or a cell is typed, but not during a drag, so the scale stays still under the
// mouse.
void TPlotArea::FitView() {
  TCustomContinuum* c = fOwner->Continuum();
  if (!c || c->Count() == 0) {
    fX0 = fY0 = -1;
    fX1 = fY1 = 1;
    update();
    return;
  }
  fX0 = fX1 = c->GetCurve(0)->X();
  fY0 = fY1 = c->GetCurve(0)->Y();
  for (int32_t i = 1; i < c->Count(); ++i) {
    fX0 = std::min(fX0, c->GetCurve(i)->X());
    fX1 = std::max(fX1, c->GetCurve(i)->X());
    fY0 = std::min(fY0, c->GetCurve(i)->Y());
    fY1 = std::max(fY1, c->GetCurve(i)->Y());
  }
  // a tenth of the range around the points; a flat range gets one of its own
  auto pad = [](double& a, double& b) {
    // A range 0..10 becomes -1..11. A flat range at 5 uses d = 5 and becomes 4.5..5.5, and one at
    // 0 uses d = 1 and becomes -0.1..0.1. The width therefore stays above zero, which WorldToPixel
    // needs for its division.
    const double d = b - a > 0 ? b - a : std::max(std::abs(a), 1.0);
    a -= 0.1 * d;
    b += 0.1 * d;
  };
  pad(fX0, fX1);
  pad(fY0, fY1);
  update();
}

// Maps fX0 to the left margin and fX1 to the right one. Pixel rows grow downwards, so Y is
// measured from the bottom edge. The lower bound of 1 keeps the plot size positive in a very small
// widget.
QPointF TPlotArea::WorldToPixel(double X, double Y) const {
  const double w = std::max(width() - 2 * kMargin, 1), h = std::max(height() - 2 * kMargin, 1);
  return {kMargin + (X - fX0) / (fX1 - fX0) * w, height() - kMargin - (Y - fY0) / (fY1 - fY0) * h};
}

// The exact inverse of WorldToPixel; both must change together. Pixels outside the margins
// extrapolate, so a point can be dragged beyond the visible range.
void TPlotArea::PixelToWorld(QPointF P, double& X, double& Y) const {
  const double w = std::max(width() - 2 * kMargin, 1), h = std::max(height() - 2 * kMargin, 1);
  X = fX0 + (P.x() - kMargin) / w * (fX1 - fX0);
  Y = fY0 + (height() - kMargin - P.y()) / h * (fY1 - fY0);
}

// Finds the nearest vertex by the larger of the horizontal and vertical distances, which makes the
// pick zone a square: an offset of 3 and 4 pixels counts as 4. The extra 0.5 lets an offset of
// exactly kPickRadius hit. Of equally near vertices the first wins, and -1 means none.
int32_t TPlotArea::PointAt(QPointF P) const {
  TCustomContinuum* c = fOwner->Continuum();
  if (!c) return -1;
  int32_t best = -1;
  double bestD = kPickRadius + 0.5;
  for (int32_t i = 0; i < c->Count(); ++i) {
    const QPointF q = WorldToPixel(c->GetCurve(i)->X(), c->GetCurve(i)->Y());
    const double d = std::max(std::abs(q.x() - P.x()), std::abs(q.y() - P.y()));
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

void TPlotArea::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  // the axes through zero where zero is in view, else the frame's edges
  p.setPen(QPen(QColor(160, 160, 160), 1));
  // For a range of 2..8 zero is clamped to 2, so the axis lies on the near edge of the range.
  const QPointF o = WorldToPixel(std::clamp(0.0, fX0, fX1), std::clamp(0.0, fY0, fY1));
  p.drawLine(QPointF(kMargin, o.y()), QPointF(width() - kMargin, o.y()));
  p.drawLine(QPointF(o.x(), kMargin), QPointF(o.x(), height() - kMargin));
  p.drawText(QPointF(2, height() - 4), PlotNumber(fX0));
  p.drawText(QPointF(width() - kMargin - 20, height() - 4), PlotNumber(fX1));
  p.drawText(QPointF(2, 12), PlotNumber(fY1));
  TCustomContinuum* c = fOwner->Continuum();
  if (!c) return;
  QPolygonF line;
  // Vertices are joined by straight lines whatever the kind of the curve.
  for (int32_t i = 0; i < c->Count(); ++i) line << WorldToPixel(c->GetCurve(i)->X(), c->GetCurve(i)->Y());
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(kCurveColor, 2));
  p.drawPolyline(line);
  for (int32_t i = 0; i < line.size(); ++i) {
    const QRectF box(line[i].x() - 3, line[i].y() - 3, 7, 7);
    if (i == fOwner->Selected())
      p.fillRect(box, kSelectedColor);
    else
      p.fillRect(box, kMarkerColor);
  }
}

// a press on a point selects it and starts its drag
void TPlotArea::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // A press beside the points gives -1, which clears the selection and makes the following moves
  // do nothing.
  fDragged = PointAt(e->position());
  fMoved = false;
  fOwner->SelectPoint(fDragged);
}

void TPlotArea::mouseMoveEvent(QMouseEvent* e) {
  if (fDragged < 0 || !(e->buttons() & Qt::LeftButton)) return;
  double x = 0, y = 0;
  PixelToWorld(e->position(), x, y);
  // During the drag only the point, its two cells and the plot are updated. The contour refresh
  // and the callback wait for the release, so the element is not rebuilt on each mouse move.
  fOwner->MovePoint(fDragged, x, y);
  fMoved = true;
}

void TPlotArea::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // A plain click must not move the point: the pixel under the mouse is rarely its exact position,
  // and MovePoint would also replace its formulas by numbers.
  const bool moved = fDragged >= 0 && fMoved;
  if (moved) {
    double x = 0, y = 0;
    PixelToWorld(e->position(), x, y);
    fOwner->MovePoint(fDragged, x, y);
  }
  // The drag state is reset before Changed(), whose callback runs code outside this class.
  fDragged = -1;
  fMoved = false;
  if (moved) fOwner->Changed();
}

// a double click beside the points inserts one there
void TPlotArea::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !fOwner->Continuum() || PointAt(e->position()) >= 0) return;
  double x = 0, y = 0;
  PixelToWorld(e->position(), x, y);
  fOwner->InsertPoint(x, y);
  fOwner->Changed();
}

TCurveWindow::TCurveWindow(QWidget* Owner) : QWidget(Owner) {
  setObjectName("PlotWindow");
  auto* root = new QHBoxLayout(this);
  auto* split = new QSplitter(this);
  root->addWidget(split);
  PlotArea = new TPlotArea(this);
  split->addWidget(PlotArea);
  auto* side = new QWidget(split);
  auto* col = new QVBoxLayout(side);
  col->setContentsMargins(0, 0, 0, 0);
  StringGrid = new QTableWidget(0, 3, side);
  StringGrid->setObjectName("StringGrid");
  StringGrid->setHorizontalHeaderLabels({QStringLiteral("N"), QStringLiteral("X"), QStringLiteral("Y")});
  StringGrid->verticalHeader()->hide();
  StringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  col->addWidget(StringGrid);
  auto* buttons = new QHBoxLayout;
  btnInsert = new QPushButton(QStringLiteral("Insert"), side);
  btnInsert->setObjectName("btnInsert");
  btnDeletePoint = new QPushButton(QStringLiteral("Delete"), side);
  btnDeletePoint->setObjectName("btnDeletePoint");
  buttons->addWidget(btnInsert);
  buttons->addWidget(btnDeletePoint);
  col->addLayout(buttons);
  split->addWidget(side);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  connect(btnInsert, &QPushButton::clicked, this, [this] { btnInsertClick(); });
  connect(btnDeletePoint, &QPushButton::clicked, this, [this] {
    if (fSelected < 0) return;
    DeletePoint(fSelected);
    Changed();
  });
  // a typed cell is taken after its editor has closed
  connect(StringGrid, &QTableWidget::cellChanged, this, [this](int r, int c) {
    // The call is queued, so the row may be gone by the time it runs; CellChanged checks the range
    // again.
    if (!fFilling) QMetaObject::invokeMethod(this, [this, r, c] { CellChanged(r, c); }, Qt::QueuedConnection);
  });
  // The table has already moved its current cell, so only the index and the plot follow. A row of
  // -1, as when rows vanish, leaves the selection alone.
  connect(StringGrid, &QTableWidget::currentCellChanged, this, [this](int r, int, int, int) {
    if (!fFilling && r >= 0 && r != fSelected) {
      fSelected = r;
      PlotArea->update();
    }
  });
}

// The contour is not owned here. Whoever owns it has to call this with another pointer or nullptr
// before destroying it. The old selection is dropped because its index belongs to the previous
// contour.
void TCurveWindow::SetContinuum(TCustomContinuum* C) {
  fContinuum = C;
  fSelected = -1;
  PlotArea->FitView();
  sgRefresh();
}

// Rewrites the table from the contour, showing a formula where a coordinate has one and the number
// otherwise. Without the flag guard each setText would count as user input and be written back
// through CellChanged.
void TCurveWindow::sgRefresh() {
  forms::TFlagGuard g(fFilling);
  const int32_t n = fContinuum ? fContinuum->Count() : 0;
  StringGrid->setRowCount(n);
  for (int32_t i = 0; i < n; ++i) {
    const TCurve* v = fContinuum->GetCurve(i);
    // the items are kept: an editor of one of them may be closing
    const QString texts[3] = {QString::number(i + 1),
                              v->SymbolicXValue ? forms::QStr(v->SymbolicX()) : PlotNumber(v->X()),
                              v->SymbolicYValue ? forms::QStr(v->SymbolicY()) : PlotNumber(v->Y())};
    for (int c = 0; c < 3; ++c) {
      QTableWidgetItem* item = StringGrid->item(i, c);
      if (!item) {
        item = new QTableWidgetItem;
        // The number column gets no editable flag, so typing reaches X and Y alone.
        if (c == 0) item->setFlags(Qt::ItemIsEnabled);
        StringGrid->setItem(i, c, item);
      }
      item->setText(texts[c]);
    }
  }
  if (fSelected >= 0 && fSelected < n) StringGrid->setCurrentCell(fSelected, 1);
}

void TCurveWindow::SelectPoint(int32_t I) {
  fSelected = I;
  if (I >= 0) {
    forms::TFlagGuard g(fFilling);
    // Keeps the column the user was in, but moves from the number column, or from no cell, to X.
    StringGrid->setCurrentCell(I, StringGrid->currentColumn() > 0 ? StringGrid->currentColumn() : 1);
  }
  PlotArea->update();
}

// Places the vertex before the first one with a greater X: among X values 0, 1, 3 a new 1 goes to
// index 2 and a new -1 to index 0. Returns the index, or -1 without a contour, and selects the new
// vertex. The caller has to follow with Changed().
int32_t TCurveWindow::InsertPoint(double X, double Y) {
  if (!fContinuum) return -1;
  const int32_t n = fContinuum->Count();
  int32_t at = 0;
  while (at < n && fContinuum->GetCurve(at)->X() <= X) ++at;
  // the new vertex takes the kind of its neighbour
  RCurve kind = n > 0 ? fContinuum->GetCurve(std::min(at, n - 1))->ClassType() : CurveClasses()[ctLine];
  fContinuum->Insert(at, kind->Create(X, Y));
  fSelected = at;
  return at;
}

void TCurveWindow::DeletePoint(int32_t I) {
  if (!fContinuum || I < 0 || I >= fContinuum->Count()) return;
  fContinuum->Extract(fContinuum->GetCurve(I));
  // The index now names the vertex after the deleted one. Deleting the last of three selects index
  // 1, and deleting the only one gives -1, no selection.
  fSelected = std::min(I, fContinuum->Count() - 1);
}

// Runs on each mouse move, so it writes just the two cells instead of rebuilding the table.
void TCurveWindow::MovePoint(int32_t I, double X, double Y) {
  if (!fContinuum || I < 0 || I >= fContinuum->Count()) return;
  TCurve* v = fContinuum->GetCurve(I);
  v->MoveTo(X, Y);
  // a point moved by hand holds numbers from now on
  if (v->SymbolicXValue) v->SetSymbolicX(PlotNumber(X).toStdString());
  if (v->SymbolicYValue) v->SetSymbolicY(PlotNumber(Y).toStdString());
  PlotArea->update();
  forms::TFlagGuard g(fFilling);
  if (StringGrid->item(I, 1)) StringGrid->item(I, 1)->setText(PlotNumber(X));
  if (StringGrid->item(I, 2)) StringGrid->item(I, 2)->setText(PlotNumber(Y));
}

// Re-evaluates formula points after an identifier changed. It does not fire FOnContinuumsChanged,
// so a caller that shows the element has to refresh it as well.
void TCurveWindow::RefreshSymbolic() {
  if (!fContinuum || !fDataOwner || !fContinuum->HasSymbolicPoints()) return;
  EvalSymbolicPoints(fDataOwner->IdentifierList.get(), fContinuum);
  fContinuum->Refresh();
  sgRefresh();
  PlotArea->update();
}

// The contour is refreshed first because the table and the plot read from it; the callback comes
// last and finds all three in step.
void TCurveWindow::Changed() {
  if (fContinuum) fContinuum->Refresh();
  sgRefresh();
  PlotArea->update();
  if (FOnContinuumsChanged) FOnContinuumsChanged();
}

// a point after the selected one, halfway to the next (or one step on)
void TCurveWindow::btnInsertClick() {
  if (!fContinuum) return;
  const int32_t n = fContinuum->Count();
  double x = 0, y = 0;
  if (n == 0) {
    x = y = 0;
  } else if (fSelected >= 0 && fSelected + 1 < n) {
    // Between (0, 0) and (4, 2) the new point is (2, 1).
    x = 0.5 * (fContinuum->GetCurve(fSelected)->X() + fContinuum->GetCurve(fSelected + 1)->X());
    y = 0.5 * (fContinuum->GetCurve(fSelected)->Y() + fContinuum->GetCurve(fSelected + 1)->Y());
  } else {
    // Reached with the last point selected or none. The previous spacing is repeated: X values 3
    // and 5 give 7. A spacing of zero or less is replaced by 1, so the new point lands to the
    // right of the last.
    const TCurve* last = fContinuum->GetCurve(n - 1);
    const double step = n > 1 ? last->X() - fContinuum->GetCurve(n - 2)->X() : 1.0;
    x = last->X() + (step > 0 ? step : 1.0);
    y = last->Y();
  }
  InsertPoint(x, y);
  // The new point can lie outside the visible range, so the view is fitted again.
  PlotArea->FitView();
  Changed();
}

// Takes a typed cell in three steps: a plain number, else a formula evaluated over the
// identifiers, else an error message. The point is touched only after the value passed, and each
// failure calls sgRefresh to put the old text back.
void TCurveWindow::CellChanged(int Row, int Col) {
  if (fFilling || !fContinuum || Row < 0 || Row >= fContinuum->Count() || Col < 1) return;
  const QString text = StringGrid->item(Row, Col)->text().trimmed();
  bool ok = false;
  double v = text.toDouble(&ok);
  TCurve* p = fContinuum->GetCurve(Row);
  bool formula = false;
  if (!ok && fDataOwner && !text.isEmpty()) {
    // a formula over the model's identifiers
    std::string error;
    v = EvalExpression(fDataOwner->IdentifierList.get(), text.toStdString(), error);
    if (!error.empty()) {
      AppMessageDlg(error, mtError, mbOK);
      sgRefresh();
      return;
    }
    ok = formula = true;
  }
  if (!ok || !std::isfinite(v)) {
    AppMessageDlg(FormatOneString(GetResText(kPlotMsgNotNumber), text.toStdString()), mtError, mbOK);
    sgRefresh();
    return;
  }
  if (Col == 1)
    p->MoveTo(v, p->Y());
  else
    p->MoveTo(p->X(), v);
  // the text stays with the point: a formula is evaluated again when the identifiers change
  const std::string kept = formula ? text.toStdString() : PlotNumber(v).toStdString();
  if (Col == 1)
    p->SetSymbolicX(kept);
  else
    p->SetSymbolicY(kept);
  fSelected = Row;
  PlotArea->FitView();
  Changed();
}

void TCurveWindow::keyPressEvent(QKeyEvent* e) {
  // While the table itself has the focus, Delete does not remove the vertex and goes on to the
  // base class.
  if (e->key() == Qt::Key_Delete && fSelected >= 0 && !StringGrid->hasFocus()) {
    DeletePoint(fSelected);
    Changed();
    return;
  }
  QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- TPlotAnimationWindow

TPlotAnimationWindow::TPlotAnimationWindow(QWidget* Owner)
    : TCurveWindow(Owner), GraphicObject(std::make_unique<TGraphicObject>(nullptr)),
      EmptyContinuum(CreateCustomContinuum()) {
  setObjectName("PlotAnimationWindow");
  // The base class keeps no pointer to its side panel, so the panel is reached through one of its
  // buttons.
  QWidget* side = btnInsert->parentWidget();
  auto* row = new QHBoxLayout;
  btnAnimate = new QPushButton(QStringLiteral("3D"), side);
  btnAnimate->setObjectName("btnAnimate");
  btnAnimate->setFlat(true);
  btnAnimate->setToolTip(QStringLiteral("Show the element in a 3D window"));
  btnIdentList = new QPushButton(QStringLiteral("Id"), side);
  btnIdentList->setObjectName("btnIdentList");
  btnIdentList->setFlat(true);
  btnIdentList->setToolTip(QStringLiteral("Open the identifier list"));
  row->addWidget(btnAnimate);
  row->addWidget(btnIdentList);
  if (auto* col = qobject_cast<QVBoxLayout*>(side->layout())) col->addLayout(row);
  connect(btnAnimate, &QPushButton::clicked, this, [this] { btnAnimateClick(); });
  connect(btnIdentList, &QPushButton::clicked, this, [this] { CheckBox1Click(); });
}

// The order matters. The callback goes first so that nothing refreshes the element during the
// teardown, then the identifier list is freed of handlers that capture this window. The contour
// pointer is cleared because the element or EmptyContinuum that owns it dies before the base
// class. Left to the base class, the 3D window would be deleted only after GraphicObject.
TPlotAnimationWindow::~TPlotAnimationWindow() {
  FOnContinuumsChanged = nullptr;
  CloseIdentifierWindow();
  SetContinuum(nullptr);
  // the 3D window shows the graphic object: it goes first
  delete AnimationWindow.data();
}

TGraphicElement* TPlotAnimationWindow::GraphicElement() const {
  return GraphicObject->GEList.Count() > 0 ? GraphicObject->GEList[0] : nullptr;
}

// Takes ownership of the element and picks the contour to edit: the first of Plot for type 1,
// AxisPlot for type 2, each created when absent. Works once per window; a null or second element
// returns false, and the rejected element is destroyed with the parameter.
bool TPlotAnimationWindow::SetGraphicElement(std::unique_ptr<TGraphicElement> GE, int32_t Type) {
  if (!GE) return false;
  if (GraphicElement()) {
    AppMessageDlg("The plot window's graphic element was assigned twice.", mtError, mbOK);
    return false;
  }
  PlotType = Type;
  GE->FGrObjectOwner = GraphicObject.get();
  TCustomContinuum* edited = nullptr;
  if (auto* r = GE->Inp<IprfRec>()) {
    if (Type == 1) {
      if (!r->Plot) r->Plot = std::make_unique<TContinuumList>();
      edited = r->Plot->Count() > 0 ? r->Plot->GetItem(0) : r->Plot->AddNew();
    } else if (Type == 2) {
      if (!r->AxisPlot) r->AxisPlot = CreateCustomContinuum();
      edited = r->AxisPlot.get();
    }
  }
  // Only ownership moves, the element stays where it is in memory, so the edited pointer remains
  // valid.
  GraphicObject->GEList.Add(std::move(GE));
  // a window without a contour of the element keeps an empty one
  SetContinuum(edited ? edited : EmptyContinuum.get());
  // Set after SetContinuum, ahead of the first explicit RefreshImage, so later edits rebuild the
  // element before OnCurveChanged is told.
  FOnContinuumsChanged = [this] {
    RefreshImage();
    if (OnCurveChanged) OnCurveChanged();
  };
  RefreshImage();
  return true;
}

// The object is rebuilt before the 3D window paints, or the window would show the previous shape.
void TPlotAnimationWindow::RefreshImage() {
  if (GraphicElement()) GraphicObject->Refresh();
  if (AnimationWindow) AnimationWindow->FormPaint();
}

void TPlotAnimationWindow::resizeEvent(QResizeEvent* e) {
  TCurveWindow::resizeEvent(e);
  if (AnimationWindow) AnimationWindow->FormPaint();
}

void TPlotAnimationWindow::btnAnimateClick() {
  if (AnimationWindow) return;
  auto* w = new TInpAnimationWindow(this);
  // As a window with a parent it floats freely but is still destroyed with this one.
  w->setWindowFlag(Qt::Window, true);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(QStringLiteral("Profile graphic object"));
  // the object alone, without a model
  w->NeedObject = false;
  w->SetDrawFull(false);
  w->SelectionMode = smElement;
  w->SetDrawObject(GraphicObject.get());
  w->resize(w->height(), w->height());
  AnimationWindow = w;
  w->show();
  w->FormPaint();
}

// Serves both the rename and the delete hook of the identifier list; the table is then rewritten
// to show the formulas as they now read.
void TPlotAnimationWindow::ChangeIdentName(const std::string& Old, const std::string& New) {
  if (TCustomContinuum* c = Continuum()) getext::RenameContour(Old, New, *c);
  sgRefresh();
}

// Closes the identifier window from this side. The list's handlers capture this window and would
// dangle if left in place, and the previous OwnerForm is put back.
void TPlotAnimationWindow::CloseIdentifierWindow() {
  if (!IdentifierForm) return;
  TIdentifierForm* f = IdentifierForm;
  IdentifierForm = nullptr;
  if (TQWCustomObject* o = DataOwner(); o && o->IdentifierList) {
    o->IdentifierList->fOnChangeName = nullptr;
    o->IdentifierList->fOnDeleteIdentifier = nullptr;
    o->IdentifierList->OwnerForm = OldOwnerForm;
  }
  // Cleared before the delete so that the form's destruction does not run the same unhooking
  // again.
  f->OnDestroyWindow = nullptr;
  f->onChange = nullptr;
  delete f;
  btnIdentList->setEnabled(true);
}

void TPlotAnimationWindow::CheckBox1Click() {
  if (IdentifierForm) {
    CloseIdentifierWindow();
    return;
  }
  TQWCustomObject* owner = DataOwner();
  if (!owner || !owner->IdentifierList) return;
  TIdentifierList* list = owner->IdentifierList.get();
  auto* f = new TIdentifierForm(this);
  f->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
  // Saved before the form receives the list, so that either way of closing can restore the earlier
  // owner.
  OldOwnerForm = list->OwnerForm;
  f->SetIdentifierList(list);
  list->fOnChangeName = [this](const std::string& o, const std::string& n) { ChangeIdentName(o, n); };
  list->fOnDeleteIdentifier = [this](const std::string& o, const std::string& n) { ChangeIdentName(o, n); };
  // a value changed: the formula points again, the element follows
  f->onChange = [this, owner](TIdentifierList*) {
    // The points must be computed before the element is built from them. OnCurveChanged is called
    // by hand because RefreshSymbolic does not go through Changed(). The captured owner has to
    // outlive the form.
    RefreshSymbolic();
    RefreshImage();
    owner->SetModified(true);
    if (OnCurveChanged) OnCurveChanged();
  };
  // Handles the form going away by itself: the same unhooking as in CloseIdentifierWindow, but the
  // pointer is just forgotten, since the form is already being destroyed.
  f->OnDestroyWindow = [this](TIdentifierForm*) {
    if (TQWCustomObject* o = DataOwner(); o && o->IdentifierList) {
      o->IdentifierList->fOnChangeName = nullptr;
      o->IdentifierList->fOnDeleteIdentifier = nullptr;
      o->IdentifierList->OwnerForm = OldOwnerForm;
    }
    IdentifierForm = nullptr;
    btnIdentList->setEnabled(true);
  };
  IdentifierForm = f;
  btnIdentList->setEnabled(false);
  f->show();
}

}  // namespace qw
