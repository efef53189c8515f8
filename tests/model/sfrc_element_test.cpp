// Special forces of a model: the element with its kinds and the data object
// of each kind (gear pair, chain drive, rack and pinion, combined friction,
// cam, coil spring, bushing). Their model text read back and saved unchanged,
// the kind switches, the checks, the gear radii against the involute
// relations, the chain strands, the cam frame against Eigen, the coil
// stiffness against the textbook coil formulas, the bushing parameter forms
// and the identifiers a dropped gear component receives.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/contour_text.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_element.h"
#include "model/forces/sfrc_data.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/symbolic_position.h"
#include "modeltext/services.h"
#include "tests/common/test_util.h"
#include "tests/model/edit_test_util.h"

namespace qw {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

std::string Text(TReadWriteElement& e) {
  std::vector<std::string> l;
  e.Save(l);
  return JoinLinesCRLF(l);
}

class SpecialForces : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadProgramMessageFile());
    InitModelCore();
  }
  void SetUp() override {
    modeltext::ResetServices();
    InstallModelServices();
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t) {
      reported.push_back(std::to_string(code) + ":" + text);
    };
  }
  void TearDown() override {
    modeltext::ResetServices();
    InstallModelServices();
  }

  // a special force of a kind between two bodies A and B (B 0.3 along x)
  TSpecialFrc& AddForce(TQWMBSObject& m, TSpecialForceType kind, const std::string& name = "S") {
    if (m.BodyList.Count() == 0) {
      test::AddBody(m, "A");
      test::AddBody(m, "B").Position = {0.3, 0.0, 0.0};
    }
    auto* a = dynamic_cast<TBody*>(m.BodyList[0]);
    auto* b = dynamic_cast<TBody*>(m.BodyList[1]);
    TSpecialFrc& f = test::AddLink<TSpecialFrc>(m, m.SFrcList, name, a, b);
    f.SetElementType(SpecialForceKindIndex(kind));
    return f;
  }
  template <class T>
  static T& Data(TSpecialFrc& f) {
    auto* d = dynamic_cast<T*>(f.SFrcData.get());
    EXPECT_NE(d, nullptr);
    return *d;
  }
  // the text read into a new model saves the special forces as they were,
  // and the read model's text reads back to the same text
  void ExpectRoundTrip(TQWMBSObject& m, TQWMBSObject& r) {
    reported.clear();
    const std::string text = Text(m);
    ASSERT_TRUE(r.ReadFromString(text)) << text;
    EXPECT_TRUE(reported.empty()) << reported.front() << "\n" << text;
    ASSERT_EQ(r.SFrcList.Count(), m.SFrcList.Count());
    for (int32_t i = 0; i < m.SFrcList.Count(); ++i) EXPECT_EQ(Text(*r.SFrcList[i]), Text(*m.SFrcList[i]));
    TQWMBSObject r2(nullptr);
    ASSERT_TRUE(r2.ReadFromString(Text(r)));
    EXPECT_EQ(Text(r2), Text(r));
  }
  static std::vector<std::string> Texts(const TProblemList& l) {
    std::vector<std::string> r;
    for (const TProblemLine& p : l) r.push_back(p.Text);
    return r;
  }
  static std::string Err(const std::string& kind, int32_t n) { return GetResText(272) + ": " + kind + " - " + GetResText(n); }
  static std::string Warn(const std::string& kind, int32_t n) {
    return GetResText(271) + ": " + kind + " - " + GetResText(n);
  }

  std::vector<std::string> reported;
};

// ---------------------------------------------------------------- the element and its kinds

TEST_F(SpecialForces, KindIndicesAndWords) {
  EXPECT_EQ(SpecialForceKindIndex(sfrcNone), -1);
  EXPECT_EQ(SpecialForceKindIndex(sfrcGearing), 0);
  EXPECT_EQ(SpecialForceKindIndex(sfrcBushing), 6);
  EXPECT_EQ(SpecialForceKindByIndex(0), sfrcGearing);
  EXPECT_EQ(SpecialForceKindByIndex(6), sfrcBushing);
  EXPECT_EQ(SpecialForceKindByIndex(7), sfrcNone);
  EXPECT_EQ(SpecialForceKindByIndex(-1), sfrcNone);
  EXPECT_EQ(ScalarForceKindIndex(sftForceList), 17);
  const std::vector<std::string> words{"notype", "gear", "chaingear", "combofriction", "cam", "spring", "rack", "bushing"};
  for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(SpecialForceTypeWord(static_cast<TSpecialForceType>(k)), words[k]);
  EXPECT_EQ(SpecialForceTypeWord(static_cast<TSpecialForceType>(9)), "notype");
}

TEST_F(SpecialForces, ChoosingTheKindMakesItsDataObject) {
  TQWMBSObject m(nullptr);
  struct TCase {
    TSpecialForceType kind;
    int32_t results;
    bool pointsFromImage;
    bool autoDetection;
  };
  const TCase cases[] = {{sfrcGearing, 1, true, false},       {sfrcChainGear, 0, true, false},
                         {sfrcComboFriction, 0, true, true},  {sfrcCam, 2, true, false},
                         {sfrcSpring, 0, true, false},        {sfrcRack, 0, true, false},
                         {sfrcBushing, 0, false, true}};
  for (const TCase& c : cases) {
    TSpecialFrc f(&m);
    f.SetName("K");
    f.SetElementType(SpecialForceKindIndex(c.kind));
    const std::string what = SpecialForceTypeWord(c.kind);
    EXPECT_EQ(f.SFrcType, c.kind) << what;
    ASSERT_NE(f.SFrcData, nullptr) << what;
    EXPECT_EQ(f.SFrcData->GetName(), "K") << what;
    EXPECT_EQ(f.SFrcData->fBasicOwner, &f) << what;
    EXPECT_EQ(f.fNResults, c.results) << what;
    EXPECT_EQ(f.fCanPointsFromImage, c.pointsFromImage) << what;
    EXPECT_EQ(f.CanAutoDetection(), c.autoDetection) << what;
    EXPECT_EQ(f.GetElementType(), SpecialForceKindIndex(c.kind)) << what;
    TBasicElement* data = nullptr;
    EXPECT_EQ(SpecialForceKindOf(&f, data), static_cast<int32_t>(c.kind)) << what;
    EXPECT_EQ(data, f.SFrcData.get()) << what;
  }
  // a change of kind discards the parameters; the same kind keeps them
  TSpecialFrc f(&m);
  f.SetElementType(SpecialForceKindIndex(sfrcGearing));
  Data<TGearingFRC>(f).GearRatio = "3";
  TBasicElement* before = f.SFrcData.get();
  f.SetElementType(SpecialForceKindIndex(sfrcGearing));
  EXPECT_EQ(f.SFrcData.get(), before);
  f.SetElementType(SpecialForceKindIndex(sfrcCam));
  f.SetElementType(SpecialForceKindIndex(sfrcGearing));
  EXPECT_EQ(Data<TGearingFRC>(f).GearRatio, "1");
  // the model core's questions
  EXPECT_TRUE(SpecialForceInfoOf(&f).Gearing);
  EXPECT_FALSE(SpecialForceInfoOf(&f).ChainGear);
  TBasicElement plain(&m);
  TBasicElement* data = &plain;
  EXPECT_EQ(SpecialForceKindOf(&plain, data), -1);
  EXPECT_EQ(data, nullptr);
  EXPECT_FALSE(SpecialForceInfoOf(&plain).Gearing);
}

