// The ADAMS/View command file after the data file: geometry on the parts'
// markers, attributes, shell files, and the property files of bushings,
// dampers and stops found in the shared folders. The decks of the fixtures
// come without command files, so the files here are small ones in the
// command language's published syntax.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>
#include <initializer_list>
#include <memory>
#include <string>

#include "cad/adams_import.h"
#include "foundation/vector3.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/asc.h"
#include "graphics/kinds/bar.h"
#include "graphics/kinds/cylinder.h"
#include "graphics/kinds/polygon.h"
#include "graphics/kinds/profiled.h"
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
  // The joiner goes in only once s holds text, so the last argument never ends in "&": "a", "b"
  // gives "a", two spaces and "&", then "b" on an indented line, and one closing newline.
  for (const char* p : parts) s += (s.empty() ? "" : "  &\n   ") + std::string(p);
  return s + "\n";
}

// Each test gets its own importer and temporary folder, because the framework builds a new fixture
// object per test. Settings such as DeckFolder and SharedDirs are put on im before Import runs;
// the model is then reached through im, so a test finishes with one model before it replaces im.
class AdamsCommandFile : public ModelRunTest {
 protected:
  TQWMBSObject& Import(const std::string& data, const std::string& cmd) {
    std::string error;
    EXPECT_FALSE(im->Import(data, cmd, error).empty()) << error;
    return *im->QWObject;
  }
  // A body refers to its image by index into the model's GOList. The cast gives null when the
  // entry is no TGraphicObject, so the tests check the result before using it.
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
  // Body 0 is the ground and body 1 is part_2, in the order of the PART statements of kData.
  TGraphicObject* go = Image(m, 1);
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->GetName(), "part_2");
  ASSERT_EQ(go->GEList.Count(), 3);  // the block on a marker that is not there is dropped
  // The outline was written fourth but sits at index 2: the dropped block leaves no gap in the
  // list.
  auto* outline = dynamic_cast<TGraphicElement*>(go->GEList[2])->Inp<IPolyRec>();
  ASSERT_NE(outline, nullptr);
  ASSERT_EQ(outline->PointCount, 2);
  // Points counts from 0 and coordinates from 1, so this is the y of marker_4, taken from QP = 0,
  // 0.3, 0.
  EXPECT_EQ(outline->Points[1]->GetCoordExpression(2), "0.3");
  auto* cyl = dynamic_cast<TGraphicElement*>(go->GEList[0]);
  ASSERT_NE(cyl, nullptr);
  ASSERT_NE(cyl->Inp<ICylRec>(), nullptr);
  // Dimensions stay texts: the argument goes in parentheses and is multiplied by the length
  // factor, 1 here because kData has no UNITS statement. The parentheses keep a signed or compound
  // argument whole.
  EXPECT_EQ(cyl->Inp<ICylRec>()->h, "(-100)*1");
  EXPECT_EQ(cyl->Inp<ICylRec>()->r1, "(0.5)*1");
  EXPECT_EQ(cyl->ElementPosition->ro2(3), "-100");
  EXPECT_TRUE(cyl->Hide);
  // The part asks for red and the cylinder for RED, so these two lines fix the resulting colour,
  // not which of the two commands set it.
  EXPECT_EQ(cyl->Material.Diffuse.r, 1.0f);
  EXPECT_EQ(cyl->Material.Diffuse.g, 0.0f);
  auto* box = dynamic_cast<TGraphicElement*>(go->GEList[1]);
  ASSERT_NE(box->Inp<IBarRec>(), nullptr);
  EXPECT_EQ(box->Inp<IBarRec>()->box(1), "10");
  // The command places a corner of the block on the marker, while the element is centred in x and
  // y. The shift is therefore half of each side: 5 of 10 here, 10 of 20 below.
  EXPECT_EQ(box->ElementPosition->ro1(1), "5");
  EXPECT_EQ(box->ElementPosition->ro1(2), "10");
  // No geometry names a marker of the ground, so that body keeps -1, the index for no image.
  EXPECT_EQ(m.BodyList[0]->fGoIndex, -1);
}

