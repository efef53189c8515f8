// Whole runs of point-set contacts opened from their texts: a block standing
// on four points dropped onto a flat surface z = c of the ground settles with
// each point at the penetration m g / (n k), and the points' contact state is
// part of the run's state record, read back as it was written. A plate on
// four points of Bekker soil sinks to the depth of the closed form and slides
// against the soil's shear limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "model/contacts/contact.h"
#include "simulation/contacts/contact_results.h"
#include "simulation/contacts/point_set_contact.h"
#include "simulation/contacts/z_point_contact.h"
#include "simulation/main_object.h"
#include "simulation/run_files.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "tests/common/test_util.h"
#include "tests/integration/model_run_fixture.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kG = 9.81;

// a block of mass m on a vertical slider, its four feet at (+-a, +-a, 0) on
// the ground's surface z = c (points on a surface) or on the plane z = c
struct TBlockModel {
  double m = 2.0, a = 0.1, c = 0.05, start = 0.06;
  std::string kind = "z_points";
  bool image = false;  // the surface as an image's faces, not an expression
  std::string cstiff = "1e5", cdiss = "800", f = "0", f0 = "0";

  std::string Text() const {
    const std::string A = Num(a);
    const bool surface = kind == "z_points";
    const std::string C = Num(c);
    const std::string terrain = "with go;\n  name=\"Ground\";\n  with ge; type= POLYGON;\n  Vertices = {\n"
                                "  -1,-1," + C + ";\n  1,-1," + C + ";\n  1,1," + C + ";\n  -1,1," + C +
                                ";\n  };\n  Faces = {\n  1,1,2,3,4;\n  };\n";
    const std::string source = image ? "  functiontype=polygo; polygoindex=0; \n"
                                     : "  functiontype=expression; \n  z(x,y)=" + C + "; \n";
    return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=-1; \n" +
           (image ? terrain : std::string()) + "with body1; name=\"Block\"; \n  m=" +
           Num(m) +
           "; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.01; rcx=0; rcy=0; rcz=0; \n"
           "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Block\"; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "  with et; type=tv; ex=0; ey=0; ez=1; coord0=" +
           Num(start) +
           "; \n"
           "  with cfrc; name=\"Feet\"; type=" +
           kind +
           "; bd1=\"Block\"; bd2=\"Base0\"; reverse=true; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "    f=" +
           f + "; f0=" + f0 + "; cstiff=" + cstiff + "; cdiss=" + cdiss +
           "; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
           "    px=; py=; pz=" +
           (surface ? std::string() : Num(c)) +
           "; ex=0; ey=0; ez=1; minx=; maxx=; \n"
           "    points={\n"
           "      '" + A + "' '" + A + "' '0' \n"
           "      '-" + A + "' '" + A + "' '0' \n"
           "      '-" + A + "' '-" + A + "' '0' \n"
           "      '" + A + "' '-" + A + "' '0' \n"
           "    };\n" +
           (surface ? source : std::string()) + "with end;\n";
  }
};

struct Sample {
  double t = 0.0, x = 0.0, v = 0.0;
  TVector3 force{0, 0, 0};
  std::vector<double> deltas;
};

class PointSetRuns : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (OwnRunData().State.SimSubsystems.empty() || code != 140 || CurrentTime < IntegrationSettings.OutputStep - 1e-12) return;
      Sample s;
      s.t = CurrentTime;
      s.x = S()->X(1);
      s.v = S()->V(1);
      TBasicElement* element = S()->Owner->CFrcList[0];
      TVector3 at, d;
      GetContactResultVector(OwnRunData(), element, crForce, 0, at, s.force);
      for (int32_t i = 1; i <= 4; ++i) {
        GetContactResultVector(OwnRunData(), element, crDelta, i, at, d);
        s.deltas.push_back(d.x);
      }
      samples.push_back(s);
    };
  }
  void Open(const std::string& text) {
    ASSERT_TRUE(OpenModel(text)) << Log();
    ASSERT_EQ(OwnRunData().State.SimSubsystems.size(), 1u);
    ASSERT_EQ(S()->fSizeCount, 1);
    ASSERT_EQ(S()->PointsPlaneList.Count(), 1);
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  TSimContPlanePoint* Contact() { return dynamic_cast<TSimContPlanePoint*>(S()->PointsPlaneList[0]); }
  std::vector<Sample> samples;
};

