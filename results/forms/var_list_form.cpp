#include "results/forms/var_list_form.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/drag_object.h"
#include "foundation/forms/qw_list_view.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/formula_lists.h"
#include "platform/files.h"
#include "results/functional_list.h"
#include "results/graphs/custom_variable.h"
#include "results/graphs/standard_var_events.h"
#include "results/variable_info.h"
#include "simulation/sim_options.h"

namespace qw {

namespace fs = std::filesystem;

// ---- the group parameter panel ----

TGroupParamForm::TGroupParamForm(QWidget* parent) : QWidget(parent) {
  setObjectName("GroupParamForm");
  auto* l = new QVBoxLayout(this);
  cbFunctional = new QComboBox(this);
  cbFunctional->setObjectName("cbFunctional");
  std::vector<std::string> names;
  FunctionalNames(names);
  for (const std::string& n : names) cbFunctional->addItem(QString::fromStdString(n));
  l->addWidget(cbFunctional);
  rgUnit = new QGroupBox(this);
  rgUnit->setObjectName("rgUnit");
  auto* ul = new QHBoxLayout(rgUnit);
  auto* group = new QButtonGroup(rgUnit);
  const char* units[] = {"1", "k", "M", "m", "u"};
  for (int i = 0; i < 5; ++i) {
    auto* b = new QRadioButton(units[i], rgUnit);
    b->setObjectName(QString("rgUnit_") + QString::number(i));
    group->addButton(b, i);
    ul->addWidget(b);
  }
  group->button(0)->setChecked(true);
  l->addWidget(rgUnit);
  chkFilter = new QCheckBox(tr("Filter"), this);
  chkFilter->setObjectName("chkFilter");
  l->addWidget(chkFilter);
  connect(cbFunctional, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    if (fTaking || !fPage || SameText(fPage->DefaultFunctional, t.toStdString())) return;
    fPage->DefaultFunctional = t.toStdString();
    if (OnParamChanged) OnParamChanged();
  });
  connect(group, &QButtonGroup::idClicked, this, [this](int id) {
    if (fTaking || !fPage) return;
    fPage->DefaultUnit = id;
    if (OnParamChanged) OnParamChanged();
  });
  connect(chkFilter, &QCheckBox::toggled, this, [this](bool on) {
    if (fTaking || !fPage) return;
    fPage->UseFrequencyFilter = on;
    if (OnParamChanged) OnParamChanged();
  });
}

void TGroupParamForm::SetPage(TVarPageInfo* p) {
  fPage = p;
  if (!p) return;
  fTaking = true;
  int found = -1;
  for (int i = 0; i < cbFunctional->count(); ++i)
    if (SameText(Trim(p->DefaultFunctional), cbFunctional->itemText(i).toStdString())) found = i;
  if (found < 0) {
    // the first functional becomes the page's (none: an empty name)
    found = 0;
    p->DefaultFunctional = cbFunctional->count() > 0 ? cbFunctional->itemText(0).toStdString() : std::string();
  }
  if (cbFunctional->count() > 0) cbFunctional->setCurrentIndex(found);
  if (p->DefaultUnit >= 0 && p->DefaultUnit < 5) {
    if (auto* b = rgUnit->findChild<QRadioButton*>(QString("rgUnit_") + QString::number(p->DefaultUnit)))
      b->setChecked(true);
    chkFilter->setChecked(p->UseFrequencyFilter);
  }
  fTaking = false;
}

void TGroupParamForm::InitEnabled(bool Value) {
  for (QWidget* w : {static_cast<QWidget*>(cbFunctional), static_cast<QWidget*>(rgUnit),
                     static_cast<QWidget*>(chkFilter)})
    w->setEnabled(Value);
}

// ---- the window ----

