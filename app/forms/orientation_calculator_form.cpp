/*
 * Converts one orientation and its angular velocity between a rotation matrix, the angles of
 * twelve axis sequences, an axis with an angle, and a quaternion, and shows them as linked fields
 * in a window. The form keeps fRotationMatrix and Omega as its master state. An edit handler
 * writes the typed number into its own representation, takes the matrix or angular velocity from
 * it and calls Refresh, which derives the representations again and refills the fields.
 * RefreshMode silences the handlers while code sets fields, so one edit does not set off another.
 * The conversions work in radians; AngleFactor scales angles for display.
 */
#include "app/forms/orientation_calculator_form.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/rotations.h"

namespace qw {

namespace {

constexpr double kPi = std::numbers::pi;
// Axis numbers count from 1. The row order is shared with kSequenceCaptions, the combo box indices
// and IsEulerSequence, so a row can't be moved alone.
constexpr int32_t kSequences[12][3] = {{3, 1, 3}, {1, 2, 3}, {1, 3, 2}, {3, 2, 1}, {3, 1, 2}, {2, 1, 3},
                                       {2, 3, 1}, {1, 2, 1}, {1, 3, 1}, {2, 1, 2}, {2, 3, 2}, {3, 2, 3}};
const char* const kSequenceCaptions[12] = {"Euler (3,1,3)", "Cardan (1,2,3)", "(1,3,2)", "(3,2,1)",
                                           "(3,1,2)",       "(2,1,3)",        "(2,3,1)", "(1,2,1)",
                                           "(1,3,1)",       "(2,1,2)",        "(2,3,2)", "(3,2,3)"};

// True for the rows whose first and third axes are equal: row 0 and rows 7 to 11.
bool IsEulerSequence(int32_t s) { return s == 0 || s >= 7; }

// the right-hand rotation by a about axis (1..3)
TMatrix3 Elementary(int32_t axis, double a) {
  TMatrix3 r;
  Mat3Identity(r);
  // p and q follow the axis cyclically, which gives the sine its right-hand sign. Axis 2 gives p =
  // 3 and q = 1, so r(3,1) = -s and r(1,3) = s.
  const int32_t p = axis % 3 + 1, q = (axis + 1) % 3 + 1;
  const double c = std::cos(a), s = std::sin(a);
  r(p, p) = c, r(p, q) = -s;
  r(q, p) = s, r(q, q) = c;
  return r;
}

TMatrix3 Product(const TMatrix3& a, const TMatrix3& b) {
  TMatrix3 r;
  Mat3Mul(a, b, r);
  return r;
}

TVector3 Column(const TMatrix3& m, int32_t j) { return {m(1, j), m(2, j), m(3, j)}; }

// +1 when (i, j, k) is a cyclic order of the axes, -1 otherwise
double Parity(int32_t i, int32_t j) { return (j == i % 3 + 1) ? 1.0 : -1.0; }

// the scale that keeps a unit vector's other components after component c took v
void RescaleOthers(double* x, int32_t n, int32_t c) {
  // A component of size 1 or more leaves nothing for the others, and the division by 1 - x[c] *
  // x[c] below would meet zero or a negative number.
  if (std::fabs(x[c]) >= 1.0) {
    const double sign = x[c] < 0 ? -1.0 : 1.0;
    for (int32_t i = 0; i < n; ++i) x[i] = i == c ? sign : 0.0;
    return;
  }
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i)
    if (i != c) sum += x[i] * x[i];
  // With the others all zero there is no direction to scale, and going on would divide zero by
  // zero.
  if (sum == 0.0) return;
  // Dividing by the root of f makes the other squares add up to 1 - x[c]^2. For (0.6, 0, 1) with c
  // = 0, f = 1 / 0.64 = 1.5625, its root is 1.25, and the last component becomes 0.8.
  const double f = sum / (1.0 - x[c] * x[c]);
  for (int32_t i = 0; i < n; ++i)
    if (i != c) x[i] /= std::sqrt(f);
}

}  // namespace

