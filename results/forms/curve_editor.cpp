/*
 * Lets the user draw and change contours with mouse, menus and keys, and saves them as text. Curve
 * i of a contour is both a point and the segment ending there, so loops over segments start at 1.
 * The mouse handlers keep what is in play in LastPoint, LastCurve, DraggedPoint and FMouseMode,
 * which painting and the menu commands read later. A command that changes contours takes an undo
 * snapshot first, then marks the window modified. Code that replaces or deletes a curve has to
 * clear the pointers to it beforehand.
 */
#include "results/forms/curve_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "model/contour_text.h"
#include "results/forms/continuum_views.h"
#include "results/forms/point_grid.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/graph_curve.h"
#include "results/graphs/graph_var.h"

namespace qw {

namespace {

QString EditorMsg(int32_t Id) { return QString::fromStdString(GetResText(Id)); }

// Puts Arg in the place of the first "%s". A text without a place gets the argument appended after
// a blank, and a missing text gives the argument alone, so the name still reaches the user.
std::string Format1(int32_t Id, const std::string& Arg) {
  std::string t = GetResText(Id);
  const auto at = t.find("%s");
  if (at == std::string::npos) return t.empty() ? Arg : t + " " + Arg;
  return t.replace(at, 2, Arg);
}

std::string Format2(int32_t Id, const std::string& A, const std::string& B) {
  // The first call uses up the first place, so the search below finds the one meant for B.
  std::string t = Format1(Id, A);
  const auto at = t.find("%s");
  if (at == std::string::npos) return t + " " + B;
  return t.replace(at, 2, B);
}

// Callers check that the result lies in 0 to 4 before they index the tables of names and combo box
// rows with it.
int32_t KindOf(const TCurve* c) { return CurveClassIndex(c->ClassType()); }

// the rectangle with its corners at two pixels, in either order
QRect Spanned(QPoint a, QPoint b) {
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// the number of editor windows made so far in this process
int32_t gEditorCount = 0;

}  // namespace

// ---- dialogs ----

namespace {
// the OK (default) and Cancel buttons of a small dialog, in a row below its form
void AddOkCancel(QDialog& dialog, QFormLayout& form, QPushButton*& ok, QPushButton*& cancel) {
  ok = new QPushButton(EditorMsg(852), &dialog);
  ok->setObjectName("Button1");
  ok->setDefault(true);
  cancel = new QPushButton(EditorMsg(853), &dialog);
  cancel->setObjectName("Button2");
  auto* b = new QHBoxLayout;
  b->addWidget(ok);
  b->addWidget(cancel);
  form.addRow(b);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}
}  // namespace

TPointProp::TPointProp(QWidget* Owner) : QDialog(Owner) {
  setObjectName("PointProp");
  setWindowTitle(EditorMsg(784));
  auto* form = new QFormLayout(this);
  auto spin = [&](const char* name) {
    auto* s = new QDoubleSpinBox(this);
    s->setObjectName(name);
    // The box keeps values rounded to four places, 1.23456 as 1.2346, so that is the precision of
    // a coordinate set through this dialog. The range has to be set as well, since a spin box
    // starts out with 0 to 99.99.
    s->setDecimals(4);
    s->setRange(-1e12, 1e12);
    return s;
  };
  seCoordX = spin("seCoordX");
  seCoordY = spin("seCoordY");
  form->addRow("X", seCoordX);
  form->addRow("Y", seCoordY);
  cbSmooth = new QCheckBox(EditorMsg(729), this);
  cbSmooth->setObjectName("cbSmooth");
  form->addRow(cbSmooth);
  AddOkCancel(*this, *form, Button1, Button2);
}

TCurveProperties::TCurveProperties(QWidget* Owner) : QDialog(Owner) {
  setObjectName("CurveProperties");
  setWindowTitle(EditorMsg(770));
  auto* form = new QFormLayout(this);
  ParamSpinEdit = new QDoubleSpinBox(this);
  ParamSpinEdit->setObjectName("ParamSpinEdit");
  ParamSpinEdit->setDecimals(6);
  ParamSpinEdit->setSingleStep(0.1);
  ParamSpinEdit->setRange(-1e12, 1e12);
  form->addRow(ParamSpinEdit);
  AddOkCancel(*this, *form, Button1, Button2);
}

// ---- the window ----

TPlotWindow::TPlotWindow(QWidget* Owner, TPltPntInspector* OwnInspector) : TGraphWindow(Owner) {
  setObjectName("PlotWindow");
  PanelTools->show();
  // The cast relies on the base window giving its tool panel a horizontal layout.
  auto* tools = static_cast<QHBoxLayout*>(PanelTools->layout());
  auto button = [&](const char* name, const char* text, int32_t hint) {
    auto* b = new QToolButton(PanelTools);
    b->setObjectName(name);
    b->setText(text);
    b->setAutoRaise(true);
    if (hint) b->setToolTip(EditorMsg(hint));
    // Each button goes in before the last item of the row, so that item stays last and the buttons
    // keep the order in which they are made.
    tools->insertWidget(tools->count() - 1, b);
    return b;
  };
  btnDelete = button("btnDelete", "\u2716", 715);
  btnParRead = button("btnParRead", "\U0001F4C2", 710);
  btnParSave = button("btnParSave", "\U0001F4BE", 714);
  sbEqualScales = button("sbEqualScales", "=", 734);
  sbEqualScales->setCheckable(true);
  sbFunctionOnly = button("sbFunctionOnly", "f(x)", 735);
  sbFunctionOnly->setCheckable(true);
  CurveTypeComboBox = new QComboBox(PanelTools);
  CurveTypeComboBox->setObjectName("CurveTypeComboBox");
  CurveTypeComboBox->setToolTip(EditorMsg(738));
  tools->insertWidget(tools->count() - 1, CurveTypeComboBox);
  DerivPanel = new QWidget(PanelTools);
  DerivPanel->setObjectName("DerivPanel");
  auto* dl = new QHBoxLayout(DerivPanel);
  dl->setContentsMargins(0, 0, 0, 0);
  auto deriv = [&](const char* name, const char* text, int32_t hint) {
    auto* b = new QToolButton(DerivPanel);
    b->setObjectName(name);
    b->setText(text);
    b->setAutoRaise(true);
    b->setToolTip(EditorMsg(hint));
    dl->addWidget(b);
    return b;
  };
  btnDeriv1 = deriv("btnDeriv1", "y'", 743);
  btnDeriv2 = deriv("btnDeriv2", "y''", 744);
  btnCurvature = deriv("btnCurvature", "k", 745);
  btnCurvature2 = deriv("btnCurvature2", "k~", 745);
  tools->insertWidget(tools->count() - 1, DerivPanel);

  PanelForTools = new QWidget(this);
  PanelForTools->setObjectName("PanelForTools");
  PanelForTools->setFixedWidth(200);
  auto* side = new QVBoxLayout(PanelForTools);
  side->setContentsMargins(2, 2, 2, 2);
  PanelForInspector = new QWidget(PanelForTools);
  PanelForInspector->setObjectName("PanelForInspector");
  PanelForInspector->setMinimumWidth(120);
  auto* insp = new QVBoxLayout(PanelForInspector);
  insp->setContentsMargins(0, 0, 0, 0);
  side->addWidget(PanelForInspector, 3);
  ListView1 = new QListWidget(PanelForTools);
  ListView1->setObjectName("ListView1");
  ListView1->setDragEnabled(true);
  ListView1->setAcceptDrops(true);
  ListView1->setDragDropMode(QAbstractItemView::DragDrop);
  // Both objects are watched because a drop arrives at the list's viewport while key presses
  // arrive at the list itself.
  ListView1->viewport()->installEventFilter(this);
  ListView1->installEventFilter(this);
  side->addWidget(ListView1, 1);
  PanelForControls = new QWidget(PanelForTools);
  PanelForControls->setObjectName("PanelForControls");
  auto* ctl = new QHBoxLayout(PanelForControls);
  ctl->setContentsMargins(0, 0, 0, 0);
  btnAccept = new QPushButton(EditorMsg(852), PanelForControls);
  btnAccept->setObjectName("btnAccept");
  btnCancel = new QPushButton(EditorMsg(853), PanelForControls);
  btnCancel->setObjectName("btnCancel");
  ctl->addWidget(btnAccept);
  ctl->addWidget(btnCancel);
  side->addWidget(PanelForControls);
  fMiddle->addWidget(PanelForTools);

  // the keyboard focus of the drawing area, outside the visible area
  btnForControl = new QPushButton(this);
  btnForControl->setObjectName("btnForControl");
  btnForControl->setGeometry(-100, -100, 20, 20);
  btnForControl->setFocusPolicy(Qt::StrongFocus);
  btnForControl->installEventFilter(this);

  // After the question in PaintBoxDblClick, mouse presses are ignored until one has been swallowed
  // or these 100 ms have passed.
  Timer = new QTimer(this);
  Timer->setInterval(100);
  connect(Timer, &QTimer::timeout, this, [this] {
    WasDoubleClick = false;
    Timer->stop();
  });

  // the pop-up menus
  puCurve = new QMenu(this);
  puCurve->setObjectName("puCurve");
  // The submenu stays empty until SetCurveSet fills it with the allowed kinds.
  Convertinto1 = puCurve->addMenu(QString());
  Convertinto1->setObjectName("Convertinto1");
  auto action = [&](QMenu* m, const char* name, int32_t text, auto handler) {
    QAction* a = m->addAction(EditorMsg(text));
    a->setObjectName(name);
    GuardedConnect(a, &QAction::triggered, this, handler);
    return a;
  };
  Insertpoint1 = action(puCurve, "Insertpoint1", 767, [this] { Insertpoint1Click(); });
  Delete1 = action(puCurve, "Delete1", 769, [this] { btnDeleteClick(); });
  Delete1->setShortcut(QKeySequence(Qt::Key_Delete));
  // With the widget context the key is shown in the menu but does not act for the whole window. In
  // the drawing area and the list, eventFilter handles Delete.
  Delete1->setShortcutContext(Qt::WidgetShortcut);
  Properties1 = action(puCurve, "Properties1", 770, [this] { Properties1Click(); });
  SelectContinuum = action(puCurve, "SelectContinuum", 771, [this] { SelectContinuumClick(); });
  miClosed = action(puCurve, "miClosed", 772, [this] { miClosedClick(); });
  miClosed->setCheckable(true);
  N6 = action(puCurve, "N6", 773, [this] { N6Click(); });
  N901 = action(puCurve, "N901", 776, [this] { N901Click(); });
  puPoint = new QMenu(this);
  puPoint->setObjectName("puPoint");
  Point = puPoint->addAction(EditorMsg(784));
  Point->setObjectName("Point");
  Point->setEnabled(false);
  Pointroperties = action(puPoint, "Pointroperties", 791, [this] { PointPropertiesClick(); });
  Delete2 = action(puPoint, "Delete2", 792, [this] { Delete2Click(); });
  miSmooth = action(puPoint, "miSmooth", 729, [this] { miSmoothClick(); });
  miSmooth->setCheckable(true);
  puBackground = new QMenu(this);
  puBackground->setObjectName("puBackground");
  N7 = action(puBackground, "N7", 730, [this] { N7Click(); });
  N8 = action(puBackground, "N8", 731, [this] { N8Click(); });

  // the File menu, hidden when the window is made; its items stay actions of
  // the window, so that their shortcuts act while the menu is not shown
  PlotWinMainMenu = new QMenuBar(this);
  PlotWinMainMenu->setObjectName("PlotWinMainMenu");
  PlotWinMainMenu->setNativeMenuBar(false);
  static_cast<QVBoxLayout*>(layout())->setMenuBar(PlotWinMainMenu);
  File1 = PlotWinMainMenu->addMenu(EditorMsg(778));
  File1->setObjectName("File1");
  Open1 = action(File1, "Open1", 779, [this] { Open1Click(); });
  Open1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  // a menu click has a sender: the save dialog is shown
  Save1 = action(File1, "Save1", 780, [this] { Save1Click(true); });
  Save1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  Saveas1 = action(File1, "Saveas1", 781, [this] { Saveas1Click(); });
  for (QAction* a : {Open1, Save1, Saveas1}) {
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  }
  File1->menuAction()->setVisible(false);
  PlotWinMainMenu->hide();

  // the tool bar and the buttons
  GuardedConnect(btnDelete, &QToolButton::clicked, this, [this] { btnDeleteClick(); });
  GuardedConnect(btnParRead, &QToolButton::clicked, this, [this] { Open1Click(); });
  GuardedConnect(btnParSave, &QToolButton::clicked, this, [this] { Save1Click(true); });
  GuardedConnect(sbEqualScales, &QToolButton::clicked, this, [this] { SetEqualScales(sbEqualScales->isChecked()); });
  GuardedConnect(sbFunctionOnly, &QToolButton::clicked, this,
                 [this] { SetFunctionOnly(sbFunctionOnly->isChecked()); });
  // A row number is not a kind, since kinds that are not allowed have no row. With kinds 0 and 2
  // allowed, row 1 is kind 2, so the kind is found through the name. The activated signal comes
  // from the user's choice and not from the rows that FormPaint sets.
  GuardedConnect(CurveTypeComboBox, &QComboBox::activated, this, [this] {
    const std::vector<std::string> names = CurveTypeNames();
    const std::string text = CurveTypeComboBox->currentText().toStdString();
      const auto at = std::find(names.begin(), names.end(), text);
    btnCurveTypeClick(at == names.end() ? 0 : static_cast<int32_t>(at - names.begin()));
  });
  // The tags 1 to 4 tell btnDeriv1Click which quantity to plot. Each lambda captures its own copy
  // of the number.
  int32_t tag = 1;
  for (QToolButton* b : {btnDeriv1, btnDeriv2, btnCurvature, btnCurvature2}) {
    GuardedConnect(b, &QToolButton::clicked, this, [this, tag] { btnDeriv1Click(tag); });
    ++tag;
  }
  GuardedConnect(btnAccept, &QPushButton::clicked, this, [this] { btnAcceptClick(0); });
  GuardedConnect(btnCancel, &QPushButton::clicked, this, [this] { btnAcceptClick(1); });
  GuardedConnect(ListView1, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) { ListItemChanged(it); });
  GuardedConnect(ListView1, &QListWidget::itemSelectionChanged, this, [this] { ListSelectionChanged(); });

