#pragma once
// The editor window of a soil parameter set of the Bekker model: the set's
// name, its parameters in a grid, a list of stored terrains (the file
// "TerrainValues.txt" of the program's data folder) whose choice copies the
// terrain's parameters into the set, and a plot of the pressure-sinkage
// curve. Every edit is one step of the window's undo stack.
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;
class QUndoStack;

namespace qw {

class TBekkerData;
class TQWDragDropGraphs;

class TTerrainDataForm : public QWidget {
  Q_OBJECT
 public:
  explicit TTerrainDataForm(QWidget* parent = nullptr);
  ~TTerrainDataForm() override;

  QWidget* Panel1;
  QLabel* Label1;
  QLineEdit* edDataName;
  QComboBox* cbTerrainList;
  QToolButton* btnShowPlot;
  QTableWidget* sgValues;  // caption, key and value of each parameter
  std::vector<std::vector<double>> DataArray;  // one row of parameters per list entry
  QPointer<TQWDragDropGraphs> PlotWindow;
  TBekkerData* fBekkerData = nullptr;  // the edited set, not owned
  QUndoStack* fUndo;
  // where "TerrainValues.txt" is looked for: the program's data folder unless set
  std::string TerrainFolder;

  // shows the set, reads the stored terrains; null shows nothing
  void SetData(TBekkerData* aData);
  // one line of the terrain file: its entry and its row when it has enough numbers
  void ParseTerrainLine(const std::string& Line);
  void cbTerrainListClick(int Index);
  void btnShowPlotClick();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  bool fFilling = false;
  // the grid and the name as the set has them
  void ShowData();
  void ValueEdited(QTableWidgetItem* item);
  void NameEdited();
};

}  // namespace qw
