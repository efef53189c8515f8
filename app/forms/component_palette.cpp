// The component palette of the model window: a tab per library of the set
// shown, a button per component of the tab; a button adds its component to
// the active model at once or by a drag into the view.
#include <QAction>
#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/component_drag.h"
#include "input/forms/component_library.h"
#include "input/forms/component_wizard.h"
#include "input/forms/form_util.h"
#include "input/forms/wizard_panels.h"
#include "model/basic_element.h"
#include "model/custom_object.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/error_code_messages.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

// The texts of the palette are looked up by these message numbers through ResQ and GetResText.
// kButtonSize is the side of the drag cancel button and of btnFirst, from which the other
// component buttons take their size.
constexpr int32_t kMsgNoDragElement = 30018;
constexpr int32_t kMsgDropComponent = 1598;
constexpr int32_t kMsgDragMode = 1609;
constexpr int kButtonSize = 28;

// a component without a glyph of its own shows the first letters of its name
QIcon ComponentIcon(const TQWComponent& c) {
  if (!c.ButtonGlyph.isNull()) return QIcon(QPixmap::fromImage(c.ButtonGlyph));
  // The drawn image has the same 24 x 24 size as the icon size of the buttons, so it is shown
  // without scaling.
  QImage image(24, 24, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(QColor(0, 0, 128));
  // Qt draws the outline of a rectangle one pixel wider than its width, so 23 reaches pixel 23,
  // the last one of the 24. With 24 the right and bottom edges would fall outside the image.
  p.drawRect(0, 0, 23, 23);
  QFont f = p.font();
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  // Trimmed first so that leading blanks do not use up the two letters. A name shorter than two
  // gives what it has, and an empty one leaves just the frame, since substr accepts position 0 of
  // an empty string.
  const std::string name = Trim(c.fName);
  p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, QStr(name.substr(0, 2)));
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace

// Builds the widgets once and leaves them disabled and hidden; SetVCControl fills the tabs and
// shows the bar when an object kind has libraries. FComponentAddMode must be set before the call,
// because the menu's check mark and the visibility of the cancel button are taken from it here.
void TMainForm::MakePalette() {
  auto* holder = new QWidget(ToolBarComponents);
  holder->setObjectName("PanelForPalette");
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  // the drag's cancel button, shown in drag mode
  PanelForDragCancel = new QWidget(holder);
  PanelForDragCancel->setObjectName("PanelForDragCancel");
  auto* cancelRow = new QVBoxLayout(PanelForDragCancel);
  cancelRow->setContentsMargins(0, 0, 0, 0);
  btnCancelDrag = new QToolButton(PanelForDragCancel);
  btnCancelDrag->setObjectName("btnCancelDrag");
  btnCancelDrag->setCheckable(true);
  btnCancelDrag->setChecked(true);
  btnCancelDrag->setAutoRaise(true);
  btnCancelDrag->setFixedSize(kButtonSize, kButtonSize);
  btnCancelDrag->setIcon(QApplication::style()->standardIcon(QStyle::SP_ArrowUp));
  btnCancelDrag->setToolTip(ResQ(kMsgDropComponent));
  cancelRow->addWidget(btnCancelDrag);
  row->addWidget(PanelForDragCancel);
  // A checkable button has already toggled itself when clicked arrives, so both paths set it down
  // again. A drag counts as running when either its information window or its element is there.
  GuardedConnect(btnCancelDrag, &QToolButton::clicked, btnCancelDrag, [this] {
    // down means idle: a press on the idle button keeps it so
    if (!ComponentDragInfoForm && !ComponentDrag()) {
      btnCancelDrag->setChecked(true);
      return;
    }
    btnCancelDragClick(btnCancelDrag);
    btnCancelDrag->setChecked(true);
  });
  // the tabs over the buttons
  auto* column = new QWidget(holder);
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  QWComponents = new QTabBar(column);
  QWComponents->setObjectName("QWComponents");
  QWComponents->setDrawBase(false);
  QWComponents->setExpanding(false);
  col->addWidget(QWComponents);
  PanelForButtons = new QWidget(column);
  PanelForButtons->setObjectName("PanelForButtons");
  PanelForButtons->setMinimumHeight(kButtonSize + 2);
  col->addWidget(PanelForButtons);
  row->addWidget(column);
  btnFirst = new QToolButton(PanelForButtons);
  btnFirst->setObjectName("btnFirst");
  btnFirst->setAutoRaise(true);
  btnFirst->setGeometry(1, 1, kButtonSize, kButtonSize);
  btnFirst->setIconSize(QSize(24, 24));
  // Tag is the index of the component within its tab, which btnFirstClick reads back. This button
  // is number 0 and also the pattern for the size and place of those ShowPaletteTab adds.
  btnFirst->setProperty("Tag", 0);
  btnFirst->hide();
  GuardedConnect(btnFirst, &QToolButton::clicked, btnFirst, [this] { btnFirstClick(btnFirst); });
  cButtons = {btnFirst};
  ButtonsInUse = 0;
  ToolBarComponents->addWidget(holder);
  GuardedConnect(QWComponents, &QTabBar::currentChanged, QWComponents, [this](int i) { QWComponentsChange(i); });
  // the palette's menu: drag mode or direct mode
  puComponents = new QMenu(holder);
  puComponents->setObjectName("puComponents");
  miVisualComponentAdd = puComponents->addAction(ResQ(kMsgDragMode));
  miVisualComponentAdd->setObjectName("miVisualComponentAdd");
  miVisualComponentAdd->setCheckable(true);
  miVisualComponentAdd->setChecked(FComponentAddMode == 1);
  GuardedConnect(miVisualComponentAdd, &QAction::triggered, miVisualComponentAdd, [this] { miVisualComponentAddClick(); });
  for (QWidget* w : {static_cast<QWidget*>(QWComponents), PanelForButtons}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes in the coordinates of the widget that was clicked, hence the capture of
    // w: the tabs and the button panel each map it to the screen from their own origin.
    GuardedConnect(w, &QWidget::customContextMenuRequested, w,
                   [this, w](const QPoint& at) { puComponents->popup(w->mapToGlobal(at)); });
  }
  PanelForDragCancel->setVisible(FComponentAddMode == 1);
  QWComponents->setEnabled(false);
  ToolBarComponents->hide();
}

// Reads the libraries of one set again and replaces the old set. The tabs and buttons on screen
// are not touched, so SetVCControl has to follow if the set is the one shown.
void TMainForm::ReadLibraries(int32_t i) {
  // The mask keeps the low seven bits, so the index lies in 0 to 127 whatever is passed: 130 gives
  // set 2, and no negative index can arise.
  const int32_t set = i & 127;
  if (set >= static_cast<int32_t>(Components.size())) return;
  Components[static_cast<size_t>(set)] = ReadComponentLibraries(ComponentLibraryLists[static_cast<size_t>(set)]);
}

// Rebuilds the tabs for set i. The bar is disabled and hidden first, so each early return below,
// for a kind without a set or with an empty one, leaves no palette on screen.
void TMainForm::SetVCControl(int32_t i) {
  if (!QWComponents) return;
  QWComponents->setEnabled(false);
  ToolBarComponents->hide();
  // Only the low byte counts and it is read as signed: 255 becomes -1 and fails the range test,
  // which is how a kind without a palette ends up with a hidden bar.
  const auto s = static_cast<int8_t>(static_cast<uint8_t>(i));
  if (s < 0 || s >= static_cast<int32_t>(Components.size())) return;
  TComponents* set = Components[static_cast<size_t>(s)].get();
  if (!set || set->Lists.Count() == 0) return;
  {
    // Removing and adding tabs changes the current index, and each change would run ShowPaletteTab
    // on a half-built bar. The signals are held back here and the first tab is filled once by the
    // call after the block.
    const QSignalBlocker quiet(QWComponents);
    while (QWComponents->count() > 0) QWComponents->removeTab(0);
    for (int32_t l = 0; l < set->Lists.Count(); ++l) QWComponents->addTab(QStr(set->Lists[l]->GetName()));
    QWComponents->setCurrentIndex(0);
  }
  // ShowPaletteTab picks its set by fqwotCurrent, not by i, so the two must agree by now.
  // SelectObjectKindPalette sees to that by storing the kind first.
  ShowPaletteTab(0);
  QWComponents->setEnabled(true);
  ToolBarComponents->show();
}

void TMainForm::SelectObjectKindPalette(int32_t i) {
  // The same kind again changes nothing, so the tab the user has chosen stays. For the same reason
  // this call does not show libraries that were read again; SetVCControl does.
  if (static_cast<uint8_t>(i) == fqwotCurrent) return;
  fqwotCurrent = static_cast<uint8_t>(i);
  SetVCControl(i);
}

// Fills the buttons from tab t of the current set. The buttons are a pool shared by the tabs: it
// grows to the largest tab seen, and surplus buttons are hidden, not deleted. A bad kind or tab
// index leaves the buttons as they are.
void TMainForm::ShowPaletteTab(int32_t t) {
  const auto s = static_cast<int8_t>(fqwotCurrent);
  if (s < 0 || s >= static_cast<int32_t>(Components.size()) || !Components[static_cast<size_t>(s)]) return;
  TComponents* set = Components[static_cast<size_t>(s)].get();
  if (t < 0 || t >= set->Lists.Count()) return;
  TQWComponentList* library = set->Lists[t];
  const int32_t n = library->ComponentList.Count();
  const int32_t k = ButtonsInUse;
  // the buttons that are missing, each beside the one before it
  for (int32_t j = static_cast<int32_t>(cButtons.size()); j < n; ++j) {
    auto* b = new QToolButton(PanelForButtons);
    b->setObjectName(QString("btnComponent%1").arg(j));
    b->setAutoRaise(true);
    b->setIconSize(btnFirst->iconSize());
    // The step is the width plus one pixel of gap: with x 1 and width 28, button 2 stands at 1 +
    // 29 * 2 = 59.
    b->setGeometry(btnFirst->x() + (btnFirst->width() + 1) * j, btnFirst->y(), btnFirst->width(), btnFirst->height());
    b->setProperty("Tag", j);
    b->hide();
    GuardedConnect(b, &QToolButton::clicked, b, [this, b] { btnFirstClick(b); });
    cButtons.push_back(b);
  }
  // Only the buttons the previous tab used beyond the new count need hiding. Going from 5
  // components to 3 hides buttons 3 and 4; going from 3 to 5 hides none.
  for (int32_t j = n; j < k && j < static_cast<int32_t>(cButtons.size()); ++j) cButtons[static_cast<size_t>(j)]->hide();
  ButtonsInUse = n;
  for (int32_t j = 0; j < n; ++j) {
    QToolButton* b = cButtons[static_cast<size_t>(j)];
    TQWComponent* c = library->ComponentList[j];
    b->setIcon(ComponentIcon(*c));
    b->setToolTip(QStr(c->ButtonHint));
    b->show();
  }
  // Room for at least one button is kept, so an empty tab does not collapse the panel: 30 pixels
  // for none or one component, 88 for three.
  PanelForButtons->setMinimumWidth(btnFirst->x() + (btnFirst->width() + 1) * std::max<int32_t>(n, 1));
}

void TMainForm::QWComponentsChange(int Index) { ShowPaletteTab(Index); }

// Finds the component from the current kind, the current tab and the button's Tag at the time of
// the click. Nothing about the component is kept on the button but its icon and hint, because the
// next tab reuses the same button. The indices are checked again since ReadLibraries may have
// replaced the set after the buttons were filled.
void TMainForm::btnFirstClick(QToolButton* Sender) {
  const auto s = static_cast<int8_t>(fqwotCurrent);
  if (!Sender || s < 0 || s >= static_cast<int32_t>(Components.size()) || !Components[static_cast<size_t>(s)]) return;
  TComponents* set = Components[static_cast<size_t>(s)].get();
  const int32_t t = QWComponents->currentIndex(), j = Sender->property("Tag").toInt();
  if (t < 0 || t >= set->Lists.Count() || j < 0 || j >= set->Lists[t]->ComponentList.Count()) return;
  TQWComponent* c = set->Lists[t]->ComponentList[j];
  StartComponentAdd(c->GetFullPath(), Sender->toolTip().toStdString(), c->AutoPositioning);
}

// Adds the component of File in one of two ways. In mode 0 the wizard appends it directly.
// Otherwise the file is read into a model of its own, a drag is started on it, and depending on
// its element the drag goes on in the view or is dropped in favour of the direct way.
void TMainForm::StartComponentAdd(const std::string& File, const std::string& Hint, bool AutoPos) {
  // at once
  if (FComponentAddMode == 0) {
    if (fActiveProject) fWizard->DirectComponentAppend(true, File, Hint, true);
    return;
  }
  // A drag still going on is ended before the next one starts, so that ComponentDrag() further
  // down returns the new one.
  DragCancel();
  auto model = std::make_unique<TQWMBSObject>(nullptr);
  // The kind of drag follows from the bare file name, without its folders.
  const TObjectDragType dragType = TQWCustomObject::GetDragType(std::filesystem::path(File).filename().string());
  const bool read = model->ReadFromFile(File);
  model->StoreDataPath("");
  model->ObjectDragType = dragType;
  // A failed read does not start a drag, and the model is then freed on return. On the other path
  // ownership has moved into the call, so from here on the model is reached only through
  // ComponentDrag().
  if (!read || !StartComponentDrag(std::move(model), Hint)) {
    AppMessageDlg(FormatOneString(GetResText(kMsgNoDragElement), File), mtError, mbOK);
    DragCancel();
    return;
  }
  TComponentDrag* drag = ComponentDrag();
  TBasicElement* element = drag->Element->fElement;
  // A project that cannot take the element ends the drag without a message.
  if (!fActiveProject || !fActiveProject->CanDragElement(element)) {
    EndComponentDrag();
    return;
  }
  ComponentHint = Hint;
  drag->Element->SetAutoPos(AutoPos);
  // images, subsystems and whole models (gear pairs aside) go in at once
  const bool whole = element == drag->Model.get();
  if (element->BasicElementType == etGO || element->BasicElementType == etSubsystem ||
      (whole && LowerCase(Trim(drag->Model->GetComments())) != "gear_component")) {
    fWizard->DirectComponentAppend(true, File, Hint, true);
    DragCancel();
    return;
  }
  // the drag: the view takes the drops, the information window shows its hints
  fWizard->SetMouseMode(1);
  btnCancelDrag->setChecked(false);
  ComponentDragInfoForm = new TComponentDragInfoForm(fWizard);
  ComponentDragInfoForm->setObjectName("ComponentDragInfoForm");
  QPointer<TComponentDragInfoForm> info = ComponentDragInfoForm;
  // Qt clears a QPointer before it emits destroyed, so the address is captured on its own. The
  // comparison keeps the late end of an old window from clearing the pointer to the window of a
  // newer drag.
  connect(info, &QObject::destroyed, this, [this, raw = info.data()] {
    if (ComponentDragInfoForm == raw) ComponentDragInfoForm = nullptr;
  });
  info->setWindowTitle(ResQ(kMsgDropComponent));
  info->fonDragCancel = [this](TComponentDragInfoForm* Sender) { btnCancelDragClick(Sender); };
  // The element may send a line after the window is gone; the captured QPointer is null by then
  // and the line is dropped.
  drag->Element->SetonSendInfo([info](const std::string& line) {
    if (info) info->AddLine(line);
  });
  info->show();
  info->raise();
}

// Ends the drag and closes its window. The flag makes a nested call return at once, should ending
// the drag or closing the window lead back here.
void TMainForm::DragCancel() {
  static bool cancelling = false;
  if (cancelling) return;
  cancelling = true;
  EndComponentDrag();
  if (TComponentDragInfoForm* info = ComponentDragInfoForm) {
    // The callback and the member are cleared before the close, so that the closing window does
    // not report a cancel of its own. A window that is already closing is not closed a second
    // time.
    info->fonDragCancel = nullptr;
    ComponentDragInfoForm = nullptr;
    if (!info->Closing) info->close();
  }
  if (btnCancelDrag) btnCancelDrag->setChecked(true);
  cancelling = false;
}

// Reached from the cancel button and from the information window. When the window itself is the
// sender it is not closed from here, since it is the one reporting the cancel.
void TMainForm::btnCancelDragClick(QObject* Sender) {
  if (fActiveProject) fWizard->SetMouseMode(2);
  if (TComponentDragInfoForm* info = ComponentDragInfoForm) {
    info->fonDragCancel = nullptr;
    ComponentDragInfoForm = nullptr;
    if (info != Sender && !info->Closing) info->close();
  }
  if (btnCancelDrag) btnCancelDrag->setChecked(true);
}

// Qt has toggled the item before this runs, so the check mark already shows the new mode. The mode
// is read at the next click on a component; a drag in progress is not ended.
void TMainForm::miVisualComponentAddClick() {
  FComponentAddMode = miVisualComponentAdd->isChecked() ? 1 : 0;
  PanelForDragCancel->setVisible(FComponentAddMode == 1);
}

void TMainForm::miComponentWizardClick() {
  if (!ComponentWizard) {
    ComponentWizard = new TComponentWizard(fWizard);
    // One wizard window is kept and raised again on later clicks. Once it is destroyed the pointer
    // is reset, so that the next click makes a new one instead of using a dead window.
    connect(ComponentWizard, &QObject::destroyed, this, [this] { ComponentWizard = nullptr; });
  }
  ComponentWizard->show();
  ComponentWizard->raise();
  ComponentWizard->activateWindow();
}

}  // namespace qw