std::array<int32_t, 3> OrientationSequenceAxes(int32_t Sequence) {
  // An index outside the table is pulled to its nearest end, so the lookup stays within the twelve
  // rows.
  const int32_t s = std::clamp(Sequence, 0, 11);
  return {kSequences[s][0], kSequences[s][1], kSequences[s][2]};
}

// Multiplying in this order makes each later turn act about an axis already carried along by the
// earlier ones. MatrixToAngles inverts exactly this product, so the two must change together.
TMatrix3 SequenceMatrix(int32_t Sequence, double a1, double a2, double a3) {
  const auto ax = OrientationSequenceAxes(Sequence);
  return Product(Product(Elementary(ax[0], a1), Elementary(ax[1], a2)), Elementary(ax[2], a3));
}

void AnglesToMatrix(const TOrientationAngles& Angles, TMatrix3& A, TVector3& W) {
  const auto ax = OrientationSequenceAxes(Angles.Sequence);
  A = SequenceMatrix(Angles.Sequence, Angles.a1, Angles.a2, Angles.a3);
  // the second axis turned by the first rotation, the third by all three
  const TVector3 u = Column(Elementary(ax[0], Angles.a1), ax[1]);
  // The last rotation leaves its own axis where it is, so the column of the full product equals
  // the third axis after the first two turns.
  const TVector3 w = Column(A, ax[2]);
  TVector3 e{0, 0, 0};
  e(ax[0]) = 1.0;
  for (int32_t i = 1; i <= 3; ++i) W(i) = Angles.da1 * e(i) + Angles.da2 * u(i) + Angles.da3 * w(i);
}

// Reads the angles off single matrix elements for the sequence already set in Angles, which it
// keeps. The middle angle comes from a root that is not negative, so it lies within -90 to 90
// degrees for three different axes and 0 to 180 when the first axis repeats; SetMiddleAngleRange
// relies on these limits.
void MatrixToAngles(const TMatrix3& A, const TVector3& W, TOrientationAngles& Angles) {
  const auto ax = OrientationSequenceAxes(Angles.Sequence);
  // The axis numbers add up to 6, so m is the one that is neither i nor j.
  const int32_t i = ax[0], j = ax[1], m = 6 - i - j;
  const double eps = Parity(i, j);
  double a1 = 0, a2 = 0, a3 = 0;
  if (!IsEulerSequence(Angles.Sequence)) {
    const int32_t k = ax[2];
    const double cos2 = std::hypot(A(i, i), A(i, j));
    a2 = std::atan2(eps * A(i, k), cos2);
    // Near a middle angle of 90 degrees the first and third axes line up and only a combination of
    // their angles is determined. a3 then stays 0 and a1 takes the whole turn: in (1,2,3), angles
    // 10, 90, 20 come back as 30, 90, 0.
    if (cos2 > 1e-12) {
      a1 = std::atan2(-eps * A(j, k), A(k, k));
      a3 = std::atan2(-eps * A(i, j), A(i, i));
    } else {
      a1 = std::atan2(eps * A(m, j), A(j, j));
    }
  } else {
    const double sin2 = std::hypot(A(i, j), A(i, m));
    a2 = std::atan2(sin2, A(i, i));
    // The same happens here when the middle angle is 0 or 180 degrees.
    if (sin2 > 1e-12) {
      a1 = std::atan2(A(j, i), -eps * A(m, i));
      a3 = std::atan2(A(i, j), eps * A(i, m));
    } else {
      a1 = std::atan2(eps * A(m, j), A(j, j));
    }
  }
  Angles.a1 = a1, Angles.a2 = a2, Angles.a3 = a3;
  // the rates: omega = da1 e_i + da2 u + da3 w, solved on the two axes other than i
  const TVector3 u = Column(Elementary(i, a1), j);
  const TVector3 w = Column(A, ax[2]);
  const int32_t p = std::min(j, m), r = std::max(j, m);
  // u is perpendicular to axis i, so da1 drops out of the equations on axes p and r, leaving two
  // unknowns for Cramer's rule. For the same reason da1 needs no da2 term afterwards.
  const double D = u(p) * w(r) - u(r) * w(p);
  if (std::fabs(D) > 1e-12) {
    Angles.da2 = (w(r) * W(p) - w(p) * W(r)) / D;
    Angles.da3 = (u(p) * W(r) - u(r) * W(p)) / D;
    Angles.da1 = W(i) - w(i) * Angles.da3;
  } else {
    // The first and third axes are parallel, so their rates can't be told apart; the first takes
    // the whole share, as a1 does for the angles.
    Angles.da3 = 0.0;
    Angles.da2 = u(p) != 0.0 ? W(p) / u(p) : (u(r) != 0.0 ? W(r) / u(r) : 0.0);
    Angles.da1 = W(i);
  }
}

