#include "simulation/forms/terrain_data_form.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTableWidget>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "platform/files.h"
#include "results/forms/var_graphs.h"
#include "simulation/contacts/bekker_soil.h"

namespace qw {

namespace {

QString TerrainText(int32_t number) { return QString::fromStdString(GetResText(number)); }

// the name and the parameters of the set as one state, for undo
struct TSoilState {
  std::string Name;
  std::array<double, TBekkerData::kRealCount> Values{};
};

TSoilState StateOf(const TBekkerData& d) {
  TSoilState s;
  s.Name = d.Name;
  for (int32_t i = 0; i < TBekkerData::kRealCount; ++i) s.Values[size_t(i)] = d.GetRealValue(i);
  return s;
}

void Apply(TBekkerData& d, const TSoilState& s) {
  d.Name = s.Name;
  for (int32_t i = 0; i < TBekkerData::kRealCount; ++i) d.SetRealValue(i, s.Values[size_t(i)]);
}

// one edit of the set: the states before and after
class TSoilEdit : public QUndoCommand {
 public:
  TSoilEdit(TBekkerData& data, TSoilState before, TSoilState after, std::function<void()> shown,
            const QString& text)
      : QUndoCommand(text), fData(data), fBefore(std::move(before)), fAfter(std::move(after)), fShown(std::move(shown)) {}
  void undo() override {
    Apply(fData, fBefore);
    fShown();
  }
  void redo() override {
    Apply(fData, fAfter);
    fShown();
  }

 private:
  TBekkerData& fData;
  TSoilState fBefore, fAfter;
  std::function<void()> fShown;
};

std::string FixedNoDecimals(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.0f", v);
  return b;
}

}  // namespace

TTerrainDataForm::TTerrainDataForm(QWidget* parent) : QWidget(parent) {
  setObjectName("TerrainDataForm");
  setWindowTitle(TerrainText(70092));
  fUndo = new QUndoStack(this);
  auto* layout = new QVBoxLayout(this);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* top = new QHBoxLayout(Panel1);
  top->setContentsMargins(3, 3, 3, 3);
  Label1 = new QLabel(TerrainText(5400), Panel1);
  Label1->setObjectName("Label1");
  edDataName = new QLineEdit(Panel1);
  edDataName->setObjectName("edDataName");
  Label1->setBuddy(edDataName);
  btnShowPlot = new QToolButton(Panel1);
  btnShowPlot->setObjectName("btnShowPlot");
  btnShowPlot->setAutoRaise(true);
  btnShowPlot->setFixedSize(18, 18);
  btnShowPlot->setText("~");
  btnShowPlot->setToolTip(TerrainText(5402));
  top->addWidget(Label1);
  top->addWidget(edDataName, 1);
  top->addWidget(btnShowPlot);
  layout->addWidget(Panel1);
  cbTerrainList = new QComboBox(this);
  cbTerrainList->setObjectName("cbTerrainList");
  cbTerrainList->setEditable(false);
  cbTerrainList->setToolTip(TerrainText(5401));
  layout->addWidget(cbTerrainList);
  sgValues = new QTableWidget(0, 3, this);
  sgValues->setObjectName("sgValues");
  sgValues->setHorizontalHeaderLabels({TerrainText(5403), TerrainText(5404), TerrainText(5405)});
  sgValues->horizontalHeader()->setStretchLastSection(true);
  sgValues->verticalHeader()->setVisible(false);
  layout->addWidget(sgValues, 1);
  // undo and redo of the window's edits
  auto* undo = fUndo->createUndoAction(this);
  undo->setShortcut(QKeySequence::Undo);
  undo->setShortcutContext(Qt::WindowShortcut);
  addAction(undo);
  auto* redo = fUndo->createRedoAction(this);
  redo->setShortcut(QKeySequence::Redo);
  redo->setShortcutContext(Qt::WindowShortcut);
  addAction(redo);
  connect(cbTerrainList, &QComboBox::activated, this, [this](int i) { cbTerrainListClick(i); });
  connect(btnShowPlot, &QToolButton::clicked, this, [this] { btnShowPlotClick(); });
  connect(sgValues, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { ValueEdited(item); });
  connect(edDataName, &QLineEdit::editingFinished, this, [this] { NameEdited(); });
  resize(420, 360);
}

TTerrainDataForm::~TTerrainDataForm() {
  // a child that loses the focus while the form goes (the name field) must
  // not call into the half-destroyed form
  for (QObject* child : {static_cast<QObject*>(cbTerrainList), static_cast<QObject*>(btnShowPlot),
                         static_cast<QObject*>(sgValues), static_cast<QObject*>(edDataName)})
    if (child) disconnect(child, nullptr, this, nullptr);
  DataArray.clear();
  if (PlotWindow) delete PlotWindow.data();
}

void TTerrainDataForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // the name edit reaches to the panel's right edge
  if (edDataName && Panel1)
    edDataName->setMinimumWidth(std::max(0, Panel1->width() - edDataName->x() - btnShowPlot->width() - 3 - 6));
}