  // the initial state
  resize(600, 400);
  SetRange(-2, 2, -2, 2, true);
  ++gEditorCount;
  PlotName = GetResText(750) + std::to_string(gEditorCount);
  SaveFileName = PlotName;
  SetCaptionFromName();
  Continuums = std::make_unique<TContinuumListView>();
  // Owner and list widget are set before any contour is added, because the list's Notify needs
  // them to link the contour and make its row.
  Continuums->Owner = this;
  Continuums->SetListView(ListView1);
  // Bits 0 to 3 allow the first four kinds; kind 4 is left out until a caller allows it.
  SetCurveSet(0b1111);
  LastXdown = width() / 2;
  LastYdown = height() / 2;
  // An inspector handed in becomes a child of this window and so is destroyed with it. It stays
  // hidden itself: its inner panel alone is shown, moved into the side column.
  PltPntInspector = OwnInspector ? OwnInspector : new TPltPntInspector(this);
  PltPntInspector->setParent(this);
  PltPntInspector->hide();
  insp->addWidget(PltPntInspector->PanelInspector);
  SetFunctionOnly(false);
  SetModified(false);
  SetMouseMode(mmObsolete);
  SetEqualScales(false);
  SetMultiLine(true);
  SetCanDerive(true);

  // the save dialog offers curve and rail profile files and asks before
  // overwriting; the open dialog offers curve files
  AskSaveFile = [](const std::string& Title, const std::string& Folder) {
    std::string folder = Folder, name;
    // The two calls differ in their last argument: false here for saving, true below for opening.
    if (!FileDialogEx(folder, name, "*.crv", GetResText(732), Title, 0, false)) return std::string();
    const std::string path = (std::filesystem::path(folder) / name).string();
    std::error_code ec;
    if (std::filesystem::exists(path, ec) &&
        AppMessageDlg(GetResText(520) + "?", mtConfirmation, mbYes | mbNo) != mrYes)
      return std::string();
    return path;
  };
  AskOpenFile = [](const std::string& Title) {
    std::string folder, name;
    // the first kind of the save dialog's filter
    const std::string kinds = GetResText(732);
    const size_t bar = kinds.find('|');
    // The filter text alternates names and masks between bars, so the first kind ends at the
    // second bar: "A|*.a|B|*.b" is cut to "A|*.a". With fewer bars the whole text is used.
    const std::string filter = bar == std::string::npos ? kinds : kinds.substr(0, kinds.find('|', bar + 1));
    if (!FileDialogEx(folder, name, "*.crv", filter, Title, 0, true)) return std::string();
    return (std::filesystem::path(folder) / name).string();
  };
}

// The order matters. The property panel lets go of its contour while the contours still exist and
// takes its inner panel back into its own layout. Then the list forgets the window and the list
// widget, so that destroying the contours sends no notifications into a half-destroyed window.
TPlotWindow::~TPlotWindow() {
  if (PltPntInspector) {
    PltPntInspector->SetContinuum(nullptr);
    PltPntInspector->layout()->addWidget(PltPntInspector->PanelInspector);
  }
  Continuums->Owner = nullptr;
  Continuums->SetListView(nullptr);
  Continuums.reset();
  delete DerivWindow.data();
}

void TPlotWindow::SetCaptionFromName() {
  setWindowTitle(PlotName.empty() ? EditorMsg(751) : EditorMsg(751) + " - " + QString::fromStdString(PlotName));
}

// A function of x is held in a single contour, so this mode switches the contour list off, and
// leaving it switches the list on again.
void TPlotWindow::SetFunctionOnly(bool V) {
  FFunctionOnly = V;
  sbFunctionOnly->setChecked(V);
  SetMultiLine(!V);
}

// Hides the list and the command that starts a new contour. PaintBoxDblClick checks the flag too
// before it starts a second one.
void TPlotWindow::SetMultiLine(bool V) {
  fMultiLine = V;
  ListView1->setVisible(V);
  N7->setVisible(V);
}

void TPlotWindow::SetEqualScales(bool V) {
  // A button click has already toggled the button; without a real change just its state is brought
  // in line.
  if (V == FEqualScales) {
    sbEqualScales->setChecked(V);
    return;
  }
  // The flag is set before the repaint because FormPaint evens out the scales when it finds it
  // set. The two buttons that scale a single axis are disabled meanwhile, as they would work
  // against it.
  FEqualScales = V;
  if (V) Repaint();
  sbEqualScales->setChecked(V);
  HScaleSpeedButton->setEnabled(!V);
  VScaleSpeedButton->setEnabled(!V);
}

// Bit k of S allows kind k. CurveTypesBack maps a kind to its row in the combo box, or to -1: with
// S = 0b0101 kinds 0 and 2 get rows 0 and 1, and kinds 1, 3 and 4 get -1. Menu actions carry the
// kind itself as their data.
void TPlotWindow::SetCurveSet(TCurveSet S) {
  if (S == FCurveSet) return;
  FCurveSet = S;
  Convertinto1->clear();
  CurveTypeComboBox->clear();
  const std::vector<std::string> names = CurveTypeNames();
  int32_t pos = 0;
  for (int32_t k = 0; k < 5; ++k) {
    if (!(S & (1u << k))) {
      CurveTypesBack[k] = -1;
      continue;
    }
    CurveTypesBack[k] = pos++;
    QAction* a = Convertinto1->addAction(QString::fromStdString(names[static_cast<size_t>(k)]));
    a->setObjectName(QString("Convertinto%1").arg(k));
    a->setData(k);
    GuardedConnect(a, &QAction::triggered, this, [this, k] { btnCurveTypeClick(k); });
    CurveTypeComboBox->addItem(QString::fromStdString(names[static_cast<size_t>(k)]));
  }
}

void TPlotWindow::SetMouseMode(TPlotWinMouseMode M) {
  FMouseMode = M;
  switch (M) {
    case mmObsolete: PaintBox->setCursor(Qt::ArrowCursor); break;
    // A selection cannot be dragged as a block in function-only mode, since that could break the
    // order of the points in x, and the cursor shows it.
    case mmInsideSelectionBar: PaintBox->setCursor(FFunctionOnly ? Qt::ForbiddenCursor : Qt::SizeAllCursor); break;
    case mmDragSelection: PaintBox->setCursor(Qt::ClosedHandCursor); break;
    default: AppMessageDlg("Internal error: illegal mouse mode", mtError, mbOK);
  }
}

void TPlotWindow::SetModified(bool V) {
  FModified = V;
  // A change also leaves a notice pending for the listener, which FormPaint delivers. Passing
  // false withdraws a pending notice as well.
  ContinuumsChanged_ = V;
}

void TPlotWindow::SetCanDerive(bool V) {
  fCanDerive = V;
  DerivPanel->setVisible(V);
}

int32_t TPlotWindow::ChosenKind() const {
  // The box has no current row while segments of different kinds are selected; callers get -1 and
  // must not index with it.
  if (CurveTypeComboBox->currentIndex() < 0) return -1;
  const std::vector<std::string> names = CurveTypeNames();
  const auto at = std::find(names.begin(), names.end(), CurveTypeComboBox->currentText().toStdString());
  return at == names.end() ? -1 : static_cast<int32_t>(at - names.begin());
}

TCustomContinuum* TPlotWindow::ContourOf(const TCurve* C) const {
  // Gives null for a curve whose contour is not in this window's list. The curve itself is
  // dereferenced, so it must still exist.
  if (!C) return nullptr;
  for (int32_t i = 0; i < Continuums->Count(); ++i)
    if (Continuums->GetItem(i) == C->Continuum()) return Continuums->GetItem(i);
  return nullptr;
}

void TPlotWindow::DeselectAll() {
  for (int32_t i = 0; i < Continuums->Count(); ++i) {
    TCustomContinuum* c = Continuums->GetItem(i);
    for (int32_t j = 0; j < c->Count(); ++j) c->GetCurve(j)->SetSelected(false);
  }
}

void TPlotWindow::RaiseChanged() {
  // The flag is cleared before the call, so a change that the listener makes itself is noted anew
  // and not lost.
  ContinuumsChanged_ = false;
  if (OnContinuumsChanged) OnContinuumsChanged();
}

// ---- undo ----

void TPlotWindow::RecordUndo() {
  // Must be called before the change, because it stores the state to go back to, as the text of
  // all contours. A state equal to the latest snapshot is not stored twice, and beyond 200
  // snapshots the oldest is dropped.
  std::string text;
  WriteToString(*Continuums, text, 0);
  if (!fUndo.empty() && fUndo.back() == text) return;
  fUndo.push_back(text);
  if (fUndo.size() > 200) fUndo.erase(fUndo.begin());
}

bool TPlotWindow::Undo() {
  if (fUndo.empty()) return false;
  const std::string text = fUndo.back();
  fUndo.pop_back();
  // Clear destroys the curves, so the pointers to them and the panel's contour have to go first.
  LastCurve = LastPoint = DraggedPoint = nullptr;
  PltPntInspector->SetContinuum(nullptr);
  Continuums->Clear();
  std::istringstream s(text);
  ReadFromStream(*Continuums, s, false);
  for (int32_t i = 0; i < Continuums->Count(); ++i) Continuums->GetItem(i)->Refresh();
  PltPntInspector->SetContinuum(Continuums->Count() > 0 ? Continuums->GetItem(0) : nullptr);
  // Going back counts as a change too: the window does not check whether it has returned to the
  // saved state.
  SetModified(true);
  Repaint();
  RaiseChanged();
  return true;
}

// ---- loading and fitting ----

bool TPlotWindow::LoadToEdit(const std::string& FileName) {
  Continuums->SetListView(ListView1);
  std::string err;
  // A failed read is reported through the result, but the window is set up with whatever contours
  // are there.
  const bool ok = ReadFromFile(*Continuums, FileName, &err);
  for (int32_t i = 0; i < Continuums->Count(); ++i) Continuums->GetItem(i)->Refresh();
  // With NewPlot off and SaveFileName set to the loaded file, accepting the editor writes back to
  // the same file without a dialog. The name for the caption is emptied, so the path of a
  // temporary file is not shown.
  NewPlot = false;
  PlotName.clear();
  SaveFileName = FileName;
  SetCaptionFromName();
  ResetScaleSpeedButtonClick();
  SetModified(false);
  if (PltPntInspector && Continuums->Count() > 0 && Continuums->GetItem(0)->Count() > 0) {
    // The panel is emptied first, so that it takes the contour afresh even if it was showing it
    // already.
    PltPntInspector->SetContinuum(nullptr);
    PltPntInspector->SetContinuum(Continuums->GetItem(0));
    if (ListView1->count() > 0) ListView1->item(0)->setSelected(true);
  }
  ResetScaleSpeedButtonClick();
  // Undo does not reach back beyond a load.
  fUndo.clear();
  return ok;
}

// Fits the view to the points of all contours, hidden ones included, with a margin of 5 percent on
// each side. Only end points count, except for a full circle, so an arc may bulge out of the
// fitted range.
void TPlotWindow::ResetScaleSpeedButtonClick() {
  double x1 = 1e30, y1 = 1e30, x2 = -1e30, y2 = -1e30;
  auto extend = [&](double x, double y) {
    // One coordinate that is not finite would spoil the whole range, so such a point is left out.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    x1 = std::min(x1, x);
    x2 = std::max(x2, x);
    y1 = std::min(y1, y);
    y2 = std::max(y2, y);
  };
  for (int32_t i = 0; i < Continuums->Count(); ++i) {
    TCustomContinuum* c = Continuums->GetItem(i);
    if (c->Count() == 0) continue;
    double r = -1;
    // For a full circle, curve 0 is taken as the centre and the radius comes from curve 1, so the
    // range covers the centre plus and minus the radius in both directions. The contour is
    // refreshed before the radius is read.
    if (c->IsFullCircle())
      if (auto* arc = dynamic_cast<TCircle*>(c->GetCurve(1))) {
        c->Refresh();
        r = static_cast<double>(arc->Rad);
      }
    const TCurve* first = c->GetCurve(0);
    for (int32_t j = 0; j < c->Count(); ++j) {
      if (r >= 0) {
        if (j == 0) continue;
        extend(first->X() - r, first->Y() - r);
        extend(first->X() + r, first->Y() + r);
      } else {
        extend(c->GetCurve(j)->X(), c->GetCurve(j)->Y());
      }
    }
  }
  // The bounds still have their starting values when no point was found; the view then falls back
  // to -2 to 2.
  if (x1 > 1e29 || y1 > 1e29) {
    x1 = y1 = -2;
    x2 = y2 = 2;
  }
  // A range of no width is opened to 10 units, as the mapping would have nothing to divide by. A
  // single point at (3, 5) gives x 3 to 13 and y 5 to 15, which the margin widens to 2.5 to 13.5
  // and 4.5 to 15.5.
  if (x2 == x1) x2 = x1 + 10;
  if (y2 == y1) y2 = y1 + 10;
  const double mx = (x1 + x2) / 2, hx = (x2 - x1) / 2 * 1.1;
  const double my = (y1 + y2) / 2, hy = (y2 - y1) / 2 * 1.1;
  SetRange(mx - hx, mx + hx, my - hy, my + hy, true);
  Repaint();
}

void TPlotWindow::ApplyEqualScales() {
  ComputePlotArea();
  if (npix_x <= 0 || npix_y <= 0) return;
  double upp = std::max((maxx() - minx()) / npix_x, (maxy() - miny()) / npix_y);
  if (upp == 0) upp = 1;
  UnitsPerPixel = upp;
  const double mx = (minx() + maxx()) / 2, my = (miny() + maxy()) / 2;
  SetRange(mx - npix_x / 2.0 * upp, mx + npix_x / 2.0 * upp, my - npix_y / 2.0 * upp, my + npix_y / 2.0 * upp, true);
}

void TPlotWindow::FormResize() {
  if (FEqualScales) ApplyEqualScales();
  TGraphWindow::FormResize();
  if (FEqualScales) ApplyEqualScales();
  Repaint();
}

int32_t TPlotWindow::ShowModal() {
  // The result is preset, so closing the window by its frame counts as a cancel.
  ModalResult = mrCancel;
  setWindowModality(Qt::ApplicationModal);
  show();
  QEventLoop loop;
  // The loop lives on this stack frame. closeEvent ends it through the pointer, which is cleared
  // as soon as the loop returns, so a later close does not touch a loop that is gone.
  fModalLoop = &loop;
  loop.exec();
  fModalLoop = nullptr;
  return ModalResult;
}

// ---- painting ----

void TPlotWindow::FormPaint() {
  // The order of drawing is the order of layers: axes and grid from the base class, then segments,
  // then points, then the selection frame. On the way the function also works out SelectionBar,
  // SelectionRect and UnitsPerPixel, which other methods use until the next paint.
  if (Deleted || MemBitMap.isNull()) return;
  if (FEqualScales) ApplyEqualScales();
  TGraphWindow::FormPaint();
  ComputePlotArea();
  if (npix_x <= 0 || npix_y <= 0) return;
  UnitsPerPixel = std::max((maxx() - minx()) / npix_x, (maxy() - miny()) / npix_y);
  // The reciprocal is passed to Draw below, so a zero or infinite scale is replaced by 1.
  if (UnitsPerPixel == 0 || !std::isfinite(UnitsPerPixel)) UnitsPerPixel = 1;
  QPainter p(&MemBitMap);
  p.setRenderHint(QPainter::Antialiasing, false);
  TCustomContinuum scratch;
  int32_t comboKind = -2;  // -2 none took part, -1 mixed
  bool anySelected = false;
  double sx1 = 1e300, sy1 = 1e300, sx2 = -1e300, sy2 = -1e300;
  for (int32_t ci = 0; ci < Continuums->Count(); ++ci) {
    if (!Continuums->ContinuumVisible(ci)) continue;
    TCustomContinuum* c = Continuums->GetItem(ci);
    // A change made directly on a contour, and not through a command of this window, is picked up
    // here.
    if (c->FModified) SetModified(true);
    for (int32_t i = 1; i < c->Count(); ++i) {
      TCurve* seg = c->GetCurve(i);
      if (seg->Selected() || seg == LastCurve) {
        const int32_t k = KindOf(seg);
        // Two segments of kind 2 keep 2; a third of kind 0 turns it to -1, and it stays there, so
        // that the combo box shows no kind for a mixed selection.
        comboKind = comboKind == -2 ? k : (comboKind == k ? k : -1);
      }
      int32_t pos = 0;
      // Draw turns the segment into a chain of points in scratch, for the given number of pixels
      // per unit, and pos bounds how many of them are used. One scratch contour serves all
      // segments in turn.
      if (!seg->Draw(scratch, pos, 1 / UnitsPerPixel)) continue;
      int32_t width = 1;
      if (seg == LastCurve) width = 2;
      if (seg->Selected()) {
        width = 2;
        anySelected = true;
        // The frame spans the two end points of each selected segment, not the curve between them.
        for (const TCurve* e : std::initializer_list<const TCurve*>{seg->P1(), seg}) {
          if (!e) continue;
          sx1 = std::min(sx1, e->X());
          sx2 = std::max(sx2, e->X());
          sy1 = std::min(sy1, e->Y());
          sy2 = std::max(sy2, e->Y());
        }
      }
      p.setPen(QPen(Qt::black, width));
      int32_t px = 0, py = 0;
      CoordFromRealToClient(scratch.GetCurve(0)->X(), scratch.GetCurve(0)->Y(), px, py);
      for (int32_t j = 1; j < pos && j < scratch.Count(); ++j) {
        int32_t qx = 0, qy = 0;
        CoordFromRealToClient(scratch.GetCurve(j)->X(), scratch.GetCurve(j)->Y(), qx, qy);
        // ClippingLine changes its arguments, so it gets copies. The unclipped end must survive as
        // the start of the next piece, or a chain leaving the plot area would come back at the
        // wrong place.
        int32_t ax = px, bx = qx, ay = py, by = qy;
        if (ClippingLine(ax, bx, ay, by)) p.drawLine(ax, ay, bx, by);
        px = qx;
        py = qy;
      }
    }
  }
  // the points
  for (int32_t ci = 0; ci < Continuums->Count(); ++ci) {
    if (!Continuums->ContinuumVisible(ci)) continue;
    TCustomContinuum* c = Continuums->GetItem(ci);
    for (int32_t i = 0; i < c->Count(); ++i) {
      TCurve* pt = c->GetCurve(i);
      int32_t x = 0, y = 0;
      CoordFromRealToClient(pt->X(), pt->Y(), x, y);
      if (!ClippingPoint(x, y)) continue;
      const int r = pt == LastPoint ? 3 : 2;
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(pt->Selected() ? QColor(0, 128, 0) : QColor(Qt::white));
      p.drawEllipse(QRect(QPoint(x - r, y - r), QPoint(x + r, y + r)));
    }
  }
  SelectionBar = anySelected;
  if (SelectionBar) {
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    CoordFromRealToClient(sx1, sy1, ax, ay);
    CoordFromRealToClient(sx2, sy2, bx, by);
    // The corners are kept as mapped and may be in either order, so readers of SelectionRect pass
    // them through Spanned first.
    SelectionRect = QRect(QPoint(ax, ay), QPoint(bx, by));
    const QRect r = Spanned(QPoint(ax, ay), QPoint(bx, by));
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    const int mx = (r.left() + r.right()) / 2, my = (r.top() + r.bottom()) / 2;
    for (const QPoint h : {r.topLeft(), QPoint(mx, r.top()), r.topRight(), QPoint(r.right(), my), r.bottomRight(),
                           QPoint(mx, r.bottom()), r.bottomLeft(), QPoint(r.left(), my)})
      p.drawRect(QRect(h - QPoint(3, 3), h + QPoint(2, 2)));
  }
  p.end();
  // the combo box follows the kinds of the segments in play
  const int32_t kind = comboKind == -2 ? LastCurveType : comboKind;
  const QSignalBlocker block(CurveTypeComboBox);
  if (kind < 0 || kind > 4 || CurveTypesBack[kind] < 0)
    CurveTypeComboBox->setCurrentIndex(-1);
  else
    CurveTypeComboBox->setCurrentIndex(CurveTypesBack[kind]);
  // Painting is a poor moment to call out, since the listener may change contours or ask for
  // another paint, so the call waits for the event loop. The conditions are tested again there
  // because a drag may have begun or the notice been delivered in the meantime. During a drag
  // nothing is sent; releasing the mouse does that.
  if (ContinuumsChanged_ && !DraggedPoint && FMouseMode != mmDragSelection && OnContinuumsChanged) {
    // told after the paint has ended
    QTimer::singleShot(0, this, [this] {
      if (ContinuumsChanged_ && !DraggedPoint && FMouseMode != mmDragSelection) RaiseChanged();
    });
  }
}

// ---- hit tests ----

TCurve* TPlotWindow::PointAt(int32_t X, int32_t Y) const {
  // The first visible point within 2 pixels in each direction wins, which is a square of 5 by 5
  // pixels. Where points coincide, the earlier contour and the lower index are found.
  for (int32_t ci = 0; ci < Continuums->Count(); ++ci) {
    if (!Continuums->ContinuumVisible(ci)) continue;
    TCustomContinuum* c = Continuums->GetItem(ci);
    for (int32_t i = 0; i < c->Count(); ++i) {
      int32_t x = 0, y = 0;
      CoordFromRealToClient(c->GetCurve(i)->X(), c->GetCurve(i)->Y(), x, y);
      if (std::abs(x - X) <= 2 && std::abs(y - Y) <= 2) return c->GetCurve(i);
    }
  }
  return nullptr;
}

// Looks for the nearest segment in real units, then accepts it if its nearest point lies within 3
// pixels of the mouse. The nearest point is stored in LastXprj and LastYprj even when the segment
// is then refused as too far away. Insertpoint1Click splits the segment there.
TCurve* TPlotWindow::SegmentAt(int32_t X, int32_t Y) {
  double rx = 0, ry = 0;
  CoordFromClientToReal(X, Y, rx, ry);
  TCurve* best = nullptr;
  double bestD = 1e300, bx = 0, by = 0;
  for (int32_t ci = 0; ci < Continuums->Count(); ++ci) {
    if (!Continuums->ContinuumVisible(ci)) continue;
    TCustomContinuum* c = Continuums->GetItem(ci);
    for (int32_t i = 1; i < c->Count(); ++i) {
      double x = 0, y = 0, param = 0;
      if (!c->GetCurve(i)->ProjectPoint(x, y, param, rx, ry)) continue;
      const double d = std::hypot(x - rx, y - ry);
      // On equal distances the later segment wins.
      if (std::isfinite(d) && d <= bestD) {
        bestD = d;
        best = c->GetCurve(i);
        bx = x;
        by = y;
      }
    }
  }
  if (!best) return nullptr;
  LastXprj = bx;
  LastYprj = by;
  int32_t px = 0, py = 0;
  CoordFromRealToClient(bx, by, px, py);
  return std::hypot(double(px - X), double(py - Y)) <= 3 ? best : nullptr;
}

// ---- the mouse ----

void TPlotWindow::OpenMenuAt(QMenu* Menu, int32_t X, int32_t Y) { Menu->popup(PaintBox->mapToGlobal(QPoint(X, Y))); }

void TPlotWindow::PaintBoxMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y) {
  // Inside the selection frame a left press starts moving the whole selection; other presses there
  // do nothing.
  if (FMouseMode == mmInsideSelectionBar) {
    if (Button == Qt::LeftButton && !FFunctionOnly) {
      XPrevDrag = X;
      YPrevDrag = Y;
      fDragRecorded = false;
      SetMouseMode(mmDragSelection);
    }
    return;
  }
  if (FMouseMode != mmObsolete) return;
  // Swallows the press that may follow the question asked by PaintBoxDblClick, so that it starts
  // no selection or drag.
  if (WasDoubleClick) {
    WasDoubleClick = false;
    return;
  }
  // The keys for delete, copy, paste and undo reach eventFilter through this button, so a click in
  // the drawing gives it the focus.
  btnForControl->setFocus();
  LastXdown = X;
  LastYdown = Y;
  DraggedPoint = PointAt(X, Y);
  fDragRecorded = false;
  const bool rightHeld = Button == Qt::RightButton || (QApplication::mouseButtons() & Qt::RightButton);
  if (DraggedPoint) {
    if (rightHeld) {
      // A right press on a point must not drag it. LastPoint, set while the mouse hovered, stays,
      // and the release opens the point's menu for it.
      DraggedPoint = nullptr;
      return;
    }
    // An unselected point is taken for dragging. A selected one goes on to the segment handling
    // below.
    if (!DraggedPoint->Selected()) {
      LastPoint = DraggedPoint;
      PaintBox->setCursor(Qt::ClosedHandCursor);
      if (TCustomContinuum* c = ContourOf(DraggedPoint)) {
        PltPntInspector->SetContinuum(c);
        PltPntInspector->PointChanged(DraggedPoint);
      }
      Repaint();
      return;
    }
  }
  LastPoint = nullptr;
  LastCurve = SegmentAt(X, Y);
  const bool ctrl = Shift & Qt::ControlModifier;
  // A plain click replaces the selection, while with Ctrl the segment under the mouse is toggled
  // and the others keep their state.
  if (!ctrl) DeselectAll();
  if (LastCurve) {
    LastCurve->SetSelected(ctrl ? !LastCurve->Selected() : true);
    PltPntInspector->SetContinuum(ContourOf(LastCurve));
  } else if (TargetMode() != grFrame) {
    if (Button == Qt::LeftButton) {
      LastXmove = X;
      LastYmove = Y;
      // A press on empty ground starts the selection frame. In frame mode the base class gets the
      // press instead, for its zoom frame.
      fScreenFrame = QRect(QPoint(X, Y), QPoint(X, Y));
      fScreenFrameDashed = true;
      SelectingMode = true;
      PaintBox->setCursor(Qt::ClosedHandCursor);
    }
  } else {
    TGraphWindow::PaintBoxMouseDown(Button, Shift, X, Y);
  }
  Repaint();
}

