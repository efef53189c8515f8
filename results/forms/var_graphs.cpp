/*
 * Implements the graph window that shows variables as curves beside a list of their names, its
 * ruler for a filter interval, and its drag-and-drop and filtering variants. TQWVarGraphs owns the
 * variables in fVars and keeps the curve list, the list rows and the cached run feeds in step with
 * them. TVarsListForm sends check marks, selection and commands back through fSibling. Changes are
 * bracketed by BeginUpdate and EndUpDate, which nest and must pair. A run's points go to the
 * curves' stores while drawing is queued. Window settings travel through MakeBlock and ApplyBlock
 * to and from text, and through AssignGr between windows.
 */
#include "results/forms/var_graphs.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QToolButton>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "platform/files.h"
#include "foundation/text_utils.h"
#include "model/formula_lists.h"
#include "modeltext/read_util.h"
#include "results/forms/filter_dialogs.h"
#include "results/forms/graph_dialogs.h"
#include "results/forms/graph_run.h"
#include "results/forms/list_panel_files.h"
#include "results/graphs/graph_texts.h"
#include "results/graphs/standard_var_events.h"
#include "results/variable_info.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"

namespace qw {

namespace {

// the hint of a row: its caption, for the abscissa variable followed by " - " and text 539
QString RowHint(const TQWVarGraphs* w, const TCustomGraphVar* v) {
  QString h = QString::fromStdString(v->Caption());
  if (w->Abscissa() && w->Abscissa() == v->Curve()) h += " - " + QString::fromStdString(GetGraphResText(539));
  return h;
}

QIcon ColorSquare(TGraphColor c) {
  QPixmap p(12, 12);
  p.fill(ToQColor(c));
  return QIcon(p);
}

}  // namespace

// ---------------------------------------------------------------- list panel

TVarsListForm::TVarsListForm(TQWVarGraphs* sibling) : QWidget(sibling), fSibling(sibling) {
  setObjectName("VarsListForm");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  fList = new TQWListView(this);
  fList->setObjectName("ListViewVars");
  fList->setHeaderHidden(true);
  fList->setColumnCount(1);
  fList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fList->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter sees the list's keys before the list does; eventFilter uses this for Enter and for
  // refreshing the commands ahead of a short cut.
  fList->installEventFilter(this);
  lay->addWidget(fList);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(150);
  // A single shot that each further selection change starts again, so the update opened by
  // SelectionChanged closes 150 ms after the last change of a batch, not after the first.
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  fMenu = new QMenu(this);
  fMenu->setObjectName("pmVarList");
  // Makes one named menu entry; an empty key leaves it without a short cut.
  auto item = [this](QMenu* m, const char* name, const char* text, auto handler, QKeySequence key = {}) {
    QAction* a = m->addAction(text, this, handler);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
  };
  miParameters = item(fMenu, "miParameters", "Window parameters...", [this] { fSibling->ModifyGraphFieldActionExecute(); });
  fMenu->addSeparator();
  miEdit = item(fMenu, "miEdit", "Edit...", [this] { ListViewVarsDblClick(); });
  miDeleteSelected = item(fMenu, "miDeleteSelected", "Delete", [this] { miDeleteSelectedClick(); },
                          QKeySequence(Qt::Key_Delete));
  miCopyVariables = item(fMenu, "miCopyVariables", "Copy as static", [this] { miCopyVariablesClick(); },
                         QKeySequence(Qt::CTRL | Qt::Key_S));
  fMenu->addSeparator();
  miLaidOffAbscissa = item(fMenu, "miLaidOffAbscissa", "Lay the variable off along the abscissa",
                           [this] { miLaidOffAbscissaClick(); });
  miLaidTimeAsAbscissa = item(fMenu, "miLaidTimeAsAbscissa", "Lay time off along the abscissa",
                              [this] { miLaidTimeAsAbscissaClick(); });
  fMenu->addSeparator();
  miDeleteAll = item(fMenu, "miDeleteAll", "Delete all", [this] { miDeleteAllClick(); },
                     QKeySequence(Qt::CTRL | Qt::Key_Delete));
  miSelectAll = item(fMenu, "miSelectAll", "Select all", [this] { miSelectAllClick(); },
                     QKeySequence(Qt::CTRL | Qt::Key_A));
  fMenu->addSeparator();
  QMenu* n5 = fMenu->addMenu("Hide/Show");
  n5->setObjectName("N5");
  miHideSelected = item(n5, "miHideSelected", "Hide selected", [this] { miHideSelectedClick(); });
  miHideAll = item(n5, "miHideAll", "Hide all", [this] { miHideAllClick(); });
  n5->addSeparator();
  miShowSelected = item(n5, "miShowSelected", "Show selected", [this] { miShowSelectedClick(); });
  miShowAll = item(n5, "miShowAll", "Show all", [this] { miShowAllClick(); });
  fMenu->addSeparator();
  QMenu* n2 = fMenu->addMenu("Position");
  n2->setObjectName("N2");
  // The group makes the four sides exclude each other, so pmVarListPopup needs to check only the
  // one that applies.
  auto* sides = new QActionGroup(this);
  miLeft = item(n2, "miLeft", "Left", [this] { fSibling->SetAlign(alLeft); });
  miRight = item(n2, "miRight", "Right", [this] { fSibling->SetAlign(alRight); });
  miTop = item(n2, "miTop", "Top", [this] { fSibling->SetAlign(alTop); });
  miBottom = item(n2, "miBottom", "Bottom", [this] { fSibling->SetAlign(alBottom); });
  for (QAction* a : {miLeft, miRight, miTop, miBottom}) {
    a->setCheckable(true);
    sides->addAction(a);
  }
  miLeft->setChecked(true);
  // the short cuts work while the list has the focus
  for (QAction* a : {miDeleteSelected, miCopyVariables, miDeleteAll, miSelectAll}) {
    a->setShortcutContext(Qt::WidgetShortcut);
    // A short cut with widget context fires only for a widget that holds the action itself, so
    // being in the menu is not enough.
    fList->addAction(a);
  }
  connect(fMenu, &QMenu::aboutToShow, this, [this] { pmVarListPopup(); });
  // For a scrolling view the signal gives the point in viewport coordinates, hence the mapping
  // through the viewport and not through the list.
  connect(fList, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { fMenu->popup(fList->viewport()->mapToGlobal(p)); });
  connect(fList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* i, int) { ItemChanged(i); });
  connect(fList, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(fList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { ListViewVarsDblClick(); });
  InstallListPanelFileCommands(*this);
}

// Null when the row's data is not a TCustomGraphVar; callers test for it before they touch the
// variable.
TCustomGraphVar* TVarsListForm::VarOfItem(const QTreeWidgetItem* item) {
  return dynamic_cast<TCustomGraphVar*>(TQWListView::ItemData(item));
}

int TVarsListForm::RowCount() const { return fList->topLevelItemCount(); }

// Searches the rows one by one. A variable without a row, such as a sub-variable, gives null, and
// RemoveItem and UpdateItem then leave the list as it is.
QTreeWidgetItem* TVarsListForm::ItemOf(const TCustomGraphVar* v) const {
  for (int i = 0; i < RowCount(); ++i)
    if (VarOfItem(fList->topLevelItem(i)) == v) return fList->topLevelItem(i);
  return nullptr;
}

// fFilling is held while the row is built, so that its first check mark and selection are not sent
// back to the window as if the user had made them.
void TVarsListForm::AddItem(TCustomGraphVar* v) {
  fFilling = true;
  auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(v->Caption())});
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  TQWListView::SetItemData(item, v);
  item->setToolTip(0, RowHint(fSibling, v));
  item->setIcon(0, ColorSquare(v->Color()));
  item->setCheckState(0, v->Curve()->Visible() ? Qt::Checked : Qt::Unchecked);
  fList->addTopLevelItem(item);
  // Selection belongs to the tree, so the row must be in the list before it can be selected.
  item->setSelected(v->Selected());
  fFilling = false;
}

// Deleting the item also takes it out of the tree. When the row was selected this changes the
// selection, which fFilling keeps from reaching the window.
void TVarsListForm::RemoveItem(const TCustomGraphVar* v) {
  fFilling = true;
  delete ItemOf(v);
  fFilling = false;
}

// Copies the variable's present look into its row after a change on the window's side. The guard
// stops the changes from coming back through ItemChanged and SelectionChanged.
void TVarsListForm::UpdateItem(const TCustomGraphVar* v) {
  QTreeWidgetItem* item = ItemOf(v);
  if (!item) return;
  fFilling = true;
  item->setText(0, QString::fromStdString(v->Caption()));
  item->setToolTip(0, RowHint(fSibling, v));
  item->setIcon(0, ColorSquare(v->Color()));
  item->setCheckState(0, v->Curve()->Visible() ? Qt::Checked : Qt::Unchecked);
  item->setSelected(v->Selected());
  fFilling = false;
}

void TVarsListForm::Clear() {
  fFilling = true;
  fList->clear();
  fFilling = false;
}

// The result follows the order of the rows, not the order of the clicks, so its first element is
// the topmost selected row.
std::vector<TCustomGraphVar*> TVarsListForm::SelectedVars() const {
  std::vector<TCustomGraphVar*> r;
  for (int i = 0; i < RowCount(); ++i)
    if (fList->topLevelItem(i)->isSelected())
      if (TCustomGraphVar* v = VarOfItem(fList->topLevelItem(i))) r.push_back(v);
  return r;
}

// An index outside the rows, such as -1, only clears the selection.
void TVarsListForm::SetSingleSelected(int Index) {
  fList->clearSelection();
  if (Index >= 0 && Index < RowCount()) fList->topLevelItem(Index)->setSelected(true);
}