TVarListForm::TVarListForm(TVariableList* List, bool Owned, QWidget* parent)
    : QWidget(parent, Qt::Window), fList(List), fOwned(Owned) {
  setObjectName("VarListForm");
  setAttribute(Qt::WA_DeleteOnClose);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  PanelMain = new QWidget(this);
  PanelMain->setObjectName("PanelMain");
  outer->addWidget(PanelMain);
  auto* lay = new QVBoxLayout(PanelMain);
  PanelTools = new QWidget(PanelMain);
  PanelTools->setObjectName("PanelTools");
  auto* tl = new QHBoxLayout(PanelTools);
  tl->setContentsMargins(0, 0, 0, 0);
  auto tool = [&](const char* name, const QString& text) {
    auto* b = new QToolButton(PanelTools);
    b->setObjectName(name);
    b->setText(text);
    tl->addWidget(b);
    return b;
  };
  btnOpen = tool("btnOpen", tr("Open"));
  btnSave = tool("btnSave", tr("Save"));
  btnNewPage = tool("btnNewPage", tr("New page"));
  btnDelPage = tool("btnDelPage", tr("Delete page"));
  btnChangeName = tool("btnChangeName", tr("Rename page"));
  btnCancel = tool("btnCancel", tr("Reset results"));
  btnCancel->hide();
  btnShowAdditionalPanel = tool("btnShowAdditionalPanel", tr("Page parameters"));
  btnShowAdditionalPanel->setCheckable(true);
  edTrgName = new QLineEdit(PanelTools);
  edTrgName->setObjectName("edTrgName");
  tl->addWidget(edTrgName, 1);
  lay->addWidget(PanelTools);
  TabControl = new QTabBar(PanelMain);
  TabControl->setObjectName("TabControl");
  lay->addWidget(TabControl);
  ListView = new TQWListView(PanelMain);
  ListView->setObjectName("ListView");
  ListView->setColumnCount(2);
  ListView->setHeaderLabels({tr("Name"), tr("Comment")});
  ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView->setDragEnabled(true);
  ListView->viewport()->setAcceptDrops(true);
  ListView->viewport()->installEventFilter(this);
  ListView->installEventFilter(this);
  ListView->setContextMenuPolicy(Qt::CustomContextMenu);
  lay->addWidget(ListView, 1);
  PanelForGroupParams = new QWidget(PanelMain);
  PanelForGroupParams->setObjectName("PanelForGroupParams");
  auto* gl = new QVBoxLayout(PanelForGroupParams);
  GroupParamForm = new TGroupParamForm(PanelForGroupParams);
  gl->addWidget(GroupParamForm);
  PanelForGroupParams->hide();
  lay->addWidget(PanelForGroupParams);
  GroupParamForm->OnParamChanged = [this] { Changed = true; };
  PanelAbscissa = new QWidget(PanelMain);
  PanelAbscissa->setObjectName("PanelAbscissa");
  auto* al = new QHBoxLayout(PanelAbscissa);
  ceAbscissa = new QLineEdit(PanelAbscissa);
  ceAbscissa->setObjectName("ceAbscissa");
  ceAbscissa->setReadOnly(true);
  al->addWidget(ceAbscissa);
  PanelAbscissa->hide();
  lay->addWidget(PanelAbscissa);

  PopupMenuCopyTo = new QMenu(this);
  PopupMenuCopyTo->setObjectName("PopupMenuCopyTo");
  auto item = [&](const char* name, const QString& text, void (TVarListForm::*slot)()) {
    QAction* a = PopupMenuCopyTo->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  miLoadFromFile = item("miLoadFromFile", tr("Open..."), &TVarListForm::ReadVars);
  miSaveToFile = item("miSaveToFile", tr("Save..."), &TVarListForm::SaveVars);
  miAddSheet = item("miAddSheet", tr("New page"), &TVarListForm::NewPage);
  miEditSheet = item("miEditSheet", tr("Rename page"), &TVarListForm::RenamePage);
  miDeleteSheet = item("miDeleteSheet", tr("Delete page"), &TVarListForm::DelActivePage);
  miCopyToBuffer = item("miCopyToBuffer", tr("Copy values"), &TVarListForm::CopyToBuffer);
  miSaveToTextFile = item("miSaveToTextFile", tr("Save values as text..."), &TVarListForm::SaveToTextFile);
  miIntervalOption = PopupMenuCopyTo->addAction(tr("Interval..."));
  miIntervalOption->setObjectName("miIntervalOption");
  connect(ListView, &QWidget::customContextMenuRequested, this, [this](QPoint p) {
    const bool file = fList && fList->Mode() == vlFile;
    miCopyToBuffer->setVisible(file);
    miSaveToTextFile->setVisible(file);
    PopupMenuCopyTo->popup(ListView->viewport()->mapToGlobal(p));
  });
  connect(btnOpen, &QToolButton::clicked, this, &TVarListForm::ReadVars);
  connect(btnSave, &QToolButton::clicked, this, &TVarListForm::SaveVars);
  connect(btnNewPage, &QToolButton::clicked, this, &TVarListForm::NewPage);
  connect(btnChangeName, &QToolButton::clicked, this, &TVarListForm::RenamePage);
  connect(btnDelPage, &QToolButton::clicked, this, &TVarListForm::DelActivePage);
  connect(btnShowAdditionalPanel, &QToolButton::toggled, PanelForGroupParams, &QWidget::setVisible);
  connect(TabControl, &QTabBar::currentChanged, this, [this](int i) {
    if (i >= 0) ActivatePage(i);
  });
  if (fList) fList->SetVarListForm(this);
  Init();
  resize(520, 420);
}

TVarListForm::~TVarListForm() {
  if (!fList) return;
  fList->SetVarListForm(nullptr);
  if (fOwned) delete fList;
}

void TVarListForm::DetachList() {
  fList = nullptr;
  fOwned = false;
  close();
}

void TVarListForm::SetReadOnly(bool v) {
  fReadOnly = v;
  for (QWidget* w : {static_cast<QWidget*>(btnSave), static_cast<QWidget*>(btnNewPage),
                     static_cast<QWidget*>(btnDelPage), static_cast<QWidget*>(btnChangeName)})
    w->setEnabled(!v);
}

void TVarListForm::Init() {
  if (!fList) return;
  ListView->clear();
  const QSignalBlocker block(TabControl);
  while (TabControl->count() > 0) TabControl->removeTab(0);
  for (int32_t p = 0; p < fList->Pages.Count(); ++p)
    TabControl->addTab(QString::fromStdString(fList->Pages[p]->PageCaption));
  QPalette pal = ListView->palette();
  switch (fList->Mode()) {
    case vlFile:
      pal.setColor(QPalette::Base, QColor(192, 192, 192));
      fList->SetHasResults(true);
      fList->SetFilePropertiesForVariables(true);
      SetReadOnly(true);
      PanelAbscissa->show();
      break;
    case vlSimple:
      pal.setColor(QPalette::Base, Qt::white);
      fList->SetHasResults(false);
      fList->SetFilePropertiesForVariables(false);
      SetReadOnly(false);
      PanelAbscissa->hide();
      break;
    case vlAuto:
      pal.setColor(QPalette::Base, fList->HasResults() ? QColor(192, 192, 192) : QColor(Qt::white));
      SetReadOnly(fList->HasResults());
      fList->SetFilePropertiesForVariables(fList->HasResults());
      PanelAbscissa->setVisible(fList->HasResults());
      btnCancel->setVisible(fList->HasResults());
      break;
    default: break;
  }
  ListView->setPalette(pal);
  ceAbscissa->setText(QString::fromStdString(GetResText(kMsgAbscissaTime)));
  fList->SetAbscissaIndex(0);
  ActivatePage(0);
}

void TVarListForm::ReturnPanel() {
  if (PanelMain->parentWidget() != this) layout()->addWidget(PanelMain);
}

void TVarListForm::ActivatePage(int32_t PageIndex) {
  if (!fList || PageIndex < 0 || PageIndex >= fList->Pages.Count()) return;
  if (TabControl->currentIndex() != PageIndex) {
    const QSignalBlocker block(TabControl);
    TabControl->setCurrentIndex(PageIndex);
  }
  ListView->clear();
  TVarPageInfo* page = fList->Pages[PageIndex];
  for (int32_t i = 0; i < page->VarsList.Count(); ++i) {
    TVariableInfo* v = page->VarsList[i];
    auto* it = new QTreeWidgetItem(ListView);
    it->setText(0, QString::fromStdString(v->v_ident));
    it->setText(1, QString::fromStdString(v->v_comment));
  }
  GroupParamForm->SetPage(page);
}

void TVarListForm::SetCaptionFromFile(const std::string& FileName) {
  setWindowTitle(QString::fromStdString(FormatOneArg(GetResText(kMsgListCaption), FileName)));
  const std::string name = fs::path(FileName).filename().string();
  edTrgName->setText(QString::fromStdString(name.substr(0, name.find('.'))));
}

void TVarListForm::OpenFile(const std::string& FileName) {
  if (!fList) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  fList->Clear();
  fList->SetFileName(FileName);
  // a name whose first ".tgr" stands at its very end is a description file
  const size_t tgr = FileName.find(".tgr");
  const bool description = tgr != std::string::npos && tgr + 4 == FileName.size();
  if (description) iSubsystem = 1;
  fList->LoadFromFile(FileName, iSubsystem);
  if (fList->Mode() != vlAuto) fList->SetMode(description ? vlFile : vlSimple);
  fList->SetFileName(FileName);
  Init();
  Changed = false;
  QApplication::restoreOverrideCursor();
}

void TVarListForm::ReadVars() {
  if (Changed) {
    const int32_t r = AppMessageDlg(GetResText(kMsgListChanged), mtConfirmation, mbYes | mbNo | mbCancel);
    if (r == mrCancel) return;
    if (r == mrYes) SaveVars();
  }
  std::string folder = ObjectsFolder.empty() ? std::string() : ObjectsFolder + "/" + CurrentObjectName;
  std::string name = CurrentObjectName + ".var";
  if (!ChooseOpenFile(folder, name, "*.var")) return;
  const std::string file = (fs::path(folder) / name).string();
  OpenFile(file);
  SetCaptionFromFile(file);
}

void TVarListForm::SaveVars() {
  if (!fList) return;
  std::string folder, name;
  if (!fList->FileName().empty()) {
    folder = fs::path(fList->FileName()).parent_path().string();
    name = fs::path(fList->FileName()).filename().string();
  } else {
    folder = ObjectsFolder.empty() ? std::string() : ObjectsFolder + "/" + CurrentObjectName;
    name = CurrentObjectName + ".var";
  }
  if (!ChooseSaveFile(folder, name, "*.var")) return;
  const std::string file = (fs::path(folder) / name).string();
  fList->SetFileName(file);
  if (!fList->SaveToFile(file)) {
    AppMessageDlg("File write error -> " + file, mtError, mbOK);
    return;
  }
  SetCaptionFromFile(file);
  Changed = false;
}

void TVarListForm::NewPage() {
  if (!fList || fReadOnly) return;
  bool ok = false;
  const QString text = QInputDialog::getText(this, QString::fromStdString(GetResText(kMsgNewPage)), QString(),
                                             QLineEdit::Normal,
                                             QString::fromStdString(GetResText(kMsgDefaultPageCaption)), &ok);
  if (!ok) return;
  auto p = std::make_unique<TVarPageInfo>();
  p->PageCaption = text.toStdString();
  fList->Pages.Add(std::move(p));
  TabControl->addTab(text);
  ActivatePage(fList->Pages.Count() - 1);
  Changed = true;
}

void TVarListForm::RenamePage() {
  if (!fList || fReadOnly) return;
  const int i = TabControl->currentIndex();
  if (i < 0 || i >= fList->Pages.Count()) return;
  bool ok = false;
  const QString text = QInputDialog::getText(this, QString::fromStdString(GetResText(kMsgRenamePage)), QString(),
                                             QLineEdit::Normal, TabControl->tabText(i), &ok);
  if (!ok) return;
  TabControl->setTabText(i, text);
  fList->Pages[i]->PageCaption = text.toStdString();
  Changed = true;
}

void TVarListForm::DelActivePage() {
  if (!fList || fReadOnly) return;
  const int i = TabControl->currentIndex();
  if (fList->Pages.Count() <= 1) {
    fList->Clear();
    Init();
  } else if (i >= 0) {
    fList->Pages.Delete(i);
    {
      const QSignalBlocker block(TabControl);
      TabControl->removeTab(i);
    }
    ActivatePage(std::min(i, fList->Pages.Count() - 1));
  }
  Changed = true;
}

void TVarListForm::AddVariableFromDrop(const TCustomVariable& Variable) {
  TVariableInfo* d = VariableDescriptor(Variable.Data());
  const int i = TabControl->currentIndex();
  if (!fList || !d || i < 0 || i >= fList->Pages.Count()) return;
  auto copy = std::make_unique<TVariableInfo>();
  copy->Assign(d, -1);
  auto* it = new QTreeWidgetItem(ListView);
  it->setText(0, QString::fromStdString(copy->v_ident));
  it->setText(1, QString::fromStdString(copy->v_comment));
  fList->Pages[i]->AddVariable(std::move(copy));
  Changed = true;
}

void TVarListForm::DeleteSelectedVariables() {
  const int page = TabControl->currentIndex();
  if (!fList || fReadOnly || page < 0) return;
  std::vector<int> rows;
  for (int r = 0; r < ListView->topLevelItemCount(); ++r)
    if (ListView->topLevelItem(r)->isSelected()) rows.push_back(r);
  if (rows.empty()) return;
  std::string msg = GetResText(kMsgDeleteVariables) + "\n";
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    msg += "   " + ListView->topLevelItem(*it)->text(0).toStdString() + "\n";
  msg += GetResText(kMsgDeleteVariablesEnd);
  if (AppMessageDlg(msg, mtConfirmation, mbYes | mbNo) != mrYes) return;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    fList->Pages[page]->VarsList.Delete(*it);
    delete ListView->takeTopLevelItem(*it);
  }
  Changed = true;
}