TEST_F(AdamsCommandFile, BlockInMillimetresAndShellFan) {
  // The second line announces 5 vertices and 2 faces. "bad line" stands where the fifth vertex
  // belongs and still uses up its place, so the faces after it are read as faces. The first face
  // has four corners; the second names a vertex beyond the five.
  test::WriteFile(dir.File("part.shl"), "Version 1\n5 2 1.0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\nbad line\n4 1 2 3 4\n3 1 2 9\n");
  // UNITS goes in front of the shared deck, so the same numbers now count as millimetres. The
  // pointer to the built file name lives until this whole statement ends, and Cmd has copied the
  // text by then.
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
  // In z the element starts at its base rather than its centre, so a corner on the marker needs no
  // shift there.
  EXPECT_EQ(box->ElementPosition->ro1(3), "0");
  auto* shell = dynamic_cast<TGraphicElement*>(go->GEList[1])->Inp<IASCRec>();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->PointCount, 5);
  // The two faces both come from the quad 1 2 3 4, cut as a fan from its first corner: 1 2 3 and 1
  // 3 4. The next checks tell the two triangles apart.
  ASSERT_EQ(shell->FaceCount, 2);  // the face naming vertex 9 of 5 is left out
  EXPECT_EQ(shell->Faces[0](2), 2);
  EXPECT_EQ(shell->Faces[1](2), 3);
  EXPECT_EQ(shell->Faces[1](3), 4);
}

// the element's mesh in the frame of its part: the kind's generator run on a
// copy without a model (so in the element's own frame), then placed by the
// element's orientation and the numbers of its position texts
std::vector<TVector3> PartFrameVertices(TGraphicElement& ge, double& volume) {
  TGraphicElement e(nullptr);
  e.SetGrElementType(ge.fGrElementType);
  e.InpElemAssign(ge.inpelem.get());
  e.GetDataGraphElem(true);
  const DsplRec& m = *e.datelem;
  // the enclosed volume by the divergence theorem over fans of the faces
  volume = 0;
  // Each triangle of the fan adds the signed volume of the tetrahedron it forms with the origin.
  // The parts outside the solid cancel only if the mesh is closed and its faces are wound alike. A
  // loop of fewer than three points adds nothing.
  auto loop = [&](const std::vector<TVector3>& p) {
    for (size_t k = 1; k + 1 < p.size(); ++k) {
      TVector3 c;
      Vec3Cross(p[k], p[k + 1], c);
      volume += Vec3Dot(p[0], c) / 6;
    }
  };
  for (const DpolyRec& f : m.apoly.v) {
    if (f.seite == 0) continue;
    std::vector<TVector3> p;
    if (f.PolyOptions & poTesselator) {
      // For these faces d_apntp holds pairs of offset and count, one pair per loop, and d_npntp
      // counts the loops. For the plain faces further down, d_npntp counts corners instead. The
      // loop stops at whichever runs out first.
      for (int32_t j = 1; 2 * j <= f.d_apntp.Count() && j <= f.d_npntp; ++j) {
        const int32_t offset = f.d_apntp(2 * j - 1), count = f.d_apntp(2 * j);
        p.clear();
        // A negative count means the loop is walked backwards, which turns its winding and so the
        // sign of its volume. Offset 4 with count 3 reads vertices 5, 6, 7; with count -3 it reads
        // 7, 6, 5.
        for (int32_t k = 1; k <= std::abs(count); ++k)
          p.push_back(m.apnt(count > 0 ? offset + k : offset + std::abs(count) + 1 - k));
        loop(p);
      }
      continue;
    }
    // The entries may carry a sign; only the magnitude is the vertex number, counted from 1.
    for (int32_t k = 1; k <= f.d_npntp; ++k) p.push_back(m.apnt(std::abs(f.d_apntp(k))));
    loop(p);
  }
  // The sign of the sum tells only which way the faces are wound, so it is dropped.
  volume = std::fabs(volume);
  const TMatrix3& R = ge.ElementPosition->fOrientation;
  // std::stod stops at the first character that does not belong to a number and throws if there is
  // none. The position texts must therefore be plain numbers: "0.3-20*0.001" would be read as 0.3.
  const TVector3 t{std::stod(ge.ElementPosition->ro1(1)), std::stod(ge.ElementPosition->ro1(2)),
                   std::stod(ge.ElementPosition->ro1(3))};
  std::vector<TVector3> out;
  for (int32_t k = 1; k <= m.npnt; ++k) {
    TVector3 v;
    // Turn first, then shift: the position is given in the part's frame, not in the element's
    // turned one.
    Mat3MulVec(R, m.apnt(k), false, v);
    out.push_back({v.x + t.x, v.y + t.y, v.z + t.z});
  }
  return out;
}

