/*
 * Shows an animation window whose view shares a splitter with a dockable list of the vectors and
 * trajectories drawn in it. The constructor joins the two and builds the menus; eventFilter then
 * routes drags, tips, resizes and double clicks to the methods that handle them. Three fields
 * carry the docking state: side, wanted size and visibility, and PlaceVectorList turns them into
 * splitter sizes whenever one changes. Mouse presses prepare the body commands, which later act on
 * the selected element. SaveParameters writes this state as text and ReadSection restores it, and
 * both rely on the window's keys standing before the first vector block.
 */
#include "app/forms/trajectory_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QFileDialog>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QToolTip>

#include "app/forms/cad_vector_form.h"
#include "app/forms/vector_scale_form.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>

#include "foundation/app_globals.h"
#include "foundation/forms/drag_object.h"
#include "foundation/number_lists.h"
#include "foundation/open_arrays.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "graphics/views/animation_window.h"
#include "foundation/messages.h"
#include "model/bodies/body.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/linear_force.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/statement_values.h"
#include "platform/files.h"
#include "results/forms/list_panel_files.h"
#include "results/graphs/custom_variable.h"
#include "results/graphs/graph_window_block.h"
#include "results/graphs/standard_var_events.h"
#include "results/variable_info.h"
#include "simulation/forms/body_info_form.h"
#include "simulation/run/run_data_fwd.h"
#include "simulation/sim_options.h"