// Makes the selection match the frame exactly: segments with both end points inside are selected,
// the others deselected. It runs at each mouse move, so making the frame smaller takes segments
// out again.
void TPlotWindow::RubberSelect() {
  double ax = 0, ay = 0, bx = 0, by = 0;
  CoordFromClientToReal(LastXdown, LastYdown, ax, ay);
  CoordFromClientToReal(LastXmove, LastYmove, bx, by);
  // Tests for a value between two bounds given in either order: 3 between 5 and 1 gives true
  // against false, so it is inside. The larger bound counts as inside and the smaller does not,
  // and equal bounds hold nothing.
  auto inside = [](double v, double a, double b) { return (v <= a) != (v <= b); };
  bool changed = false;
  for (int32_t ci = 0; ci < Continuums->Count(); ++ci) {
    if (!Continuums->ContinuumVisible(ci)) continue;
    TCustomContinuum* c = Continuums->GetItem(ci);
    for (int32_t i = 1; i < c->Count(); ++i) {
      TCurve* s = c->GetCurve(i);
      const TCurve* p1 = s->P1();
      const bool in = p1 && inside(p1->X(), ax, bx) && inside(p1->Y(), ay, by) && inside(s->X(), ax, bx) &&
                      inside(s->Y(), ay, by);
      if (in != s->Selected()) {
        s->SetSelected(in);
        changed = true;
      }
    }
  }
  if (changed) fRubberChanged = true;
}