// ShortcutOverride arrives before the key is matched with an action, and a disabled action does
// not fire, so the enabled flags are renewed at that moment. The event itself is passed on; only
// Enter is consumed.
bool TVarsListForm::eventFilter(QObject* o, QEvent* e) {
  // a short cut finds its command enabled as the menu would show it
  if (o == fList && e->type() == QEvent::ShortcutOverride) pmVarListPopup();
  // Enter edits as a double click does
  if (o == fList && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ListViewVarsDblClick();
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

// Reached by a click on the box and by SetChecks. The signal does not say what changed in the row,
// so the box is compared with the curve and the window is called only when they differ.
void TVarsListForm::ItemChanged(QTreeWidgetItem* item) {
  if (fFilling) return;
  TCustomGraphVar* v = VarOfItem(item);
  const bool checked = item->checkState(0) == Qt::Checked;
  if (v && v->Curve()->Visible() != checked) fSibling->SetVarVisible(v, checked);
}

// The signal does not name the rows that changed, so each row is compared with its variable and
// only the differing ones are passed on. The update opened here stays open after the method
// returns; Timer1Timer closes it. A selection dragged over ten rows thus ends in one redraw.
void TVarsListForm::SelectionChanged() {
  if (fFilling || fSibling->IsDestroying()) return;
  for (int i = 0; i < RowCount(); ++i) {
    TCustomGraphVar* v = VarOfItem(fList->topLevelItem(i));
    const bool sel = fList->topLevelItem(i)->isSelected();
    if (!v || v->Selected() == sel) continue;
    // the first change of a batch opens one update of the window
    if (!fChangedSelection) {
      fSibling->BeginUpdate();
      fChangedSelection = true;
    }
    fSibling->SetVarSelected(v, sel);
  }
  if (fChangedSelection) Timer1->start();
}

// Closes the one update that SelectionChanged opened. The flag is cleared first, so a selection
// change raised from here on opens an update of its own.
void TVarsListForm::Timer1Timer() {
  if (fSibling->IsDestroying()) return;
  if (fChangedSelection) {
    fChangedSelection = false;
    fSibling->EndUpDate();
  }
}

// Derives the state of the commands from the rows. It runs when the menu opens and also before a
// short cut is matched, so both ways obey the same rules.
void TVarsListForm::pmVarListPopup() {
  bool anySelected = false, anyDynamicSelected = false, anyDynamic = false;
  int selCount = 0;
  TCustomGraphVar* single = nullptr;
  for (int i = 0; i < RowCount(); ++i) {
    TCustomGraphVar* v = VarOfItem(fList->topLevelItem(i));
    const bool dynamic = v && v->Curve()->Style() == csDynamic;
    anyDynamic = anyDynamic || dynamic;
    if (!fList->topLevelItem(i)->isSelected()) continue;
    anySelected = true;
    anyDynamicSelected = anyDynamicSelected || dynamic;
    ++selCount;
    // Holds the last selected row's variable, which is the selected one only when selCount is 1;
    // the test for the abscissa command checks that.
    single = v;
  }
  miEdit->setEnabled(selCount > 0);
  miDeleteAll->setEnabled(RowCount() > 0 && !fSibling->fStatic);
  miDeleteSelected->setEnabled(anySelected && !fSibling->fStatic);
  miCopyVariables->setEnabled(anyDynamicSelected);
  // The value 160976 marks a command added from outside this form. TQWFilterGraphs gives it to its
  // filtering action, which so follows the selection without a member here.
  for (QAction* a : fMenu->actions())
    if (a->data().toInt() == 160976) a->setEnabled(anySelected);
  switch (fSibling->Align()) {
    case alTop: miTop->setChecked(true); break;
    case alBottom: miBottom->setChecked(true); break;
    case alRight: miRight->setChecked(true); break;
    default: miLeft->setChecked(true); break;
  }
  // With no abscissa variable time lies along the axis already, and the command would have nothing
  // to change.
  miLaidTimeAsAbscissa->setEnabled(fSibling->Abscissa() != nullptr && anyDynamic);
  miLaidOffAbscissa->setEnabled(selCount == 1 && single && single->Curve()->Style() == csDynamic);
}

// Serves the double click, Enter and the menu's edit command. One selected row opens the curve's
// own dialog; several share one property form, in which only the fields that the user settles are
// written back.
void TVarsListForm::ListViewVarsDblClick() {
  const std::vector<TCustomGraphVar*> sel = SelectedVars();
  if (sel.empty()) return;
  if (sel.size() == 1) {
    if (fSibling->ModifyCurve(sel.front()->Curve())) fSibling->VarChanged(sel.front());
    return;
  }
  // several rows: one dialog for all; what differs among them shows mixed
  // and stays as it was unless the user sets it
  TCustomGraphVar* first = sel.front();
  // Tells whether a selected variable deviates from the first one. With marker sizes 3, 3 and 5 it
  // returns true at the third, and the form shows the size as mixed.
  auto differs = [&](auto get) {
    for (TCustomGraphVar* v : sel)
      if (get(v) != get(first)) return true;
    return false;
  };
  const bool dVisible = differs([](TCustomGraphVar* v) { return v->Curve()->Visible(); });
  const bool dColor = differs([](TCustomGraphVar* v) { return v->Color(); });
  const bool dMarker = differs([](TCustomGraphVar* v) { return v->Curve()->MarkerIndex; });
  const bool dMarkedLine = differs([](TCustomGraphVar* v) { return v->Curve()->MarkedLine; });
  const bool dSize = differs([](TCustomGraphVar* v) { return v->Curve()->MarkerSize; });
  const bool dSolid = differs([](TCustomGraphVar* v) { return v->Curve()->SolidMarker; });
  TVarPropertyForm form(fSibling);
  form.setWindowTitle(QString::fromStdString(GetGraphResText(516)));
  const TGraphCurve& c0 = *first->Curve();
  // The third state is offered only where the values differ. It stands for leaving each curve as
  // it is, and the code after the dialog skips a box still in that state.
  auto tri = [](QCheckBox* box, bool value, bool mixed) {
    box->setTristate(mixed);
    box->setCheckState(mixed ? Qt::PartiallyChecked : (value ? Qt::Checked : Qt::Unchecked));
  };
  tri(form.VisibleCheck, c0.Visible(), dVisible);
  tri(form.cbMarkedLine, c0.MarkedLine, dMarkedLine);
  tri(form.chkSolidMarker, c0.SolidMarker, dSolid);
  // Index -1 shows no colour at all; it is also the sign, tested after the dialog, that the
  // colours stay as they were.
  form.ColorBox->setCurrentIndex(dColor ? -1 : ColorToImageIndex(c0.Color()));
  form.cbMarkers->setCurrentIndex(dMarker ? -1 : c0.MarkerIndex);
  form.seMarkerSize->setValue(c0.MarkerSize);
  // a mixed marker size is written in the colour of its background
  QPalette pal = form.seMarkerSize->palette();
  if (dSize) pal.setColor(QPalette::Text, pal.color(QPalette::Base));
  form.seMarkerSize->setPalette(pal);
  // The first change of the value restores the normal colours, which also marks the size as
  // chosen. The connection follows setValue above, since the initial value would otherwise count
  // as a choice.
  QObject::connect(form.seMarkerSize, &QSpinBox::valueChanged, &form,
                   [&form] { form.seMarkerSize->setPalette(QApplication::palette(form.seMarkerSize)); });
  // Width and line style are not edited for several curves at once; nothing below reads them.
  form.seLineWidth->setEnabled(false);
  form.cbLineStyle->setEnabled(false);
  if (form.exec() == QDialog::Accepted) {
    const QPalette p = form.seMarkerSize->palette();
    // The palette serves as the flag: text still in the background's colour means that the mixed
    // size was not touched, and the sizes then stay as they are.
    const bool sizeHidden = p.color(QPalette::Text) == p.color(QPalette::Base);
    fSibling->BeginUpdate();
    for (TCustomGraphVar* v : sel) {
      TGraphCurve& c = *v->Curve();
      if (form.VisibleCheck->checkState() != Qt::PartiallyChecked)
        c.SetVisible(form.VisibleCheck->checkState() == Qt::Checked);
      if (form.ColorBox->currentIndex() >= 0) c.SetColor(form.ColorBox->currentData().toUInt());
      if (form.cbMarkers->currentIndex() >= 0) c.MarkerIndex = form.cbMarkers->currentIndex();
      if (form.cbMarkedLine->checkState() != Qt::PartiallyChecked)
        c.MarkedLine = form.cbMarkedLine->checkState() == Qt::Checked;
      if (!sizeHidden) c.MarkerSize = form.seMarkerSize->value();
      if (form.chkSolidMarker->checkState() != Qt::PartiallyChecked)
        c.SolidMarker = form.chkSolidMarker->checkState() == Qt::Checked;
      // The fields above were written straight to the curve, so the sub-variables, the row and the
      // drawing learn of them here.
      fSibling->VarChanged(v);
    }
    fSibling->EndUpDate();
  }
  fSibling->RefreshGraphs();
}

void TVarsListForm::SetChecks(bool visible, bool onlySelected) {
  // Each changed row opens and closes an update of its own in SetVarVisible; this outer pair holds
  // the redraw back until the last row is done.
  fSibling->BeginUpdate();
  for (int i = 0; i < RowCount(); ++i) {
    QTreeWidgetItem* it = fList->topLevelItem(i);
    if (onlySelected && !it->isSelected()) continue;
    // the check box reaches the variable through ItemChanged
    it->setCheckState(0, visible ? Qt::Checked : Qt::Unchecked);
  }
  fSibling->EndUpDate();
}

// selectAll raises SelectionChanged at once, and that opens a second update when a row changes.
// From 0 the count goes to 1, to 2 and back to 1 here; the redraw follows when Timer1Timer closes
// the last one.
void TVarsListForm::miSelectAllClick() {
  fSibling->BeginUpdate();
  fList->selectAll();
  fSibling->EndUpDate();
}

// Goes from the last row to the first, because each deletion takes a row away and moves the ones
// below it up. Going down the list would skip the row after each deleted one.
void TVarsListForm::miDeleteSelectedClick() {
  if (fSibling->fStatic) return;
  fSibling->BeginUpdate();
  bool abscissaRemoved = false;
  for (int i = RowCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* it = fList->topLevelItem(i);
    TCustomGraphVar* v = VarOfItem(it);
    if (!it->isSelected() || !v) continue;
    // The abscissa returns to time while its curve still exists, before the variable that owns the
    // curve is deleted.
    if (v->Curve() == fSibling->Abscissa()) {
      fSibling->SetAbscissaVar(nullptr);
      abscissaRemoved = true;
    }
    // The hook gets the row's index before the deletion, while it still names this variable.
    if (OnDeleteVar) OnDeleteVar(i);
    fSibling->DeleteGraphVar(v);
  }
  // The x range was measured in the values of the removed variable and means nothing for time, so
  // the view is fitted anew, once for the whole batch.
  if (abscissaRemoved) fSibling->SetFullView();
  fSibling->EndUpDate();
}

// The hook hears of the rows from the last to the first, so an index stays valid even if the
// receiver removes its own entry each time. Clear then drops variables and rows together.
void TVarsListForm::miDeleteAllClick() {
  if (OnDeleteVar)
    for (int i = RowCount() - 1; i >= 0; --i) OnDeleteVar(i);
  if (!fSibling->fStatic) fSibling->Clear();
}

void TVarsListForm::miLaidOffAbscissaClick() {
  const std::vector<TCustomGraphVar*> sel = SelectedVars();
  if (sel.empty()) return;
  fSibling->BeginUpdate();
  // The menu enables this command for exactly one selected dynamic row, so the first element is
  // the row meant.
  fSibling->SetAbscissaVar(sel.front());
  fSibling->SetFullView();
  fSibling->EndUpDate();
}

void TVarsListForm::miLaidTimeAsAbscissaClick() {
  fSibling->BeginUpdate();
  // A null variable stands for time along the axis.
  fSibling->SetAbscissaVar(nullptr);
  fSibling->SetFullView();
  fSibling->EndUpDate();
}

// Returns a header line followed by the value lines, or nothing when no variable qualifies, which
// the caller takes as nothing to save. Each variable fills two columns, x and y, and each field
// ends with the separator, the last one included. The longest variable sets the number of rows and
// shorter ones are filled up with 0: with 5 and 3 points, rows 4 and 5 hold 0 and 0 for the second
// variable.
std::vector<std::string> TVarsListForm::GetVariablesValuesAsCSVText_(char Separator) const {
  const TQWVarGraphs& W = *fSibling;
  // a separator inside a text would split its field
  auto piece = [Separator](std::string t) {
    std::replace(t.begin(), t.end(), Separator, ' ');
    return t;
  };
  const std::string sep(1, Separator);
  auto num = [&W](float v) { return FormatGraphFloat(v, W.ExportFormat, W.ffPrecision, W.ffDigits); };
  // the selected variables, else the visible ones; an owner counts with
  // values of its own, followed by its sub-variables (only the visible ones
  // among visible variables)
  std::vector<TCustomGraphVar*> L;
  auto take = [this, &W, &L](bool visibleOnly) {
    // Sub-variables are passed over in this loop and enter only behind their owner, so none is
    // listed twice.
    for (int i = 0; i < W.VarCount(); ++i) {
      TCustomGraphVar* v = W.GetVar(i);
      if (v->VarOwner() || !(visibleOnly ? v->Curve()->Visible() : v->Selected())) continue;
      // In a contact force plot the owner stands alone: its sub-variables become the rows under
      // its two columns instead of columns of their own.
      if (v->SubVarCount() == 0 || WDContactForcePlot) {
        L.push_back(v);
        continue;
      }
      if (!v->YValues.empty()) L.push_back(v);
      for (int32_t k = 0; k < v->SubVarCount(); ++k)
        if (!visibleOnly || v->SubVar(k)->Curve()->Visible()) L.push_back(v->SubVar(k));
    }
  };
  take(false);
  if (L.empty()) take(true);
  std::vector<std::string> lines;
  if (L.empty()) return lines;
  std::string head;
  size_t rows = 0;
  for (TCustomGraphVar* v : L) {
    head += piece(W.LegendX.empty() ? std::string("X") : W.LegendX) + " (" + piece(W.DimMarkAbscissa()) + ")" + sep;
    head += piece(W.LegendY) + " " + piece(v->Caption()) + " (" + piece(W.GetDimMarkOrdinate()) + ")" + sep;
    rows = std::max(rows, WDContactForcePlot ? static_cast<size_t>(v->SubVarCount()) : v->XValues.size());
  }
  lines.push_back(head);
  if (WDContactForcePlot) {
    for (size_t k = 0; k < rows; ++k) {
      std::string line;
      for (TCustomGraphVar* v : L) {
        const TCustomGraphVar* s = static_cast<int32_t>(k) < v->SubVarCount() ? v->SubVar(static_cast<int32_t>(k)) : nullptr;
        // Here a sub-variable is a segment of two points: x is taken from its first point and y
        // from its second. One with another number of points gives 0 and 0, which keeps the
        // columns aligned.
        if (s && s->XValues.size() == 2 && s->YValues.size() == 2)
          line += num(s->XValues[0]) + sep + num(s->YValues[1]) + sep;
        else
          line += "0" + sep + "0" + sep;
      }
      lines.push_back(line);
    }
    return lines;
  }
  for (size_t k = 0; k < rows; ++k) {
    std::string line;
    for (TCustomGraphVar* v : L) {
      if (k < v->XValues.size() && k < v->YValues.size())
        line += num(v->XValues[k]) + sep + num(v->YValues[k]) + sep;
      else
        line += "0" + sep + "0" + sep;
    }
    lines.push_back(line);
  }
  return lines;
}

// True only when the file has been written. A cancelled dialog, an empty table and a failed write
// give false, and only the failed write shows a message.
bool TVarsListForm::miCopyToCSVFileClick() {
  // the dialog is made at its first use: a file dialog watches its folder from its making
  if (!SaveDialogCSVFile) {
    SaveDialogCSVFile = new QFileDialog(this);
    SaveDialogCSVFile->setObjectName("SaveDialogCSVFile");
    SaveDialogCSVFile->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialogCSVFile->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialogCSVFile->setNameFilters({"CSV, comma separated (*.csv)", "CSV, semicolon separated (*.csv)"});
    SaveDialogCSVFile->setDefaultSuffix("csv");
  }
  if (SaveDialogCSVFile->exec() != QDialog::Accepted || SaveDialogCSVFile->selectedFiles().isEmpty()) return false;
  // Both filters have the same extension, so the separator is told by the text of the chosen
  // filter: the first one means a comma, the other a semicolon.
  const char sep = SaveDialogCSVFile->selectedNameFilter() == SaveDialogCSVFile->nameFilters().value(0) ? ',' : ';';
  const std::vector<std::string> lines = GetVariablesValuesAsCSVText_(sep);
  if (lines.empty()) return false;
  const std::string path = SaveDialogCSVFile->selectedFiles().first().toStdString();
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  if (!platform::AtomicWriteFile(path, text)) {
    std::string msg = GetResText(461);
    if (const auto at = msg.find("%s"); at != std::string::npos) msg.replace(at, 2, path);
    AppMessageDlg(msg, mtError, mbOK);
    return false;
  }
  return true;
}

// Only switching the mode on changes the menu; false just records the flag.
void TVarsListForm::SetStrovaMode(bool Value) {
  fStrovaMode = Value;
  if (!Value) return;
  for (QAction* a : {miCopyVariables, miLaidOffAbscissa, miLaidTimeAsAbscissa}) a->setVisible(false);
  fList->headerItem()->setText(0, "Plots");
  const std::pair<QAction*, const char*> captions[] = {
      {miParameters, "Options..."},     {miEdit, "Edit..."},          {miDeleteSelected, "Delete"},
      {miCopyVariables, "Copy as static variables"},                 {miDeleteAll, "Clear"},
      {miSelectAll, "Select all"},      {miHideSelected, "Hide selected"}, {miHideAll, "Hide all"},
      {miShowSelected, "Show selected"}, {miShowAll, "Show all"},     {miLeft, "Left"},
      {miRight, "Right"},               {miTop, "Top"},              {miBottom, "Bottom"},
  };
  for (const auto& [a, text] : captions) a->setText(text);
  // No member keeps the two submenus, so they are found by the object names given in the
  // constructor. Renaming them there would leave their titles unchanged here.
  if (auto* n5 = fMenu->findChild<QMenu*>("N5")) n5->setTitle("Hide/Show");
  if (auto* n2 = fMenu->findChild<QMenu*>("N2")) n2->setTitle("Position");
}

// Makes frozen copies of the selected dynamic variables and adds them to the same window. Static
// ones in the selection are passed over, and without a dynamic one nothing happens.
void TVarsListForm::miCopyVariablesClick() {
  std::vector<TCustomGraphVar*> list;
  for (TCustomGraphVar* v : SelectedVars())
    if (v->Curve()->Style() == csDynamic) list.push_back(v);
  if (list.empty()) return;
  fSibling->BeginUpdate();
  const int abscissaIndex = fSibling->GetAbscissaIndex();
  // GetAbscissaIndex counts from 1 and gives 0 for time, so index 3 means variable 2 and time
  // gives null.
  TCustomGraphVar* abscissa = abscissaIndex > 0 ? fSibling->GetVar(abscissaIndex - 1) : nullptr;
  for (TCustomGraphVar* v : list) {
    auto* c = new TCustomGraphVar;
    c->Assign(*v, -1);
    c->SetStatic(true);
    c->SetAvailDropTargets(dtGRAPHIC_WINDOW);
    c->OnGetAvailDropTargets = nullptr;
    // against a variable abscissa: its values at the same indices
    if (abscissa) {
      // The copy must not depend on the live abscissa, so its points become pairs of abscissa and
      // ordinate values. The shorter array sets the count: abscissa values 10, 20, 30 against 1, 2
      // give the points (10, 1) and (20, 2).
      c->ClearArrays();
      const size_t n = std::min(v->YValues.size(), abscissa->YValues.size());
      for (size_t k = 0; k < n; ++k) c->Curve()->AddPoint(abscissa->YValues[k], v->YValues[k]);
    }
    c->Curve()->fNewPointsWasAdded = false;
    fSibling->AddGraphVar(c, true);
    if (c->OnChangeAbscissaName) c->OnChangeAbscissaName(c->Data(), abscissa ? abscissa->Caption() : std::string("t"));
  }
  fSibling->EndUpDate();
}

// ---------------------------------------------------------------- ruler slider

namespace {

// a slider of the ruler: its centre follows the mouse while the left button is down
class TRulerSlider : public QWidget {
 public:
  // The size is fixed because the tip offsets 3 and 7, used in painting and in the window's slider
  // methods, are pixels within this width.
  TRulerSlider(TQWVarGraphs* owner, QWidget* parent, bool left) : QWidget(parent), fOwner(owner), fLeft(left) {
    setFixedSize(14, 16);
    setCursor(Qt::SizeHorCursor);
  }
  // Set by SetUseFilter together with a repaint: blue while the filter is in use, grey otherwise.
  bool Active = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(Active ? QColor(0, 0, 255) : QColor(160, 160, 160));
    // a flag pointing at the interval's end: the left one's tip at x 3, the right one's at x 7
    const int tip = fLeft ? 3 : 7;
    // The corners are the foot and the top of the pole, the outer point of the flag and its return
    // to the pole. The outer point is at x 12 for the left slider and at x 1 for the right one, so
    // both flags lie towards the inside of the interval.
    const QPoint flag[] = {{tip, 15}, {tip, 1}, {fLeft ? 12 : 1, 5}, {tip, 9}};
    p.drawPolygon(flag, 4);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // The event's position is in the slider's own pixels, and the slider moves along with the
    // mouse. It is turned into the strip's coordinates, in which SliderMoved takes the new centre.
    if (e->buttons() & Qt::LeftButton) fOwner->SliderMoved(this, mapToParent(e->position().toPoint()).x());
  }

 private:
  TQWVarGraphs* fOwner;
  bool fLeft;
};

}  // namespace

// ---------------------------------------------------------------- window

TQWVarGraphs::TQWVarGraphs(QWidget* parent) : TQWCurvesGraphs(parent) {
  setObjectName("TQWVarGraphs");
  // the plot and the list side by side: the base layout's widgets move into
  // the right-hand pane of a splitter
  auto* base = layout();
  auto* plotPane = new QWidget(this);
  auto* plotLay = new QVBoxLayout(plotPane);
  plotLay->setContentsMargins(0, 0, 0, 0);
  plotLay->setSpacing(0);
  // takeAt shortens the layout, so index 0 is the next item each time and the loop ends with an
  // empty layout. The item of a widget is a mere wrapper and is deleted after the widget has
  // moved. A nested layout is its own item and lives on in the new pane, so it must skip the
  // delete.
  while (base->count() > 0) {
    QLayoutItem* it = base->takeAt(0);
    if (it->widget()) {
      plotLay->addWidget(it->widget(), it->widget() == fPaintBox ? 1 : 0);
    } else if (it->layout()) {
      plotLay->addItem(it);
      continue;
    }
    delete it;
  }
  // the ruler: a strip above the plot, hidden at start
  PanelRanges = new QWidget(plotPane);
  PanelRanges->setObjectName("PanelRanges");
  PanelRanges->setFixedHeight(20);
  PanelRanges->setAutoFillBackground(true);
  PanelRanges->installEventFilter(this);
  PLeftRange = new TRulerSlider(this, PanelRanges, true);
  PLeftRange->setObjectName("PLeftRange");
  PRightRange = new TRulerSlider(this, PanelRanges, false);
  PRightRange->setObjectName("PRightRange");
  PanelRanges->hide();
  // Inserting at the paint box's own index puts the strip directly above it.
  plotLay->insertWidget(plotLay->indexOf(fPaintBox), PanelRanges);

  // the plot's menu
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  auto item = [this](const char* name, const char* text, auto handler) {
    QAction* a = PopupMenu->addAction(text, this, handler);
    a->setObjectName(name);
    return a;
  };
  miParameters = item("miParameters", "Parameters...", [this] { ModifyGraphFieldActionExecute(); });
  miShow100Percent = item("miShow100Percent", "Show all", [this] { SetFullView(); });
  miShowInterval = item("miShowInterval", "Show the ruler's interval", [this] { miShowIntervalClick(); });
  miCopyToClipBoard = item("miCopyToClipBoard", "Copy to clipboard", [this] { CopyToClipboardAsPicture(); });
  miPrintGraphs = item("miPrintGraphs", "Print...", [this] { miPrintGraphsClick(); });
  miLockPanelTools = item("miLockPanelTools", "Fix tool panel", [this] { SetPanelLocked(!PanelLocked()); });
  miShowLiner = item("miShowLiner", "Show ruler", [this] { SetShowLiner(!PanelRanges->isVisible()); });
  miSaveToCSVFile = item("miSaveToCSVFile", "Save to CSV file...", [this] { miSaveToCSVFileClick(); });
  // Stays hidden until SetStrovaMode switches its mode on.
  miSaveToCSVFile->setVisible(false);
  miShowOrdinateValue =
      item("miShowOrdinateValue", "Show ordinate value", [this] { SetShowOrdinateValue(!ShowOrdinateValue()); });
  for (QAction* a : {miLockPanelTools, miShowLiner, miShowOrdinateValue}) a->setCheckable(true);
  connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });

  // copies of the window, hidden at start
  auto* tools = static_cast<QHBoxLayout*>(PanelTools->layout());
  btnDuplicate = new QToolButton(PanelTools);
  btnDuplicate->setObjectName("btnDuplicate");
  btnDuplicate->setText("+");
  btnDuplicateWithPlots = new QToolButton(PanelTools);
  btnDuplicateWithPlots->setObjectName("btnDuplicateWithPlots");
  btnDuplicateWithPlots->setText("++");
  for (QToolButton* b : {btnDuplicate, btnDuplicateWithPlots}) {
    // Inserting before the last item keeps that item at the end of the tool bar; each later button
    // lands to the right of the earlier ones.
    tools->insertWidget(tools->count() - 1, b);
    b->hide();
  }
  tbParameters = new QToolButton(PanelTools);
  tbParameters->setObjectName("tbParameters");
  tbParameters->setText("P");
  tbParameters->setToolTip("Parameters");
  tools->insertWidget(tools->count() - 1, tbParameters);
  connect(tbParameters, &QToolButton::clicked, this, [this] { ModifyGraphFieldActionExecute(); });
  tbWellboreIntervals = new QToolButton(PanelTools);
  tbWellboreIntervals->setObjectName("tbWellboreIntervals");
  tbWellboreIntervals->setText("W");
  tbWellboreIntervals->setCheckable(true);
  tools->insertWidget(tools->count() - 1, tbWellboreIntervals);
  tbWellboreIntervals->hide();
  connect(tbWellboreIntervals, &QToolButton::clicked, this, [this] { SetWellboreIntervals(!fWellboreIntervals); });
  connect(btnDuplicate, &QToolButton::clicked, this, [this] { Duplicate(false); });
  connect(btnDuplicateWithPlots, &QToolButton::clicked, this, [this] { Duplicate(true); });

  fSplitter = new QSplitter(Qt::Horizontal, this);
  fSplitter->setObjectName("SplitterBasic");
  PanelList = new QWidget(fSplitter);
  PanelList->setObjectName("PanelList");
  auto* listLay = new QVBoxLayout(PanelList);
  listLay->setContentsMargins(0, 0, 0, 0);
  fVarsList = new TVarsListForm(this);
  // The layout moves the form from this window into PanelList as its parent. The form reaches the
  // window through fSibling, which the move does not change.
  listLay->addWidget(fVarsList);
  fSplitter->addWidget(PanelList);
  fSplitter->addWidget(plotPane);
  // Only the plot pane stretches, so a wider window gives its new space to the plot and leaves the
  // list as wide as it was.
  fSplitter->setStretchFactor(1, 1);
  fSplitter->setSizes({162, 438});
  base->addWidget(fSplitter);
  // The width is looked up at each call, so a later SetSelectedWidth takes effect without a new
  // hook.
  fOnGetSelectedCurveWidth = [this](const TGraphCurve*) { return fSelectedWidth; };
}