namespace qw {

namespace {

// The list is a local static, so it exists from the first call on, whoever makes it. The
// constructor adds a window and the destructor takes it out, which keeps entries of closed windows
// from staying behind.
std::vector<TIntTrajectoryWindow*>& TrajectoryWindowList() {
  static std::vector<TIntTrajectoryWindow*> list;
  return list;
}

// "key=value" of one command of a section (key in lower case); false without "="
bool SplitTrajectoryCommand(const std::string& command, std::string& key, std::string& value) {
  // The split is at the first "=", so a value may hold further ones. "DpSize = 180" gives the key
  // "dpsize" and the value "180". Without "=" both outputs are left as they were.
  const size_t eq = command.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(command.substr(0, eq));
  // The parameter is an unsigned char because tolower is undefined for negative values, which a
  // plain char gives for bytes above 127.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  value = Trim(command.substr(eq + 1));
  return true;
}

// fAlign is read from text and may hold a value that is none of the four sides. Such a value has
// no panel size and no place in the splitter, so the docking methods ask here first.
bool DockedSide(int32_t a) { return a == alTop || a == alBottom || a == alLeft || a == alRight; }
bool TopOrBottom(int32_t a) { return a == alTop || a == alBottom; }

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
// NaN, infinities and magnitudes that round to 1e9 or more give 0, so the cast stays within
// int32_t.
int32_t RoundedSize(double v) {
  const double r = std::nearbyint(v);
  return std::isfinite(r) && std::fabs(r) < 1e9 ? static_cast<int32_t>(r) : 0;
}

// the screen factor of the docked list's size: the horizontal one, whatever the side
double PanelScale() { return ScreenScaleX > 0 ? ScreenScaleX : 1.0; }

// a dragged output variable that animation windows take
const TCustomVariable* AnimationVariable(const TObject* item) {
  // A null item or one of another type fails the cast and gives null, so callers may pass whatever
  // a drag carries.
  auto* v = dynamic_cast<const TCustomVariable*>(item);
  return v && (v->GetAvailDropTargets() & dtANIMATION_WINDOW) != 0 ? v : nullptr;
}

}  // namespace

// The caller gets a copy, so windows may open or close while it walks the result. The pointers in
// it are not owned and last only as long as their windows.
std::vector<TIntTrajectoryWindow*> TrajectoryWindows() { return TrajectoryWindowList(); }

// Each part is built only if the base class made the widget it hangs on, so the other methods must
// test Splitter, VectorForm and the menu items before use. The splitter has to exist before
// SetAlign at the end, which returns early without it.
TIntTrajectoryWindow::TIntTrajectoryWindow(QWidget* parent) : TCadAnimationWindow(parent) {
  TrajectoryWindowList().push_back(this);
  if (PaintBox) PaintBox->installEventFilter(this);
  // the paint box and the vector list share a splitter in the paint box's place
  auto* lay = qobject_cast<QBoxLayout*>(layout());
  if (lay && PaintBox && VectorForm) {
    // The place is taken before removeWidget, since afterwards the layout no longer knows the
    // paint box. If it was not directly in this layout, the splitter goes to position 1.
    const int at = lay->indexOf(PaintBox);
    lay->removeWidget(PaintBox);
    Splitter = new QSplitter(this);
    Splitter->setObjectName("Splitter");
    Splitter->setChildrenCollapsible(false);
    lay->insertWidget(at < 0 ? 1 : at, Splitter, 1);
    Splitter->addWidget(PaintBox);
    Splitter->addWidget(VectorForm);
    // A widget that keeps its window flags stays a separate window even with a parent. Qt::Widget
    // makes the form an ordinary child, so the splitter can lay it out.
    VectorForm->setWindowFlags(Qt::Widget);
    // the view takes what the window gains, the list keeps its size
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    // Qt sends this signal for a moved handle, not for setSizes, so a size set by PlaceVectorList
    // does not come back as the wanted one. While the size is pending, the list is narrower than
    // wanted or not laid out, and storing its present size would lose the wanted one.
    connect(Splitter, &QSplitter::splitterMoved, this, [this] {
      if (!fVectorsVisible || fPanelSizePending) return;
      fPanelSize = TopOrBottom(fAlign) ? VectorForm->height() : VectorForm->width();
    });
  }
  // the drops on the view and on the list
  if (PaintBox) PaintBox->setAcceptDrops(true);
  // The events of an item view arrive at its viewport, while the list widget is what drags name as
  // their sender. Both are therefore watched, and eventFilter and ObjectDragOver accept either.
  if (VectorForm) {
    VectorForm->lvVectors->setAcceptDrops(true);
    VectorForm->lvVectors->viewport()->setAcceptDrops(true);
    VectorForm->lvVectors->viewport()->installEventFilter(this);
    VectorForm->lvVectors->installEventFilter(this);
  }
  // the scales of the vectors, then the docking menu of the view
  if (PopupMenu) {
    miScale = PopupMenu->addAction(tr("Vector scales..."), this, [this] { miScaleClick(); });
    miScale->setObjectName("miScale");
    N12 = PopupMenu->addMenu(tr("Vector list"));
    N12->setObjectName("N12");
    auto* group = new QActionGroup(N12);
    // The order is tied to the sides table in N12Click through the tag: the third entry is miTop
    // here and alTop there. The object names are looked up again when the menu opens, so a renamed
    // item would no longer be ticked.
    const std::pair<const char*, QString> items[5] = {
        {"miLeft", tr("Left")}, {"miRight", tr("Right")}, {"miTop", tr("Top")}, {"miBottom", tr("Bottom")},
        {"miHide", tr("Hide")}};
    for (int32_t tag = 1; tag <= 5; ++tag) {
      QAction* a = N12->addAction(items[tag - 1].second, this, [this, tag] { N12Click(tag); });
      a->setObjectName(items[tag - 1].first);
      a->setCheckable(true);
      group->addAction(a);
    }
    // the item of the current side, or the hide item
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] {
      const char* name = !fVectorsVisible       ? "miHide"
                         : fAlign == alLeft     ? "miLeft"
                         : fAlign == alRight    ? "miRight"
                         : fAlign == alTop      ? "miTop"
                         : fAlign == alBottom   ? "miBottom"
                                                : nullptr;
      // the view menu has items of these names too: the docking menu's own
      if (QAction* a = name ? N12->findChild<QAction*>(name) : nullptr) {
        a->setChecked(true);
      } else if (QActionGroup* g = N12->findChild<QActionGroup*>()) {
        // a side of no item: none is ticked
        g->setExclusive(false);
        // An exclusive group does not let its ticked action be unticked, so the rule is lifted for
        // this loop and set again after it.
        for (QAction* item : N12->actions()) item->setChecked(false);
        g->setExclusive(true);
      }
    });
    // the list is docked, not a window of its own
    if (miVectorList) miVectorList->setText(tr("Vector list"));
  }
  // beside the hide command of the body menu
  if (PopupMenu && miMakeInvisible) {
    itMakeWire = new QAction(PopupMenu);
    itMakeWire->setObjectName("itMakeWire");
    connect(itMakeWire, &QAction::triggered, this, [this] { itMakeWireClick(); });
    const QList<QAction*> items = PopupMenu->actions();
    const qsizetype at = items.indexOf(miMakeInvisible);
    // insertAction with a null position appends, which covers a hide command that is the last
    // item. The later items are inserted before itMakeWire, so the menu reads miSetGO, miInfo,
    // miCK, itMakeWire. They stay hidden until PaintBoxMouseDown finds a use for them.
    PopupMenu->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, itMakeWire);
    itMakeWire->setVisible(false);
    miSetGO = new QMenu(PopupMenu);
    miSetGO->setObjectName("miSetGO");
    PopupMenu->insertMenu(itMakeWire, miSetGO);
    miSetGO->menuAction()->setVisible(false);
    miInfo = new QAction(PopupMenu);
    miInfo->setObjectName("miInfo");
    connect(miInfo, &QAction::triggered, this, [this] {
      if (auto* body = dynamic_cast<TBody*>(SelectedElement)) ShowBodyInfo(this, OwnRunData(), body);
    });
    PopupMenu->insertAction(itMakeWire, miInfo);
    miInfo->setVisible(false);
    miDelete = PopupMenu->addAction(tr("Delete"), this, [this] {
      if (VectorForm) VectorForm->DeleteSelected();
    });
    miDelete->setObjectName("miDelete");
    miDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    miDelete->setVisible(false);
    miClear = PopupMenu->addAction(tr("Delete all"), this, [this] {
      if (!VectorForm) return;
      // Selecting every row first lets this command share the one deletion path of the list form.
      VectorForm->lvVectors->selectAll();
      VectorForm->DeleteSelected();
    });
    miClear->setObjectName("miClear");
    miClear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    miClear->setVisible(false);
    miCK = new QAction(PopupMenu);
    miCK->setObjectName("miCK");
    connect(miCK, &QAction::triggered, this, [this] { miCKClick(); });
    PopupMenu->insertAction(itMakeWire, miCK);
    miCK->setVisible(false);
  }
  // the list's menu
  if (VectorForm) {
    QListWidget* list = VectorForm->lvVectors;
    PopupMenuVectors = new QMenu(this);
    PopupMenuVectors->setObjectName("PopupMenuVectors");
    miCopyToClipboard = PopupMenuVectors->addAction(tr("Copy to the clipboard"), this, [this] { miCopyToClipboardClick(); });
    miCopyToClipboard->setObjectName("miCopyToClipboard");
    miSaveToTextFile = PopupMenuVectors->addAction(tr("Save to a text file..."), this, [this] { miSaveToTextFileClick(); });
    miSaveToTextFile->setObjectName("miSaveToTextFile");
    miEdit = PopupMenuVectors->addAction(tr("Edit..."), this, [this] { miEditClick(); });
    miEdit->setObjectName("miEdit");
    miDelAll = PopupMenuVectors->addAction(tr("Delete all"), this, [this, list] {
      list->selectAll();
      VectorForm->DeleteSelected();
    });
    miDelAll->setObjectName("miDelAll");
    miSelAll = PopupMenuVectors->addAction(tr("Select all"), list, [list] { list->selectAll(); });
    miSelAll->setObjectName("miSelAll");
    // items are enabled, not hidden, by what the list holds
    connect(PopupMenuVectors, &QMenu::aboutToShow, this, [this, list] {
      // Both commands write what TrajectoriesText returns, so the same call decides whether they
      // are enabled. A selection of plain vectors gives no text and leaves them grey.
      const bool trajectories = !TrajectoriesText().empty();
      miCopyToClipboard->setEnabled(trajectories);
      miSaveToTextFile->setEnabled(trajectories);
      miEdit->setEnabled(!list->selectedItems().isEmpty());
      miDelAll->setEnabled(list->count() > 0);
      miSelAll->setEnabled(list->count() > 0);
    });
    // A scroll area reports the menu position in its viewport's coordinates. The handler maps it
    // with the viewport for that reason; the list's own mapping would be off by the frame.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { PopupMenuVectors->popup(list->viewport()->mapToGlobal(at)); });
  }
  // the Z-surface submenu: each item switches its own check and its flag
  if (PopupMenu) {
    miZSurface = PopupMenu->addMenu(tr("Z-surface"));
    miZSurface->setObjectName("miZSurface");
    const struct {
      const char* name;
      const char* text;
      bool* flag;
    } items[9] = {{"miShowZSurfaceE", "External normals", &fNRZSShowExternalNormal},
                  {"miZSCellsOnSegment", "Cells on a segment", &fZSShowCellsOnSegment},
                  {"miZSFacesOnSegment", "Faces on a segment", &fZSShowFacesOnSegment},
                  {"miZSSourcePolyline", "Source polyline", &fZSShowSourcePolyline},
                  {"miZSModifiedPolyline", "Modified polyline", &fZSShowModifiedPolyline},
                  {"miZSTrackOnRollers", "Track contour along its rollers", &fZSShowTrackOnRollers},
                  {"miZSTrackOnGround", "Track contour along the ground", &fZSShowTrackOnGround},
                  {"miZSTrackLinks", "Positions of the track links", &fZSShowTrackLinks},
                  {"miZSRollerUnevenness", "Unevenness for each roller", &fZSShowRollerUnevenness}};
    for (const auto& item : items) {
      QAction* a = miZSurface->addAction(tr(item.text));
      a->setObjectName(item.name);
      a->setCheckable(true);
      // The check is set before the handlers are connected, so the starting state sets off neither
      // the flag nor a repaint of the windows.
      a->setChecked(*item.flag);
      // The lambda keeps its own copy of the pointer, because the items table ends with this block
      // while the flag it points to is a member of the window.
      bool* flag = item.flag;
      connect(a, &QAction::toggled, this, [flag](bool on) { *flag = on; });
    }
    // the external normals are the scene's: every window shows them
    if (QAction* a = miZSurface->findChild<QAction*>("miShowZSurfaceE"))
      connect(a, &QAction::toggled, this, [](bool on) {
        // This is a second handler on the same action; Qt runs them in the order of connection, so
        // the window's flag is set before the shared one. The walk uses a copy of the window list,
        // which holds even if a repaint changes the list.
        ShowExternalNormals = on;
        for (TAnimationWindow* w : std::vector<TAnimationWindow*>(AnimationWindowList))
          if (w) w->FormPaint();
      });
    miZSurface->menuAction()->setVisible(true);
  }
  // Hiding comes first: SetAlign then only sets the orientation and the order in the splitter, as
  // PlaceVectorList returns at once for a hidden list. A stored section that says nothing of the
  // list thus leaves it hidden on the left.
  SetVectorsVisible(false);
  SetAlign(alLeft);
}

