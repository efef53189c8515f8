#pragma once
// The element-plot form of simulation mode: in place of the editors of
// bodies, joints and force elements it shows the run's results of the
// selected element, one tab of curves per result group and a grid of the
// newest values.
#include <cstdint>
#include <string>
#include <vector>

#include "input/forms/data_list_form.h"
#include "model/bodies/body.h"

class QTabBar;
class QTabWidget;
class QTableWidget;

namespace qw {

class TQWDragDropGraphs;

// the result groups of an element (names by group), empty for a kind without results
std::vector<TResultVariableGroup> ElementResultGroups(TBasicElement* Element);
// the run's result histories of an element (one per result, by output row); null when it keeps none
const std::vector<std::vector<double>>* ElementResultSeries(TBasicElement* Element);

class TElemPlotForm : public TDataListForm {
  Q_OBJECT
 public:
  explicit TElemPlotForm(TWizardForm* Wizard);
  ~TElemPlotForm() override;

  QTabWidget* PageControl = nullptr;
  QWidget *tsPlots = nullptr, *tsCurrent = nullptr;
  QTabBar* tcPlots = nullptr;
  QTableWidget* sgResults = nullptr;
  TQWDragDropGraphs* GrWindow = nullptr;
  int32_t hIndex = 0;
  std::vector<TResultVariableGroup> List;
  int32_t hIncrement = 1;

  void SetCurrentData(TBasicElement* E) override;
  // after an output interval: the newest points of the curves, the newest values of the grid
  void Refresh();
  void Clear();
  void tcPlotsChange(int Index);

 private:
  int32_t OffsetOfTab(int Tab) const;
  void FillValues();
};

}  // namespace qw