TQWVarGraphs::~TQWVarGraphs() {
  // the variables own their curves: each curve leaves the curve list as its
  // variable goes, so the curve window finds none left to free
  fDestroying = true;
  // This update is not closed again, which holds back drawing while the variables go. The rows are
  // cleared before the variables, so no row is left with a pointer to a deleted one.
  BeginUpdate();
  fVarsList->Clear();
  DeleteAllVars();
  // The receiver gets a window without variables; it can use the pointer to drop its own
  // reference.
  if (OnDestroyVarGrWin) OnDestroyVarGrWin(this);
}

// fVars is emptied before the deletions, because a variable reports its end through ForgetVar,
// which erases from the same vector. The owners stand in a vector of their own, so the loop is not
// disturbed.
void TQWVarGraphs::DeleteAllVars() {
  // the sub-variables go with their owners
  std::vector<TCustomGraphVar*> owners;
  for (TCustomGraphVar* v : fVars)
    if (!v->VarOwner()) owners.push_back(v);
  fVars.clear();
  fRunFeedsValid = false;
  for (TCustomGraphVar* v : owners) delete v;
}

// Called by a variable on its way out. It drops the window's pointers to it: the entry in fVars,
// the cached feeds and the row. An entry that is already gone does no harm, which DeleteAllVars
// relies on.
void TQWVarGraphs::ForgetVar(TCustomGraphVar& v) {
  fVars.erase(std::remove(fVars.begin(), fVars.end(), &v), fVars.end());
  fRunFeedsValid = false;
  fVarsList->RemoveItem(&v);
}