// Brings q to unit length and makes dq perpendicular to it, as the rate of a unit quaternion must
// be. A zero quaternion becomes the identity.
void NormalizeQuaternion(TQuaternion& Q) {
  double n = 0.0;
  for (double v : Q.q) n += v * v;
  n = std::sqrt(n);
  if (n == 0.0) {
    Q.q[0] = 1, Q.q[1] = Q.q[2] = Q.q[3] = 0;
  } else {
    for (double& v : Q.q) v /= n;
  }
  // the largest component takes the part of the rate along q
  int32_t m = 0;
  for (int32_t k = 1; k < 4; ++k)
    if (std::fabs(Q.q[k]) > std::fabs(Q.q[m])) m = k;
  double s = 0.0;
  for (int32_t k = 0; k < 4; ++k) s += Q.q[k] * Q.dq[k];
  // This makes the sum of q * dq zero by changing one rate. The largest component of a unit
  // quaternion is at least 0.5 in size, so the divisor is never small. For q = (0.6, 0, 0, 0.8)
  // and dq = (1, 0, 0, 0), s = 0.6 and dq[3] becomes -0.75.
  Q.dq[m] -= s / Q.q[m];
  // q and -q describe the same rotation; the one with q[0] not negative fits the 0 to 1 range of
  // seQ0. The rates must change sign too, or the angular velocity would reverse.
  if (Q.q[0] < 0)
    for (int32_t k = 0; k < 4; ++k) Q.q[k] = -Q.q[k], Q.dq[k] = -Q.dq[k];
}

void QuaternionToMatrix(TQuaternion& Q, TMatrix3& A, TVector3& W) {
  // The typed component is kept and the others give way. Edited values of 4 and up mean a rate and
  // -1 means none, so both skip this.
  if (Q.Edited >= 0 && Q.Edited <= 3) RescaleOthers(Q.q, 4, Q.Edited);
  NormalizeQuaternion(Q);
  const double q0 = Q.q[0], q1 = Q.q[1], q2 = Q.q[2], q3 = Q.q[3];
  const double d0 = Q.dq[0], d1 = Q.dq[1], d2 = Q.dq[2], d3 = Q.dq[3];
  // The diagonal terms hold only for a unit quaternion, so the normalization has to come first.
  A(1, 1) = 2 * (q0 * q0 + q1 * q1) - 1, A(1, 2) = 2 * (q1 * q2 - q0 * q3), A(1, 3) = 2 * (q1 * q3 + q0 * q2);
  A(2, 1) = 2 * (q1 * q2 + q0 * q3), A(2, 2) = 2 * (q0 * q0 + q2 * q2) - 1, A(2, 3) = 2 * (q2 * q3 - q0 * q1);
  A(3, 1) = 2 * (q1 * q3 - q0 * q2), A(3, 2) = 2 * (q2 * q3 + q0 * q1), A(3, 3) = 2 * (q0 * q0 + q3 * q3) - 1;
  W.x = 2 * (q0 * d1 - q1 * d0 + q2 * d3 - q3 * d2);
  W.y = 2 * (q0 * d2 - q2 * d0 + q3 * d1 - q1 * d3);
  W.z = 2 * (q0 * d3 - q3 * d0 + q1 * d2 - q2 * d1);
}