// The items are prepared before the base class gets the press, so they are ready for whatever it
// does with it. Their texts and visibility come from LastObject, the element under the mouse,
// while the click handlers read SelectedElement when they run.
void TIntTrajectoryWindow::PaintBoxMouseDown(int32_t button, const TShiftState& shift, int32_t x, int32_t y) {
  // the wire command names the body under the mouse and what it makes of it
  if (itMakeWire && SimulationMode() && button == 1 && !fZoomMode) {
    auto* body = dynamic_cast<TBody*>(LastObject);
    itMakeWire->setVisible(body != nullptr);
    if (body)
      itMakeWire->setText(QString::fromStdString(GetResText(IsBodyWired(body) ? 117 : 118) + " (" +
                                                 body->GetName() + ")"));
    // the body's information while the run stands
    if (miInfo) {
      miInfo->setVisible(body != nullptr && (!RunStands || RunStands()));
      if (body) miInfo->setText(QString::fromStdString(FormatOneString(GetResText(114), body->GetName())));
    }
    // the vectors of the list: the selected ones, all of them
    if (miDelete && VectorForm) {
      miDelete->setVisible(!VectorForm->lvVectors->selectedItems().isEmpty());
      miClear->setVisible(VectorForm->Count() > 0);
    }
    // the images of the body's model, when there are not too many of them
    if (miSetGO) {
      // The menu is rebuilt at each such press because the body may be another one; clear() also
      // deletes the actions the menu owns. A model with 199 images gets the submenu, one with 200
      // does not.
      miSetGO->clear();
      auto* owner = body ? dynamic_cast<TQWMBSObject*>(body->GetElOwner()) : nullptr;
      const bool offered = owner && owner->GOList.Count() < 200;
      miSetGO->menuAction()->setVisible(offered);
      if (offered) {
        miSetGO->setTitle(QString::fromStdString(FormatOneString(GetResText(849), body->GetName())));
        for (int32_t i = 0; i < owner->GOList.Count(); ++i) {
          TCustomGraphicObject* go = owner->GOList.GetItem(i);
          // The action carries the position in GOList, not the name. A null image still gets a row
          // with an empty text, so the numbers of the rows after it stay right.
          QAction* a = miSetGO->addAction(QString::fromStdString(go ? go->GetName() : std::string()), this,
                                          [this, i] { miGOClick(i); });
          a->setObjectName(QStringLiteral("miGO%1").arg(i));
        }
      }
    }
    // the camera: onto the body under the mouse, or off the body it follows
    if (miCK) {
      // Without a body the command is still shown while the camera follows one, so that it can be
      // released. The stored 1 or 0 tells miCKClick which of the two the user was offered.
      miCK->setVisible(body != nullptr || CameraBodyIndex != 0);
      miCK->setData(body ? 1 : 0);
      miCK->setText(QString::fromStdString(FormatOneString(GetResText(115), body ? body->GetName() : "Base0")));
    }
  }
  TCadAnimationWindow::PaintBoxMouseDown(button, shift, x, y);
}

