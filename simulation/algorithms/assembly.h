#pragma once
// Interactive assembly of a model in the input mode: the coordinates of the
// joints kept in the tree, the closure equations of cut joints with their
// Jacobian, Newton passes that close the loops, and the drag step that brings
// a grabbed point of a body towards the mouse point while the loops stay
// closed. The model holds the coordinates and their fixes (iXArray,
// iFixArray) and the joints their motion (TJoint::Assembly); the work arrays
// of a computation are the solver's and live with it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/vector3.h"

namespace qw {

class TBody;
class TJoint;
class TQWMBSObject;

class TAssemblySolver {
 public:
  explicit TAssemblySolver(TQWMBSObject& model) : model_(model) {}
  TAssemblySolver(const TAssemblySolver&) = delete;
  TAssemblySolver& operator=(const TAssemblySolver&) = delete;

  TQWMBSObject& Model() const { return model_; }

  // the joints' coordinate slots numbered (inpCoorIndex); the count
  int32_t CountCoordinates();
  // the closure equations of the cut joints and gears (fNConstraints)
  int32_t CountConstraints();
  // the model's coordinate arrays for n coordinates, the joints' values in them
  void SetNCoordinates(int32_t n);
  // the values back into the joints' coordinates
  void SetInpCoordinates(const std::vector<double>& values);
  void SetNewCoordValues();
  // the joints' partials into iSMatrix
  void FillSMatrix();
  // the work arrays of a computation sized, the bodies' placement copied in
  void PrepareForConstraintComputations();
  // the work arrays emptied; kept: the coordinates and placement into the model
  void ReleaseConstraintComputations(bool keep);
  // every joint's motion, then the bodies down the tree
  void InpComputeLocalKinematics();
  // the residuals and Jacobian of the closure equations
  void ComputeConstraintMatrices();
  // Newton passes that close the loops; false (the coordinates back) when they do not
  bool ComputeConstraints(bool prepare);
  // the drag step of the model's DragBody towards target
  bool CalcNearestPosition(const TVector3& target);

  // work of a computation (1-based accessors over 0-based storage)
  std::vector<double> iXCopyArray;
  std::vector<std::array<double, 6>> iSMatrix;
  std::vector<TVector3> bPositions;  // 0 the base body, i+1 body i of fFullBodyList
  std::vector<TMatrix3> bOrientations;
  std::vector<double> GMatrix;  // fNConstraints rows of fNCoordinates
  std::vector<double> BVector;
  std::vector<int32_t> ConstraintIndex;
  TVector3 DragDestPoint{0.0, 0.0, 0.0};
  double& G(int32_t row, int32_t col);
  double& B(int32_t row) { return BVector.at(static_cast<size_t>(row - 1)); }

 private:
  TQWMBSObject& model_;
};

}  // namespace qw