TEST_F(SpecialForces, TypeStatement) {
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString("with body1; name=\"A\";\r\nwith body2; name=\"B\";\r\n"
                               "with sfrc1; name=\"G\"; type=GEAR; bd1=\"A\"; bd2=\"B\";\r\n    e1x=0; e1y=0; e1z=1;\r\n"
                               "type=gear;\r\n"));
  ASSERT_EQ(m.SFrcList.Count(), 1);
  auto& f = *dynamic_cast<TSpecialFrc*>(m.SFrcList[0]);
  EXPECT_EQ(f.SFrcType, sfrcGearing);
  // the second type statement keeps the object but sets its axes to zero again
  EXPECT_EQ(Data<TGearingFRC>(f).Vectors[0].z, 0.0);
  EXPECT_EQ(f.GetBody1(), m.BodyList[0]);

  // an unknown kind is error 10 and leaves the element without data
  reported.clear();
  TQWMBSObject bad(nullptr);
  EXPECT_FALSE(bad.ReadFromString("with body1; name=\"A\";\r\nwith sfrc1; name=\"X\"; type=wheel;\r\n"));
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front().substr(0, 3), "10:");

  // "notype": no data object, not complete, message 236
  TQWMBSObject n(nullptr);
  ASSERT_TRUE(n.ReadFromString("with body1; name=\"A\";\r\nwith body2; name=\"B\";\r\n"
                               "with sfrc1; name=\"N\"; type=notype; bd1=\"A\"; bd2=\"B\";\r\n"));
  auto& nf = *dynamic_cast<TSpecialFrc*>(n.SFrcList[0]);
  EXPECT_EQ(nf.SFrcData, nullptr);
  EXPECT_FALSE(nf.Complete());
  TProblemList problems;
  nf.Verify(problems, "N", &nf);
  EXPECT_EQ(Texts(problems), std::vector<std::string>{Err("N", 236)});
}

TEST_F(SpecialForces, HeaderLine) {
  TQWMBSObject m(nullptr);
  AddForce(m, sfrcRack, "first");
  TSpecialFrc& f = AddForce(m, sfrcRack, "say \"hi\"");
  std::vector<std::string> lines;
  f.Save(lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "with sfrc2; name=\"say 'hi'\"; type=rack; bd1=\"A\"; bd2=\"B\"; ");
  f.fGoIndex = 1;
  lines.clear();
  f.Save(lines);
  EXPECT_EQ(lines[0], "with sfrc2; name=\"say 'hi'\"; type=rack; bd1=\"A\"; bd2=\"B\"; igrobj=2; ");
  f.ComSaveType = true;
  lines.clear();
  f.Save(lines);
  EXPECT_EQ(lines[0], " type=rack; bd1=\"A\"; bd2=\"B\"; igrobj=2; ");
}

// ---------------------------------------------------------------- every kind reads back byte for byte

TEST_F(SpecialForces, EveryKindRoundTrips) {
  TQWMBSObject m(nullptr);
  m.IdentifierList->AddIdentifier("k", 2.0, true, posLast, "");
  {
    TSpecialFrc& f = AddForce(m, sfrcGearing, "gear");
    auto& g = Data<TGearingFRC>(f);
    g.Vectors = {TVector3{0.0, 0.0, 1.0}, TVector3{0.0, 0.0, -1.0}};
    g.GearRatio = "k";
    g.ExternalGearing = false;
    g.GearComponentIndex = {3, 4};
    f.SetPointExpression(2, 1, "0.1");
  }
  {
    TSpecialFrc& f = AddForce(m, sfrcChainGear, "chain");
    Data<TChainGearFrc>(f).Visible = false;
    Data<TChainGearFrc>(f).Clearance = "0.05";
  }
  {
    TSpecialFrc& f = AddForce(m, sfrcComboFriction, "friction");
    auto& c = Data<TComboFriction>(f);
    c.Flat = c.FictitiousBody = c.ClearancePresented = c.Unilateral = true;
    c.ContactPointSecondBody = false;
    c.SetLMax("2*k");
    c.ScalarForce->SetForceType(sftLinear);
  }
  {
    TSpecialFrc& f = AddForce(m, sfrcCam, "cam");
    auto& c = Data<TCamForce>(f);
    c.fPistonType = pistonPlane;
    c.RollingType = true;
    c.SetCamAngle(30);
    c.CamProfileFromBodyGo = false;
    ASSERT_TRUE(ReadFromString(*c.CamProfile, "0\t0\n1\t0\n1\t1\n"));
  }
  {
    TSpecialFrc& f = AddForce(m, sfrcSpring, "spring");
    auto& s = Data<TSpringFrc>(f);
    s.SetElementAxis(3);
    s.SetHeight("0.4");
    s.Force0[2] = "100";
    s.SetAxis(1, 1, 1);
    s.SetAngle(1, 1, 10);
  }
  {
    TSpecialFrc& f = AddForce(m, sfrcSpring, "measured");
    auto& s = Data<TSpringFrc>(f);
    s.SetSpringType(smtExperiment);
    s.Cl = "1000";
    s.Cs = "k*10";
    ASSERT_TRUE(ReadFromString(*s.StiffnessCurves[0], "0\t0\n0.1\t100\n"));
    s.Refresh();
  }
  {
    TSpecialFrc& f = AddForce(m, sfrcRack, "rack");
    Data<TRackPinionForce>(f).SectorAngle2 = "45";
  }
  {
    TSpecialFrc& f = AddForce(m, sfrcBushing, "linear");
    auto& b = Data<TBushingForce>(f);
    b.SetParameterExpression(12, "k");
    b.sPosition[0]->ReadParameter("ro1x", "0.1", f.fElementType);
  }
  {
    TSpecialFrc& f = AddForce(m, sfrcBushing, "curves");
    Data<TBushingForce>(f).SetBushingType(btPoints);
  }
  {
    TSpecialFrc& f = AddForce(m, sfrcBushing, "general");
    auto& b = Data<TBushingForce>(f);
    b.SetBushingType(btGeneral);
    b.GeneralForces[0]->SetForceType(sftLinear);
    b.GeneralForces[4]->SetForceType(sftLinear);
  }
  TQWMBSObject r(nullptr);
  ExpectRoundTrip(m, r);
  ASSERT_EQ(r.SFrcList.Count(), m.SFrcList.Count());
  for (int32_t i = 0; i < m.SFrcList.Count(); ++i) {
    auto* a = dynamic_cast<TSpecialFrc*>(m.SFrcList[i]);
    auto* b = dynamic_cast<TSpecialFrc*>(r.SFrcList[i]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->SFrcType, a->SFrcType) << a->GetName();
    EXPECT_EQ(b->GetName(), a->GetName());
    EXPECT_EQ(b->GetBody1(), r.BodyList[0]);
  }
  // what was read, field by field
  auto& g = Data<TGearingFRC>(*dynamic_cast<TSpecialFrc*>(r.SFrcList[0]));
  EXPECT_EQ(g.GearRatio, "k");
  EXPECT_FALSE(g.ExternalGearing);
  EXPECT_EQ(g.Vectors[1].z, -1.0);
  EXPECT_EQ(g.GearComponentIndex[1], 4);
  EXPECT_FALSE(Data<TChainGearFrc>(*dynamic_cast<TSpecialFrc*>(r.SFrcList[1])).Visible);
  auto& c = Data<TComboFriction>(*dynamic_cast<TSpecialFrc*>(r.SFrcList[2]));
  EXPECT_FALSE(c.ContactPointSecondBody);
  EXPECT_DOUBLE_EQ(c.nLMax, 4.0);
  EXPECT_EQ(c.ScalarForce->GetForceType(), sftLinear);
  auto& cam = Data<TCamForce>(*dynamic_cast<TSpecialFrc*>(r.SFrcList[3]));
  EXPECT_TRUE(cam.RollingType);
  EXPECT_EQ(cam.CamProfile->Count(), 3);
  EXPECT_DOUBLE_EQ(cam.fCamAngle, 30.0);
  auto& s = Data<TSpringFrc>(*dynamic_cast<TSpecialFrc*>(r.SFrcList[4]));
  EXPECT_EQ(s.fElementAxis, 3);
  EXPECT_EQ(s.fHeight, "0.4");
  EXPECT_EQ(s.GetAngle(1, 1), 10.0);
  auto& e = Data<TSpringFrc>(*dynamic_cast<TSpecialFrc*>(r.SFrcList[5]));
  EXPECT_FALSE(e.IsBeamModel());
  EXPECT_DOUBLE_EQ(e.SCs, 20.0);
  EXPECT_EQ(e.StiffnessCurves[0]->Count(), 2);
  EXPECT_EQ(Data<TRackPinionForce>(*dynamic_cast<TSpecialFrc*>(r.SFrcList[6])).SectorAngle2, "45");
  auto& bl = Data<TBushingForce>(*dynamic_cast<TSpecialFrc*>(r.SFrcList[7]));
  EXPECT_EQ(bl.F0[0], "k");
  EXPECT_EQ(bl.sPosition[0]->ro1(1), "0.1");
  auto& bg = Data<TBushingForce>(*dynamic_cast<TSpecialFrc*>(r.SFrcList[9]));
  EXPECT_EQ(bg.GeneralForces[0]->GetForceType(), sftLinear);
  EXPECT_EQ(bg.GeneralForces[1]->GetForceType(), sftNone);
  EXPECT_EQ(bg.GeneralForces[4]->GetForceType(), sftLinear);
}

