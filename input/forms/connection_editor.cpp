/*
 * Lists external elements of the edited model and ties them to points of its bodies. ExtList and
 * the rows of the list widget run in parallel, so an index is valid for both. A point arrives from
 * the popup menu or from the animation window and ends in AssignPoint, which makes or reuses a
 * connection in the model's ConnList; unticking a row takes the connection out again.
 * PointChoiceMode holds off row selection while a point is being chosen, and fFilling keeps ticks
 * set by code from being handled as the user's.
 */
#include "input/forms/connection_editor.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QToolTip>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "foundation/messages.h"
#include "input/forms/form_util.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/wizard_form.h"
#include "modeltext/error_code_messages.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/expression_checks.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/subsystems.h"
#include "model/two_body_element.h"
#include "model/undo.h"

namespace qw {

using forms::QStr;

namespace {

constexpr int32_t kCeMsgNotConstant = 870;

// Tries the text as a constant expression in the given model. InputError is cleared afterwards
// because a failed trial is an answer here, not an error in the user's input.
bool CeIsConstant(const std::string& text, TQWCustomObject* model) {
  int32_t pos = 0;
  const bool ok = VerifyExpression(text, etConstant, model, false, pos);
  InputError = false;
  return ok;
}

}  // namespace

TConnectionForm::TConnectionForm(TWizardForm* Wizard) : TDataForm(Wizard) {
  setObjectName("ConnectionForm");
  DrawObjectType = awtObject;
  auto* l = new QVBoxLayout(PanelData);
  l->setContentsMargins(2, 2, 2, 2);
  ExtElementList = new QListWidget(PanelData);
  ExtElementList->setObjectName("ExtElementList");
  // Without tracking, move events come only while a mouse button is held, and the row tips would
  // not follow the pointer.
  ExtElementList->setMouseTracking(true);
  // Two filters are needed: keys reach the list itself, while mouse and context menu events reach
  // its viewport.
  ExtElementList->installEventFilter(this);
  ExtElementList->viewport()->installEventFilter(this);
  l->addWidget(ExtElementList);
  puConnection = new QMenu(this);
  puConnection->setObjectName("puConnection");
  itAssignPoint = puConnection->addAction("Assign a point");
  itAssignPoint->setObjectName("itAssignPoint");
  itAssignPoint->setData(0);
  miAssignToAll = puConnection->addAction("Assign to all");
  miAssignToAll->setObjectName("miAssignToAll");
  miAssignToAll->setData(1);
  connect(itAssignPoint, &QAction::triggered, this, [this] { itAssignPointClick(false); });
  connect(miAssignToAll, &QAction::triggered, this, [this] { itAssignPointClick(true); });
  connect(ExtElementList, &QListWidget::currentRowChanged, this, [this](int) { ExtElementListClick(); });
  // This signal also fires when code changes a row's text or tick, hence the fFilling test.
  connect(ExtElementList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!fFilling) ExtElementListClickCheck(ExtElementList->row(item));
  });
  connect(ExtElementList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { itAssignPointClick(false); });
  // Set before BuildRows, which reads the model from it.
  fData = Wizard ? Wizard->fWizardProject : nullptr;
  BuildRows();
  if (TInpAnimationWindow* w = Wizard ? Wizard->InputWindow() : nullptr)
    w->OnSelectPoint = [this](TBasicElement* P) { PointPicked(P); };
}

// The callbacks capture this form, so they are removed from the elements and the input window
// before it goes. The elements in ExtList must still be alive at this point.
TConnectionForm::~TConnectionForm() {
  for (TBiLinkElement* e : ExtList)
    if (e) {
      e->FOnSelect = nullptr;
      e->SetSelected(false);
    }
  if (TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr) w->OnSelectPoint = nullptr;
  // Deleting a child takes it out of its Qt parent, so the base class does not free the menu a
  // second time.
  delete ElemListForm;
}

