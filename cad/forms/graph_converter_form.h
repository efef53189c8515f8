#pragma once
// TQWGraphConverterForm_v2: the window that turns a 3D Studio file (".3ds"
// or an ASCII ".asc" export) into a CAD text file: the source and its
// extents, the source's length unit, a shift and three turns, the save.
#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "cad/graph_converter.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qw {

class TQWGraphConverterForm_v2 : public QWidget {
  Q_OBJECT
 public:
  explicit TQWGraphConverterForm_v2(QWidget* owner = nullptr);
  ~TQWGraphConverterForm_v2() override;

  QLineEdit* edFromfile = nullptr;
  QToolButton* btnFromfile = nullptr;
  QLineEdit *edX = nullptr, *edY = nullptr, *edZ = nullptr;
  std::array<QComboBox*, 3> cbRot{};
  std::array<QDoubleSpinBox*, 3> seAngle{};
  QLineEdit *MinX = nullptr, *MaxX = nullptr, *MinY = nullptr, *MaxY = nullptr, *MinZ = nullptr, *MaxZ = nullptr;
  QComboBox* cbUnit = nullptr;
  QLineEdit* edFactor = nullptr;
  QLabel* lbFactor = nullptr;
  QPushButton* bbtnConvert = nullptr;

  T3DSScene Scene;
  bool Is3DS = false;  // the 3DS pair of converter and extents reader is in use
  std::array<int32_t, 3> Axis{-1, -1, -1};
  std::array<double, 3> Angles{0, 0, 0};
  TVector3 Shift{0.0, 0.0, 0.0};
  double _minx = 0, _maxx = 0, _miny = 0, _maxy = 0, _minz = 0, _maxz = 0;
  std::function<void()> fOnDestroyWindow;

  // the source chosen in the browse dialog
  void edFromfileAfterDialog(const std::string& name);
  void ShowExtents();
  double UnitFactor() const;
  // the rotation of the three chosen turns
  TMatrix3 Rotation() const;
  // the save: asks for the target and converts
  void bbtnConvertClick();
  // the converter in use; false with a message when nothing was written
  bool Convert(const std::string& source, const std::string& target);

 private:
  bool ReadShift(int32_t i);
};

}  // namespace qw