// Takes over the variable: from here on the window deletes it. The curve joins the curve list
// first, then the variable, its row, the hooks and its sub-variables, each through a nested call;
// stored values are fetched after that and the window is redrawn.
int TQWVarGraphs::AddGraphVar(TCustomGraphVar* GraphVar, bool UseDefaultColorAssignment) {
  const bool canClose = CanClose;
  // processEvents below can deliver a request to close the window in the middle of this method, so
  // closing is barred meanwhile. The former value is restored rather than true, so a nested call
  // for a sub-variable does not lift the bar early.
  CanClose = false;
  GraphVar->Curve()->SetWidth(GraphVar->Selected() && fMarkSelectedVars ? fSelectedWidth : fGraphsWidth);
  AddCurve(GraphVar->Curve());
  fVars.push_back(GraphVar);
  fRunFeedsValid = false;
  // a sub-variable has its owner's colour and no row of its own
  const bool top = GraphVar->VarOwner() == nullptr;
  // The new variable is already the last in fVars, so size - 2 is the one added before it: with
  // three variables its colour comes from index 1. The first variable of a window keeps its own
  // colour.
  if (top && UseDefaultColorAssignment && fVars.size() > 1)
    GraphVar->SetColor(NextCurveColor(fVars[fVars.size() - 2]->Color()));
  if (top) AddVarToList(GraphVar);
  // Through these two hooks the window follows the variable later: it forgets one that is
  // destroyed and takes in a sub-variable created after this call.
  GraphVar->OnDestroyVar = [this](TCustomGraphVar& v) { ForgetVar(v); };
  GraphVar->OnAddSubVar = [this](TCustomGraphVar& sub) { AddGraphVar(&sub, true); };
  // The test keeps a sub-variable that is in the window already from being entered twice.
  for (int32_t i = 0; i < GraphVar->SubVarCount(); ++i)
    if (IndexOf(GraphVar->SubVar(i)) < 0) AddGraphVar(GraphVar->SubVar(i), true);
  // a variable in file mode reads its stored values here
  if (GraphVar->OnGetValues) GraphVar->GetValues(&GraphVar->XValues, &GraphVar->YValues);
  MarkStale();
  RefreshGraphs();
  QApplication::processEvents();
  CanClose = canClose;
  return static_cast<int>(fVars.size()) - 1;
}

// With the list switched off the variable gets no row; the later row updates find none and do
// nothing.
void TQWVarGraphs::AddVarToList(TCustomGraphVar* v) {
  if (fDrawListVars) fVarsList->AddItem(v);
}

// The window owns the variable it returns, so the pointer holds only until the variable is deleted
// or the window cleared. The caption serves as the name when the variable has none.
TCustomGraphVar* TQWVarGraphs::CreateGraphVar(const TSingleArray& aX, const TSingleArray& aY,
                                              const std::string& aCaption, TGraphColor aColor,
                                              bool UseDefaultColorAssignment, bool aMarkedLine, int aMarkerIndex) {
  auto* v = new TCustomGraphVar();
  v->SetColor(aColor);
  v->SetCaption(aCaption);
  if (v->GetName().empty()) v->SetName(aCaption);
  v->AddValuesFromArray(aX, aY);
  v->Curve()->MarkedLine = aMarkedLine;
  v->Curve()->MarkerIndex = aMarkerIndex;
  AddGraphVar(v, UseDefaultColorAssignment);
  return v;
}

// A pointer that this window does not hold is ignored and not deleted. A sub-variable has to go
// through its owner, which keeps a list of its own.
void TQWVarGraphs::DeleteGraphVar(TCustomGraphVar* v) {
  auto it = std::find(fVars.begin(), fVars.end(), v);
  if (it == fVars.end()) return;
  // its curve leaves the curve list; the variable leaves fVars and its row
  // as it goes, its sub-variables with it
  if (TCustomGraphVar* owner = v->VarOwner())
    owner->DeleteSubVar(v);
  else
    delete v;
  MarkStale();
  Refresh();
}

int TQWVarGraphs::IndexOf(const TCustomGraphVar* v) const {
  auto it = std::find(fVars.begin(), fVars.end(), v);
  return it == fVars.end() ? -1 : static_cast<int>(it - fVars.begin());
}

// The comparison goes through QString so that letters beyond plain Latin also match regardless of
// case. The first match in the order of adding wins; null when there is none.
TCustomGraphVar* TQWVarGraphs::GetGraphVarByCaption(const std::string& c) const {
  for (TCustomGraphVar* v : fVars)
    if (QString::fromStdString(v->Caption()).compare(QString::fromStdString(c), Qt::CaseInsensitive) == 0) return v;
  return nullptr;
}

TCustomGraphVar* TQWVarGraphs::GetGraphVarByTag(int tag) const {
  for (TCustomGraphVar* v : fVars)
    if (v->Tag == tag) return v;
  return nullptr;
}

TCustomGraphVar* TQWVarGraphs::VarOfCurve(const TGraphCurve* c) const {
  for (TCustomGraphVar* v : fVars)
    if (v->Curve() == c) return v;
  return nullptr;
}

void TQWVarGraphs::SetVarVisible(TCustomGraphVar* v, bool b) {
  BeginUpdate();
  v->SetVisible(b);
  fVarsList->UpdateItem(v);
  MarkStale();
  EndUpDate();
}

// An unchanged state returns at once, which spares a redraw when the list reports rows that the
// window knows already.
void TQWVarGraphs::SetVarSelected(TCustomGraphVar* v, bool b) {
  if (v->Selected() == b) return;
  v->SetSelected(b);
  // a selected curve is drawn wider when the window marks selections; its row shows it
  v->SetWidth(b && fMarkSelectedVars ? fSelectedWidth : fGraphsWidth);
  fVarsList->UpdateItem(v);
  MarkStale();
  RefreshGraphs();
}

void TQWVarGraphs::SetVarColor(TCustomGraphVar* v, TGraphColor c) {
  v->SetColor(c);
  fVarsList->UpdateItem(v);
  MarkStale();
  RefreshGraphs();
}

// To be called after a curve's look was changed directly, as the property dialogs do. The width is
// set again from the selection state, so a selected curve keeps its wider line.
void TQWVarGraphs::VarChanged(TCustomGraphVar* v) {
  v->PassLookOnToSubVars();
  v->SetWidth(v->Selected() && fMarkSelectedVars ? fSelectedWidth : fGraphsWidth);
  fVarsList->UpdateItem(v);
  MarkStale();
  RefreshGraphs();
}

// Not queued, each dynamic variable is asked for one point and the new points go to the curves at
// once. Queued, the work passes to AddRunPoints, which leaves the drawing for later. Points are
// stored in single precision either way.
void TQWVarGraphs::RaiseAddPoints(bool Queued) {
  if (!Queued) {
    for (TCustomGraphVar* v : fVars) {
      if (!v->OnAddXY || v->Curve()->Style() != csDynamic) continue;
      double x = 0, y = 0;
      v->OnAddXY(v->Data(), x, y);
      v->Curve()->AddPoint(static_cast<float>(x), static_cast<float>(y));
    }
    AddPoints2Curves();
    return;
  }
  AddRunPoints();
}

