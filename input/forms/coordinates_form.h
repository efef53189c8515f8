#pragma once
// The coordinates tab: an overview of the model's elements and of its
// generalized coordinates, numbered as the equations number them (tree
// joints in tree order, then cut joints), restarting for each external
// subsystem.
#include <cstdint>
#include <string>

#include "input/forms/data_form.h"

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace qw {

class TCoordForm : public TDataForm {
  Q_OBJECT
 public:
  explicit TCoordForm(TWizardForm* Wizard);
  ~TCoordForm() override;

  QTreeWidget* TreeView1;
  QComboBox* cbInfo;
  int32_t InfoIndex = 0;
  TQWMBSObject* Model = nullptr;

  void SetCurrentData(TBasicElement* E) override;
  // the eleven branches afresh
  void SetList();

 private:
  QTreeWidgetItem* BranchNode(QTreeWidgetItem* Parent, const std::string& Caption, int32_t S,
                              TQWCustomObject* Of);
  void AddElementBranch(QTreeWidgetItem* Parent, TElementType Kind, const std::string& Caption, int32_t S,
                        TQWCustomObject* Of);
  void AddCoordinateBranch(QTreeWidgetItem* Parent, const std::string& Caption, int32_t S, TQWCustomObject* Of);
};

}  // namespace qw