TEST_F(SpecialForces, CopiesKeepTheParameters) {
  TQWMBSObject m(nullptr);
  TSpecialFrc& rack = AddForce(m, sfrcRack, "rack");
  auto& r = Data<TRackPinionForce>(rack);
  r.GearAngle = "20";
  r.FrictionAngle = "5";
  r.SectorAngle1 = "-30";
  TSpecialFrc& bushing = AddForce(m, sfrcBushing, "bushing");
  Data<TBushingForce>(bushing).SetBushingType(btGeneral);
  Data<TBushingForce>(bushing).GeneralForces[2]->SetForceType(sftLinear);
  for (TSpecialFrc* f : {&rack, &bushing}) {
    std::unique_ptr<TBasicElement> copy = f->ElCopy();
    ASSERT_NE(copy, nullptr);
    // the copy is in no list: its header has position 0
    std::string a = Text(*f), b = Text(*copy);
    EXPECT_EQ(b.substr(b.find("; name=")), a.substr(a.find("; name=")));
  }
}

// ---------------------------------------------------------------- gear pair and chain

TEST_F(SpecialForces, GearRadiiFromTheCentreDistance) {
  struct TCase {
    const char* ratio;
    bool external;
    TVector3 e2;
    double r1, r2;
    bool complete;
  };
  const TVector3 z{0.0, 0.0, 1.0};
  const TCase cases[] = {
      {"2", true, z, 0.2, 0.1, true},                      // external: R1 + R2 = d
      {"2", true, {0.0, 0.0, -1.0}, 0.2, 0.1, true},       // opposite axes: the same
      {"0.5", false, z, 0.3, 0.6, true},                   // ring gear 2: R2 - R1 = d
      {"2", false, z, 0.6, 0.3, true},                     // ring gear 1: R1 - R2 = d
      {"1", false, z, 0.0, 0.0, false},                    // internal 1:1 has no radii
      {"0", true, z, 0.0, 0.0, false},                     // no ratio
  };
  for (const TCase& c : cases) {
    TQWMBSObject m(nullptr);
    TSpecialFrc& f = AddForce(m, sfrcGearing);
    auto& g = Data<TGearingFRC>(f);
    g.Vectors = {z, c.e2};
    g.GearRatio = c.ratio;
    g.ExternalGearing = c.external;
    const std::string what = std::string(c.ratio) + (c.external ? " external" : " internal");
    EXPECT_EQ(f.Complete(), c.complete) << what;
    EXPECT_NEAR(g.Radii[0], c.r1, 1e-12) << what;
    EXPECT_NEAR(g.Radii[1], c.r2, 1e-12) << what;
    if (c.complete) {
      // the centre distance from the pitch radii, and their ratio
      const double d = c.external ? g.Radii[0] + g.Radii[1] : std::fabs(g.Radii[0] - g.Radii[1]);
      EXPECT_NEAR(d, 0.3, 1e-12) << what;
      EXPECT_NEAR(g.Radii[0] / g.Radii[1], std::stod(c.ratio), 1e-12) << what;
      EXPECT_TRUE(SpecialForceInfoOf(&f).Complete);
    }
  }
}

TEST_F(SpecialForces, GearChecksAndMeshGeometry) {
  TQWMBSObject m(nullptr);
  TSpecialFrc& f = AddForce(m, sfrcGearing, "G");
  auto& g = Data<TGearingFRC>(f);
  g.Vectors = {TVector3{0.0, 0.0, 1.0}, TVector3{0.0, 0.0, 0.0}};
  g.GearRatio = "0";
  TProblemList problems;
  f.Verify(problems, "G", &f);
  EXPECT_EQ(Texts(problems), (std::vector<std::string>{Err("G", 237), Err("G", 238)}));
  // body 2 turned by 90 degrees about z: the mesh directions in the body frames
  g.Vectors[1] = {0.0, 0.0, 1.0};
  g.GearRatio = "2";
  auto* b = dynamic_cast<TBody*>(m.BodyList[1]);
  const Eigen::Matrix3d rz = Eigen::AngleAxisd(kPi / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) b->Orientation(i, j) = rz(i - 1, j - 1);
  ASSERT_TRUE(f.Complete());
  ASSERT_TRUE(g.InitMeshGeometry());
  EXPECT_TRUE(g.Plane);
  EXPECT_NEAR(g.Radii[0], 0.2, 1e-12);
  // gear 1 points along +x to the mesh point, gear 2 along -x (global)
  const Eigen::Vector3d u2 = rz * Eigen::Vector3d(g.ro2c.x, g.ro2c.y, g.ro2c.z);
  EXPECT_NEAR(g.ro1c.x, 1.0, 1e-12);
  EXPECT_NEAR(u2.x(), -1.0, 1e-12);
  EXPECT_NEAR(u2.y(), 0.0, 1e-12);
}