void TPlotWindow::PaintBoxMouseMove(Qt::KeyboardModifiers Shift, int32_t X, int32_t Y) {
  if (FMouseMode == mmInsideSelectionBar) {
    TGraphWindow::PaintBoxMouseMove(Shift, X, Y);
    const QRect r = Spanned(SelectionRect.topLeft(), SelectionRect.bottomRight());
    // The same half-open test lets the mouse in further down, so the mode cannot flip back and
    // forth on the edge.
    if (!(X > r.left() && X <= r.right() && Y > r.top() && Y <= r.bottom())) SetMouseMode(mmObsolete);
    return;
  }
  if (FMouseMode == mmDragSelection) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The step is measured from the previous mouse position and not from the start of the drag,
    // because the points have already followed up to there.
    CoordFromClientToReal(XPrevDrag, YPrevDrag, x0, y0);
    CoordFromClientToReal(X, Y, x1, y1);
    XPrevDrag = X;
    YPrevDrag = Y;
    const double dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0) return;
    // One snapshot is taken for the whole drag, at its first real movement. A click without
    // movement leaves none, and a single undo puts the selection back.
    if (!fDragRecorded) {
      RecordUndo();
      fDragRecorded = true;
    }
    for (int32_t ci = 0; ci < Continuums->Count(); ++ci) {
      TCustomContinuum* c = Continuums->GetItem(ci);
      // Contours with symbolic points are not moved with the mouse.
      if (c->HasSymbolicPoints() || c->Count() <= 1) continue;
      for (int32_t i = 1; i < c->Count(); ++i) {
        TCurve* s = c->GetCurve(i);
        if (!s->Selected()) continue;
        s->SetX(s->X() + dx);
        s->SetY(s->Y() + dy);
        // A segment takes its start point along, which is the end point of the segment before it.
        // If that one is selected too, it has already moved the point. With segments 2 and 3
        // selected, step 2 moves points 2 and 1 and step 3 moves point 3 alone, so none moves
        // twice.
        const bool prevMoved = i >= 2 && c->GetCurve(i - 1)->Selected();
        if (!prevMoved) {
          TCurve* a = c->GetCurve(i - 1);
          a->SetX(a->X() + dx);
          a->SetY(a->Y() + dy);
        }
      }
    }
    SetModified(true);
    Repaint();
    return;
  }
  TGraphWindow::PaintBoxMouseMove(Shift, X, Y);
  if (SelectingMode) {
    LastXmove = X;
    LastYmove = Y;
    fRubberChanged = false;
    RubberSelect();
    fScreenFrame = QRect(QPoint(LastXdown, LastYdown), QPoint(X, Y));
    PaintBox->update();
    return;
  }
  // Once the mouse is over the selection frame the mode changes, and the next left press moves the
  // selection instead of picking a single segment.
  if (SelectionBar && !DraggedPoint) {
    const QRect r = Spanned(SelectionRect.topLeft(), SelectionRect.bottomRight());
    if (X > r.left() && X <= r.right() && Y > r.top() && Y <= r.bottom()) {
      SetMouseMode(mmInsideSelectionBar);
      return;
    }
  }
  if (DraggedPoint) {
    if (DraggedPoint->IsSymbolic()) return;
    double x = 0, y = 0;
    CoordFromClientToReal(X, Y, x, y);
    TCustomContinuum* c = DraggedPoint->Continuum();
    // Keeps the points ordered in x. The first point must stay left of the second and the last
    // right of the one before it. An inner point between neighbours at 1 and 4 may take x = 1 but
    // not x = 4. A position that breaks this is ignored, so the point waits where it is.
    if (FFunctionOnly && c && c->Count() >= 2) {
      const int32_t i = DraggedPoint->Index, n = c->Count();
      if (i == 0 && !(x < c->GetCurve(1)->X())) return;
      if (i == n - 1 && !(x > c->GetCurve(n - 2)->X())) return;
      if (i > 0 && i < n - 1 && !(c->GetCurve(i - 1)->X() <= x && x < c->GetCurve(i + 1)->X())) return;
    }
    // The pixel may round to the point's present place; no snapshot or modified mark is made for
    // that.
    if (x == DraggedPoint->X() && y == DraggedPoint->Y()) return;
    if (!fDragRecorded) {
      RecordUndo();
      fDragRecorded = true;
    }
    DraggedPoint->MoveTo(x, y);
    SetModified(true);
    Repaint();
    return;
  }
  // Without a button action the mouse highlights what it is over. Points are tried before
  // segments, since each point also lies on a segment. The picture is redrawn just when the
  // highlighted object changes.
  TCurve* pt = PointAt(X, Y);
  if (!pt) {
    if (LastPoint) {
      LastPoint = nullptr;
      PaintBox->setCursor(Qt::ArrowCursor);
      Repaint();
    }
    TCurve* seg = SegmentAt(X, Y);
    if (!seg && LastCurve) {
      LastCurve = nullptr;
      PaintBox->setCursor(Qt::ArrowCursor);
      Repaint();
    } else if (seg && seg != LastCurve) {
      LastCurve = seg;
      PaintBox->setCursor(Qt::PointingHandCursor);
      Repaint();
    }
  } else if (pt != LastPoint) {
    LastPoint = pt;
    LastCurve = nullptr;
    PaintBox->setCursor(Qt::ClosedHandCursor);
    Repaint();
  }
}

