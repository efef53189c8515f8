#pragma once
// The joints that need constraint equations after a constraint computation,
// each with its residual; a click on a joint of the model makes it the
// model's active element.
#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QPushButton;
class QTableWidget;

namespace qw {

class TJoint;
class TQWMBSObject;

// a residual as the list shows it: general format, 7 digits, at least 2 exponent digits
std::string ResidualText(double Value);

class TJointResidulaForm : public QDialog {
  Q_OBJECT
 public:
  explicit TJointResidulaForm(QWidget* parent = nullptr);

  QTableWidget* Grid;
  QPushButton* Button1;  // OK
  TQWMBSObject* fObject = nullptr;
  std::vector<TJoint*> Joints;  // per row below the header

  void SetObject(TQWMBSObject* Model);
  // the row's joint when it belongs to this very model, else null
  TJoint* JointOfRow(int Row) const;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

}  // namespace qw