TEST_F(SpecialForces, ChainStrands) {
  struct TCase {
    const char *r1, *r2;
    TVector3 position2;
    double alpha;
  };
  const TCase cases[] = {
      {"0.1", "0.1", {0.3, 0.0, 0.0}, 0.0},
      {"0.2", "0.1", {0.3, 0.0, 0.0}, std::asin(0.1 / 0.3)},
      {"0.2", "0.1", {0.0, 0.0, 0.0}, 0.0},      // shared origin: no division by zero
      {"0.9", "0.1", {0.3, 0.0, 0.0}, kPi / 2},  // radii apart more than the centres: no NaN
  };
  for (const TCase& c : cases) {
    TQWMBSObject m(nullptr);
    TSpecialFrc& f = AddForce(m, sfrcChainGear);
    dynamic_cast<TBody*>(m.BodyList[1])->Position = c.position2;
    auto& ch = Data<TChainGearFrc>(f);
    ch.Vectors[0] = {0.0, 0.0, 1.0};
    ch.GearRatio = c.r1;
    ch.Clearance = c.r2;
    f.RefreshNumeric();
    EXPECT_NEAR(ch.Alpha, c.alpha, 1e-12) << c.r1;
    EXPECT_FALSE(std::isnan(ch.eF1.x)) << c.r1;
    if (c.position2.x == 0) continue;
    // both strands lean by the same angle on either side of the centre line
    EXPECT_NEAR(static_cast<double>(Vec3Dot(ch.eF1, ch.LocalEX)), std::cos(c.alpha), 1e-12);
    EXPECT_NEAR(static_cast<double>(Vec3Dot(ch.eF2, ch.LocalEX)), std::cos(c.alpha), 1e-12);
    // the completeness test leaves the sprocket radii
    f.Complete();
    EXPECT_EQ(ch.Radii[0], std::stod(c.r1));
    EXPECT_EQ(ch.Radii[1], std::stod(c.r2));
  }
}

// ---------------------------------------------------------------- combined friction and cam

TEST_F(SpecialForces, ComboFrictionTextAndChecks) {
  TQWMBSObject m(nullptr);
  TSpecialFrc& f = AddForce(m, sfrcComboFriction, "C");
  auto& c = Data<TComboFriction>(f);
  TProblemList problems;
  f.Verify(problems, "C", &f);
  EXPECT_EQ(Texts(problems), std::vector<std::string>{Err("C", 253)});
  // flat without a fictitious body: no clearance written
  c.Flat = true;
  c.ClearancePresented = true;
  c.ScalarForce->SetForceType(sftLinear);
  std::string text = Text(f);
  EXPECT_NE(text.find("clearance=false; "), std::string::npos) << text;
  EXPECT_EQ(text.find("dxmin"), std::string::npos);
  EXPECT_EQ(text.find("point2body"), std::string::npos);
  c.ContactPointSecondBody = false;
  EXPECT_NE(Text(f).find("point2body=false; "), std::string::npos);
  // directions that are not perpendicular; normalized by the check
  c.Normal[1] = {0.0, 0.7, 0.7};
  problems.clear();
  f.Verify(problems, "C", &f);
  EXPECT_EQ(Texts(problems), std::vector<std::string>{Err("C", 209)});
  EXPECT_NEAR(c.Normal[1].y, std::sqrt(0.5), 1e-12);
  // the normal distance of the points, and -1 without body 2
  f.SetPointExpression(2, 3, "0.25");
  EXPECT_NEAR(c.CurrentNormalDistance(), 0.25, 1e-12);
  f.SetBody2(nullptr);
  EXPECT_EQ(c.CurrentNormalDistance(), -1.0);
}

TEST_F(SpecialForces, ComboFrictionLawFromTypeAndBlock) {
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString("with body1; name=\"A\";\r\nwith body2; name=\"B\";\r\n"
                               "with sfrc1; name=\"C\"; type=combofriction; bd1=\"A\"; bd2=\"B\";\r\n"
                               "  frctype=linear; ffr=0.4;\r\n"
                               "with scalarforce; name=\"C\"; type=linear;\r\n"));
  auto& f = *dynamic_cast<TSpecialFrc*>(m.SFrcList[0]);
  auto& c = Data<TComboFriction>(f);
  EXPECT_EQ(c.f, "0.4");
  EXPECT_EQ(c.ScalarForce->GetForceType(), sftLinear);
  EXPECT_EQ(c.Normal[0].z, 0.0);  // the type statement zeroes the normals
  TNamedList laws;
  f.AddScalarFrc(laws);
  ASSERT_EQ(laws.size(), 1u);
  EXPECT_EQ(laws[0].Text, f.GetFullName() + ".force");
}

TEST_F(SpecialForces, CamFrameAgainstEigen) {
  auto frame = [](const Eigen::Vector3d& n, double degrees) {
    // the rotation that takes x onto the cam normal, then the cam angle about it
    Eigen::Matrix3d a = Eigen::Quaterniond::FromTwoVectors(Eigen::Vector3d::UnitX(), n).toRotationMatrix();
    const Eigen::Matrix3d t = Eigen::AngleAxisd(degrees * kPi / 180, n.normalized()).toRotationMatrix();
    return Eigen::Matrix3d(t * a);
  };
  TQWMBSObject m(nullptr);
  TSpecialFrc& f = AddForce(m, sfrcCam);
  auto& c = Data<TCamForce>(f);
  struct TCase {
    Eigen::Vector3d n;
    double degrees;
  };
  const TCase cases[] = {{{1, 0, 0}, 0}, {{0, 0, 1}, 90}, {{0, 1, 1}, 25}, {{1, 2, -1}, -40}};
  for (const TCase& k : cases) {
    c.Normal[0] = {k.n.x(), k.n.y(), k.n.z()};
    c.SetCamAngle(k.degrees);
    const Eigen::Matrix3d e = frame(k.n.normalized(), k.degrees);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_NEAR(c.A01Cam(i, j), e(i - 1, j - 1), 1e-12) << k.degrees;
  }
  // a normal along -x turns about y by pi
  c.Normal[0] = {-1.0, 0.0, 0.0};
  c.SetCamAngle(0);
  EXPECT_NEAR(c.A01Cam(1, 1), -1.0, 1e-12);
  EXPECT_NEAR(c.A01Cam(2, 2), 1.0, 1e-12);
  EXPECT_NEAR(c.A01Cam(3, 3), -1.0, 1e-12);
}

TEST_F(SpecialForces, CamFlagsAndChecks) {
  TQWMBSObject m(nullptr);
  TSpecialFrc& f = AddForce(m, sfrcCam, "K");
  auto& c = Data<TCamForce>(f);
  int32_t error = 0;
  EXPECT_TRUE(c.ReadParameter("rolling", "True", error));
  EXPECT_FALSE(c.RollingType);
  EXPECT_TRUE(c.ReadParameter("unilateral", "TRUE", error));
  EXPECT_TRUE(c.Unilateral);
  EXPECT_TRUE(c.ReadParameter("profile", "{not a contour}", error));
  EXPECT_EQ(error, 13);
  // no profile element chosen: written with index -1, message 211
  TProblemList problems;
  f.Verify(problems, "K", &f);
  EXPECT_EQ(Texts(problems), std::vector<std::string>{Err("K", 211)});
  EXPECT_NE(Text(f).find("gofrombody=true; profileindex=-1; "), std::string::npos);
}

