#include "simulation/algorithms/assembly.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <unordered_set>
#include <vector>

#include "foundation/gauss_jordan.h"
#include "model/bodies/body.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "model/kinematic_tree.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/forces/sfrc_element.h"
#include "model/services.h"
#include "simulation/algorithms/joint_kinematics.h"

namespace qw {

namespace {

constexpr int32_t kMaxPasses = 20;
constexpr double kConverged = 1e-10;

TJoint* AsJoint(TBasicElement* e) { return dynamic_cast<TJoint*>(e); }

using namespace v3;
double Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The rotation vector (axis times angle) of a relative rotation that should
// be the identity. Its skew part alone is zero at a half turn as well, so
// Newton passes could close a loop with one of its bodies turned over.
TVector3 RotationError(const TMatrix3& m) {
  const TVector3 w{(m(3, 2) - m(2, 3)) / 2, (m(1, 3) - m(3, 1)) / 2, (m(2, 1) - m(1, 2)) / 2};
  const double s = std::sqrt(Dot(w, w));
  const double c = std::clamp((m(1, 1) + m(2, 2) + m(3, 3) - 1.0) / 2.0, -1.0, 1.0);
  const double angle = std::atan2(s, c);
  if (c > 0.0 || s > 1e-6) return s > 1e-12 ? Scaled(w, angle / s) : w;
  // about a half turn: the axis from the symmetric part, its sign from w
  TVector3 axis{std::sqrt(std::max(0.0, (m(1, 1) + 1.0) / 2.0)), std::sqrt(std::max(0.0, (m(2, 2) + 1.0) / 2.0)),
                std::sqrt(std::max(0.0, (m(3, 3) + 1.0) / 2.0))};
  // the largest component fixes the others' signs through the off-diagonal terms
  int k = 1;
  if (axis(2) > axis(k)) k = 2;
  if (axis(3) > axis(k)) k = 3;
  for (int i = 1; i <= 3; ++i)
    if (i != k && (m(i, k) + m(k, i)) < 0.0) axis(i) = -axis(i);
  if (Dot(axis, w) < 0.0) axis = Scaled(axis, -1.0);
  return Scaled(axis, angle);
}

// the joint's coordinate count in the assembly (0 for a removable joint)
int32_t KeptCoordinates(TJoint* j) { return j->CanRemoveJoint() ? 0 : j->GetCoordNumber(true); }

// The kinematics of a general joint walked from body 2 reads its
// coordinates last first; slot k of its slice holds coordinate Map(k).
int32_t SlotCoordinate(TJoint* j, int32_t k) {
  const int32_t n = KeptCoordinates(j);
  return j->direction < 0 && j->GeneralData() ? n - 1 - k : k;
}

// the joint gets closure rows: it needs them and links two bodies of the model
bool WritesConstraints(TJoint* j) {
  TBody* b1 = j->GetBody1();
  TBody* b2 = j->ActualBody2();
  return j->NeedConstraint() && b1 && b2 && b2 != ExternalBody.get();
}

int32_t ConstraintCount(TJoint* j) { return j->NContraints(); }

// the joint's motion for the assembly's coordinates; the joint takes its placement from it
void AssemblyKinematics(TJoint* j) {
  AttachJointMotion(*j, j->Assembly());
  CalcRelativeKinematics(*j, j->Assembly(), false, false);
  j->r12 = j->Assembly().r12;
  j->A12 = j->Assembly().A12;
  j->FJointPoint = j->Assembly().FJointPoint;
}

// the rod's length as the bodies stood before the computation
double CurrentLength(TJoint* j) {
  TBody* b1 = j->GetBody1();
  TBody* b2 = j->ActualBody2();
  if (!j->JointData || !b1 || !b2) return 0.0;
  const TVector3 p1 = Add(b1->Position, Mul(b1->Orientation, j->JointData->nAttachmentPoints[0]));
  const TVector3 p2 = Add(b2->Position, Mul(b2->Orientation, j->JointData->nAttachmentPoints[1]));
  const TVector3 d = Sub(p1, p2);
  return std::sqrt(Dot(d, d));
}

// one column of a point Jacobian: the coordinate's rotation part and point column
struct TPointColumn {
  int32_t Index;  // 1-based coordinate
  TVector3 Omega, V;
};

// One pass of a computation over the model's joints and the solver's arrays.
class TAssemblyPass {
 public:
  explicit TAssemblyPass(TAssemblySolver& a) : solver(a), model(a.Model()) {
    for (TBasicElement* e : model.fFullJointList)
      if (TJoint* j = AsJoint(e)) joints.push_back(j);
  }

