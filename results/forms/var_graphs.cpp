#include "results/forms/var_graphs.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "modeltext/read_util.h"
#include "results/variable_info.h"

namespace qw {

namespace {

TCustomGraphVar* VarOfItem(const QListWidgetItem* item) {
  return item ? reinterpret_cast<TCustomGraphVar*>(item->data(Qt::UserRole).value<quintptr>()) : nullptr;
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
  fList = new QListWidget(this);
  fList->setObjectName("ListViewVars");
  fList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fList->setContextMenuPolicy(Qt::CustomContextMenu);
  lay->addWidget(fList);
  fMenu = new QMenu(this);
  fMenu->setObjectName("pmVarList");
  fMenu->addAction("Show all", this, [this] { miShowAllClick(); })->setObjectName("miShowAll");
  fMenu->addAction("Hide all", this, [this] { miHideAllClick(); })->setObjectName("miHideAll");
  fMenu->addAction("Delete selected", this, [this] { miDeleteSelectedClick(); })
      ->setObjectName("miDeleteSelected");
  connect(fList, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { fMenu->popup(fList->viewport()->mapToGlobal(p)); });
  connect(fList, &QListWidget::itemChanged, this, [this](QListWidgetItem* i) { ItemChanged(i); });
  connect(fList, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
}

QListWidgetItem* TVarsListForm::ItemOf(const TCustomGraphVar* v) const {
  for (int i = 0; i < fList->count(); ++i)
    if (VarOfItem(fList->item(i)) == v) return fList->item(i);
  return nullptr;
}

void TVarsListForm::AddItem(TCustomGraphVar* v) {
  fFilling = true;
  auto* item = new QListWidgetItem(QString::fromStdString(v->Caption()));
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(v)));
  item->setIcon(ColorSquare(v->Color()));
  item->setCheckState(v->Curve()->Visible() ? Qt::Checked : Qt::Unchecked);
  fList->addItem(item);
  item->setSelected(v->Selected());
  fFilling = false;
}

void TVarsListForm::RemoveItem(const TCustomGraphVar* v) {
  fFilling = true;
  delete ItemOf(v);
  fFilling = false;
}

void TVarsListForm::UpdateItem(const TCustomGraphVar* v) {
  QListWidgetItem* item = ItemOf(v);
  if (!item) return;
  fFilling = true;
  item->setText(QString::fromStdString(v->Caption()));
  item->setIcon(ColorSquare(v->Color()));
  item->setCheckState(v->Curve()->Visible() ? Qt::Checked : Qt::Unchecked);
  item->setSelected(v->Selected());
  fFilling = false;
}

void TVarsListForm::Clear() {
  fFilling = true;
  fList->clear();
  fFilling = false;
}

std::vector<TCustomGraphVar*> TVarsListForm::SelectedVars() const {
  std::vector<TCustomGraphVar*> r;
  for (int i = 0; i < fList->count(); ++i)
    if (fList->item(i)->isSelected()) r.push_back(VarOfItem(fList->item(i)));
  return r;
}

void TVarsListForm::ItemChanged(QListWidgetItem* item) {
  if (fFilling) return;
  if (TCustomGraphVar* v = VarOfItem(item)) fSibling->SetVarVisible(v, item->checkState() == Qt::Checked);
}

void TVarsListForm::SelectionChanged() {
  if (fFilling) return;
  fSibling->BeginUpdate();
  for (int i = 0; i < fList->count(); ++i)
    if (TCustomGraphVar* v = VarOfItem(fList->item(i))) fSibling->SetVarSelected(v, fList->item(i)->isSelected());
  fSibling->EndUpDate();
}

void TVarsListForm::miShowAllClick() {
  fSibling->BeginUpdate();
  for (int i = 0; i < fSibling->VarCount(); ++i) fSibling->SetVarVisible(fSibling->GetVar(i), true);
  fSibling->EndUpDate();
}

void TVarsListForm::miHideAllClick() {
  fSibling->BeginUpdate();
  for (int i = 0; i < fSibling->VarCount(); ++i) fSibling->SetVarVisible(fSibling->GetVar(i), false);
  fSibling->EndUpDate();
}

void TVarsListForm::miDeleteSelectedClick() {
  if (fSibling->fStatic) return;
  fSibling->BeginUpdate();
  bool abscissaRemoved = false;
  const auto sel = SelectedVars();
  for (auto it = sel.rbegin(); it != sel.rend(); ++it) {
    if ((*it)->Curve() == fSibling->Abscissa()) {
      fSibling->SetAbscissaVar(nullptr);
      abscissaRemoved = true;
    }
    fSibling->DeleteGraphVar(*it);
  }
  if (abscissaRemoved) fSibling->SetFullView();
  fSibling->EndUpDate();
}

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
  fSplitter = new QSplitter(Qt::Horizontal, this);
  fSplitter->setObjectName("SplitterBasic");
  PanelList = new QWidget(fSplitter);
  PanelList->setObjectName("PanelList");
  auto* listLay = new QVBoxLayout(PanelList);
  listLay->setContentsMargins(0, 0, 0, 0);
  fVarsList = new TVarsListForm(this);
  listLay->addWidget(fVarsList);
  fSplitter->addWidget(PanelList);
  fSplitter->addWidget(plotPane);
  fSplitter->setStretchFactor(1, 1);
  fSplitter->setSizes({162, 438});
  base->addWidget(fSplitter);
  fOnGetSelectedCurveWidth = [this](const TGraphCurve*) { return fSelectedWidth; };
}