void TPlotWindow::PaintBoxMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y) {
  if (FMouseMode == mmDragSelection) {
    RaiseChanged();
    // The mouse is still over the selection it has been moving, so the window goes back to the
    // mode for that and another drag can follow at once.
    SetMouseMode(mmInsideSelectionBar);
    return;
  }
  if (FMouseMode != mmObsolete) return;
  TGraphWindow::PaintBoxMouseUp(Button, Shift, X, Y);
  if (SelectingMode) {
    SelectingMode = false;
    fScreenFrame = QRect();
    Repaint();
  }
  PaintBox->setCursor(DraggedPoint ? Qt::ClosedHandCursor : Qt::ArrowCursor);
  if (DraggedPoint) {
    TCustomContinuum* c = DraggedPoint->Continuum();
    // Dropping one end of an open contour on the other offers to close it. The contour needs at
    // least 4 points and the ends must be less than 5 pixels apart in each direction.
    if (c && c->Count() >= 4 && !c->Closed() && (DraggedPoint == c->First() || DraggedPoint == c->Last())) {
      int32_t ax = 0, ay = 0, bx = 0, by = 0;
      CoordFromRealToClient(c->First()->X(), c->First()->Y(), ax, ay);
      CoordFromRealToClient(c->Last()->X(), c->Last()->Y(), bx, by);
      if (std::abs(ax - bx) < 5 && std::abs(ay - by) < 5 &&
          AppMessageDlg(GetResText(739), mtConfirmation, mbYes | mbNo) == mrYes) {
        c->SetClosed(true);
        SetModified(true);
        Repaint();
      }
    }
    // Change notices are held back while a point is dragged, so the release sends one.
    RaiseChanged();
    DraggedPoint = nullptr;
  }
  if (Button == Qt::RightButton) {
    if (LastPoint) {
      // The menu's check marks are set from the point or contour right before it opens, since one
      // menu serves them all.
      miSmooth->setChecked(LastPoint->Smooth());
      OpenMenuAt(puPoint, X, Y);
    } else if (LastCurve) {
      const int32_t kind = KindOf(LastCurve);
      const std::vector<std::string> names = CurveTypeNames();
      Convertinto1->setTitle(
          QString::fromStdString(Format1(757, kind >= 0 && kind < 5 ? names[static_cast<size_t>(kind)] : "")));
      // Converting a segment into the kind it already has makes no sense, so that entry is
      // disabled.
      for (QAction* a : Convertinto1->actions()) a->setEnabled(a->data().toInt() != kind);
      if (TCustomContinuum* c = LastCurve->Continuum()) miClosed->setChecked(c->Closed());
      OpenMenuAt(puCurve, X, Y);
    } else {
      OpenMenuAt(puBackground, X, Y);
    }
  }
}