// Returns true when these were the first points of the run: the window has feeds and none of them
// held a point before. The count is tested before the new point is added, since afterwards it
// could not be 0.
bool TQWVarGraphs::AddRunPoints() {
  // a run's output: each point goes to its curve's store, the drawing waits
  const std::vector<TRunFeed>& feeds = RunFeeds();
  bool first = !feeds.empty();
  for (const TRunFeed& f : feeds) {
    double x = 0, y = 0;
    // The source bound in RunFeeds takes only the two numbers; without one the general hook is
    // called with the variable's data object.
    if (f.Source)
      f.Source(x, y);
    else
      f.Var->OnAddXY(f.Var->Data(), x, y);
    if (f.Var->PointCount() > 0) first = false;
    f.Var->Curve()->AddPoint(static_cast<float>(x), static_cast<float>(y));
  }
  QueuePoints2Curves();
  return first;
}

// Keeps the list of variables that a run feeds, so that a step need not search for them. It goes
// stale in two ways: adding, removing or clearing variables resets fRunFeedsValid, and a change
// within a variable shows in its version, which is compared at each call. Either way the list is
// rebuilt here.
const std::vector<TQWVarGraphs::TRunFeed>& TQWVarGraphs::RunFeeds() const {
  // a variable that got a new data object or static flag is looked at again
  if (fRunFeedsValid)
    for (const TRunFeed& f : fRunFeeds)
      if (f.Var->Version() != f.Version) {
        fRunFeedsValid = false;
        break;
      }
  if (fRunFeedsValid) return fRunFeeds;
  // the variables that take a run's points, their style and data object
  // found once (they stay while the window's variables do)
  fRunFeeds.clear();
  for (TCustomGraphVar* v : fVars) {
    if (!v->OnAddXY || v->Curve()->Style() != csDynamic) continue;
    TRunFeed f{v, v->Version(), {}};
    // Binding happens once per rebuild, not once per point. A variable without this hook keeps an
    // empty source and is served through OnAddXY.
    if (v->OnBindAddXY) f.Source = v->OnBindAddXY(v->Data());
    fRunFeeds.push_back(std::move(f));
  }
  fRunFeedsValid = true;
  return fRunFeeds;
}

// A legend set by the user wins, and with automatic titles off it is returned even when empty.
// Otherwise the title is the caption of the abscissa variable, or a standard text in seconds when
// there is none.
std::string TQWVarGraphs::AxisTitleX() const {
  if (!LegendX.empty() || !AutoAxisTitles) return LegendX;
  for (const TCustomGraphVar* v : fVars)
    if (fAbscissa && v->Curve() == fAbscissa) return v->Caption();
  return GetGraphResText(30008) + ", s";
}

// Hidden curves, sub-variables and the abscissa do not count for the automatic title. One
// remaining curve gives its caption, two named a and b give "a, b", and none gives an empty title.
std::string TQWVarGraphs::AxisTitleY() const {
  if (!LegendY.empty() || !AutoAxisTitles) return LegendY;
  // one curve: its caption; several: their names
  std::vector<const TCustomGraphVar*> shown;
  for (const TCustomGraphVar* v : fVars)
    if (v->Curve()->Visible() && !v->VarOwner() && v->Curve() != fAbscissa) shown.push_back(v);
  if (shown.size() == 1) return shown[0]->Caption();
  std::string r;
  for (const TCustomGraphVar* v : shown) r += (r.empty() ? "" : ", ") + v->GetName();
  return r;
}

// Also true for a window without feeds.
bool TQWVarGraphs::NoRunPoints() const {
  for (const TRunFeed& f : RunFeeds())
    if (f.Var->PointCount() > 0) return false;
  return true;
}

// Sets the time axis to the length of the run. It leaves the axis alone when a variable is the
// abscissa, the visible region is fixed or the scale is logarithmic, and when the times are not
// finite or not in order. For an end of 0.1 the stored point lies at about 0.1000000015, so the
// axis ends there and not at 0.1.
void TQWVarGraphs::ScaleTimeAxisToRun(double Start, double End, bool Queued) {
  if (fAbscissa || fFixedVisibleRegion || XAxis->LogarithmicScale) return;
  if (!std::isfinite(Start) || !std::isfinite(End) || !(End > Start)) return;
  // the points are stored in single precision: the end time's point must not
  // lie beyond the end of the axis (it would widen it by a third)
  XAxis->SetRanges(Start, std::max(End, static_cast<double>(static_cast<float>(End))), true);
  if (Queued) {
    QueueFullDrawing();
    return;
  }
  MarkStale();
  RefreshGraphs();
}

// Returns 1 when the point was stored and 0 for an index outside the variables. Nothing is
// redrawn, so the caller does that after its last point.
int TQWVarGraphs::AddPointByIndex(int Index, double x, double y) {
  if (Index < 0 || Index >= VarCount()) return 0;
  fVars[static_cast<size_t>(Index)]->Curve()->AddPoint(static_cast<float>(x), static_cast<float>(y));
  return 1;
}

// Empties the values but keeps the variables and their rows. Without StaticIncluded the static
// curves keep their points, and a static window is left untouched.
void TQWVarGraphs::ClearVars(bool StaticIncluded, bool Queued) {
  if (fStatic && !StaticIncluded) return;
  // a run's start finds its variables anew
  fRunFeedsValid = false;
  BeginUpdate();
  for (TCustomGraphVar* v : fVars)
    if (StaticIncluded || v->Curve()->Style() == csDynamic) v->ClearArrays();
  MarkStale();
  if (!Queued) {
    EndUpDate();
    return;
  }
  // the empty field is drawn with the run's first frame, not now
  fUpdateCount--;
  // This closes the BeginUpdate above by hand, since the drawing is to be queued and not done at
  // once. Within an outer update the count stays at 1 or more, and nothing is queued here.
  if (fUpdateCount < 1) {
    fUpdateCount = 0;
    if (isEnabled()) QueueFullDrawing();
  }
}

// The abscissa is released first, while its curve still exists, and the rows go before the
// variables that they point to.
void TQWVarGraphs::Clear() {
  BeginUpdate();
  SetAbscissaVar(nullptr);
  fVarsList->Clear();
  DeleteAllVars();
  MarkStale();
  EndUpDate();
}

void TQWVarGraphs::SetGraphsWidth(int w) {
  fGraphsWidth = w;
  // Selected curves are left to SetSelectedWidth, so the two widths can be set in either order.
  for (TCustomGraphVar* v : fVars)
    if (!v->Selected()) v->Curve()->SetWidth(w);
  MarkStale();
  RefreshGraphs();
}

void TQWVarGraphs::SetSelectedWidth(int w) {
  fSelectedWidth = w;
  for (TCustomGraphVar* v : fVars)
    if (v->Selected()) v->Curve()->SetWidth(w);
  MarkStale();
  RefreshGraphs();
}

// A value other than the four sides is ignored and the old side stays. fAlign changes first,
// because ContainerSize and SetContainerSize pick height or width by it.
void TQWVarGraphs::SetAlign(int a) {
  if (a != alTop && a != alBottom && a != alLeft && a != alRight) return;
  fAlign = a;
  const int size = ContainerSize();
  // The size was read before this line because the new orientation makes the splitter divide its
  // space anew; it is set again at the end. insertWidget moves a pane that the splitter already
  // holds, so PanelList is not added twice.
  fSplitter->setOrientation(a == alTop || a == alBottom ? Qt::Vertical : Qt::Horizontal);
  // the list goes first for top and left docking
  fSplitter->insertWidget(a == alTop || a == alLeft ? 0 : 1, PanelList);
  SetContainerSize(size);
}

int TQWVarGraphs::ContainerSize() const {
  return fAlign == alTop || fAlign == alBottom ? PanelList->height() : PanelList->width();
}

// Gives the list s pixels along the docking direction and the plot the rest, at least 1. With 600
// pixels in all and s 162 the plot gets 438. While the splitter has no sizes yet their sum is 0,
// and the window's own size stands in.
void TQWVarGraphs::SetContainerSize(int s) {
  QList<int> sizes = fSplitter->sizes();
  int total = 0;
  for (int x : sizes) total += x;
  if (total <= 0) total = fAlign == alTop || fAlign == alBottom ? height() : width();
  const int listAt = fSplitter->indexOf(PanelList);
  sizes = {0, 0};
  sizes[listAt] = s;
  sizes[1 - listAt] = std::max(1, total - s);
  fSplitter->setSizes(sizes);
  // ContainerSize reads the panel's own size, so the panel is resized directly as well; the value
  // read back is then right even before the splitter has laid out its panes.
  if (fAlign == alTop || fAlign == alBottom) PanelList->resize(PanelList->width(), s);
  else PanelList->resize(s, PanelList->height());
}

// Null puts time along the axis, and the hook then gets the name "t". The rows of all variables
// are renewed, because the mark leaves one hint and enters another.
void TQWVarGraphs::SetAbscissaVar(TCustomGraphVar* v) {
  SetAbscissa(v ? v->Curve() : nullptr);
  // the hints say which row is the abscissa
  for (TCustomGraphVar* x : fVars) fVarsList->UpdateItem(x);
  if (OnChangeAbscissa) OnChangeAbscissa(this, v ? v->GetName() : std::string("t"));
  MarkStale();
  RefreshGraphs();
}

// Counts from 1, with 0 for time, as window blocks store it. SetAbscissaIndex is the reverse.
int TQWVarGraphs::GetAbscissaIndex() const {
  for (size_t i = 0; i < fVars.size(); ++i)
    if (fVars[i]->Curve() == fAbscissa) return static_cast<int>(i) + 1;
  return 0;
}

// Passes the switch to the variables, colours the sliders and sets what the next double click on
// the ruler does: show the interval with the filter on, the whole range with it off.
void TQWVarGraphs::SetUseFilter(bool B) {
  fUseFilter = B;
  for (TCustomGraphVar* v : fVars) v->SetUseFilter(B);
  static_cast<TRulerSlider*>(PLeftRange)->Active = static_cast<TRulerSlider*>(PRightRange)->Active = B;
  PLeftRange->update();
  PRightRange->update();
  fDblClickMode = B ? cmShowInterval : cmShow100Percent;
  UpdateRulerStatus();
}

// The window keeps the limit in double precision for the status text and the axis; the variables
// take it in single precision.
void TQWVarGraphs::SetFilter_Min(double V) {
  fFilter_Min = V;
  for (TCustomGraphVar* v : fVars) v->SetFilter_Min(static_cast<float>(V));
}

void TQWVarGraphs::SetFilter_Max(double V) {
  fFilter_Max = V;
  for (TCustomGraphVar* v : fVars) v->SetFilter_Max(static_cast<float>(V));
}

// The menu entry is checked here too, because the ruler is also switched from outside the menu.
// PlaceSliders returns for a hidden strip, so it has to come after setVisible.
void TQWVarGraphs::SetShowLiner(bool B) {
  miShowLiner->setChecked(B);
  PanelRanges->setVisible(B);
  if (B) PlaceSliders();
  MarkStale();
  RefreshGraphs();
}

// The order matters: the slider moves, the filter is switched on, and only then is the value
// taken, since TakeSliderValue does nothing without the filter. The other slider is read last, as
// it may have been pushed, and at the first drag its limit has to come from its place too.
void TQWVarGraphs::SliderMoved(QWidget* s, int centreX) {
  QWidget* other = s == PLeftRange ? PRightRange : PLeftRange;
  s->move(centreX - s->width() / 2, s->y());
  s->show();
  if (!fUseFilter) SetUseFilter(true);
  TakeSliderValue(s);
  // the other slider is pushed on so that the two never cross
  if (s == PLeftRange && s->geometry().right() >= other->x()) other->move(s->x() + s->width(), other->y());
  // right() is x + width - 1, so a left slider at 100 with width 14 ends at 113. Dragging the
  // right one to 110 moves the left one to 96, and it then ends at 109, just beside it.
  if (s == PRightRange && other->geometry().right() >= s->x()) other->move(s->x() - other->width(), other->y());
  TakeSliderValue(other);
}

