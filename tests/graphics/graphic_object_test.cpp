// Images of a model: text form, older rotation keys, references to other
// images, picking, extents, mass properties, file forms and the scene grid.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "model/bodies/body.h"
#include "model/bodies/rigid_body_data.h"
#include "model/mbs_object.h"
#include "model/symbolic_position.h"
#include "tests/common/log_capture.h"
#include "tests/common/test_util.h"

namespace qw {
namespace {

// A model with helpers that build its images directly, without reading text. Images are numbered
// from 0 in the order of Add, and Include refers to them by that number, so the order of the Add
// calls in a test is part of its data.
struct Images {
  TQWMBSObject model{nullptr};
  // The model's list owns the image. The returned reference stays good as long as the image is in
  // that list, because only the pointer changes hands.
  TGraphicObject& Add(const std::string& name) {
    auto go = std::make_unique<TGraphicObject>(&model);
    go->SetName(name);
    TGraphicObject& ref = *go;
    // The list takes pointers to the base class, so ownership is released and wrapped again as
    // that type.
    model.GOList.Add(std::unique_ptr<TCustomGraphicObject>(go.release()));
    return ref;
  }
  // The kind is set before the element is handed over, so callers can use Inp on the result at
  // once. The link back to the image is set by hand, and the image's list then owns the element.
  static TGraphicElement& AddElement(TGraphicObject& go, int32_t kind) {
    auto e = std::make_unique<TGraphicElement>(go.fElOwner);
    e->SetGrElementType(kind);
    e->FGrObjectOwner = &go;
    TGraphicElement& ref = *e;
    go.GEList.Add(std::move(e));
    return ref;
  }
  // Adds an element that stands for another image. The index is not checked, so a test can point
  // to an image that does not exist yet, or to -1 for none.
  static void Include(TGraphicObject& go, int32_t index) {
    AddElement(go, ge::GO).Inp<IGORec>()->igo = index;
  }
};

// Collects the indices in element order. The callback gets each index by reference and could
// change it; here it only copies.
std::vector<int32_t> References(TGraphicObject& go) {
  std::vector<int32_t> r;
  go.ForEachGOReference([&](int32_t, int32_t& index) { r.push_back(index); });
  return r;
}

std::vector<std::string> SaveLines(TBasicElement& e) {
  std::vector<std::string> lines;
  e.Save(lines);
  return lines;
}

// TMatrix3 is indexed from 1 and Eigen from 0.
Eigen::Matrix3d ToEigen(const TMatrix3& m) {
  Eigen::Matrix3d r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m(i + 1, j + 1);
  return r;
}

TEST(GraphicObject, NewImageSavesHeaderNameAndPositionOnly) {
  Images w;
  // The name holds double quotes, which would end the quoted value early in the file. They are
  // saved as single quotes.
  TGraphicObject& go = w.Add("say \"hi\"");
  std::vector<std::string> expected = {"with go;", "  name=\"say 'hi'\";"};
  TSymbolicPosition fresh(&w.model);
  // The position lines of the expected text come from the position's own writer, not from fixed
  // strings. The image's angles are copied first so that both start from the same values; Save
  // then adds its lines after the two already there.
  for (int32_t i = 1; i <= 3; ++i) fresh.Angles(i) = go.sPosition->Angles(i);
  fresh.Save(expected);
  EXPECT_EQ(SaveLines(go), expected);
}

TEST(GraphicObject, StretchMaterialAndFileLinesWhenSet) {
  Images w;
  TGraphicObject& go = w.Add("g");
  go.goForBiLink = true;
  // The length is an expression: the text "2*3" is saved as it stands, while nGoLength holds the
  // value 6.
  go.SetGoLength("2*3");
  go.fUseContactMaterial = true;
  go.fContactMaterial = "steel";
  go.fPartFileName = "parts/a.stp";
  const std::vector<std::string> lines = SaveLines(go);
  const std::vector<std::string> want = {"  filename=\"parts/a.stp\";", "  goforbilink=true; length=2*3;",
                                         "  strtop=1; strbottom=0;", "  usecontactmaterial=true;",
                                         "  contactmaterial=steel;"};
  // Finds the first wanted line and then walks on line by line, so the five lines must follow each
  // other without a gap. The end is checked before each step because the block could stop early.
  auto at = std::find(lines.begin(), lines.end(), want[0]);
  ASSERT_NE(at, lines.end());
  for (size_t k = 0; k < want.size(); ++k, ++at) {
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*at, want[k]);
  }
  EXPECT_DOUBLE_EQ(go.nGoLength, 6.0);
}

// the older keys name one rotation each, in the reverse order
TEST(GraphicObject, OlderRotationKeys) {
  // Each case gives the statements in reading order and the state expected after the refreshes.
  // For "x then z" the slots are first filled as x, z, empty and then reversed to empty, z, x,
  // which gives the axes 0, 3, 1 with the angles 0, 45, 30. A single rotation has no order to
  // reverse, so it stays in the first slot and the flag stays off.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> stmts;
    std::vector<int32_t> axes;        // after the refreshes
    std::vector<std::string> angles;  // after the refreshes
    bool newPosType;
  };
  const std::vector<Case> cases = {
      {"x then z", {{"gorotx", "30"}, {"gorotz", "45"}}, {0, 3, 1}, {"0", "45", "30"}, true},
      {"rotation form keeps order", {{"gorotationx", "30"}, {"gorotationz", "45"}}, {1, 3, 0}, {"30", "45", "0"}, true},
      {"rest not within xyz", {{"gorotw", "30"}}, {0, 0, 0}, {"0", "0", "0"}, false},
      {"one rotation", {{"gorotz", "12.5"}}, {3, 0, 0}, {"12.5", "0", "0"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Images w;
    TGraphicObject& go = w.Add("g");
    // Slots that no statement fills are compared as text too, so they need a known "0" beforehand.
    for (int32_t i = 1; i <= 3; ++i) go.sPosition->Angles(i) = "0";
    for (const auto& [k, v] : c.stmts) {
      int32_t err = 0;
      // "gorotw" also counts as a known key and gives no error, although it sets no axis.
      EXPECT_TRUE(go.ReadParameter(k, v, err));
      EXPECT_EQ(err, 0);
    }
    // Refreshing twice shows that the reversal happens once. A second reversal would put x back in
    // front of z.
    go.Refresh();
    go.Refresh();
    for (int32_t i = 1; i <= 3; ++i) {
      EXPECT_EQ(go.sPosition->Axes(i), c.axes[i - 1]) << i;
      EXPECT_EQ(go.sPosition->Angles(i), c.angles[i - 1]) << i;
    }
    EXPECT_EQ(go.goNewPosType, c.newPosType);
  }
}

TEST(GraphicObject, OlderRotationsTurnLikeZThenX) {
  Images w;
  TGraphicObject& go = w.Add("g");
  int32_t err = 0;
  ASSERT_TRUE(go.ReadParameter("gorotx", "30", err));
  ASSERT_TRUE(go.ReadParameter("gorotz", "45", err));
  go.Refresh();
  // independent: Rz(45) Rx(30), each about the axes already turned
  const double a = 45 * M_PI / 180, b = 30 * M_PI / 180;
  const Eigen::Matrix3d want =
      (Eigen::AngleAxisd(a, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(b, Eigen::Vector3d::UnitX())).matrix();
  const Eigen::Matrix3d got = ToEigen(go.goOrientation());
  // Either the matrix or its transpose is accepted, so this check settles the rotation itself and
  // not whether it is stored by rows or by columns.
  EXPECT_TRUE(got.isApprox(want, 1e-12) || got.isApprox(want.transpose(), 1e-12)) << got;
  // the angle text keeps 10 significant digits
  ASSERT_TRUE(go.ReadParameter("gorotationy", "0.123456789012", err));
  // The first ten significant digits are 0.1234567890, and the final zero is not written.
  EXPECT_EQ(go.sPosition->Angles(3), "0.123456789");
}

// The return value says whether the key is known, not whether its value had an effect: "TRUE"
// returns true and leaves the flag off, while "mass" returns false.
TEST(GraphicObject, ShiftKeysAndUnknownKey) {
  Images w;
  TGraphicObject& go = w.Add("g");
  int32_t err = 0;
  EXPECT_TRUE(go.ReadParameter("goshift1", "1, 2, 3", err));
  EXPECT_TRUE(go.ReadParameter("goforbilink", "TRUE", err));
  EXPECT_FALSE(go.goForBiLink);  // exact text only
  EXPECT_FALSE(go.ReadParameter("mass", "1", err));
  // The shift is stored as text; the numbers in goPosition are there after the refresh.
  go.Refresh();
  EXPECT_DOUBLE_EQ(go.goPosition().x, 1.0);
  EXPECT_DOUBLE_EQ(go.goPosition().z, 3.0);
}

TEST(GraphicObject, RemoveGOReferenceRenumbers) {
  Images w;
  TGraphicObject& go = w.Add("g");
  for (int32_t r : {2, 3, 5, -1, 0}) Images::Include(go, r);
  go.RemoveGOReference(2);
  // A reference to the removed image becomes -1, higher ones drop by one and lower ones stay. So 2
  // becomes -1, 3 becomes 2, 5 becomes 4, and the -1 and 0 that were there before do not change.
  EXPECT_EQ(References(go), (std::vector<int32_t>{-1, 2, 4, -1, 0}));
}

TEST(GraphicObject, ReferenceHandlesAndRestore) {
  Images w;
  TGraphicObject& go = w.Add("g");
  go.fHandle = 7;
  Images::AddElement(go, ge::BAR);
  Images::Include(go, 4);
  Images::Include(go, 2);
  Images::Include(go, 2);
  std::vector<int32_t> h;
  go.GetGOReferenceHandle(2, h);
  // The handle combines the element's place, counted from 1, with the handle of the image: place 3
  // times 1000000 plus 7 is 3000007. The reference to image 4 in second place is left out because
  // only index 2 was asked for.
  EXPECT_EQ(h, (std::vector<int32_t>{3000007, 4000007}));
  // Turns the element at place 0, a bar until now, into a reference to image 5. The number of
  // elements stays 4.
  go.RestoreGoGe(5, 0);
  EXPECT_EQ(go.GEList[0]->GetGrElementType(), ge::GO);
  EXPECT_EQ(References(go), (std::vector<int32_t>{5, 4, 2, 2}));
  go.RestoreGoGe(1, 99);  // out of range: nothing
  EXPECT_EQ(go.GEList.Count(), 4);
}

TEST(GraphicObject, NearestPointOfEmptyImageIsPlacedFarPoint) {
  Images w;
  TGraphicObject& go = w.Add("g");
  go.sPosition->ro1 = CoorStr{{"1", "2", "3"}};
  go.sPosition->Axes(1) = 3;
  go.sPosition->Angles(1) = "90";
  go.Refresh();
  // With no elements there is no vertex to choose, so the search returns its starting point of
  // 1e20 in each direction, turned and shifted like any point of the image. Callers get a far
  // point here, not an error.
  const TVector3 q = go.GetNearestPoint(TVector3{0.0, 0.0, 0.0});
  TVector3 want;
  Mat3MulVec(go.goOrientation(), TVector3{1e20, 1e20, 1e20}, false, want);
  EXPECT_DOUBLE_EQ(q.x, want.x + 1);
  EXPECT_DOUBLE_EQ(q.y, want.y + 2);
  EXPECT_DOUBLE_EQ(q.z, want.z + 3);
  double a, b, c, d, e, f;
  // An empty image has no extents, which is told by the return value. Asking for a vertex gives
  // zero coordinates.
  EXPECT_FALSE(go.GetGabarites(a, b, c, d, e, f));
  EXPECT_EQ(go.GetVertex(1).x, 0.0);
}

TEST(GraphicObject, StdGridTable) {
  struct Case {
    int32_t k;
    TMatrix3 rows;
    TVector3 normal;
  };
  // The rows list the nine matrix entries row by row. The normal is a value of its own: in case 2
  // the third row is 0,-1,0 while the normal is 0,1,0, so neither can be worked out from the other
  // by one rule for the three cases.
  const std::vector<Case> cases = {
      {0, {{1, 0, 0, 0, 1, 0, 0, 0, 1}}, {0, 0, 1}},
      {1, {{0, 0, -1, 0, 1, 0, 1, 0, 0}}, {1, 0, 0}},
      {2, {{1, 0, 0, 0, 0, 1, 0, -1, 0}}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    TGrid g;
    // Starts away from the origin so that the reset of the point can be seen.
    g.Point = {5, 6, 7};
    g.SetStdGrid(c.k);
    EXPECT_EQ(g.GetStdGrid(), c.k);
    EXPECT_EQ(g.Point.x, 0.0);
    for (int32_t k = 0; k < 9; ++k) EXPECT_EQ(g.Orientation.m[k], c.rows.m[k]) << c.k;
    EXPECT_EQ(g.Normal.x, c.normal.x);
    EXPECT_EQ(g.Normal.y, c.normal.y);
    EXPECT_EQ(g.Normal.z, c.normal.z);
  }
  // any other value keeps orientation and normal
  TGrid g;
  g.SetStdGrid(1);
  // After grid 1 the value 7 matches no standard grid. The entry in row 1, column 3 is still the
  // -1 of grid 1.
  g.SetStdGrid(7);
  EXPECT_EQ(g.Normal.x, 1.0);
  EXPECT_EQ(g.Orientation(1, 3), -1.0);
}

// A includes B and B includes A: the walks end and say so once
// deleting an image from the model renumbers the references of every other
// image, the one right after it included
TEST(GraphicObject, ModelDeletionRenumbersEveryImage) {
  Images w;
  w.Add("A");
  TGraphicObject& b = w.Add("B");
  TGraphicObject& c = w.Add("C");
  TGraphicObject& d = w.Add("D");
  Images::Include(b, 2);
  Images::Include(b, 0);
  Images::Include(c, 3);
  Images::Include(d, 1);
  // Image A goes, so B, C and D move from 1, 2, 3 to 0, 1, 2. B's reference to C follows from 2 to
  // 1 and its reference to A becomes -1. The references b, c and d in this test stay usable
  // because the images themselves do not move.
  w.model.RemoveElement(0, etGO);
  ASSERT_EQ(w.model.GOList.Count(), 3);
  EXPECT_EQ(References(b), (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(References(c), (std::vector<int32_t>{2}));
  EXPECT_EQ(References(d), (std::vector<int32_t>{0}));
}

TEST(GraphicObject, CycleOfTwoImagesEndsWithMessage) {
  Images w;
  TGraphicObject& a = w.Add("A");
  TGraphicObject& b = w.Add("B");
  Images::Include(a, 1);
  Images::Include(b, 0);
  Images::AddElement(b, ge::BAR);
  // Has to exist before SetMaterial, since the message is given during that walk.
  test::LogCapture log;
  // Starts at A, which has no shape of its own. The colour must pass through the reference to B
  // and reach the bar there, while B's reference back to A must not start the walk again.
  a.SetMaterial(255, 0, 0, 255, 10, 0);
  int n = 0;
  for (const auto& l : log.lines)
    if (l.find("includes itself") != std::string::npos) ++n;
  EXPECT_EQ(n, 1);
  EXPECT_EQ(b.GEList[1]->DiffuseColor(), 255);
  auto copies = a.GetCopyIncuded();
  EXPECT_EQ(copies.size(), 1u);  // the bar of B once
  // The list begins with the starting image, so two entries mean that B was added once and A was
  // not added again.
  std::vector<TGraphicObject*> list{&a};
  a.GetRecursiveList(list);
  EXPECT_EQ(list.size(), 2u);
}

// X(0), P(1), Q(2) -> P, R(3) -> Q and S(4): R saved with what it includes,
// references counted from the first saved image
TEST(GraphicObject, SaveRecursiveOrdersAndRenumbers) {
  // X is there to make the numbers differ: without an unsaved image in front, the old and new
  // indices would be equal and the renumbering could not be seen.
  Images w;
  w.Add("X");
  TGraphicObject& p = w.Add("P");
  TGraphicObject& q = w.Add("Q");
  TGraphicObject& r = w.Add("R");
  w.Add("S");
  Images::AddElement(p, ge::BAR);
  Images::Include(q, 1);
  Images::Include(r, 2);
  Images::Include(r, 4);  // after every collected image: goes last

  std::vector<TGraphicObject*> list{&r};
  r.GetRecursiveList(list);
  std::vector<std::string> names;
  for (auto* g : list) names.push_back(g->GetName());
  // An included image comes before the one that includes it: Q needs P and R needs Q. X is not
  // reached and is missing.
  EXPECT_EQ(names, (std::vector<std::string>{"P", "Q", "R", "S"}));

  std::vector<std::string> lines;
  r.SaveRecursive(lines);
  std::vector<std::string> saved, igo;
  const std::regex nameRe("^  name=\"(.*)\";$"), igoRe("igo=(-?[0-9]+);");
  for (const auto& l : lines) {
    std::smatch m;
    if (std::regex_search(l, m, nameRe)) saved.push_back(m[1]);
    if (std::regex_search(l, m, igoRe)) igo.push_back(m[1]);
  }
  EXPECT_EQ(saved, names);
  // The first saved image had index 1, which is taken off each reference: Q's 1 becomes 0, and R's
  // 2 and 4 become 1 and 3. These are also the places in the saved order P, Q, R, S.
  EXPECT_EQ(igo, (std::vector<std::string>{"0", "1", "3"}));
  // the image's own references are back
  EXPECT_EQ(References(q), (std::vector<int32_t>{1}));
  // The renumbering is meant for the file only, so the model must hold the old numbers again once
  // the saving is done.
  EXPECT_EQ(References(r), (std::vector<int32_t>{2, 4}));
}

TEST(GraphicObject, SaveToFileIsAtomicAndReportsFailure) {
  Images w;
  TGraphicObject& go = w.Add("g");
  test::TempDir dir;
  EXPECT_TRUE(go.SaveToFile(dir.File("g.img")));
  EXPECT_EQ(test::ReadFile(dir.File("g.img")), JoinLinesCRLF(SaveLines(go)));
  // Opened after the successful save, so the captured lines belong to the failing one.
  test::LogCapture log;
  EXPECT_FALSE(go.SaveToFile(dir.File("missing/folder/g.img")));
  EXPECT_FALSE(log.lines.empty());
  EXPECT_TRUE(log.Has("missing/folder/g.img"));
}

TEST(GraphicObject, ReadFromFileForms) {
  test::TempDir dir;
  Images w;
  TGraphicObject& go = w.Add("old");
  // The bar is there so that a failed read which clears the image would be noticed.
  Images::AddElement(go, ge::BAR);

  // no file: false, nothing changed
  EXPECT_FALSE(go.ReadFromFile(dir.File("none.img")));
  EXPECT_EQ(go.GEList.Count(), 1);

  // a text of another form: false, nothing changed, a message
  test::WriteFile(dir.File("compact.txt"), "image 1\r\nbox 1 2 3\r\n");
  {
    // The capture lives only in this block, so it holds the messages of this one read.
    test::LogCapture log;
    EXPECT_FALSE(go.ReadFromFile(dir.File("compact.txt")));
    EXPECT_TRUE(log.Has("compact.txt"));
  }
  EXPECT_EQ(go.GetName(), "old");
  EXPECT_EQ(go.GEList.Count(), 1);

  // leading empty and "$" lines, then the block with its own header
  test::WriteFile(dir.File("a.img"), "\r\n$ written by hand\r\nwith go;\r\n  name=\"new\";\r\n  p1x=1;\r\n");
  EXPECT_TRUE(go.ReadFromFile(dir.File("a.img")));
  EXPECT_EQ(go.GetName(), "new");
  // A successful read replaces the image: the file has no elements, so the old bar is gone as
  // well.
  EXPECT_EQ(go.GEList.Count(), 0);
}

// a box image placed and turned against the parallel-axis closed form
TEST(GraphicObject, InertiaOfPlacedBox) {
  Images w;
  TGraphicObject& go = w.Add("box");
  TGraphicElement& bar = Images::AddElement(go, ge::BAR);
  bar.Inp<IBarRec>()->box = CoorStr{{"0.4", "0.2", "0.1"}};
  go.sPosition->ro1 = CoorStr{{"1", "-2", "0.5"}};
  go.sPosition->Axes(1) = 3;
  go.sPosition->Angles(1) = "30";
  go.sPosition->Axes(2) = 1;
  go.sPosition->Angles(2) = "-50";
  go.Refresh();
  // The expected values below are taken from the mesh, so without one there is nothing to compare.
  // The refresh just before is what should have built it.
  ASSERT_TRUE(bar.datelem && bar.datelem->npnt > 0) << "the bar has no mesh";

  // the box's centre in the image frame: the middle of its vertices' extents
  Eigen::Vector3d lo = Eigen::Vector3d::Constant(1e300), hi = -lo;
  for (int32_t i = 1; i <= bar.datelem->npnt; ++i) {
    const TVector3& v = bar.datelem->apnt(i);
    lo = lo.cwiseMin(Eigen::Vector3d(v.x, v.y, v.z));
    hi = hi.cwiseMax(Eigen::Vector3d(v.x, v.y, v.z));
  }
  // Taken from the mesh instead of from the box statement, so the test does not depend on which
  // direction each box number is laid along, nor on where the box sits in the image.
  const Eigen::Vector3d size = hi - lo;
  ASSERT_NEAR(size.prod(), 0.4 * 0.2 * 0.1, 1e-12);
  // The volume is 0.4 * 0.2 * 0.1 = 0.008, which with a density of 7800 gives a mass of 62.4.
  const double m = 7800 * size.prod();
  Eigen::Matrix3d Jc = Eigen::Matrix3d::Zero();
  Jc(0, 0) = m / 12 * (size.y() * size.y() + size.z() * size.z());
  Jc(1, 1) = m / 12 * (size.x() * size.x() + size.z() * size.z());
  Jc(2, 2) = m / 12 * (size.x() * size.x() + size.y() * size.y());
  const Eigen::Matrix3d R = ToEigen(go.goOrientation());
  const Eigen::Vector3d p(1, -2, 0.5);
  // The box centre turned and shifted into the frame of the model, since the image's own origin
  // need not be its centre of mass.
  const Eigen::Vector3d c = R * ((lo + hi) / 2) + p;
  // The tensor is taken about the origin of the model frame: the central tensor is turned by R and
  // the parallel-axis term for the distance to c is added.
  const Eigen::Matrix3d J = R * Jc * R.transpose() + m * (c.squaredNorm() * Eigen::Matrix3d::Identity() - c * c.transpose());

  double gm = 0;
  TVector3 gc;
  TMatrix3 gJ;
  go.CalcInertia(gm, gc, gJ);
  EXPECT_NEAR(gm, m, 1e-9 * m);
  EXPECT_NEAR(gc.x, c.x(), 1e-12);
  EXPECT_NEAR(gc.y, c.y(), 1e-12);
  EXPECT_NEAR(gc.z, c.z(), 1e-12);
  EXPECT_TRUE(ToEigen(gJ).isApprox(J, 1e-9)) << ToEigen(gJ) << "\n\n" << J;
  EXPECT_TRUE(go.CanAutoCalcInertia());

  // a body with automatic inertia takes the image's mass and central tensor
  auto body = std::make_unique<TBody>(&w.model);
  TBody& b = *body;
  w.model.BodyList.Add(std::move(body));
  b.SetGOIndex(0);
  b.BodyGO = &go;
  // Comes after the body has its image, both as index and as pointer, because mass and tensor are
  // taken from that image.
  b.BodyData->SetAutoCalcInertia(true);
  ASSERT_TRUE(b.BodyData->GetAutoCalcInertia());
  EXPECT_NEAR(b.BodyData->nMass, m, 1e-9 * m);
  // The same turned tensor without the parallel-axis term, since the body stores it about the
  // centre of mass.
  const Eigen::Matrix3d Jbody = R * Jc * R.transpose();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(b.BodyData->JMatrix(i, j), Jbody(i - 1, j - 1), 1e-9) << i << j;
}

TEST(GraphicObject, WheelProfileWorksOnACopy) {
  Images w;
  TGraphicObject& go = w.Add("wheel");
  TGraphicElement& asc = Images::AddElement(go, ge::ASC);
  IASCRec* r = asc.Inp<IASCRec>();
  ASSERT_NE(r, nullptr);
  // a profile 0.1 wide along x, 0.003 thin along y, heights along z
  r->Points = {{0.1, 0.001, 0.02}, {0.0, 0.003, 0.01}, {0.05, 0.0, 0.015}, {0.05, 0.0, 0.015}};
  r->PointCount = 4;
  // A copy, not a reference, so that changes to the record can be noticed afterwards.
  const std::vector<TVector3> before = r->Points;
  test::TempDir dir;
  // The extension of the given name is replaced: the results are prof.wpf and prof.img, not
  // prof.dat.
  ASSERT_TRUE(go.SaveAsWheelProfile(dir.File("prof.dat")));
  // the image is unchanged
  ASSERT_EQ(r->Points.size(), before.size());
  for (size_t k = 0; k < before.size(); ++k) {
    EXPECT_EQ(r->Points[k].y, before[k].y);
    EXPECT_EQ(r->Points[k].x, before[k].x);
  }
  const std::string wpf = test::ReadFile(dir.File("prof.wpf"));
  // scaled by 1000, sorted along x, the repeated vertex dropped
  std::vector<std::pair<double, double>> pts;
  for (const std::string& l : SplitTextLines(wpf)) {
    double x, y;
    // Lines that do not begin with two numbers are passed over, so the check does not depend on
    // any other text in the file.
    if (std::sscanf(l.c_str(), "%lf %lf", &x, &y) == 2) pts.emplace_back(x, y);
  }
  // The vertices at x = 0.1, 0, 0.05 and 0.05 become three points at 0, 50 and 100. Their heights
  // come from z, so 0.01 becomes 10 and 0.02 becomes 20, while the thin y direction is dropped.
  ASSERT_EQ(pts.size(), 3u) << wpf;
  EXPECT_NEAR(pts[0].first, 0.0, 1e-9);
  EXPECT_NEAR(pts[0].second, 10.0, 1e-9);
  EXPECT_NEAR(pts[1].first, 50.0, 1e-9);
  EXPECT_NEAR(pts[2].first, 100.0, 1e-9);
  EXPECT_NEAR(pts[2].second, 20.0, 1e-9);
  const std::vector<std::string> img = SplitTextLines(test::ReadFile(dir.File("prof.img")));
  ASSERT_GE(img.size(), 12u);
  EXPECT_EQ(img[0], "with go;");
  // The image is named after the file, not after the image "wheel" it was made from.
  EXPECT_EQ(img[1], "    name=\"prof\";");
  EXPECT_EQ(img[10], "    profplot={");
  EXPECT_EQ(img.back(), "    };");

  // wrong shapes write nothing
  Images::AddElement(go, ge::BAR);
  // With a second element the image is no longer a single ASC surface. The refusal has to come
  // before the output is opened, as the next check for the file shows.
  EXPECT_FALSE(go.SaveAsWheelProfile(dir.File("two.dat")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("two.wpf")));
}

// The same image is checked twice, and only the model's fEquationSymbolic changes in between. The
// error therefore depends on that setting and not on the image. The problem also carries the
// element passed to Verify, here the image itself.
TEST(GraphicObject, VerifyZParametricNeedsSymbolicEquations) {
  Images w;
  TGraphicObject& go = w.Add("g");
  Images::AddElement(go, ge::ZPARAMETRICAL);
  TProblemList errors;
  go.Verify(errors, "Image g", &go);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Text, GetResText(272) + ": Image g - " + GetResText(1604));
  EXPECT_EQ(errors[0].Element, &go);
  w.model.fEquationSymbolic = true;
  // Emptied by hand so that the last check sees only what the second run reports.
  errors.clear();
  go.Verify(errors, "Image g", &go);
  EXPECT_TRUE(errors.empty());
}

// A model text with images of several kinds: read, saved, read again and
// saved again gives the same bytes, and the image lines are the ones read.
TEST(GraphicObject, ModelTextWithImagesRoundTrip) {
  // A "with ge" block belongs to the "with go" before it, and igo=0 in the second image points
  // back to the first. The second image uses the older rotation keys, so the round trip covers
  // their conversion too.
  const std::string text =
      "with go;\r\n"
      "  name=\"Frame\";\r\n"
      "  filename=\"parts/frame.stp\";\r\n"
      "  usecontactmaterial=true;\r\n"
      "  contactmaterial=steel;\r\n"
      "  p1z=0.5;\r\n"
      "  with ge; type= BAR;\r\n"
      "  box=0.4,0.2,0.1;\r\n"
      "  with ge; type= ELLIPSOID;\r\n"
      "  abc=0.1,0.1,0.1;\r\n"
      "with go;\r\n"
      "  name=\"Spring\";\r\n"
      "  goforbilink=true; length=2;\r\n"
      "  strtop=1.5; strbottom=0.25;\r\n"
      "  gorotx=30; gorotz=45;\r\n"
      "  with ge; type= CYLINDER;\r\n"
      "  h=1; r1=0.1; r2=0.1;\r\n"
      "  with ge; type= GO;\r\n"
      "  igo=0;\r\n"
      "with end;\r\n";
  TQWMBSObject m1(nullptr);
  ASSERT_TRUE(m1.ReadFromString(text));
  // saved before any refresh, the older rotations are already in the newer order
  const std::string s0 = m1.SaveAsString();
  // Read as x by 30 and then z by 45, saved with z in slot 2 and x in slot 3. The free slot has
  // moved to the front with angle 0.
  EXPECT_NE(s0.find("axis2=3; axis3=1; angle1=0; angle2=45; angle3=30;"), std::string::npos) << s0;
  m1.Refresh(true);
  ASSERT_EQ(m1.GOList.Count(), 2);
  // The list holds base class pointers, so the cast is checked before the image is used.
  auto* frame = dynamic_cast<TGraphicObject*>(m1.GOList.GetItem(0));
  auto* spring = dynamic_cast<TGraphicObject*>(m1.GOList.GetItem(1));
  ASSERT_TRUE(frame && spring);
  ASSERT_EQ(frame->GEList.Count(), 2);
  ASSERT_EQ(spring->GEList.Count(), 2);
  EXPECT_EQ(frame->GEList[0]->GetGrElementType(), ge::BAR);
  EXPECT_EQ(frame->GEList[1]->GetGrElementType(), ge::ELLIPSOID);
  EXPECT_EQ(spring->GEList[1]->GetGrElementType(), ge::GO);
  EXPECT_EQ(References(*spring), (std::vector<int32_t>{0}));
  EXPECT_EQ(frame->GEList[0]->FGrObjectOwner, frame);
  EXPECT_EQ(frame->PartFileName(), "parts/frame.stp");
  EXPECT_DOUBLE_EQ(frame->goPosition().z, 0.5);
  EXPECT_DOUBLE_EQ(spring->nStretchTop, 1.5);
  // the older rotations turned into the newer form: z first, then x
  EXPECT_TRUE(spring->goNewPosType);
  EXPECT_EQ(spring->sPosition->Axes(2), 3);
  EXPECT_EQ(spring->sPosition->Axes(3), 1);

  const std::string s1 = m1.SaveAsString();
  for (const char* line : {"  name=\"Frame\";", "  filename=\"parts/frame.stp\";", "  usecontactmaterial=true;",
                           "  contactmaterial=steel;", "  goforbilink=true; length=2;",
                           "  strtop=1.5; strbottom=0.25;", " igo=0;"})
    EXPECT_NE(s1.find(std::string(line) + "\r\n"), std::string::npos) << line;

  // the image blocks, from the first "with go;" to the next section
  auto images = [](const std::string& t) {
    const size_t a = t.find("with go;");
    return a == std::string::npos ? std::string() : t.substr(a, t.find("\r\n$", a) - a);
  };
  TQWMBSObject m2(nullptr);
  ASSERT_TRUE(m2.ReadFromString(s1)) << s1;
  m2.Refresh(true);
  // Two empty texts would also be equal, so this makes sure that there is something to compare.
  EXPECT_FALSE(images(s1).empty());
  EXPECT_EQ(images(m2.SaveAsString()), images(s1));
  auto* spring2 = dynamic_cast<TGraphicObject*>(m2.GOList.GetItem(1));
  ASSERT_NE(spring2, nullptr);
  // Read again from the newer form, the rotations must not be reversed a second time. The limit of
  // 1e-15 leaves room for rounding only.
  for (int32_t k = 0; k < 9; ++k) EXPECT_NEAR(spring2->goOrientation().m[k], spring->goOrientation().m[k], 1e-15);
}

TEST(GraphicsStartup, ArrowImagesAndGoClass) {
  ASSERT_NE(ArrowImage(), nullptr);
  ASSERT_NE(MomentArrowImage(), nullptr);
  EXPECT_EQ(ArrowImage()->GEList.Count(), 2);
  EXPECT_EQ(MomentArrowImage()->GEList.Count(), 3);
  EXPECT_EQ(MomentArrowImage()->GEList[2]->GetGrElementType(), ge::PARAMETRICAL);
  EXPECT_FALSE(ShowExternalNormals);
  // a model made now knows the "go" block
  TQWMBSObject m(nullptr);
  bool known = false;
  // This list is indexed from 1 up to Count, unlike GEList, which starts at 0.
  for (int32_t i = 1; i <= m.ClassList.Count(); ++i) known |= m.ClassList[i].Keyword == "go";
  EXPECT_TRUE(known);
  // a drawn vector recolours its arrow
  TAVector v;
  // The arrow is one shared image, not a copy: the colour set through the vector is read back from
  // ArrowImage() itself and stays on it after this test.
  v.GO = ArrowImage();
  v.SetColor(0x00FF00);
  EXPECT_EQ(ArrowImage()->GEList[0]->DiffuseColor(), 0x00FF00);
  // and keeps it opaque
  EXPECT_EQ(ArrowImage()->GEList[0]->Material.Alpha, 1.0f);
  // Alpha of the material and the alpha inside the diffuse colour are separate values, so both are
  // checked, each on a different element of the arrow.
  EXPECT_EQ(ArrowImage()->GEList[1]->Material.Diffuse.a, 1.0f);
}

}  // namespace
}  // namespace qw
