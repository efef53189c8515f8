/*
 * Draws a bar chart with a bar for each ticked variable, as high as its last value or its value at
 * a player position, and runs the window around it: variable list, menus, tool panel, player, drag
 * and drop, and text form. The rows of the list and fVars stand in the same order, and a bar's
 * index serves for both. Setters raise the update count, change a field and lower it again; when
 * it reaches zero, Refresh marks the picture stale and repaints. DrawHistogram then renders
 * fBitMap anew or just copies it. Drawing also leaves the bar rectangles that the mouse code
 * searches.
 */
#include "results/forms/histogram_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "foundation/forms/drag_object.h"
#include "foundation/forms/qw_list_view.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "modeltext/read_util.h"
#include "modeltext/statement_values.h"
#include "results/forms/graph_window.h"
#include "results/forms/histogram_dialogs.h"
#include "results/forms/list_panel_files.h"
#include "results/forms/office_export.h"
#include "results/graphs/graph_texts.h"
#include "results/graphs/graph_var.h"
#include "results/graphs/standard_var_events.h"
#include "results/variable_info.h"

namespace qw {

namespace {

// the caption of the variable choice, and its answer when no list offers any
constexpr int32_t kHistMsgAddVariables = 2010, kHistMsgNoVariables = 2011;

// A value that is not finite becomes "0", so labels and copied text hold plain numbers. %g drops
// trailing zeros and changes to an exponent when needed: with 4 digits, 0.123456 gives "0.1235"
// and 1234567 gives "1.235e+06".
std::string HistFormatG(double v, int digits) {
  if (!std::isfinite(v)) return "0";
  char b[64];
  std::snprintf(b, sizeof b, "%.*g", digits, v);
  return b;
}

// the eight fill styles of a bar
Qt::BrushStyle HistBrushStyle(int32_t i) {
  // The position in this table is the number written as "brush=" in a saved block and chosen in
  // the property dialog, so a new order would change the look of saved bars.
  static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush,      Qt::HorPattern,   Qt::VerPattern,
                                          Qt::FDiagPattern,   Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
  // An index outside 0 to 7 falls back to a solid fill, which matters because SetBrushStyleIndex
  // stores its argument unchecked.
  return i >= 0 && i < 8 ? styles[i] : Qt::SolidPattern;
}

// a rectangle with the right and bottom edges exclusive, in either vertical
// orientation: filled with the brush, outlined with the pen
void HistRect(QPainter& C, int l, int t, int r, int b) {
  // DrawBars passes a positive bar with its top edge below its bottom edge, so the edges are put
  // in order before the sizes are taken.
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // A rectangle without width or height draws nothing; a bar of value 0 therefore leaves no mark.
  if (r - l < 1 || b - t < 1) return;
  // Copies, not references: the brush is switched off for the outline below and the copy puts the
  // caller's brush back afterwards.
  const QBrush brush = C.brush();
  const QPen pen = C.pen();
  if (brush.style() != Qt::NoBrush) C.fillRect(QRect(l, t, r - l, b - t), brush);
  if (pen.style() != Qt::NoPen) {
    C.setBrush(Qt::NoBrush);
    // QPainter's drawRect with a pen one pixel wide covers one pixel more than the given size. A
    // box from 10 to 20 is passed as width 9 and covers the pixels 10 to 19, the same as the fill.
    C.drawRect(QRect(l, t, r - l - 1, b - t - 1));
    C.setBrush(brush);
  }
}

// a line whose end pixel is not set
void HistLine(QPainter& C, int x0, int y0, int x1, int y1) {
  if (x0 == x1 && y0 == y1) return;
  // QPainter sets both end pixels, so the line stops one short in its own direction: from 10 to 20
  // it sets 10 to 19, from 20 to 10 it sets 20 to 11. The callers here draw upright and level
  // lines.
  if (y0 == y1) C.drawLine(x0, y0, x1 > x0 ? x1 - 1 : x1 + 1, y1);
  else if (x0 == x1) C.drawLine(x0, y0, x1, y1 > y0 ? y1 - 1 : y1 + 1);
  else C.drawLine(x0, y0, x1, y1);
}

// a text on a box of the background's colour
void HistText(QPainter& C, int x, int y, const QString& s, const QColor& back, const QColor& fore) {
  // The box is measured with the painter's present font, so the caller has to set the font before
  // the first text.
  const QFontMetrics fm(C.font());
  // The labels are drawn after the grid and the bars; the filled box wipes out whatever lies under
  // the text and keeps it readable.
  C.fillRect(QRect(x, y, fm.horizontalAdvance(s) + 1, fm.height()), back);
  C.setPen(fore);
  C.drawText(QRect(x, y, fm.horizontalAdvance(s) + 1, fm.height()), Qt::AlignLeft | Qt::AlignTop, s);
}

}  // namespace

// the drawing surface of the histogram window
class THistPaintBox : public QWidget {
 public:
  // The surface keeps no drawing state of its own; each event goes to the owner, which holds the
  // image and the bar rectangles.
  explicit THistPaintBox(THistogramForm* owner) : QWidget(owner), fOwner(owner) {
    setObjectName("PaintBox");
    // Without tracking, move events come only while a button is held, and the value in the status
    // bar and the bar hints need plain hovering.
    setMouseTracking(true);
    // Qt then skips clearing the widget before a paint, which avoids flicker; DrawHistogram copies
    // an image of the widget's full size over it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(40, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override { fOwner->PaintBoxPaint(); }
  void resizeEvent(QResizeEvent*) override { fOwner->PaintBoxResized(); }
  void mouseMoveEvent(QMouseEvent* e) override { fOwner->PaintBoxMouseMove(e->position().toPoint()); }
  // Other buttons leave the selection alone, so a right click opens the menu for the bars that are
  // already selected.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) fOwner->PaintBoxMouseDown(e->position().toPoint(), e->modifiers());
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // The first press of a double click has already gone through PaintBoxMouseDown and made this
    // bar the current row, which is the one Edit takes.
    if (fOwner->BarAt(e->position().toPoint()) >= 0) fOwner->Edit();
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    const bool any = !fOwner->lvVariables->selectedItems().isEmpty();
    fOwner->miGraphEdit->setEnabled(any);
    fOwner->miGraphDeleteSelected->setEnabled(any);
    fOwner->PopupMenu->popup(e->globalPos());
  }

