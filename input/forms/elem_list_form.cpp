/*
 * Fills a pop-up tree from a name list and hands the leaf the user picks to fOnSelectElement.
 * Building copies captions and object addresses into the nodes, and the selection calls later find
 * nodes by address, by child indices or by depth, so a list has to be set first. A change of the
 * current node, a click and Enter all end in Choose, which either leaves the window open or clears
 * the tree and closes it. ExtSelection is the shared switch that lets the current node move
 * without a choice being reported.
 */
#include "input/forms/elem_list_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/forms/event_guard.h"
#include "input/forms/form_util.h"

namespace qw {

namespace {

// the node's object: an element, or an identifier
constexpr int kElementRole = Qt::UserRole + 1;
constexpr int kIdentifierRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 3;

// Nodes keep bare addresses as integers and own nothing, so the objects must still exist when a
// caller uses what SelectedElement or SelectedIdentifier returns.
QVariant Pointer(const void* p) { return QVariant::fromValue(reinterpret_cast<quintptr>(p)); }
const void* PointerOf(const QTreeWidgetItem* n, int role) {
  return n ? reinterpret_cast<const void*>(n->data(0, role).value<quintptr>()) : nullptr;
}
// False for the root and for branches, since AddEntries gives the two pointer roles to leaves
// alone, and for a leaf whose entry carries neither object.
bool HasData(const QTreeWidgetItem* n) { return PointerOf(n, kElementRole) || PointerOf(n, kIdentifierRole); }

// The last character of an entry's text can be a kind mark: '$' for a branch, '#' for a leaf with
// the second icon. It is cut from the caption, so "Forces$" shows as "Forces".
std::string CaptionOf(const std::string& Name) {
  if (!Name.empty() && (Name.back() == '$' || Name.back() == '#')) return Name.substr(0, Name.size() - 1);
  return Name;
}

}  // namespace

void FreeNameTree(std::unique_ptr<TNamedList>& List) {
  // the branches' lists go with their entries
  List.reset();
}

TElemListFrm::TElemListFrm(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("ElemListFrm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setColumnCount(1);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(TreeView1);
  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Timer->setInterval(300);
  Timer->setSingleShot(true);
  resize(220, 260);
  // keys reach the picker first
  TreeView1->installEventFilter(this);
  // Mouse events go to the viewport and not to the tree widget, so the press and release of a drag
  // need this second filter.
  TreeView1->viewport()->installEventFilter(this);

  // A press on another node arrives here before its click. The node is remembered so that the
  // click does not report the same choice twice.
  GuardedConnect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Node) {
    if (ExtSelection || !Node) return;
    Choose(Node);
    fChosenByChange = Node;
  });
  GuardedConnect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* Node) {
    QTreeWidgetItem* chosen = fChosenByChange;
    fChosenByChange = nullptr;
    if (AcceptFromChangeOnly) return;
    // A flag left by expanding or collapsing a node uses up one click; the next one counts again.
    if (ExpansionProcess) {
      ExpansionProcess = false;
      return;
    }
    QTreeWidgetItem* selected = TreeView1->currentItem();
    if (!selected || selected != Node) return;
    ExtSelection = false;
    // the press's change chose it already
    if (chosen == selected) return;
    Choose(selected);
  });
  GuardedConnect(TreeView1, &QTreeWidget::itemExpanded, this, [this] { ExpansionProcess = true; });
  GuardedConnect(TreeView1, &QTreeWidget::itemCollapsed, this, [this] { ExpansionProcess = true; });
  GuardedConnect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (VariableSelected && FonDoubleClick) FonDoubleClick(TreeView1);
  });
  GuardedConnect(Timer, &QTimer::timeout, this, [this] {
    // the drag of the selected leaf starts
    QTreeWidgetItem* n = TreeView1->currentItem();
    if (!n) return;
    auto* drag = new QDrag(TreeView1);
    auto* data = new QMimeData;
    data->setText(n->text(0));
    drag->setMimeData(data);
    // exec returns only when the drag has ended.
    drag->exec(Qt::CopyAction);
  });
}

TElemListFrm::~TElemListFrm() = default;

int32_t TElemListFrm::Level(const QTreeWidgetItem* Node) {
  int32_t level = 0;
  for (const QTreeWidgetItem* p = Node ? Node->parent() : nullptr; p; p = p->parent()) ++level;
  return level;
}

