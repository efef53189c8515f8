// The orientation calculator driven as a person uses it: values typed into
// its edits (Enter commits), the other forms read back from the window.
// Eigen is the oracle of every form: the sequence's matrix as a product of
// its axis rotations, the quaternion and the axis-angle of that matrix, and
// the angular velocity as the sum of the rates about the turned axes.
#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <numbers>
#include <string>

#include "app/forms/orientation_calculator_form.h"

namespace qw {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = 180.0 / kPi;
constexpr int kSeq[12][3] = {{3, 1, 3}, {1, 2, 3}, {1, 3, 2}, {3, 2, 1}, {3, 1, 2}, {2, 1, 3},
                             {2, 3, 1}, {1, 2, 1}, {1, 3, 1}, {2, 1, 2}, {2, 3, 2}, {3, 2, 3}};

Eigen::Vector3d Axis(int a) { return Eigen::Vector3d::Unit(a - 1); }

Eigen::Matrix3d EigenSequence(int s, double a1, double a2, double a3) {
  return (Eigen::AngleAxisd(a1, Axis(kSeq[s][0])) * Eigen::AngleAxisd(a2, Axis(kSeq[s][1])) *
          Eigen::AngleAxisd(a3, Axis(kSeq[s][2])))
      .toRotationMatrix();
}

class OrientationCalculator : public ::testing::Test {
 protected:
  QDoubleSpinBox* Spin(const char* name) {
    auto* s = form.findChild<QDoubleSpinBox*>(name);
    EXPECT_NE(s, nullptr) << name;
    return s;
  }
  // what a person does: select the edit's text, type the value, press Enter
  void Type(const char* name, double value) {
    QDoubleSpinBox* s = Spin(name);
    if (!s) return;
    s->setFocus();
    s->selectAll();
    QTest::keyClicks(s, QString::number(value, 'g', 12));
    QTest::keyClick(s, Qt::Key_Enter);
  }
  double Value(const char* name) { return Spin(name) ? Spin(name)->value() : NAN; }
  Eigen::Matrix3d Grid() {
    auto* g = form.findChild<QTableWidget*>("StringGrid1");
    Eigen::Matrix3d m;
    // column i, row j holds element (i, j)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m(i, j) = g->item(j, i)->text().toDouble();
    return m;
  }
  Eigen::Quaterniond Quaternion() { return {Value("seQ0"), Value("seQ1"), Value("seQ2"), Value("seQ3")}; }
  Eigen::Vector3d AxisShown() { return {Value("seEx"), Value("seEy"), Value("seEz")}; }
  Eigen::Vector3d OmegaShown() { return {Value("seOMx"), Value("seOMy"), Value("seOMz")}; }
  void ChooseSequence(int s) { form.findChild<QComboBox*>("cbAngleTypes")->setCurrentIndex(s); }
  void TypeAngles(double a1, double a2, double a3) {
    Type("seAngle1", a1 * kDeg);
    Type("seAngle2", a2 * kDeg);
    Type("seAngle3", a3 * kDeg);
  }
  TAngCalculatorForm form;
};

// the angles of each sequence typed in; the other three forms against Eigen,
// then each form typed back in gives the same angles
TEST_F(OrientationCalculator, EverySequenceRoundTripsThroughTheFourForms) {
  struct Angles {
    double a1, a2, a3;  // radians; the middle one within the sequence's range
  };
  const Angles table[] = {{0.3, 0.4, -0.5}, {-2.5, 1.2, 2.9}, {1.0, 0.05, 0.7}, {2.0, 1.4, -1.0}};
  const double tol = 1e-8;
  for (int s = 0; s < 12; ++s) {
    const bool euler = kSeq[s][0] == kSeq[s][2];
    for (const Angles& t : table) {
      SCOPED_TRACE("sequence " + std::to_string(s) + " angles " + std::to_string(t.a1) + " " +
                   std::to_string(t.a2) + " " + std::to_string(t.a3));
      // the middle angle of a Cardan sequence lies within a quarter turn
      const double a2 = euler ? std::fabs(t.a2) + 0.1 : t.a2;
      ChooseSequence(s);
      TypeAngles(t.a1, a2, t.a3);
      const Eigen::Matrix3d A = EigenSequence(s, t.a1, a2, t.a3);
      EXPECT_LT((Grid() - A).cwiseAbs().maxCoeff(), 1e-5) << "the matrix shown\n" << Grid() << "\nEigen\n" << A;
      // the quaternion (q0 >= 0) and the axis-angle of that matrix
      Eigen::Quaterniond q(A);
      if (q.w() < 0) q.coeffs() = -q.coeffs();
      EXPECT_LT((Quaternion().coeffs() - q.coeffs()).norm(), tol);
      const Eigen::AngleAxisd aa(A);
      const double angle = Value("seAngle") / kDeg;
      EXPECT_NEAR(angle, aa.angle(), tol);
      EXPECT_LT((AxisShown() - aa.axis()).norm(), tol);
      // the shown angles give the matrix again
      const double b1 = Value("seAngle1") / kDeg, b2 = Value("seAngle2") / kDeg, b3 = Value("seAngle3") / kDeg;
      EXPECT_LT((EigenSequence(s, b1, b2, b3) - A).norm(), tol);

      // the angle typed into the axis-angle form: half the turn about the same axis, then all of it
      Type("seAngle", aa.angle() / 2 * kDeg);
      const Eigen::Matrix3d halfway = Eigen::AngleAxisd(aa.angle() / 2, aa.axis()).toRotationMatrix();
      EXPECT_LT((Grid() - halfway).cwiseAbs().maxCoeff(), 1e-5);
      Type("seAngle", aa.angle() * kDeg);
      EXPECT_LT((EigenSequence(s, Value("seAngle1") / kDeg, Value("seAngle2") / kDeg, Value("seAngle3") / kDeg) - A)
                    .norm(),
                1e-7);
      // q0 typed in: the vector part keeps its direction and takes up the rest of the unit length
      const double q0 = 0.5 * (q.w() + 0.2);
      Type("seQ0", q0);
      const Eigen::Vector3d v = q.vec().normalized() * std::sqrt(1 - q0 * q0);
      const Eigen::Matrix3d typed = Eigen::Quaterniond(q0, v.x(), v.y(), v.z()).toRotationMatrix();
      EXPECT_LT((Grid() - typed).cwiseAbs().maxCoeff(), 1e-5);
      EXPECT_LT((EigenSequence(s, Value("seAngle1") / kDeg, Value("seAngle2") / kDeg, Value("seAngle3") / kDeg) -
                 typed)
                    .norm(),
                1e-7);
      // the quaternion handed in by an opener gives the angles back
      TQuaternion in;
      in.q[0] = q.w(), in.q[1] = q.x(), in.q[2] = q.y(), in.q[3] = q.z();
      form.SetQuaternion(in);
      EXPECT_LT((EigenSequence(s, Value("seAngle1") / kDeg, Value("seAngle2") / kDeg, Value("seAngle3") / kDeg) - A)
                    .norm(),
                1e-7);
    }
  }
}

// rates typed in give the angular velocity of Eigen's turned axes, in rad/s
// whatever the angle unit; the quaternion's rates are q's derivative
TEST_F(OrientationCalculator, RatesGiveTheAngularVelocityOfTheTurnedAxes) {
  const double a1 = 0.6, a2 = 0.9, a3 = -0.4, d1 = 0.3, d2 = -1.1, d3 = 0.7;
  for (bool radian : {false, true}) {
    SCOPED_TRACE(radian ? "radian" : "degree");
    QTest::mouseClick(form.findChild<QRadioButton*>(radian ? "rbRadian" : "rbDegree"), Qt::LeftButton);
    const double f = radian ? 1.0 : kDeg;
    for (int s = 0; s < 12; ++s) {
      SCOPED_TRACE(s);
      ChooseSequence(s);
      Type("seAngle1", a1 * f);
      Type("seAngle2", a2 * f);
      Type("seAngle3", a3 * f);
      Type("sedAngle1", d1);
      Type("sedAngle2", d2);
      Type("sedAngle3", d3);
      const Eigen::Vector3d u = Eigen::AngleAxisd(a1, Axis(kSeq[s][0])) * Axis(kSeq[s][1]);
      const Eigen::Vector3d w = EigenSequence(s, a1, a2, a3) * Axis(kSeq[s][2]);
      const Eigen::Vector3d omega = d1 * Axis(kSeq[s][0]) + d2 * u + d3 * w;
      EXPECT_LT((OmegaShown() - omega).norm(), 1e-8);
      // the quaternion's rate: dq = 1/2 (0, omega) q
      const Eigen::Quaterniond q = Quaternion();
      const Eigen::Quaterniond dq = Eigen::Quaterniond(0, omega.x(), omega.y(), omega.z()) * q;
      EXPECT_NEAR(Value("sedQ0"), 0.5 * dq.w(), 1e-8);
      EXPECT_NEAR(Value("sedQ1"), 0.5 * dq.x(), 1e-8);
      EXPECT_NEAR(Value("sedQ2"), 0.5 * dq.y(), 1e-8);
      EXPECT_NEAR(Value("sedQ3"), 0.5 * dq.z(), 1e-8);
      // the rates come back from the angular velocity on their own
      EXPECT_NEAR(Value("sedAngle1"), d1, 1e-8);
      EXPECT_NEAR(Value("sedAngle2"), d2, 1e-8);
      EXPECT_NEAR(Value("sedAngle3"), d3, 1e-8);
    }
  }
}

// the window's own rules at its edges
TEST_F(OrientationCalculator, EdgeCases) {
  // q0 typed into the identity stays the identity: nothing else to rescale
  Type("seQ0", 0.5);
  EXPECT_DOUBLE_EQ(Value("seQ0"), 1.0);
  EXPECT_DOUBLE_EQ(Value("seQ1"), 0.0);
  // a quaternion with q0 < 0 from outside is shown with its signs flipped, rates too
  TQuaternion q;
  q.q[0] = -0.5, q.q[1] = 0.5, q.q[2] = -0.5, q.q[3] = 0.5;
  q.dq[0] = 0.1, q.dq[1] = 0.1, q.dq[2] = 0.1, q.dq[3] = 0.1;  // along the sphere
  form.SetQuaternion(q);
  EXPECT_NEAR(Value("seQ0"), 0.5, 1e-10);
  EXPECT_NEAR(Value("seQ1"), -0.5, 1e-10);
  EXPECT_NEAR(Value("sedQ0"), -0.1, 1e-10);
  EXPECT_NEAR(Value("sedQ1"), -0.1, 1e-10);
  // gimbal lock: a Cardan middle angle of 90 degrees, an Euler one of 0, gives da3 = 0
  struct Lock {
    int sequence;
    double middle;
  };
  for (Lock l : {Lock{1, 90}, Lock{3, -90}, Lock{0, 0}, Lock{11, 180}}) {
    SCOPED_TRACE(l.sequence);
    ChooseSequence(l.sequence);
    Type("seAngle1", 20);
    Type("seAngle2", l.middle);
    Type("seAngle3", 0);
    Type("seOMx", 0.4);
    Type("seOMy", -0.3);
    Type("seOMz", 0.2);
    EXPECT_EQ(Value("sedAngle3"), 0.0);
  }
  // a half turn keeps its axis upwards and its matrix
  ChooseSequence(1);
  TypeAngles(0, 0, 0);
  Type("seAngle", 180);
  Type("seEx", 0.6);
  Type("seEy", 0.0);
  Type("seEz", -0.8);
  const Eigen::Matrix3d half = Eigen::AngleAxisd(kPi, AxisShown()).toRotationMatrix();
  EXPECT_LT((Grid() - half).cwiseAbs().maxCoeff(), 1e-5);
  EXPECT_NEAR(std::fabs(Value("seEx")), 0.6, 1e-9);
  EXPECT_NEAR(Value("seEz"), 0.8, 1e-9);
  // an axis pointing down keeps the turn it describes
  Type("seAngle", 60);
  Type("seEz", -0.8);
  const Eigen::Matrix3d down = Eigen::AngleAxisd(kPi / 3, AxisShown()).toRotationMatrix();
  EXPECT_LT((Grid() - down).cwiseAbs().maxCoeff(), 1e-5);
  EXPECT_LT(Value("seEz"), 0.0);
  // the accept button hands the quaternion to the opener
  bool accepted = false;
  form.fOnAcceptData = [&](TAngCalculatorForm* f) { accepted = f->fQuaternion.q[0] > 0; };
  form.btnAccept->show();
  QTest::mouseClick(form.btnAccept, Qt::LeftButton);
  EXPECT_TRUE(accepted);
}

}  // namespace
}  // namespace qw