// a point of the part in the frame of a marker
TVector3 InMarker(const TQW3dOrientedPoint& mk, const TVector3& p) {
  // This undoes the marker's placement in reverse order: the origin is taken off first, then the
  // transposed matrix turns the vector back, the transpose of a rotation being its inverse.
  const TVector3 d{p.x - mk.NumericValue.x, p.y - mk.NumericValue.y, p.z - mk.NumericValue.z};
  TVector3 v;
  Mat3MulVec(mk.Orientation, d, true, v);
  return v;
}

TEST_F(AdamsCommandFile, ShellFileNamedRelativelyIsReadFromTheDecksFolder) {
  // the deck's own shell (a square) beside it, another of the same name (a
  // triangle) in the working folder
  std::filesystem::create_directories(dir.File("deck/shapes"));
  std::filesystem::create_directories(dir.File("work/shapes"));
  // The two files differ in size so that the counts show which one was read: the square gives 4
  // points and 2 triangles, the triangle in the working folder 3 points and 1. Neither has a
  // version line, unlike the file of the previous test.
  test::WriteFile(dir.File("deck/shapes/wheel.shl"), "4 1 1.0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 1 2 3 4\n");
  test::WriteFile(dir.File("work/shapes/wheel.shl"), "3 1 1.0\n0 0 0\n1 0 0\n1 1 0\n3 1 2 3\n");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.File("work"));
  // The working folder belongs to the whole process. The destructor puts it back even when an
  // ASSERT leaves the test early, and does so before the fixture's temporary folder is destroyed.
  struct TBack {
    std::filesystem::path p;
    ~TBack() { std::filesystem::current_path(p); }
  } back{before};
  im->DeckFolder = dir.File("deck");
  // The command names the file with a backslash, and it still has to be found in the folder shapes
  // on systems that separate with a slash.
  TQWMBSObject& m = Import(kData, "!\n" + Cmd({"geometry create shape shell", "shell_name = .model_1.part_2.s",
                                                 "reference_marker = .model_1.part_2.marker_3",
                                                 "file_name = \"shapes\\wheel.shl\""}));
  TGraphicObject* go = Image(m, 1);
  ASSERT_NE(go, nullptr);
  ASSERT_EQ(go->GEList.Count(), 1);
  auto* shell = dynamic_cast<TGraphicElement*>(go->GEList[0])->Inp<IASCRec>();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->PointCount, 4);
  EXPECT_EQ(shell->FaceCount, 2);
  // without a deck folder a relative name is not read from the working folder
  im = std::make_unique<adams::TAdamsImport>();
  // The working folder is still "work", where shapes/wheel.shl exists, so an empty mesh here shows
  // that this folder was not tried.
  TQWMBSObject& m2 = Import(kData, "!\n" + Cmd({"geometry create shape shell", "shell_name = .model_1.part_2.s",
                                                  "reference_marker = .model_1.part_2.marker_3",
                                                  "file_name = \"shapes/wheel.shl\""}));
  TGraphicObject* go2 = Image(m2, 1);
  ASSERT_NE(go2, nullptr);
  // A shell whose file is not found still becomes an element, with no points, and the log names
  // the file.
  auto* none = dynamic_cast<TGraphicElement*>(go2->GEList[0])->Inp<IASCRec>();
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->PointCount, 0);
  ASSERT_FALSE(im->Log.empty());
  EXPECT_NE(im->Log.back().find("shapes/wheel.shl"), std::string::npos) << im->Log.back();
}