// ---------------------------------------------------------------- drawn directions

// both bodies turned and moved; every kind draws the direction of an end at
// that end's point, the combined friction's end 2 at point 2 projected onto
// the normal line through point 1
TEST_F(SpecialForces, NormalImagesOfTheDataKinds) {
  TQWMBSObject m(nullptr);
  const Eigen::Matrix3d R1 = Eigen::AngleAxisd(kPi / 6, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  const Eigen::Matrix3d R2 = Eigen::AngleAxisd(-0.4, Eigen::Vector3d(1, 1, 0).normalized()).toRotationMatrix();
  const Eigen::Vector3d r1(1, 2, 3), r2(-0.5, 0.2, 0.7), p1(0.1, -0.2, 0.3), p2(0.4, 0.1, -0.1);
  auto E = [](const TVector3& v) { return Eigen::Vector3d(v.x, v.y, v.z); };
  auto place = [&](TSpecialFrc& f) {
    TBody* bodies[2] = {f.GetBody1(), f.GetBody2()};
    const Eigen::Matrix3d* R[2] = {&R1, &R2};
    const Eigen::Vector3d* r[2] = {&r1, &r2};
    for (int k = 0; k < 2; ++k) {
      bodies[k]->Position = {(*r[k]).x(), (*r[k]).y(), (*r[k]).z()};
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) bodies[k]->Orientation(i, j) = (*R[k])(i - 1, j - 1);
    }
    f.nAttachmentPoints[0] = {p1.x(), p1.y(), p1.z()};
    f.nAttachmentPoints[1] = {p2.x(), p2.y(), p2.z()};
  };
  auto expect = [&](TAVector* v, const Eigen::Vector3d& position, const Eigen::Vector3d& direction, int32_t colour,
                    const std::string& what) {
    ASSERT_NE(v, nullptr) << what;
    EXPECT_LT((E(v->Position) - position).norm(), 1e-13) << what;
    EXPECT_LT((E(v->Vector) - direction).norm(), 1e-13) << what;
    EXPECT_EQ(v->fColor, colour) << what;
    EXPECT_TRUE(v->Visible) << what;
  };
  const int32_t red = 0x0000FF, blue = 0xFF0000, navy = 0x800000;
  const Eigen::Vector3d a1(0, 0, 2), a2(0, 3, 4);  // axes as stored (not unit)

  TSpecialFrc& g = AddForce(m, sfrcGearing, "G");
  place(g);
  auto& gear = Data<TGearingFRC>(g);
  gear.Vectors = {TVector3{a1.x(), a1.y(), a1.z()}, TVector3{a2.x(), a2.y(), a2.z()}};
  expect(gear.GetNormalImage(1), r1 + R1 * p1, R1 * a1, red, "gear 1");
  expect(gear.GetNormalImage(2), r2 + R2 * p2, R2 * a2, red, "gear 2");
  EXPECT_EQ(gear.GetNormalImage(3), nullptr);

  TSpecialFrc& k = AddForce(m, sfrcRack, "R");
  auto& rack = Data<TRackPinionForce>(k);
  rack.Vectors = gear.Vectors;
  place(k);
  expect(rack.GetNormalImage(1), r1 + R1 * p1, R1 * a1, red, "rack 1");
  expect(rack.GetNormalImage(2), r2 + R2 * p2, R2 * a2, navy, "rack 2");

  TSpecialFrc& c = AddForce(m, sfrcCam, "C");
  auto& cam = Data<TCamForce>(c);
  cam.Normal = gear.Vectors;
  place(c);
  expect(cam.GetNormalImage(1), r1 + R1 * p1, R1 * a1.normalized(), red, "cam 1");
  expect(cam.GetNormalImage(2), r2 + R2 * p2, R2 * a2.normalized(), blue, "cam 2");

  TSpecialFrc& fr = AddForce(m, sfrcComboFriction, "F");
  auto& combo = Data<TComboFriction>(fr);
  combo.Normal = gear.Vectors;
  place(fr);
  const Eigen::Vector3d n1 = a1.normalized(), P1 = r1 + R1 * p1, P2 = r2 + R2 * p2;
  const Eigen::Vector3d foot2 = r1 + R1 * (p1 + n1 * n1.dot(R1.transpose() * (P2 - P1)));
  expect(combo.GetNormalImage(1), P1, R1 * n1, red, "friction 1");
  expect(combo.GetNormalImage(2), foot2, R1 * a2.normalized(), blue, "friction 2");
  // the foot lies on the normal line through point 1, level with point 2
  EXPECT_NEAR((R1 * n1).dot(E(combo.GetNormalImage(2)->Position) - P2), 0.0, 1e-13);
  combo.FirstBodySC = false;  // the normals in body 2's frame
  expect(combo.GetNormalImage(1), P1, R2 * n1, red, "friction 1 in frame 2");
  combo.Normal[0] = {0.0, 0.0, 0.0};
  EXPECT_EQ(combo.GetNormalImage(1), nullptr);

  // body 2 the external body: no direction of end 2, except for the combined
  // friction, whose foot then projects the stored point offset
  for (TSpecialFrc* f : {&g, &k, &c, &fr}) f->fbody2 = ExternalBody.get();
  EXPECT_EQ(gear.GetNormalImage(2), nullptr);
  EXPECT_EQ(rack.GetNormalImage(2), nullptr);
  EXPECT_EQ(cam.GetNormalImage(2), nullptr);
  ASSERT_NE(gear.GetNormalImage(1), nullptr);
  combo.Normal[0] = {a1.x(), a1.y(), a1.z()};
  expect(combo.GetNormalImage(2), r1 + R1 * (p1 + n1 * n1.dot(p2 - p1)), R1 * a2.normalized(), blue,
         "friction 2 external");
  // without body 1 nothing is drawn
  fr.fbody1 = nullptr;
  EXPECT_EQ(combo.GetNormalImage(1), nullptr);
  c.fbody1 = nullptr;
  EXPECT_EQ(cam.GetNormalImage(1), nullptr);
}

// ---------------------------------------------------------------- coil spring