std::vector<std::string> TVarListForm::ExportLines() {
  std::vector<std::string> lines;
  const int page = TabControl->currentIndex();
  if (!fList || fList->Mode() != vlFile || page < 0 || page >= fList->Pages.Count()) return lines;
  struct TColumn {
    TVariableInfo* v;
    std::vector<float> X, Y;
  };
  std::vector<TColumn> cols;
  for (int r = 0; r < ListView->topLevelItemCount(); ++r)
    if (ListView->topLevelItem(r)->isSelected() && r < fList->Pages[page]->VarsList.Count()) {
      TColumn c{fList->Pages[page]->VarsList[r], {}, {}};
      if (c.v->ReadDataFromFile(c.X, c.Y) && !c.Y.empty()) cols.push_back(std::move(c));
    }
  if (cols.empty()) return lines;
  const TSimulatorOptions* o = SimulatorOptions.get();
  const std::string C = o && !o->CommentPrefix.empty() ? o->CommentPrefix : "%";
  auto num = [o](double v) {
    return o ? FloatToStrF(v, o->ExportFloatFormat, o->esPrecision, o->esDigits) : FloatToStrF(v, ffGeneral, 8, 4);
  };
  bool same = true;
  for (const TColumn& c : cols) same = same && c.X == cols[0].X;
  if (same) {
    lines.push_back(C + GetResText(kMsgExportHeader));
    lines.push_back(C + GetResText(kMsgExportColumn) + " 1 - " + GetResText(kMsgExportTime));
    for (size_t i = 0; i < cols.size(); ++i)
      lines.push_back(C + GetResText(kMsgExportColumn) + " " + std::to_string(i + 2) + " - " + cols[i].v->v_ident +
                      " [" + cols[i].v->v_comment + "]");
    lines.push_back(C);
    for (size_t k = 0; k < cols[0].X.size(); ++k) {
      std::string l = num(cols[0].X[k]);
      for (const TColumn& c : cols) l += " " + (k < c.Y.size() ? num(c.Y[k]) : std::string());
      lines.push_back(l);
    }
  } else {
    for (const TColumn& c : cols) {
      lines.push_back(C);
      lines.push_back(C + " name=" + c.v->v_ident);
      lines.push_back(C + " comment=" + c.v->v_comment);
      lines.push_back(C);
      for (size_t k = 0; k < c.X.size() && k < c.Y.size(); ++k) lines.push_back(num(c.X[k]) + " " + num(c.Y[k]));
    }
  }
  return lines;
}