// Rows of the list and items of the form are matched by index, so the two must stay in the same
// order. Only selected rows that are trajectories count, and the result is empty if there are
// none, which the callers use as their test.
std::vector<std::string> TIntTrajectoryWindow::TrajectoriesText() const {
  std::vector<std::string> L;
  if (!VectorForm) return L;
  const TSimulatorOptions* o = SimulatorOptions.get();
  auto number = [o](double v) {
    // each coordinate as the 4-byte float it is stored as in the result files
    const double f = static_cast<float>(v);
    // The narrowing shows at high precision: 0.1 goes to the formatter as about 0.10000000149.
    // Without simulator options a fixed general format is used.
    return o ? FloatToStrF(f, o->ExportFloatFormat, o->effPrecision, o->effDigits) : FloatToStrF(f, ffGeneral, 8, 4);
  };
  for (int32_t i = 0; i < VectorForm->Count(); ++i) {
    QListWidgetItem* row = VectorForm->lvVectors->item(i);
    const TAnimationVector* v = VectorForm->Item(i);
    if (!row || !row->isSelected() || !v || v->fvType != vtTrajectory) continue;
    L.push_back(GetResText(862));
    // A trajectory without a variable still gets its heading, as \" []\" with nothing in it, and
    // its points follow as usual.
    L.push_back((v->Var ? v->Var->v_ident : std::string()) + " [" + (v->Var ? v->Var->v_comment : std::string()) + "]");
    const std::string column = GetResText(863), coordinate = GetResText(864);
    L.push_back(column + " 1 - " + coordinate + GetResText(865));
    L.push_back(column + " 2 - " + coordinate + GetResText(866));
    L.push_back(column + " 3 - " + coordinate + GetResText(867));
    L.emplace_back();
    for (const TVector3& p : v->Trajectory) L.push_back(number(p.x) + " " + number(p.y) + " " + number(p.z));
    L.emplace_back();
  }
  return L;
}

void TIntTrajectoryWindow::miCopyToClipboardClick() {
  const std::vector<std::string> L = TrajectoriesText();
  if (L.empty()) {
    AppMessageDlg(GetResText(544), mtInformation, mbYes);
    return;
  }
  QApplication::clipboard()->setText(QString::fromStdString(JoinPanelLines(L)));
}

void TIntTrajectoryWindow::miSaveToTextFileClick() {
  const std::vector<std::string> L = TrajectoriesText();
  if (L.empty()) {
    AppMessageDlg(GetResText(543), mtInformation, mbYes);
    return;
  }
  // the dialog is made at its first use: a file dialog watches its folder from its making
  if (!SaveDialogText) {
    SaveDialogText = new QFileDialog(this);
    SaveDialogText->setObjectName("SaveDialogText");
    SaveDialogText->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialogText->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialogText->setFileMode(QFileDialog::AnyFile);
    SaveDialogText->setDefaultSuffix("txt");
    SaveDialogText->setNameFilters({tr("Text files (*.txt)"), tr("All files (*)")});
  }
  if (SaveDialogText->exec() != QDialog::Accepted || SaveDialogText->selectedFiles().isEmpty()) return;
  const std::string path = SaveDialogText->selectedFiles().first().toStdString();
  std::string err;
  if (!platform::AtomicWriteFile(path, JoinPanelLines(L), &err))
    AppMessageDlg(FormatTwoStrings(GetResText(5323), path, err), mtError, mbOK);
}

// The index was fixed when the menu was built, so it is checked again against the list of the body
// selected now. For a body named Wheel and index 2, fGoIndex becomes 2 and an identifier goWheel,
// if the model has one, takes the value 2.
void TIntTrajectoryWindow::miGOClick(int32_t Index) {
  auto* body = dynamic_cast<TBody*>(SelectedElement);
  auto* owner = body ? dynamic_cast<TQWMBSObject*>(body->GetElOwner()) : nullptr;
  if (!owner || Index < 0 || Index >= owner->GOList.Count()) return;
  body->fGoIndex = Index;
  FormPaint();
  // the model's identifier of the body's image follows
  if (owner->IdentifierList)
    if (TIdentifier* id = owner->IdentifierList->FindByName("go" + body->GetName())) id->SetValue(Index);
}

// Index 0 stands for no followed body, and the subsystem goes back to 1 with it. The two indices
// belong together: if the body's model or its number can't be found, the method returns before
// changing either, and the camera stays where it was.
void TIntTrajectoryWindow::miCKClick() {
  auto* body = dynamic_cast<TBody*>(SelectedElement);
  if (!miCK || miCK->data().toInt() == 0 || !body) {
    CameraBodyIndex = 0;
    CameraSubsIndex = 1;
  } else {
    // the body's number in its own model, and that model's subsystem number
    auto* owner = dynamic_cast<TQWMBSObject*>(body->GetElOwner());
    if (!owner) return;
    const int32_t local = owner->GetElementLocalIndex(etBody, body);
    if (local < 1) return;
    CameraBodyIndex = local;
    CameraSubsIndex = owner->fSimGlobalIndex > 0 ? owner->fSimGlobalIndex : 1;
  }
  FormPaint();
}