TEST_F(AdamsCommandFile, ExtrusionAndRevolutionAreTheSolidsOfTheirProfiles) {
  // a marker away from the part's origin and turned, and lengths in millimetres
  std::string data = std::string("UNITS/, LENGTH = MM\n") + kData +
                     "! adams_view_name='marker_5'\nMARKER/5, PART = 2, QP = 100, 200, 300, REULER = 90D, 30D, 0D\n";
  // Both profiles repeat their first point at the end to close the outline. The extrusion's
  // profile lies at z = 100 and is drawn out by 500, which gives z from 0.1 to 0.6 m in the
  // marker's frame.
  TQWMBSObject& m = Import(
      data, "!\n" +
                Cmd({"geometry create shape extrusion", "extrusion_name = .model_1.part_2.ext_1",
                     "reference_marker = .model_1.part_2.marker_5",
                     "points_for_profile = 0, 0, 100, 400, 0, 100, 400, 200, 100, 0, 200, 100, 0, 0, 100",
                     "length_along_z_axis = 500"}) +
                Cmd({"geometry create shape revolution", "revolution_name = .model_1.part_2.rev_1",
                     "reference_marker = .model_1.part_2.marker_5", "angle_extent = 360.0", "number_of_sides = 36",
                     "points_for_profile = 100, 0, 0, 300, 0, 0, 300, 0, 500, 100, 0, 500, 100, 0, 0"}));
  TGraphicObject* go = Image(m, 1);
  ASSERT_NE(go, nullptr);
  ASSERT_EQ(go->GEList.Count(), 2);
  TQW3dOrientedPoint* mk = im->FindMarkerByName(".model_1.part_2.marker_5");
  ASSERT_NE(mk, nullptr);
  const double tol = 1e-9;
  {
    SCOPED_TRACE("extrusion");
    auto* ext = dynamic_cast<TGraphicElement*>(go->GEList[0]);
    ASSERT_NE(ext->Inp<IprfRec>(), nullptr);
    double volume = 0;
    const std::vector<TVector3> v = PartFrameVertices(*ext, volume);
    ASSERT_FALSE(v.empty());
    // the box 0.4 x 0.2 on the marker's x-y plane from z 0.1 to 0.6
    EXPECT_NEAR(volume, 0.4 * 0.2 * 0.5, 1e-9);
    // The bounds start inverted, so the first vertex sets both of them. Measuring in the marker's
    // frame makes the box parallel to the axes, although the marker itself is turned in the part.
    TVector3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (const TVector3& p : v) {
      const TVector3 l = InMarker(*mk, p);
      lo = {std::min(lo.x, l.x), std::min(lo.y, l.y), std::min(lo.z, l.z)};
      hi = {std::max(hi.x, l.x), std::max(hi.y, l.y), std::max(hi.z, l.z)};
    }
    EXPECT_NEAR(lo.x, 0, tol);
    EXPECT_NEAR(hi.x, 0.4, tol);
    EXPECT_NEAR(lo.y, 0, tol);
    EXPECT_NEAR(hi.y, 0.2, tol);
    EXPECT_NEAR(lo.z, 0.1, tol);
    EXPECT_NEAR(hi.z, 0.6, tol);
  }
  {
    SCOPED_TRACE("revolution");
    auto* rev = dynamic_cast<TGraphicElement*>(go->GEList[1]);
    ASSERT_NE(rev->Inp<IprfRec>(), nullptr);
    // The 36 sides of the command are doubled to 72; the mesh then has one sector less, the 71
    // used below.
    EXPECT_EQ(rev->Inp<IprfRec>()->AxisDiscret, 72);
    double volume = 0;
    const std::vector<TVector3> v = PartFrameVertices(*rev, volume);
    ASSERT_FALSE(v.empty());
    // a tube about the marker's z axis: radii 0.1 and 0.3, from z 0 to 0.5,
    // its rings polygons of 71 sectors
    const int32_t n = 71;
    // A regular polygon of n corners on radius r has the area n/2 * sin(2 pi / n) * r^2. The tube
    // comes to about 0.12550, against 0.12566 for a truly round one, a gap far wider than the
    // tolerance.
    const double polygon = n / 2.0 * std::sin(2 * std::numbers::pi / n) * (0.3 * 0.3 - 0.1 * 0.1) * 0.5;
    EXPECT_NEAR(volume, polygon, 1e-6);
    double rmin = 1e9, rmax = 0, zmin = 1e9, zmax = -1e9;
    for (const TVector3& p : v) {
      const TVector3 l = InMarker(*mk, p);
      // All vertices lie on the rings, so the smallest distance from the axis is the inner radius
      // itself; the flat sides between them come closer but are not measured.
      rmin = std::min(rmin, std::hypot(l.x, l.y));
      rmax = std::max(rmax, std::hypot(l.x, l.y));
      zmin = std::min(zmin, l.z);
      zmax = std::max(zmax, l.z);
    }
    EXPECT_NEAR(rmin, 0.1, 1e-6);
    EXPECT_NEAR(rmax, 0.3, 1e-6);
    EXPECT_NEAR(zmin, 0, tol);
    EXPECT_NEAR(zmax, 0.5, tol);
  }
  // the model text keeps both solids with their profiles and placements
  TQWMBSObject again(nullptr);
  // Saving and reading back must keep enough of each solid to build the same mesh, so the volumes
  // are compared rather than the texts of the profiles.
  again.ReadFromString(m.SaveToString());
  ASSERT_EQ(again.BodyList.Count(), 2);
  auto* back = dynamic_cast<TGraphicObject*>(again.GOList.GetItem(again.BodyList[1]->fGoIndex));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GEList.Count(), 2);
  for (int32_t k = 0; k < 2; ++k) {
    auto* before = dynamic_cast<TGraphicElement*>(go->GEList[k]);
    auto* after = dynamic_cast<TGraphicElement*>(back->GEList[k]);
    ASSERT_NE(after->Inp<IprfRec>(), nullptr);
    double v1 = 0, v2 = 0;
    PartFrameVertices(*before, v1);
    PartFrameVertices(*after, v2);
    EXPECT_NEAR(v1, v2, 1e-9) << k;
    EXPECT_EQ(after->ElementPosition->ro1(2), before->ElementPosition->ro1(2));
  }
}