void TVarListForm::CopyToBuffer() {
  const std::vector<std::string> lines = ExportLines();
  if (lines.empty()) {
    AppMessageDlg(GetResText(kMsgNothingToCopy), mtInformation, mbOK);
    return;
  }
  QApplication::clipboard()->setText(QString::fromStdString(JoinLinesCRLF(lines)));
}

void TVarListForm::SaveToTextFile() {
  const std::vector<std::string> lines = ExportLines();
  if (lines.empty()) {
    AppMessageDlg(GetResText(kMsgNothingToSave), mtInformation, mbOK);
    return;
  }
  std::string folder = fList && !fList->FileName().empty() ? fs::path(fList->FileName()).parent_path().string()
                                                           : std::string();
  std::string name = edTrgName->text().toStdString() + ".txt";
  if (!ChooseSaveFile(folder, name, "*.txt")) return;
  const std::string file = (fs::path(folder) / name).string();
  if (!platform::AtomicWriteFile(file, JoinLinesCRLF(lines) + "\r\n"))
    AppMessageDlg("File write error -> " + file, mtError, mbOK);
}

void TVarListForm::closeEvent(QCloseEvent* e) {
  if (Changed && fList) {
    const int32_t r = AppMessageDlg(GetResText(kMsgListChanged), mtConfirmation, mbYes | mbNo | mbCancel);
    if (r == mrCancel) {
      e->ignore();
      return;
    }
    if (r == mrYes) SaveVars();
  }
  QWidget::closeEvent(e);
}