TEST_P(PointSetRuns, ABlockOnFourPointsSettlesOnAFlatSurfaceAtItsShareOfTheWeight) {
  for (bool image : {false, true}) {
    SCOPED_TRACE(image ? "the faces of an image" : "an expression");
    samples.clear();
    TBlockModel b;
    b.image = image;
    Open(b.Text());
    ASSERT_NE(dynamic_cast<TSimContZPoint*>(Contact()), nullptr);
    EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
    EXPECT_NEAR(reached, 1.0, 0.01);
    ASSERT_GT(samples.size(), 50u);
    // free fall until the feet touch
    const double drop = b.start - b.c, touch = std::sqrt(2 * drop / kG);
    for (const Sample& s : samples)
      if (s.t < 0.9 * touch) {
        EXPECT_NEAR(s.x, b.start - 0.5 * kG * s.t * s.t, 1e-6) << s.t;
        EXPECT_EQ(s.force.z, 0.0) << s.t;
      }
    // at rest each of the four feet carries a quarter of the weight
    const double k = 1e5, delta = b.m * kG / (4 * k);
    const Sample& last = samples.back();
    EXPECT_NEAR(b.c - last.x, delta, 1e-3 * delta);
    EXPECT_NEAR(last.v, 0.0, 1e-6);
    EXPECT_NEAR(last.force.z, b.m * kG, 1e-3 * b.m * kG);
    for (double d : last.deltas) EXPECT_NEAR(d, delta, 1e-3 * delta);
  }
}

TEST_P(PointSetRuns, ThePointsContactStateIsPartOfTheRunStateRecord) {
  struct TCase {
    const char* kind;
  } cases[] = {{"z_points"}, {"plane_point"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.kind);
    samples.clear();
    TBlockModel b;
    b.kind = c.kind;
    b.f = "0.3";
    b.f0 = "0.5";
    Open(b.Text());
    EXPECT_EQ(Run(0.5, 0.05), 0) << Log();
    TSimContPlanePoint& contact = *Contact();
    ASSERT_EQ(contact.Points.Count(), 4);
    for (int32_t i = 0; i < 4; ++i) {
      ASSERT_TRUE(contact.Point(i)->FrictionData.fContact) << i;
      // a friction force to carry over (the block cannot slide on its slider)
      contact.Point(i)->FrictionData.FrictionFrc = {0.5 * i, -1.25, 0.0};
    }
    test::TempDir dir("qwpoints");
    const std::string path = dir.File("state.xva");
    TStateStream out;
    ASSERT_TRUE(out.Create(path));
    SaveObjectXVA(OwnRunData(), out, false);
    ASSERT_TRUE(out.Close());
    // the header, the time, the coordinate, velocity and acceleration, and four numbers per point
    EXPECT_EQ(test::ReadFile(path).size(), 4u + 4u * (1 + 3) + 4u * 4 * 4);
    std::vector<double> normal;
    for (int32_t i = 0; i < 4; ++i) {
      normal.push_back(static_cast<double>(static_cast<float>(contact.Point(i)->NormalForceValue)));
      contact.Point(i)->NormalForceValue = 0.0;
      contact.Point(i)->FrictionData.FrictionFrc = {0.0, 0.0, 0.0};
    }
    TStateStream in;
    ASSERT_TRUE(in.OpenRead(path));
    int32_t count = 0;
    ASSERT_EQ(ReadObjectXVA(OwnRunData(), in, count, path, false), 0) << Log();
    EXPECT_EQ(count, 16);
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_GT(normal[static_cast<size_t>(i)], 0.0);
      EXPECT_EQ(contact.Point(i)->NormalForceValue, normal[static_cast<size_t>(i)]) << i;
      EXPECT_EQ(contact.Point(i)->FrictionData.FrictionFrc.x, 0.5 * i) << i;
      EXPECT_EQ(contact.Point(i)->FrictionData.FrictionFrc.y, -1.25) << i;
    }
    MainObject().FreeObject(OwnRunData());
  }
}