// BodyWiredKey is inverted: 0 means wired and 1 means not. For an unwired body at place 4 of the
// full list, the key at 4 becomes 0 and Wired becomes true, and SaveParameters then writes 4 under
// wiredbodies.
void TIntTrajectoryWindow::itMakeWireClick() {
  auto* body = dynamic_cast<TBody*>(SelectedElement);
  if (!body || !FQWSObject) return;
  const bool wired = IsBodyWired(body);
  // The position in fFullBodyList is the index into BodyWiredKey, so the lists are brought up
  // before the search. A body that is not found, or whose place lies beyond the keys, still
  // changes its look but leaves no key to save.
  FQWSObject->EnsureBodyLists();
  const auto& all = FQWSObject->fFullBodyList;
  const auto it = std::find(all.begin(), all.end(), body);
  const auto k = static_cast<size_t>(it - all.begin());
  if (it != all.end() && k < BodyWiredKey.size()) BodyWiredKey[k] = wired ? 1 : 0;
  body->Wired = !wired;
  FormPaint();
}

TIntTrajectoryWindow::~TIntTrajectoryWindow() {
  auto& list = TrajectoryWindowList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// The value is stored even if it is not a docked side, and SaveParameters writes it back as it
// was; only the layout is then left alone. insertWidget on a widget already in the splitter moves
// it, so the side can change as often as wanted.
void TIntTrajectoryWindow::SetAlign(int32_t A) {
  fAlign = A;
  if (!DockedSide(A) || !Splitter) return;
  Splitter->setOrientation(TopOrBottom(A) ? Qt::Vertical : Qt::Horizontal);
  // the list before the view at the top and the left, after it at the bottom and the right
  Splitter->insertWidget(A == alTop || A == alLeft ? 0 : 1, VectorForm);
  PlaceVectorList();
}

// Hiding leaves fPanelSize untouched, so the list comes back with the size it had.
void TIntTrajectoryWindow::SetVectorsVisible(bool B) {
  fVectorsVisible = B;
  if (!VectorForm) return;
  VectorForm->setVisible(B);
  if (B) PlaceVectorList();
}

// While the list is hidden or squeezed, the wanted size is returned instead of the measured one.
// Otherwise saving from a small window would store the squeezed size for good.
int32_t TIntTrajectoryWindow::GetVectorsPanelSize() const {
  if (!DockedSide(fAlign)) return 0;
  if (!fVectorsVisible || fPanelSizePending || !VectorForm || !VectorForm->isVisible()) return fPanelSize;
  return TopOrBottom(fAlign) ? VectorForm->height() : VectorForm->width();
}

// The size is ignored without a docked side, so the side has to be set first. A negative size
// becomes 0.
void TIntTrajectoryWindow::SetVectorsPanelSize(int32_t N) {
  if (!DockedSide(fAlign)) return;
  fPanelSize = std::max<int32_t>(N, 0);
  PlaceVectorList();
}

// This is the one place that sets the splitter sizes. It may be called at any time: without a
// docked, visible list it does nothing, and before the layout is ready it only leaves a note to
// try again.
void TIntTrajectoryWindow::PlaceVectorList() {
  if (!Splitter || !VectorForm || !fVectorsVisible || !DockedSide(fAlign)) return;
  const int total = TopOrBottom(fAlign) ? Splitter->height() : Splitter->width();
  // a splitter not laid out yet takes the size when it is
  if (!Splitter->isVisible() || total <= Splitter->handleWidth()) {
    // The flag makes eventFilter call this method again when the paint box is next resized.
    fPanelSizePending = true;
    return;
  }
  // With a total of 800, a handle of 5 and a wanted size of 200, the list gets 200 and the view
  // 595. With a total of 150 the list gets 145 and the view 0, and the flag stays set because 145
  // is below 200.
  const int list = std::min(fPanelSize, std::max(0, total - Splitter->handleWidth()));
  // a window too small for the list's size takes it when it grows
  fPanelSizePending = list < fPanelSize;
  const int view = std::max(0, total - Splitter->handleWidth() - list);
  // Sizes are given in the order of the widgets, which depends on the side. The pending flag is
  // settled before this call because setSizes can resize the paint box and so lead back here
  // through eventFilter; that inner call works out the same sizes for the same total.
  Splitter->setSizes(Splitter->indexOf(VectorForm) == 0 ? QList<int>{list, view} : QList<int>{view, list});
}

// One number serves as width and as height: a list 180 wide on the left becomes 180 high when
// moved to the top, if there is room. Hiding keeps the side, so miVectorListClick can bring the
// list back there.
void TIntTrajectoryWindow::N12Click(int32_t Tag) {
  if (Tag >= 1 && Tag <= 4) {
    static const int32_t sides[4] = {alLeft, alRight, alTop, alBottom};
    SetVectorsVisible(true);
    SetAlign(sides[Tag - 1]);
  } else if (Tag == 5) {
    SetVectorsVisible(false);
  }
  FormResize();
}

void TIntTrajectoryWindow::miVectorListClick() {
  SetVectorsVisible(true);
  SetAlign(fAlign);
  FormResize();
}

// The viewport is taken as the list itself, so that rows dragged from the list are refused over
// their own list. One fitting variable is enough to accept the drag; ObjectDragDrop passes over
// the others.
bool TIntTrajectoryWindow::ObjectDragOver(QObject* Target, const TQWCustomDragObject* Source) const {
  if (!Source || !VectorForm) return false;
  if (Target == VectorForm->lvVectors->viewport()) Target = VectorForm->lvVectors;
  if (Target == Source->Sender) return false;
  return std::any_of(Source->Items.begin(), Source->Items.end(),
                     [](const TObject* i) { return AnimationVariable(i) != nullptr; });
}

bool TIntTrajectoryWindow::ObjectDragDrop(QObject* Target, TQWCustomDragObject* Source) {
  if (!ObjectDragOver(Target, Source)) return false;
  // The items are copied first because OnDragDrop is given the drag object and could change it
  // during the loop.
  const std::vector<TObject*> items = Source->Items;
  for (TObject* item : items) {
    const TCustomVariable* v = AnimationVariable(item);
    const TVariableInfo* info = v ? VariableDescriptor(v->Data()) : nullptr;
    // kind 36 belongs to no window of this program
    if (!info || info->v_type == 36) continue;
    if (Source->OnDragDrop) Source->OnDragDrop(*Source, this);
    VectorForm->AddVectorFromDrop(info, true);
  }
  // The scales are set once, after the loop, so they take in all the vectors added by this drop.
  VectorForm->SetScalesForVectors();
  return true;
}

// Tips, drags taken by a handler and left double clicks end here. A resize of the paint box does
// not: it only retries a pending list size and then goes on to the base class like the remaining
// events.
bool TIntTrajectoryWindow::eventFilter(QObject* watched, QEvent* event) {
  const bool target =
      watched == PaintBox || (VectorForm && (watched == VectorForm->lvVectors || watched == VectorForm->lvVectors->viewport()));
  // the info tip of the row under the mouse
  if (VectorForm && watched == VectorForm->lvVectors->viewport() && event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QListWidget* list = VectorForm->lvVectors;
    // The event was sent to the viewport, so its position is already in the coordinates itemAt
    // expects.
    QListWidgetItem* item = list->itemAt(help->pos());
    const std::string tip = item ? VectorInfoTip(list->row(item)) : std::string();
    if (tip.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), QString::fromStdString(tip), list->viewport(), list->visualItemRect(item));
    return true;
  }
  if (target && DispatchDragEvent(
                    event, [this, watched](const TQWCustomDragObject* d) { return ObjectDragOver(watched, d); },
                    [this, watched](TQWCustomDragObject* d) { return ObjectDragDrop(watched, d); }))
    return true;
  // the list keeps its size while the window lays it out
  if (watched == PaintBox && event->type() == QEvent::Resize && fPanelSizePending) PlaceVectorList();
  if (watched == PaintBox && event->type() == QEvent::MouseButtonDblClick) {
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() == Qt::LeftButton) {
      const QPointF p = e->position();
      PaintBoxDblClick(static_cast<int32_t>(p.x()), static_cast<int32_t>(p.y()));
      return true;
    }
  }
  return TCadAnimationWindow::eventFilter(watched, event);
}