  TAssemblySolver& solver;
  TQWMBSObject& model;
  std::vector<TJoint*> joints;

  int32_t BodyIndex(TBody* b) const {
    for (size_t i = 0; i < model.fFullBodyList.size(); ++i)
      if (model.fFullBodyList[i] == b) return static_cast<int32_t>(i) + 1;
    return 0;
  }
  bool Placed() const { return solver.bPositions.size() == model.fFullBodyList.size() + 1; }
  // the frame of a body during the computation; the base body stands in the
  // frame of the model that owns the joint
  void Frame(TBody* b, TJoint* j, TVector3& x, TMatrix3& r) const {
    const int32_t i = BodyIndex(b);
    if (i == 0 && b == BaseBody.get() && j && j->GetElOwner()) {
      x = j->GetElOwner()->basePosition;
      r = j->GetElOwner()->baseOrientation;
      return;
    }
    x = solver.bPositions[static_cast<size_t>(i)];
    r = solver.bOrientations[static_cast<size_t>(i)];
  }

  // the columns of a point fixed to body d, walking up the tree
  void PointColumns(TBody* d, const TVector3& p, std::vector<TPointColumn>& out) const {
    out.clear();
    TBody* child = d;
    const size_t limit = model.fFullBodyList.size() + 1;
    for (size_t n = 0; child && child->AdjustedJoint && n < limit; ++n) {
      TJoint* j = AsJoint(child->AdjustedJoint);
      if (!j) break;
      TBody* parent = j->GetBody1() == child ? j->ActualBody2() : j->GetBody1();
      if (!parent) break;
      TVector3 xp, xc;
      TMatrix3 rp, rc;
      Frame(parent, j, xp, rp);
      Frame(child, j, xc, rc);
      const int32_t count = KeptCoordinates(j);
      for (int32_t k = 0; k < count; ++k) {
        const size_t t = static_cast<size_t>(2 * k);
        if (t + 1 >= j->Assembly().SLocalJointMatrix.size()) break;
        const TVector3 omega = Mul(rp, j->Assembly().SLocalJointMatrix[t + 1]);
        const TVector3 v = Add(Mul(rp, j->Assembly().SLocalJointMatrix[t]), Cross(omega, Sub(p, xc)));
        out.push_back({j->inpCoorIndex + k + 1, omega, v});
      }
      child = parent;
    }
  }