// Turns the place of a slider's tip into a limit of the filter; PlaceSliders does the reverse.
// Without the filter the sliders only mark the margins and give no value.
void TQWVarGraphs::TakeSliderValue(QWidget* s) {
  if (!fUseFilter) return;
  // the tip of the flag: x 3 of the left slider, x 7 of the right one
  const QPoint tip = s->mapTo(this, QPoint(s == PLeftRange ? 3 : 7, 0));
  // The slider and the paint box have different parents, so the tip travels through the window's
  // coordinates. Only x is used; the 0 for y is a filler.
  const QPoint inBox = fPaintBox->mapFrom(this, tip);
  double xr, yr;
  CoordFromClientToReal(inBox.x(), 0, xr, yr);
  if (s == PLeftRange) SetFilter_Min(xr);
  else SetFilter_Max(xr);
  UpdateRulerStatus();
}

// Puts the sliders where the limits lie in the present view. It runs after each drawing of the
// curves, since a zoom or a new range moves the limits on the screen.
void TQWVarGraphs::PlaceSliders() {
  if (!PanelRanges->isVisible()) return;
  // The plot's x is mapped to the strip and the tip's offset subtracted, so that the tip and not
  // the widget's edge marks the value. An x that falls on 50 in the strip puts the left slider at
  // 47 and the right one at 43. A limit outside the plot hides its slider when hideOutside is set.
  auto place = [this](QWidget* s, int boxX, int tip, bool hideOutside) {
    const QPoint at = PanelRanges->mapFrom(this, fPaintBox->mapTo(this, QPoint(boxX, 0)));
    s->move(at.x() - tip, (PanelRanges->height() - s->height()) / 2);
    s->setVisible(!hideOutside || (boxX >= 0 && boxX <= fPaintBox->width()));
  };
  if (fUseFilter) {
    int x0, x1, y;
    RealToScreen(fFilter_Min, 0, x0, y);
    RealToScreen(fFilter_Max, 0, x1, y);
    place(PLeftRange, x0, 3, true);
    place(PRightRange, x1, 7, true);
  } else {
    // Without the filter the sliders rest at the left and right margins of the plot field and stay
    // in sight.
    place(PLeftRange, fOfsLeft, 3, false);
    place(PRightRange, fPaintBox->width() - fOfsRight, 7, false);
  }
  UpdateRulerStatus();
}

void TQWVarGraphs::UpdateRulerStatus() {
  if (!fUseFilter) {
    SetStatusComment(QString());
    return;
  }
  SetStatusComment(QString::fromStdString(GetGraphResText(30009)) + "=[" + QString::number(fFilter_Min, 'g', 10) +
                   "; " + QString::number(fFilter_Max, 'g', 10) + "]");
}

// Each double click does what fDblClickMode says and then sets it to the other view, so clicks
// alternate between the interval and the whole range. Without the filter there is no interval, and
// each click shows the whole range. Only x changes; the y axis keeps its range.
void TQWVarGraphs::PanelRangesDblClick() {
  if (!fUseFilter) fDblClickMode = cmShow100Percent;
  if (fDblClickMode == cmShowInterval) {
    miShowIntervalClick();
    return;
  }
  double x0, x1, y0, y1;
  bool sx = false, sy = false;
  GetFullView(x0, x1, y0, y1, sx, sy);
  BeginUpdate();
  if (sx) XAxis->SetRanges(x0, x1, true);
  MarkStale();
  EndUpDate();
  if (fUseFilter) fDblClickMode = cmShowInterval;
}

void TQWVarGraphs::miShowIntervalClick() {
  BeginUpdate();
  XAxis->SetRanges(fFilter_Min, fFilter_Max, true);
  MarkStale();
  EndUpDate();
  fDblClickMode = cmShow100Percent;
}

void TQWVarGraphs::DrawCurve(QPainter& C) {
  TQWCurvesGraphs::DrawCurve(C);
  PlaceSliders();
}

void TQWVarGraphs::PopupMenuPopup() {
  miLockPanelTools->setChecked(PanelLocked());
  // Printing is offered only when the system knows a printer.
  miPrintGraphs->setEnabled(!QPrinterInfo::availablePrinterNames().isEmpty());
  miShowInterval->setEnabled(fUseFilter);
  miShowLiner->setChecked(PanelRanges->isVisible());
  miShowOrdinateValue->setChecked(ShowOrdinateValue());
}

void TQWVarGraphs::miPrintGraphsClick() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintDialog dlg(&printer, this);
  if (dlg.exec() != QDialog::Accepted) return;
  PrintGraphsTo(printer);
}

// The margins are kept in centimetres and scaled to the page's pixels: on 2000 pixels over 20 cm,
// a margin of 1.5 cm becomes 150. A page without a positive size gives false before anything is
// changed.
bool TQWVarGraphs::PrintGraphsTo(QPaintDevice& page) {
  // the printable size in centimetres
  const double widthCm = page.widthMM() / 10.0, heightCm = page.heightMM() / 10.0;
  const int W = page.width(), H = page.height();
  if (!(widthCm > 0) || !(heightCm > 0) || W <= 0 || H <= 0) return false;
  // Margins and widths are members that the screen uses too. The update holds the screen's drawing
  // back until the old values are in place again.
  BeginUpdate();
  const int ofsLeft = fOfsLeft, ofsRight = fOfsRight, ofsTop = fOfsTop, ofsBottom = fOfsBottom;
  const int graphsWidth = fGraphsWidth, selectedWidth = fSelectedWidth;
  fOfsLeft = static_cast<int>(std::nearbyint(W * PrnOfsLeft / widthCm));
  fOfsRight = static_cast<int>(std::nearbyint(W * PrnOfsRight / widthCm));
  fOfsTop = static_cast<int>(std::nearbyint(H * PrnOfsTop / heightCm));
  fOfsBottom = static_cast<int>(std::nearbyint(H * PrnOfsBottom / heightCm));
  SetGraphsWidth(3 * graphsWidth);
  SetSelectedWidth(3 * selectedWidth);
  bool done = false;
  try {
    QPainter painter;
    // A page that cannot be opened leaves done false. That case and a caught exception both go on
    // to the code that restores the screen's values, so no early return may be added here.
    if (painter.begin(&page)) {
      DrawGraphField(&painter, H, W, true);
      done = painter.end();
    }
  } catch (...) {
    LogCaughtException("printing the graphs");
    done = false;
  }
  // the screen's margins and widths again
  fOfsLeft = ofsLeft, fOfsRight = ofsRight, fOfsTop = ofsTop, fOfsBottom = ofsBottom;
  SetGraphsWidth(graphsWidth);
  SetSelectedWidth(selectedWidth);
  MarkStale();
  EndUpDate();
  return done;
}

// Copies the settings of another variables window and, on request, its plots; a source of another
// kind is ignored. The widths come before the plots, because AddGraphVar gives each curve the
// widths valid at that moment.
void TQWVarGraphs::AssignGr(const TQWCustomGraphs* aSource, bool AWithPlots) {
  auto* S = dynamic_cast<const TQWVarGraphs*>(aSource);
  if (!S) return;
  BeginUpdate();
  fDrawListVars = S->fDrawListVars;
  // isHidden tells whether the panel itself was switched off. isVisible would also be false for a
  // source window that is not on the screen.
  PanelList->setVisible(!S->PanelList->isHidden());
  resize(S->size());
  SetAlign(S->fAlign);
  SetContainerSize(S->ContainerSize());
  SetGraphsWidth(S->fGraphsWidth);
  SetSelectedWidth(S->fSelectedWidth);
  fUsePlotsWidthSettings = S->fUsePlotsWidthSettings;
  SetFilter_Min(S->fFilter_Min);
  SetFilter_Max(S->fFilter_Max);
  fLogarithmicEnabled = S->fLogarithmicEnabled;
  CommentPrefix = S->CommentPrefix;
  DefaultDir = S->DefaultDir;
  SetUseFilter(S->fUseFilter);
  OnChangeAbscissa = S->OnChangeAbscissa;
  OnDestroyVarGrWin = S->OnDestroyVarGrWin;
  OnPrepareVariable = S->OnPrepareVariable;
  SetStrovaMode(S->StrovaMode());
  SetEnableHintsOutput(S->fEnabledHintsOutput);
  if (AWithPlots)
    for (TCustomGraphVar* sv : S->fVars) {
      auto* v = new TCustomGraphVar;
      v->Assign(*sv, -1);
      v->SetColor(sv->Color());
      // False keeps the colour just copied, where true would replace it with the next one in the
      // sequence. Visibility is set after the row was made, so the row is updated again below.
      AddGraphVar(v, false);
      v->Curve()->SetVisible(sv->Curve()->Visible());
      v->Curve()->HintVisible = sv->Curve()->HintVisible;
      fVarsList->UpdateItem(v);
    }
  XAxis->SetRanges(S->XAxis->Min(), S->XAxis->Max(), false);
  YAxis->SetRanges(S->YAxis->Min(), S->YAxis->Max(), false);
  AddCurrentScale();
  XAxis->SetRanges(S->XAxis->Min(), S->XAxis->Max(), true);
  YAxis->SetRanges(S->YAxis->Min(), S->YAxis->Max(), true);
  AddCurrentScale();
  TQWCurvesGraphs::AssignGr(aSource, AWithPlots);
  MarkStale();
  EndUpDate();
}

// The copy has this window as its parent but stands as a window of its own. It frees itself when
// closed, and at the latest goes together with this window.
TQWVarGraphs* TQWVarGraphs::Duplicate(bool withPlots) {
  auto* w = new TQWVarGraphs(this);
  w->setWindowFlag(Qt::Window);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->AssignGr(this, withPlots);
  w->show();
  return w;
}

void TQWVarGraphs::FrameZoomMUp(int X, int Y) {
  TQWCurvesGraphs::FrameZoomMUp(X, Y);
  // a right click that zoomed nothing opens the plot's menu
  if (!fActionMadeChanges) PopupMenu->popup(fPaintBox->mapToGlobal(QPoint(X, Y)));
}

bool TQWVarGraphs::eventFilter(QObject* o, QEvent* e) {
  if (o == PanelRanges && e->type() == QEvent::MouseButtonDblClick) {
    PanelRangesDblClick();
    return true;
  }
  return TQWCurvesGraphs::eventFilter(o, e);
}

// Gathers the window's settings into a plain record, which Save writes and ReadBlock starts from.
// A new setting has to be entered here and in ApplyBlock, or it is lost between saving and
// reading.
TGraphWindowBlock TQWVarGraphs::MakeBlock() const {
  TGraphWindowBlock b;
  b.Left = x();
  b.Top = y();
  b.Width = width();
  b.Height = height();
  b.MinX = XAxis->Min();
  b.MaxX = XAxis->Max();
  b.MinY = YAxis->Min();
  b.MaxY = YAxis->Max();
  b.GraphCaption = GraphCaption();
  b.Align = fAlign;
  b.ContainerSize = ContainerSize();
  b.AbscissaInd = GetAbscissaIndex();
  b.NetVisible = fNetVisible;
  b.DimMarkOrdinate = fDimMarkOrdinate;
  b.DimMarkAbscissa = fDimMarkAbscissa;
  b.AdditionalGrid = AdditionalGrid;
  b.ScaleFactors = ScaleFactors;
  b.AutoStepX = AutoStepX;
  b.AutoStepY = AutoStepY;
  b.AutoScaleX = AutoScaleX;
  b.AutoScaleY = AutoScaleY;
  b.ManualStepX = ManualStepX;
  b.ManualStepY = ManualStepY;
  b.ManualScaleX = ManualScaleX;
  b.ManualScaleY = ManualScaleY;
  b.BackColor = fBackColor;
  b.FontColor = fFontColor;
  b.FontSize = fFontSize;
  b.GridStyleSolid = fGridStyleSolid;
  b.OfsLeft = fOfsLeft;
  b.OfsTop = fOfsTop;
  b.OfsRight = fOfsRight;
  b.OfsBottom = fOfsBottom;
  b.GraphsWidth = fGraphsWidth;
  b.SelectedWidth = fSelectedWidth;
  b.LegendX = LegendX;
  b.LegendY = LegendY;
  b.LegendSize = LegendSize;
  return b;
}

