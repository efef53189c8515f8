#pragma once
// The editor window of a soil parameter set of the Bekker model: the
// data-set window's grid of the set's parameters, with the set's name, a
// list of stored terrains (the file "TerrainValues.txt" of the program's
// data folder) whose choice copies the terrain's parameters into the set,
// and a plot of the pressure-sinkage curve. Every edit is one step of the
// window's undo stack.
#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

#include "results/forms/data_set_form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QUndoStack;

namespace qw {

class TBekkerDataSet;
class TCustomDataSet;
class TQWDragDropGraphs;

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