  // residual row r and its Jacobian entries
  void SetRow(int32_t r, double residual) { solver.B(r) = residual; }
  void AddToRow(int32_t r, int32_t c, double value) {
    if (c >= 1 && c <= model.fNCoordinates) solver.G(r, c) += value;
  }
};

// the solver's arrays as 1-based rows for the elimination
std::vector<double*> RowPointers(TAssemblySolver& a) {
  const TQWMBSObject& m = a.Model();
  std::vector<double*> rows(static_cast<size_t>(m.fNConstraints));
  for (int32_t i = 0; i < m.fNConstraints; ++i)
    rows[static_cast<size_t>(i)] = a.GMatrix.data() + static_cast<size_t>(i) * static_cast<size_t>(m.fNCoordinates);
  return rows;
}

std::vector<bool> FixMarks(TQWMBSObject& m) {
  std::vector<bool> fixed(static_cast<size_t>(m.fNCoordinates));
  for (int32_t c = 1; c <= m.fNCoordinates; ++c) fixed[static_cast<size_t>(c - 1)] = m.iFix(c) != 0;
  return fixed;
}

// a plain bool array for the elimination routines
struct TBoolArray {
  explicit TBoolArray(const std::vector<bool>& v) : data(new bool[v.size() + 1]) {
    for (size_t i = 0; i < v.size(); ++i) data[i] = v[i];
  }
  ~TBoolArray() { delete[] data; }
  TBoolArray(const TBoolArray&) = delete;
  TBoolArray& operator=(const TBoolArray&) = delete;
  bool* data;
};

// eliminates the closure equations of G and B over the coordinates that may
// move; ConstraintIndex gets the row that settles each dependent coordinate;
// returns the degrees of freedom left
// The elimination moves dependent rows to the end of its row order, BVector
// with them, but not the rows of GMatrix: ConstraintIndex counts rows in that
// order, so a reduced row is read through Rows, never as G(row, c).
int32_t EliminateConstraints(TAssemblySolver& a, std::vector<double*>* Rows = nullptr) {
  TQWMBSObject& m = a.Model();
  std::vector<double*> rows = RowPointers(a);
  TBoolArray fixed(FixMarks(m));
  int32_t redundant = 0;
  GaussConstraintElimination(rows.data(), a.BVector.data(), fixed.data, nullptr, a.ConstraintIndex.data(),
                             m.fNConstraints, m.fNCoordinates, redundant);
  if (Rows) *Rows = std::move(rows);
  return m.fNCoordinates - m.fNConstraints + redundant;
}

}  // namespace

// ---------------------------------------------------------------- coordinates

double& TAssemblySolver::G(int32_t row, int32_t col) {
  return GMatrix.at(static_cast<size_t>(row - 1) * static_cast<size_t>(model_.fNCoordinates) + static_cast<size_t>(col - 1));
}

void TAssemblySolver::SetNewCoordValues() { SetInpCoordinates(model_.iXArray); }

int32_t TAssemblySolver::CountCoordinates() {
  int32_t total = 0;
  for (TBasicElement* e : model_.fFullJointList) {
    TJoint* j = AsJoint(e);
    if (!j || j->CanRemoveJoint()) continue;
    j->inpCoorIndex = total;
    total += j->GetCoordNumber(true);
  }
  return total;
}

int32_t TAssemblySolver::CountConstraints() {
  int32_t n = 0;
  for (TBasicElement* e : model_.fFullJointList) {
    TJoint* j = AsJoint(e);
    if (j && WritesConstraints(j)) n += ConstraintCount(j);
  }
  for (int32_t i = 0; i < model_.SFrcList.Count(); ++i) {
    if (!model_.SFrcList[i]) continue;
    const TSpecialForceInfo info = SpecialForceInfoOf(model_.SFrcList[i]);
    if (info.Gearing || info.ChainGear) ++n;
  }
  model_.fNConstraints = n;
  return n;
}

void TAssemblySolver::SetNCoordinates(int32_t n) {
  if (n < 0) n = 0;
  const size_t size = static_cast<size_t>(n);
  if (n != model_.fNCoordinates || static_cast<int32_t>(model_.iXArray.size()) != n) {
    model_.iXArray.assign(size, 0.0);
    model_.iFixArray.assign(size, 0);
  }
  // the solver's own arrays follow the count
  if (iSMatrix.size() != size) iSMatrix.assign(size, std::array<double, 6>{});
  if (iXCopyArray.size() != size) iXCopyArray.assign(size, 0.0);
  model_.fNCoordinates = n;
  for (TBasicElement* e : model_.fFullJointList) {
    TJoint* j = AsJoint(e);
    if (!j) continue;
    const int32_t count = KeptCoordinates(j);
    if (n < 1 || count == 0 || j->inpCoorIndex < 0 || j->inpCoorIndex + count > n) {
      j->Assembly().SLocalCoordArray = nullptr;
      if (n < 1) j->Assembly().SLocalJointMatrix.clear();
      continue;
    }
    j->Assembly().SLocalCoordArray = model_.iXArray.data() + j->inpCoorIndex;
    j->Assembly().SLocalJointMatrix.assign(static_cast<size_t>(2 * count), TVector3{0.0, 0.0, 0.0});
    for (int32_t k = 0; k < count; ++k) model_.iX(j->inpCoorIndex + k + 1) = j->GetCoordValue(SlotCoordinate(j, k));
  }
}

void TAssemblySolver::SetInpCoordinates(const std::vector<double>& values) {
  for (TBasicElement* e : model_.fFullJointList) {
    TJoint* j = AsJoint(e);
    if (!j) continue;
    const int32_t count = KeptCoordinates(j);
    for (int32_t k = 0; k < count; ++k) {
      const size_t at = static_cast<size_t>(j->inpCoorIndex + k);
      if (at < values.size()) j->SetCoordValue(SlotCoordinate(j, k), values[at]);
    }
  }
}

void TAssemblySolver::FillSMatrix() {
  for (TBasicElement* e : model_.fFullJointList) {
    TJoint* j = AsJoint(e);
    if (!j) continue;
    const int32_t count = KeptCoordinates(j);
    for (int32_t k = 0; k < count; ++k) {
      const size_t row = static_cast<size_t>(j->inpCoorIndex + k);
      const size_t t = static_cast<size_t>(2 * k);
      if (row >= iSMatrix.size() || t + 1 >= j->Assembly().SLocalJointMatrix.size()) continue;
      const TVector3& tr = j->Assembly().SLocalJointMatrix[t];
      const TVector3& rot = j->Assembly().SLocalJointMatrix[t + 1];
      iSMatrix[row] = {tr.x, tr.y, tr.z, rot.x, rot.y, rot.z};
    }
  }
}

// ---------------------------------------------------------------- bracket

void TAssemblySolver::PrepareForConstraintComputations() {
  model_.EnsureBodyLists();
  CountConstraints();
  SetNCoordinates(CountCoordinates());
  BVector.assign(static_cast<size_t>(model_.fNConstraints), 0.0);
  GMatrix.assign(static_cast<size_t>(model_.fNConstraints) * static_cast<size_t>(model_.fNCoordinates), 0.0);
  ConstraintIndex.assign(static_cast<size_t>(model_.fNCoordinates), 0);
  // bodies that the tree does not reach keep the placement they have
  bPositions.assign(model_.fFullBodyList.size() + 1, TVector3{0.0, 0.0, 0.0});
  bOrientations.resize(model_.fFullBodyList.size() + 1);
  Mat3Identity(bOrientations[0]);
  for (size_t i = 0; i < model_.fFullBodyList.size(); ++i) {
    bPositions[i + 1] = model_.fFullBodyList[i]->Position;
    bOrientations[i + 1] = model_.fFullBodyList[i]->Orientation;
  }
}

void TAssemblySolver::ReleaseConstraintComputations(bool keep) {
  if (keep) {
    SetInpCoordinates(model_.iXArray);
    if (bPositions.size() == model_.fFullBodyList.size() + 1)
      for (size_t i = 0; i < model_.fFullBodyList.size(); ++i) {
        model_.fFullBodyList[i]->Position = bPositions[i + 1];
        model_.fFullBodyList[i]->Orientation = bOrientations[i + 1];
      }
  }
  BVector.clear();
  GMatrix.clear();
  ConstraintIndex.clear();
  bPositions.clear();
  bOrientations.clear();
}

// ---------------------------------------------------------------- kinematics

void TAssemblySolver::InpComputeLocalKinematics() {
  TAssemblyPass a(*this);
  for (TJoint* j : a.joints) AssemblyKinematics(j);
  if (!a.Placed()) return;
  // the bodies from the base body down the tree, each once
  std::unordered_set<TBody*> placed;
  std::vector<TBody*> stack{BaseBody.get()};
  while (!stack.empty()) {
    TBody* b = stack.back();
    stack.pop_back();
    const int32_t bi = a.BodyIndex(b);
    if (bi == 0 && b != BaseBody.get()) continue;
    for (TJoint* j : a.joints) {
      TBody* c = TreeChild(j, b);
      const int32_t ci = c ? a.BodyIndex(c) : 0;
      if (ci == 0 || !placed.insert(c).second) continue;
      TVector3& x = bPositions[static_cast<size_t>(ci)];
      TMatrix3& r = bOrientations[static_cast<size_t>(ci)];
      // after the relative kinematics r12 and A12 run from parent to child
      if (b == BaseBody.get()) {
        TQWCustomObject* owner = j->GetElOwner();
        const TMatrix3& o = owner ? owner->baseOrientation : bOrientations[0];
        const TVector3 p = owner ? owner->basePosition : TVector3{0.0, 0.0, 0.0};
        ChildFrame(p, o, j->r12, j->A12, x, r);
      } else {
        ChildFrame(bPositions[static_cast<size_t>(bi)], bOrientations[static_cast<size_t>(bi)], j->r12, j->A12, x, r);
      }
      stack.push_back(c);
    }
  }
}

// ---------------------------------------------------------------- equations

void TAssemblySolver::ComputeConstraintMatrices() {
  std::fill(GMatrix.begin(), GMatrix.end(), 0.0);
  std::fill(BVector.begin(), BVector.end(), 0.0);
  std::fill(ConstraintIndex.begin(), ConstraintIndex.end(), 0);
  TAssemblyPass a(*this);
  if (!a.Placed()) return;
  std::vector<TPointColumn> cols;
  int32_t r = 1;
  for (TJoint* j : a.joints) {
    if (!WritesConstraints(j)) continue;
    const int32_t count = ConstraintCount(j);
    if (r + count - 1 > model_.fNConstraints) break;
    j->Residual = 0.0;
    TBody* b1 = j->GetBody1();
    TBody* b2 = j->ActualBody2();
    TVector3 x1, x2;
    TMatrix3 r1, r2;
    a.Frame(b1, j, x1, r1);
    a.Frame(b2, j, x2, r2);
    const int32_t kind = j->Kind();
    int32_t used = count;
    if (j->GeneralData()) {
      // position of body 2 through the joint minus its position
      const TVector3 p = Add(x1, Mul(r1, j->r12));
      const TVector3 dp = Sub(p, x2);
      TMatrix3 r2t, m;
      Mat3Transpose(r2, r2t);
      m = Mul(Mul(r1, j->A12), r2t);
      const TVector3 turn = RotationError(m);
      const double res[6] = {dp.x, dp.y, dp.z, turn.x, turn.y, turn.z};
      for (int32_t i = 0; i < 6; ++i) a.SetRow(r + i, res[i]);
      a.PointColumns(b1, p, cols);
      for (const TPointColumn& c : cols)
        for (int32_t i = 1; i <= 3; ++i) {
          a.AddToRow(r + i - 1, c.Index, c.V(i));
          a.AddToRow(r + i + 2, c.Index, c.Omega(i));
        }
      a.PointColumns(b2, x2, cols);
      for (const TPointColumn& c : cols)
        for (int32_t i = 1; i <= 3; ++i) {
          a.AddToRow(r + i - 1, c.Index, -c.V(i));
          a.AddToRow(r + i + 2, c.Index, -c.Omega(i));
        }
      // the joint's own coordinates, turned into the global frame by R1
      const int32_t own = KeptCoordinates(j);
      for (int32_t k = 0; k < own; ++k) {
        const size_t t = static_cast<size_t>(2 * k);
        if (t + 1 >= j->Assembly().SLocalJointMatrix.size()) break;
        const TVector3 tv = Mul(r1, j->Assembly().SLocalJointMatrix[t]);
        const TVector3 rv = Mul(r1, j->Assembly().SLocalJointMatrix[t + 1]);
        for (int32_t i = 1; i <= 3; ++i) {
          a.AddToRow(r + i - 1, j->inpCoorIndex + k + 1, tv(i));
          a.AddToRow(r + i + 2, j->inpCoorIndex + k + 1, rv(i));
        }
      }
    } else if (kind == jkConVel || (kind == jkFict && j->GetCutJoint()) || kind == jkRod) {
      if (!j->JointData) continue;
      const TVector3 p1 = Add(x1, Mul(r1, j->JointData->nAttachmentPoints[0]));
      const TVector3 p2 = Add(x2, Mul(r2, j->JointData->nAttachmentPoints[1]));
      const TVector3 d = Sub(p1, p2);
      if (kind == jkRod) {
        const double length = CurrentLength(j);
        if (length == 0.0) {
          used = 0;  // no equation, no row
        } else {
          const double dist = std::sqrt(Dot(d, d));
          a.SetRow(r, dist - length);
          if (dist > 0.0) {
            const TVector3 u = Scaled(d, 1.0 / dist);
            a.PointColumns(b1, p1, cols);
            for (const TPointColumn& c : cols) a.AddToRow(r, c.Index, Dot(u, c.V));
            a.PointColumns(b2, p2, cols);
            for (const TPointColumn& c : cols) a.AddToRow(r, c.Index, -Dot(u, c.V));
          }
        }
      } else {
        for (int32_t i = 0; i < 3; ++i) a.SetRow(r + i, d(i + 1));
        a.PointColumns(b1, p1, cols);
        for (const TPointColumn& c : cols)
          for (int32_t i = 0; i < 3; ++i) a.AddToRow(r + i, c.Index, c.V(i + 1));
        a.PointColumns(b2, p2, cols);
        for (const TPointColumn& c : cols)
          for (int32_t i = 0; i < 3; ++i) a.AddToRow(r + i, c.Index, -c.V(i + 1));
      }
    } else if (kind == jkFict) {
      // the four rotation parameters stay a unit quaternion
      auto* f = dynamic_cast<TFictJoint*>(j->JointData.get());
      const int32_t first = j->inpCoorIndex + (f ? 3 - f->DisabledTranslations() : 0) + 1;
      double sum = 0.0;
      for (int32_t i = 0; i < 4; ++i) {
        const int32_t c = first + i;
        if (c < 1 || c > model_.fNCoordinates) continue;
        const double e = model_.iX(c);
        sum += e * e;
        a.AddToRow(r, c, 2.0 * e);
      }
      a.SetRow(r, sum - 1.0);
    }
    for (int32_t i = 0; i < used; ++i) j->Residual += std::fabs(B(r + i));
    r += used;
  }
}

// ---------------------------------------------------------------- closing the loops

bool TAssemblySolver::ComputeConstraints(bool prepare) {
  if (prepare) PrepareForConstraintComputations();
  if (model_.fNConstraints == 0) {
    model_.ObjectNDOF = model_.fNCoordinates;
    return true;
  }
  if (GMatrix.size() != static_cast<size_t>(model_.fNConstraints) * static_cast<size_t>(model_.fNCoordinates) ||
      bPositions.size() != model_.fFullBodyList.size() + 1)
    PrepareForConstraintComputations();
  const std::vector<double> start = model_.iXArray;
  double s = 0.0;
  for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
    InpComputeLocalKinematics();
    ComputeConstraintMatrices();
    s = 0.0;
    for (double b : BVector) s += std::fabs(b);
    model_.ObjectNDOF = EliminateConstraints(*this);
    double corr = 0.0;
    for (int32_t c = 1; c <= model_.fNCoordinates; ++c) {
      const int32_t i = ConstraintIndex[static_cast<size_t>(c - 1)];
      if (i == 0) continue;
      const double d = BVector[static_cast<size_t>(i - 1)];
      model_.iX(c) -= d;
      corr += std::fabs(d);
    }
    if (corr < kConverged) break;
  }
  const bool success = s < model_.ConstrErrTol;
  if (success) {
    // the bodies at the coordinates that are kept
    InpComputeLocalKinematics();
  } else {
    // the joints read the model's iXArray in place: copy into it, never reallocate
    std::copy(start.begin(), start.end(), model_.iXArray.begin());
    InpComputeLocalKinematics();
  }
  ReleaseConstraintComputations(success);
  return success;
}