// On a segment a double click inserts a point. Elsewhere it extends the nearest open contour or
// starts a new one, and in function-only mode it puts the point where its x belongs in the first
// contour.
void TPlotWindow::PaintBoxDblClick() {
  if (FMouseMode != mmObsolete) return;
  if (LastCurve && !FFunctionOnly) {
    Insertpoint1Click();
    return;
  }
  const int32_t kind = ChosenKind();
  if (kind < 0) return;
  RCurve cls = CurveClasses()[static_cast<size_t>(kind)];
  double x = 0, y = 0;
  CoordFromClientToReal(LastXdown, LastYdown, x, y);
  DraggedPoint = nullptr;
  RecordUndo();
  bool added = false;
  if (!FFunctionOnly) {
    TCurve* E = nullptr;
    double best = 1e300;
    for (int32_t ci = 0; ci < Continuums->Count(); ++ci) {
      TCustomContinuum* c = Continuums->GetItem(ci);
      if (c->Count() == 0 || c->Closed()) continue;
      // Looks for the nearest end point of the open contours. In a contour of one point both ends
      // are the same curve, which then counts as the last one, so the new point is appended.
      for (TCurve* e : {c->First(), c->Last()}) {
        const double d = std::hypot(e->X() - x, e->Y() - y);
        if (d <= best) {
          best = d;
          E = e;
        }
      }
    }
    if (E && fMultiLine && CanAddNewCurve) {
      int32_t ex = 0, ey = 0;
      CoordFromRealToClient(E->X(), E->Y(), ex, ey);
      // An end further away than a quarter of the plot width may not be the one meant, so the user
      // is asked whether to start a new contour: on a plot 400 pixels wide, from just over 100
      // pixels.
      if (std::hypot(double(ex - LastXdown), double(ey - LastYdown)) > DrawWidth() / 4.0) {
        if (AppMessageDlg(GetResText(850), mtConfirmation, mbYes | mbNo) == mrYes) E = nullptr;
        WasDoubleClick = true;
        Timer->start();
      }
    }
    if (E) {
      TCustomContinuum* c = E->Continuum();
      if (E == c->Last()) {
        c->Add(cls->Create(x, y));
      } else {
        // A segment's kind is held by its end point, and curve 0 ends no segment. Putting a point
        // in front turns the old start into the end of the new segment, so it is first made again
        // with the chosen kind at the same place. Then the new start goes in before it.
        const double fx = E->X(), fy = E->Y();
        c->PutCurve(0, cls->Create(fx, fy));
        c->Insert(0, cls->Create(x, y));
      }
      PltPntInspector->SetContinuum(c);
      added = true;
    } else if (Continuums->Count() == 0 || fMultiLine) {
      TCustomContinuum* c = Continuums->AddNew();
      c->Add(cls->Create(x, y));
      added = true;
    }
    if (added) {
      // PutCurve may have replaced a curve these pointers refer to, so they are dropped before the
      // next paint reads them.
      LastPoint = LastCurve = nullptr;
      SetModified(true);
      Repaint();
      QCoreApplication::processEvents();
    }
    return;
  }
  // function-only: the first contour stays a function of x
  if (Continuums->Count() == 0) {
    TCustomContinuum* c = Continuums->AddNew();
    c->Add(cls->Create(x, y));
  } else {
    TCustomContinuum* c = Continuums->GetItem(0);
    if (c->Count() == 0 || x > c->Last()->X()) {
      c->Add(cls->Create(x, y));
    } else if (x < c->First()->X()) {
      const double fx = c->First()->X(), fy = c->First()->Y();
      c->PutCurve(0, cls->Create(fx, fy));
      c->Insert(0, cls->Create(x, y));
    } else {
      bool done = false;
      for (int32_t i = 1; i < c->Count() && !done; ++i) {
        // The pair that encloses x has exactly one point left of it. The new point takes the class
        // of the segment it divides, so both halves keep the form the user had there.
        if ((c->GetCurve(i - 1)->X() < x) != (c->GetCurve(i)->X() < x)) {
          c->Insert(i, c->GetCurve(i)->ClassType()->Create(x, y));
          done = true;
        }
      }
      // This is reached, for example, when x equals that of the first point. Nothing is inserted,
      // and the snapshot taken above is withdrawn.
      if (!done) {
        fUndo.pop_back();
        return;
      }
    }
    PltPntInspector->SetContinuum(c);
  }
  LastCurve = LastPoint = nullptr;
  SetModified(true);
  Repaint();
}

// ---- commands ----

void TPlotWindow::btnCurveTypeClick(int32_t Kind) {
  // An unknown kind becomes 0. The choice is remembered even when nothing is selected, for the
  // combo box and the next new point.
  if (Kind < 0 || Kind > 4) Kind = 0;
  LastCurveType = Kind;
  RCurve cls = CurveClasses()[static_cast<size_t>(Kind)];
  bool recorded = false;
  for (int32_t ci = 0; ci < Continuums->Count(); ++ci) {
    TCustomContinuum* c = Continuums->GetItem(ci);
    for (int32_t i = 1; i < c->Count(); ++i) {
      TCurve* s = c->GetCurve(i);
      if (!s->Selected() || s->ClassType() == cls) continue;
      // The snapshot is taken at the first segment that will really change, so picking the kind
      // that is already there leaves no undo step.
      if (!recorded) {
        RecordUndo();
        recorded = true;
      }
      const bool wasLast = s == LastCurve;
      // ChangeType puts another object in the segment's place, so the pointers to the old one are
      // dropped first. The new object is fetched by its index and takes over the selection and the
      // highlight.
      if (s == LastPoint) LastPoint = nullptr;
      if (s == DraggedPoint) DraggedPoint = nullptr;
      if (wasLast) LastCurve = nullptr;
      if (!s->ChangeType(cls)) continue;
      TCurve* n = c->GetCurve(i);
      n->SetSelected(true);
      if (wasLast) LastCurve = n;
    }
  }
  if (recorded) SetModified(true);
  Repaint();
  PltPntInspector->sgRefresh();
}

void TPlotWindow::btnDeleteClick() {
  // The panel must not select points while rows vanish beneath it. Each way out of the function
  // has to set the flag again.
  PltPntInspector->PntCanSelect = false;
  bool asked = false;
  bool any = false;
  // Both loops run backwards, so that a deletion does not shift the indexes still to be visited.
  for (int32_t ci = Continuums->Count() - 1; ci >= 0; --ci) {
    TCustomContinuum* c = Continuums->GetItem(ci);
    c->BeginUpdate();
    for (int32_t i = c->Count() - 1; i >= 1; --i) {
      TCurve* s = c->GetCurve(i);
      // The segment under the mouse is deleted along with the selected ones, even if it was not
      // selected itself.
      if (s == LastCurve) {
        s->SetSelected(true);
        LastCurve = nullptr;
      }
      if (!s->Selected()) continue;
      // The user is asked once, at the first segment found; with nothing to delete there is no
      // question. A refusal has to close the contour's open update before leaving.
      if (!asked) {
        asked = true;
        if (AppMessageDlg(GetResText(740), mtWarning, mbYes | mbNo) != mrYes) {
          c->EndUpdate();
          PltPntInspector->PntCanSelect = true;
          return;
        }
        RecordUndo();
      }
      if (s == LastPoint) LastPoint = nullptr;
      if (s == DraggedPoint) DraggedPoint = nullptr;
      c->Delete(i);
      any = true;
      PltPntInspector->sgRefresh();
    }
    // A contour that has shrunk to its start point has no segment left and is taken off the list.
    // No EndUpdate follows for it, as it is gone.
    if (c->Count() == 1 && any) {
      if (c->First() == LastPoint) LastPoint = nullptr;
      if (c->First() == DraggedPoint) DraggedPoint = nullptr;
      Continuums->Remove(c);
    } else {
      c->EndUpdate();
    }
  }
  PltPntInspector->PntCanSelect = true;
  if (!any) return;
  SetModified(true);
  Repaint();
}