void MatrixToQuaternion(const TMatrix3& A, const TVector3& W, TQuaternion& Q) {
  const double t = A(1, 1) + A(2, 2) + A(3, 3);
  // The trace is 4 * q0^2 - 1, so m is q0^2 - 1/2 and A(1,1) / 2 - m leaves q1^2. A quarter turn
  // about axis 3 has t = 1 and m = 0, giving q0 = q3 = 0.7071 and q1 = q2 = 0.
  const double m = (t - 1) / 4;
  double* q = Q.q;
  // The absolute values here and below keep rounding from handing the root a tiny negative number.
  q[0] = 0.5 * std::sqrt(std::fabs(1 + t));
  q[1] = std::sqrt(std::fabs(A(1, 1) / 2 - m));
  q[2] = std::sqrt(std::fabs(A(2, 2) / 2 - m));
  q[3] = std::sqrt(std::fabs(A(3, 3) / 2 - m));
  // A(3,2) - A(2,3) equals 4 * q0 * q1, so with q0 positive it carries the sign of q1; the next
  // two lines work alike.
  if (A(3, 2) - A(2, 3) < 0) q[1] = -q[1];
  if (A(1, 3) - A(3, 1) < 0) q[2] = -q[2];
  if (A(2, 1) - A(1, 2) < 0) q[3] = -q[3];
  Q.dq[0] = -0.5 * (W.x * q[1] + W.y * q[2] + W.z * q[3]);
  Q.dq[1] = 0.5 * (W.x * q[0] + W.y * q[3] - W.z * q[2]);
  Q.dq[2] = 0.5 * (W.y * q[0] + W.z * q[1] - W.x * q[3]);
  Q.dq[3] = 0.5 * (W.z * q[0] + W.x * q[2] - W.y * q[1]);
  NormalizeQuaternion(Q);
}

void MatrixToAxisAngle(const TMatrix3& A, const TVector3& W, TVectorAngleOrientation& V) {
  double angle = 0.0;
  TVector3 axis{1, 0, 0};
  MkVectAng(&angle, &axis, &A);
  // the routine's axis turns the other way; the axis keeps the sign of the
  // turn (a half turn's axis may point either way and is shown upwards)
  V.e = {-axis.x, -axis.y, -axis.z};
  if (V.e.z < 0 && std::fabs(angle - kPi) < 1e-9) V.e = {-V.e.x, -V.e.y, -V.e.z};
  V.Angle = angle;
  V.Omega = W;
}

void AxisAngleToMatrix(TVectorAngleOrientation& V, TMatrix3& A) {
  double e[3] = {V.e.x, V.e.y, V.e.z};
  // Edited counts from 1 here and 0 means none, unlike the quaternion, where 0 is a component.
  if (V.Edited >= 1 && V.Edited <= 3) RescaleOthers(e, 3, V.Edited - 1);
  V.e = {e[0], e[1], e[2]};
  // The minus sign matches the reversed axis in MatrixToAxisAngle; changing just one of them would
  // turn the orientation round on each edit.
  Turning(-V.Angle, &V.e, &A);
}

// ---- the window ----

