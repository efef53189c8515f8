/*
 * Edits one Bekker soil set in a data-set window and implements the set itself. SetData binds the
 * form to a set and loads the stored terrains, keeping list entries and DataArray rows in step by
 * index. A terrain choice, a changed name or a changed number is turned into a pair of whole
 * states and pushed as one undo step. Applying a step writes the set and then redraws the grid and
 * the name. The set passes its changes to OnChanged, except while From copies a model's set in.
 */
#include "simulation/forms/terrain_data_form.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/contacts/soil_data_set.h"
#include "platform/files.h"
#include "results/forms/var_graphs.h"
#include "simulation/contacts/bekker_soil.h"

namespace qw {

namespace {

QString TerrainText(int32_t number) { return QString::fromStdString(GetResText(number)); }

// the name and the parameters of the set as one state, for undo
struct TSoilState {
  std::string Name;
  std::vector<double> Values;
};

// Takes the numbers in index order, so Values[i] is parameter i; Apply and RealDataEdited rely on
// that.
TSoilState StateOf(const TBekkerDataSet& d) {
  TSoilState s;
  s.Name = d.Name;
  for (int32_t i = 0; i < d.GetRealDataCount(); ++i) s.Values.push_back(d.GetRealValue(i));
  return s;
}

// Writes through SetName and SetRealValue rather than the fields, so that undo and redo take the
// same notifying path as any other change.
void Apply(TBekkerDataSet& d, const TSoilState& s) {
  d.SetName(s.Name);
  for (size_t i = 0; i < s.Values.size(); ++i) d.SetRealValue(int32_t(i), s.Values[i]);
}

// one edit of the set: the states before and after
class TSoilEdit : public QUndoCommand {
 public:
  // applied: the set holds the state after already (a value typed into the grid)
  TSoilEdit(TBekkerDataSet& data, TSoilState before, TSoilState after, std::function<void()> shown,
            const QString& text, bool applied = false)
      : QUndoCommand(text), fData(data), fBefore(std::move(before)), fAfter(std::move(after)), fShown(std::move(shown)),
        fApplied(applied) {}
  void undo() override {
    Apply(fData, fBefore);
    fShown();
  }
  void redo() override {
    // QUndoStack::push calls redo at once. For a value already typed into the grid that first call
    // must do nothing, and clearing the flag lets a later redo, after an undo, apply the state
    // normally.
    if (fApplied) {
      fApplied = false;
      return;
    }
    Apply(fData, fAfter);
    fShown();
  }

