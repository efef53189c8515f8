// A cam whose profile is an element of its body's image: the element chosen
// among those that can serve as a profile, its section frame placed by the
// image and by the body (against Eigen), and a chosen element that is gone.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <memory>

#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "model/bodies/body.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/symbolic_position.h"

namespace qw {
namespace {

Eigen::Matrix3d E(const TMatrix3& m) {
  Eigen::Matrix3d r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i - 1, j - 1) = m(i, j);
  return r;
}
TMatrix3 Q(const Eigen::Matrix3d& m) {
  TMatrix3 r{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i, j) = m(i - 1, j - 1);
  return r;
}
Eigen::Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }

TEST(CamProfileFromImage, ElementFrameThroughImageAndBody) {
  // the image: a sphere (no profile), a bar and a cylinder; moved and turned
  TGraphicObject go(nullptr);
  for (int32_t kind : {ge::ELLIPSOID, ge::BAR, ge::CYLINDER}) {
    auto e = std::make_unique<TGraphicElement>(nullptr);
    e->SetGrElementType(kind);
    go.GEList.Add(std::move(e));
  }
  go.GEList[1]->Inp<IBarRec>()->box = {"2", "1", "0.4"};
  ICylRec& cyl = *go.GEList[2]->Inp<ICylRec>();
  cyl.r1 = cyl.r2 = "0.3";
  cyl.h = "0.6";
  go.GEList[2]->ElementPosition->ro1 = {"0.5", "-0.25", "0.125"};
  go.GEList[2]->ElementPosition->Refresh();
  const Eigen::Matrix3d G = Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, -2, 0.5).normalized()).toRotationMatrix();
  const Eigen::Vector3d g(0.1, 0.2, -0.3);
  go.sPosition->SetOrientation(Q(G));
  go.sPosition->SetPosition({g.x(), g.y(), g.z()});
  go.sPosition->Refresh();
  ASSERT_LT((E(go.goOrientation()) - G).norm(), 1e-12);

  TBody body(nullptr);
  body.BodyGO = &go;
  const Eigen::Matrix3d B = Eigen::AngleAxisd(-0.4, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  const Eigen::Vector3d b(1, 2, 3);
  body.Position = {b.x(), b.y(), b.z()};
  body.Orientation = Q(B);
  TSpecialFrc f(nullptr);
  f.fbody1 = &body;
  f.SetElementType(SpecialForceKindIndex(sfrcCam));
  auto& cam = *dynamic_cast<TCamForce*>(f.SFrcData.get());
  ASSERT_TRUE(cam.CamProfileFromBodyGo);

  // the cylinder is the second profile element: its section halfway up,
  // turned by -90 degrees about y, at its place in the image
  const Eigen::Matrix3d section = Eigen::AngleAxisd(-EIGEN_PI / 2, Eigen::Vector3d::UnitY()).toRotationMatrix();
  const Eigen::Vector3d local = Eigen::Vector3d(0.5, -0.25, 0.125) + Eigen::Vector3d(0, 0, 0.3);
  cam.SetProfileIndex(1);
  EXPECT_EQ(cam.GetProfileIndex(), 1);
  TVector3 p;
  TMatrix3 o;
  cam.ProfilePosition(p, o, false);
  EXPECT_LT((E(p) - (g + G * local)).norm(), 1e-12);
  EXPECT_LT((E(o) - G * section).norm(), 1e-12);
  cam.ProfilePosition(p, o, true);
  EXPECT_LT((E(p) - (b + B * (g + G * local))).norm(), 1e-12);
  EXPECT_LT((E(o) - B * G * section).norm(), 1e-12);

  // the bar is the first; a profile in the text keeps the cam's own frame
  cam.SetProfileIndex(0);
  cam.ProfilePosition(p, o, false);
  EXPECT_LT((E(p) - (g + G * Eigen::Vector3d(0, 0, 0.2))).norm(), 1e-12);
  cam.CamProfileFromBodyGo = false;
  f.nAttachmentPoints[0] = {0.4, 0.0, 0.0};
  cam.ProfilePosition(p, o, false);
  EXPECT_LT((E(p) - Eigen::Vector3d(0.4, 0, 0)).norm(), 1e-15);
  EXPECT_LT((E(o) - E(cam.A01Cam)).norm(), 1e-15);
  cam.CamProfileFromBodyGo = true;

  // an index past the profile elements (its element deleted) is cleared,
  // and the cam falls back to its own frame
  cam.SetProfileIndex(2);
  cam.ProfilePosition(p, o, false);
  EXPECT_LT((E(p) - Eigen::Vector3d(0.4, 0, 0)).norm(), 1e-15);
  EXPECT_EQ(cam.GetProfileIndex(), -1);
  EXPECT_EQ(cam.ProfileIndex, -1);
  // without an image nothing can be chosen
  cam.SetProfileIndex(0);
  body.BodyGO = nullptr;
  EXPECT_EQ(cam.GetProfileIndex(), -1);
  f.fbody1 = nullptr;
}

}  // namespace
}  // namespace qw
