/*
 * Checks the reader of the compact image text in the three ways it is reached: straight from a
 * string, as a section of a model text, and from an image file. The string tests go through a
 * small helper that runs the reader and keeps its images and error together. One sample text with
 * two objects is shared by all three ways, so a change to it shifts the expected values in several
 * tests. Reading yields only parameters; vertex counts are checked after a refresh, which has to
 * come first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/contours/continuum_list.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/image_text.h"
#include "model/custom_object.h"
#include "model/mbs_object.h"
#include "modeltext/read_util.h"
#include "tests/common/test_util.h"
#include "tests/graphics/test_models.h"

namespace qw {
namespace {

// Reads in the constructor, so a test looks at error.code first and then at images. The struct
// owns the images, and references taken from them end with it.
struct Read {
  std::vector<std::unique_ptr<TGraphicObject>> images;
  TImageTextError error;
  TReadUtil reader;
  Read(const std::string& text, TQWCustomObject* model = nullptr) : reader(TReadUtil::CreateFromString(text)) {
    reader.index = -1;
    images = ReadGraphicObjectsText(model, reader, error);
  }
  // Both numbers count from 0. A missing image makes at() throw, which ends the test as a failure
  // instead of reading past the vector.
  TGraphicElement& Element(size_t go, int32_t i) { return *images.at(go)->GEList[i]; }
};

// the compact description of two images: a wheel of a revolved profile and
// an imported tetrahedron, and a polygon with the older rotation keys
const char* const kImages =
    "$ images of the test model\r\n"
    "object;\r\n"
    "  name = \"Wheel\"; goshift1 = 0, 0, 1; gorotz = 30;\r\n"
    "profiled;\r\n"
    "  proftype=ptUser2D; axistype=atCircle; ascalex=0.5; ascaley=0.5; nptaxis=13; lids=1;\r\n"
    "  profplot={\r\n"
    "continuum closed\r\n"
    "    -0.1\t-0.2\r\n"
    "    0.1\t-0.2\r\n"
    "    0.1\t0.2\r\n"
    "    -0.1\t0.2\r\n"
    "    -0.1\t-0.2\r\n"
    "  };\r\n"
    "  density = 1000; color=255;\r\n"
    "asc;\r\n"
    "  smoothing = 30; shift = 1, 0, 0;\r\n"
    "  Vertices = {\r\n"
    "  0,0,0;\r\n"
    "  1,0,0;\r\n"
    "  0,1,0;\r\n"
    "  0,0,1;\r\n"
    "  }\r\n"
    "  Faces = {\r\n"
    "  1,3,2;\r\n"
    "  1,2,4,9;\r\n"
    "  2,3,4;\r\n"
    "  3,1,4;\r\n"
    "  }\r\n"
    "object;\r\n"
    "polygon;\r\n"
    "  xyz1 = 0, 0, 0; xyz2 = 1, 0, 0; xyz = 0, 1, 0;\r\n"
    "  poly1 = 1, 2, 3;\r\n"
    "  rotx = 10; roty = 20; rotz = 30; rotx = 40;\r\n"
    "  wired=true; visibleside=vsFront;\r\n"
    "  material=16777215,0,0,0,20,0.5;\r\n"
    "end;\r\n";

TEST(ImageText, ReadsObjectsAndElements) {
  Read r(kImages);
  ASSERT_EQ(r.error.code, 0) << r.error.text;
  ASSERT_EQ(r.images.size(), 2u);
  TGraphicObject& wheel = *r.images[0];
  EXPECT_EQ(wheel.GetName(), "Wheel");
  // The shift is kept as text and its components count from 1, so the last number of "0, 0, 1" is
  // ro1(3) and compares with "1", not with a number.
  EXPECT_EQ(wheel.sPosition->ro1(3), "1");
  EXPECT_FALSE(wheel.goNewPosType);
  EXPECT_EQ(wheel.sPosition->Axes(1), 3);
  EXPECT_EQ(wheel.sPosition->Angles(1), "30");
  ASSERT_EQ(wheel.GEList.Count(), 2);
  TGraphicElement& prof = r.Element(0, 0);
  // The text gives this element no name, so the reader supplies one.
  EXPECT_EQ(prof.GetName(), "GE1");
  ASSERT_EQ(prof.GetGrElementType(), ge::PROFILED);
  IprfRec& p = *prof.Inp<IprfRec>();
  EXPECT_EQ(p.AxisType, atCircle);
  EXPECT_EQ(p.AxisDiscret, 13);
  ASSERT_EQ(p.Plot->Count(), 1);
  // The closed contour repeats its first point at the end, and that repeat is kept: four corners
  // give five points.
  EXPECT_EQ(p.Plot->GetItem(0)->Count(), 5);
  EXPECT_EQ(prof.Density, 1000);
  TGraphicElement& asc = r.Element(0, 1);
  ASSERT_EQ(asc.GetGrElementType(), ge::ASC);
  IASCRec& a = *asc.Inp<IASCRec>();
  EXPECT_EQ(a.Smoothing, 30);
  EXPECT_EQ(a.PointCount, 4);
  ASSERT_EQ(a.FaceCount, 4);
  // a face line of four numbers gives the triangle of its first three
  EXPECT_EQ(a.Faces[1], (Vec3Integer{{1, 2, 4}}));
  EXPECT_EQ(asc.ElementPosition->ro1(1), "1");
  // the second object: the polygon
  EXPECT_EQ(r.images[1]->GetName(), "2");
  TGraphicElement& poly = r.Element(1, 0);
  IPolyRec& pr = *poly.Inp<IPolyRec>();
  EXPECT_EQ(pr.PointCount, 3);
  ASSERT_EQ(pr.FaceCount, 1);
  EXPECT_EQ(pr.Faces[0].Flag, 1);
  // three rotations at most, the older keys
  EXPECT_FALSE(poly.NewPosType);
  // The text gives x 10, y 20, z 30 and then x 40. The third slot still holds z with 30, so the
  // fourth rotation has not displaced it.
  EXPECT_EQ(poly.ElementPosition->Axes(3), 3);
  EXPECT_EQ(poly.ElementPosition->Angles(3), "30");
  EXPECT_TRUE(poly.fWired);
  EXPECT_EQ(poly.fGLVisibleSide, vsFront);
  // The colour 16777215 has all three bytes at 255, so blue comes out as 255 / 255 = 1. The last
  // two numbers of the material line, 20 and 0.5, arrive as shininess and alpha.
  EXPECT_FLOAT_EQ(poly.Material.Diffuse.b, 1);
  EXPECT_FLOAT_EQ(poly.Material.Alpha, 0.5f);
  EXPECT_EQ(poly.Material.Shininess, 20);
  // the meshes follow when the images are refreshed
  wheel.Refresh();
  EXPECT_GT(prof.GetVertexCount(), 0);
  EXPECT_EQ(asc.GetVertexCount(), 4);
}

// Pairs short texts with the error code they must give, 0 meaning accepted. With one vertex,
// poly=1,0 and poly=1,2 both fail because vertex numbers run from 1 to the vertex count. goshift1
// wants exactly three values, so two and four fail alike. An element before any object gives the
// same code as an unknown element kind.
TEST(ImageText, StatementForms) {
  struct Case {
    const char* text;
    int32_t code;
  };
  const Case cases[] = {
      {"end;", 0},
      {"", 0},
      {"object; gorotxy = 30; gorotw = 30;", 0},
      {"object; ellipse; color=1; color2=3; a=0.5; b=0.5;", 0},
      {"object; empty; a=1; end;", 0},
      {"object; polygon; xyz=0,0,0; poly=1,0;", 1},
      {"object; polygon; xyz=0,0,0; poly=1,2;", 1},
      {"object; polygon; xyz=0,0,0; poly3=1;", 11},
      {"object; polygon; xyzq=0,0,0;", 7},
      {"object; = 3;", 2},
      {"object; goshift1 = 1, 2;", 4},
      {"object; goshift1 = 1, 2, 3, 4;", 4},
      {"object; ellipse; q = 1;", 7},
      {"object; cylinder; npc = 20000;", 13},
      {"object; profiled; proftype = ptNone;", 1},
      {"object; bogus;", 8},
      {"ellipse;", 8},
      {"object; shift = 1, 2, 3;", 7},
      {"object; spring3d;", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Read r(c.text);
    EXPECT_EQ(r.error.code, c.code) << r.error.text;
    if (c.code != 0) {
      // A failed read hands back no images at all, not even the object opened before the bad
      // statement.
      EXPECT_TRUE(r.images.empty());
    }
  }
  // the rotations of an object: a piece of "xyz" names the axis
  Read r("object; gorotxy = 30; gorotw = 45; gorotationz=1; gorotationy=2; gorotationx=3;");
  ASSERT_EQ(r.images.size(), 1u);
  const TSymbolicPosition& pos = *r.images[0]->sPosition;
  EXPECT_EQ(pos.Axes(1), 1);
  EXPECT_EQ(pos.Angles(1), "30");
  EXPECT_EQ(pos.Axes(2), 3);
  EXPECT_EQ(pos.Axes(3), 2);
}

// The vertex on the line with the brace is not counted, so two vertex lines give one point.
// Reading goes on after the brace, as the smoothing value shows.
TEST(ImageText, VertexLineWithClosingBraceEndsTheBlock) {
  Read r("object; asc;\r\n  Vertices = {\r\n  0,0,0;\r\n  1,0,0; }\r\n  smoothing = 10;\r\nend;\r\n");
  ASSERT_EQ(r.error.code, 0) << r.error.text;
  IASCRec& a = *r.Element(0, 0).Inp<IASCRec>();
  EXPECT_EQ(a.PointCount, 1);
  EXPECT_EQ(a.Smoothing, 10);
}

// A model text with a compact "images" section and images of links, plates,
// profiled solids and imported surfaces in blocks: it reads whole, and saved,
// read and saved again it gives the same bytes.
TEST(ImageText, ModelTextWithImagesSectionRoundTrip) {
  const std::string text = std::string("with images;\r\n") + kImages +
                           "with go;\r\n"
                           "  name=\"Rods\";\r\n"
                           "  with ge; type= LINK;\r\n"
                           "  x1=0; y1=0; z1=0;\r\n"
                           "  x2=0; y2=1; z2=0;\r\n"
                           "  r=0.1; w=0.05; plane = 3;\r\n"
                           "  with ge; type= PLATE;\r\n"
                           "  x1=0; y1=0; z1=0;\r\n"
                           "  x2=1; y2=0; z2=0;\r\n"
                           "  x3=0; y3=1; z3=0;\r\n"
                           "  r=0.1; w=0.05;\r\n"
                           "with end;\r\n";
  TQWMBSObject m1(nullptr);
  ASSERT_TRUE(m1.ReadFromString(text));
  EXPECT_FALSE(m1.ReadWasPartial);
  m1.Refresh(true);
  // The section brings two images and the block after it one, so Rods stands at index 2.
  ASSERT_EQ(m1.GOList.Count(), 3);
  auto* rods = dynamic_cast<TGraphicObject*>(m1.GOList.GetItem(2));
  ASSERT_NE(rods, nullptr);
  ASSERT_EQ(rods->GEList.Count(), 2);
  for (int32_t i = 0; i < 2; ++i) EXPECT_GT(rods->GEList[i]->GetVertexCount(), 0) << i;
  auto* wheel = dynamic_cast<TGraphicObject*>(m1.GOList.GetItem(0));
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->GetName(), "Wheel");
  EXPECT_GT(wheel->GEList[0]->GetVertexCount(), 0);

  // the images as the block form writes them, from the first "with go;" on
  auto images = [](const std::string& t) {
    const size_t a = t.find("with go;");
    return a == std::string::npos ? std::string() : t.substr(a);
  };
  const std::string s1 = m1.SaveAsString();
  // Finding the name in block form shows that images from the compact section are saved as
  // ordinary blocks. It also keeps the comparison of image parts below from passing on two empty
  // strings.
  EXPECT_NE(s1.find("  name=\"Wheel\";"), std::string::npos) << s1;
  TQWMBSObject m2(nullptr);
  ASSERT_TRUE(m2.ReadFromString(s1)) << s1;
  EXPECT_FALSE(m2.ReadWasPartial);
  m2.Refresh(true);
  const std::string s2 = m2.SaveAsString();
  EXPECT_EQ(images(s2), images(s1));
  TQWMBSObject m3(nullptr);
  ASSERT_TRUE(m3.ReadFromString(s2));
  m3.Refresh(true);
  // The first round compares only the images, the second the whole text.
  EXPECT_EQ(m3.SaveAsString(), s2);
}

// The bad face names vertex 7 where only one exists. The read reports failure, yet the image from
// the block before the section stays and the broken object adds none.
TEST(ImageText, BadSectionKeepsTheModelsImagesAndIsPartial) {
  const std::string text =
      "with go;\r\n"
      "  name=\"Kept\";\r\n"
      "  with ge; type= BAR;\r\n"
      "with images;\r\n"
      "object; polygon; xyz=0,0,0; poly=1,7;\r\n"
      "end;\r\n"
      "with end;\r\n";
  TQWMBSObject m(nullptr);
  EXPECT_FALSE(m.ReadFromString(text));
  ASSERT_EQ(m.GOList.Count(), 1);
  EXPECT_EQ(m.GOList.GetItem(0)->GetName(), "Kept");
}

TEST(ImageText, ImageFileInTheCompactForm) {
  test::TempDir dir("qwimg");
  const std::string file = dir.File("wheel.img");
  test::WriteFile(file, std::string("$ an image\r\n") + kImages);
  TGraphicObject go(nullptr);
  ASSERT_TRUE(go.ReadFromFile(file));
  // The sample describes two objects, but a file fills one image: the two elements are those of
  // the first object, and the polygon of the second is not added.
  ASSERT_EQ(go.GEList.Count(), 2);
  EXPECT_EQ(go.GEList[0]->FGrObjectOwner, &go);
  EXPECT_EQ(go.GEList[1]->GetGrElementType(), ge::ASC);
  // a file that does not read leaves the image as it was
  test::WriteFile(file, "object; bogus;\r\n");
  EXPECT_FALSE(go.ReadFromFile(file));
  EXPECT_EQ(go.GEList.Count(), 2);
}

}  // namespace
}  // namespace qw