// A hit element wins over a vector: the picked vector is looked at only when GetNearestObject
// gives null. An element that is not a body becomes the selected one, but no window opens and
// SelectedPoint keeps its value.
void TIntTrajectoryWindow::PaintBoxDblClick(int32_t x, int32_t y) {
  if (!SimulationMode()) return;
  // only while the run stands: the bodies are where the picture shows them
  if (RunStands && !RunStands()) return;
  TVector3 point{0, 0, 0}, normal{0, 0, 0};
  TBasicElement* obj = GetNearestObject(x, y, point, normal, fGrid, false);
  // a vector of the list, or an arrow of a vector set: that vector's editor
  if (TAnimationVector* v = obj ? nullptr : VectorOfPicked(PickedVector)) {
    // VectorOfPicked gives a vector only when VectorForm exists, so the form needs no test here.
    // The editor wants a row number, which is found by comparing addresses.
    for (int32_t row = 0; row < VectorForm->Count(); ++row)
      if (VectorForm->Item(row) == v) VectorForm->ModifyVector(row, this);
    return;
  }
  // a model element is the selected one; a body's information window opens
  if (obj) SelectedElement = obj;
  auto* body = dynamic_cast<TBody*>(obj);
  if (!body) return;
  SelectedPoint = point;
  ShowBodyInfo(this, OwnRunData(), body);
}

// Picked is never read through, only compared, so a stale pointer matches nothing or a present
// element. The outputs tell three cases apart: Fixed is set for an arrow of a set, Scene for a
// single vector, and neither for a trajectory. Both point into the list's own data and last only
// until that changes.
TAnimationVector* TIntTrajectoryWindow::VectorOfPicked(const TAVector* Picked, const TFixedVector** Fixed,
                                                       const TAVector** Scene) const {
  if (Fixed) *Fixed = nullptr;
  if (Scene) *Scene = nullptr;
  if (!Picked || !VectorForm) return nullptr;
  // the addresses only are compared: the pick may be older than the frame
  for (int32_t i = 0; i < VectorForm->Count(); ++i) {
    TAnimationVector* v = VectorForm->Item(i);
    if (Picked == &v->Vector) {
      if (Scene && v->fvType == vtVector) *Scene = &v->Vector;
      return v;
    }
    for (size_t k = 0; k < v->DrawnSet.size(); ++k)
      if (Picked == &v->DrawnSet[k]) {
        // Drawn arrows and source vectors share their index: a pick of DrawnSet[2] gives
        // ListOfVectors[2]. If the source list is shorter, the owner is still returned and Fixed
        // stays null.
        if (Fixed && k < v->ListOfVectors.size()) *Fixed = &v->ListOfVectors[k];
        return v;
      }
  }
  return nullptr;
}

