/*
 * Puts the active model into a chosen folder, asks whether a subsystem's changes are kept, lists
 * components, shows the program's information and draws a model into a button-sized area or a
 * picture. The save runs its checks first, then renames the project, calls SimpleSave and puts the
 * old state back on failure. A chosen component and a closing subsystem go to callbacks set by the
 * owner. CloseSubsystemForm and CompListForm are cleared in the closeEvent of the window they
 * point at and are not set here. ButtonImageHeight and ButtonImageWidth carry the picture size
 * from one use of the size dialog to the next.
 */
#include "app/forms/shell_dialogs.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "input/forms/component_library.h"
#include "platform/service_call.h"
#include "input/forms/form_util.h"
#include "model/mbs_object.h"
#include "modeltext/error_code_messages.h"

namespace qw {

using forms::QStr;
using forms::ResQ;
namespace fs = std::filesystem;

bool DialogHelpKey(QKeyEvent* e, int32_t HelpContext) {
  // Only Ctrl, Alt and Shift count as modifiers here. With one of them held the key is left to the
  // caller, which hands it on to QDialog.
  if (e->key() != Qt::Key_F1 || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)))
    return false;
  CallService(foundation::Services().MessageHelp, HelpContext, std::string());
  // Accepting the event keeps Qt from passing the same F1 on to the parent widget.
  e->accept();
  return true;
}

// Keys other than the help key must reach QDialog, which handles Escape and Enter for the dialog.
void TSaveAsForm::keyPressEvent(QKeyEvent* e) {
  if (!DialogHelpKey(e, HelpContext)) QDialog::keyPressEvent(e);
}

void TFormAbout::keyPressEvent(QKeyEvent* e) {
  if (!DialogHelpKey(e, HelpContext)) QDialog::keyPressEvent(e);
}

void TCloseSubsystemForm::keyPressEvent(QKeyEvent* e) {
  if (!DialogHelpKey(e, HelpContext)) QDialog::keyPressEvent(e);
}

