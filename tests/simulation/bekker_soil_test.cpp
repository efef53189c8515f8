// Bekker soil: a plate pressed into three soils of the published tables
// settles at the sinkage of the closed form, lifts along the elastic branch
// when the load drops, returns to the Bekker curve when it is loaded past
// the deepest point, and the sliding coefficient caps friction at c A + N tan phi.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "simulation/contacts/bekker_soil.h"
#include "simulation/contacts/point_set_contact.h"

namespace qw {
namespace {

struct TSoil {
  const char* name;
  double n, kc, kphi, c, phi;  // kN/m^(n+1), kN/m^(n+2), kPa, degrees
};
// Wong, Theory of Ground Vehicles: the table of terrain values
const TSoil kSoils[] = {
    {"dry sand", 1.1, 0.99, 1528.43, 1.04, 28.0},
    {"sandy loam", 0.9, 52.53, 1127.97, 4.83, 20.0},
    {"clayey soil", 0.5, 13.19, 692.15, 4.14, 13.0},
};

TBekkerData Soil(const TSoil& s) {
  TBekkerData d;
  d.Name = s.name;
  const double v[5] = {s.n, s.kc, s.kphi, s.c, s.phi};
  for (int32_t i = 0; i < 5; ++i) d.SetRealValue(i, v[i]);
  // the unloading stiffness k0 + Au z_u of a sandy loam in the same book
  d.SetRealValue(6, 0.0);
  d.SetRealValue(7, 503000.0);
  return d;
}

// the plate, heavily damped so that it creeps to rest: cd z' = W - F(z);
// every step is accepted, as a run's are
struct TPlate {
  TSinglePointContact point;
  double z = 0.0;
  double force = 0.0;
  void Press(const TBekkerData& soil, double W, double seconds) {
    const double cd = 2e4, dt = 1e-5;
    for (double t = 0; t < seconds; t += dt) {
      force = soil.ComputeForce(point, z);
      point.UpDateState();
      z += dt * (W - force) / cd;
    }
    force = soil.ComputeForce(point, z);
  }
};

// the sinkage that carries pressure p (kPa) on a plate of width b
double BekkerSinkage(const TSoil& s, double p, double b) { return std::pow(p / (s.kc / b + s.kphi), 1.0 / s.n); }

TEST(BekkerSoil, APlateSinksAsTheClosedFormSaysAndUnloadsElastically) {
  const double b = 0.2, A = 0.2 * 1.0, W = 10000.0;
  for (const TSoil& s : kSoils) {
    SCOPED_TRACE(s.name);
    const TBekkerData soil = Soil(s);
    TPlate plate;
    plate.point.BSize = b;
    plate.point.Area = A;
    plate.Press(soil, W, 3.0);
    const double z1 = BekkerSinkage(s, W / A / 1000, b);
    EXPECT_NEAR(plate.z, z1, 1e-6 * z1);
    EXPECT_NEAR(plate.force, W, 1e-3 * W);
    EXPECT_EQ(plate.point.PointContactState, gcsLoading);
    // the shear limit at rest: c A + N tan(phi), phi in degrees
    const double limit = s.c * 1000 * A + plate.force * std::tan(s.phi * std::numbers::pi / 180);
    EXPECT_NEAR(plate.point.FrictionData.KFriction * plate.force, limit, 1e-9 * limit);

    // half the load: the plate rises along a straight line below the curve
    plate.Press(soil, W / 2, 3.0);
    EXPECT_EQ(plate.point.PointContactState, gcsUnloading);
    const double Pu = (s.kc / b + s.kphi) * std::pow(z1, s.n) * 1000;
    EXPECT_NEAR(plate.point.Zu, z1, 1e-6 * z1);
    EXPECT_NEAR(plate.point.Pu, Pu, 1e-5 * Pu);
    // the line reaches zero pressure at ZFree; one that would reach it below
    // the surface is replaced by the line through Zu / 4 at 0.8 Pu / Zu
    const double Ku = 503000.0 * z1 * 1000;
    if (z1 - Pu / Ku >= 0) {
      EXPECT_NEAR(plate.point.Ku, Ku, 1e-3 * Ku);
      EXPECT_NEAR(plate.point.Pu - (plate.point.Zu - plate.point.ZFree) * plate.point.Ku, 0.0, 1e-6 * Pu);
    } else {
      EXPECT_NEAR(plate.point.Ku, 0.8 * Pu / z1, 1e-5 * Pu / z1);
      EXPECT_NEAR(plate.point.ZFree, z1 / 4, 1e-5 * z1);
    }
    const double zHalf = z1 - (Pu - W / 2 / A) / plate.point.Ku;
    EXPECT_NEAR(plate.z, zHalf, 1e-6 * z1);
    if (z1 - Pu / Ku >= 0) {
      EXPECT_GT(plate.z, BekkerSinkage(s, W / 2 / A / 1000, b));
    }
    EXPECT_NEAR(plate.point.FrictionData.KStiff, plate.point.Ku * A, 1e-9 * plate.point.Ku * A);

    // twice the load: past the deepest point the plate follows the curve again
    plate.Press(soil, 2 * W, 3.0);
    EXPECT_EQ(plate.point.PointContactState, gcsLoading);
    const double z2 = BekkerSinkage(s, 2 * W / A / 1000, b);
    EXPECT_NEAR(plate.z, z2, 1e-6 * z2);
  }
}

TEST(BekkerSoil, BranchRulesAtTheirEdges) {
  const TBekkerData soil;  // the clayey soil of the defaults
  TSinglePointContact p;
  p.BSize = 0.1;
  p.Area = 0.01;
  // a decrease that ends at or below 1 mm keeps the loading branch
  p.PrevZ = 0.002;
  p.FrictionData.KFriction = 0.123;
  soil.ComputeForce(p, 0.0009);
  EXPECT_EQ(p.PointContactState, gcsLoading);
  // the unloading stiffness that would free the soil below the surface is replaced
  p.PointContactState = p.PrevPointContactState = gcsLoading;
  p.PrevZ = 0.05;
  soil.ComputeForce(p, 0.049);
  ASSERT_EQ(p.PointContactState, gcsUnloading);
  const double Pu = soil.Pressure(0.05, 0.1) * 1000;
  EXPECT_DOUBLE_EQ(p.ZFree, 0.05 / 4);
  EXPECT_DOUBLE_EQ(p.Ku, 0.8 * Pu / 0.05);
  // free of the soil: no force, and the sliding coefficient is left as it was
  p.PrevPointContactState = gcsUnloading;
  p.Zu = 0.05;
  p.Pu = 1000;
  p.Ku = 1e6;
  p.FrictionData.KFriction = 0.456;
  EXPECT_EQ(soil.ComputeForce(p, 0.0001), 0.0);
  EXPECT_EQ(p.PointContactState, gcsUnloading);
  EXPECT_EQ(p.FrictionData.KFriction, 0.456);
  // no contact state: nothing
  p.PrevPointContactState = gcsNoContact;
  EXPECT_EQ(soil.ComputeForce(p, 0.02), 0.0);
}

TEST(BekkerSoil, TheSetReadsAndWritesItsParameters) {
  TBekkerData d;
  EXPECT_EQ(d.SaveName, "bekker_data");
  EXPECT_EQ(d.GetRealDataCount(), 8);
  const double defaults[8] = {0.5, 13.19, 692.15, 4.14, 13.0, 1.0, 0.0, 63.0};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(d.GetRealValue(i), defaults[i]) << i;
  EXPECT_EQ(d.GetRealValue(8), 0.0);
  EXPECT_EQ(d.GetRealValue(-1), 0.0);
  EXPECT_TRUE(d.ReadParameter("K", "2.5"));
  EXPECT_TRUE(d.ReadParameter("kc", "0.99"));
  EXPECT_FALSE(d.ReadParameter("kc", "much"));
  EXPECT_FALSE(d.ReadParameter("depth", "1"));
  EXPECT_EQ(d.GetRealValue(5), 2.5);
  EXPECT_EQ(d.GetRealValue(1), 0.99);
  std::vector<std::string> lines;
  d.Save(lines);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "with bekker_data;");
  EXPECT_EQ(lines[2], "kc=0.98999999999999999;");
  TBekkerData back;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const size_t eq = l.find('=');
    ASSERT_TRUE(back.ReadParameter(l.substr(0, eq), l.substr(eq + 1, l.size() - eq - 2))) << l;
  }
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(back.GetRealValue(i), d.GetRealValue(i)) << i;
}

}  // namespace
}  // namespace qw