TQWVarGraphs::~TQWVarGraphs() {
  // the variables own their curves: each curve leaves the curve list as its
  // variable goes, so the curve window finds none left to free
  fDestroying = true;
  BeginUpdate();
  fVarsList->Clear();
  auto vars = fVars;
  fVars.clear();
  for (TCustomGraphVar* v : vars) delete v;
  if (OnDestroyVarGrWin) OnDestroyVarGrWin(this);
}

int TQWVarGraphs::AddGraphVar(TCustomGraphVar* GraphVar, bool UseDefaultColorAssignment) {
  const bool canClose = CanClose;
  CanClose = false;
  GraphVar->Curve()->SetWidth(GraphVar->Selected() ? fSelectedWidth : fGraphsWidth);
  AddCurve(GraphVar->Curve());
  fVars.push_back(GraphVar);
  if (UseDefaultColorAssignment && fVars.size() > 1)
    GraphVar->SetColor(NextCurveColor(fVars[fVars.size() - 2]->Color()));
  AddVarToList(GraphVar);
  // a variable in file mode reads its stored values here
  if (GraphVar->OnGetValues) GraphVar->GetValues(&GraphVar->XValues, &GraphVar->YValues);
  MarkStale();
  RefreshGraphs();
  QApplication::processEvents();
  CanClose = canClose;
  return static_cast<int>(fVars.size()) - 1;
}

void TQWVarGraphs::AddVarToList(TCustomGraphVar* v) {
  if (fDrawListVars) fVarsList->AddItem(v);
}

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

void TQWVarGraphs::DeleteGraphVar(TCustomGraphVar* v) {
  auto it = std::find(fVars.begin(), fVars.end(), v);
  if (it == fVars.end()) return;
  fVars.erase(it);
  fVarsList->RemoveItem(v);
  delete v;  // its curve leaves the curve list
  MarkStale();
  Refresh();
}

int TQWVarGraphs::IndexOf(const TCustomGraphVar* v) const {
  auto it = std::find(fVars.begin(), fVars.end(), v);
  return it == fVars.end() ? -1 : static_cast<int>(it - fVars.begin());
}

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
  v->Curve()->SetVisible(b);
  fVarsList->UpdateItem(v);
  MarkStale();
  EndUpDate();
}

void TQWVarGraphs::SetVarSelected(TCustomGraphVar* v, bool b) {
  if (v->Selected() == b) return;
  v->SetSelected(b);
  MarkStale();
  RefreshGraphs();
}

void TQWVarGraphs::SetVarColor(TCustomGraphVar* v, TGraphColor c) {
  v->SetColor(c);
  fVarsList->UpdateItem(v);
  MarkStale();
  RefreshGraphs();
}

void TQWVarGraphs::RaiseAddPoints() {
  for (TCustomGraphVar* v : fVars) {
    if (!v->OnAddXY || v->Curve()->Style() != csDynamic) continue;
    double x = 0, y = 0;
    v->OnAddXY(v->Data(), x, y);
    v->Curve()->AddPoint(static_cast<float>(x), static_cast<float>(y));
  }
  AddPoints2Curves();
}

int TQWVarGraphs::AddPointByIndex(int Index, double x, double y) {
  if (Index < 0 || Index >= VarCount()) return 0;
  fVars[static_cast<size_t>(Index)]->Curve()->AddPoint(static_cast<float>(x), static_cast<float>(y));
  return 1;
}

void TQWVarGraphs::ClearVars(bool StaticIncluded) {
  if (fStatic && !StaticIncluded) return;
  BeginUpdate();
  for (TCustomGraphVar* v : fVars)
    if (StaticIncluded || v->Curve()->Style() == csDynamic) v->ClearArrays();
  MarkStale();
  EndUpDate();
}

void TQWVarGraphs::Clear() {
  BeginUpdate();
  SetAbscissaVar(nullptr);
  auto vars = fVars;
  fVars.clear();
  fVarsList->Clear();
  for (TCustomGraphVar* v : vars) delete v;
  MarkStale();
  EndUpDate();
}

void TQWVarGraphs::SetGraphsWidth(int w) {
  fGraphsWidth = w;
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

void TQWVarGraphs::SetAlign(int a) {
  if (a != alTop && a != alBottom && a != alLeft && a != alRight) return;
  fAlign = a;
  const int size = ContainerSize();
  fSplitter->setOrientation(a == alTop || a == alBottom ? Qt::Vertical : Qt::Horizontal);
  // the list goes first for top and left docking
  fSplitter->insertWidget(a == alTop || a == alLeft ? 0 : 1, PanelList);
  SetContainerSize(size);
}

int TQWVarGraphs::ContainerSize() const {
  return fAlign == alTop || fAlign == alBottom ? PanelList->height() : PanelList->width();
}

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
  if (fAlign == alTop || fAlign == alBottom) PanelList->resize(PanelList->width(), s);
  else PanelList->resize(s, PanelList->height());
}