void TTerrainDataForm::SetData(TBekkerData* aData) {
  fBekkerData = aData;
  fUndo->clear();
  cbTerrainList->clear();
  DataArray.clear();
  ShowData();
  if (!aData) return;
  // the stored terrains of the program's data folder
  std::string folder = TerrainFolder.empty() ? ExeFolder : TerrainFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string name = platform::FindFileNoCase(folder, "TerrainValues.txt");
  std::ifstream in;
  if (!name.empty()) in.open(std::filesystem::path(folder) / name, std::ios::binary);
  if (name.empty() || !in.is_open()) {
    cbTerrainList->setPlaceholderText(TerrainText(722));
    return;
  }
  std::string line;
  // the first line is a header; a limit keeps a runaway file bounded
  std::getline(in, line);
  for (int32_t n = 0; n < 100000 && std::getline(in, line); ++n) ParseTerrainLine(line);
  cbTerrainList->setPlaceholderText(TerrainText(5401));
  cbTerrainList->setCurrentIndex(-1);
}

void TTerrainDataForm::ParseTerrainLine(const std::string& Line) {
  const std::string s = Trim(Line);
  if (s.empty() || !fBekkerData) return;
  std::string name = s, numbers = s;
  const size_t q = s.find('"');
  if (q != std::string::npos) {
    name = s.substr(q);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    else if (!name.empty() && name.front() == '"') name = name.substr(1);
    name = Trim(name);
    numbers = s.substr(0, q);
  }
  // blank-separated numbers, up to the first word that is not one
  std::vector<double> values;
  std::istringstream words(numbers);
  std::string w;
  while (words >> w) {
    double v;
    if (!TryStrToFloat(w, v)) break;
    values.push_back(v);
  }
  const int32_t count = fBekkerData->GetRealDataCount();
  if (int32_t(values.size()) < count + 1) return;
  DataArray.emplace_back(values.begin() + 1, values.begin() + 1 + count);
  const std::string text = std::fabs(values[0]) > 1 ? FixedNoDecimals(values[0]) + ": " + name : name;
  cbTerrainList->addItem(QString::fromStdString(text));
}

void TTerrainDataForm::cbTerrainListClick(int Index) {
  if (Index < 0 || !fBekkerData || Index >= int(DataArray.size())) return;
  const TSoilState before = StateOf(*fBekkerData);
  TSoilState after = before;
  after.Name = cbTerrainList->itemText(Index).toStdString();
  const auto& row = DataArray[size_t(Index)];
  for (size_t i = 0; i < row.size() && i < after.Values.size(); ++i) after.Values[i] = row[i];
  fUndo->push(new TSoilEdit(*fBekkerData, before, after, [this] { ShowData(); }, cbTerrainList->itemText(Index)));
}