void TPlotWindow::Delete2Click() {
  if (!LastPoint) return;
  TCustomContinuum* c = ContourOf(LastPoint);
  if (!c) return;
  RecordUndo();
  // Point and segment can be the same curve object, so deleting the point may also take away the
  // highlighted segment.
  if (LastCurve == LastPoint) LastCurve = nullptr;
  if (DraggedPoint == LastPoint) DraggedPoint = nullptr;
  c->Delete(LastPoint->Index);
  LastPoint = nullptr;
  if (c->Count() == 0) Continuums->Remove(c);
  PltPntInspector->sgRefresh();
  SetModified(true);
  Repaint();
}

void TPlotWindow::Insertpoint1Click() {
  if (!LastCurve) return;
  RecordUndo();
  TCurve* s = LastCurve;
  // The segment is divided at the point that SegmentAt last projected the mouse onto, so the new
  // point lies on the curve and not at the mouse pixel.
  s->Split(LastXprj, LastYprj);
  s->SetSelected(false);
  LastCurve = nullptr;
  SetModified(true);
  Repaint();
}

void TPlotWindow::PointPropertiesClick() {
  if (!LastPoint) return;
  TCurve* pt = LastPoint;
  TPointProp d(this);
  d.seCoordX->setValue(pt->X());
  d.seCoordY->setValue(pt->Y());
  d.cbSmooth->setChecked(pt->Smooth());
  if (d.exec() != QDialog::Accepted) return;
  // The dialog runs an event loop of its own, so the point's contour is looked up again before
  // anything is changed.
  if (ContourOf(pt) == nullptr) return;
  RecordUndo();
  pt->MoveTo(d.seCoordX->value(), d.seCoordY->value());
  pt->SetSmooth(d.cbSmooth->isChecked());
  SetModified(true);
  Repaint();
}

void TPlotWindow::Properties1Click() {
  if (!LastCurve) return;
  TCustomContinuum* c = LastCurve->Continuum();
  TCurveProperties d(this);
  // The parameter belongs to the whole contour, though the dialog is opened from one of its
  // segments.
  d.ParamSpinEdit->setValue(c->Parameter());
  if (d.exec() != QDialog::Accepted) return;
  RecordUndo();
  c->SetParameter(d.ParamSpinEdit->value());
  SetModified(true);
}

void TPlotWindow::SelectContinuumClick() {
  if (!LastCurve) return;
  TCustomContinuum* c = LastCurve->Continuum();
  for (int32_t i = 0; i < c->Count(); ++i) c->GetCurve(i)->SetSelected(true);
  Repaint();
}

void TPlotWindow::miClosedClick() {
  if (!LastCurve) return;
  RecordUndo();
  // A checkable action has already switched when its handler runs, so its state is the one wanted.
  LastCurve->Continuum()->SetClosed(miClosed->isChecked());
  SetModified(true);
  Repaint();
}

void TPlotWindow::miSmoothClick() {
  if (!LastPoint) return;
  RecordUndo();
  LastPoint->SetSmooth(miSmooth->isChecked());
  SetModified(true);
  Repaint();
}

// Reverses the direction of the contour without changing its shape.
void TPlotWindow::N6Click() {
  if (!LastCurve) return;
  TCustomContinuum* c = LastCurve->Continuum();
  RecordUndo();
  LastCurve = LastPoint = DraggedPoint = nullptr;
  const int32_t n = c->Count();
  // Swaps the curves from both ends inwards; with five of them 0 goes with 4 and 1 with 3, and the
  // middle one stays.
  for (int32_t i = 0; i < n / 2; ++i) c->Exchange(i, n - 1 - i);
  // A kind belongs to the segment before its point, so after the swap the kinds sit one place too
  // early. Kinds T0, T1, T2, T3 have become T3, T2, T1, T0, and moving each one up gives T3, T3,
  // T2, T1: the first segment is T3, as it should be. The loop runs downwards so that each kind is
  // read before it is overwritten.
  for (int32_t j = n - 1; j >= 1; --j) c->GetCurve(j)->ChangeType(c->GetCurve(j - 1)->ClassType());
  c->SetModified(true);
  SetModified(true);
  PltPntInspector->sgRefresh();
  Repaint();
}

// Turns the contour by a quarter turn counterclockwise about the origin, not about its own centre:
// (2, 1) becomes (-1, 2). Both coordinates are read before either is set.
void TPlotWindow::N901Click() {
  if (!LastCurve) return;
  TCustomContinuum* c = LastCurve->Continuum();
  RecordUndo();
  for (int32_t i = 0; i < c->Count(); ++i) {
    TCurve* p = c->GetCurve(i);
    const double x = p->X(), y = p->Y();
    p->SetX(-y);
    p->SetY(x);
  }
  SetModified(true);
  Repaint();
}

void TPlotWindow::N7Click() {
  RecordUndo();
  TCustomContinuum* c = Continuums->AddNew();
  c->Add(CurveClasses()[0]->Create(LastXprj, LastYprj));
  // The new point counts as dragged without a button held, so it follows the mouse until the next
  // click.
  DraggedPoint = c->First();
  SetModified(true);
  Repaint();
}

void TPlotWindow::N8Click() {
  for (int32_t ci = 0; ci < Continuums->Count(); ++ci) {
    TCustomContinuum* c = Continuums->GetItem(ci);
    for (int32_t i = 0; i < c->Count(); ++i) c->GetCurve(i)->SetSelected(true);
  }
  Repaint();
}

// Copies each unbroken run of selected segments as a contour of its own, led by the start point of
// its first segment. With segments 1, 2 and 4 selected the result is one contour of points 0, 1, 2
// and another of points 3, 4.
void TPlotWindow::PutToClipBoard() {
  TContinuumList list;
  for (int32_t ci = 0; ci < Continuums->Count(); ++ci) {
    TCustomContinuum* src = Continuums->GetItem(ci);
    TCustomContinuum* run = nullptr;
    for (int32_t i = 1; i < src->Count(); ++i) {
      TCurve* s = src->GetCurve(i);
      if (!s->Selected()) {
        run = nullptr;
        continue;
      }
      if (!run) {
        run = list.AddNew();
        TCurve* start = src->GetCurve(i - 1);
        run->Add(start->ClassType()->CreateCopy(*start));
      }
      run->Add(s->ClassType()->CreateCopy(*s));
    }
    // A copy with as many points as its source covers it completely and can be closed like it. A
    // partial run stays open.
    if (list.Count() > 0 && list.Last()->Count() == src->Count()) list.Last()->SetClosed(src->Closed());
  }
  std::string text;
  // The clipboard holds the same kind of text as the undo snapshots, and btnInsertClick reads it
  // back with the same reader.
  WriteToString(list, text, 0);
  QApplication::clipboard()->setText(QString::fromStdString(text));
}

void TPlotWindow::btnInsertClick() {
  const QString text = QApplication::clipboard()->text();
  if (text.isEmpty()) {
    AppMessageDlg(GetResText(742), mtInformation, mbOK);
    return;
  }
  RecordUndo();
  // This mode works on one contour, so pasting replaces what is there, after a question.
  if (FFunctionOnly && Continuums->Count() > 0) {
    if (AppMessageDlg(GetResText(741), mtConfirmation, mbYes | mbNo) != mrYes) {
      fUndo.pop_back();
      return;
    }
    LastCurve = LastPoint = DraggedPoint = nullptr;
    PltPntInspector->SetContinuum(nullptr);
    Continuums->Clear();
  }
  // Contours from this index on come from the clipboard. It tells whether anything was read, which
  // ones to remove after a failed read, and which to refresh after a good one.
  const int32_t former = Continuums->Count();
  std::istringstream s(text.toStdString());
  std::string err;
  if (!ReadFromStream(*Continuums, s, false, &err) || Continuums->Count() == former) {
    AppMessageDlg(GetResText(755), mtError, mbOK);
    while (Continuums->Count() > former) Continuums->Delete(Continuums->Count() - 1);
    fUndo.pop_back();
    return;
  }
  for (int32_t ci = 0; ci < former; ++ci) {
    TCustomContinuum* c = Continuums->GetItem(ci);
    for (int32_t i = 0; i < c->Count(); ++i) c->GetCurve(i)->SetSelected(false);
  }
  for (int32_t ci = former; ci < Continuums->Count(); ++ci) Continuums->GetItem(ci)->Refresh();
  PltPntInspector->SetContinuum(Continuums->Last());
  SetModified(true);
  ResetScaleSpeedButtonClick();
}

bool TPlotWindow::SaveTo(const std::string& FileName) {
  // The name, the modified mark and the count change only after the file has been written. After a
  // failure the window still counts as modified, which is how closeEvent and Open1Click learn of
  // it.
  if (!WriteToFile(*Continuums, FileName)) {
    AppMessageDlg(Format2(456, FileName, ""), mtError, mbOK);
    return false;
  }
  SetModified(false);
  NewPlot = false;
  PlotName = FileName;
  SaveFileName = FileName;
  // EditContinuumList reads the file back when this count is not zero, whichever way the editor
  // was closed.
  ++SavedCount;
  SetCaptionFromName();
  return true;
}

