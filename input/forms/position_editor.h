#pragma once
// The editor of a symbolic position, embedded by other editor forms: a
// shift, three rotations about chosen axes by angle expressions, and a
// second shift after the rotations; a point picked in the 3D view can give
// the first shift (and an oriented point also the rotations).
#include <array>
#include <functional>

#include <QPointer>

#include "input/forms/data_form.h"

class QComboBox;
class QTabBar;
class QGroupBox;
class QToolButton;

namespace qw {

class TSymbolicPosition;

class TPositionForm : public TDataForm {
  Q_OBJECT
 public:
  // the data panel, placed in an embedding form's panel, may go before this form
  QPointer<QWidget> fPanelGuard;
  TPositionForm(TWizardForm* Wizard, TDataForm* Owner);
  ~TPositionForm() override;

  QGroupBox* gbShift;
  QGroupBox* gbRotation;
  QGroupBox* gbTranslation2;
  std::array<TQwEdit*, 9> Edits{};  // Tags 1..9: ro1, ro2, Angles
  TQwEdit* edTranslX;
  TQwEdit* edTranslY;
  TQwEdit* edTranslZ;
  TQwEdit* edTranslX2;
  TQwEdit* edTranslY2;
  TQwEdit* edTranslZ2;
  TQwEdit* edAngle1;
  TQwEdit* edAngle2;
  TQwEdit* edAngle3;
  std::array<QComboBox*, 3> cbRot{};  // cbRot1..cbRot3, Tags 0..2
  QToolButton* btnFromImage;

  TSymbolicPosition* fPosition = nullptr;
  // told of every accepted change instead of the form's own modification
  std::function<void()> FONRefresh;
  bool fImageMode = false;
  // told of the point taken over from the 3D view
  std::function<void(TBasicElement* Point)> fOnSelectionEx;

  void SetPosition(TSymbolicPosition* P);
  void SetCurrentData(TBasicElement* E) override;
  void edConstExprExit(TQwEdit* Edit) override;
  void cbRotChange(int32_t Tag);
  void SetImageMode(bool B);
  virtual void PointSelected(TBasicElement* P);

 private:
  void Report();
};

// fills a page with a tab bar of the two bodies ("tcPosition") above a
// position form that can take its point from the image; returns the form
TPositionForm* MakeBodyPositionPage(TWizardForm* Wizard, TDataForm* Owner, QWidget* Page, QTabBar*& Tabs);

}  // namespace qw