// ---------------------------------------------------------------- drag

bool TAssemblySolver::CalcNearestPosition(const TVector3& target) {
  if (!model_.DragBody) return false;
  DragDestPoint = target;
  PrepareForConstraintComputations();
  std::copy(model_.iXArray.begin(), model_.iXArray.end(), iXCopyArray.begin());
  const double h = 1e-7;
  TAssemblyPass a(*this);
  const int32_t dragIndex = a.BodyIndex(model_.DragBody);

  // the grabbed point, its error and the columns of its path
  std::vector<TPointColumn> cols;
  auto evaluate = [&](TVector3& e) {
    TVector3 x;
    TMatrix3 r;
    a.Frame(model_.DragBody, nullptr, x, r);
    if (dragIndex == 0) {
      cols.clear();
      e = {0.0, 0.0, 0.0};
      return;
    }
    const TVector3 p = Add(x, Mul(r, model_.DragBody->GetDragStartPoint()));
    e = Sub(p, target);
    a.PointColumns(model_.DragBody, p, cols);
  };

  double s = 0.0, corr = 1.0;
  std::vector<double> hess;  // m x m, column i at [i*m]
  int32_t pass = 0;
  for (int32_t loops = 0; pass < kMaxPasses && loops < kMaxPasses; ++loops) {
    InpComputeLocalKinematics();
    TVector3 e;
    evaluate(e);
    const std::vector<TPointColumn> path = cols;
    const size_t m = path.size();
    if (m == 0) break;
    std::vector<double> g(m);
    for (size_t i = 0; i < m; ++i) g[i] = -Dot(path[i].V, e);
    if (hess.size() != m * m) hess.assign(m * m, 0.0);
    // finite differences of J^T e along each path coordinate
    for (size_t i = 0; i < m; ++i) {
      const int32_t c = path[i].Index;
      model_.iX(c) += h;
      InpComputeLocalKinematics();
      TVector3 e2;
      evaluate(e2);
      for (size_t jx = 0; jx < m; ++jx) {
        double v = 0.0;
        for (const TPointColumn& pc : cols)
          if (pc.Index == path[jx].Index) v = Dot(pc.V, e2);
        hess[jx + i * m] = (v + g[jx]) / h;
      }
      model_.iX(c) -= h;
    }
    InpComputeLocalKinematics();
    auto H = [&](size_t row, size_t col) { return hess[row + col * m]; };

    if (model_.fNConstraints > 0 && model_.ComputeConstraintsByDrag) {
      ComputeConstraintMatrices();
      s = 0.0;
      for (double b : BVector) s += std::fabs(b);
      std::vector<double*> reduced;
      const int32_t f = EliminateConstraints(*this, &reduced);
      if (f <= 0) break;
      // entry (row, c) of the reduced rows, both 1-based
      auto R = [&reduced](int32_t row, int32_t c) { return reduced[static_cast<size_t>(row - 1)][c - 1]; };
      std::vector<int32_t> independent;  // 1-based coordinates
      for (int32_t c = 1; c <= model_.fNCoordinates; ++c)
        if (ConstraintIndex[static_cast<size_t>(c - 1)] == 0) independent.push_back(c);
      const size_t nf = independent.size();
      // N (m x nf) and c (m) over the path coordinates
      std::vector<double> nmat(m * nf, 0.0), cvec(m, 0.0);
      for (size_t p = 0; p < m; ++p) {
        const int32_t cp = path[p].Index;
        const int32_t row = ConstraintIndex[static_cast<size_t>(cp - 1)];
        if (row != 0) {
          for (size_t q = 0; q < nf; ++q)
            nmat[p * nf + q] = -R(row, independent[q]);
          cvec[p] = BVector[static_cast<size_t>(row - 1)];
        } else {
          for (size_t q = 0; q < nf; ++q)
            if (independent[q] == cp) nmat[p * nf + q] = 1.0;
        }
      }
      // (H N) d = g + H c over the independent coordinates
      std::vector<double> hn(m * nf, 0.0), rhs(g);
      for (size_t i = 0; i < m; ++i) {
        for (size_t p = 0; p < m; ++p) rhs[i] += H(i, p) * cvec[p];
        for (size_t q = 0; q < nf; ++q) {
          double v = 0.0;
          for (size_t p = 0; p < m; ++p) v += H(i, p) * nmat[p * nf + q];
          hn[i * nf + q] = v;
        }
      }
      std::vector<double*> hrows(m);
      for (size_t i = 0; i < m; ++i) hrows[i] = hn.data() + i * nf;
      std::vector<bool> fixInd(nf);
      for (size_t q = 0; q < nf; ++q) fixInd[q] = model_.iFix(independent[q]) != 0;
      TBoolArray fixIndArray(fixInd);
      TBoolArray rowUsed(std::vector<bool>(m, false));
      std::vector<int32_t> pivotOf(nf + 1, 0);
      GaussConstraintEliminationEx(hrows.data(), rhs.data(), fixIndArray.data, nullptr, rowUsed.data,
                                   pivotOf.data(), static_cast<int32_t>(m), static_cast<int32_t>(nf));
      std::vector<double> delta(nf, 0.0);
      corr = 0.0;
      for (size_t q = 0; q < nf; ++q) {
        if (pivotOf[q] == 0) continue;
        delta[q] = rhs[static_cast<size_t>(pivotOf[q] - 1)];
        model_.iX(independent[q]) += delta[q];
        corr += std::fabs(delta[q]);
      }
      // the dependent coordinates follow the reduced rows
      for (int32_t c = 1; c <= model_.fNCoordinates; ++c) {
        const int32_t row = ConstraintIndex[static_cast<size_t>(c - 1)];
        if (row == 0) continue;
        double move = BVector[static_cast<size_t>(row - 1)];
        for (size_t q = 0; q < nf; ++q)
          if (pivotOf[q] != 0) move += R(row, independent[q]) * delta[q];
        model_.iX(c) -= move;
      }
      if (corr < kConverged) break;
      pass += 2;
    } else {
      // H d = g over the path coordinates that may move
      std::vector<double> hm(m * m), rhs(g);
      std::vector<double*> hrows(m);
      for (size_t i = 0; i < m; ++i) {
        for (size_t p = 0; p < m; ++p) hm[i * m + p] = H(i, p);
        hrows[i] = hm.data() + i * m;
      }
      std::vector<bool> fixPath(m);
      for (size_t p = 0; p < m; ++p) fixPath[p] = model_.iFix(path[p].Index) != 0;
      TBoolArray fixPathArray(fixPath);
      std::vector<int32_t> pivotOf(m + 1, 0);
      int32_t redundant = 0;
      GaussConstraintElimination(hrows.data(), rhs.data(), fixPathArray.data, nullptr, pivotOf.data(),
                                 static_cast<int32_t>(m), static_cast<int32_t>(m), redundant);
      corr = 0.0;
      for (size_t p = 0; p < m; ++p) {
        if (pivotOf[p] == 0) continue;
        const double d = rhs[static_cast<size_t>(pivotOf[p] - 1)];
        model_.iX(path[p].Index) += d;
        corr += std::fabs(d);
      }
      s = 0.0;
      if (corr < kConverged) break;
      pass += 1;
    }
  }
  bool success = corr < kConverged;
  // the bodies at the coordinates of the step
  InpComputeLocalKinematics();
  ReleaseConstraintComputations(success);
  if (s > model_.ConstrErrTol) success = ComputeConstraints(true);
  if (success && model_.fOnDragCoordinatesCompute) {
    model_.fOnDragCoordinatesCompute(&model_);
    return true;
  }
  const int32_t n = std::min<int32_t>(CountCoordinates(), static_cast<int32_t>(iXCopyArray.size()));
  if (static_cast<int32_t>(model_.iXArray.size()) >= n)
    for (int32_t c = 1; c <= n; ++c) model_.iX(c) = iXCopyArray[static_cast<size_t>(c - 1)];
  SetInpCoordinates(model_.iXArray);
  return success;
}

}  // namespace qw