TEST_F(SpecialForces, CoilStiffnessOfTheBeamModel) {
  struct TCase {
    double E, mu, d, R, n;
  };
  const TCase cases[] = {{2e11, 0.3, 0.05, 0.15, 10}, {2.1e11, 0.28, 0.012, 0.04, 6.5}, {8e10, 0.35, 0.003, 0.01, 12}};
  for (const TCase& k : cases) {
    TQWMBSObject m(nullptr);
    TSpecialFrc& f = AddForce(m, sfrcSpring);
    auto& s = Data<TSpringFrc>(f);
    s.E = FloatToStrGeneral(k.E, 17);
    s.Mu = FloatToStrGeneral(k.mu, 17);
    s.diameter = FloatToStrGeneral(k.d, 17);
    s.Radius = FloatToStrGeneral(k.R, 17);
    s.NumOfCoil = FloatToStrGeneral(k.n, 17);
    s.SetHeight("0.3");
    // the textbook coil: axial G d^4 / (8 D^3 n), torsion E d^4 / (64 D n)
    const double G = k.E / (2 * (1 + k.mu)), D = 2 * k.R;
    const double axial = G * std::pow(k.d, 4) / (8 * D * D * D * k.n);
    const double torsion = k.E * std::pow(k.d, 4) / (64 * D * k.n);
    EXPECT_NEAR(s.SCl, axial, 1e-9 * axial);
    EXPECT_NEAR(s.SCa, torsion, 1e-9 * torsion);
    EXPECT_GT(s.SCs, 0);
    EXPECT_GT(s.SCPhi, 0);
    // the texts hold the values with six digits
    EXPECT_NEAR(std::stod(s.Cl), axial, 1e-5 * axial);
  }
  TQWMBSObject m(nullptr);
  TSpringFrc& s = Data<TSpringFrc>(AddForce(m, sfrcSpring));
  EXPECT_NEAR(s.SCl, 222578, 1.0);  // the default coil
  // zero coil data take the defaults: 0 coils count as 5
  s.NumOfCoil = "0";
  s.Refresh();
  EXPECT_NEAR(s.SCl, 222578 * 10 / 5.0, 2.0);
  // a preload along the axis gives the free height
  s.NumOfCoil = "10";
  s.Force0[2] = "1000";
  s.Refresh();
  EXPECT_NEAR(s.sZ0, 1000 / s.SCl, 1e-12);
  EXPECT_NEAR(s.sHeight0, 1 + 1000 / s.SCl, 1e-12);
}

TEST_F(SpecialForces, SpringAxisHeightAndModelKeys) {
  TQWMBSObject m(nullptr);
  TSpecialFrc& f = AddForce(m, sfrcSpring, "S");
  auto& s = Data<TSpringFrc>(f);
  f.SetPointExpression(1, 3, "0.2");
  int32_t error = 0;
  ASSERT_TRUE(s.ReadParameter("iaxis", "-5", error));
  ASSERT_TRUE(s.ReadParameter("height", "0.5", error));
  EXPECT_EQ(s.fElementAxis, 5);
  EXPECT_EQ(s.GetAttachmentPoint21(3), "0.2-(0.5)");
  EXPECT_NEAR(s.nAttachmentPoints21.z, -0.3, 1e-12);
  EXPECT_NEAR(s.ElementVector.z, -1.0, 1e-12);
  ASSERT_TRUE(s.ReadParameter("iaxis", "0", error));
  EXPECT_EQ(s.GetAttachmentPoint21(1), "+(0.5)");  // evaluates to the height
  EXPECT_NEAR(s.nAttachmentPoints21.x, 0.5, 1e-12);
  EXPECT_EQ(error, 0);
  // model keys
  EXPECT_TRUE(s.ReadParameter("stype", "linear", error));
  EXPECT_FALSE(s.IsBeamModel());
  EXPECT_TRUE(s.ReadParameter("stype", "krettek", error));
  EXPECT_FALSE(s.IsBeamModel());
  EXPECT_FALSE(s.ReadParameter("stype", "coil", error));
  // an experimental spring without stiffness texts: warning 802, no division by zero
  s.Cs = s.Cl = s.CPhi = "";
  s.Force0[0] = "10";
  s.Refresh();
  EXPECT_EQ(s.sZ0, 0.0);
  TProblemList problems;
  f.Verify(problems, "S", &f);
  EXPECT_EQ(Texts(problems), std::vector<std::string>{Warn("S", 802)});
  // the experimental beam keeps the stiffnesses the user gave
  s.Cl = "1000";
  s.Ca = "50";
  s.Refresh();
  s.ComputeByEquivalentBeam(0.5);
  EXPECT_EQ(s.SCl, 1000.0);
  EXPECT_EQ(s.SCa, 50.0);
  EXPECT_FALSE(std::isnan(s.SCs));
  // a beam spring writes its coil, not the stiffnesses
  EXPECT_TRUE(s.ReadParameter("stype", "beam", error));
  s.Refresh();
  const std::string text = Text(f);
  EXPECT_NE(text.find("stype=beam; Radius=0.15; Height=0.5; iaxis=0; E=2e+11; Mu=0.3; diameter=0.05; NumOfCoil=10; "),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("cl="), std::string::npos);
}

// ---------------------------------------------------------------- bushing

TEST_F(SpecialForces, BushingParameterForms) {
  TQWMBSObject m(nullptr);
  TSpecialFrc& f = AddForce(m, sfrcBushing, "B");
  auto& b = Data<TBushingForce>(f);
  const std::string text = Text(f);
  EXPECT_NE(text.find("  parameters=1.0e7,1.0e7,1.0e7,1.0e5,1.0e5,1.0e5,1.0e4,1.0e4,1.0e4,1.0e3,1.0e3,1.0e3,,,,,,,,,,,,;"),
            std::string::npos)
      << text;
  EXPECT_EQ(b.DataCount(), 24);
  EXPECT_EQ(b.GetParameterName(0), "CX");
  EXPECT_EQ(b.GetParameterName(23), "d_az");
  EXPECT_EQ(b.GetParameterName(24), "");
  // a short list is padded with "0"
  int32_t error = 0;
  ASSERT_TRUE(b.ReadParameter("parameters", "1,2", error));
  EXPECT_EQ(b.GetParameterExpression(0), "1");
  EXPECT_EQ(b.GetParameterExpression(1), "2");
  for (int32_t i = 2; i < 24; ++i) EXPECT_EQ(b.GetParameterExpression(i), "0") << i;
  // the nonlinear kind starts at the dampings
  b.SetBushingType(btPoints);
  EXPECT_EQ(b.DataCount(), 18);
  EXPECT_EQ(b.GetParameterName(0), "DX");
  b.BushingParameters[6] = "55";
  EXPECT_EQ(b.GetParameterExpression(0), "55");
  b.SetBushingType(btGeneral);
  EXPECT_EQ(b.GetParameterName(0), "");
  // the default curves have the slopes of the default stiffnesses
  for (size_t k = 0; k < 6; ++k) {
    ASSERT_EQ(b.StiffnessCurves[k]->Count(), 5);
    const TCurve* last = b.StiffnessCurves[k]->GetCurve(4);
    EXPECT_NEAR(last->Y() / last->X(), k < 3 ? 1e7 : 1e5, 1e-3) << k;
  }
}

TEST_F(SpecialForces, BushingOldFormAndPositions) {
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString("with body1; name=\"A\";\r\nwith body2; name=\"B\";\r\n"
                               "with sfrc1; name=\"B\"; type=bushing; bd1=\"A\"; bd2=\"B\";\r\n"
                               "  blocked=1 0 1 1 1 1;\r\n  parameters=10,1,20,2,30,3,40,4,50,5,60,6;\r\n"
                               "  position=7;\r\n  p1x=0.5;\r\n"));
  auto& f = *dynamic_cast<TSpecialFrc*>(m.SFrcList[0]);
  auto& b = Data<TBushingForce>(f);
  EXPECT_TRUE(b.OldStyle);
  EXPECT_EQ(b.BushingParameters[0], "10");
  EXPECT_EQ(b.BushingParameters[6], "1");
  EXPECT_EQ(b.BushingParameters[1], "0");  // CY blocked
  EXPECT_EQ(b.BushingParameters[7], "0");
  EXPECT_EQ(b.BushingParameters[2], "30");
  EXPECT_EQ(b.BushingParameters[11], "6");
  EXPECT_EQ(b.PosIndex, 1);
  EXPECT_EQ(b.sPosition[0]->ro1(1), "0.5");
}