 private:
  THistogramForm* fOwner;
};

// ---- the axis ----

void THistogramAxis::SetRanges(double A, double B) {
  // Equal ends would give a zero span, and the drawing divides by the span. The old span is kept
  // and centred on the value instead: a range of 0 to 10 and SetRanges(3, 3) give -2 to 8.
  // Different ends may come in either order.
  if (A == B) {
    const double half = (fMax - fMin) / 2;
    fMin = A - half;
    fMax = A + half;
  } else {
    fMin = std::min(A, B);
    fMax = std::max(A, B);
  }
}

// ---- the bar variable ----

THistogramVar::THistogramVar(void* P) : TCustomVariable(P) {}

THistogramVar::~THistogramVar() {
  // A variable deleted by itself takes its row and its entry in fVars along. While the window is
  // being destroyed this is skipped, because the window's destructor is walking fVars and an erase
  // would break that loop. A variable not yet added has no window and nothing to undo.
  if (fWindow && !fWindow->fDestroying) {
    THistogramForm* w = fWindow;
    if (QTreeWidgetItem* r = Row()) {
      // The pointer is cleared before the row goes, so a list handler that runs during the removal
      // finds no variable on it instead of one half destroyed.
      TQWListView::SetItemData(r, nullptr);
      delete r;
    }
    w->fVars.erase(std::remove(w->fVars.begin(), w->fVars.end(), this), w->fVars.end());
    // Does nothing while an update is open, so DeleteSelected repaints once for the whole batch.
    w->Refresh();
  }
}

// The common frame of the setters: the change runs inside an open update, so signals it raises
// from the row cause no repaint of their own, and closing the update repaints once. Inside an
// outer update even that waits for the outer end. A variable without a window just gets its field
// changed.
template <class F>
void THistogramVar::Changing(F f) {
  THistogramForm* w = fWindow;
  if (w) w->BeginUpdate();
  f();
  if (w) {
    w->MarkStale();
    w->EndUpDate();
  }
}

// Searches by the pointer stored on the row, not by position, so it does not depend on fVars being
// in step with the list. The result is null before the variable is added, and callers must allow
// for that.
QTreeWidgetItem* THistogramVar::Row() const {
  if (!fWindow) return nullptr;
  QTreeWidget* l = fWindow->lvVariables;
  for (int i = 0; i < l->topLevelItemCount(); ++i)
    if (TQWListView::ItemData(l->topLevelItem(i)) == this) return l->topLevelItem(i);
  return nullptr;
}

// Beyond what the base class copies, a source of the same kind also hands over its colour and tag;
// another kind of variable leaves the present colour. The value arrays are not copied here, since
// AddHistogramVar fills them from GetValues.
void THistogramVar::Assign(const TCustomVariable& Source, int32_t Index) {
  TCustomVariable::Assign(Source, Index);
  if (auto* h = dynamic_cast<const THistogramVar*>(&Source)) {
    SetColor(h->fColor);
    fTag = h->fTag;
  }
}

void THistogramVar::SaveVariableParameters(std::vector<std::string>& Lines, int32_t SpaceCount) {
  const std::string pad(static_cast<size_t>(std::max(SpaceCount, 0)), ' ');
  char b[16];
  // The mask leaves 24 bits, so there are always six hex digits: 0x00FF80 is written as
  // "color=00FF80;". ReadParameter reads the colour as hex and the brush as a decimal number.
  std::snprintf(b, sizeof b, "%06X", fColor & 0xFFFFFFu);
  Lines.push_back(pad + "color=" + b + ";");
  Lines.push_back(pad + "brush=" + std::to_string(fBrushStyleIndex) + ";");
}

// The point is pulled from outside: the handler computes x and y from the variable's data, and
// without a handler nothing is added. Both are narrowed to float for storage.
void THistogramVar::AddXY() {
  if (!OnAddXY) return;
  double x = 0, y = 0;
  OnAddXY(Data(), x, y);
  AddXY(static_cast<float>(x), static_cast<float>(y));
}

// Appends to both arrays, so they stay equally long. After ClearVars the extremes are 0, which
// means zero stays inside them: a first point of 5 gives a maximum of 5 and a minimum of 0.
void THistogramVar::AddXY(float X, float Y) {
  XValues.push_back(X);
  YValues.push_back(Y);
  // Each new extreme repaints the window through its setter unless an update is open;
  // RaiseAddPoints opens one around the whole round.
  if (Y < fMinValue) SetMinValue(Y);
  if (Y > fMaxValue) SetMaxValue(Y);
  fNewPointsWasAdded = true;
  // Marks the picture stale without painting it; the repaint is left to the caller.
  if (fWindow) fWindow->MarkStale();
}

void THistogramVar::RaiseAddPoint() {
  if (OnAddXY) AddXY();
}

void THistogramVar::RefreshWindow() {
  if (fWindow) fWindow->Refresh();
}

// Runs the property dialog until it is closed. True means it was accepted, and the caller then has
// to repaint.
bool THistogramVar::Modify() {
  THistPropertyForm f(fWindow);
  f.SetGraphVar(this);
  const bool ok = f.exec() == QDialog::Accepted;
  f.hide();
  return ok;
}

std::string THistogramVar::GetCaption() const {
  // A caption once set wins, even an empty one. Until then the text is put together anew at each
  // call and so follows later changes of name or comment.
  if (fWasSetCaption) return fCaption;
  return GetName() + " - " + GetComment();
}

void THistogramVar::SetCaption(const std::string& S) {
  fWasSetCaption = true;
  fCaption = S;
  // Changing the row's text raises itemChanged, so RowChanged runs and repaints although the tick
  // is the same.
  if (QTreeWidgetItem* r = Row()) r->setText(0, QString::fromStdString(S));
}

// The small square on the row serves as the chart's legend, so colour and icon change together.
// AddHistogramVar relies on this and calls it with an unchanged colour just to get the icon.
void THistogramVar::SetColor(TGraphColor C) {
  Changing([&] {
    fColor = C;
    if (QTreeWidgetItem* r = Row()) {
      QPixmap px(12, 12);
      px.fill(ToQColor(C));
      r->setIcon(0, QIcon(px));
    }
  });
}

void THistogramVar::SetVisible(bool B) {
  Changing([&] {
    // The field is set before the tick. Ticking the row raises itemChanged, and RowChanged then
    // finds field and tick equal and does not call back here.
    fVisible = B;
    if (QTreeWidgetItem* r = Row()) {
      const Qt::CheckState s = B ? Qt::Checked : Qt::Unchecked;
      if (r->checkState(0) != s) r->setCheckState(0, s);
    }
  });
}

void THistogramVar::SetBrushStyleIndex(int32_t I) {
  Changing([&] { fBrushStyleIndex = I; });
}
// Sets the flag without selecting the row; the selection travels the other way, from the list's
// signal to this field. Drawing asks the row, while the workbook export asks the flag.
void THistogramVar::SetSelected(bool B) {
  Changing([&] { fSelected = B; });
}
void THistogramVar::SetMaxValue(double V) {
  Changing([&] { fMaxValue = V; });
}
void THistogramVar::SetMinValue(double V) {
  Changing([&] { fMinValue = V; });
}

// ---- the window ----

THistogramForm::THistogramForm(QWidget* parent) : QWidget(parent) {
  setObjectName("HistogramForm");
  YAxis = new THistogramAxis(this);
  BuildControls();
  BuildMenus();
  resize(651, 307);
  setWindowTitle(QString::fromStdString(GetGraphResText(30022)));
  // These two calls come last because they use the player controls, the lock button and the lock
  // menu entry, which the two build steps create.
  DisablePlayer();
  SetPanelLocked(true);
}

THistogramForm::~THistogramForm() {
  // This update is never closed, so no Refresh paints while the parts are being taken down.
  // fDestroying then tells each variable's destructor to leave fVars and the rows alone, which
  // keeps the loop below valid.
  BeginUpdate();
  fDestroying = true;
  delete YAxis;
  YAxis = nullptr;
  for (THistogramVar* v : fVars) delete v;
  fVars.clear();
  // The hook runs last, with the variables already gone; NewHistogramWindow uses it to take the
  // window off the common list.
  if (fOnDestroyWindow) fOnDestroyWindow(this);
}

void THistogramForm::BuildControls() {
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  // A strip three pixels high above the tool panel. With the panel hidden, moving the mouse over
  // it brings the panel back, see eventFilter, and this needs mouse tracking.
  PanelSencetive = new QWidget(this);
  PanelSencetive->setObjectName("PanelSencetive");
  PanelSencetive->setFixedHeight(3);
  PanelSencetive->setMouseTracking(true);
  PanelSencetive->installEventFilter(this);
  top->addWidget(PanelSencetive);

  PanelTools = new QWidget(this);
  PanelTools->setObjectName("PanelTools");
  // the tools do not hold the window wider than its stored size
  PanelTools->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto* tools = new QHBoxLayout(PanelTools);
  tools->setContentsMargins(2, 2, 2, 2);
  auto button = [&](const char* name, const char* text, const char* tip) {
    auto* b = new QToolButton(PanelTools);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    tools->addWidget(b);
    return b;
  };
  tbLocked = button("tbLocked", "Lock", "Lock the tool panel");
  tbLocked->setCheckable(true);
  tbCopyToClipboard = button("tbCopyToClipboard", "Copy", "Copy the picture");
  tbFullView = button("tbFullView", "Full", "Full view");
  tbParameters = button("tbParameters", "Settings", "Settings");
  tools->addSpacing(8);
  tbPlay = button("tbPlay", "Play", "Play");
  tbPause = button("tbPause", "Pause", "Pause");
  tbStop = button("tbStop", "Stop", "Stop");
  lTime = new QLabel("    t = 0.0000 s", PanelTools);
  lTime->setObjectName("lTime");
  tools->addWidget(lTime);
  tbPlayer = new QSlider(Qt::Horizontal, PanelTools);
  tbPlayer->setObjectName("tbPlayer");
  tbPlayer->setRange(0, 2);
  tbPlayer->setMinimumWidth(120);
  tools->addWidget(tbPlayer, 1);
  auto* ldt = new QLabel("dt", PanelTools);
  ldt->setObjectName("ldt");
  tools->addWidget(ldt);
  sePause = new QSpinBox(PanelTools);
  sePause->setObjectName("sePause");
  sePause->setRange(0, 100);
  sePause->setToolTip("Pause, ms");
  tools->addWidget(sePause);
  auto* lms = new QLabel("ms", PanelTools);
  lms->setObjectName("lms");
  tools->addWidget(lms);
  top->addWidget(PanelTools);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setObjectName("Splitter1");
  lvVariables = new TQWListView(split);
  lvVariables->setObjectName("lvVariables");
  lvVariables->setHeaderHidden(true);
  lvVariables->setRootIsDecorated(false);
  lvVariables->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvVariables->setDragEnabled(true);
  lvVariables->setContextMenuPolicy(Qt::CustomContextMenu);
  lvVariables->installEventFilter(this);
  // The form is passed as the owner that receives the events; adding the surface to the splitter
  // then makes the splitter its parent widget.
  PaintBox = new THistPaintBox(this);
  split->addWidget(lvVariables);
  split->addWidget(PaintBox);
  split->setStretchFactor(1, 1);
  split->setSizes({150, 500});
  top->addWidget(split, 1);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  // Panel 0 takes the value under the mouse, panel 2 the power of ten of the axis.
  const int widths[] = {70, 70, 50, 50, 50};
  for (int i = 0; i < 5; ++i) {
    StatusPanels[i] = new QLabel(StatusBar);
    StatusPanels[i]->setMinimumWidth(widths[i]);
    StatusBar->addWidget(StatusPanels[i]);
  }
  top->addWidget(StatusBar);

  // Looks five times a second whether the cursor has left an unlocked tool panel, hides the panel
  // then and stops. It also stops when the panel is locked or already hidden.
  TimerPullUp = new QTimer(this);
  TimerPullUp->setInterval(200);
  connect(TimerPullUp, &QTimer::timeout, this, [this] {
    if (fPanelLocked || !PanelTools->isVisible()) {
      TimerPullUp->stop();
      return;
    }
    // The margin of three pixels takes in the strip above the panel, which is just as high, so the
    // panel does not vanish while the cursor rests on the strip that opened it.
    const QRect r = QRect(PanelTools->mapToGlobal(QPoint(0, 0)), PanelTools->size()).adjusted(-3, -3, 3, 3);
    if (r.contains(QCursor::pos())) return;
    PanelTools->hide();
    TimerPullUp->stop();
  });

  connect(tbLocked, &QToolButton::clicked, this, [this] { SetPanelLocked(!fPanelLocked); });
  connect(tbCopyToClipboard, &QToolButton::clicked, this, [this] { CopyToClipboardAsPicture(); });
  connect(tbFullView, &QToolButton::clicked, this, [this] { SetFullView(); });
  connect(tbParameters, &QToolButton::clicked, this, [this] { btnParametersClick(); });
  connect(tbPlay, &QToolButton::clicked, this, [this] { Play(); });
  connect(tbPause, &QToolButton::clicked, this, [this] { SetPlayerState(psPause); });
  connect(tbStop, &QToolButton::clicked, this, [this] { SetPlayerState(psStop); });
  connect(tbPlayer, &QSlider::valueChanged, this, [this](int v) { tbPlayerChange(v); });
  // Play reads this value at each step, so a change takes effect during a run.
  connect(sePause, &QSpinBox::valueChanged, this, [this](int v) { fPauseVal = v; });

  connect(lvVariables, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it, int) { RowChanged(it); });
  // Copies the selection of the rows to the variables. Comparing first means that just the rows
  // that really changed cause an update and a repaint.
  connect(lvVariables, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (fRowsUpdating) return;
    for (int i = 0; i < lvVariables->topLevelItemCount(); ++i) {
      QTreeWidgetItem* it = lvVariables->topLevelItem(i);
      if (auto* v = dynamic_cast<THistogramVar*>(TQWListView::ItemData(it)))
        if (v->fSelected != it->isSelected()) v->SetSelected(it->isSelected());
    }
  });
  connect(lvVariables, &QTreeWidget::itemDoubleClicked, this, [this] { Edit(); });
  connect(lvVariables, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    const bool any = !lvVariables->selectedItems().isEmpty();
    miShowExtreme->setChecked(fExtremeChecked);
    miEdit->setEnabled(any);
    miDeleteSelected->setEnabled(any);
    miCopyAsExcelDiagram->setEnabled(any);
    miDeleteAll->setEnabled(lvVariables->topLevelItemCount() > 0);
    pmVarList->popup(lvVariables->viewport()->mapToGlobal(p));
  });

  // An item view gets its mouse and drag events on its viewport, so the viewport needs the drop
  // setting and the filter as well as the list itself.
  for (QWidget* w : {static_cast<QWidget*>(PaintBox), static_cast<QWidget*>(lvVariables), lvVariables->viewport()}) {
    w->setAcceptDrops(true);
    // The list already has this filter from above; Qt keeps a filter once per object, so its
    // events do not pass through eventFilter twice.
    w->installEventFilter(this);
  }
}

