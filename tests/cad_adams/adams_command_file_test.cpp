// The ADAMS/View command file after the data file: geometry on the parts'
// markers, attributes, shell files, and the property files of bushings,
// dampers and stops found in the shared folders. The decks of the fixtures
// come without command files, so the files here are small ones in the
// command language's published syntax.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "cad/adams_import.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/asc.h"
#include "graphics/kinds/bar.h"
#include "graphics/kinds/cylinder.h"
#include "graphics/kinds/polygon.h"
#include "model/bodies/points.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/mbs_object.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

// a model "model_1": the ground, part_2 with the markers marker_3 (origin)
// and marker_4, a spring and a stop 0.3 m long, a bushing
const char* const kData =
    "ADAMS/View model name: MODEL_1\n!\nPART/1, GROUND\n! adams_view_name='ground_m'\nMARKER/1, PART = 1\n"
    "! adams_view_name='PART_2'\nPART/2, MASS = 1\n! adams_view_name='marker_3'\nMARKER/3, PART = 2\n"
    "! adams_view_name='marker_4'\nMARKER/4, PART = 2, QP = 0, 0.3, 0\n"
    "! adams_view_name='damper_1'\nSPRINGDAMPER/1, TRANSLATIONAL, I = 4, J = 3, K = 1\n"
    "! adams_view_name='stop_1'\nSPRINGDAMPER/2, TRANSLATIONAL, I = 4, J = 3, K = 1\n"
    "! adams_view_name='bush_1'\nBUSHING/1, I = 4, J = 3\n";

// a command as ADAMS/View writes it: one argument a line, joined by "&"
std::string Cmd(std::initializer_list<const char*> parts) {
  std::string s;
  for (const char* p : parts) s += (s.empty() ? "" : "  &\n   ") + std::string(p);
  return s + "\n";
}

class AdamsCommandFile : public ModelRunTest {
 protected:
  TQWMBSObject& Import(const std::string& data, const std::string& cmd) {
    std::string error;
    EXPECT_FALSE(im->Import(data, cmd, error).empty()) << error;
    return *im->QWObject;
  }
  TGraphicObject* Image(TQWMBSObject& m, int32_t body) {
    TBody* b = m.BodyList[body];
    return dynamic_cast<TGraphicObject*>(m.GOList.GetItem(b->fGoIndex));
  }
  std::unique_ptr<adams::TAdamsImport> im = std::make_unique<adams::TAdamsImport>();
  test::TempDir dir{"qwadams"};
};