void TPlotWindow::Save1Click(bool WithSender) {
  const std::string title = Format1(752, PlotName);
  std::string name = SaveFileName;
  // A command of the user asks for a file name. Closing the window or opening another file passes
  // false and writes straight to SaveFileName, unless the plot has never had a file.
  if (NewPlot || WithSender) {
    std::string folder;
    std::error_code ec;
    const std::filesystem::path p(PlotName);
    // The plot name may be a made-up title and no path, so a folder is taken from it just when
    // such a file exists.
    if (!PlotName.empty() && std::filesystem::exists(p, ec) && p.has_parent_path())
      folder = p.parent_path().string();
    name = AskSaveFile ? AskSaveFile(title, folder) : std::string();
    if (name.empty()) return;
  }
  SaveTo(name);
}

void TPlotWindow::Saveas1Click() {
  const std::string title = Format1(752, PlotName);
  const std::filesystem::path p(PlotName);
  const std::string name = AskSaveFile ? AskSaveFile(title, p.has_parent_path() ? p.parent_path().string() : "") : "";
  if (!name.empty()) SaveTo(name);
}

void TPlotWindow::Open1Click() {
  const std::string name = AskOpenFile ? AskOpenFile(GetResText(753)) : std::string();
  if (name.empty()) return;
  if (FModified) {
    const int32_t r = AppMessageDlg(Format1(756, PlotName), mtConfirmation, mbYes | mbNo | mbCancel);
    if (r == mrCancel) return;
    if (r == mrYes)
      Save1Click(false);
    else
      SetModified(false);
  }
  // Still modified means that the save was cancelled or failed, so the present curves are kept and
  // nothing is opened.
  if (FModified) return;
  // The snapshot lets the user undo the opening itself.
  RecordUndo();
  LastCurve = LastPoint = DraggedPoint = nullptr;
  PltPntInspector->SetContinuum(nullptr);
  std::string err;
  const bool ok = ReadFromFile(*Continuums, name, &err);
  for (int32_t i = 0; i < Continuums->Count(); ++i) Continuums->GetItem(i)->Refresh();
  if (!ok) {
    // what was readable stays; the message says what was skipped
    AppMessageDlg(Format2(754, name, err), mtError, mbOK);
  }
  NewPlot = false;
  PlotName = name;
  SaveFileName = name;
  SetCaptionFromName();
  ResetScaleSpeedButtonClick();
  if (Continuums->Count() > 0) PltPntInspector->SetContinuum(Continuums->GetItem(0));
  // Opening replaces the contours being edited, so it counts as a change: the listener is told and
  // closing the window asks about saving.
  SetModified(true);
}

void TPlotWindow::closeEvent(QCloseEvent* e) {
  bool refuse = false;
  GuardedEvent([&] {
    // SaveDataMode -1 asks the user, 0 saves without asking, and 1, set by the Cancel button,
    // closes without saving. Answering Cancel here leaves the window modified, and the test
    // further down then refuses to close.
    if (FModified && SaveDataMode == -1) {
      const int32_t r = AppMessageDlg(Format1(756, PlotName), mtConfirmation, mbYes | mbNo | mbCancel);
      if (r == mrYes)
        Save1Click(false);
      else if (r == mrNo)
        SetModified(false);
    }
    if (SaveDataMode == 0) {
      Save1Click(false);
      // a failed save keeps the editor open with its curves
      if (FModified) {
        // The mode goes back to asking, so that the next attempt to close starts afresh.
        SaveDataMode = -1;
        refuse = true;
      }
    }
    if (FModified && SaveDataMode == -1) refuse = true;
    if (OnDestroyWindow) OnDestroyWindow(this);
  });
  if (refuse) {
    e->ignore();
    return;
  }
  e->accept();
  // The modal loop ends only for an accepted close, so ShowModal does not return while the editor
  // stays open.
  if (fModalLoop) fModalLoop->quit();
}

void TPlotWindow::btnAcceptClick(int32_t Tag) {
  SaveDataMode = Tag;
  const int32_t result = Tag == 0 ? mrOk : mrCancel;
  // The result has to be set before close, because closing ends the loop in ShowModal, which then
  // returns it. If the close is refused, the result and the mode are taken back.
  ModalResult = result;
  if (!close()) {
    ModalResult = mrNone;
    SaveDataMode = -1;
  }
}

// Plots a derivative or the curvature of the first contour against x, at 2001 evenly spaced places
// from its first to its last point. From x = 0 to 4 the step is 0.002.
void TPlotWindow::btnDeriv1Click(int32_t Tag) {
  if (Continuums->Count() == 0 || Continuums->GetItem(0)->Count() < 2) return;
  TCustomContinuum* c = Continuums->GetItem(0);
  c->Refresh();
  // The window is made at the first request and used again later. As a child of the editor it
  // would be shown inside it, so it gets the flag of a window of its own.
  if (!DerivWindow) {
    DerivWindow = new TQWVarGraphs(this);
    DerivWindow->setWindowFlag(Qt::Window);
    DerivWindow->setObjectName("DerivWindow");
  }
  auto v = std::make_unique<TCustomGraphVar>();
  const double x0 = c->First()->X(), x1 = c->Last()->X();
  for (int32_t i = 0; i <= 2000; ++i) {
    const double x = x0 + (x1 - x0) * i / 2000;
    double y = 0;
    switch (Tag) {
      case 1: y = c->Derivation_dYdX(1, x); break;
      case 2: y = c->Derivation_dYdX(2, x); break;
      case 3: y = c->Curvature(x); break;
      default: y = c->ApproxCurvature(10, FSInterval, x); break;
    }
    v->Curve()->AddPoint(static_cast<float>(x), static_cast<float>(y));
  }
  v->SetCaption(GetResText(Tag == 1 ? 743 : Tag == 2 ? 744 : 745));
  // The plot window takes over the graph variable, hence the release.
  DerivWindow->AddGraphVar(v.release(), true);
  DerivWindow->Refresh();
  DerivWindow->SetAlign(0);
  DerivWindow->SetFullView();
  DerivWindow->show();
}

// Swaps two contours together with the contents of their rows. Row and contour must keep the same
// index, because visibility is looked up by it; caption, check mark and contour address therefore
// move along.
void TPlotWindow::ExchangeCurves(int32_t I, int32_t J) {
  if (I == J || I < 0 || J < 0 || I >= Continuums->Count() || J >= Continuums->Count()) return;
  if (I >= ListView1->count() || J >= ListView1->count()) return;
  RecordUndo();
  QListWidgetItem* a = ListView1->item(I);
  QListWidgetItem* b = ListView1->item(J);
  // Each change to a row would otherwise raise itemChanged and repaint while rows and contours do
  // not match yet.
  const QSignalBlocker block(ListView1);
  const QString ta = a->text();
  const QVariant da = a->data(Qt::UserRole);
  const Qt::CheckState ca = a->checkState();
  a->setText(b->text());
  a->setData(Qt::UserRole, b->data(Qt::UserRole));
  a->setCheckState(b->checkState());
  b->setText(ta);
  b->setData(Qt::UserRole, da);
  b->setCheckState(ca);
  Continuums->Exchange(I, J);
  SetModified(true);
  Repaint();
}

// A check mark decides whether a contour is drawn and can be picked, so a change needs a new
// picture.
void TPlotWindow::ListItemChanged(QListWidgetItem*) { Repaint(); }

void TPlotWindow::ListSelectionChanged() {
  QList<QListWidgetItem*> sel = ListView1->selectedItems();
  DeselectAll();
  if (sel.isEmpty()) {
    PltPntInspector->SetContinuum(nullptr);
    Repaint();
    return;
  }
  // Several rows may be selected; the contour of the first one is taken.
  const int32_t row = ListView1->row(sel.first());
  if (row < 0 || row >= Continuums->Count()) return;
  TCustomContinuum* c = Continuums->GetItem(row);
  for (int32_t i = 0; i < c->Count(); ++i) c->GetCurve(i)->SetSelected(true);
  PltPntInspector->SetContinuum(c);
  Repaint();
}

bool TPlotWindow::eventFilter(QObject* o, QEvent* e) {
  // Dropping a row on another swaps the two contours. Returning true keeps the list from moving
  // the row itself, and the ignored action tells the source of the drag not to remove it. A drop
  // beside the rows changes nothing.
  if (o == ListView1->viewport() && e->type() == QEvent::Drop) {
    auto* d = static_cast<QDropEvent*>(e);
    QListWidgetItem* target = ListView1->itemAt(d->position().toPoint());
    QListWidgetItem* source = ListView1->currentItem();
    if (target && source && target != source)
      GuardedEvent([&] { ExchangeCurves(ListView1->row(source), ListView1->row(target)); });
    d->setDropAction(Qt::IgnoreAction);
    d->accept();
    return true;
  }
  if ((o == btnForControl || o == ListView1) && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Plain Delete removes segments, Ctrl+C or Ctrl+Insert copies, Ctrl+V or Shift+Insert pastes,
    // and Ctrl+Z undoes. Other keys are passed on, so the list keeps its own keyboard handling.
    const bool ctrl = k->modifiers() & Qt::ControlModifier, shift = k->modifiers() & Qt::ShiftModifier;
    bool handled = true;
    GuardedEvent([&] {
      if (k->key() == Qt::Key_Delete && !ctrl && !shift)
        btnDeleteClick();
      else if (ctrl && (k->key() == Qt::Key_C || k->key() == Qt::Key_Insert))
        PutToClipBoard();
      else if ((ctrl && k->key() == Qt::Key_V) || (shift && k->key() == Qt::Key_Insert))
        btnInsertClick();
      else if (ctrl && k->key() == Qt::Key_Z)
        Undo();
      else
        handled = false;
    });
    if (handled) return true;
  }
  return TGraphWindow::eventFilter(o, e);
}

}  // namespace qw