void TElemListFrm::AddEntries(QTreeWidgetItem* Parent, const TNamedList& List, size_t From) {
  const QIcon images[2] = {style()->standardIcon(QStyle::SP_FileIcon), style()->standardIcon(QStyle::SP_DialogApplyButton)};
  for (size_t i = From; i < List.size(); ++i) {
    const TNamedEntry& e = List[i];
    // An empty text has nothing to show, and the back() calls below would be undefined on it.
    if (e.Text.empty()) continue;
    auto* n = new QTreeWidgetItem(Parent);
    n->setText(0, QString::fromStdString(CaptionOf(e.Text)));
    if (e.Text.back() == '$') {
      // Children are read from entry 0, unlike the top list, whose entry 0 became the root.
      if (e.Children) AddEntries(n, *e.Children, 0);
      continue;
    }
    const int image = e.Text.back() == '#' ? 1 : 0;
    n->setIcon(0, images[image]);
    n->setData(0, kImageRole, image);
    n->setData(0, kElementRole, Pointer(e.Object));
    n->setData(0, kIdentifierRole, Pointer(e.Identifier));
  }
}

void TElemListFrm::Build(const TNamedList& List) {
  // Clearing and filling must not raise currentItemChanged, which could choose a node of a
  // half-built tree.
  const QSignalBlocker quiet(TreeView1);
  TreeView1->setUpdatesEnabled(false);
  TreeView1->clear();
  if (!List.empty()) {
    // the first entry is the root: no data, the others its children
    auto* root = new QTreeWidgetItem(TreeView1);
    root->setText(0, QString::fromStdString(CaptionOf(List[0].Text)));
    AddEntries(root, List, 1);
    if (root->childCount() > 0) root->setExpanded(true);
  }
  TreeView1->setUpdatesEnabled(true);
  ExpansionProcess = false;
}

void TElemListFrm::SetElemList(const TNamedList* List) {
  // Used for a null list, so that null empties the tree.
  static const TNamedList kNone;
  fElemList = List;
  Build(List ? *List : kNone);
}

void TElemListFrm::SetElemList(std::unique_ptr<TNamedList> List) {
  static const TNamedList kNone;
  Build(List ? *List : kNone);
  // The list can go now because the nodes hold copied captions and object addresses, but no
  // pointer to an entry.
  FreeNameTree(List);
  fElemList = nullptr;
}

void TElemListFrm::SetPosition(int X, int Y) {
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
  // right() is the last pixel inside the screen, hence the + 1. On a screen 1920 wide with a
  // picker 220 wide, X = 1800 becomes 1700. The outer max wins when the picker is larger than the
  // screen, which keeps its top left corner visible.
  const int x = std::max(0, std::min(X, screen.right() + 1 - width()));
  const int y = std::max(0, std::min(Y, screen.bottom() + 1 - height()));
  move(x, y);
}

void TElemListFrm::PlaceUnderControl(QWidget* Control) {
  if (!Control) return;
  if (Control->width() > width()) resize(Control->width(), height());
  const QPoint at = Control->mapToGlobal(QPoint(-2, Control->height() - 2));
  SetPosition(at.x(), at.y());
}

void TElemListFrm::SelectByData(const void* Data) {
  const forms::TFlagGuard ext(ExtSelection);
  if (!Data) {
    if (TreeView1->topLevelItemCount() > 0 && TreeView1->topLevelItem(0)->childCount() > 0)
      TreeView1->topLevelItem(0)->setExpanded(true);
    return;
  }
  QTreeWidgetItemIterator it(TreeView1);
  // The walk goes on after a hit: when several nodes hold the object, the parents of each are
  // expanded and the last one in tree order ends up current.
  for (; *it; ++it)
    if (PointerOf(*it, kElementRole) == Data || PointerOf(*it, kIdentifierRole) == Data) {
      for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) p->setExpanded(true);
      TreeView1->setCurrentItem(*it);
    }
  // Expanding the parents can raise the flag through itemExpanded; left set, it would swallow the
  // user's next click.
  ExpansionProcess = false;
}

void TElemListFrm::SelectElement(const TBasicElement* Data) { SelectByData(Data); }
void TElemListFrm::SelectIdentifier(const TIdentifier* Data) { SelectByData(Data); }

std::string TElemListFrm::GetFullName(QTreeWidgetItem* Node, const std::string& Separator) {
  std::vector<std::string> parts;
  // Climbs until a node has no parent, which leaves out the root, then joins the parts backwards.
  // For root Model, branch Bodies and leaf Arm with separator "." the result is "Bodies.Arm"; the
  // root itself or null gives an empty text.
  for (QTreeWidgetItem* n = Node; n && n->parent(); n = n->parent()) parts.push_back(n->text(0).toStdString());
  std::string r;
  for (auto i = parts.rbegin(); i != parts.rend(); ++i) r += (r.empty() ? "" : Separator) + *i;
  return r;
}

std::vector<int32_t> TElemListFrm::GetIndexArray(QTreeWidgetItem* Node) {
  std::vector<int32_t> path;
  for (QTreeWidgetItem* n = Node; n && n->parent(); n = n->parent()) path.insert(path.begin(), n->parent()->indexOfChild(n));
  return path;
}