void TIntTrajectoryWindow::PaintBoxMouseMove(const TShiftState& shift, int32_t x, int32_t y) {
  // The base class handles the move first, and LastObject and PickedVector are read only after it.
  TCadAnimationWindow::PaintBoxMouseMove(shift, x, y);
  // the view picked only while the run stands and no mouse operation is under way
  if (!SimulationMode() || !PaintBox || fRotationMode || fZoomByRectangle || fMouseOperation == moShift ||
      fMouseOperation == moZoomInOut || fMouseOperation == moRotate)
    return;
  if (RunStands && !RunStands()) return;
  // Ctrl with Shift turns picking off, so a body or vector under the mouse is treated as empty
  // space here.
  const bool picked = !(shift.Ctrl && shift.Shift);
  TBasicElement* obj = picked ? LastObject : nullptr;
  const TFixedVector* fixed = nullptr;
  const TAVector* scene = nullptr;
  TAnimationVector* owner = picked && !obj ? VectorOfPicked(PickedVector, &fixed, &scene) : nullptr;
  // the vector under the mouse: what it is, then its value
  if (owner) {
    auto g = [](double v) { return FloatToStrF(v, ffGeneral, 3, 3); };
    auto xyz = [&g](const TVector3& v) { return "(" + g(v.x) + " : " + g(v.y) + " : " + g(v.z) + ")"; };
    std::string what, value;
    if (fixed) {
      what = GetResText(144) + ": \"" + owner->GetCaption() + "\" " + fixed->Name;
      value = xyz(fixed->Vector) + " m=" + g(Vec3Length(fixed->Vector));
    } else if (scene) {
      what = GetResText(144) + ": " + owner->GetCaption();
      value = xyz(scene->Vector) + "; m=" + g(Vec3Length(scene->Vector));
    } else {
      what = GetResText(113) + ": " + owner->GetCaption();
    }
    // A trajectory has no single value, so its text is empty and clears the number left by an
    // earlier vector. With no vector under the mouse, both panels are left as they are.
    StatusPanel[0]->setText(QString::fromStdString(value));
    StatusPanel[1]->setText(QString::fromStdString(what));
  }
  // the cursor: what lies under the mouse, or over nothing what a press would do
  const bool zoom = fZoomMode || (shift.Shift && shift.Alt);
  // The order of the tests decides: zoom wins over what lies under the mouse, and the keys count
  // only where nothing was picked. Ctrl with Shift must be tested before Ctrl alone, which would
  // otherwise catch it. 0 stands for the default cursor.
  int32_t cursor = 0;
  if (zoom)
    cursor = 1012;
  else if (owner)
    cursor = fixed || scene ? 1001 : 1002;
  else if (dynamic_cast<TBody*>(obj))
    cursor = 1000;
  else if (dynamic_cast<TLFrc*>(obj))
    cursor = 1003;
  else if (dynamic_cast<TBFrc*>(obj))
    cursor = 1004;
  else if (obj)
    cursor = 0;
  else if (shift.Ctrl && shift.Shift)
    cursor = 1010;
  else if (shift.Ctrl)
    cursor = 1009;
  else if (shift.Shift)
    cursor = 1011;
  else
    cursor = 1010;
  if (cursor == 0) {
    // The number is reset together with the cursor, so that it does not go on naming a cursor that
    // is no longer shown.
    PaintBox->CursorNumber = 0;
    PaintBox->unsetCursor();
  } else {
    SetPbCursor(cursor);
  }
}

void TIntTrajectoryWindow::miScaleClick() {
  TVectorScaleFrm dialog(this);
  // The dialog gets a pointer to the live scales and may change them while it is open. The copy
  // has to be taken before that pointer is handed over, or Cancel would have nothing to go back
  // to.
  const TVectorScales before = VectorScales;
  dialog.SetVectorScales(&VectorScales);
  if (dialog.exec() != QDialog::Accepted) {
    // Cancel keeps the scales the vectors are drawn with
    VectorScales = before;
    FormPaint();
    return;
  }
  SetVectorScales();
}

void TIntTrajectoryWindow::SetVectorScales() {
  if (!VectorForm) return;
  // the list's scale page shows them too; the vectors take them and the window repaints
  VectorForm->Refresh();
}

// Only the topmost selected row is edited, and the method returns right after, so it does not go
// on walking a list the editor may have changed.
void TIntTrajectoryWindow::miEditClick() {
  if (!VectorForm) return;
  QListWidget* list = VectorForm->lvVectors;
  for (int32_t row = 0; row < list->count() && row < VectorForm->Count(); ++row)
    if (list->item(row)->isSelected()) {
      VectorForm->ModifyVector(row, this);
      return;
    }
}

// An empty result, as for a row outside the list, makes eventFilter hide the tip instead of
// showing a blank one.
std::string TIntTrajectoryWindow::VectorInfoTip(int32_t Row) const {
  if (!VectorForm || Row < 0 || Row >= VectorForm->Count()) return {};
  const TAnimationVector* v = VectorForm->Item(Row);
  const std::string caption = v->GetCaption();
  switch (v->fvType) {
    case vtVector: return caption + " - " + GetResText(144);
    case vtTrajectory: return caption + " - " + GetResText(113);
    default: return caption;
  }
}