TAngCalculatorForm::TAngCalculatorForm(QWidget* parent) : QWidget(parent), AngleFactor(180.0 / kPi) {
  setObjectName("AngCalculatorForm");
  setWindowTitle("Orientation");
  Mat3Identity(fRotationMatrix);
  auto spin = [this](const char* name, double lo, double hi, double step) {
    auto* s = new QDoubleSpinBox(this);
    s->setObjectName(name);
    s->setDecimals(10);
    s->setRange(lo, hi);
    s->setSingleStep(step);
    // Without this, valueChanged would fire at each keystroke and Refresh would overwrite a number
    // still being typed.
    s->setKeyboardTracking(false);
    return s;
  };
  auto* top = new QVBoxLayout(this);
  // the angles of a sequence and their rates
  auto* angles = new QGroupBox(this);
  auto* ag = new QGridLayout(angles);
  cbAngleTypes = new QComboBox(angles);
  cbAngleTypes->setObjectName("cbAngleTypes");
  for (const char* c : kSequenceCaptions) cbAngleTypes->addItem(c);
  ag->addWidget(cbAngleTypes, 0, 0, 1, 3);
  seAngle1 = spin("seAngle1", -360, 360, 5), seAngle2 = spin("seAngle2", -90, 90, 5), seAngle3 = spin("seAngle3", -360, 360, 5);
  sedAngle1 = spin("sedAngle1", -1e10, 1e10, 0.1), sedAngle2 = spin("sedAngle2", -1e10, 1e10, 0.1);
  sedAngle3 = spin("sedAngle3", -1e10, 1e10, 0.1);
  QDoubleSpinBox* a[6] = {seAngle1, seAngle2, seAngle3, sedAngle1, sedAngle2, sedAngle3};
  // Tags run from 1 to 6 here, but from 0 in the two groups below, as their handlers expect.
  for (int32_t k = 0; k < 6; ++k) {
    ag->addWidget(a[k], 1 + k / 3, k % 3);
    connect(a[k], &QDoubleSpinBox::valueChanged, this, [this, k](double v) { AngleEdited(k + 1, v); });
  }
  top->addWidget(angles);
  // the axis and angle with the angular velocity
  auto* axis = new QGroupBox(this);
  auto* xg = new QGridLayout(axis);
  seEx = spin("seEx", -1, 1, 0.1), seEy = spin("seEy", -1, 1, 0.1), seEz = spin("seEz", -1, 1, 0.1);
  seOMx = spin("seOMx", -1e10, 1e10, 0.1), seOMy = spin("seOMy", -1e10, 1e10, 0.1), seOMz = spin("seOMz", -1e10, 1e10, 0.1);
  seAngle = spin("seAngle", 0, 180, 5);
  QDoubleSpinBox* x[7] = {seAngle, seEx, seEy, seEz, seOMx, seOMy, seOMz};
  for (int32_t k = 0; k < 7; ++k) {
    xg->addWidget(x[k], k == 0 ? 0 : 1 + (k - 1) / 3, k == 0 ? 0 : (k - 1) % 3);
    connect(x[k], &QDoubleSpinBox::valueChanged, this, [this, k](double v) { AxisEdited(k, v); });
  }
  top->addWidget(axis);
  // the Euler parameters and their rates
  auto* quat = new QGroupBox(this);
  auto* qg = new QGridLayout(quat);
  seQ0 = spin("seQ0", 0, 1, 0.1), seQ1 = spin("seQ1", -1, 1, 0.1), seQ2 = spin("seQ2", -1, 1, 0.1);
  seQ3 = spin("seQ3", -1, 1, 0.1);
  sedQ0 = spin("sedQ0", -1e10, 1e10, 0.1), sedQ1 = spin("sedQ1", -1e10, 1e10, 0.1);
  sedQ2 = spin("sedQ2", -1e10, 1e10, 0.1), sedQ3 = spin("sedQ3", -1e10, 1e10, 0.1);
  QDoubleSpinBox* q[8] = {seQ0, seQ1, seQ2, seQ3, sedQ0, sedQ1, sedQ2, sedQ3};
  for (int32_t k = 0; k < 8; ++k) {
    qg->addWidget(q[k], k / 4, k % 4);
    connect(q[k], &QDoubleSpinBox::valueChanged, this, [this, k](double v) { QuaternionEdited(k, v); });
  }
  top->addWidget(quat);
  // the matrix
  StringGrid1 = new QTableWidget(3, 3, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  // Refresh writes through item(), which returns null for a cell that was never given an item.
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) StringGrid1->setItem(r, c, new QTableWidgetItem);
  top->addWidget(StringGrid1);
  auto* bottom = new QHBoxLayout;
  auto* units = new QGroupBox(this);
  units->setObjectName("rgRadian");
  auto* ul = new QHBoxLayout(units);
  rbDegree = new QRadioButton("degree", units);
  rbDegree->setObjectName("rbDegree");
  rbRadian = new QRadioButton("radian", units);
  rbRadian->setObjectName("rbRadian");
  rbDegree->setChecked(true);
  ul->addWidget(rbDegree);
  ul->addWidget(rbRadian);
  bottom->addWidget(units);
  btnAccept = new QPushButton("OK", this);
  btnAccept->setObjectName("btnAccept");
  btnAccept->hide();
  bottom->addWidget(btnAccept);
  top->addLayout(bottom);
  // The two buttons exclude each other, so watching one of them reports both directions.
  connect(rbRadian, &QRadioButton::toggled, this, [this](bool on) { UnitChanged(on); });
  connect(btnAccept, &QPushButton::clicked, this, [this] {
    if (fOnAcceptData) fOnAcceptData(this);
  });
  connect(cbAngleTypes, &QComboBox::currentIndexChanged, this, [this](int i) { SequenceChanged(i); });
  // SequenceChanged is already connected and must not run for this call. Refresh below sets the
  // box again from fOrientationAngles.Sequence, so that field decides what stays selected.
  RefreshMode = true;
  cbAngleTypes->setCurrentIndex(1);
  RefreshMode = false;
  SetMiddleAngleRange();
  Refresh();
}

