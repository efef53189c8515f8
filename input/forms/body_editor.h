#pragma once
// The editor of the model's bodies: the freedom of a body's own joint, its
// inertial data (an embedded rigid-body form), its position and orientation
// through the own joint's coordinates, and its named points.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/vector3.h"
#include "input/forms/data_list_form.h"
#include "input/forms/point_editors.h"

class QComboBox;
class QListWidgetItem;
class QMenu;
class QLabel;
class QToolButton;
class QDoubleSpinBox;
class QGroupBox;
class QRadioButton;
class QTableWidget;
class QTabWidget;

namespace qw {

class TAssembly;
class TBody;
class TQWCADObject;
class TQWCheckListBox;
class TJoint;
class TQW3DPoint;

// the rotation sequence shown by every body editor of the run (0..11);
// a run starts with Cardan (1,2,3)
extern int32_t BodyFormAngleSequence;

class TBodyForm : public TDataListForm {
  Q_OBJECT
 public:
  explicit TBodyForm(TWizardForm* Wizard);
  ~TBodyForm() override;

  QToolButton* btnAddBodyAndJoint;
  QToolButton* btnAdjustedJoint;  // the go-to menu of the attached elements
  QMenu* AdjestedJointPopUp;
  QAction* miCreateJoint;
  QAction* miGO;
  QMenu* miCreateGO;
  QMenu* miJoints;
  QMenu* miBFrc;
  QMenu* miLFrc;
  QMenu* miCFrc;
  QMenu* miSFrc;
  QMenu* miAFrc;
  // the decorated names of the joints attached to the body, with the joint
  std::vector<std::pair<std::string, TBasicElement*>> bJointList;
  QTabWidget* PageControl;
  QWidget* TabSheet1;
  QWidget* tsPosition;
  QWidget* tsPoints;
  QGroupBox* rgInternalDOF;
  QRadioButton* rbDOF6;
  QRadioButton* rbDOF0;
  QWidget* PanelForBodyData;
  TQwEdit* edTranslX;
  TQwEdit* edTranslY;
  TQwEdit* edTranslZ;
  QComboBox* cbAngleTypes;
  QDoubleSpinBox* seAngle1;
  QDoubleSpinBox* seAngle2;
  QDoubleSpinBox* seAngle3;
  QToolButton* btnAddPoint;
  QToolButton* btnDeletePoint;
  QToolButton* btnCopyPoint;
  // pick a point on the body's image: a single point, the middle of two
  // points, the centre of the circle through three points (Tags 0, 1, 2)
  QToolButton* btn1Point;
  QToolButton* btn2Point;
  QToolButton* btnCircleCenter;
  TPickButtons Picks;
  QTableWidget* StringGrid;
  QLabel* NoDataPanel;
  QWidget* TabSheet3;  // the oriented points
  QWidget* PanelForOPoints;
  QWidget* tsVectors;
  TOrientedPointsForm* OrientedPointsForm = nullptr;
  TVectorsForm* VectorsForm = nullptr;

  // ---- the CAD parts of the body (a model read from a CAD text) ----
  QWidget* tsParts;
  TQWCheckListBox* clbPartList;  // one item per part of the model; ticked: the part is the body's
  QToolButton* btnAcceptParts;
  QToolButton* btnSkipParts;
  QToolButton* btnGroupChecking;  // down: a body picked in the 3D view gives its parts
  QMenu* puAddParts;
  QAction* miFirstPart;
  QAction* miSelectAllParts;
  QAction* miSkipAllParts;
  QAction* miAcceptParts;
  QAction* miSkipParts;
  QMenu* miAllPartsFromSubAssembly;
  QAction* miPartGO;
  QAction* miSorted;
  QAction* miAssignColor;
  QAction* miLostParts;
  QAction* miPartBody;
  std::vector<TAssembly*> AssemblyList;        // the assemblies holding the part under the mouse
  std::vector<TBasicElement*> SelectedPartList;  // the ticked parts, which the 3D view draws
  std::vector<TBody*> GroupCheckList;          // bodies whose parts were ticked here and hidden
  std::vector<int32_t> PartIndices;            // list position -> index in the model's parts
  bool ListOperation = false;
  bool fGroupChecking = true;
  int32_t iMousePart = -1;  // the list item under the mouse at the last menu, -1 none

  TDataForm* BodyDataForm = nullptr;  // the embedded data form of the body type
  int32_t OldType = -1;
  bool RefreshProcess = false;
  bool ShouldAddJoint = false;

  TBody* Body() const;
  TJoint* OwnJoint() const;

  void SetCurrentData(TBasicElement* E) override;
  void SetElementTypeByIndex(int32_t Index) override;
  void AfterAdd() override;
  void btnAddClick() override;
  void btnCopyClick() override;
  void ApplyConstSTringGridData(QTableWidget* Grid) override;
  void SpinEditChanged(QAbstractSpinBox* Spin) override;

  void SetBodyType(int32_t Index);
  // the joint list and the go-to sub-menus for the current body
  void RebuildGoToMenus();
  // the kinds of graphic element offered for a new image of the body
  void RebuildCreateImageMenu();
  void btnAdjustedJointClick();
  // a joint of kind Tag from the base body to the body (2: six degrees of freedom)
  void AddJoint(int32_t Tag);
  void rgInternalDOFClick();
  void cbAngleTypesChange();
  void RefreshPointGrid();
  // the oriented points and vectors read again into their editors, then the grid
  void RefreshPointSets();
  void btnAddPointClick();
  void btnDeletePointClick();
  void btnCopyPointClick();
  // a click on the picking button of that Tag: the pick starts, or ends when it runs
  void PickButtonClick(int32_t Tag);
  // the view's point (body frame) of the running pick, on the picked object; none: cancelled
  void PointPicked(const TVector3& P, TBasicElement* Picked);
  // the body's point, shown in the grid
  void OnSelectPoint(TBasicElement* E);
  // a point picked on the body's image (body frame) becomes a new point
  void AddPickedPoint(const TVector3& P);

  // the model of the body when it is a CAD model with parts
  TQWCADObject* CadModel() const;
  // the part of a list item
  TBasicElement* ItemPart(int32_t Item) const;
  // the page shown changed: the parts page makes the 3D view draw the ticked parts
  void PageControlChange();
  // the ticked parts and their selection marks, from the list
  void RefreshSelectedParts();
  // the ticks are those of the body's parts
  bool PartsUnchanged() const;
  // a tick changed: the buttons, the ticked parts, the view
  void PartCheckChanged();
  // the list's selection became the selection marks of the ticked parts
  void PartListClick();
  void btnAcceptPartsClick();
  void btnSkipPartsClick();
  // a body or part picked in the 3D view while the parts page is shown
  void PartPicked(TBasicElement* Obj);
  void puAddPartsPopup(const QPoint& At);
  void SetAllParts(bool Checked);
  void miSortedClick();
  void miAssignColorClick();
  void miLostPartsClick();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // pending part changes (ticks of a group) before another body is shown or the form closes
  void AskPendingParts();
  void FillPartList();
  void edTranslExit(TQwEdit* Edit);
  void FillAngles();
  void AppendPoint(std::unique_ptr<TQW3DPoint> P);
  bool fAddingWithJoint = false;
};

}  // namespace qw