void TQWVarGraphs::SetAbscissaVar(TCustomGraphVar* v) {
  SetAbscissa(v ? v->Curve() : nullptr);
  if (OnChangeAbscissa) OnChangeAbscissa(this, v ? v->GetName() : std::string("t"));
  MarkStale();
  RefreshGraphs();
}

int TQWVarGraphs::GetAbscissaIndex() const {
  for (size_t i = 0; i < fVars.size(); ++i)
    if (fVars[i]->Curve() == fAbscissa) return static_cast<int>(i) + 1;
  return 0;
}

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

void TQWVarGraphs::Save(std::vector<std::string>& lines) {
  if (fStatic) return;
  WriteGraphWindowLines(MakeBlock(), true, ScreenFactorX, ScreenFactorY, lines);
  WriteGraphWindowVars(fVars, lines);
}

void TQWVarGraphs::SaveParameters(std::vector<std::string>& lines) {
  WriteGraphWindowLines(MakeBlock(), false, ScreenFactorX, ScreenFactorY, lines);
  WriteGraphWindowVars(fVars, lines);
}

bool TQWVarGraphs::ReadBlock(const std::string& text, std::vector<std::string>* skipped) {
  fBlock = MakeBlock();
  fBlock.MinXRead = fBlock.MaxXRead = fBlock.MinYRead = fBlock.MaxYRead = false;
  BeginUpdate();
  TGrWindowReadDriver driver(this);
  TReadUtil r = TReadUtil::CreateFromString(text);
  std::string c;
  ReadNextCommand(r, c);  // the opening "with graphwindow"
  driver.ReadClassParameters(r, c);
  ApplyBlock(fBlock);
  if (skipped) *skipped = driver.Skipped;
  EndUpDate();
  return r.ReadOK();
}

bool TQWVarGraphs::ReadWindowParameter(const std::string& key, const std::string& value, int32_t& errorCode) {
  return ReadGraphWindowParameter(fBlock, key, value, errorCode, ScreenFactorX, ScreenFactorY);
}

void TQWVarGraphs::AddGraphVar(std::unique_ptr<TCustomGraphVar> v) {
  // the stored colour stays
  AddGraphVar(v.release(), false);
}

void TQWVarGraphs::SetAbscissaIndex(int32_t index) {
  SetAbscissaVar(index >= 1 && index <= VarCount() ? fVars[static_cast<size_t>(index) - 1] : nullptr);
}

std::unique_ptr<TReadWriteElement> TQWVarGraphs::MakeVariableData(TReadWriteElement* owner) {
  return std::make_unique<TVariableInfo>(owner);
}

void TQWVarGraphs::PrepareVariable(TCustomGraphVar& v) {
  if (OnPrepareVariable) OnPrepareVariable(v);
}

// ---------------------------------------------------------------- filtering window

TQWFilterGraphs::TQWFilterGraphs(QWidget* parent) : TQWVarGraphs(parent), Filter(ReadWindowFilterDefaults()) {
  setObjectName("TQWFilterGraphs");
  QMenu* m = fVarsList->pmVarList();
  miFiltering = new QAction(QString::fromStdString(GetResText(119)), fVarsList);
  miFiltering->setObjectName("miFiltering");
  miFiltering->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  miFiltering->setData(160976);
  const auto acts = m->actions();
  m->insertAction(acts.size() > 7 ? acts[7] : nullptr, miFiltering);
  fVarsList->ListViewVars()->addAction(miFiltering);  // Ctrl+F on the list
  miFiltering->setShortcutContext(Qt::WidgetShortcut);
  connect(miFiltering, &QAction::triggered, this, [this] { DoFiltering(); });
}

void TQWFilterGraphs::DoFiltering() {
  BeginUpdate();
  const int n = VarCount();  // the copies added below are not filtered again
  const std::string prefix = GetResText(120);
  const TSingleArray* abscissaY = fAbscissa ? fAbscissa->YArrayPtr() : nullptr;
  for (int i = 0; i < n; ++i) {
    TCustomGraphVar* v = GetVar(i);
    if (!v->Selected()) continue;
    auto f = MakeFilteredVariable(*v, Filter, abscissaY, prefix, dtGRAPHIC_WINDOW);
    if (f) TQWVarGraphs::AddGraphVar(f.release(), true);
  }
  EndUpDate();
}

void TQWFilterGraphs::ColorScheme() {
  ApplyColorScheme(fVars);
  for (TCustomGraphVar* v : fVars) fVarsList->UpdateItem(v);
  MarkStale();
  RefreshGraphs();
}

TGraphWindowBlock TQWFilterGraphs::MakeBlock() const {
  TGraphWindowBlock b = TQWVarGraphs::MakeBlock();
  b.Filter = Filter;
  return b;
}

void TQWFilterGraphs::ApplyBlock(const TGraphWindowBlock& b) {
  Filter = b.Filter;
  TQWVarGraphs::ApplyBlock(b);
}

}  // namespace qw