TEST_F(SpecialForces, BushingGeneralLawsInOrder) {
  std::string text =
      "with body1; name=\"A\";\r\nwith body2; name=\"B\";\r\n"
      "with sfrc1; name=\"B\"; type=bushing; bd1=\"A\"; bd2=\"B\";\r\n  bushing_type=general;\r\n";
  // more blocks than components: the seventh is read and dropped
  for (int32_t k = 0; k < 7; ++k) text += "with scalarforce; name=\"B\"; type=" + std::string(k % 2 ? "none" : "linear") + ";\r\n";
  text += "with body3; name=\"C\";\r\n";
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString(text));
  EXPECT_EQ(m.BodyList.Count(), 3);
  auto& b = Data<TBushingForce>(*dynamic_cast<TSpecialFrc*>(m.SFrcList[0]));
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(b.GeneralForces[k]->GetForceType(), k % 2 ? sftNone : sftLinear) << k;
  EXPECT_EQ(b.ForceIndex, 6);
}

TEST_F(SpecialForces, BushingFrameTwoFollowsFrameOne) {
  TQWMBSObject m(nullptr);
  TSpecialFrc& f = AddForce(m, sfrcBushing);
  auto& b = Data<TBushingForce>(f);
  auto* b2 = dynamic_cast<TBody*>(m.BodyList[1]);
  b2->Position0 = {0.3, 0.0, 0.0};
  const Eigen::Matrix3d r = Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) b2->Orientation0(i, j) = r(i - 1, j - 1);
  int32_t error = 0;
  b.sPosition[0]->ReadParameter("ro1x", "0.1", error);
  b.sPosition[0]->ReadParameter("ro1z", "0.2", error);
  f.SetAutoDetection(true);
  b.RefreshNumeric();
  // both frames describe the same place in the initial configuration
  const Eigen::Vector3d p2(b.sPosition[1]->GetPosition().x, b.sPosition[1]->GetPosition().y,
                           b.sPosition[1]->GetPosition().z);
  const Eigen::Vector3d g = Eigen::Vector3d(0.3, 0, 0) + r * p2;
  EXPECT_NEAR(g.x(), 0.1, 1e-9);
  EXPECT_NEAR(g.y(), 0.0, 1e-9);
  EXPECT_NEAR(g.z(), 0.2, 1e-9);
}


// ---------------------------------------------------------------- gear components

class GearComponent : public SpecialForces {
 protected:
  // a two-gear component as the library gives it: gear bodies A and B on
  // rotational joints, a gear pair, and the identifiers that size the gears
  void Build(TQWMBSObject& m, int32_t z1, int32_t z2) {
    m.ObjectDragType = odtGears2;
    m.GearsCompCount = 2;
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, double>>{{"gear1_z", z1},    {"gear2_z", z2},    {"gear1_w", 0.05},
                                                     {"gear2_w", 0.04},  {"gear1_wi", 0.02}, {"gear1_w2", 0.03},
                                                     {"gear1_r", 1},     {"gear2_r", 1},     {"gear1_r2", 1},
                                                     {"gear2_r2", 1},    {"gear1_ri", 1},    {"gear2_ri", 1},
                                                     {"gear1_ri2", 1},   {"gear2_ri2", 1},   {"gear1_th", 1},
                                                     {"gear2_th", 1}})
      m.IdentifierList->AddIdentifier(name, value, true, posLast, "");
    TSpecialFrc& f = AddForce(m, sfrcGearing, "pair");
    for (int32_t k = 0; k < 2; ++k) {
      TJoint& j = test::AddLink<TJoint>(m, m.JointList, "J" + std::to_string(k + 1), BaseBody.get(),
                                        dynamic_cast<TBody*>(m.BodyList[k]));
      j.SetElementType(jkRotat);
    }
    gear = &Data<TGearingFRC>(f);
    gear->PointsDistance = 0.3;
  }
  double Ident(TQWMBSObject& m, const std::string& name) { return m.IdentifierList->FindByName(name)->GetValue(); }
  double ConstA(TQWMBSObject& m) { return dynamic_cast<T1dofJoint*>(dynamic_cast<TJoint*>(m.JointList[0])->JointData.get())->ConstA; }
  TGearingFRC* gear = nullptr;
};

TEST_F(GearComponent, PitchRadiiAndToothPhasing) {
  struct TCase {
    int32_t z1, z2;
    double turn;  // half a tooth pitch of gear 1, or none
  };
  const TCase cases[] = {{20, 40, 9.0}, {21, 40, 180.0 / 21}, {21, 41, 0.0}, {30, 30, 6.0}};
  for (const TCase& c : cases) {
    TQWMBSObject m(nullptr);
    Build(m, c.z1, c.z2);
    const double before = ConstA(m);
    gear->CorrectFromDrop();
    const std::string what = std::to_string(c.z1) + "/" + std::to_string(c.z2);
    // involute gears of one module m on a centre distance a: r = m z / 2, a = r1 + r2
    const double module = 2 * 0.3 / (c.z1 + c.z2);
    const double r1 = module * c.z1 / 2, r2 = module * c.z2 / 2;
    EXPECT_NEAR(Ident(m, "gear1_r"), r1, 1e-12) << what;
    EXPECT_NEAR(Ident(m, "gear2_r"), r2, 1e-12) << what;
    EXPECT_NEAR(Ident(m, "gear1_r") + Ident(m, "gear2_r"), 0.3, 1e-12) << what;
    EXPECT_NEAR(Ident(m, "gear1_r2"), 0.75 * r1, 1e-12) << what;
    EXPECT_NEAR(Ident(m, "gear1_ri"), 0.15 * r1, 1e-12) << what;
    EXPECT_NEAR(Ident(m, "gear1_ri2"), 0.25 * r1, 1e-12) << what;
    EXPECT_NEAR(Ident(m, "gear1_th"), r1 / 10, 1e-12) << what;
    EXPECT_NEAR(Ident(m, "gear2_th"), r1 / 10, 1e-12) << what;
    EXPECT_EQ(gear->GearRatio, what);
    EXPECT_EQ(gear->GearComponentIndex[0], 1);
    EXPECT_EQ(gear->GearComponentIndex[1], 2);
    EXPECT_NEAR(ConstA(m) - before, c.turn, 1e-12) << what;
  }
}