QTreeWidgetItem* TElemListFrm::SetSelectedByIndexArray(const std::vector<int32_t>& Path) {
  if (TreeView1->topLevelItemCount() == 0) return nullptr;
  QTreeWidgetItem* n = TreeView1->topLevelItem(0);
  // Steps of -1 are passed over, and the first index out of range ends the walk at the node
  // reached so far, which becomes current. {1, -1, 0} leads to child 1 of the root and then to
  // that node's child 0.
  for (int32_t i : Path) {
    if (i == -1) continue;
    if (i < 0 || i >= n->childCount()) break;
    n->setExpanded(true);
    n = n->child(i);
  }
  const forms::TFlagGuard ext(ExtSelection);
  TreeView1->setCurrentItem(n);
  return n;
}

// Takes the first childless node of that depth in tree order; when there is none, the current node
// stays as it was.
void TElemListFrm::SetSelectedFirstNodeAtLevel(int32_t Level) {
  QTreeWidgetItemIterator it(TreeView1);
  for (; *it; ++it)
    if ((*it)->childCount() == 0 && TElemListFrm::Level(*it) == Level) {
      for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) p->setExpanded(true);
      const forms::TFlagGuard ext(ExtSelection);
      TreeView1->setCurrentItem(*it);
      return;
    }
}

TBasicElement* TElemListFrm::SelectedElement() const {
  return static_cast<TBasicElement*>(const_cast<void*>(PointerOf(TreeView1->currentItem(), kElementRole)));
}

TIdentifier* TElemListFrm::SelectedIdentifier() const {
  return static_cast<TIdentifier*>(const_cast<void*>(PointerOf(TreeView1->currentItem(), kIdentifierRole)));
}

void TElemListFrm::Choose(QTreeWidgetItem* Node) {
  if (ExtSelection) return;
  // A branch without children passes this test too, so the handler can meet a node that has no
  // data.
  if (!Node || Node->childCount() > 0 || !Node->parent() || !fOnSelectElement) {
    VariableSelected = false;
    return;
  }
  VariableSelected = true;
  bool shouldClose = false;
  // a dialog that the handler opens does not close the picker
  const bool keep = CloseOnDeactivate;
  // Restored only when the picker stays open. On the way to close() it remains off, which also
  // stops a check still queued by changeEvent.
  CloseOnDeactivate = false;
  fOnSelectElement(TreeView1, shouldClose);
  if (!shouldClose) {
    CloseOnDeactivate = keep;
    return;
  }
  {
    // Deleting the nodes could otherwise change the current one and enter Choose again. Node must
    // not be dereferenced after the clear.
    const QSignalBlocker quiet(TreeView1);
    TreeView1->clear();
  }
  close();
}

bool TElemListFrm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == TreeView1 && Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    switch (k->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: {
        QTreeWidgetItem* n = TreeView1->currentItem();
        if (n && !(n->childCount() > 0 && !HasData(n))) {
          // Arrow keys may have left the flag set, and Choose would return at once.
          ExtSelection = false;
          GuardedEvent([&] { Choose(n); });
        }
        return true;
      }
      case Qt::Key_Escape:
        if (isVisible()) close();
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Left:
      case Qt::Key_Right:
        // moving through the tree does not choose
        ExtSelection = true;
        // False lets the tree still move its current node.
        return false;
      default:
        return false;
    }
  }
  if (Watched == TreeView1->viewport()) {
    if (Event->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(Event);
      QTreeWidgetItem* n = TreeView1->itemAt(m->position().toPoint());
      // The filter runs before the tree handles the press, so currentItem() is still the old one:
      // the first press on a leaf selects it, and a press on the already current leaf starts the
      // timer. Released after 200 of the 300 ms, it stays a plain click.
      if (CanDrag && m->button() == Qt::LeftButton && n && n == TreeView1->currentItem() && HasData(n)) Timer->start();
    } else if (Event->type() == QEvent::MouseButtonRelease) {
      Timer->stop();
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TElemListFrm::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // FormDeactivate
  if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && CloseOnDeactivate && !fClosing)
    QTimer::singleShot(0, this, [this] {
      // Tested again from the event loop, since by then the window may be active again or already
      // hidden.
      if (!isActiveWindow() && isVisible() && CloseOnDeactivate) close();
    });
}

void TElemListFrm::closeEvent(QCloseEvent* e) {
  e->accept();
  // With fFreeOnClose off, closing only hides the window. fClosing keeps the notice and the
  // deletion to one time, even if the handler calls close() again.
  if (!fFreeOnClose || fClosing) return;
  fClosing = true;
  ExtSelection = true;
  GuardedEvent([&] {
    if (FOnListFormDestroy) FOnListFormDestroy(this);
  });
  // Deletion waits for the event loop, because close() can come from Choose, inside a signal of
  // the tree that this window owns.
  deleteLater();
}

}  // namespace qw