void THistogramForm::BuildMenus() {
  pmVarList = new QMenu(this);
  pmVarList->setObjectName("pmVarList");
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  auto item = [this](QMenu* m, const char* name, const char* text, QKeySequence key, auto handler) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
      // The action is also added to the window, so its key works while the menu is closed. The
      // context limits it to focus within this window, so several open histogram windows do not
      // compete for the same key.
      a->setShortcut(key);
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      addAction(a);
    }
    connect(a, &QAction::triggered, this, handler);
    m->addAction(a);
    return a;
  };
  miAddVariables = item(pmVarList, "miAddVariables", "Add variables...", QKeySequence(Qt::Key_Insert),
                        [this] { AddVariables(); });
  miParameters = item(pmVarList, "miParameters", "Settings...", {}, [this] { btnParametersClick(); });
  miEdit = item(pmVarList, "miEdit", "Edit...", {}, [this] { Edit(); });
  miDeleteSelected = item(pmVarList, "miDeleteSelected", "Delete", {}, [this] { DeleteSelected(); });
  miCopyAsText = item(pmVarList, "miCopyAsText", "Copy as text", QKeySequence(Qt::CTRL | Qt::Key_C), [this] {
    // The list of lines belongs to the caller, hence the unique_ptr; it is null when no row is
    // selected, and a message then takes the place of the copy.
    std::unique_ptr<std::vector<std::string>> l(GetVariablesValuesAsText(false, false));
    std::string text;
    if (l)
      for (const std::string& s : *l) text += s + "\r\n";
    if (!l || text.empty()) {
      AppMessageDlg(GetGraphResText(30016), mtInformation, mbYes);
      return;
    }
    QApplication::clipboard()->setText(QString::fromStdString(text));
  });
  miCopyAsExcelDiagram = item(pmVarList, "miCopyAsExcelDiagram", "Save to a workbook with a chart...", {},
                              [this] { CopyAsExcelDiagram(); });
  // A checkable action flips its own tick when clicked. The handler goes by fExtremeChecked
  // instead, and SetExtremeChecked sets the tick to match.
  miShowExtreme = item(pmVarList, "miShowExtreme", "Show extremes", QKeySequence(Qt::CTRL | Qt::Key_E),
                       [this] { SetExtremeChecked(!fExtremeChecked); });
  miShowExtreme->setCheckable(true);
  miShowExtreme->setChecked(true);
  miDeleteAll = item(pmVarList, "miDeleteAll", "Delete all", QKeySequence(Qt::CTRL | Qt::Key_Delete),
                     [this] { DeleteAll(); });
  miSelectAll = item(pmVarList, "miSelectAll", "Select all", QKeySequence(Qt::CTRL | Qt::Key_A), [this] {
    BeginUpdate();
    lvVariables->selectAll();
    EndUpDate();
  });
  miHideSelected = item(pmVarList, "miHideSelected", "Hide selected", {}, [this] { SetRowsChecked(true, false); });
  miHideAll = item(pmVarList, "miHideAll", "Hide all", {}, [this] { SetRowsChecked(false, false); });
  miShowSelected = item(pmVarList, "miShowSelected", "Show selected", {}, [this] { SetRowsChecked(true, true); });
  miShowAll = item(pmVarList, "miShowAll", "Show all", {}, [this] { SetRowsChecked(false, true); });
  miCopyToClipBoard =
      item(pmVarList, "miCopyToClipBoard", "Copy picture", {}, [this] { CopyToClipboardAsPicture(); });
  miLockPanelTools =
      item(pmVarList, "miLockPanelTools", "Lock tool panel", {}, [this] { SetPanelLocked(!fPanelLocked); });
  // Adding and copying the picture are the same actions in both menus. Edit and Delete have
  // separate entries here, which THistPaintBox enables when it opens this menu.
  PopupMenu->addAction(miAddVariables);
  miGraphParameters = item(PopupMenu, "miGraphParameters", "Settings...", {}, [this] { btnParametersClick(); });
  PopupMenu->addSeparator()->setObjectName("miGraphSeparator");
  miGraphEdit = item(PopupMenu, "miGraphEdit", "Edit...", {}, [this] { Edit(); });
  miGraphDeleteSelected = item(PopupMenu, "miGraphDeleteSelected", "Delete", {}, [this] { DeleteSelected(); });
  PopupMenu->addAction(miCopyToClipBoard);
}

