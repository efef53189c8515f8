#pragma once
// The vectors and trajectories drawn into a CAD animation window during a
// run: listed with a check box each (shown or hidden), deleted with Delete,
// added by picking a point on the image, and drawn at the scales of their
// kinds, which the scale page edits.
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "graphics/material.h"
#include "model/graphic_object_base.h"
#include "simulation/fixed_vector.h"

class QDoubleSpinBox;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QTabWidget;
class QToolButton;

namespace qw {

class TBasicElement;
class TCadAnimationWindow;
class TVariableInfo;
struct TVectorScales;

enum TAnimVectorType { vtVector, vtTrajectory, vtSetOfVectors, vtFEMPaintSolution };

// an output variable drawn as a vector, a set of vectors or a trajectory
class TAnimationVector {
 public:
  TAnimationVector();
  ~TAnimationVector();
  bool fVisible = true;
  TColor fColor = 0xC0C0C0;
  TAnimVectorType fvType = vtVector;
  int32_t fMaxTrgPointCount = 1000;
  TAVector Vector;                          // the drawable vector (value, point, scale, arrow)
  std::vector<TFixedVector> ListOfVectors;  // the set's vectors of the last frame
  std::vector<TAVector> DrawnSet;           // and as they were drawn
  std::vector<TVector3> Trajectory;         // the trajectory's points, oldest first
  std::vector<TVector3> DrawnTrajectory;    // and where they were drawn (global)
  double TrajectoryTime = -1e300;           // model time of its newest point
  std::unique_ptr<TVariableInfo> Var;
  // takes a copy of the variable; its kind gives the drawing
  void Assign(const TVariableInfo* Source, int32_t Index);
  std::string GetCaption() const;
  TVectorType Kind() const;
  // a standard colour only (false and nothing changed for any other)
  bool SetColor(TColor C);
  // the vector dialog: its colour and, for a trajectory, its length; true after OK
  bool Modify(QWidget* Parent);
};

// the scale of a vector kind (kinds outside the table: 0)
double ScaleOfKind(const TVectorScales& Scales, TVectorType Kind);

class TCadVectorForm : public QWidget {
 public:
  explicit TCadVectorForm(TCadAnimationWindow* Owner);
  ~TCadVectorForm() override;

  QTabWidget* PageControl1;
  QWidget *TabSheet1, *tsScale;
  QListWidget* lvVectors;
  QToolButton* btnFromImage;
  QMenu* PopupMenu1;
  // the scale editor: ScaleV, ScaleA, ScaleAng, ScaleOM, ScaleE, ScaleF, ScaleM
  std::vector<QDoubleSpinBox*> VectorScaleFrm;
  int32_t TypeIndex = 0;  // 1 trajectory, 2 velocity, 3 acceleration, 4 all three

  void AddVector(std::unique_ptr<TAnimationVector> V, bool Silver);
  void AddVectorFromDrop(const TVariableInfo* Var, bool Coloured);
  void DrawVectors();
  // the trajectories take the run's present point (after every output of a
  // run, however seldom the window draws; once per model time)
  void SampleTrajectories();
  void SetScalesForVectors();
  // the scale editor shows the window's scales again
  void Refresh();
  // each vector as a "with grwindowvar;" block: colour, hidden, trajectory length, its variable
  void Save(std::vector<std::string>& List);
  // a vector read back from the stored text
  void AddStoredVector(std::unique_ptr<TVariableInfo> Var, TColor Colour, bool Visible, int32_t MaxPoints);
  void Clear();
  void ClearVars();
  // the selected rows' vectors go, from the last row to the first
  void DeleteSelected();
  // the editor of the vector of a row; the row's image and the window follow
  void ModifyVector(int32_t Row, QWidget* Parent);
  void SetFromImageMode(bool V);
  bool FromImageMode() const { return fFromImageMode; }
  int32_t Count() const { return static_cast<int32_t>(fVectors.size()); }
  TAnimationVector* Item(int32_t i) const { return fVectors[static_cast<size_t>(i)].get(); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  TCadAnimationWindow* fOwner;
  bool fFromImageMode = false;
  bool fLoading = false;
  std::vector<std::unique_ptr<TAnimationVector>> fVectors;  // in list order
  void lvVectorsChange(QListWidgetItem* Item);
  void lvVectorsDblClick(QListWidgetItem* Item);
  void btnFromImageClick();
  void N3Click(int32_t Tag);
  void PointPicked(const TVector3& Point, TBasicElement* Sender);
  void DrawOne(TAVector& V, TVectorType Kind);
  void SampleTrajectory(TAnimationVector& v);
  // the row's image: a square of its vector's colour
  void SetRowImage(int32_t Row);
};

}  // namespace qw