// Fills ExtList and the rows afresh from the model. The former elements lose their callback first,
// since some of them may not be listed again.
void TConnectionForm::BuildRows() {
  auto* m = dynamic_cast<TQWMBSObject*>(fData);
  const forms::TFlagGuard filling(fFilling);
  ExtElementList->clear();
  for (TBiLinkElement* e : ExtList)
    if (e) e->FOnSelect = nullptr;
  ExtList.clear();
  OldItemIndex = -1;
  if (!m) return;
  const int32_t n = m->ElementCount(etExternal, true, true);
  for (int32_t j = 0; j < n; ++j) {
    auto* e = dynamic_cast<TBiLinkElement*>(m->GetElement(j, etExternal, true));
    if (!e) continue;
    // tied to a body of its own (not through a connection): not listed
    const bool attached = e->GetBody1() && e->GetBody2() && e->GetBody2() != ExternalBody.get();
    // An element with two bodies stays listed when the model holds a connection for it, because
    // that tie can be undone here.
    if (attached && IndexOfConnection(e) < 0) continue;
    // the model's own elements have no enclosing model here
    if (e->GetElOwner() == m) continue;
    // The element and its row are appended together, which keeps the indexes equal; elements
    // skipped above enter neither.
    ExtList.push_back(e);
    auto* item = new QListWidgetItem(RowText(e), ExtElementList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(e->fExtConnectionPoint ? Qt::Checked : Qt::Unchecked);
    // an element clicked in the view selects its row
    e->FOnSelect = [this](TBasicElement* el) { SelectByMouse(el); };
  }
}

void TConnectionForm::SelectByMouse(TBasicElement* Element) {
  if (PointChoiceMode) return;
  const auto at = std::find(ExtList.begin(), ExtList.end(), Element);
  if (at == ExtList.end()) return;
  const int row = static_cast<int>(at - ExtList.begin());
  if (row == SelectedItem) return;
  // Changing the row already runs ExtElementListClick through the signal, and the second call then
  // stops at its SelectedItem test. The direct call matters when the row was current already and
  // no signal comes.
  ExtElementList->setCurrentRow(row);
  ExtElementListClick();
}

// Finds the row by height alone, so the space to the right of a short text counts as well.
void TConnectionForm::ExtElementListMouseMove(const QPoint& At) {
  int row = -1;
  for (int i = 0; i < ExtElementList->count() && row < 0; ++i) {
    const QRect r = ExtElementList->visualItemRect(ExtElementList->item(i));
    if (At.y() > r.top() && At.y() <= r.bottom()) row = i;
  }
  if (row < 0) {
    ExtElementList->setToolTip(QString());
    QToolTip::hideText();
    // Forgetting the row lets its tip be set again when the pointer comes back to it.
    OldItemIndex = -1;
    return;
  }
  // While the pointer stays on one row, its tip is left alone instead of being hidden on every
  // move.
  if (row == OldItemIndex) return;
  QToolTip::hideText();
  OldItemIndex = row;
  ExtElementList->setToolTip(ExtElementList->item(row)->text());
}

// Gives the element's full name, or its own name when the full one is empty. A tied element is
// followed by "-->", the body's name and the point; the body's name stays empty when there is no
// model or body.
QString TConnectionForm::RowText(TBiLinkElement* Element) const {
  auto* m = dynamic_cast<TQWMBSObject*>(fData);
  std::string full;
  if (m) m->GetElementFullName(Element, false, full);
  if (full.empty()) full = Element->GetName();
  if (TQW3DPoint* p = Element->fExtConnectionPoint) {
    TBody* b = p->ParentBody();
    full += "-->" + (m && b ? m->GetBodyFullName(b) : std::string()) + " " + p->StringPoint();
  }
  return QStr(full);
}

// Searches by element pointer and skips entries that are not a TConnection. The result is -1
// without a model as well as without a match.
int32_t TConnectionForm::IndexOfConnection(TBiLinkElement* Element) const {
  auto* m = dynamic_cast<TQWMBSObject*>(fData);
  if (!m) return -1;
  for (int32_t i = 0; i < m->ConnList.Count(); ++i)
    if (auto* c = dynamic_cast<TConnection*>(m->ConnList[i]); c && c->fElement == Element) return i;
  return -1;
}

// Brings ticks and texts up to date for the rows already there; adding or dropping rows is the
// work of BuildRows.
void TConnectionForm::RefreshConnections() {
  const forms::TFlagGuard filling(fFilling);
  for (size_t k = 0; k < ExtList.size() && static_cast<int>(k) < ExtElementList->count(); ++k) {
    QListWidgetItem* item = ExtElementList->item(static_cast<int>(k));
    item->setCheckState(ExtList[k]->fExtConnectionPoint ? Qt::Checked : Qt::Unchecked);
    item->setText(RowText(ExtList[k]));
  }
}

void TConnectionForm::ExtElementListClick() {
  if (PointChoiceMode) return;
  const int row = ExtElementList->currentRow();
  if (row < 0 || row == SelectedItem || row >= static_cast<int>(ExtList.size())) return;
  // The former element is released before the new one is marked, so this form keeps one element
  // selected at a time.
  if (SelectedItem >= 0 && SelectedItem < static_cast<int>(ExtList.size())) ExtList[SelectedItem]->SetSelected(false);
  SelectedItem = row;
  ExtList[static_cast<size_t>(row)]->SetSelected(true);
  if (fWizardForm) fWizardForm->RepaintAnimation();
}

// Ties Element to Point, reusing the element's connection if it has one. False means that nothing
// was changed: an argument or the model is missing, or the user declined the replacement of
// coordinates.
bool TConnectionForm::AssignPoint(TBiLinkElement* Element, TQW3DPoint* Point) {
  auto* m = dynamic_cast<TQWMBSObject*>(fData);
  if (!m || !Element || !Point) return false;
  std::array<std::string, 3> remembered;
  bool replaced = false;
  // These two kinds need constant coordinates. If the user agrees, the point's expressions are
  // swapped for their present values while the connection is made and put back at the end.
  if (Element->BasicElementType == etJoint || Element->BasicElementType == etAFrc) {
    std::string failing;
    for (int k = 1; k <= 3; ++k)
      if (!CeIsConstant(Point->GetCoordExpression(k), Point->GetElOwner())) failing += " " + Point->GetCoordExpression(k);
    if (!failing.empty()) {
      if (AppMessageDlg(FormatOneString(GetResText(kCeMsgNotConstant), failing), mtConfirmation, mbYes | mbCancel) !=
          mrYes)
        return false;
      // The values are read before the first replacement, so they come from the original
      // expressions. All three are replaced even if only one was not constant; an expression worth
      // 1/3 becomes "0.333333".
      const TVector3 v = Point->Value();
      for (int k = 1; k <= 3; ++k) {
        remembered[static_cast<size_t>(k - 1)] = Point->GetCoordExpression(k);
        char b[40];
        std::snprintf(b, sizeof b, "%.6g", v(k));
        Point->SetCoordExpression(k, b);
      }
      replaced = true;
    }
  }
  TConnection* conn = nullptr;
  const int32_t at = IndexOfConnection(Element);
  if (at >= 0) {
    conn = dynamic_cast<TConnection*>(m->ConnList[at]);
  } else {
    auto c = std::make_unique<TConnection>(m);
    conn = c.get();
    m->ConnList.Add(std::move(c));
    conn->SetElement(Element);
    if (fWizardForm) {
      // The new connection is recorded after it has its element and its place in the list.
      fWizardForm->AddModifyEvent(meAdd, conn, nullptr);
      fWizardForm->ObjectDataModified(true);
    }
  }
  conn->SetPoint(Point);
  // The element is tied to the point held by the connection, not to the Point passed in, so
  // SetPoint has to come first.
  Element->SetExtConnectionPoint(conn->fPoint.get());
  for (size_t k = 0; k < ExtList.size(); ++k)
    if (ExtList[k] == Element) {
      const forms::TFlagGuard filling(fFilling);
      QListWidgetItem* item = ExtElementList->item(static_cast<int>(k));
      item->setCheckState(Qt::Checked);
      TBody* b = Point->ParentBody();
      std::string full;
      m->GetElementFullName(Element, false, full);
      item->setText(QStr(full + "-->" + (b ? m->GetBodyFullName(b) : std::string()) + " " + Point->GetComments() +
                         Point->StringPoint()));
    }
  m->TreeModified = true;
  Element->Refresh();
  m->SetModified(true);
  // Restored only after the connection is set and the element refreshed, so both steps have worked
  // with the numbers.
  if (replaced)
    for (int k = 1; k <= 3; ++k) Point->SetCoordExpression(k, remembered[static_cast<size_t>(k - 1)]);
  if (fWizardForm) fWizardForm->RepaintAnimation();
  return true;
}

// Used by the menu and by the animation window. Objects that are not points are ignored, and so is
// a pick made while no row is current.
void TConnectionForm::PointPicked(TBasicElement* Obj) {
  auto* p = dynamic_cast<TQW3DPoint*>(Obj);
  const int row = ExtElementList->currentRow();
  if (!p || row < 0 || row >= static_cast<int>(ExtList.size())) return;
  AssignPoint(ExtList[static_cast<size_t>(row)], p);
}

void TConnectionForm::PickerChoice(TBasicElement* Obj) {
  auto* p = dynamic_cast<TQW3DPoint*>(Obj);
  if (p) {
    // Rows already ticked keep their points. The first refusal, such as Cancel at the question
    // about coordinates, ends the run, while the rows tied before it stay tied.
    if (AssignToAllMode) {
      for (size_t k = 0; k < ExtList.size(); ++k)
        if (ExtElementList->item(static_cast<int>(k))->checkState() != Qt::Checked)
          if (!AssignPoint(ExtList[k], p)) break;
    } else {
      PointPicked(p);
    }
  }
  if (ElemListForm) ElemListForm->close();
  PointChoiceMode = false;
}

// Offers the points of the model's bodies in a menu, one submenu per body. The call returns while
// the menu is still open; the choice arrives later in PickerChoice, which reads AssignToAllMode.
void TConnectionForm::itAssignPointClick(bool ToAll) {
  auto* m = dynamic_cast<TQWMBSObject*>(fData);
  if (!m) return;
  AssignToAllMode = ToAll;
  delete ElemListForm;
  ElemListForm = new QMenu(this);
  ElemListForm->setObjectName("ElemListForm");
  // the model's body points by body
  for (int32_t i = 0; i < m->BodyList.Count(); ++i) {
    TBody* b = m->BodyList[i];
    if (!b || b->Points.Count() == 0) continue;
    QMenu* sub = ElemListForm->addMenu(QStr(m->GetBodyFullName(b)));
    for (int32_t k = 0; k < b->Points.Count(); ++k) {
      TQW3DPoint* p = b->Points[k];
      QAction* a = sub->addAction(QStr(p->GetName().empty() ? p->StringPoint() : p->GetName()));
      // Converted to TBasicElement* before it becomes void*, because the handler casts back to
      // exactly that type; another type here could give a wrong address.
      a->setData(QVariant::fromValue(static_cast<void*>(static_cast<TBasicElement*>(p))));
    }
  }
  connect(ElemListForm, &QMenu::triggered, this,
          [this](QAction* a) { PickerChoice(static_cast<TBasicElement*>(a->data().value<void*>())); });
  // A menu dismissed without a choice must end the mode too, or rows could no longer be selected.
  connect(ElemListForm, &QMenu::aboutToHide, this, [this] { PointChoiceMode = false; });
  // Set before popup, which does not wait for the user.
  PointChoiceMode = true;
  ElemListForm->popup(ExtElementList->mapToGlobal(QPoint(0, 0)));
}

void TConnectionForm::ExtElementListClickCheck(int Row) {
  auto* m = dynamic_cast<TQWMBSObject*>(fData);
  if (!m || Row < 0 || Row >= static_cast<int>(ExtList.size())) return;
  TBiLinkElement* e = ExtList[static_cast<size_t>(Row)];
  QListWidgetItem* item = ExtElementList->item(Row);
  // Ticking a row without a point is undone at once, and the flag keeps that from calling this
  // method again.
  if (!e->fExtConnectionPoint) {
    // a point is assigned through the picker only
    const forms::TFlagGuard filling(fFilling);
    item->setCheckState(Qt::Unchecked);
    return;
  }
  // The element has its point and the tick agrees, so there is nothing to undo. Past this line the
  // user has removed the tick.
  if (item->checkState() == Qt::Checked) return;
  const int32_t at = IndexOfConnection(e);
  if (at >= 0) {
    TBasicElement* conn = m->ConnList[at];
    // The deletion is recorded while the connection still has its place in the list.
    if (fWizardForm) fWizardForm->AddModifyEvent(meDelete, conn, nullptr);
    // the record keeps the connection
    (void)m->ConnList.Extract(conn).release();
    if (fWizardForm) fWizardForm->ObjectDataModified(true);
  }
  e->SetExtConnectionPoint(nullptr);
  {
    const forms::TFlagGuard filling(fFilling);
    // The text is built after the point was cleared, so the part from "-->" on disappears.
    item->setText(RowText(e));
  }
  m->TreeModified = true;
  e->Refresh();
  m->SetModified(true);
  if (fWizardForm) fWizardForm->RepaintAnimation();
}

bool TConnectionForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ExtElementList && Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && ExtElementList->currentRow() >= 0) {
      // Return and Enter open the picker for the current row, and the list does not see the key.
      itAssignPointClick(false);
      return true;
    }
  }
  // Moves are watched but not consumed, so the list still handles them.
  if (Watched == ExtElementList->viewport() && Event->type() == QEvent::MouseMove)
    ExtElementListMouseMove(static_cast<QMouseEvent*>(Event)->position().toPoint());
  if (Watched == ExtElementList->viewport() && Event->type() == QEvent::ContextMenu) {
    auto* c = static_cast<QContextMenuEvent*>(Event);
    // The menu needs a current row to act on; without one, the event is consumed and nothing
    // opens.
    if (ExtElementList->currentRow() >= 0) puConnection->popup(c->globalPos());
    return true;
  }
  return TDataForm::eventFilter(Watched, Event);
}

}  // namespace qw