// Writes a record's settings into the window. The abscissa index is not taken here;
// SetAbscissaIndex sets it. The side is set before the list's size, because the size is measured
// along the side's direction.
void TQWVarGraphs::ApplyBlock(const TGraphWindowBlock& b) {
  BeginUpdate();
  setGeometry(b.Left, b.Top, b.Width, b.Height);
  SetGraphCaption(b.GraphCaption);
  SetAlign(b.Align);
  SetContainerSize(b.ContainerSize);
  fNetVisible = b.NetVisible;
  SetDimMarkOrdinate(b.DimMarkOrdinate);
  SetDimMarkAbscissa(b.DimMarkAbscissa);
  AdditionalGrid = b.AdditionalGrid;
  ScaleFactors = b.ScaleFactors;
  AutoStepX = b.AutoStepX;
  AutoStepY = b.AutoStepY;
  AutoScaleX = b.AutoScaleX;
  AutoScaleY = b.AutoScaleY;
  ManualStepX = b.ManualStepX;
  ManualStepY = b.ManualStepY;
  ManualScaleX = b.ManualScaleX;
  ManualScaleY = b.ManualScaleY;
  fBackColor = b.BackColor;
  fFontColor = b.FontColor;
  fFontSize = b.FontSize;
  fGridStyleSolid = b.GridStyleSolid;
  fOfsLeft = b.OfsLeft;
  fOfsTop = b.OfsTop;
  fOfsRight = b.OfsRight;
  fOfsBottom = b.OfsBottom;
  SetGraphsWidth(b.GraphsWidth);
  SetSelectedWidth(b.SelectedWidth);
  LegendX = b.LegendX;
  LegendY = b.LegendY;
  LegendSize = b.LegendSize;
  ApplyBlockRanges(b, *XAxis, *YAxis);
  MarkStale();
  EndUpDate();
}

// A static window leaves nothing in the control file. SaveParameters below writes static windows
// too and passes false in place of true to the writer.
void TQWVarGraphs::Save(std::vector<std::string>& lines) {
  if (fStatic) return;
  WriteGraphWindowLines(MakeBlock(), true, ScreenFactorX, ScreenFactorY, lines);
  WriteGraphWindowVars(fVars, lines);
}

void TQWVarGraphs::SaveParameters(std::vector<std::string>& lines) {
  WriteGraphWindowLines(MakeBlock(), false, ScreenFactorX, ScreenFactorY, lines);
  WriteGraphWindowVars(fVars, lines);
}

// Reads a window from its text. The parameters collect in fBlock and reach the window together in
// ApplyBlock once the text is done, so the window is not redrawn half set. The result is the
// reader's verdict, and skipped receives what could not be taken.
bool TQWVarGraphs::ReadBlock(const std::string& text, std::vector<std::string>* skipped) {
  // Starting from the present state lets a parameter that the text omits keep its value. The four
  // range flags start false, to tell ranges named in the text from those carried over.
  fBlock = MakeBlock();
  fBlock.MinXRead = fBlock.MaxXRead = fBlock.MinYRead = fBlock.MaxYRead = false;
  BeginUpdate();
  TGrWindowReadDriver driver(this);
  TReadUtil r = TReadUtil::CreateFromString(text);
  std::string c;
  ReadNextCommand(r, c);  // the opening "with graphwindow"
  driver.ReadClassParameters(r, c);
  // a block read by itself ends with its text: a "with" block that it does
  // not hold stopped the reading early, and what follows is not read
  if (!r.FlagEnd) {
    std::string next;
    ReadNextCommand(r, next);
    next = Trim(next);
    if (!r.FlagEnd && !next.empty()) {
      driver.Skipped.push_back("the text from \"" + next + "\" on");
      ReportReadError(3, next);
      r.MarkPartial(next);
    }
  }
  ApplyBlock(fBlock);
  if (skipped) *skipped = driver.Skipped;
  EndUpDate();
  return r.ReadOK();
}

bool TQWVarGraphs::ReadWindowParameter(const std::string& key, const std::string& value, int32_t& errorCode) {
  return ReadGraphWindowParameter(fBlock, key, value, errorCode, ScreenFactorX, ScreenFactorY);
}

// Ownership leaves the unique_ptr here: the window holds the plain pointer and deletes the
// variable itself.
void TQWVarGraphs::AddGraphVar(std::unique_ptr<TCustomGraphVar> v) {
  // the stored colour stays
  AddGraphVar(v.release(), false);
}

// Index 1 is the first variable, fVars[0]. The value 0 and an index outside the list both mean
// time.
void TQWVarGraphs::SetAbscissaIndex(int32_t index) {
  SetAbscissaVar(index >= 1 && index <= VarCount() ? fVars[static_cast<size_t>(index) - 1] : nullptr);
}

std::unique_ptr<TReadWriteElement> TQWVarGraphs::MakeVariableData(TReadWriteElement* owner) {
  return std::make_unique<TVariableInfo>(owner);
}

void TQWVarGraphs::PrepareVariable(TCustomGraphVar& v) {
  if (OnPrepareVariable) OnPrepareVariable(v);
}

// Checks a variable against the loaded model. Without a descriptor, or with no subsystem to
// compare with, it is let through unchecked. When it is refused, why holds the message that the
// user has seen.
bool TQWVarGraphs::VariableFits(TCustomGraphVar& v, std::string& why) {
  TVariableInfo* d = VariableDescriptor(v.Data());
  if (!d || OwnRunData().State.SubsystemCount() == 0) return true;
  // the check finds the named elements and sets their numbers
  if (d->CompatibleWithCurrentObject(true) != TVarWhatDo::vwdIgnore) return true;
  // An empty element name means that the variable itself is reported by identifier and comment;
  // otherwise the message names the element that was not found.
  const std::string name = Trim(d->ElementName);
  why = name.empty() ? FormatOneArg(FormatOneArg(GetResText(kMsgVariableRemoved), d->v_ident), d->v_comment)
                     : FormatOneArg(FormatOneArg(GetResText(kMsgElementNotFound), d->v_ident), name);
  AppMessageDlg(why, mtWarning, mbOK);
  return false;
}

// Switching the mode on renames the commands, shows the CSV entry and sets the legend size and the
// width setting. Switching it off only brings back the duplicate button and hides the wellbore
// one.
void TQWVarGraphs::SetStrovaMode(bool Value) {
  TQWCurvesGraphs::SetStrovaMode(Value);
  if (btnDuplicate) btnDuplicate->setVisible(!Value);
  if (!Value) {
    if (tbWellboreIntervals) tbWellboreIntervals->hide();
    return;
  }
  if (fVarsList) fVarsList->SetStrovaMode(true);
  if (tbFullView) tbFullView->setToolTip("Set full view");
  if (btnDuplicateWithPlots) btnDuplicateWithPlots->setToolTip("Show in separate window");
  if (tbParameters) tbParameters->setToolTip("Options");
  if (miSaveToCSVFile) miSaveToCSVFile->setVisible(true);
  const std::pair<QAction*, const char*> captions[] = {
      {miParameters, "Options"},
      {miShow100Percent, "Show all"},
      {miShowInterval, "Show according the ruler pointers"},
      {miCopyToClipBoard, "Copy to clipboard"},
      {miPrintGraphs, "Print..."},
      {miLockPanelTools, "Fix tool panel"},
      {miShowLiner, "Show ruler"},
      {miShowOrdinateValue, "Show ordinate value"},
  };
  for (const auto& [action, text] : captions)
    if (action) action->setText(text);
  LegendSize = 8;
  fUsePlotsWidthSettings = true;
  MarkStale();
  RefreshGraphs();
}

void TQWVarGraphs::SetEnableHintsOutput(bool B) {
  fEnabledHintsOutput = B;
  if (miShowOrdinateValue) miShowOrdinateValue->setVisible(B);
}

void TQWVarGraphs::SetWellboreIntervals(bool B) {
  if (B != fWellboreIntervals) {
    fWellboreIntervals = B;
    if (OnWellboreIntervals) OnWellboreIntervals(this);
  }
  // The button is checkable and toggles by itself when clicked, so its state is set from the flag
  // at each call, even when nothing changed.
  if (tbWellboreIntervals) tbWellboreIntervals->setChecked(fWellboreIntervals);
}

// The list's export takes the selected variables first, so all are selected for the time of the
// call. The outer update keeps the passing selection off the plot.
bool TQWVarGraphs::miSaveToCSVFileClick() {
  // every curve goes to the table; the selection comes back afterwards
  BeginUpdate();
  std::vector<bool> was;
  for (TCustomGraphVar* v : fVars) was.push_back(v->Selected());
  for (TCustomGraphVar* v : fVars) SetVarSelected(v, true);
  bool done = false;
  try {
    done = fVarsList->miCopyToCSVFileClick();
  } catch (...) {
    // The selection and the update count must be put right before the exception goes on, or the
    // plot would stay held back. The size test covers a list that changed while the dialog was
    // open.
    for (size_t i = 0; i < fVars.size() && i < was.size(); ++i) SetVarSelected(fVars[i], was[i]);
    EndUpDate();
    throw;
  }
  for (size_t i = 0; i < fVars.size() && i < was.size(); ++i) SetVarSelected(fVars[i], was[i]);
  EndUpDate();
  return done;
}

// Only the kind of dialog is chosen here. A derived window makes its own and uses the same
// RunSettings.
bool TQWVarGraphs::ModifyGraphFieldActionExecute() {
  TGeneralGrParamFrm dlg(this);
  return RunSettings(dlg);
}

// Fills the dialog, runs it and reads it back; a cancelled dialog changes nothing. The abscissa is
// remembered beforehand, because reading the form may replace it and the old x range would not
// suit the new values.
bool TQWVarGraphs::RunSettings(TGeneralGrParamFrm& dlg) {
  InitParamForm(dlg);
  dlg.SetStrovaMode(StrovaMode());
  TGraphCurve* abscissa = fAbscissa;
  if (dlg.exec() != QDialog::Accepted) return false;
  // ReadParamForm sets this flag when an axis changes its scale, so it has to be cleared just
  // before.
  fSettingsNeedFullView = false;
  ReadParamForm(dlg);
  // another abscissa or another axis scale: the view fits the data anew
  if (fAbscissa != abscissa || fSettingsNeedFullView) SetFullView();
  RefreshGraphs();
  return true;
}

void TQWVarGraphs::InitParamForm(TGeneralGrParamFrm& AForm) {
  AForm.InitParamForm(*this);
  AForm.cbLogarithmicX->setChecked(fLogarithmicEnabled && XAxis->LogarithmicScale);
  AForm.cbLogarithmicY->setChecked(fLogarithmicEnabled && YAxis->LogarithmicScale);
  AForm.cbLogarithmicX->setEnabled(fLogarithmicEnabled);
  AForm.cbLogarithmicY->setEnabled(fLogarithmicEnabled);
  AForm.seGraphsWidth->setValue(GraphsWidth());
  AForm.seSelectedWidth->setValue(SelectedWidth());
  AForm.cbFilter->setChecked(UseFilter());
  // Fifteen significant digits bring a decimal limit typed by the user back as it was typed,
  // without a tail such as 0.10000000000000001.
  AForm.ceFilter_Min->setText(QString::number(Filter_Min(), 'g', 15));
  AForm.ceFilter_Max->setText(QString::number(Filter_Max(), 'g', 15));
}