TEST_F(AdamsCommandFile, GeometryJoinsTheImageOfTheMarkersPart) {
  TQWMBSObject& m = Import(
      kData,
      "! the first line is never read\n" +
          Cmd({"part attributes", "part_name = .model_1.part_2", "color = red"}) +
          Cmd({"geometry create shape cylinder", "cylinder_name = .model_1.part_2.cyl_1",
               "center_marker = .model_1.part_2.marker_3", "length = -100", "radius = 0.5"}) +
          Cmd({"geometry attributes", "geometry_name = .model_1.part_2.cyl_1", "color = RED", "visibility = off"}) +
          Cmd({"geometry create shape block", "block_name = .model_1.part_2.box_1",
               "corner_marker = .model_1.part_2.marker_3", "diag_corner_coords = 10, 20, 30"}) +
          Cmd({"geometry create shape block", "block_name = .model_1.part_2.box_2",
               "corner_marker = .model_1.part_9.marker_3"}) +
          Cmd({"geometry create curve outline", "outline_name = .model_1.part_2.o",
               "marker_name = .model_1.part_2.marker_3, .model_1.part_2.marker_4"}));
  TGraphicObject* go = Image(m, 1);
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->GetName(), "part_2");
  ASSERT_EQ(go->GEList.Count(), 3);  // the block on a marker that is not there is dropped
  auto* outline = dynamic_cast<TGraphicElement*>(go->GEList[2])->Inp<IPolyRec>();
  ASSERT_NE(outline, nullptr);
  ASSERT_EQ(outline->PointCount, 2);
  EXPECT_EQ(outline->Points[1]->GetCoordExpression(2), "0.3");
  auto* cyl = dynamic_cast<TGraphicElement*>(go->GEList[0]);
  ASSERT_NE(cyl, nullptr);
  ASSERT_NE(cyl->Inp<ICylRec>(), nullptr);
  EXPECT_EQ(cyl->Inp<ICylRec>()->h, "(-100)*1");
  EXPECT_EQ(cyl->Inp<ICylRec>()->r1, "(0.5)*1");
  EXPECT_EQ(cyl->ElementPosition->ro2(3), "-100");
  EXPECT_TRUE(cyl->Hide);
  EXPECT_EQ(cyl->Material.Diffuse.r, 1.0f);
  EXPECT_EQ(cyl->Material.Diffuse.g, 0.0f);
  auto* box = dynamic_cast<TGraphicElement*>(go->GEList[1]);
  ASSERT_NE(box->Inp<IBarRec>(), nullptr);
  EXPECT_EQ(box->Inp<IBarRec>()->box(1), "10");
  EXPECT_EQ(box->ElementPosition->ro1(1), "5");
  EXPECT_EQ(box->ElementPosition->ro1(2), "10");
  EXPECT_EQ(m.BodyList[0]->fGoIndex, -1);
}

TEST_F(AdamsCommandFile, BlockInMillimetresAndShellFan) {
  test::WriteFile(dir.File("part.shl"), "Version 1\n5 2 1.0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\nbad line\n4 1 2 3 4\n3 1 2 9\n");
  TQWMBSObject& m = Import(std::string("UNITS/, LENGTH = MM\n") + kData,
                           "!\n" +
                               Cmd({"geometry create shape block", "block_name = .model_1.part_2.b",
                                    "corner_marker = .model_1.part_2.marker_3", "diag_corner_coords = 10, 20, 30"}) +
                               Cmd({"geometry create shape shell", "shell_name = .model_1.part_2.s",
                                    "reference_marker = .model_1.part_2.marker_3",
                                    ("file_name = \"" + dir.File("part.shl") + "\"").c_str()}));
  TGraphicObject* go = Image(m, 1);
  ASSERT_NE(go, nullptr);
  ASSERT_EQ(go->GEList.Count(), 2);
  auto* box = dynamic_cast<TGraphicElement*>(go->GEList[0]);
  EXPECT_EQ(box->Inp<IBarRec>()->box(1), "0.01");
  EXPECT_EQ(box->Inp<IBarRec>()->box(2), "0.02");
  EXPECT_EQ(box->Inp<IBarRec>()->box(3), "0.03");
  EXPECT_EQ(box->ElementPosition->ro1(1), "0.005");
  EXPECT_EQ(box->ElementPosition->ro1(2), "0.01");
  EXPECT_EQ(box->ElementPosition->ro1(3), "0");
  auto* shell = dynamic_cast<TGraphicElement*>(go->GEList[1])->Inp<IASCRec>();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->PointCount, 5);
  ASSERT_EQ(shell->FaceCount, 2);  // the face naming vertex 9 of 5 is left out
  EXPECT_EQ(shell->Faces[0](2), 2);
  EXPECT_EQ(shell->Faces[1](2), 3);
  EXPECT_EQ(shell->Faces[1](3), 4);
}

