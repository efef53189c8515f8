#pragma once
// The soil parameter set of the Bekker model and its editor window: the
// data-set window's grid of the set's parameters, with the set's name, a
// list of stored terrains (the file "TerrainValues.txt" of the program's
// data folder) whose choice copies the terrain's parameters into the set,
// and a plot of the pressure-sinkage curve. Every edit is one step of the
// window's undo stack.
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "results/data_sets.h"
#include "results/forms/data_set_form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QUndoStack;

namespace qw {

class TCustomDataSet;
class TQWDragDropGraphs;

// The soil parameter set of the Bekker model as a data set: eight numeric
// parameters (captions, keys and defaults of the soil table) with the set's
// name, edited in the terrain data window. The model's own set is copied in
// (From) and every change is handed to OnChanged, which takes it back.
class TSoilDataSet;

class TBekkerDataSet : public TCustomDataSet {
 public:
  explicit TBekkerDataSet(TReadWriteElement* Owner = nullptr);
  std::string Name;
  // after every change of a parameter or of the name
  std::function<void(const TBekkerDataSet&)> OnChanged;

  void SetName(const std::string& N);
  // the name and the numbers of a model's set (OnChanged is not called)
  void From(const TSoilDataSet& S);
  // the name and the numbers into a model's set
  void To(TSoilDataSet& S) const;

  void InitData(TCustomData& Data, int32_t Position) override;
  void RealValueChanged(int32_t i) override;
  // "with bekker_data;" and one line per parameter
  void Save(std::vector<std::string>& lines) override;
  // (kc / b + kphi) z^n of the set, in kPa
  double Pressure(double z, double b) const;

 private:
  bool fQuiet = false;
};

class TTerrainDataForm : public TCustomDataForm {
  Q_OBJECT
 public:
  explicit TTerrainDataForm(QWidget* parent = nullptr);
  ~TTerrainDataForm() override;

  QWidget* Panel1;
  QLabel* Label1;
  QLineEdit* edDataName;
  QComboBox* cbTerrainList;
  QToolButton* btnShowPlot;
  std::vector<std::vector<double>> DataArray;  // one row of parameters per list entry
  QPointer<TQWDragDropGraphs> PlotWindow;
  TBekkerDataSet* fBekkerData = nullptr;  // the edited set, not owned
  QUndoStack* fUndo;
  // where "TerrainValues.txt" is looked for: the program's data folder unless set
  std::string TerrainFolder;

  // shows the set (a soil set; any other shows nothing), reads the stored terrains
  void SetData(TCustomDataSet* aData) override;
  // one line of the terrain file: its entry and its row when it has enough numbers
  void ParseTerrainLine(const std::string& Line);
  void cbTerrainListClick(int Index);
  void btnShowPlotClick();
  // the last step of the window's undo stack taken back
  bool Undo() override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void RealDataEdited(int32_t i, double Old) override;

 private:
  bool fFilling = false;
  // the grid and the name as the set has them
  void ShowData();
  void NameEdited();
};

}  // namespace qw
