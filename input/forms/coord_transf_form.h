#pragma once
// The coordinate transformation window: a small stay-on-top window that
// converts the coordinates of a point, or the projections of a vector, from
// the frame of one body of the model to the frame of another.
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/vector3.h"
#include "model/custom_object.h"

class QGroupBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace qw {

class TBody;
class TElemListFrm;
class TQwEdit;

class TCoordTransfForm : public QWidget {
  Q_OBJECT
 public:
  explicit TCoordTransfForm(QWidget* parent = nullptr);
  ~TCoordTransfForm() override;

  // point coordinates (0) or vector projections (1)
  QGroupBox* rgTransformationType;
  QRadioButton* rbPoint;
  QRadioButton* rbVector;
  QGroupBox* GroupBox2;  // the first body
  TQwEdit* ceBody1;      // Tag 0
  QLineEdit* edX1;
  QLineEdit* edY1;
  QLineEdit* edZ1;
  QToolButton* SpeedButton2;  // Tag 0: into the frame of the second body
  QGroupBox* GroupBox1;       // the second body
  TQwEdit* ceBody2;           // Tag 1
  QLineEdit* edX2;
  QLineEdit* edY2;
  QLineEdit* edZ2;
  QToolButton* SpeedButton1;  // Tag 1: into the frame of the first body

  std::array<TVector3, 2> Vector{};  // the values of the first and of the second group
  TQWCustomObject* FQWObject = nullptr;
  std::unique_ptr<TNamedList> BodyNameList;  // the model's body name tree, or none
  TElemListFrm* BodyList = nullptr;          // the body picker while it is open
  int32_t sBodyIndex = 0;                    // the side the picker chooses for
  TBody* FBody1 = nullptr;                   // the base body when none is chosen
  TBody* FBody2 = nullptr;
  int32_t ConvertType = 0;
  std::function<void(TCoordTransfForm*)> fONCloseTransformForm;
  // before a body's position is read
  std::function<void(TBody*)> fONComputeBodyPosition;

  void SetObject(TQWCustomObject* Obj);
  void SetBody1(TBody* Body);
  void SetBody2(TBody* Body);
  // opens the body picker for the edit of that Tag
  void ceBody1ButtonClick(int32_t Tag);
  void rgTransformationTypeClick();
  // Tag 0: the first group into the second body's frame; Tag 1 the other way
  void SpeedButtonClick(int32_t Tag);
  // p (a point) or v (a vector) of body A in the frame of body B
  TVector3 Transform(const TVector3& X, TBody* A, TBody* B);

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ShowBody(TQwEdit* Edit, TBody* Body);
  void ShowVectors();
  // the placement of a body: the base body's is the identity at the origin
  void Placement(TBody* Body, TVector3& r, TMatrix3& R);
};

}  // namespace qw