bool TVarListForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    DeleteSelectedVariables();
    return true;
  }
  if (watched == ListView->viewport()) {
    auto accepts = [this](const QMimeData* m, std::vector<TCustomVariable*>* out) {
      TQWCustomDragObject* d = DragObjectOf(m);
      if (!d || fReadOnly || d->Sender == ListView) return false;
      bool any = false;
      for (TObject* o : d->Items)
        if (auto* v = dynamic_cast<TCustomVariable*>(o); v && (v->GetAvailDropTargets() & dtVARLIST_WINDOW)) {
          any = true;
          if (out) out->push_back(v);
        }
      return any;
    };
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* e = static_cast<QDragMoveEvent*>(event);
      if (accepts(e->mimeData(), nullptr)) e->acceptProposedAction();
      else e->ignore();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* e = static_cast<QDropEvent*>(event);
      std::vector<TCustomVariable*> vars;
      if (!accepts(e->mimeData(), &vars)) {
        e->ignore();
        return true;
      }
      for (TCustomVariable* v : vars) AddVariableFromDrop(*v);
      e->acceptProposedAction();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

TVarListForm* ShowVariableList(TVariableList& List, QWidget* Parent) {
  auto* w = dynamic_cast<TVarListForm*>(List.VarListForm());
  if (!w) w = new TVarListForm(&List, false);
  if (Parent) {
    if (!Parent->layout()) new QVBoxLayout(Parent);
    Parent->layout()->addWidget(w->PanelMain);
  } else {
    w->show();
  }
  w->Init();
  return w;
}

TVarListForm* ShowTgr(const std::string& aFileName) {
  std::string file = aFileName;
  std::error_code ec;
  if (file.empty() || !fs::exists(file, ec)) {
    std::string folder = ObjectsFolder.empty() ? std::string() : ObjectsFolder + "/" + CurrentObjectName;
    std::string name = CurrentObjectName + ".tgr";
    if (!ChooseOpenFile(folder, name, "*.tgr")) return nullptr;
    file = (fs::path(folder) / name).string();
  }
  auto* list = new TVariableList;
  auto* w = new TVarListForm(list, true);
  w->OpenFile(file);
  w->setWindowTitle(QString::fromStdString(FormatOneArg(GetResText(kMsgListCaption), file)));
  const std::string name = fs::path(file).filename().string();
  w->edTrgName->setText(QString::fromStdString(name.substr(0, name.find('.'))));
  w->show();
  return w;
}

}  // namespace qw