TEST_F(GearComponent, MassesAndEditedIdentifiers) {
  TQWMBSObject m(nullptr);
  Build(m, 20, 40);
  // the user changed gear2_r2 and gear1_r after loading: the first survives,
  // the pitch radius is always rewritten
  for (const char* name : {"gear2_r2", "gear1_r"}) {
    TIdentifier* i = m.IdentifierList->FindByName(name);
    i->OldName = name;
    i->OldValue = 1;
    i->SetValue(0.3);
  }
  gear->CorrectFromDrop();
  EXPECT_EQ(Ident(m, "gear2_r2"), 0.3);
  EXPECT_NEAR(Ident(m, "gear1_r"), 0.1, 1e-12);
  // hollow steel cylinders: m = rho pi (a^2 - b^2) w, Jx = m (a^2 + b^2) / 2
  auto cylinder = [](double w, double a, double b, double& mass, double& jx, double& jt) {
    const double mc = 7800 * kPi * std::fabs(a * a - b * b) * w;
    mass += mc;
    jx += mc * (a * a + b * b) / 2;
    jt += mc * w * w / 12 + mc * (a * a + b * b) / 4;
  };
  double m1 = 0, jx1 = 0, jt1 = 0, m2 = 0, jx2 = 0, jt2 = 0;
  cylinder(0.05, 0.1, 0.075, m1, jx1, jt1);
  cylinder(0.02, 0.075, 0.025, m1, jx1, jt1);
  cylinder(0.03, 0.015, 0.025, m1, jx1, jt1);
  // gear 2's outer radius is the edited 0.3, larger than its pitch radius 0.2
  cylinder(0.04, 0.2, 0.3, m2, jx2, jt2);
  auto* a = dynamic_cast<TBody*>(m.BodyList[0]);
  auto* b = dynamic_cast<TBody*>(m.BodyList[1]);
  EXPECT_NEAR(std::stod(a->GetMassBody()), m1, 1e-5 * m1);
  EXPECT_NEAR(std::stod(a->GetIXBody()), jx1, 1e-5 * jx1);
  EXPECT_NEAR(std::stod(a->GetIYBody()), jt1, 1e-5 * jt1);
  EXPECT_EQ(a->GetIZBody(), a->GetIYBody());
  EXPECT_NEAR(std::stod(b->GetMassBody()), m2, 1e-5 * m2);
  EXPECT_NEAR(std::stod(b->GetIXBody()), jx2, 1e-5 * jx2);
}

TEST_F(GearComponent, RenamedIdentifiersAreFoundByTheirOldNames) {
  TQWMBSObject m(nullptr);
  Build(m, 20, 40);
  m.GearsCompCount = 4;
  // the drop renames gear1_ and gear2_ after the component numbers 5 and 6
  m.CorrectIdentsBeforeDrop();
  EXPECT_EQ(m.IdentifierList->FindByName("gear1_r"), nullptr);
  ASSERT_NE(m.IdentifierList->FindByName("Gear5_r"), nullptr);
  m.RefreshFromDropWithNewIdents();
  EXPECT_NEAR(Ident(m, "Gear5_r"), 0.1, 1e-12);
  EXPECT_NEAR(Ident(m, "Gear6_r"), 0.2, 1e-12);
  EXPECT_NEAR(Ident(m, "Gear5_r2"), 0.075, 1e-12);
  EXPECT_EQ(gear->GearComponentIndex[0], 5);
  EXPECT_EQ(gear->GearComponentIndex[1], 6);
}

TEST_F(GearComponent, UndefinedCasesWriteNothing) {
  // internal gearing whose ratio gives no radii, and zero tooth counts
  for (int32_t variant = 0; variant < 2; ++variant) {
    TQWMBSObject m(nullptr);
    Build(m, variant == 0 ? 20 : 0, 40);
    gear->ExternalGearing = variant != 0;
    gear->CorrectFromDrop();
    for (const char* name : {"gear1_r", "gear2_r", "gear1_th", "gear2_th", "gear1_r2"})
      EXPECT_EQ(Ident(m, name), 1.0) << variant << " " << name;
    EXPECT_EQ(gear->GearRatio, "1");
  }
}

TEST_F(GearComponent, DropPlacesTheGearsOnThePicks) {
  TQWMBSObject m(nullptr);
  Build(m, 20, 40);
  TQWMBSObject target(nullptr);
  TQW3DPoint p2(&target);
  p2.SetFromNumeric({1.3, 2.0, 0.5});
  gear->ComputeFromDrop(nullptr, &p2);
  EXPECT_EQ(dynamic_cast<TBody*>(m.BodyList[1])->Position.x, 1.3);
  // without a first pick gear 1 stays at body A's origin with its x axis as
  // the gear axis: the centre distance is taken across that axis
  EXPECT_NEAR(gear->PointsDistance, std::hypot(2.0, 0.5), 1e-12);
}

TEST_F(SpecialForces, CadGearsDroppedOnAGearPair) {
  TQWMBSObject m(nullptr);
  TSpecialFrc& f = AddForce(m, sfrcGearing);
  auto& gear = Data<TGearingFRC>(f);
  auto* a = dynamic_cast<TBody*>(m.BodyList[0]);
  auto* b = dynamic_cast<TBody*>(m.BodyList[1]);
  f.EventsCount = 0;
  f.SetBody2(nullptr);
  std::vector<std::string> said;
  f.SetonSendInfo([&said](const std::string& t) { said.push_back(t); });
  // a gear without a body of its part changes nothing
  EXPECT_EQ(f.DropCadGear(nullptr, {0, 0, 0}, {0, 0, 1}, 0.05, 20), 1);
  EXPECT_EQ(f.EventsCount, 0);
  // the first gear: body 1, its centre, radius, teeth and axis
  EXPECT_EQ(f.DropCadGear(a, {0.01, 0.02, 0.03}, {0, 0, 2}, 0.05, 20), 0);
  EXPECT_EQ(f.GetBody1(), a);
  EXPECT_EQ(f.GetPointExpression(1, 2), "0.02");
  EXPECT_EQ(gear.Vectors[0].z, 1.0);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], "  OK: " + GetResText(671) + " A");
  // the second gear on the same body is refused; the pair still waits for it
  said.clear();
  EXPECT_EQ(f.DropCadGear(a, {0, 0, 0}, {0, 0, 1}, 0.1, 40), 1);
  EXPECT_EQ(f.EventsCount, 1);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "Error: " + GetResText(244));
  // on body B (0.3 along x) with its axis the other way and its centre off the plane of gear 1
  EXPECT_EQ(f.DropCadGear(b, {-0.15, 0.0, 0.2}, {0, 0, -1}, 0.1, 40), 2);
  EXPECT_EQ(f.EventsCount, 2);
  EXPECT_EQ(gear.GearRatio, "0.5");
  EXPECT_EQ(gear.Vectors[1].z, 1.0);
  EXPECT_EQ(gear.ZGear[1], 40);
  EXPECT_EQ(gear.Radii[1], 0.1);
  // moved along its axis into the plane of gear 1's centre
  EXPECT_NEAR(f.nAttachmentPoints[1].z, 0.03, 1e-15);
  EXPECT_NEAR(f.nAttachmentPoints[1].x, -0.15, 1e-15);
  // the ratio of the radii when the tooth counts are missing
  TSpecialFrc& g = AddForce(m, sfrcGearing, "T");
  g.EventsCount = 0;
  g.DropCadGear(a, {0, 0, 0}, {1, 0, 0}, 0.03, 0);
  g.DropCadGear(b, {0, 0, 0}, {0, 1, 0}, 0.07, 0);
  EXPECT_EQ(Data<TGearingFRC>(g).GearRatio, "0.42857");
  // another kind is not a gear pair
  TSpecialFrc& r = AddForce(m, sfrcRack, "R");
  EXPECT_EQ(r.DropCadGear(a, {0, 0, 0}, {0, 0, 1}, 0.05, 20), 1);
}

}  // namespace
}  // namespace qw