TAngCalculatorForm::~TAngCalculatorForm() {
  // Called from the destructor body, while the form's members and child widgets still exist.
  if (fOnAnWindDestroy) fOnAnWindDestroy(this);
}

// Must run before Refresh when the sequence or unit changes: setValue clamps to the range in
// force, so a middle angle of 120 degrees would be cut to 90 under the old limits.
void TAngCalculatorForm::SetMiddleAngleRange() {
  const bool was = RefreshMode;
  // Narrowing a range can change a field's value and emit valueChanged, which would otherwise
  // count as an edit.
  RefreshMode = true;
  if (IsEulerSequence(fOrientationAngles.Sequence))
    seAngle2->setRange(0.0, kPi * AngleFactor);
  else
    seAngle2->setRange(-kPi / 2 * AngleFactor, kPi / 2 * AngleFactor);
  seAngle1->setRange(-2 * kPi * AngleFactor, 2 * kPi * AngleFactor);
  seAngle3->setRange(-2 * kPi * AngleFactor, 2 * kPi * AngleFactor);
  seAngle->setRange(0.0, kPi * AngleFactor);
  RefreshMode = was;
}

// Rebuilds the fields from fRotationMatrix and Omega without changing either. It ends with
// RefreshMode off whatever it was before, so a caller can't stay muted across this call.
void TAngCalculatorForm::Refresh() {
  RefreshMode = true;
  MatrixToAngles(fRotationMatrix, Omega, fOrientationAngles);
  MatrixToQuaternion(fRotationMatrix, Omega, fQuaternion);
  MatrixToAxisAngle(fRotationMatrix, Omega, fVectorAngle);
  cbAngleTypes->setCurrentIndex(fOrientationAngles.Sequence);
  const TOrientationAngles& a = fOrientationAngles;
  seAngle1->setValue(a.a1 * AngleFactor);
  seAngle2->setValue(a.a2 * AngleFactor);
  seAngle3->setValue(a.a3 * AngleFactor);
  // Rates are not multiplied by AngleFactor, so they read in radians whichever unit is chosen.
  sedAngle1->setValue(a.da1);
  sedAngle2->setValue(a.da2);
  sedAngle3->setValue(a.da3);
  QDoubleSpinBox* q[8] = {seQ0, seQ1, seQ2, seQ3, sedQ0, sedQ1, sedQ2, sedQ3};
  for (int32_t k = 0; k < 4; ++k) {
    q[k]->setValue(fQuaternion.q[k]);
    q[k + 4]->setValue(fQuaternion.dq[k]);
  }
  seEx->setValue(fVectorAngle.e.x);
  seEy->setValue(fVectorAngle.e.y);
  seEz->setValue(fVectorAngle.e.z);
  seAngle->setValue(fVectorAngle.Angle * AngleFactor);
  seOMx->setValue(Omega.x);
  seOMy->setValue(Omega.y);
  seOMz->setValue(Omega.z);
  // column i, row j shows element (i, j) of the matrix
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j)
      StringGrid1->item(j, i)->setText(QString::number(fRotationMatrix(i + 1, j + 1), 'g', 6));
  RefreshMode = false;
}