TEST_F(AdamsCommandFile, PropertyFilesAreFoundInTheCheckedSharedFolders) {
  namespace fs = std::filesystem;
  fs::create_directories(dir.File("a"));
  fs::create_directories(dir.File("b/deep"));
  fs::create_directories(dir.File("c"));
  test::WriteFile(dir.File("b/deep/soft.dpr"),
                  "$ damper\n[MDI_HEADER]\nFILE_TYPE = 'dpr'\n[UNITS]\nLENGTH = 'meter'\nFORCE = 'newton'\n"
                  "[CURVE]\n{ vel force }\n-1 -100\n0 0\n1 200\n");
  test::WriteFile(dir.File("b/stop.bum"),
                  "[UNITS]\nLENGTH = 'mm'\nFORCE = 'newton'\n[CURVE]\n{ defl force }\n0 0\n10 5000\n");
  // the same file in a folder that is not checked is not taken
  test::WriteFile(dir.File("c/soft.dpr"), "[CURVE]\n0 0\n1 1\n");
  test::WriteFile(dir.File("b/bush.bus"),
                  "[UNITS]\nLENGTH = 'mm'\nFORCE = 'newton'\nANGLE = 'degrees'\n[DAMPING]\nFX_DAMPING = 2\nTZ_DAMPING = 1\n"
                  "[FX_CURVE]\n{ x fx }\n-1 -10\n1 10\n");
  im->SharedDirs = {{dir.File("c"), false}, {dir.File("a"), true}, {dir.File("b"), true}};
  std::string data = std::string("UNITS/, LENGTH = MM\n") + kData;
  data.replace(data.find("QP = 0, 0.3, 0"), 14, "QP = 0, 300, 0");
  TQWMBSObject& m = Import(
      data,
      "!\n" +
          Cmd({"variable modify", "variable_name = .model_1.damper_1.property_file", "string_value = \"x/y/soft.dpr\""}) +
          Cmd({"variable modify", "variable_name = .model_1.stop_1.property_file", "string_value = \"stop.bum\""}) +
          Cmd({"variable modify", "variable_name = .model_1.stop_1.user_distance", "real_value = 20"}) +
          Cmd({"variable modify", "variable_name = .model_1.stop_1.distance_type", "string_value = \"clearance\""}) +
          Cmd({"variable modify", "variable_name = .model_1.bush_1.property_file", "string_value = \"BUSH.bus\""}));
  ASSERT_EQ(m.BFrcList.Count(), 2);
  auto* damper = dynamic_cast<TBFrcPoints*>(dynamic_cast<TBFrc*>(m.BFrcList[0])->BFrcData());
  ASSERT_NE(damper, nullptr);
  ASSERT_TRUE(damper->Curve);
  ASSERT_EQ(damper->Curve->Count(), 3);
  EXPECT_EQ(damper->Curve->GetCurve(0)->X(), -1.0);
  EXPECT_EQ(damper->Curve->GetCurve(0)->Y(), -200.0);
  EXPECT_EQ(damper->Curve->GetCurve(2)->X(), 1.0);
  EXPECT_EQ(damper->Curve->GetCurve(2)->Y(), 100.0);
  EXPECT_TRUE(damper->CompressionPositive);
  auto* stop = dynamic_cast<TBFrcImpact*>(dynamic_cast<TBFrc*>(m.BFrcList[1])->BFrcData());
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->cStiff, "500000");
  EXPECT_TRUE(stop->BumpStop);
  EXPECT_EQ(stop->L0, "0.3-20*0.001");
  EXPECT_EQ(stop->cDiss, "");
  auto* bush = dynamic_cast<TBushingForce*>(dynamic_cast<TSpecialFrc*>(m.SFrcList[0])->SFrcData.get());
  ASSERT_NE(bush, nullptr);
  EXPECT_EQ(bush->fBushingType, btPoints);
  EXPECT_EQ(bush->BushingParameters[6], "2000");  // N s/mm in N s/m
  EXPECT_NEAR(std::stod(bush->BushingParameters[11]), 1e-3 / 0.017453292519943295, 1e-12);
  ASSERT_TRUE(bush->StiffnessCurves[0]);
  EXPECT_EQ(bush->StiffnessCurves[0]->GetCurve(1)->X(), 0.001);
  EXPECT_EQ(bush->StiffnessCurves[0]->GetCurve(1)->Y(), 10.0);
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