void TIntTrajectoryWindow::SaveParameters(std::vector<std::string>& list) {
  // the view's block first, the vectors' blocks after the window's own keys
  std::vector<std::string> own;
  TCadAnimationWindow::SaveParameters(own);
  // With no vector block in the text this stays at the end, and the window's keys are simply
  // appended. The search starts at 1 because the first line is the section's opening, which
  // ReadSection treats apart as well.
  size_t vectors = own.size();
  for (size_t i = 1; i < own.size(); ++i)
    if (Trim(own[i]).rfind("with grwindowvar", 0) == 0) {
      vectors = i;
      break;
    }
  // The keys must go in before the vector blocks: ReadSection stops reading window commands at the
  // second \"with\" line, and keys after it would not reach ReadParameter from there.
  list.insert(list.end(), own.begin(), own.begin() + static_cast<std::ptrdiff_t>(vectors));
  list.push_back("  camerabody=" + std::to_string(CameraBodyIndex) + ";");
  list.push_back("  camerasubs=" + std::to_string(CameraSubsIndex) + ";");
  // Only the exceptions are written, by zero-based index. Keys of 1, 0, 1, 0 give \"unvisbodies=1
  // 3 ;\", and the reader trims the trailing blank.
  std::string hidden;
  for (size_t i = 0; i < BodyVisibleKey.size(); ++i)
    if (BodyVisibleKey[i] == 0) hidden += std::to_string(i) + " ";
  if (!hidden.empty()) list.push_back("  unvisbodies=" + hidden + ";");
  std::string wired;
  for (size_t i = 0; i < BodyWiredKey.size(); ++i)
    if (BodyWiredKey[i] == 0) wired += std::to_string(i) + " ";
  if (!wired.empty()) list.push_back("  wiredbodies=" + wired + ";");
  list.push_back("  align=" + std::to_string(fAlign) + "; ");
  // The size is stored free of the screen factor: 300 pixels at a factor of 1.5 are written as 200
  // and become 400 on a screen with a factor of 2. It follows the side because a reader without a
  // docked side would drop it.
  if (DockedSide(fAlign))
    list.push_back("dpsize=" + std::to_string(RoundedSize(GetVectorsPanelSize() / PanelScale())) + "; ");
  // A hidden list is not mentioned, as a new window starts with it hidden. The key comes after the
  // size, so the list is first shown with the size just read.
  if (fVectorsVisible) list.push_back("  vectorsvisible=true;");
  list.insert(list.end(), own.begin() + static_cast<std::ptrdiff_t>(vectors), own.end());
}

// True means the key is known, even when its value is bad; that is told through errCode, and a
// caller must test both. Keys are compared exactly, so they have to arrive in lower case.
bool TIntTrajectoryWindow::ReadParameter(const std::string& s1, const std::string& s2, int32_t& errCode) {
  if (s1 == "camerabody") {
    CameraBodyIndex = StrToIntValue(s2, errCode);
    return true;
  }
  if (s1 == "camerasubs") {
    CameraSubsIndex = StrToIntValue(s2, errCode);
    return true;
  }
  if (s1 == "align") {
    SetAlign(StrToIntValue(s2, errCode));
    return true;
  }
  // the side is read before the size
  if (s1 == "dpsize") {
    SetVectorsPanelSize(RoundedSize(StrToIntValue(s2, errCode) * PanelScale()));
    return true;
  }
  if (s1 == "vectorsvisible") {
    SetVectorsVisible(StrToBoolValue(s2, errCode));
    return true;
  }
  if (s1 == "unvisbodies" || s1 == "wiredbodies") {
    // indices outside the window's bodies are passed over
    std::vector<int32_t>& keys = s1 == "unvisbodies" ? BodyVisibleKey : BodyWiredKey;
    // Keys are only ever set to 0 here. Bodies that are not named keep their present state, so
    // reading a second list adds to the first.
    TIntArray list;
    StrToIntArray(Trim(s2), list, ' ');
    for (int32_t i : list)
      if (i >= 0 && static_cast<size_t>(i) < keys.size()) keys[static_cast<size_t>(i)] = 0;
    return true;
  }
  // These keys are accepted and their values left unused, which keeps ReadSection from reporting
  // them as skipped.
  if (s1 == "scale" || s1 == "xc" || s1 == "yc" || s1 == "contact3dspherebody" || s1 == "contact3dspherege" ||
      s1 == "contact3dobbge")
    return true;
  return TCadAnimationWindow::ReadParameter(s1, s2, errCode);
}

// Works in two steps: the window's own commands are tried one by one through ReadParameter, then
// the accepted ones go with the untouched vector blocks to ReadStoredBlock. Skipped is only added
// to, so a caller can gather the leftovers of several sections in it.
void TIntTrajectoryWindow::ReadSection(const std::string& Text, std::vector<std::string>& Skipped) {
  std::vector<std::string> lines;
  for (const std::string& raw : StrToStringList(Text, '\n')) {
    std::string line = Trim(raw);
    // One closing semicolon is taken off here and put back when the line enters the block: \"
    // align=3; \" becomes \"align=3\" and goes on as \"align=3;\". A line is one command;
    // semicolons inside it do not split it.
    if (!line.empty() && line.back() == ';') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  // the window's own commands come before its first vector block; the
  // stored block's reader takes those read here again, and the vectors
  BeginUpDate();
  std::vector<std::string> block;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    if (lines[i].rfind("with ", 0) == 0) {
      // A \"with\" on the first line opens the section itself and is passed on. The next one
      // starts the vector blocks and ends this loop.
      if (i == 0) {
        block.push_back(lines[i] + ";");
        continue;
      }
      break;
    }
    std::string key, value;
    int32_t err = 0;
    // A line that fails goes to Skipped and stays out of the block, so the stored block's reader
    // does not meet it again.
    if (!SplitTrajectoryCommand(lines[i], key, value)) Skipped.push_back(lines[i]);
    else if (!ReadParameter(key, value, err) || err != 0) Skipped.push_back(key + "=" + value);
    else block.push_back(lines[i] + ";");
  }
  for (; i < lines.size(); ++i) block.push_back(lines[i] + ";");
  // the size read is kept: the stored block's reader leaves the bounds alone
  const QSize size = window()->size();
  const QPoint place = window()->pos();
  ReadStoredBlock(block);
  window()->resize(size);
  window()->move(place);
  // a vector block that gave no variable is not added
  const auto blocks = std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.rfind("with grwindowvar", 0) == 0; });
  for (auto k = VectorForm ? VectorForm->Count() : 0; k < blocks; ++k)
    Skipped.push_back("grwindowvar without a variable");
  // This closes the BeginUpDate made before the lines are read. A return added in between would
  // leave the update open.
  EndUpDate();
}

}  // namespace qw