// a run that does not start from time 0 skips the initial evaluation, so the
// trees' start of a run is what returns the points to their initial state
TEST_P(PointSetRuns, ATreesStartOfARunReturnsThePointsToTheirInitialState) {
  TBlockModel b;
  b.kind = "plane_point";
  b.f = "0.3";
  b.f0 = "0.5";
  Open(b.Text());
  EXPECT_EQ(Run(0.5, 0.05), 0) << Log();
  TSimContPlanePoint& contact = *Contact();
  ASSERT_EQ(contact.Points.Count(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(contact.Point(i)->FrictionData.PrevContactState) << i;
    ASSERT_GT(contact.Point(i)->NormalForceValue, 0.0) << i;
  }
  ASSERT_EQ(OwnRunData().Trees.SimTreeList.size(), 1u);
  OwnRunData().Trees.SimTreeList[0]->ReInit(OwnRunData());
  for (int32_t i = 0; i < 4; ++i) {
    const TSinglePointContact& p = *contact.Point(i);
    EXPECT_FALSE(p.FrictionData.fContact) << i;
    EXPECT_FALSE(p.FrictionData.PrevContactState) << i;
    EXPECT_FALSE(p.FrictionData.PrevGripState) << i;
    EXPECT_EQ(p.NormalForceValue, 0.0) << i;
    // the coefficients stay
    EXPECT_EQ(p.FrictionData.KFriction, 0.3) << i;
    EXPECT_EQ(p.FrictionData.KFriction0, 0.5) << i;
  }
  MainObject().FreeObject(OwnRunData());
}

QW_RUN_JACOBIAN_OFF_AND_ON(PointSetRuns);

// a plate of 0.2 m by 1 m on four points of soil, each with a quarter of the
// plate's area and its width as patch size; a vertical damper lets it creep
// to rest, and with a second slider along x it may slide over the soil
struct TSoilPlate {
  struct TSoil {
    const char* name;
    double n, kc, kphi, c, phi;  // kN/m^(n+1), kN/m^(n+2), kPa, degrees
  };
  TSoil soil{};
  double m = 200.0, b = 0.2, A = 0.2, damping = 4e4;
  double z0 = 0.0;       // the plate's start, the soil surface at 0
  bool slides = false;   // a slider along x
  std::string kind = "plane_point";
  std::string f = "0", f0 = "0";  // the contact's own friction, which the soil's replaces
  // the soil as a parameter set of the model that the contact chooses; the
  // contact's own soil_* numbers then are those of another soil
  bool dataSet = false;

  // the sinkage that carries the plate's weight: p = (kc / b + kphi) z^n
  double Sinkage() const { return std::pow(m * kG / A / 1000 / (soil.kc / b + soil.kphi), 1 / soil.n); }
  std::string SoilKeys(const std::string& prefix, const TSoil& s) const {
    return prefix + "n=" + Num(s.n) + "; " + prefix + "kc=" + Num(s.kc) + "; " + prefix + "kphi=" + Num(s.kphi) +
           "; " + prefix + "c=" + Num(s.c) + "; " + prefix + "phi=" + Num(s.phi) + "; " + prefix + "k0=0; " + prefix +
           "au=503000; \n";
  }
  std::string Text() const {
    const bool surface = kind == "z_points";
    const TSoil other{"other", 0.8, 2 * soil.kc + 1, 3 * soil.kphi, 0.5 * soil.c, soil.phi + 5};
    return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=-1; \n" +
           (dataSet ? "with bekker_data; name=\"Test soil\"; \n  " + SoilKeys("", soil) : std::string()) +
           "with body1; name=\"Plate\"; \n  m=" + Num(m) +
           "; ixx=1; ixy=0; ixz=0; iyy=1; iyz=0; izz=1; rcx=0; rcy=0; rcz=0; \n"
           "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Plate\"; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n" +
           (slides ? "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n" : "") +
           "  with et; type=tv; ex=0; ey=0; ez=1; coord0=" + Num(z0) + "; \n"
           "  with cfrc; name=\"Soil\"; type=" + kind + "; bd1=\"Plate\"; bd2=\"Base0\"; reverse=true; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "    f=" + f + "; f0=" + f0 + "; cstiff=1e5; cdiss=2000; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
           "    px=; py=; pz=" + (surface ? "" : "0") + "; ex=0; ey=0; ez=1; minx=; maxx=; \n"
           "    groundcontact=soil; patchsize=" + Num(b) + "; patcharea=" + Num(A / 4) + "; \n"
           "    " + SoilKeys("soil_", dataSet ? other : soil) + (dataSet ? "    soildata=\"Test soil\"; \n" : "") +
           "    points={\n"
           "      '0.1' '0.5' '0' \n      '-0.1' '0.5' '0' \n      '-0.1' '-0.5' '0' \n      '0.1' '-0.5' '0' \n"
           "    };\n" +
           (surface ? "    functiontype=expression; \n    z(x,y)=0; \n" : "") +
           "with lfrc; name=\"Damper\"; bd1=\"Base0\"; bd2=\"Plate\"; type=diss; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "  fx=; fy=; fz=; tx=; ty=; tz=; ro2x1=; ro2y1=; ro2z1=; \n"
           "  c11=0; c22=0; c33=" + Num(damping) + "; c44=0; c55=0; c66=0; \n"
           "with end;\n";
  }
};

// Wong, Theory of Ground Vehicles: the table of terrain values
const TSoilPlate::TSoil kRunSoils[] = {
    {"dry sand", 1.1, 0.99, 1528.43, 1.04, 28.0},
    {"sandy loam", 0.9, 52.53, 1127.97, 4.83, 20.0},
    {"clayey soil", 0.5, 13.19, 692.15, 4.14, 13.0},
};

class SoilRuns : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (OwnRunData().State.SimSubsystems.empty() || code != 140) return;
      Sample s;
      s.t = CurrentTime;
      s.x = S()->X(1);
      s.v = S()->V(1);
      s.deltas.push_back(S()->X(S()->fSizeCount));
      samples.push_back(s);
    };
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  TSimContPlanePoint* Contact() {
    return S() && S()->PointsPlaneList.Count() == 1 ? dynamic_cast<TSimContPlanePoint*>(S()->PointsPlaneList[0])
                                                   : nullptr;
  }
  std::vector<Sample> samples;
};

