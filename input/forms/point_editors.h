#pragma once
// The editors of a body's oriented points and vectors, nested in the body
// editor: the point's coordinates, and its frame (three axes and angles) or
// its direction vector; a frame or direction picked in the 3D view adds one.
#include <array>
#include <functional>
#include <vector>

#include "foundation/vector3.h"
#include "input/forms/data_list_form.h"

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QToolButton;

namespace qw {

class TBody;
class TInpAnimationWindow;
class TQW3DPoint;
// the 3D view's mouse operations (graphics/views/animation_window.h)
enum TMouseOperation : int32_t;

// the picking buttons of an editor, each with the 3D view's operation it
// starts: one pick at a time, ended by its result, by a second click on its
// button or by the view (another operation, its own cancel)
struct TPickButtons {
  std::vector<QToolButton*> Buttons;  // by Tag
  std::vector<TMouseOperation> Operations;
  int32_t Tag = -1;  // the button whose pick runs, -1 none
  // a click on the button of that Tag: the view's operation ends; unless the
  // button's own pick was running, Install gives the view its receiver and
  // the button's operation starts with the current element drawn alone
  void Click(TInpAnimationWindow* View, int32_t Tag, const std::function<void(TInpAnimationWindow&)>& Install);
  // every button up; a running pick's receivers are cleared and its operation ended
  void End(TInpAnimationWindow* View);
  // a picked object lies on the body: the body, one of its points or a vertex of the drawn image
  static bool OnBody(TBasicElement* Picked, TBody* Body);
};

// what the two editors share: the point group and the body of the owner form
class TBodyPointListForm : public TDataListForm {
  Q_OBJECT
 public:
  TBodyPointListForm(TWizardForm* Wizard, TDataForm* Owner);
  ~TBodyPointListForm() override;
  QWidget* PanelForPick;  // the row of picking buttons
  QGroupBox* GroupBox1;
  std::array<TQwEdit*, 3> PointEdits{};
  TBody* OwnerBody() const;
  TQW3DPoint* Point() const;
  void SetCurrentData(TBasicElement* E) override;

  TPickButtons Picks;
  // the picking button of that Tag was clicked
  void PickButtonClick(int32_t Tag);
  // the pick ends: buttons up, the view's receivers cleared, its operation ended
  void EndPick();

 protected:
  TInpAnimationWindow* InputView() const;
  // a picking button on the row above the point group
  QToolButton* AddPickButton(const char* Name, const char* Glyph, int32_t Hint, TMouseOperation Operation);
  // the view's receiver of the pick of that Tag
  virtual void InstallReceiver(TInpAnimationWindow& View, int32_t Tag) = 0;
  // a picked position: the coincidence question (text 30021), then a new
  // element at it; null when cancelled
  TQW3DPoint* AddAt(const TVector3& P);
};

class TOrientedPointsForm : public TBodyPointListForm {
  Q_OBJECT
 public:
  TOrientedPointsForm(TWizardForm* Wizard, TDataForm* Owner);
  QGroupBox* gbRotation;
  std::array<QComboBox*, 3> cbRot{};
  std::array<QDoubleSpinBox*, 3> seAngle{};
  void SetCurrentData(TBasicElement* E) override;
  void SpinEditChanged(QAbstractSpinBox* Spin) override;
  void cbRotChange(int32_t Tag);
  // a frame picked in the 3D view (position and orientation in the body frame)
  void OnGetSC(const TVector3& Position, const TMatrix3& Orientation);
  QToolButton* btnNormalAndPoint;         // Tag 0
  QToolButton* btnReverseNormalAndPoint;  // Tag 1
  QToolButton* btn3Point;                 // Tag 2
  QToolButton* btn4Point;                 // Tag 3

 protected:
  void InstallReceiver(TInpAnimationWindow& View, int32_t Tag) override;
};

class TVectorsForm : public TBodyPointListForm {
  Q_OBJECT
 public:
  TVectorsForm(TWizardForm* Wizard, TDataForm* Owner);
  QGroupBox* GroupBox3;
  QComboBox* cbVector1;
  std::array<TQwEdit*, 3> VectorEdits{};  // edEX1, edEY1, edEZ1
  void SetCurrentData(TBasicElement* E) override;
  void cbVector1Change();
  // a direction picked in the 3D view at a point (body frame)
  void OnGetNormal(const TVector3& Direction, const TVector3& Point, bool Success);
  QToolButton* btnNormal;        // Tag 0
  QToolButton* btn2Point;        // Tag 1
  QToolButton* btn3Point;        // Tag 2
  QToolButton* btn4Point;        // Tag 3
  QToolButton* btnCircleCenter;  // Tag 4

 protected:
  void InstallReceiver(TInpAnimationWindow& View, int32_t Tag) override;

 private:
  void ComponentExit(TQwEdit* Edit, bool Enter);
};

}  // namespace qw