// The flags of the logarithmic scale are remembered and put back after the general part, which
// takes the window and may set them. After that, only a window that offers logarithmic axes
// follows the boxes.
void TQWVarGraphs::ReadParamForm(TGeneralGrParamFrm& AForm) {
  BeginUpdate();
  const bool logX = XAxis->LogarithmicScale, logY = YAxis->LogarithmicScale;
  AForm.ReadParamForm(*this);
  // the axes' scales change only where the dialog offers them
  XAxis->LogarithmicScale = logX;
  YAxis->LogarithmicScale = logY;
  if (fLogarithmicEnabled) {
    // The box differs from the old flag here, so the opposite of the old flag is the box's state.
    if (AForm.cbLogarithmicX->isChecked() != logX) {
      XAxis->LogarithmicScale = !logX;
      fSettingsNeedFullView = true;
    }
    if (AForm.cbLogarithmicY->isChecked() != logY) {
      YAxis->LogarithmicScale = !logY;
      fSettingsNeedFullView = true;
    }
  }
  SetGraphsWidth(AForm.seGraphsWidth->value());
  SetSelectedWidth(AForm.seSelectedWidth->value());
  // the dialog let no interval upside down or unreadable through
  bool okMin = false, okMax = false;
  const double mn = AForm.ceFilter_Min->text().toDouble(&okMin);
  const double mx = AForm.ceFilter_Max->text().toDouble(&okMax);
  // Both limits have to be readable; if one is not, the old pair stays, so a new end is not joined
  // to an old one.
  if (okMin && okMax) {
    SetFilter_Min(mn);
    SetFilter_Max(mx);
  }
  SetUseFilter(AForm.cbFilter->isChecked());
  EndUpDate();
}

// ---------------------------------------------------------------- drag-and-drop window

TQWDragDropGraphs::TQWDragDropGraphs(QWidget* parent) : TQWVarGraphs(parent) {
  setObjectName("TQWDragDropGraphs");
  // the plot and the list take drops; their drag events come here
  for (QWidget* w : {static_cast<QWidget*>(fPaintBox), static_cast<QWidget*>(fVarsList->ListViewVars()),
                     fVarsList->ListViewVars()->viewport()}) {
    w->setAcceptDrops(true);
    w->installEventFilter(this);
  }
}

// The base class deletes the variables after this body, so the receiver still finds the window
// complete.
TQWDragDropGraphs::~TQWDragDropGraphs() {
  if (OnDestroyWindow) OnDestroyWindow(this);
}

bool TQWDragDropGraphs::IsDropTarget(QObject* o) const {
  return o == fPaintBox || o == fVarsList->ListViewVars() || o == fVarsList->ListViewVars()->viewport();
}

// An item can be dropped when it is a variable and its targets include the graph window's bit. A
// null item fails the cast and gives false.
bool TQWDragDropGraphs::DroppableHere(const TObject* item) {
  auto* v = dynamic_cast<const TCustomVariable*>(item);
  return v && (v->GetAvailDropTargets() & dtGRAPHIC_WINDOW) != 0;
}

// Decides whether a drag may be dropped: not on a static window and not on the widget it started
// from. One item that is new here is enough. An item that is not a TCustomGraphVar casts to null,
// which IndexOf does not find, so it counts as new.
bool TQWDragDropGraphs::ObjectDragOver(QObject* Sender, const TQWCustomDragObject* Source) const {
  if (fStatic || !Source) return false;
  // the list's viewport stands for the list
  if (Sender == fVarsList->ListViewVars()->viewport()) Sender = fVarsList->ListViewVars();
  if (Sender == Source->Sender) return false;
  for (TObject* item : Source->Items)
    if (DroppableHere(item) && IndexOf(dynamic_cast<const TCustomGraphVar*>(item)) < 0) return true;
  return false;
}

bool TQWDragDropGraphs::ObjectDragDrop(QObject* Sender, TQWCustomDragObject* Source) {
  if (fStatic || !Source) return false;
  if (Sender == fVarsList->ListViewVars()->viewport()) Sender = fVarsList->ListViewVars();
  if (Sender == Source->Sender) return false;
  // Override cursors stack up, so each needs its restore. The code below therefore has no return
  // before the end.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QApplication::processEvents();
  BeginUpdate();
  bool added = false;
  // the items are copied first: the source may change while the copies are made
  const std::vector<TObject*> items = Source->Items;
  for (TObject* item : items) {
    if (!DroppableHere(item)) continue;
    if (Source->OnDragDrop) Source->OnDragDrop(*Source, this);
    AddVariableFromDrop(*dynamic_cast<const TCustomVariable*>(item));
    added = true;
  }
  // After new curves the view is fitted to the data unless the visible region is fixed. A y range
  // from -10 to 100 becomes -10.2 to 102; an end at 0 gets no margin.
  if (added && !fFixedVisibleRegion) {
    double x0, x1, y0, y1;
    bool sx = false, sy = false;
    GetFullView(x0, x1, y0, y1, sx, sy);
    if (sx) XAxis->SetRanges(x0, x1, true);
    // 2 % of each end's size outside
    if (sy) YAxis->SetRanges(y0 - 0.02 * std::fabs(y0), y1 + 0.02 * std::fabs(y1), true);
    MarkStale();
  }
  EndUpDate();
  QApplication::restoreOverrideCursor();
  return added;
}

// The window adds copies, so the dropped variable stays with its source. One with 3 stored files
// gives three curves, each copied by its file index; otherwise -1 is passed and one curve is made.
void TQWDragDropGraphs::AddVariableFromDrop(const TCustomVariable& CustomVariable) {
  // a variable of stored result files: one curve per file
  if (CustomVariable.FileMode()) {
    for (int32_t i = 0; i < CustomVariable.Count(); ++i) {
      auto* v = new TCustomGraphVar;
      v->Assign(CustomVariable, i);
      AddGraphVar(v, true);
    }
    return;
  }
  auto* v = new TCustomGraphVar;
  v->Assign(CustomVariable, -1);
  AddGraphVar(v, true);
}

// A drag event that has been handled stops here. Others go on to the base class, which needs them
// for the double click on the ruler.
bool TQWDragDropGraphs::eventFilter(QObject* o, QEvent* e) {
  if (IsDropTarget(o) && DispatchDragEvent(
                             e, [this, o](const TQWCustomDragObject* d) { return ObjectDragOver(o, d); },
                             [this, o](TQWCustomDragObject* d) { return ObjectDragDrop(o, d); }))
    return true;
  return TQWVarGraphs::eventFilter(o, e);
}

// ---------------------------------------------------------------- filtering window

TQWFilterGraphs::TQWFilterGraphs(QWidget* parent) : TQWDragDropGraphs(parent), Filter(ReadWindowFilterDefaults()) {
  setObjectName("TQWFilterGraphs");
  QMenu* m = fVarsList->pmVarList();
  miFiltering = new QAction(QString::fromStdString(GetResText(119)), fVarsList);
  miFiltering->setObjectName("miFiltering");
  miFiltering->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  // pmVarListPopup enables actions with this value only while rows are selected.
  miFiltering->setData(160976);
  const auto acts = m->actions();
  // Goes in front of the eighth entry; with a shorter menu the null makes insertAction append it.
  m->insertAction(acts.size() > 7 ? acts[7] : nullptr, miFiltering);
  fVarsList->ListViewVars()->addAction(miFiltering);  // Ctrl+F on the list
  miFiltering->setShortcutContext(Qt::WidgetShortcut);
  connect(miFiltering, &QAction::triggered, this, [this] { DoFiltering(); });
  // the colour scheme, hidden
  btnColorScheme = new QToolButton(PanelTools);
  btnColorScheme->setObjectName("btnColorScheme");
  btnColorScheme->setText("C");
  auto* tools = static_cast<QHBoxLayout*>(PanelTools->layout());
  tools->insertWidget(tools->count() - 1, btnColorScheme);
  btnColorScheme->hide();
  connect(btnColorScheme, &QToolButton::clicked, this, [this] { ColorScheme(); });
}

// Adds a filtered copy of each selected variable and leaves the originals as they are. An unusable
// band is reported and nothing is added.
void TQWFilterGraphs::DoFiltering() {
  // parameters read from a window file pass no dialog: an upside-down band
  // would cut every curve to nothing
  if (BandIsUpsideDown(Filter.FilterType, Filter.LowFreq, Filter.HighFreq)) {
    AppMessageDlg(GetResText(28), mtError, mbOK);
    return;
  }
  BeginUpdate();
  const int n = VarCount();  // the copies added below are not filtered again
  const std::string prefix = GetResText(120);
  // The values of the abscissa variable are handed to the filter along with the curve; null means
  // that time is the abscissa.
  const TSingleArray* abscissaY = fAbscissa ? fAbscissa->YArrayPtr() : nullptr;
  for (int i = 0; i < n; ++i) {
    TCustomGraphVar* v = GetVar(i);
    if (!v->Selected()) continue;
    auto f = MakeFilteredVariable(*v, Filter, abscissaY, prefix, dtGRAPHIC_WINDOW);
    // A variable that cannot be filtered gives null and is skipped. release hands the copy over to
    // the window.
    if (f) TQWVarGraphs::AddGraphVar(f.release(), true);
  }
  EndUpDate();
}

bool TQWFilterGraphs::ModifyGraphFieldActionExecute() {
  TFilterGrParamFrm dlg(this);
  return RunSettings(dlg);
}

void TQWFilterGraphs::InitParamForm(TGeneralGrParamFrm& AForm) {
  TQWVarGraphs::InitParamForm(AForm);
  // The dialog is tested for its type, so a plain settings form without the filter page works here
  // too.
  if (auto* f = dynamic_cast<TFilterGrParamFrm*>(&AForm)) f->InitFilterPage(Filter);
}

void TQWFilterGraphs::ReadParamForm(TGeneralGrParamFrm& AForm) {
  TQWVarGraphs::ReadParamForm(AForm);
  if (auto* f = dynamic_cast<TFilterGrParamFrm*>(&AForm)) f->ReadFilterPage(Filter);
}

// Takes settings only from another filtering window; for a source of another kind nothing is
// copied, not even the common part.
void TQWFilterGraphs::AssignGr(const TQWCustomGraphs* aSource, bool AWithPlots) {
  auto* S = dynamic_cast<const TQWFilterGraphs*>(aSource);
  if (!S) return;
  TQWDragDropGraphs::AssignGr(aSource, AWithPlots);
  Filter = S->Filter;
  fBlock.AbscissaInd = S->fBlock.AbscissaInd;
}

TQWVarGraphs* TQWFilterGraphs::Duplicate(bool withPlots) {
  // a window of the simulation comes from its window factory
  auto& list = GraphWindows();
  TQWFilterGraphs* w = nullptr;
  // Only a window found in the simulation's list gets its copy from the factory. Elsewhere the
  // copy is a child window that frees itself when closed.
  if (std::find(list.begin(), list.end(), this) != list.end()) {
    w = NewGraphWindow();
  } else {
    w = new TQWFilterGraphs(this);
    w->setWindowFlag(Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
  }
  w->AssignGr(this, withPlots);
  w->show();
  return w;
}

void TQWFilterGraphs::ColorScheme() {
  ApplyColorScheme(fVars);
  // The rows show the colours as icons, so each is renewed after the colours have changed.
  for (TCustomGraphVar* v : fVars) fVarsList->UpdateItem(v);
  MarkStale();
  RefreshGraphs();
}

// Adds the filter's parameters to the common record, so that saving and reading a window carries
// them along.
TGraphWindowBlock TQWFilterGraphs::MakeBlock() const {
  TGraphWindowBlock b = TQWVarGraphs::MakeBlock();
  b.Filter = Filter;
  return b;
}

// ReadBlock comes here through the virtual call, so the filter read from the text takes effect
// together with the window's other settings.
void TQWFilterGraphs::ApplyBlock(const TGraphWindowBlock& b) {
  Filter = b.Filter;
  TQWVarGraphs::ApplyBlock(b);
}

}  // namespace qw