TSaveAsForm::TSaveAsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SaveAsForm");
  setWindowTitle(tr("Save the model as..."));
  auto* lay = new QVBoxLayout(this);
  Label1 = new QLabel(tr("Full path (the model's name included):"), this);
  Label1->setObjectName("Label1");
  DirectoryEdit1 = new QLineEdit(this);
  DirectoryEdit1->setObjectName("DirectoryEdit1");
  DirectoryEdit1->setMinimumWidth(420);
  btnDirectoryEdit1 = new QToolButton(this);
  btnDirectoryEdit1->setObjectName("btnDirectoryEdit1");
  btnDirectoryEdit1->setText("...");
  btnDirectoryEdit1->setToolTip(tr("Choose the model folder"));
  auto* row = new QHBoxLayout;
  Button1 = new QPushButton(tr("Save"), this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button2 = new QPushButton(tr("Cancel"), this);
  Button2->setObjectName("Button2");
  row->addStretch();
  row->addWidget(Button1);
  row->addWidget(Button2);
  lay->addWidget(Label1);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(DirectoryEdit1, 1);
  pathRow->addWidget(btnDirectoryEdit1);
  lay->addLayout(pathRow);
  lay->addLayout(row);
  // The text starts as the project's present folder and name joined: fPath "C:/models" and name
  // "car" give "C:/models/car", which Button1Click splits again at the last slash. Without an
  // active project the line stays empty.
  if (MainForm && MainForm->GetActiveProject()) {
    TQWCustomObject* p = MainForm->GetActiveProject();
    DirectoryEdit1->setText(QStr(p->fPath + "/" + p->GetName()));
  }
  connect(Button1, &QPushButton::clicked, this, [this] { GuardedEvent([&] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnDirectoryEdit1, &QToolButton::clicked, this, [this] { GuardedEvent([&] { DirectoryEdit1ButtonClick(); }); });
}

void TSaveAsForm::DirectoryEdit1ButtonClick() {
  std::string text = DirectoryEdit1->text().trimmed().toStdString();
  std::replace(text.begin(), text.end(), '\\', '/');
  fs::path start(text);
  std::error_code ec;
  // Climbs from the typed path to the nearest existing folder: with only /a on the disk, /a/b/c
  // becomes /a/b and then /a. The parent of a root is the root itself, so the last comparison is
  // what ends the loop there. A relative name without a slash stops at once, having no parent
  // path.
  while (!start.empty() && !fs::is_directory(start, ec) && start.has_parent_path() && start.parent_path() != start)
    start = start.parent_path();
  QFileDialog dialog(this, btnDirectoryEdit1->toolTip(), QStr(start.string()));
  dialog.setObjectName("FolderDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The chosen folder replaces the whole text, so its last part becomes the model's name when
  // Button1Click reads it.
  DirectoryEdit1->setText(dialog.selectedFiles().first());
}

void TSaveAsForm::Button1Click() {
  TQWCustomObject* project = MainForm ? MainForm->GetActiveProject() : nullptr;
  if (!project) return;
  // the path without a trailing separator: its parent folder and the model's name
  std::string text = DirectoryEdit1->text().trimmed().toStdString();
  // Both kinds of slash are made one, so that the split below works the same for either.
  // "C:\models\car\" becomes "C:/models/car", then the name "car" and the parent "C:/models". A
  // lone "/" is kept by the size test and fails the next check with an empty name.
  std::replace(text.begin(), text.end(), '\\', '/');
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const fs::path path(text);
  const std::string n = path.filename().string();
  const std::string f = path.parent_path().string();
  // The parent and the name are both needed, because the project stores them separately. Relative
  // paths are refused, as they would depend on the current directory of the process.
  if (text.empty() || n.empty() || n == "." || n == ".." || f.empty() || !path.is_absolute()) {
    AppMessageDlg(FormatOneString(GetResText(721), n), mtError, mbOK);
    return;
  }
  // a subsystem's folder cannot hold the model
  if (auto* mbs = dynamic_cast<TQWMBSObject*>(project); mbs && mbs->HasChildren(text)) {
    AppMessageDlg(FormatOneString(GetResText(717), text), mtError, mbOK);
    return;
  }
  // With an error code passed in, the filesystem calls report failure by their result and do not
  // throw. A path that can't be examined therefore counts as not being a folder.
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    if (AppMessageDlg(FormatOneString(GetResText(718), f + "/" + n), mtConfirmation, mbYes | mbNo) != mrYes) return;
    fs::create_directories(path, ec);
    // The folder itself is tested again after the creation, and the error code is not consulted.
    // This also covers a path where a plain file stands in the way.
    if (!fs::is_directory(path, ec)) {
      AppMessageDlg(FormatOneString(GetResText(719), f + "/" + n), mtError, mbOK);
      return;
    }
  }
  // An input.dat in the folder is taken as a model already stored there. Any answer but yes
  // returns before the project is touched, and the dialog stays open.
  if (fs::exists(path / "input.dat", ec) &&
      AppMessageDlg(GetResText(642), mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  // a save that fails keeps the model's name and place
  const std::string oldName = project->GetName();
  // These copies have to be taken before SetName and SetPath below, since the failure branch
  // restores the project from them.
  const std::string oldPath = project->fPath;
  auto* cad = dynamic_cast<TQWCADObject*>(project);
  // For a project that is not a TQWCADObject, cad is null and this is false; the branch that
  // restores it tests cad again.
  const bool oldQWData = cad && cad->QWData;
  const bool oldNew = project->NewCreated;
  const std::string oldSaved = project->fSavedFolder;
  project->SetName(n);
  project->SetPath(f);
  // the folder's model was replaced with the user's answer above
  project->fSavedFolder = project->GetModelFolder();
  // Set before SimpleSave so that the save already sees the new value; the failure branch puts the
  // old one back.
  if (cad) cad->QWData = true;
  const bool ok = MainForm->SimpleSave();
  if (ok) {
    if (CadWizardForm) CadWizardForm->SetObjectName(FormatOneString(GetResText(1366), n));
    accept();
  } else {
    // A failed save undoes the name, the path, the saved folder and both flags, then closes the
    // dialog with reject. The failed checks above differ: they return and leave the dialog open
    // for another try.
    project->SetName(oldName);
    project->SetPath(oldPath);
    project->fSavedFolder = oldSaved;
    if (cad) cad->QWData = oldQWData;
    project->NewCreated = oldNew;
    reject();
  }
}

int32_t ButtonImageHeight = 30, ButtonImageWidth = 30;
TCloseSubsystemForm* CloseSubsystemForm = nullptr;

TPicSizeForm::TPicSizeForm(QWidget* parent) : QDialog(parent) {
  setObjectName("PicSizeForm");
  setWindowTitle(tr("Picture size"));
  auto* lay = new QVBoxLayout(this);
  // Builds one captioned row and returns its spin box, so that both fields get the same range. The
  // range also binds setValue: 5 would be shown as 10 and 250 as 200.
  auto spin = [&](const char* name, const QString& caption) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption, this));
    auto* e = new QSpinBox(this);
    e->setObjectName(name);
    e->setRange(10, 200);
    row->addWidget(e);
    lay->addLayout(row);
    return e;
  };
  seHeight = spin("seHeight", tr("Height"));
  seWidth = spin("seWidth", tr("Width"));
  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(tr("OK"), this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button2 = new QPushButton(tr("Defaults"), this);
  Button2->setObjectName("Button2");
  Button3 = new QPushButton(tr("Cancel"), this);
  Button3->setObjectName("Button3");
  for (QPushButton* b : {Button1, Button2, Button3}) buttons->addWidget(b);
  lay->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  // Accepting here makes the defaults look like typed values to the caller, which reads the two
  // boxes after exec in either case.
  connect(Button2, &QPushButton::clicked, this, [this] {
    seHeight->setValue(30);
    seWidth->setValue(30);
    accept();
  });
  connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
}

TCloseSubsystemForm::TCloseSubsystemForm(QWidget* parent) : QDialog(parent) {
  setObjectName("CloseSubsystemForm");
  setWindowTitle(tr("Subsystem"));
  // no close box: the window closes by its buttons
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Closing this window does not count when Qt decides whether the last window is gone and the
  // application should quit.
  setAttribute(Qt::WA_QuitOnClose, false);
  auto* lay = new QVBoxLayout(this);
  Label1 = new QLabel(tr("Close the subsystem"), this);
  Label1->setObjectName("Label1");
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  QFont f = Label2->font();
  f.setPixelSize(12);
  Label2->setFont(f);
  Label2->setStyleSheet("color: navy");
  auto* row = new QHBoxLayout;
  Button1 = new QPushButton(tr("Accept"), this);
  Button1->setObjectName("Button1");
  Button1->setToolTip(tr("Close the subsystem and accept the changes"));
  Button2 = new QPushButton(tr("Discard"), this);
  Button2->setObjectName("Button2");
  Button2->setToolTip(tr("Close the subsystem and ignore the changes"));
  row->addWidget(Button1);
  row->addWidget(Button2);
  lay->addWidget(Label1);
  lay->addWidget(Label2);
  lay->addLayout(row);
  connect(Button1, &QPushButton::clicked, this, [this] { GuardedEvent([&] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { GuardedEvent([&] { Button2Click(); }); });
}

// The name is copied into the label at this moment, so a later renaming of the object shows only
// after another call. The object is not owned.
void TCloseSubsystemForm::SetQWObject(TQWCustomObject* Obj) {
  fQWObject = Obj;
  Label2->setText(Obj ? QStr(Obj->GetName()) : QString());
}

// The flag is set before the callback because the owner gets only the form and reads the answer
// from it. Events already queued are handled in between. Neither button closes the window itself;
// without a callback only the flag changes.
void TCloseSubsystemForm::Button1Click() {
  AcceptModification = true;
  QApplication::processEvents();
  if (fOnCloseSubsystem) fOnCloseSubsystem(this);
}

void TCloseSubsystemForm::Button2Click() {
  AcceptModification = false;
  if (fOnCloseSubsystem) fOnCloseSubsystem(this);
}

void TCloseSubsystemForm::closeEvent(QCloseEvent* e) {
  // hidden, kept by its owner until the owner goes
  if (CloseSubsystemForm == this) CloseSubsystemForm = nullptr;
  QDialog::closeEvent(e);
}

TCompListForm* CompListForm = nullptr;

TCompListForm::TCompListForm(QWidget* parent) : QDialog(parent) {
  setObjectName("CompListForm");
  setWindowTitle(tr("Component list"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  // The window deletes itself when closed, so it has to be created with new, and pointers to it
  // are invalid after that. closeEvent clears CompListForm for this reason.
  setAttribute(Qt::WA_DeleteOnClose, true);
  setAttribute(Qt::WA_QuitOnClose, false);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  TreeView = new QTreeWidget(this);
  TreeView->setObjectName("TreeView");
  TreeView->setHeaderHidden(true);
  TreeView->setIndentation(33);
  lay->addWidget(TreeView);
  // Library rows carry no pointer in UserRole, so activating one yields null and nothing is
  // reported. Only component rows reach OnChoose.
  connect(TreeView, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    auto* c = item ? static_cast<TQWComponent*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
    if (c && OnChoose) GuardedEvent([&] { OnChoose(c); });
  });
}

void TCompListForm::SetComponents(TComponents* Set) {
  fComponents = Set;
  // The rows hold bare pointers to the components of the set. The tree must be filled again, or
  // emptied with null, before those components are deleted.
  TreeView->clear();
  if (!Set) return;
  // Repainting is off while the rows are added, so a large set is drawn once at the end. Each path
  // past this line must turn it on again.
  TreeView->setUpdatesEnabled(false);
  for (int32_t i = 0; i < Set->Lists.Count(); ++i) {
    TQWComponentList* library = Set->Lists[i];
    if (!library) continue;
    auto* root = new QTreeWidgetItem(TreeView);
    root->setText(0, QStr(library->GetName()));
    // a component is listed by its hint, by its name when it has none
    for (int32_t k = 0; k < library->ComponentList.Count(); ++k) {
      TQWComponent* c = library->ComponentList[k];
      if (!c) continue;
      auto* item = new QTreeWidgetItem(root);
      item->setText(0, QStr(c->ButtonHint.empty() ? c->GetName() : c->ButtonHint));
      // The pointer goes in as void* made from a TQWComponent*, and the activation handler casts
      // it back to exactly that type. Storing a derived pointer without this conversion could give
      // a wrong address.
      item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(c)));
    }
  }
  TreeView->setUpdatesEnabled(true);
}

void TCompListForm::closeEvent(QCloseEvent* e) {
  // The global is cleared only if it points at this window, so closing an older list leaves a
  // newer one registered.
  if (CompListForm == this) CompListForm = nullptr;
  QDialog::closeEvent(e);
}

TButtonAnumationWindow::TButtonAnumationWindow(QWidget* parent) : TInpAnimationWindow(parent) {
  setObjectName("ButtonAnumationWindow");
  setWindowTitle(tr("Button picture"));
  NeverShowIcons = true;
  SetCurrentGrid(nullptr);
  SetAxesVisible(false);
  SetGridType(0);
  DrawSmallAxes = false;
  // the drawing area is a button's, not the window's
  PaintBox->setFixedSize(24, 25);
  for (const char* name : {"N11", "miSmoothing", "N12", "N16", "tbtnSimpleRotation", "tbtnStdView", "tbtnFullSingle",
                           "tbtnShowIcons", "tbtnCloseLoops"})
    if (QAction* a = Action(name)) a->setVisible(false);
  if (StatusBar) StatusBar->show();
  // Without an inherited popup menu N1 stays null and the size dialog can't be reached from here.
  if (PopupMenu) {
    N1 = PopupMenu->addAction(tr("Size of the drawing area..."));
    N1->setObjectName("N1");
    connect(N1, &QAction::triggered, this, [this] { GuardedEvent([&] { N1Click(); }); });
  }
}

void TButtonAnumationWindow::N1Click() {
  TPicSizeForm dialog(this);
  // The dialog lives on the stack, so the member is valid only during exec and is reset right
  // after it, before any return.
  PicSizeForm = &dialog;
  dialog.seHeight->setValue(ButtonImageHeight);
  dialog.seWidth->setValue(ButtonImageWidth);
  const int result = dialog.exec();
  PicSizeForm = nullptr;
  if (result != QDialog::Accepted) return;
  ButtonImageHeight = dialog.seHeight->value();
  ButtonImageWidth = dialog.seWidth->value();
  // The width comes first here, while the globals are declared height first. The frame drawn in
  // paintEvent takes its size from PaintBox and follows the change at the next repaint.
  PaintBox->setFixedSize(ButtonImageWidth, ButtonImageHeight);
  FormResize();
  update();
}

void TButtonAnumationWindow::paintEvent(QPaintEvent* e) {
  TInpAnimationWindow::paintEvent(e);
  // a one-pixel frame just outside the drawing area
  QPainter p(this);
  p.setBrush(Qt::NoBrush);
  p.setPen(Qt::black);
  const QRect area(PaintBox->mapTo(this, QPoint(0, 0)), PaintBox->size());
  // For a PaintBox at (10, 20) of 24 x 25 the rectangle becomes (9, 19) of 25 x 26. A one-pixel
  // pen puts its right line at x = 34 and its lower line at y = 45, just past the last column 33
  // and row 44.
  p.drawRect(area.adjusted(-1, -1, 0, 0));
}

void TButtonAnumationWindow::mousePressEvent(QMouseEvent* e) {
  // popup returns at once, so the grid reset and the base class's handling of the press still run
  // while the menu is open.
  if (e->button() == Qt::RightButton && PopupMenu) PopupMenu->popup(QCursor::pos());
  SetGridType(0);
  TInpAnimationWindow::mousePressEvent(e);
}

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("FormAbout");
  auto* lay = new QVBoxLayout(this);
  LabelCaption = new QLabel(this);
  LabelCaption->setObjectName("LabelCaption");
  LabelCaption->setWordWrap(true);
  const QString text = ResQ(441) + "\nQW Sprig\n\n" + ResQ(444) + " 7\n" + ResQ(445) + "\n" + ResQ(446) + "\n ";
  LabelCaption->setText(text);
  BtnClose = new QPushButton(tr("OK"), this);
  BtnClose->setObjectName("BtnClose");
  BtnClose->setDefault(true);
  lay->addWidget(LabelCaption);
  lay->addWidget(BtnClose, 0, Qt::AlignRight);
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// The timer is taken over from the base class: its old connections are cut before the new one is
// made, so only Timer1Timer runs on a tick. It starts here, not in DrawPicture, and needs a
// running event loop to advance.
TSaveAnimationWindow::TSaveAnimationWindow() : TInpAnimationWindow(nullptr) {
  setObjectName("SaveAnimationWindow");
  setWindowTitle(tr("Writing..."));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setAttribute(Qt::WA_QuitOnClose, false);
  // the whole model, in a view of the picture's size, without tools
  SetDrawObjectType(awtObject);
  if (PanelTools) PanelTools->hide();
  if (ToolBarButtons) ToolBarButtons->hide();
  if (StatusBar) StatusBar->hide();
  // The size of PaintBox decides the size of the picture that DrawPicture grabs, so it is fixed
  // before anything is drawn.
  PaintBox->setFixedSize(kPictureWidth, kPictureHeight);
  PanelProgressBar = new QWidget(this);
  PanelProgressBar->setObjectName("PanelProgressBar");
  PanelProgressBar->setFixedHeight(18);
  auto* bar = new QVBoxLayout(PanelProgressBar);
  bar->setContentsMargins(0, 0, 0, 0);
  ProgressBar = new QProgressBar(PanelProgressBar);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  bar->addWidget(ProgressBar);
  if (layout()) layout()->addWidget(PanelProgressBar);
  // the window's timer counts the drawing's progress, every 3 ms
  QObject::disconnect(Timer1, nullptr, nullptr, nullptr);
  Timer1->setInterval(3);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
}

void TSaveAnimationWindow::Timer1Timer() {
  const int v = ProgressBar->value();
  // From 0 the bar goes 3, 6 and so on to 99 in 33 ticks, and the 34th is cut from 102 to 100. The
  // maximum must be hit exactly, since DrawPicture waits for it.
  if (v < ProgressBar->maximum()) ProgressBar->setValue(std::min(v + 3, ProgressBar->maximum()));
}

void TSaveAnimationWindow::SetPictureObject(TQWCustomObject* O) {
  fQWSimpleObject = O;
  // Model becomes null when the object is null or is not a TQWMBSObject.
  Model = dynamic_cast<TQWMBSObject*>(O);
}

QImage TSaveAnimationWindow::DrawPicture(TAnimationWindow* source) {
  // With a null source the window keeps its own view settings and only the drawing below is done.
  if (source) {
    // the view as the source shows it: orientation, target, projection,
    // background, size, the field and distance of the camera, its light
    AssignParameters(*source);
    GLView->SetViewField(source->GLView->ViewField());
    GLView->FDistance = source->GLView->FDistance;
    GLView->Smoothing = source->GLView->Smoothing;
    // The light's values are copied field by field into this window's own light, so the two
    // windows never share one light object. If either has none, this step is skipped.
    if (GLView->DefaultLight && source->GLView->DefaultLight) {
      const TLight& l = *source->GLView->DefaultLight;
      TLight& mine = *GLView->DefaultLight;
      mine.Diffuse = l.Diffuse;
      mine.Position = l.Position;
      mine.Direction = l.Direction;
      mine.Spot = l.Spot;
      mine.SpotAngle = l.SpotAngle;
    }
    SetAxesVisible(source->fAxesVisible);
    SetGridType(source->FGridType);
  }
  // out of the user's way: the view is drawn, not looked at
  move(-10000, -10000);
  // The window must be shown, though off the screen, for its view to be drawn and grabbed.
  show();
  FormPaint();
  FormPaint();
  // the progress reaches its end (bounded, should the timer stall)
  QElapsedTimer waited;
  waited.start();
  // The ticks arrive only while events are processed, hence the loop. The 34 ticks at 3 ms take
  // about 0.1 s, and 2 s is the limit. The bar is not set back to 0 here, so a second call on the
  // same window finds it full and does not wait.
  while (ProgressBar->value() < ProgressBar->maximum() && waited.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::processEvents();
  // Draws once more after the waiting events are handled, so that the grabbed picture shows the
  // final state.
  FormPaint();
  return PaintBox->grabFramebuffer();
}

}  // namespace qw