TEST_F(AdamsCommandFile, PropertyFilesAreFoundInTheCheckedSharedFolders) {
  namespace fs = std::filesystem;
  fs::create_directories(dir.File("a"));
  fs::create_directories(dir.File("b/deep"));
  fs::create_directories(dir.File("c"));
  // The file lies in a subfolder of b, while the command asks for x/y/soft.dpr: the search goes by
  // the file name alone and descends into subfolders.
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
  // The flag says whether a folder is checked. The unchecked c comes first and holds its own
  // soft.dpr, and the checked a is empty, so the search has to pass over both to reach b.
  im->SharedDirs = {{dir.File("c"), false}, {dir.File("a"), true}, {dir.File("b"), true}};
  std::string data = std::string("UNITS/, LENGTH = MM\n") + kData;
  // With the deck in millimetres the markers must be 300 apart to keep the 0.3 m length. The 14 is
  // the length of the replaced text; replace throws if kData no longer contains it.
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
  // The damper's curve is turned about the origin and keeps ascending x: the file's last point (1,
  // 200) becomes the first (-1, -200), and (-1, -100) becomes the last (1, 100).
  EXPECT_EQ(damper->Curve->GetCurve(0)->Y(), -200.0);
  EXPECT_EQ(damper->Curve->GetCurve(2)->X(), 1.0);
  EXPECT_EQ(damper->Curve->GetCurve(2)->Y(), 100.0);
  EXPECT_TRUE(damper->CompressionPositive);
  auto* stop = dynamic_cast<TBFrcImpact*>(dynamic_cast<TBFrc*>(m.BFrcList[1])->BFrcData());
  ASSERT_NE(stop, nullptr);
  // 5000 N at 10 mm is 5000 / 0.01 = 500000 N/m.
  EXPECT_EQ(stop->cStiff, "500000");
  EXPECT_TRUE(stop->BumpStop);
  // With the distance type "clearance" the stop begins 20 mm short of the marker distance. The
  // text stays an expression worth 0.28 m.
  EXPECT_EQ(stop->L0, "0.3-20*0.001");
  EXPECT_EQ(stop->cDiss, "");
  auto* bush = dynamic_cast<TBushingForce*>(dynamic_cast<TSpecialFrc*>(m.SFrcList[0])->SFrcData.get());
  ASSERT_NE(bush, nullptr);
  EXPECT_EQ(bush->fBushingType, btPoints);
  EXPECT_EQ(bush->BushingParameters[6], "2000");  // N s/mm in N s/m
  // Entry 6 is FX and entry 11 is TZ. One N mm s per degree is 0.001 N m s divided by pi/180,
  // about 0.0573 per radian.
  EXPECT_NEAR(std::stod(bush->BushingParameters[11]), 1e-3 / 0.017453292519943295, 1e-12);
  ASSERT_TRUE(bush->StiffnessCurves[0]);
  // Only the deflection is converted, 1 mm to 0.001 m; the force is already in newtons.
  EXPECT_EQ(bush->StiffnessCurves[0]->GetCurve(1)->X(), 0.001);
  EXPECT_EQ(bush->StiffnessCurves[0]->GetCurve(1)->Y(), 10.0);
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