// set on the soil's surface the plate sinks to the depth of the closed form,
// on a plane and on a surface z(x, y) alike, and each point's sliding
// coefficient is the soil's shear limit c A + N tan(phi) over N
TEST_P(SoilRuns, APlateSinksIntoSoilToTheBekkerDepthOfItsWeight) {
  for (const bool dataSet : {false, true})
  for (const char* kind : {"plane_point", "z_points"})
    for (const TSoilPlate::TSoil& soil : kRunSoils) {
      SCOPED_TRACE(std::string(kind) + ", " + soil.name + (dataSet ? ", the model's set" : ", the contact's keys"));
      samples.clear();
      TSoilPlate plate;
      plate.soil = soil;
      plate.kind = kind;
      plate.dataSet = dataSet;
      ASSERT_TRUE(OpenModel(plate.Text())) << Log();
      TSimContPlanePoint* contact = Contact();
      ASSERT_NE(contact, nullptr) << Log();
      EXPECT_EQ(Run(1.5, 0.05), 0) << Log();
      ASSERT_FALSE(samples.empty());
      const double z = plate.Sinkage(), W = plate.m * kG;
      EXPECT_NEAR(-samples.back().x, z, 1e-3 * z);
      EXPECT_NEAR(samples.back().v, 0.0, 1e-2 * z);
      ASSERT_EQ(contact->Points.Count(), 4);
      double N = 0.0;
      for (int32_t i = 0; i < 4; ++i) {
        const TSinglePointContact& p = *contact->Point(i);
        EXPECT_EQ(p.PointContactType, gctSoil);
        EXPECT_EQ(p.PointContactState, gcsLoading) << i;
        EXPECT_EQ(p.BSize, plate.b);
        EXPECT_EQ(p.Area, plate.A / 4);
        N += p.NormalForceValue;
        const double limit = soil.c * 1000 * p.Area + p.NormalForceValue * std::tan(soil.phi * std::numbers::pi / 180);
        EXPECT_NEAR(p.FrictionData.KFriction * p.NormalForceValue, limit, 1e-9 * limit) << i;
      }
      EXPECT_NEAR(N, W, 1e-3 * W);
      MainObject().FreeObject(OwnRunData());
    }
}

// resting at its sinkage and thrown along x, the plate slides against the
// soil's shear limit, c A + W tan(phi) in all, until it stops: constant
// deceleration, whatever friction coefficients the contact itself gives
TEST_P(SoilRuns, APlateThrownOverSoilSlidesAgainstItsShearLimit) {
  const TSoilPlate::TSoil& soil = kRunSoils[1];
  TSoilPlate plate;
  plate.soil = soil;
  plate.slides = true;
  plate.z0 = -plate.Sinkage();
  plate.f = "0.1";
  plate.f0 = "2";
  ASSERT_TRUE(OpenModel(plate.Text())) << Log();
  ASSERT_NE(Contact(), nullptr) << Log();
  ASSERT_EQ(S()->fSizeCount, 2);
  const double v0 = 1.0;
  S()->V(1) = v0;
  EXPECT_EQ(Run(0.3, 0.005), 0) << Log();
  const double W = plate.m * kG;
  const double a = (soil.c * 1000 * plate.A + W * std::tan(soil.phi * std::numbers::pi / 180)) / plate.m;
  const double tStop = v0 / a;
  ASSERT_GT(samples.size(), 50u);
  for (const Sample& s : samples) {
    // the plate stays at its sinkage
    EXPECT_NEAR(s.deltas[0], plate.z0, 1e-3 * -plate.z0) << "t = " << s.t;
    if (s.t > tStop - 0.01) continue;
    EXPECT_NEAR(s.v, v0 - a * s.t, 0.01 * v0) << "t = " << s.t;
    EXPECT_NEAR(s.x, v0 * s.t - 0.5 * a * s.t * s.t, 1e-3) << "t = " << s.t;
  }
  // then the points grip: the plate comes to rest within the grip springs'
  // give (the sliding force over the soil's stiffness, a few millimetres)
  const double xStop = v0 * v0 / (2 * a);
  EXPECT_NEAR(samples.back().x, xStop, 0.01);
  EXPECT_NEAR(samples.back().v, 0.0, 0.01 * v0);
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(Contact()->Point(i)->FrictionData.fGrip) << i;
  MainObject().FreeObject(OwnRunData());
}

QW_RUN_JACOBIAN_OFF_AND_ON(SoilRuns);

}  // namespace
}  // namespace qw::testing_sim