void TAngCalculatorForm::SetQuaternion(const TQuaternion& Q) {
  fQuaternion = Q;
  // No component has priority here, so the quaternion is normalized as a whole: (2, 0, 0, 0)
  // becomes (1, 0, 0, 0).
  fQuaternion.Edited = -1;
  QuaternionToMatrix(fQuaternion, fRotationMatrix, Omega);
  Refresh();
}

void TAngCalculatorForm::SequenceChanged(int32_t Index) {
  if (RefreshMode || Index < 0 || Index > 11) return;
  // the same orientation in the angles of the new sequence
  fOrientationAngles.Sequence = Index;
  SetMiddleAngleRange();
  Refresh();
}

// An angle edit keeps Omega, so Refresh solves new rates for it; a rate edit keeps the matrix.
// Typed angles may come back in another form: with the other angles 0, a first angle of 350
// degrees returns as -10.
void TAngCalculatorForm::AngleEdited(int32_t Tag, double Value) {
  if (RefreshMode) return;
  TOrientationAngles& a = fOrientationAngles;
  TVector3 w = Omega;
  switch (Tag) {
    case 1: a.a1 = Value / AngleFactor; break;
    case 2: a.a2 = Value / AngleFactor; break;
    case 3: a.a3 = Value / AngleFactor; break;
    case 4: a.da1 = Value; break;
    case 5: a.da2 = Value; break;
    case 6: a.da3 = Value; break;
    default: return;
  }
  TMatrix3 A;
  AnglesToMatrix(a, A, w);
  // an angle moves the matrix, a rate the angular velocity
  if (Tag <= 3)
    fRotationMatrix = A;
  else
    Omega = w;
  Refresh();
}

void TAngCalculatorForm::AxisEdited(int32_t Tag, double Value) {
  if (RefreshMode) return;
  TVectorAngleOrientation& v = fVectorAngle;
  v.Edited = 0;
  switch (Tag) {
    case 0: v.Angle = Value / AngleFactor; break;
    case 1: v.e.x = Value, v.Edited = 1; break;
    case 2: v.e.y = Value, v.Edited = 2; break;
    case 3: v.e.z = Value, v.Edited = 3; break;
    case 4: Omega.x = Value; break;
    case 5: Omega.y = Value; break;
    case 6: Omega.z = Value; break;
    default: return;
  }
  // The angular velocity fields write straight to Omega and need no new matrix.
  if (Tag <= 3) AxisAngleToMatrix(v, fRotationMatrix);
  v.Edited = 0;
  Refresh();
}

void TAngCalculatorForm::QuaternionEdited(int32_t Tag, double Value) {
  if (RefreshMode || Tag < 0 || Tag > 7) return;
  TQuaternion& q = fQuaternion;
  if (Tag < 4)
    q.q[Tag] = Value;
  else
    q.dq[Tag - 4] = Value;
  q.Edited = Tag;
  TMatrix3 A;
  TVector3 w;
  // Normalization may correct the number just typed: at q = (1, 0, 0, 0) a rate of 0.5 for q0
  // returns to 0, since that component can't change there.
  QuaternionToMatrix(q, A, w);
  if (Tag < 4)
    fRotationMatrix = A;
  else
    Omega = w;
  q.Edited = -1;
  Refresh();
}

// Only the display scale changes, because the stored angles are in radians; the ranges are
// rescaled before the values are shown again.
void TAngCalculatorForm::UnitChanged(bool Radian) {
  if (RefreshMode || Radian == AnglesInRadian) return;
  AnglesInRadian = Radian;
  AngleFactor = Radian ? 1.0 : 180.0 / kPi;
  SetMiddleAngleRange();
  Refresh();
}

}  // namespace qw
