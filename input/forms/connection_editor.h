#pragma once
// The connections tab: one row per element of an included subsystem whose
// second body is the external body, ticked when the element is tied to a
// point of the enclosing model. A point picked in the view or chosen from
// the model's body points ties the selected row (or every open row);
// unticking a row removes its tie. Each tie and each removal is an undo
// step; the wizard refreshes the rows after undo and redo.
#include <QPointer>

#include <cstdint>
#include <vector>

#include "input/forms/data_form.h"

class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPoint;

namespace qw {

class TBiLinkElement;
class TQW3DPoint;

class TConnectionForm : public TDataForm {
  Q_OBJECT
 public:
  explicit TConnectionForm(TWizardForm* Wizard);
  ~TConnectionForm() override;

  QListWidget* ExtElementList;
  QMenu* puConnection;
  QAction* itAssignPoint;  // Tag 0
  QAction* miAssignToAll;  // Tag 1
  std::vector<TBiLinkElement*> ExtList;
  int32_t SelectedItem = -1;
  int32_t OldItemIndex = -1;  // the row whose text is the list's hint
  bool PointChoiceMode = false;
  bool AssignToAllMode = false;
  QPointer<QMenu> ElemListForm;  // the picker of body points while it is open

  // the position in the model's connection list of the element's connection
  int32_t IndexOfConnection(TBiLinkElement* Element) const;
  void RefreshConnections();
  // ties an element to a point; false when the user cancelled
  bool AssignPoint(TBiLinkElement* Element, TQW3DPoint* Point);
  void PointPicked(TBasicElement* Obj);
  void PickerChoice(TBasicElement* Obj);
  void itAssignPointClick(bool ToAll);
  void ExtElementListClick();
  void ExtElementListClickCheck(int Row);
  // an element selected in the view: its row
  void SelectByMouse(TBasicElement* Element);
  // the row under the mouse gives the list's hint
  void ExtElementListMouseMove(const QPoint& At);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  bool fFilling = false;
  void BuildRows();
  QString RowText(TBiLinkElement* Element) const;
};

}  // namespace qw