int32_t THistogramForm::AddHistogramVar(THistogramVar* Var, bool AutoColor) {
  // The next colour is counted on from the variable added last; the first variable in a window
  // keeps its own.
  if (AutoColor && !fVars.empty()) Var->fColor = NextCurveColor(fVars.back()->fColor);
  // From here on the window owns the variable and deletes it in its destructor. Row and entry are
  // both appended at the end, which keeps the two orders equal.
  fVars.push_back(Var);
  Var->fWindow = this;
  // Silences RowChanged and the selection handler while the row is being set up.
  fRowsUpdating = true;
  auto* row = new QTreeWidgetItem;
  row->setText(0, QString::fromStdString(Var->GetCaption()));
  row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
  row->setCheckState(0, Var->fVisible ? Qt::Checked : Qt::Unchecked);
  TQWListView::SetItemData(row, Var);
  lvVariables->addTopLevelItem(row);
  fRowsUpdating = false;
  // The colour stays the same; the call is there for the row's icon. SetColor finds the row by its
  // pointer, so it must come after the row has joined the list.
  Var->SetColor(Var->fColor);
  // the variable's stored values, and the extremes they reach
  TSingleArray x, y;
  Var->GetValues(&x, &y);
  // The shorter array decides: with 5 x values and 3 y values, three pairs are taken, so both
  // stored arrays have equal length.
  const size_t n = std::min(x.size(), y.size());
  Var->XValues.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
  Var->YValues.assign(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
  for (float v : Var->YValues) {
    // Writes the fields directly, as the setters would repaint for each new extreme. The extremes
    // widen from what they already are and are not reset.
    Var->fMinValue = std::min<double>(Var->fMinValue, v);
    Var->fMaxValue = std::max<double>(Var->fMaxValue, v);
  }
  RefreshGraphField();
  return -1;
}

void THistogramForm::AddVariableFromDrop(const TCustomVariable& Var) {
  if (Var.FileMode()) return;
  // The window works with a copy of its own, so the dropped variable stays with its owner. The
  // copy gets its event handlers before it is added.
  auto* v = new THistogramVar;
  v->Assign(Var, -1);
  if (OnPrepareVariable) OnPrepareVariable(*v);
  AddHistogramVar(v, true);
}

void THistogramForm::RaiseAddPoints() {
  BeginUpdate();
  // Walks a copy of the list, so a handler that adds a variable cannot invalidate the iteration.
  for (THistogramVar* v : std::vector<THistogramVar*>(fVars)) v->RaiseAddPoint();
  EndUpDate();
  RefreshGraphField();
}

// Drops the points but keeps the variables and their rows. The extremes return to 0, and the
// rectangles go too, so a mouse search before the next drawing finds no old bars.
void THistogramForm::ClearVars() {
  BeginUpdate();
  for (THistogramVar* v : fVars) {
    v->ClearArrays();
    v->fMaxValue = 0.0;
    v->fMinValue = 0.0;
  }
  HistRectArray.clear();
  EndUpDate();
  RefreshGraphField();
}

int32_t THistogramForm::IndexOf(const THistogramVar* Var) const {
  // Compares addresses and never looks inside Var, so DeleteVar can be asked about a pointer that
  // this window does not hold and simply ignores it.
  auto it = std::find(fVars.begin(), fVars.end(), Var);
  return it == fVars.end() ? -1 : static_cast<int32_t>(it - fVars.begin());
}

void THistogramForm::DeleteVar(THistogramVar* Var) {
  if (IndexOf(Var) >= 0) delete Var;
}

// With two updates open, the first call takes the count from 2 to 1 and does nothing, and the
// second reaches 0 and repaints. A call without a matching BeginUpdate is set back to 0 and acts
// as a plain Refresh.
void THistogramForm::EndUpDate() {
  --fUpdateCount;
  if (fUpdateCount < 1) {
    fUpdateCount = 0;
    Refresh();
  }
}

void THistogramForm::Refresh() {
  // Ignored while an update is open, since the last EndUpDate calls it again. Otherwise repaint
  // draws at once instead of waiting for the event loop.
  if (fUpdateCount > 0) return;
  fSomethingChanged = true;
  PaintBox->update();
  PaintBox->repaint();
}

void THistogramForm::RefreshGraphField() { Refresh(); }

void THistogramForm::PaintBoxPaint() {
  QPainter p(PaintBox);
  // The position -1 asks for the last values, but it counts only if the image has to be rendered.
  // The player renders its own position beforehand, and this call then merely copies that image.
  DrawHistogram(p, PaintBox->height(), PaintBox->width(), -1);
}

void THistogramForm::PaintBoxResized() {
  // Each margin is cut to a quarter of the surface, which leaves at least half of it for the plot
  // field: at 400 pixels of width a left margin of 120 becomes 100. Enlarging the window later
  // does not bring the old margin back.
  const int w = PaintBox->width(), h = PaintBox->height();
  if (fOfsLeft > w / 4) SetOfsLeft(w / 4);
  if (fOfsRight > w / 4) SetOfsRight(w / 4);
  if (fOfsTop > h / 4) SetOfsTop(h / 4);
  if (fOfsBottom > h / 4) SetOfsBottom(h / 4);
  fSomethingChanged = true;
}

// ---- drawing ----

void THistogramForm::DrawHistogram(QPainter& Target, int Height, int Width, int Position) {
  if (fUpdateCount > 0 || Width <= 0 || Height <= 0) return;
  // The image is a cache, rendered again after a change or at a new size. Uncovering the window
  // just copies it.
  if (fSomethingChanged || fBitMap.size() != QSize(Width, Height)) RenderPicture(Height, Width, Position);
  Target.drawImage(0, 0, fBitMap);
}

void THistogramForm::RenderPicture(int Height, int Width, int Position) {
  if (fUpdateCount > 0 || Width <= 0 || Height <= 0) return;
  fDrawWidthEx = Width;
  fDrawHeightEx = Height;
  if (fBitMap.size() != QSize(Width, Height)) fBitMap = QImage(Width, Height, QImage::Format_RGB32);
  const int W = Width - fOfsLeft - fOfsRight, H = Height - fOfsTop - fOfsBottom;
  QPainter C(&fBitMap);
  // background
  C.fillRect(0, 0, Width, Height, ToQColor(fBackColor));
  // the dotted field rectangle
  C.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  // White combined by XOR inverts the pixels under each dot of the line, so the dots contrast with
  // whatever dark or light background is set.
  C.setPen(QPen(Qt::white, 1, Qt::DotLine));
  C.setBrush(Qt::NoBrush);
  HistRect(C, fOfsLeft, fOfsTop, Width - fOfsRight + 1, Height - fOfsBottom + 1);
  // Back to normal painting; left in XOR, the bars and texts that follow would mix with the
  // background.
  C.setCompositionMode(QPainter::CompositionMode_SourceOver);
  DrawGridAndTicks(C, W, H);
  DrawBars(C, Position);
  DrawAxisLabels(C, W, H);
  // the frame of the plot field
  C.setBrush(Qt::NoBrush);
  // The frame comes last so that bars and label boxes cannot cover it.
  C.setPen(QPen(ToQColor(fFontColor), fAxesWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  HistRect(C, fOfsLeft, fOfsTop, Width - fOfsRight + 1, Height - fOfsBottom + 1);
  fSomethingChanged = false;
}

void THistogramForm::CalcAxisStep(int32_t H, double& S, int32_t& E) {
  const double mn = YAxis->GetMin(), mx = YAxis->GetMax();
  const double big = std::max(std::fabs(mn), std::fabs(mx));
  // The power of ten taken out of the labels, from the larger end of the range: a range of 0 to
  // 100 gives 2.
  E = big > 0 && std::isfinite(big) ? GraphRound(std::log10(big)) : 0;
  // A manual step that is zero, negative or finer than 200 parts of the range turns the automatic
  // step on, and the setting stays on afterwards. On a range of 100, a step of 0.4 would mean 250
  // parts and is refused.
  if (!AutoStepY && (!(ManualStepY > 0) || (mx - mn) / ManualStepY > 200)) AutoStepY = true;
  double R = mx - mn;
  int32_t k = 0;
  if (!std::isfinite(R) || !(R > 0)) R = 1;
  // Brings the span to a handy size and counts the powers of ten in k. A span from 0.3 up to 10
  // stays as it is, with k at 0.
  if (R >= 10)
    while (R >= 10) R *= 0.1, ++k;
  else if (R < 0.3)
    while (R < 1) R *= 10, --k;
  const int32_t tenths = std::max(1, GraphRound(10 * R));
  // Pixels per tenth of the scaled span; the fewer there are, the coarser the step. A range of 0
  // to 100 on 200 pixels gives a scaled span of 1, k = 2, tenths = 10 and q = 20, so n = 2 and the
  // step is 0.2 * 2 * 100 = 40.
  const int32_t q = H / tenths;
  int32_t n;
  if (q > 30) n = 1;
  else if (q > 15) n = 2;
  else if (q > 6) n = 5;
  else if (q > 3) n = 10;
  else if (2 * q > 3) n = 20;
  else n = tenths;
  S = AutoStepY ? 0.2 * n * std::pow(10.0, k) : ManualStepY;
}

void THistogramForm::DrawGridAndTicks(QPainter& C, int W, int H) {
  const double mn = YAxis->GetMin(), mx = YAxis->GetMax();
  const double P = H / (mx - mn);
  const QPen axe(ToQColor(fFontColor), fAxesWidth, Qt::SolidLine, Qt::FlatCap);
  QPen net(ToQColor(fFontColor), 1, fGridStyleSolid ? Qt::SolidLine : Qt::DotLine);
  C.setPen(axe);
  // the base line and the axis
  const int base = mn * mx > 0 ? fOfsTop + H : GraphRound(mx * P + 0.5 + fOfsTop);
  // The base line lies at zero when the range touches or spans zero, otherwise at the lower edge
  // of the field. For -10 to 30 on 200 pixels a unit takes 5 pixels, so it lies about 150 pixels
  // below the field's top.
  HistLine(C, fOfsLeft, base, fOfsLeft + W, base);
  HistLine(C, fOfsLeft, fOfsTop, fOfsLeft, fOfsTop + H);
  // A field this low gets neither ticks nor labels; DrawAxisLabels has the same limit.
  if (H <= 60) return;
  double S;
  int32_t E;
  CalcAxisStep(H, S, E);
  if (!(S > 0) || !std::isfinite(S)) return;
  // Starts one step above the top of the range and walks down. With a top of 100 and a step of 20
  // the first value is 120: its own line falls outside the field, but small ticks below it can lie
  // inside. The guard ends the loop if the step is too small to change M.
  double M = GraphRound(mx / S) * S + S;
  for (int guard = 0; M + S >= mn && guard < 10000; ++guard, M -= S) {
    if (AdditionalGrid && y_inside > 1)
      for (int j = 1; j <= y_inside - 1; ++j) {
        // The step is cut into y_inside parts: for M = 100, a step of 20 and five parts, the small
        // ticks are at 96, 92, 88 and 84.
        const double v = M - j * S / y_inside;
        const int y = GraphRound((mx - v) / (mx - mn) * H) + fOfsTop;
        if (y >= fOfsTop + 18 && y <= fOfsTop + H) {
          C.setPen(axe);
          HistLine(C, fOfsLeft, y, fOfsLeft + 3, y);
        }
      }
    const int y = GraphRound((mx - M) / (mx - mn) * H) + fOfsTop;
    // Leaves out the value zero, where the base line already runs. Repeated subtraction can leave
    // a tiny remainder instead of an exact 0, so the test is half a step and not equality.
    if (std::fabs(M / S) > 0.5 && y >= fOfsTop && y <= fOfsTop + H) {
      if (NetVisible && y != fOfsTop && y != fOfsTop + H && y >= fOfsTop + 17) {
        C.setPen(net);
        HistLine(C, fOfsLeft, y, fOfsLeft + W, y);
      }
      if (AdditionalGrid && y >= fOfsTop + 18) {
        C.setPen(axe);
        HistLine(C, fOfsLeft, y, fOfsLeft + 5, y);
      }
    }
  }
}

void THistogramForm::DrawBars(QPainter& C, int Position) {
  // The ticked rows are counted first, as the width of each bar and gap depends on their number.
  int checked = 0;
  for (int i = 0; i < lvVariables->topLevelItemCount(); ++i)
    if (lvVariables->topLevelItem(i)->checkState(0) == Qt::Checked) ++checked;
  if (checked == 0) {
    HistRectArray.clear();
    return;
  }
  HistRectArray.resize(static_cast<size_t>(checked));
  const int W = PaintBox->width() - fOfsLeft - fOfsRight, H = PaintBox->height() - fOfsTop - fOfsBottom;
  int K = 0;
  // Row i and fVars[i] belong together because both lists are appended to and removed from in
  // step.
  for (int i = 0; i < lvVariables->topLevelItemCount() && i < VarCount(); ++i) {
    QTreeWidgetItem* row = lvVariables->topLevelItem(i);
    if (row->checkState(0) != Qt::Checked) continue;
    ++K;
    THistogramVar* v = fVars[static_cast<size_t>(i)];
    // K has already moved on, so a variable without values keeps its place as a gap and the other
    // bars do not shift.
    if (v->YValues.empty()) continue;
    // a position beyond a shorter variable's values shows its last value
    const size_t at = Position < 0 ? v->YValues.size() - 1
                                   : std::min(static_cast<size_t>(Position), v->YValues.size() - 1);
    const double V = v->YValues[at];
    // the axis widens to the value
    if (YAxis->GetMax() < V) {
      // Drawing changes the axis itself, and the wider range stays: a value of 80 above a top of
      // 60 moves the top to 100. SetRanges then makes sure the ends are in order.
      YAxis->SetMax(1.25 * V);
      YAxis->SetRanges(YAxis->GetMin(), YAxis->GetMax());
    }
    if (YAxis->GetMin() > V) {
      // The same at the lower end: a value of -8 below a bottom of 0 moves it to -10.
      YAxis->SetMin(1.25 * V);
      YAxis->SetRanges(YAxis->GetMin(), YAxis->GetMax());
    }
    const double mx = YAxis->GetMax(), mn = YAxis->GetMin();
    const double P = H / std::fabs(mx - mn);
    // The pixel row of the value zero, from which the bars grow up or down.
    const double B = GraphRound(mx * P + fOfsTop + 1.0);
    // The bars share 38.2 percent of the width, the gaps the rest, with one gap more than bars.
    // Two bars on 400 pixels are 76.4 wide with gaps of 82.4: the first starts at 82.4, the second
    // at 241.2 and ends at 317.6, which leaves the last gap.
    const double BW = 0.382 * W / checked, GW = 0.618 * W / (checked + 1);
    const QColor col = ToQColor(v->fColor);
    C.setPen(QPen(col, 1));
    C.setBrush(QBrush(col, HistBrushStyle(v->fBrushStyleIndex)));
    TGraphRect r;
    r.Left = GraphRound(K * GW + fOfsLeft + (K - 1) * BW);
    // Top holds the zero row and Bottom the row of the value, so for a positive value Bottom is
    // the smaller number. HistRect and BarAt sort the two, and the selection frame below tells the
    // sign by them.
    r.Top = static_cast<int32_t>(B);
    r.Right = GraphRound((GW + BW) * K + fOfsLeft);
    r.Bottom = GraphRound(B - V * P);
    // The row number is stored with the rectangle, because unticked rows are passed over and K
    // alone would not lead back to the variable.
    HistRectArray[static_cast<size_t>(K - 1)] = {r, i};
    HistRect(C, r.Left, r.Top, r.Right, r.Bottom);
    const int rowMax = GraphRound(B - v->fMaxValue * P), rowMin = GraphRound(B - v->fMinValue * P);
    // A selected bar gets a frame around it, or, with extremes shown, a line on each side that
    // runs from the highest to the lowest value reached.
    if (row->isSelected()) {
      C.setPen(QPen(col, 1, Qt::SolidLine));
      C.setBrush(Qt::NoBrush);
      if (fExtremeChecked) {
        HistLine(C, r.Left - 3, rowMax - 1, r.Left - 3, rowMin + 1);
        HistLine(C, r.Right + 2, rowMax - 1, r.Right + 2, rowMin + 1);
      } else if (r.Bottom <= r.Top) {
        HistRect(C, r.Left - 3, r.Bottom - 3, r.Right + 3, r.Top + 2);
      } else {
        HistRect(C, r.Left - 3, r.Top - 2, r.Right + 3, r.Bottom + 3);
      }
    }
    if (fExtremeChecked) {
      C.setPen(QPen(col, 1));
      C.setBrush(QBrush(col, Qt::SolidPattern));
      // Each extreme is a strip reaching three pixels down from its row. An extreme of 0 gets
      // none, since it would only lie on the base line.
      if (v->fMaxValue != 0) HistRect(C, r.Left, GraphRound(B - v->fMaxValue * P + 3.0), r.Right, rowMax);
      if (v->fMinValue != 0) HistRect(C, r.Left, GraphRound(B - v->fMinValue * P + 3.0), r.Right, rowMin);
    }
  }
}

void THistogramForm::DrawAxisLabels(QPainter& C, int W, int H) {
  QFont f = C.font();
  // Set before the first text, as HistText measures with the painter's font.
  f.setPointSize(fFontSize);
  C.setFont(f);
  const QColor back = ToQColor(fBackColor), fore = ToQColor(fFontColor);
  if (H <= 60) return;
  double S;
  int32_t E;
  CalcAxisStep(H, S, E);
  const double mn = YAxis->GetMin(), mx = YAxis->GetMax();
  // A label is M * 10^-E * F. With automatic scale F is 1, so 200 at E = 2 reads "2". With a
  // manual scale E cancels out and the label is M / 10^ManualScaleY: 2000 at scale 3 also reads
  // "2".
  const double F = AutoScaleY ? 1.0 : std::pow(10.0, E - ManualScaleY);
  const QFontMetrics fm(C.font());
  if (S > 0 && std::isfinite(S)) {
    // The same walk as in DrawGridAndTicks; the two have to stay alike so that each label stands
    // at its own line.
    double M = GraphRound(mx / S) * S + S;
    for (int guard = 0; M + S >= mn && guard < 10000; ++guard, M -= S) {
      const int y = GraphRound((mx - M) / (mx - mn) * H) + fOfsTop;
      if (!(std::fabs(M / S) > 0.5) || y < fOfsTop || y > fOfsTop + H) continue;
      // Eleven digits hide the rounding left by repeated subtraction: 0.30000000000000004 is shown
      // as 0.3.
      const QString s = QString::fromStdString(HistFormatG(std::pow(10.0, -E) * M * F, 11));
      // Ends four pixels left of the axis and is centred on its tick in height.
      HistText(C, fOfsLeft - fm.horizontalAdvance(s) - 4, y - fm.height() / 2, s, back, fore);
    }
  }
  const int32_t power = AutoScaleY ? E : ManualScaleY;
  const QString mark = QString::fromStdString(fDimMarkOrdinate);
  if (power != 0 && ScaleFactors) {
    const QString ten = "*10", pw = QString::number(power);
    HistText(C, fOfsLeft + 10, fOfsTop + 15, ten, back, fore);
    // The exponent stands four pixels higher than the "*10" before it. ScaleFactors governs this
    // mark alone; the labels are scaled with or without it, and the status bar still names the
    // power.
    HistText(C, fOfsLeft + 10 + fm.horizontalAdvance(ten), fOfsTop + 11, pw, back, fore);
    if (!mark.isEmpty())
      HistText(C, fOfsLeft + 10 + fm.horizontalAdvance(ten) + fm.horizontalAdvance(pw), fOfsTop + 15, ", " + mark,
               back, fore);
  } else if (!mark.isEmpty()) {
    HistText(C, fOfsLeft + 10, fOfsTop + 15, mark, back, fore);
  }
  StatusPanels[2]->setText(power != 0 ? "Ey=" + QString::number(power) : QString());
}

// ---- full view, coordinates, mouse ----

void THistogramForm::GetFullView(double& Min, double& Max, bool& Found) const {
  // Min starts at 0 and Max far below any usual value, so zero is always in view from below but
  // not from above: 4 and 9 give 0 to 9, while -5 and -3 give -5 to -3. Without a visible bar that
  // has values Found stays false and Max must not be used.
  Min = 0.0;
  Max = -1e300;
  Found = false;
  for (const THistogramVar* v : fVars) {
    if (!v->fVisible || v->YValues.empty()) continue;
    const double lo = fExtremeChecked ? v->fMinValue : v->YValues.back();
    const double hi = fExtremeChecked ? v->fMaxValue : v->YValues.back();
    Max = std::max(Max, hi);
    Min = std::min(Min, lo);
    Found = true;
  }
}

void THistogramForm::SetFullView() {
  if (fVars.empty()) return;
  BeginUpdate();
  double mn, mx;
  bool found;
  GetFullView(mn, mx, found);
  if (found) {
    // Five percent of room at each end: 0 to 9 becomes -0.45 to 9.45. If both ends are 0,
    // SetRanges receives equal values and keeps the old span centred on 0.
    const double d = 0.05 * std::fabs(mx - mn);
    YAxis->SetRanges(mn - d, mx + d);
  }
  fSomethingChanged = true;
  EndUpDate();
}

void THistogramForm::CoordFromClientToReal(int Y, double& Value) const {
  const int H = PaintBox->height() - fOfsTop - fOfsBottom;
  // The value of one pixel, which sets how finely the result is rounded. A range of 100 on 200
  // pixels gives U = 0.5 and R = 0.1, so the readout moves in tenths and shows no digits the mouse
  // cannot resolve.
  const double U = (YAxis->GetMax() - YAxis->GetMin()) / H;
  const double R = std::pow(10.0, GraphRound(std::log10(U) - 1));
  const double v = std::nearbyint((YAxis->GetMax() - (Y - fOfsTop) * U) / R) * R;
  // A field without height, or a result that is not finite, reads as 0.
  Value = std::isfinite(v) && H > 0 ? v : 0.0;
}

int32_t THistogramForm::BarAt(QPoint p) const {
  // Answers with the row number of the bar, or -1. The search goes on after a hit, so where
  // rectangles overlap the one drawn last wins. The edges count as inside, so a bar of height zero
  // can still be hit on its own row.
  int32_t hit = -1;
  for (const THistRectRec& r : HistRectArray) {
    const int t = std::min(r.HistRect.Top, r.HistRect.Bottom), b = std::max(r.HistRect.Top, r.HistRect.Bottom);
    if (p.x() >= r.HistRect.Left && p.x() <= r.HistRect.Right && p.y() >= t && p.y() <= b) hit = r.HistNum;
  }
  return hit;
}

void THistogramForm::PaintBoxMouseMove(QPoint p) {
  const bool inside = p.x() >= fOfsLeft && p.x() <= PaintBox->width() - fOfsRight && p.y() >= fOfsTop &&
                      p.y() <= PaintBox->height() - fOfsBottom;
  if (!inside) {
    StatusPanels[0]->clear();
    return;
  }
  double v;
  CoordFromClientToReal(p.y(), v);
  StatusPanels[0]->setText(QString::fromStdString(HistFormatG(v, 15)));
  const int32_t bar = BarAt(p);
  // The rectangles date from the last drawing, so the number is checked against the present
  // variables before it is used.
  if (bar < 0 || bar >= VarCount()) {
    PaintBox->setToolTip(QString());
    fOldHistIndex = -1;
    QToolTip::hideText();
    return;
  }
  // The hint is built once on entering a bar; building it at each move would hide and show it
  // again all the time.
  if (bar == fOldHistIndex) return;
  QToolTip::hideText();
  const THistogramVar* var = fVars[static_cast<size_t>(bar)];
  // The last value, even while the player shows an earlier one.
  const double last = var->YValues.empty() ? 0.0 : var->YValues.back();
  const std::string hint = var->GetCaption() + "\r\n" + GetGraphResText(30023) + ": " + HistFormatG(last, 4) +
                           "\r\n" + GetGraphResText(30024) + ": " + HistFormatG(var->fMaxValue, 4) + "\r\n" +
                           GetGraphResText(30025) + ": " + HistFormatG(var->fMinValue, 4);
  PaintBox->setToolTip(QString::fromStdString(hint));
  fOldHistIndex = bar;
  QToolTip::showText(PaintBox->mapToGlobal(p), PaintBox->toolTip(), PaintBox);
}

void THistogramForm::PaintBoxMouseDown(QPoint p, Qt::KeyboardModifiers m) {
  const int32_t bar = BarAt(p);
  if (m & Qt::ControlModifier) {
    if (bar >= 0 && bar < lvVariables->topLevelItemCount()) {
      QTreeWidgetItem* it = lvVariables->topLevelItem(bar);
      // With Ctrl the click turns one bar's selection over and leaves the others. The row is
      // changed rather than the variable, and the list's signal carries it on.
      it->setSelected(!it->isSelected());
    }
    return;
  }
  // A plain click selects one bar alone, and a click beside the bars clears the selection.
  lvVariables->clearSelection();
  if (bar >= 0 && bar < lvVariables->topLevelItemCount()) {
    lvVariables->topLevelItem(bar)->setSelected(true);
    // Makes the row current for Edit; NoUpdate keeps this from touching the selection just made.
    lvVariables->setCurrentItem(lvVariables->topLevelItem(bar), 0, QItemSelectionModel::NoUpdate);
  }
}

// ---- commands ----

void THistogramForm::DeleteSelected() {
  BeginUpdate();
  // Runs backwards, because deleting a variable also removes its row and moves up the rows after
  // it.
  for (int i = lvVariables->topLevelItemCount() - 1; i >= 0; --i)
    if (lvVariables->topLevelItem(i)->isSelected())
      if (auto* v = dynamic_cast<THistogramVar*>(TQWListView::ItemData(lvVariables->topLevelItem(i)))) delete v;
  EndUpDate();
}

void THistogramForm::DeleteAll() {
  for (int i = lvVariables->topLevelItemCount() - 1; i >= 0; --i)
    if (auto* v = dynamic_cast<THistogramVar*>(TQWListView::ItemData(lvVariables->topLevelItem(i)))) delete v;
}

void THistogramForm::SetRowsChecked(bool Selected, bool Checked) {
  BeginUpdate();
  for (int i = 0; i < lvVariables->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = lvVariables->topLevelItem(i);
    // Changes the tick alone; itemChanged then leads through RowChanged to the variable's
    // visibility. The open update joins the repaints into one.
    if (!Selected || it->isSelected()) it->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
  }
  EndUpDate();
}

void THistogramForm::RowChanged(QTreeWidgetItem* Item) {
  if (fRowsUpdating) return;
  auto* v = dynamic_cast<THistogramVar*>(TQWListView::ItemData(Item));
  if (!v) return;
  const bool checked = Item->checkState(0) == Qt::Checked;
  // itemChanged also comes for a new text or icon, so the tick is compared with the field before
  // SetVisible is called.
  if (checked != v->fVisible) v->SetVisible(checked);
  RefreshGraphField();
}

// Neither argument has an effect. The result is a new list that the caller must delete, or null
// when no row is selected. The x values and the number of lines come from the first selected
// variable.
std::vector<std::string>* THistogramForm::GetVariablesValuesAsText(bool, bool) {
  std::vector<THistogramVar*> sel;
  for (int i = 0; i < lvVariables->topLevelItemCount(); ++i)
    if (lvVariables->topLevelItem(i)->isSelected())
      if (auto* v = dynamic_cast<THistogramVar*>(TQWListView::ItemData(lvVariables->topLevelItem(i))))
        sel.push_back(v);
  if (sel.empty()) return nullptr;
  auto* l = new std::vector<std::string>;
  l->push_back(GetGraphResText(30012));
  l->push_back(GetGraphResText(30013) + " 1 - " + GetGraphResText(30014));
  // Numbering starts at 2, since column 1 holds the x values.
  for (size_t j = 0; j < sel.size(); ++j)
    l->push_back(GetGraphResText(30013) + " " + std::to_string(j + 2) + " = " + sel[j]->GetCaption());
  l->push_back(std::string());
  for (size_t i = 0; i < sel[0]->XValues.size(); ++i) {
    char b[64];
    std::snprintf(b, sizeof b, "%.14E", static_cast<double>(sel[0]->XValues[i]));
    // the exponent with its sign and at least four digits
    std::string t = b;
    // The digits after the sign are filled up to four: "1.50000000000000E-03" becomes
    // "1.50000000000000E-0003". Text without an E, as for a value that is not a number, stays as
    // it is.
    const size_t e = t.find('E');
    if (e != std::string::npos) {
      std::string digits = t.substr(e + 2);
      while (digits.size() < 4) digits = "0" + digits;
      t = t.substr(0, e + 2) + digits;
    }
    for (THistogramVar* v : sel) {
      // a shorter variable writes nothing past its values
      t += " " + (i < v->YValues.size() ? HistFormatG(v->YValues[i], 16) : std::string());
    }
    l->push_back(t);
  }
  return l;
}

std::vector<TQWChartData> THistogramForm::ExcelChartData(std::vector<TSingleArray>& Values) const {
  const TXLSOptions& o = DefaultXLSOptions();
  std::vector<const THistogramVar*> chosen;
  for (const THistogramVar* v : fVars)
    if (v->fSelected) chosen.push_back(v);
  // a chosen bar without values: nothing is exported
  for (const THistogramVar* v : chosen)
    if (v->YValues.empty()) return {};
  // Each bar is exported as a single point at x = 0; one static array serves as x for the lot,
  // since the chart data holds just a pointer to it.
  static const TSingleArray zero{0.0f};
  // Sized once before the loop, because the chart data keeps pointers to the elements. The caller
  // must keep Values alive and unresized as long as it uses the result.
  Values.assign(chosen.size(), TSingleArray{});
  std::vector<TQWChartData> data;
  for (size_t i = 0; i < chosen.size(); ++i) {
    const THistogramVar* v = chosen[i];
    Values[i] = {v->YValues.back()};
    TQWChartData c;
    if (o.xlsName && o.xlsComment) c.SeriesName = v->GetName() + " - " + v->GetComment();
    else if (o.xlsComment) c.SeriesName = v->GetComment();
    c.TitleX = GetGraphResText(30019);
    // The series name is filled only if the comment option is on; otherwise it stays empty and the
    // title falls back to the variable's name.
    c.TitleY = c.SeriesName.empty() ? v->GetName() : c.SeriesName;
    c.x = &zero;
    c.y = &Values[i];
    data.push_back(c);
  }
  return data;
}

void THistogramForm::CopyAsExcelDiagram() {
  // Has to outlive the export, as the chart data points into it.
  std::vector<TSingleArray> values;
  const std::vector<TQWChartData> data = ExcelChartData(values);
  if (data.empty()) return;
  // Created at first use and kept for later exports.
  if (!SaveDialogXlsx) SaveDialogXlsx = WorkbookSaveDialog(this);
  const std::string f = PanelChoose(SaveDialogXlsx);
  if (f.empty()) return;
  std::string err;
  // a cancel at the workbook's limits says nothing more
  if (!ExportHistogramToExcel(data, fGraphCaption, "", "", DefaultXLSOptions(), f, &err) && !err.empty())
    AppMessageDlg(PanelMsg(5323, {f, err}), mtError, mbOK);
}

void THistogramForm::CopyToClipboardAsPicture() {
  QImage im(PaintBox->size(), QImage::Format_RGB32);
  {
    // Forces a new rendering, so the copy shows the last values even if the player stands
    // elsewhere. The inner scope ends the painter before the image goes to the clipboard.
    fSomethingChanged = true;
    QPainter p(&im);
    DrawHistogram(p, im.height(), im.width(), -1);
  }
  QApplication::clipboard()->setImage(im);
}

void THistogramForm::Edit() {
  const QList<QTreeWidgetItem*> sel = lvVariables->selectedItems();
  // With fewer than two rows selected, the current row is edited through its own dialog, even if
  // it is not selected. With more, one dialog serves all selected rows.
  if (sel.size() < 2) {
    QTreeWidgetItem* cur = lvVariables->currentItem();
    if (!cur && !sel.isEmpty()) cur = sel.front();
    auto* v = cur ? dynamic_cast<THistogramVar*>(TQWListView::ItemData(cur)) : nullptr;
    if (v && v->Modify()) RefreshGraphField();
    return;
  }
  QTreeWidgetItem* cur = lvVariables->currentItem();
  // The current row supplies the starting values if it belongs to the selection, otherwise the
  // first selected row does.
  if (!cur || !cur->isSelected()) cur = sel.front();
  auto* first = dynamic_cast<THistogramVar*>(TQWListView::ItemData(cur));
  if (!first) return;
  THistPropertyForm f(this);
  f.setWindowTitle(QString::fromStdString(GetGraphResText(30020)));
  f.SetValues(first->fVisible, first->fColor, first->fBrushStyleIndex);
  for (QTreeWidgetItem* it : sel)
    if (auto* v = dynamic_cast<THistogramVar*>(TQWListView::ItemData(it))) {
      // A property that differs between the rows is shown as undecided: a half tick or an index of
      // -1.
      if (v->fVisible != first->fVisible) f.SetMixedVisibility();
      if (v->fColor != first->fColor) f.ColorBox->setCurrentIndex(-1);
      if (v->fBrushStyleIndex != first->fBrushStyleIndex) f.cbBrushStyle->setCurrentIndex(-1);
    }
  if (f.exec() != QDialog::Accepted) return;
  BeginUpdate();
  for (QTreeWidgetItem* it : sel)
    if (auto* v = dynamic_cast<THistogramVar*>(TQWListView::ItemData(it))) {
      // A property still undecided on OK is left as it is in each variable, so mixed colours
      // survive a change of brush alone.
      if (f.ColorBox->currentIndex() >= 0) v->SetColor(f.SelectedColor());
      if (f.VisibleCheck->checkState() != Qt::PartiallyChecked) v->SetVisible(f.VisibleCheck->isChecked());
      if (f.cbBrushStyle->currentIndex() >= 0) v->SetBrushStyleIndex(f.cbBrushStyle->currentIndex());
    }
  EndUpDate();
  RefreshGraphField();
}

void THistogramForm::btnParametersClick() {
  TGeneralHistParamFrm f(this);
  FillParametersForm(f);
  if (f.exec() == QDialog::Accepted) {
    bool changed = false, extra = false;
    ApplyParameters(f, changed, extra);
    if (changed) {
      if (fExtremeChecked) SetFullView();
      EndUpDate();
    }
  }
}

// ---- settings ----

void THistogramForm::SetGraphCaption(const std::string& S) {
  // An unchanged caption stops here, so the hook reports real changes only.
  if (S == fGraphCaption) return;
  fGraphCaption = S;
  const std::string base = GetGraphResText(30022);
  setWindowTitle(QString::fromStdString(S.empty() ? base : base + " - " + S));
  if (fonCaptionChanged) fonCaptionChanged(this);
}

void THistogramForm::SetBackColor(TGraphColor C) {
  fBackColor = C;
  Refresh();
}
void THistogramForm::SetFontColor(TGraphColor C) {
  fFontColor = C;
  Refresh();
}
void THistogramForm::SetAxesWidth(int32_t W) {
  fAxesWidth = std::max(1, W);
  Refresh();
}
void THistogramForm::SetGridStyleSolid(bool B) {
  fGridStyleSolid = B;
  Refresh();
}
void THistogramForm::SetFontSize(int32_t S) {
  // Qt does not accept a point size of zero or less, so the size is held within 1 to 100.
  fFontSize = std::clamp(S, 1, 100);
  Refresh();
}
void THistogramForm::SetOfsLeft(int32_t V) {
  // Taken as given: ReadWindowParameter turns away negative margins, and the limit of a quarter
  // comes with the next resize.
  fOfsLeft = V;
  Refresh();
}
void THistogramForm::SetOfsTop(int32_t V) {
  fOfsTop = V;
  Refresh();
}
void THistogramForm::SetOfsRight(int32_t V) {
  fOfsRight = V;
  Refresh();
}
void THistogramForm::SetOfsBottom(int32_t V) {
  fOfsBottom = V;
  Refresh();
}
void THistogramForm::SetDimMarkOrdinate(const std::string& S) {
  if (S == fDimMarkOrdinate) return;
  fDimMarkOrdinate = S;
  Refresh();
}
void THistogramForm::SetExtremeChecked(bool B) {
  BeginUpdate();
  fExtremeChecked = B;
  miShowExtreme->setChecked(B);
  EndUpDate();
}

void THistogramForm::SetPanelLocked(bool B) {
  fPanelLocked = B;
  tbLocked->setChecked(B);
  miLockPanelTools->setChecked(B);
  // Locking shows the panel for good. Unlocking leaves it visible and starts the timer, which
  // hides it once the cursor is elsewhere.
  if (B) {
    TimerPullUp->stop();
    PanelTools->show();
  } else {
    TimerPullUp->start();
  }
}

// ---- the player ----

void THistogramForm::EnablePlayer() {
  for (QWidget* w : {static_cast<QWidget*>(tbPlay), static_cast<QWidget*>(tbPause), static_cast<QWidget*>(tbStop),
                     static_cast<QWidget*>(tbPlayer)})
    w->setEnabled(true);
  // A lower maximum can move the slider and raise valueChanged, which would make tbPlayerChange
  // redraw and change the player's state.
  tbPlayer->blockSignals(true);
  // The first variable sets the length of the run: 100 points give the positions 0 to 99.
  tbPlayer->setMaximum(fVars.empty() ? 0 : std::max(0, static_cast<int>(fVars[0]->XValues.size()) - 1));
  tbPlayer->blockSignals(false);
}

void THistogramForm::DisablePlayer() {
  for (QWidget* w : {static_cast<QWidget*>(tbPlay), static_cast<QWidget*>(tbPause), static_cast<QWidget*>(tbStop),
                     static_cast<QWidget*>(tbPlayer)})
    w->setEnabled(false);
  SetPlayerState(psStop);
}

void THistogramForm::SetPlayerState(TPlayerState S) {
  fPlayerState = S;
  // Pause changes nothing but the state and keeps the position, from which Play goes on. A running
  // Play loop notices either state at its next step.
  if (S != psStop) return;
  lTime->setText("    t=0.0000 s");
  fCurrentPos = 0;
  // Blocked, since moving the slider to 0 would otherwise count as a user's move and draw the
  // first values. The picture stays as it is.
  tbPlayer->blockSignals(true);
  tbPlayer->setValue(0);
  tbPlayer->blockSignals(false);
}

void THistogramForm::ShowTime(const char* Prefix, int32_t Pos) {
  // Needs at least one variable, which the callers check. A position outside the x values shows
  // time 0.
  const TSingleArray& x = fVars[0]->XValues;
  const double t = Pos >= 0 && static_cast<size_t>(Pos) < x.size() ? x[static_cast<size_t>(Pos)] : 0.0;
  char b[64];
  std::snprintf(b, sizeof b, "%s%.4f s", Prefix, t);
  lTime->setText(b);
  lTime->repaint();
}

void THistogramForm::Play() {
  if (fVars.empty()) return;
  const int32_t last = static_cast<int32_t>(fVars[0]->XValues.size()) - 1;
  // Resumes after a pause unless the end was reached; in the other cases it starts from the
  // beginning.
  if (fPlayerState != psPause || fCurrentPos >= last) fCurrentPos = 0;
  fPlayerState = psPlay;
  // Events handled inside the loop may close and delete this window. The guarded pointer turns
  // null then, and the loop must return without touching a member.
  QPointer<THistogramForm> self(this);
  for (int32_t pos = fCurrentPos; pos <= last; ++pos) {
    // Pause, Stop and the keys act during processEvents by changing the state, and this test ends
    // the run for them.
    if (fPlayerState != psPlay) return;
    fCurrentPos = pos;
    ShowTime("    t=", pos);
    fSomethingChanged = true;
    // Renders this position and clears the stale flag, so the repaint that follows copies the
    // image instead of drawing the last values. Without this order the player would show no
    // motion.
    RenderPicture(PaintBox->height(), PaintBox->width(), pos);
    PaintBox->repaint();
    tbPlayer->blockSignals(true);
    tbPlayer->setValue(pos);
    tbPlayer->blockSignals(false);
    QCoreApplication::processEvents();
    if (!self) return;
    if (fPauseVal > 0) QThread::msleep(static_cast<unsigned long>(fPauseVal));
  }
  // A run that reached the end counts as stopped, but time and slider stay at the last position,
  // which SetPlayerState would have reset.
  if (fPlayerState == psPlay) fPlayerState = psStop;
}

void THistogramForm::tbPlayerChange(int Pos) {
  // The code moves the slider with its signals blocked, so this call stands for the user's hand;
  // it is ignored during a run.
  if (fVars.empty() || fPlayerState == psPlay) return;
  fCurrentPos = Pos;
  ShowTime(" t=", Pos);
  fSomethingChanged = true;
  RenderPicture(PaintBox->height(), PaintBox->width(), Pos);
  PaintBox->repaint();
  const int32_t last = static_cast<int32_t>(fVars[0]->XValues.size()) - 1;
  // Left at the end the player counts as stopped and Play starts over; left earlier it counts as
  // paused and Play goes on from there.
  fPlayerState = Pos >= last ? psStop : psPause;
  QCoreApplication::processEvents();
}

void THistogramForm::keyPressEvent(QKeyEvent* e) {
  const TPlayerState s = fPlayerState;
  switch (e->key()) {
    case Qt::Key_P:
    case Qt::Key_X: Play(); return;
    case Qt::Key_S:
    case Qt::Key_V: SetPlayerState(psStop); return;
    // Space starts, pauses and resumes. C below pauses and resumes but does not start a stopped
    // player, and Escape pauses first and stops at the second press.
    case Qt::Key_Space:
      if (s == psPlay) SetPlayerState(psPause);
      else Play();
      return;
    case Qt::Key_C:
      if (s == psPlay) SetPlayerState(psPause);
      else if (s == psPause) Play();
      return;
    case Qt::Key_Escape:
      if (s == psPlay) SetPlayerState(psPause);
      else if (s == psPause) SetPlayerState(psStop);
      return;
    default: QWidget::keyPressEvent(e);
  }
}

void THistogramForm::closeEvent(QCloseEvent* e) {
  // The hook runs while the window is still whole. The attribute set next makes Qt delete the
  // window after the accepted close, whoever created it.
  if (fOnCloseEx) fOnCloseEx(this);
  setAttribute(Qt::WA_DeleteOnClose);
  e->accept();
}

// ---- drag and drop ----

bool THistogramForm::CanDrop(const TObject* Item) const {
  auto* v = dynamic_cast<const TCustomVariable*>(Item);
  return v && (v->GetAvailDropTargets() & dtGRAPHIC_WINDOW) != 0 && !v->FileMode() && !v->Static();
}

bool THistogramForm::ObjectDragOver(QObject* Sender, const TQWCustomDragObject* Source) const {
  if (!Source) return false;
  // The viewport counts as the list, so a drag from this list is recognised as its own and
  // refused.
  if (Sender == lvVariables->viewport()) Sender = lvVariables;
  if (Sender == Source->Sender || Source->Sender == lvVariables) return false;
  // One acceptable item is enough. Addresses are compared, so this refuses the window's own bars;
  // a source variable dropped before is accepted again, as the window holds a copy of it.
  for (TObject* item : Source->Items)
    if (CanDrop(item) && std::find(fVars.begin(), fVars.end(), item) == fVars.end()) return true;
  return false;
}

bool THistogramForm::ObjectDragDrop(QObject* Sender, TQWCustomDragObject* Source) {
  if (!ObjectDragOver(Sender, Source)) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QApplication::processEvents();
  BeginUpdate();
  // Copied, because OnDragDrop receives the drag object itself and could change its items during
  // the loop.
  const std::vector<TObject*> items = Source->Items;
  for (TObject* item : items) {
    // Tested again for each item, as a mixed drag passes with a single acceptable one.
    if (!CanDrop(item)) continue;
    if (Source->OnDragDrop) Source->OnDragDrop(*Source, this);
    AddVariableFromDrop(*dynamic_cast<const TCustomVariable*>(item));
    if (!fVars.empty() && !fVars.back()->YValues.empty()) EnablePlayer();
  }
  EndUpDate();
  QApplication::restoreOverrideCursor();
  return true;
}

std::vector<std::pair<TCustomVariable*, QWidget*>> THistogramForm::DropCandidates() const {
  std::vector<std::pair<TCustomVariable*, QWidget*>> r;
  for (QWidget* w : QApplication::allWidgets()) {
    auto* list = dynamic_cast<TQWListView*>(w);
    // the lists that drag their rows, shown in another window
    if (!list || list == lvVariables || !list->dragEnabled() || !list->isVisible()) continue;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (auto* v = dynamic_cast<TCustomVariable*>(TQWListView::ItemData(list->topLevelItem(i))); v && CanDrop(v))
        r.emplace_back(v, list);
  }
  return r;
}

void THistogramForm::AddVariables() {
  const auto candidates = DropCandidates();
  if (candidates.empty()) {
    AppMessageDlg(GetResText(kHistMsgNoVariables), mtInformation, mbOK);
    return;
  }
  QDialog dialog(this);
  dialog.setObjectName("AddVariablesDialog");
  dialog.setWindowTitle(QString::fromStdString(GetResText(kHistMsgAddVariables)));
  auto* lay = new QVBoxLayout(&dialog);
  auto* choice = new QListWidget(&dialog);
  choice->setObjectName("lbVariables");
  choice->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (const auto& [v, list] : candidates) {
    std::string text = v->GetName();
    if (!v->GetComment().empty()) text += " - " + v->GetComment();
    choice->addItem(QString::fromStdString(text));
  }
  choice->setCurrentRow(0);
  lay->addWidget(choice);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  connect(choice, &QListWidget::itemActivated, &dialog, &QDialog::accept);
  lay->addWidget(buttons);
  choice->setFocus();
  if (dialog.exec() != QDialog::Accepted) return;
  // the chosen rows that are still in their lists, dropped as a drag would drop them
  const auto now = DropCandidates();
  // The rows were added in the order of the candidates, so row i stands for candidate i; sorting
  // the list would break this.
  for (int i = 0; i < choice->count(); ++i) {
    if (!choice->item(i)->isSelected()) continue;
    const auto& c = candidates[static_cast<size_t>(i)];
    // Variables may have gone while the dialog was open. The pair is compared by address before
    // the variable is touched.
    if (std::find(now.begin(), now.end(), c) == now.end()) continue;
    TQWCustomDragObject d;
    d.Items.push_back(c.first);
    // The source list is named as the sender, since ObjectDragOver refuses a drag that comes from
    // lvVariables.
    d.Sender = c.second;
    ObjectDragDrop(lvVariables, &d);
  }
}

bool THistogramForm::eventFilter(QObject* o, QEvent* e) {
  if (o == PanelSencetive && e->type() == QEvent::MouseMove && !fPanelLocked && !PanelTools->isVisible()) {
    PanelTools->show();
    TimerPullUp->start();
  }
  const bool target = o == PaintBox || o == lvVariables || o == lvVariables->viewport();
  if (target && DispatchDragEvent(
                    e, [this, o](const TQWCustomDragObject* d) { return ObjectDragOver(o, d); },
                    [this, o](TQWCustomDragObject* d) { return ObjectDragDrop(o, d); }))
    return true;
  if (o == lvVariables && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Without modifiers only, as Ctrl+Delete is the key for deleting all variables. Returning true
    // keeps the list from handling the key as well.
    if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier) {
      DeleteSelected();
      return true;
    }
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      Edit();
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

// ---- the simulation's histogram windows ----

std::vector<THistogramForm*>& HistogramWindows() {
  // Holds the open windows without owning them; each deletes itself on closing.
  static std::vector<THistogramForm*> list;
  return list;
}

THistogramForm* NewHistogramWindow() {
  auto* w = new THistogramForm;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->OnPrepareVariable = [](THistogramVar& v) { SetStandardVarEvents(v); };
  // Takes the window off the list as it is destroyed, so no later round of points reaches a
  // deleted window.
  w->fOnDestroyWindow = [](THistogramForm* s) {
    auto& l = HistogramWindows();
    l.erase(std::remove(l.begin(), l.end(), s), l.end());
  };
  HistogramWindows().push_back(w);
  return w;
}

void HistogramWindowsAddPoints() {
  const std::vector<THistogramForm*> windows = HistogramWindows();
  for (THistogramForm* w : windows) {
    w->RaiseAddPoints();
    // Repeated after each round, because the player's range has to grow with the points.
    if (w->VarCount() > 0) w->EnablePlayer();
  }
}

void ClearHistogramWindowVars() {
  const std::vector<THistogramForm*> windows = HistogramWindows();
  for (THistogramForm* w : windows) w->ClearVars();
}

}  // namespace qw

// ---- the window's block ----

namespace qw {

namespace {

// Writes "0" for a value that is not finite, which a reader could not take as a number. The
// closing semicolon is left to the caller, while HistBool brings its own.
std::string HistReal(double v) { return std::isfinite(v) ? FloatToStrShort(v) : "0"; }
std::string HistBool(bool v) { return v ? "true;" : "false;"; }
int32_t HistRounded(double v) {
  const double r = std::nearbyint(v);
  // Checked before the cast, as converting a double beyond the int range is undefined; 3e9 gives
  // 0.
  return std::isfinite(r) && std::fabs(r) <= 2147483647.0 ? static_cast<int32_t>(r) : 0;
}

// reads the statements of a block into the window and collects its variables
class THistWindowReadDriver : public TReadWriteElement {
 public:
  explicit THistWindowReadDriver(THistogramForm* w) : fWindow(w) {
    // Lets a nested "grwindowvar" block create a THistogramVar. Unknown settings do not stop the
    // reading but are noted in Skipped.
    ClassList.AddClass("grwindowvar", ClassOf<THistogramVar>());
    IgnoreUnknownParameters = true;
  }
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override {
    const bool known = fWindow->ReadWindowParameter(name, value, errorCode);
    // A known name with a bad value is noted too, so ReadBlock can report each setting that was
    // not taken over.
    if (!known || errorCode != 0) Skipped.push_back(name + "=" + value);
    return known;
  }
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override {
    auto* v = dynamic_cast<THistogramVar*>(child.get());
    if (!v) return child.get();
    v->IgnoreUnknownParameters = true;
    v->ClassList.AddClass("grvar", [](TReadWriteElement* owner) -> std::unique_ptr<TReadWriteElement> {
      return std::make_unique<TNestedBlockReader>(owner, std::make_unique<TVariableInfo>(owner));
    });
    if (fWindow->OnPrepareVariable) fWindow->OnPrepareVariable(*v);
    // Ownership passes from the parser to Vars, where ReadBlock later decides about the variable.
    // A child of another kind stays with the parser.
    child.release();
    Vars.emplace_back(v);
    return v;
  }
  std::vector<std::unique_ptr<THistogramVar>> Vars;
  std::vector<std::string> Skipped;

 private:
  THistogramForm* fWindow;
};

}  // namespace

// The result tells whether the name is known, not whether the value was good: a failed conversion
// shows in errorCode and leaves the field as it was. The brush is held to 0 to 7, the range of the
// style table.
bool THistogramVar::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "color") {
    const int32_t c = HexStrToIntValue(value, errorCode);
    if (errorCode == 0) SetColor(static_cast<TGraphColor>(c) & 0xFFFFFFu);
  } else if (name == "brush") {
    const int32_t b = StrToIntValue(value, errorCode);
    if (errorCode == 0) SetBrushStyleIndex(std::clamp(b, 0, 7));
  } else {
    return false;
  }
  return true;
}

void THistogramForm::Save(std::vector<std::string>& L) {
  // Position and size are stored without the screen's factor: at 1.5 a width of 900 is written as
  // 600, and reading multiplies it back to 900 or to what another screen needs.
  auto scaled = [](int v, double f) { return std::to_string(f > 0 ? HistRounded(v / f) : v); };
  L.push_back("with histogramwindow; ");
  const QRect g = geometry();
  L.push_back("  left=" + scaled(g.x(), ScreenFactorX) + "; top=" + scaled(g.y(), ScreenFactorY) + "; ");
  L.push_back("  width=" + scaled(width(), ScreenFactorX) + "; height=" + scaled(height(), ScreenFactorY) + "; ");
  // The lower end is written first, because reading accepts an upper end only above the present
  // lower one. For -10 to -5 read into a range of 0 to 1, maxy first would be refused.
  L.push_back("  miny=" + HistReal(YAxis->GetMin()) + "; ");
  L.push_back("  maxy=" + HistReal(YAxis->GetMax()) + "; ");
  std::string look = "  showextreme=" + HistBool(fExtremeChecked);
  if (!fGraphCaption.empty()) look += "  graphcaption=\"" + fGraphCaption + "\"; ";
  if (!NetVisible) look += " net=false; ";
  if (!fDimMarkOrdinate.empty()) look += "  marky=" + fDimMarkOrdinate + ";";
  look += "  addlines=" + HistBool(AdditionalGrid) + "  showscales=" + HistBool(ScaleFactors);
  L.push_back(look);
  L.push_back("  autostepy=" + HistBool(AutoStepY) + "  manualstepy=" + HistReal(ManualStepY) + ";");
  L.push_back("  autoscaley=" + HistBool(AutoScaleY) + "  manualscaley=" + std::to_string(ManualScaleY) + ";");
  // These colours are decimal numbers, unlike the hex colour of a variable.
  L.push_back("  backcolor=" + std::to_string(fBackColor) + ";  fontcolor=" + std::to_string(fFontColor) +
              ";  fontsize=" + std::to_string(fFontSize) + ";");
  L.push_back("  gridstylesolid=" + HistBool(fGridStyleSolid));
  L.push_back("  ofsleft=" + std::to_string(fOfsLeft) + ";  ofstop=" + std::to_string(fOfsTop) + ";  ofsright=" +
              std::to_string(fOfsRight) + ";  ofsbottom=" + std::to_string(fOfsBottom) + ";");
  for (THistogramVar* v : fVars) v->Save(L, 6);
}

// True means the name is known, even if the value was bad, which shows in err. A value that fails
// to convert or is out of range leaves its setting alone.
bool THistogramForm::ReadWindowParameter(const std::string& k, const std::string& v, int32_t& err) {
  auto I = [&] { return StrToIntValue(v, err); };
  auto R = [&] { return StrToFloatValue(v, err); };
  // Anything but the exact text "true" counts as false and raises no error.
  auto B = [&] { return v == "true"; };
  auto scaled = [&](double f) { return HistRounded(I() * f); };
  if (k == "state" || k == "autoleftfield" || k == "manualleftfield" || k == "autobottomfield" ||
      k == "manualbottomfield") {
  } else if (k == "left" || k == "top" || k == "width" || k == "height") {
    const int n = scaled(k == "left" || k == "width" ? ScreenFactorX : ScreenFactorY);
    QRect g = geometry();
    if (err != 0) return true;
    if (k == "left") g.moveLeft(n);
    else if (k == "top") g.moveTop(n);
    else if (k == "width" && n > 0) g.setWidth(n);
    else if (k == "height" && n > 0) g.setHeight(n);
    setGeometry(g);
  } else if (k == "miny") {
    const double a = R();
    if (err == 0 && std::isfinite(a)) YAxis->SetRanges(a, std::max(YAxis->GetMax(), a + 1e-300));
  } else if (k == "maxy") {
    const double b = R();
    if (err == 0 && std::isfinite(b) && b > YAxis->GetMin()) YAxis->SetMax(b);
  } else if (k == "net") NetVisible = QString::fromStdString(v).compare("false", Qt::CaseInsensitive) != 0;
  else if (k == "graphcaption") {
    std::string c = v;
    // Takes off the quotes that Save puts around the caption; a single quote character alone is
    // too short and stays.
    if (c.size() >= 2 && c.front() == '"' && c.back() == '"') c = c.substr(1, c.size() - 2);
    SetGraphCaption(c);
  } else if (k == "addlines") AdditionalGrid = B();
  else if (k == "showscales") ScaleFactors = B();
  else if (k == "autostepy") AutoStepY = B();
  else if (k == "autoscaley") AutoScaleY = B();
  else if (k == "manualstepy") {
    const double s = R();
    if (err == 0) ManualStepY = s;
  } else if (k == "manualscaley") {
    const int32_t s = I();
    if (err == 0) ManualScaleY = s;
  } else if (k == "marky") SetDimMarkOrdinate(v);
  else if (k == "showextreme") SetExtremeChecked(B());
  else if (k == "gridstylesolid") SetGridStyleSolid(B());
  else {
    // the integer settings
    static const char* const ints[] = {"backcolor", "fontcolor", "fontsize", "ofsleft", "ofstop", "ofsright",
                                       "ofsbottom"};
    if (std::find_if(std::begin(ints), std::end(ints), [&](const char* n) { return k == n; }) == std::end(ints))
      return false;
    const int32_t n = I();
    if (err != 0) return true;
    if (k == "backcolor") SetBackColor(static_cast<TGraphColor>(n) & 0xFFFFFFu);
    else if (k == "fontcolor") SetFontColor(static_cast<TGraphColor>(n) & 0xFFFFFFu);
    else if (k == "fontsize") SetFontSize(n);
    else if (n >= 0) {
      // Reached for zero and above; a negative margin is dropped without an error.
      if (k == "ofsleft") SetOfsLeft(n);
      else if (k == "ofstop") SetOfsTop(n);
      else if (k == "ofsright") SetOfsRight(n);
      else SetOfsBottom(n);
    }
  }
  return true;
}

bool THistogramForm::ReadBlock(const std::string& text, std::vector<std::string>* skipped) {
  // Keeps the window from repainting at each setting; the matching EndUpDate shows the finished
  // result once.
  BeginUpdate();
  THistWindowReadDriver driver(this);
  TReadUtil r = TReadUtil::CreateFromString(text);
  std::string c;
  ReadNextCommand(r, c);  // the opening "with histogramwindow"
  // Applies the window's settings at once but only collects the variables, so each can be checked
  // before it becomes a bar.
  driver.ReadClassParameters(r, c);
  if (!r.FlagEnd) {
    std::string next;
    // Anything after the end of the block is not read, but it is noted and makes the result false.
    ReadNextCommand(r, next);
    next = Trim(next);
    if (!r.FlagEnd && !next.empty()) {
      driver.Skipped.push_back("the text from \"" + next + "\" on");
      r.MarkPartial(next);
    }
  }
  for (auto& v : driver.Vars) {
    // each read block gave its variable a nested parser; the descriptor stays
    if (!v->Data()) {
      driver.Skipped.push_back("grwindowvar without a variable");
      continue;
    }
    std::string why;
    // The hook may turn a variable away and gives the reason, which goes into the skipped list.
    if (OnVariableFits && !OnVariableFits(*v, why)) {
      driver.Skipped.push_back(why);
      continue;
    }
    // The window takes over ownership. No automatic colour here, as the block has set the
    // variable's own.
    AddHistogramVar(v.release(), false);
  }
  // Deletes the variables that were turned away; they have no window yet, so their destructor has
  // nothing to undo.
  driver.Vars.clear();
  if (skipped) *skipped = driver.Skipped;
  fSomethingChanged = true;
  EndUpDate();
  if (!fVars.empty() && !fVars[0]->XValues.empty()) EnablePlayer();
  // False does not mean that nothing was read: the settings and variables that could be used stay
  // in the window.
  return r.ReadOK() && driver.Skipped.empty();
}

}  // namespace qw