void TTerrainDataForm::ShowData() {
  fFilling = true;
  const int32_t count = fBekkerData ? fBekkerData->GetRealDataCount() : 0;
  if (sgValues->rowCount() != count) {
    // the rows of a new set
    sgValues->setRowCount(count);
    for (int32_t i = 0; i < count; ++i) {
      auto* caption = new QTableWidgetItem(TerrainText(TBekkerData::RealCaption(i)));
      caption->setFlags(caption->flags() & ~Qt::ItemIsEditable);
      auto* key = new QTableWidgetItem(QString::fromUtf8(TBekkerData::RealKey(i)));
      key->setFlags(key->flags() & ~Qt::ItemIsEditable);
      sgValues->setItem(i, 0, caption);
      sgValues->setItem(i, 1, key);
      sgValues->setItem(i, 2, new QTableWidgetItem());
    }
  }
  // the values change in their cells (an editor may still be closing on one)
  for (int32_t i = 0; i < count; ++i)
    if (QTableWidgetItem* v = sgValues->item(i, 2)) v->setText(QString::number(fBekkerData->GetRealValue(i), 'g', 15));
  if (fBekkerData) edDataName->setText(QString::fromStdString(fBekkerData->Name));
  else edDataName->clear();
  fFilling = false;
}

void TTerrainDataForm::ValueEdited(QTableWidgetItem* item) {
  if (fFilling || !fBekkerData || !item || item->column() != 2) return;
  const int32_t i = item->row();
  double v;
  if (!TryStrToFloat(Trim(item->text().toStdString()), v) || !std::isfinite(v)) {
    // not a number: the cell shows the set's value again
    AppMessageDlg(GetResText(5406), mtError, mbOK);
    ShowData();
    return;
  }
  if (v == fBekkerData->GetRealValue(i)) return;
  const TSoilState before = StateOf(*fBekkerData);
  TSoilState after = before;
  after.Values[size_t(i)] = v;
  fUndo->push(new TSoilEdit(*fBekkerData, before, after, [this] { ShowData(); },
                            QString::fromUtf8(TBekkerData::RealKey(i))));
}

void TTerrainDataForm::NameEdited() {
  if (fFilling || !fBekkerData) return;
  const std::string name = edDataName->text().toStdString();
  if (name == fBekkerData->Name) return;
  const TSoilState before = StateOf(*fBekkerData);
  TSoilState after = before;
  after.Name = name;
  fUndo->push(new TSoilEdit(*fBekkerData, before, after, [this] { ShowData(); }, TerrainText(5400)));
}

void TTerrainDataForm::btnShowPlotClick() {
  if (!fBekkerData) return;
  if (!PlotWindow) {
    PlotWindow = new TQWDragDropGraphs(nullptr);
    PlotWindow->setObjectName("PlotWindow");
    PlotWindow->setAttribute(Qt::WA_DeleteOnClose);
    PlotWindow->fStatic = true;
    PlotWindow->AutoScaleX = PlotWindow->AutoScaleY = PlotWindow->ScaleFactors = false;
    PlotWindow->ManualScaleX = PlotWindow->ManualScaleY = 0;
    PlotWindow->setWindowTitle(TerrainText(70093));
    PlotWindow->LegendX = GetResText(70094) + ", " + GetResText(10144);
    PlotWindow->LegendY = GetResText(70095) + ", " + GetResText(70096);
    PlotWindow->resize(500, 400);
  }
  // one curve: the pressure of a plate 0.1 wide over sinkages up to 0.1
  PlotWindow->BeginUpdate();
  while (PlotWindow->VarCount() > 0) PlotWindow->DeleteGraphVar(PlotWindow->GetVar(0));
  TSingleArray x, y;
  for (int32_t k = 0; k <= 500; ++k) {
    x.push_back(float(fBekkerData->Pressure(k / 5000.0, 0.1)));
    y.push_back(float(k / 5.0));
  }
  PlotWindow->CreateGraphVar(x, y, edDataName->text().toStdString(), 0, true, false, 0);
  PlotWindow->EndUpDate();
  PlotWindow->show();
  PlotWindow->SetFullView();
  PlotWindow->Refresh();
}

}  // namespace qw