 private:
  // Held by reference, so the set must outlive the steps on the stack; SetData clears the stack
  // when the form turns to another set.
  TBekkerDataSet& fData;
  TSoilState fBefore, fAfter;
  std::function<void()> fShown;
  bool fApplied;
};

// Rounds to a whole number without a decimal point, 12.0 giving "12"; used for the number in front
// of a terrain's caption.
std::string FixedNoDecimals(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.0f", v);
  return b;
}

}  // namespace

TTerrainDataForm::TTerrainDataForm(QWidget* parent) : TCustomDataForm(parent) {
  setObjectName("TerrainDataForm");
  setWindowTitle(TerrainText(70092));
  fUndo = new QUndoStack(this);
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
  cbTerrainList = new QComboBox(this);
  cbTerrainList->setObjectName("cbTerrainList");
  cbTerrainList->setEditable(false);
  cbTerrainList->setToolTip(TerrainText(5401));
  // the name and the list above the data-set window's grids
  if (auto* lay = qobject_cast<QVBoxLayout*>(layout())) {
    lay->insertWidget(0, Panel1);
    lay->insertWidget(1, cbTerrainList);
  }
  // undo (the data-set window's Ctrl+Z, see Undo) and redo of the window's edits
  auto* redo = fUndo->createRedoAction(this);
  redo->setShortcut(QKeySequence::Redo);
  redo->setShortcutContext(Qt::WindowShortcut);
  // The shortcut works only once the action belongs to a widget; creating it with the form as
  // parent is not enough.
  addAction(redo);
  // The activated signal comes from the user's choice only, so filling the list or resetting its
  // index in SetData doesn't change the set.
  connect(cbTerrainList, &QComboBox::activated, this, [this](int i) { cbTerrainListClick(i); });
  connect(btnShowPlot, &QToolButton::clicked, this, [this] { btnShowPlotClick(); });
  connect(edDataName, &QLineEdit::editingFinished, this, [this] { NameEdited(); });
  resize(460, 400);
}

TTerrainDataForm::~TTerrainDataForm() {
  // a child that loses the focus while the form goes (the name field) must
  // not call into the half-destroyed form
  for (QObject* child : {static_cast<QObject*>(cbTerrainList), static_cast<QObject*>(btnShowPlot),
                         static_cast<QObject*>(edDataName)})
    if (child) disconnect(child, nullptr, this, nullptr);
  DataArray.clear();
  // The plot window has no parent, so nothing else deletes it with the form. The pointer is
  // already null if the user closed the window.
  if (PlotWindow) delete PlotWindow.data();
}

void TTerrainDataForm::resizeEvent(QResizeEvent* e) {
  TCustomDataForm::resizeEvent(e);
  // the name edit reaches to the panel's right edge
  if (edDataName && Panel1)
    edDataName->setMinimumWidth(std::max(0, Panel1->width() - edDataName->x() - btnShowPlot->width() - 3 - 6));
}

// Returns false when the stack has nothing to take back, which tells the caller that no step was
// undone.
bool TTerrainDataForm::Undo() {
  if (!fUndo->canUndo()) return false;
  fUndo->undo();
  return true;
}

// A set of another type becomes null through the cast, and the base form gets that null too. The
// undo steps and rows of the earlier set are dropped before anything new is shown.
void TTerrainDataForm::SetData(TCustomDataSet* aData) {
  fBekkerData = dynamic_cast<TBekkerDataSet*>(aData);
  TCustomDataForm::SetData(fBekkerData);
  fUndo->clear();
  cbTerrainList->clear();
  DataArray.clear();
  ShowData();
  if (!fBekkerData) return;
  // the stored terrains of the program's data folder
  std::string folder = TerrainFolder.empty() ? ExeFolder : TerrainFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Gives the name as the file system spells it, or an empty one if the folder has no such file,
  // whatever the case of its letters.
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
  // Adding entries can make the first one current; -1 leaves none chosen, so the placeholder shows
  // and no terrain seems to be applied.
  cbTerrainList->setCurrentIndex(-1);
}

void TTerrainDataForm::ParseTerrainLine(const std::string& Line) {
  const std::string s = Trim(Line);
  if (s.empty() || !fBekkerData) return;
  std::string name = s, numbers = s;
  const size_t q = s.find('"');
  if (q != std::string::npos) {
    name = s.substr(q);
    // A name without its closing quote is still accepted and loses just the opening one.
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
  // One number more than the parameters is needed, for the leading one. A shorter line adds
  // neither a row nor an entry, which keeps the two lists parallel; surplus numbers are ignored.
  if (int32_t(values.size()) < count + 1) return;
  DataArray.emplace_back(values.begin() + 1, values.begin() + 1 + count);
  const std::string text = std::fabs(values[0]) > 1 ? FixedNoDecimals(values[0]) + ": " + name : name;
  cbTerrainList->addItem(QString::fromStdString(text));
}

// Builds the new state from the present one, so a parameter the row lacks would keep its value.
// The push itself applies the state and redraws.
void TTerrainDataForm::cbTerrainListClick(int Index) {
  if (Index < 0 || !fBekkerData || Index >= int(DataArray.size())) return;
  const TSoilState before = StateOf(*fBekkerData);
  TSoilState after = before;
  // The set takes the caption as listed, including a number prefix such as "12: ".
  after.Name = cbTerrainList->itemText(Index).toStdString();
  const auto& row = DataArray[size_t(Index)];
  for (size_t i = 0; i < row.size() && i < after.Values.size(); ++i) after.Values[i] = row[i];
  fUndo->push(new TSoilEdit(*fBekkerData, before, after, [this] { ShowData(); }, cbTerrainList->itemText(Index)));
}

// Runs after every applied, undone or redone step, and with no set it just empties the name.
// fFilling makes NameEdited ignore anything that arrives while the fields are being written.
void TTerrainDataForm::ShowData() {
  fFilling = true;
  // the values in the data-set window's grid
  if (fBekkerData)
    for (int32_t i = 0; i < fBekkerData->GetRealDataCount(); ++i) FillRealRow(i);
  if (fBekkerData) edDataName->setText(QString::fromStdString(fBekkerData->Name));
  else edDataName->clear();
  fFilling = false;
}

// The set already holds the new value here, so the state before is rebuilt by putting Old back at
// index i. If 5 became 7, after holds 7 and before holds 5, and the step is pushed as already
// applied.
void TTerrainDataForm::RealDataEdited(int32_t i, double Old) {
  if (!fBekkerData) return;
  TSoilState after = StateOf(*fBekkerData);
  TSoilState before = after;
  before.Values[size_t(i)] = Old;
  fUndo->push(new TSoilEdit(*fBekkerData, before, after, [this] { ShowData(); },
                            QString::fromUtf8(TBekkerData::RealKey(i)), true));
}

void TTerrainDataForm::NameEdited() {
  if (fFilling || !fBekkerData) return;
  const std::string name = edDataName->text().toStdString();
  // editingFinished also comes when the field merely loses the focus; without this test each such
  // visit would add an empty undo step.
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
    // Closing the window deletes it and the QPointer turns null, so the next click builds a new
    // one; otherwise the open window is reused.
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
  // Takes 501 points with pressure on x and sinkage times 1000 on y: k = 250 is a sinkage of 0.05,
  // drawn at 50, and k = 500 is 0.1, drawn at 100.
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


// ---------------------------------------------------------------- the soil set

TBekkerDataSet::TBekkerDataSet(TReadWriteElement* Owner) : TCustomDataSet(Owner) {
  SaveName = "bekker_data";
  Comment = GetResText(TBekkerData::kCommentText);
  Name = GetResText(TBekkerData::kDisplayText);
  DataFormRef = [](QWidget* parent) -> TCustomDataForm* { return new TTerrainDataForm(parent); };
  AddRealData(TBekkerData::kRealCount);
}

// A position outside the soil table leaves Data as it was.
void TBekkerDataSet::InitData(TCustomData& Data, int32_t Position) {
  if (Position < 0 || Position >= TBekkerData::kRealCount) return;
  Data.DisplayName = GetResText(TBekkerData::RealCaption(Position));
  Data.SaveName = TBekkerData::RealKey(Position);
  Data.Value = TBekkerData::RealDefault(Position);
}

void TBekkerDataSet::SetName(const std::string& N) {
  // An unchanged name raises no OnChanged, so a listener that hands the same name back causes no
  // further round.
  if (N == Name) return;
  Name = N;
  if (OnChanged && !fQuiet) OnChanged(*this);
}

void TBekkerDataSet::RealValueChanged(int32_t) {
  if (OnChanged && !fQuiet) OnChanged(*this);
}

void TBekkerDataSet::From(const TSoilDataSet& S) {
  // Keeps OnChanged silent during the copy, or the half-copied set would be handed back to the
  // model it is being read from.
  fQuiet = true;
  Name = S.Name;
  // Stops at the shorter of the two sets, so parameters beyond it keep their values.
  for (int32_t i = 0; i < GetRealDataCount() && i < S.GetRealDataCount(); ++i) SetRealValue(i, S.GetRealValue(i));
  fQuiet = false;
}

void TBekkerDataSet::To(TSoilDataSet& S) const {
  S.Name = Name;
  for (int32_t i = 0; i < GetRealDataCount() && i < S.GetRealDataCount(); ++i) S.SetRealValue(i, GetRealValue(i));
}

void TBekkerDataSet::Save(std::vector<std::string>& lines) {
  lines.push_back("with " + SaveName + ";");
  TCustomDataSet::Save(lines);
}

// Copies the present numbers into a temporary TBekkerData and asks it, so the formula stays in one
// place and an edit shows in the next plot.
double TBekkerDataSet::Pressure(double z, double b) const {
  TBekkerData d;
  for (int32_t i = 0; i < GetRealDataCount() && i < d.GetRealDataCount(); ++i) d.SetRealValue(i, GetRealValue(i));
  return d.Pressure(z, b);
}

}  // namespace qw
