// The graphic converter: 3DS files written by an independent writer (the
// assimp command, from meshes the test makes) converted into CAD text part
// blocks whose triangles, material colour and extents are the source
// mesh's; an ASCII export; broken chunk lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cad/graph_converter.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "tests/common/test_util.h"

namespace qw {
namespace QW_UNIT {

using Tri = std::array<std::array<double, 3>, 3>;

// a triangle with its corners in a fixed turn, rounded to 1e-6
Tri Canonical(Tri t) {
  // 3DS stores coordinates as 32-bit floats, so rounding lets values that passed through a file
  // compare equal to the doubles written in the test.
  for (auto& p : t)
    for (double& c : p) c = std::round(c * 1e6) / 1e6;
  // Turning the smallest corner to the front keeps the cyclic order, so the winding still counts:
  // (2,0,0) (0,0,0) (0,3,0) becomes (0,0,0) (0,3,0) (2,0,0), while a flipped triangle stays
  // different.
  std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
  return t;
}

// the triangles of the part blocks of a CAD text, with the material lines
struct Parsed {
  // Both lists keep the raw text after the equals sign, with the closing semicolon and the quotes
  // of a name, so expected strings must carry them too.
  std::vector<std::string> names, materials;
  std::vector<Tri> tris;
};
Parsed Parse(const std::string& text) {
  Parsed out;
  std::vector<std::array<double, 3>> v;
  // 0 is outside a list, 1 inside VERTICES and 2 inside FACES; a line that matches no keyword is
  // read as numbers only when this is not 0.
  int mode = 0;
  for (const std::string& raw : SplitTextLines(text)) {
    const std::string l = Trim(raw);
    if (l.rfind("name=", 0) == 0) {
      out.names.push_back(l.substr(5));
      // Face numbers start again at 1 in each part block, so the vertices of the block before must
      // go, or later faces would pick up the wrong corners.
      v.clear();
    } else if (l.rfind("material=", 0) == 0) {
      out.materials.push_back(l.substr(9));
    } else if (l == "VERTICES = {") {
      mode = 1;
    } else if (l == "FACES = {") {
      mode = 2;
    } else if (l == "};") {
      mode = 0;
    } else if (mode) {
      std::array<double, 3> n{};
      // The closing semicolon is dropped and commas become spaces, so that "1,2,3;" can be read by
      // plain stream extraction.
      std::string s = l.substr(0, l.size() - 1);
      std::replace(s.begin(), s.end(), ',', ' ');
      std::istringstream in(s);
      in >> n[0] >> n[1] >> n[2];
      // Corner numbers count from 1. With at(), a 0 (which wraps to a huge index) or a number past
      // the list throws instead of reading outside the vector.
      if (mode == 1) v.push_back(n);
      else out.tris.push_back(Canonical({v.at(size_t(n[0]) - 1), v.at(size_t(n[1]) - 1), v.at(size_t(n[2]) - 1)}));
    }
  }
  return out;
}

TEST(GraphConverter, AssimpThreeDsFileConvertsIntoItsMeshAndMaterial) {
  if (std::system("command -v assimp >/dev/null 2>&1") != 0) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
  test::TempDir dir("qw3ds");
  // a tetrahedron and a quad, each with its own colour
  test::WriteFile(dir.File("m.mtl"), "newmtl red\nKd 1 0 0\nKs 0 0 1\nKa 0 1 0\nnewmtl grey\nKd 0.5 0.5 0.5\n");
  // OBJ numbers vertices through the whole file, so the quad's faces use 5 to 8 although it is a
  // separate object.
  test::WriteFile(dir.File("m.obj"),
                  "mtllib m.mtl\no tetra\nv 0 0 0\nv 2 0 0\nv 0 3 0\nv 0 0 4\nusemtl red\n"
                  "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n"
                  "o quad\nv -1 -1 5\nv 1 -1 5\nv 1 1 5.5\nv -1 1 5.5\nusemtl grey\nf 5 6 7\nf 5 7 8\n");
  ASSERT_EQ(std::system(("assimp export " + dir.File("m.obj") + " " + dir.File("m.3ds") + " -f3ds >/dev/null 2>&1").c_str()), 0);
  // The same vertices and faces as in the OBJ text above, with the same 1-based numbers; a change
  // to one must be made in the other.
  const std::vector<std::array<double, 3>> v = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0},  {0, 0, 4},
                                                {-1, -1, 5}, {1, -1, 5}, {1, 1, 5.5}, {-1, 1, 5.5}};
  const int faces[6][3] = {{1, 3, 2}, {1, 2, 4}, {1, 4, 3}, {2, 3, 4}, {5, 6, 7}, {5, 7, 8}};
  // A multiset ignores the order in which triangles are written but still counts them, so a lost
  // or doubled triangle shows.
  std::multiset<Tri> want;
  for (const auto& f : faces) want.insert(Canonical({v[size_t(f[0] - 1)], v[size_t(f[1] - 1)], v[size_t(f[2] - 1)]}));

  T3DSScene scene;
  Read3DSFile(dir.File("m.3ds"), scene);
  TVector3 lo, hi;
  SceneExtents(scene, lo, hi);
  // The limits come from both objects: the quad gives the low x and y and the high z, the
  // tetrahedron the rest.
  EXPECT_NEAR(lo.x, -1, 1e-6);
  EXPECT_NEAR(lo.y, -1, 1e-6);
  EXPECT_NEAR(lo.z, 0, 1e-6);
  EXPECT_NEAR(hi.x, 2, 1e-6);
  EXPECT_NEAR(hi.y, 3, 1e-6);
  EXPECT_NEAR(hi.z, 5.5, 1e-6);
  TMatrix3 I{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  const std::string text = Convert3DSText(scene, I, {0, 0, 0}, 1.0);
  const Parsed p = Parse(text);
  EXPECT_EQ(std::multiset<Tri>(p.tris.begin(), p.tris.end()), want) << text;
  // red diffuse 255, blue specular 255*65536, green ambient 255*256
  EXPECT_NE(std::find(p.materials.begin(), p.materials.end(), "255,16711680,0,65280,10,1;"), p.materials.end()) << text;
  // The grey 0.5 * 255 = 127.5 comes out as 128 in each channel: 128 * (1 + 256 + 65536) =
  // 8421504.
  EXPECT_NE(std::find(p.materials.begin(), p.materials.end(), "8421504,0,0,0,10,1;"), p.materials.end()) << text;
  // read once: a second read of the same scene adds nothing
  const size_t objects = scene.IGOList.size();
  Read3DSFile(dir.File("m.3ds"), scene);
  EXPECT_EQ(scene.IGOList.size(), objects);

  // millimetres, turned a quarter about z and shifted
  TMatrix3 A{{0, -1, 0, 1, 0, 0, 0, 0, 1}};
  // The matrix is given row by row and takes (x, y, z) to (-y, x, z).
  const Parsed q = Parse(Convert3DSText(scene, A, {1, 0, 0}, 0.001));
  std::multiset<Tri> moved;
  for (const auto& f : faces) {
    Tri t;
    for (int k = 0; k < 3; ++k) {
      const auto& a = v[size_t(f[k] - 1)];
      // The scale applies to the vertex but not to the shift: (0, 3, 0) ends at (0.997, 0, 0),
      // since 1 - 0.001 * 3 = 0.997.
      t[size_t(k)] = {1 - 0.001 * a[1], 0.001 * a[0], 0.001 * a[2]};
    }
    moved.insert(Canonical(t));
  }
  EXPECT_EQ(std::multiset<Tri>(q.tris.begin(), q.tris.end()), moved);
}

// chunks of a hand-made file: a main chunk holding a mesh of one triangle
std::string Chunk(uint16_t id, const std::string& body, int64_t lie = 0) {
  std::string s(6, '\0');
  // The stated length includes the six header bytes, so an empty body gives 6. The lie changes
  // only this number, never the bytes that follow.
  const uint32_t n = static_cast<uint32_t>(6 + body.size() + lie);
  s[0] = char(id & 0xff), s[1] = char(id >> 8);
  for (int k = 0; k < 4; ++k) s[2 + size_t(k)] = char((n >> (8 * k)) & 0xff);
  return s + body;
}
std::string Le16(uint16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; }
std::string LeF(float f) {
  // The bit pattern is copied into an integer and written low byte first by shifts, so the result
  // does not depend on the byte order of the machine.
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return std::string{char(u & 0xff), char((u >> 8) & 0xff), char((u >> 16) & 0xff), char(u >> 24)};
}

TEST(GraphConverter, TruncatedOrLyingChunkLengthsGetAClearError) {
  std::string verts = Le16(3);
  for (float c : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) verts += LeF(c);
  // One face: the count, three corners counted from 0 (unlike the CAD text, which counts from 1),
  // and one more 16-bit word.
  const std::string facesBody = Le16(1) + Le16(0) + Le16(1) + Le16(2) + Le16(7);
  auto file = [&](int64_t lieVerts, int64_t lieMain) {
    const std::string mesh = Chunk(0x4100, Chunk(0x4110, verts, lieVerts) + Chunk(0x4120, facesBody));
    // The explicit length 4 keeps the zero byte that ends the name; a plain literal would stop
    // before it.
    return Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, std::string("tri\0", 4) + mesh)), lieMain);
  };
  {
    // The undamaged file must read first, so that the errors below can only come from the damage
    // done in each case.
    T3DSScene s;
    Read3DS(file(0, 0), s);
    ASSERT_EQ(s.IGOList.size(), 1u);
    EXPECT_EQ(s.IGOList[0].VertexList.size(), 3u);
    EXPECT_EQ(s.IGOList[0].FaceList.size(), 1u);
  }
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::string good = file(0, 0);
  // Wraps the given lists in containers whose lengths are right, so that only the item count
  // inside a list is wrong.
  auto mesh = [](const std::string& lists) {
    return Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, std::string("tri\0", 4) + Chunk(0x4100, lists))));
  };
  // The vertex chunk is really 6 + 38 = 44 bytes long; with a lie of 40 it states 84, more than
  // the whole 66-byte mesh chunk around it. The length below the header is a second chunk that
  // states 2, and substr(2) swaps a true count for a false one.
  const Case cases[] = {
      {"a file cut inside a chunk", good.substr(0, good.size() - 5)},
      {"a length beyond the file", file(0, 1000)},
      {"a child longer than its container", file(40, 0)},
      {"a length below the header", Chunk(0x4D4D, "") + std::string("\x01\x00\x02\x00\x00\x00", 6)},
      {"a header cut short", std::string("\x4d\x4d\x10", 3)},
      {"a name without its end", Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, "abc")))},
      // counts that say more items than their chunk holds
      {"a vertex count that lies", mesh(Chunk(0x4110, Le16(4) + verts.substr(2)) + Chunk(0x4120, facesBody))},
      {"a face count that lies", mesh(Chunk(0x4110, verts) + Chunk(0x4120, Le16(2) + facesBody.substr(2)))},
      {"a mapping count that lies", mesh(Chunk(0x4110, verts) + Chunk(0x4140, Le16(3) + LeF(0) + LeF(0)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    T3DSScene s;
    // Returning without an exception is a failure, and the message must name the format; an
    // exception of another type is not caught here.
    try {
      Read3DS(c.bytes, s);
      ADD_FAILURE() << "no error";
    } catch (const EQWError& e) {
      EXPECT_NE(std::string(e.what()).find("3DS"), std::string::npos) << e.what();
    }
  }
}

// a material whose float colours are no numbers: such a component counts 0
TEST(GraphConverter, ColourComponentsThatAreNoNumbersCountZero) {
  // NaN fails every ordered comparison, so a clamp alone may let it through, and converting NaN or
  // an infinity to an integer is undefined in C++.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  auto colour = [](uint16_t kind, float r, float g, float b) { return Chunk(kind, Chunk(0x0010, LeF(r) + LeF(g) + LeF(b))); };
  // The infinities are told apart: in the expected specular colour, plus infinity counts as a full
  // 255 and minus infinity as 0, like NaN.
  const std::string material =
      Chunk(0xAFFF, Chunk(0xA000, std::string("m\0", 2)) + colour(0xA010, nan, nan, nan) + colour(0xA020, nan, 1, 0) +
                        colour(0xA030, inf, -inf, nan));
  std::string verts = Le16(3);
  for (float c : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) verts += LeF(c);
  // The face list is followed by a nested chunk that ties face 0 to the material by its name "m",
  // which must match the name in the material chunk.
  const std::string mesh = Chunk(0x4100, Chunk(0x4110, verts) +
                                             Chunk(0x4120, Le16(1) + Le16(0) + Le16(1) + Le16(2) + Le16(7) +
                                                               Chunk(0x4130, std::string("m\0", 2) + Le16(1) + Le16(0))));
  T3DSScene s;
  Read3DS(Chunk(0x4D4D, Chunk(0x3D3D, material + Chunk(0x4000, std::string("tri\0", 4) + mesh))), s);
  ASSERT_EQ(s.MaterialList.size(), 1u);
  TMatrix3 I{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  const Parsed p = Parse(Convert3DSText(s, I, {0, 0, 0}, 1.0));
  // diffuse: green 255 * 256; specular: red 255; ambient: none
  EXPECT_EQ(p.materials, (std::vector<std::string>{"65280,255,0,0,10,1;"}));
}

TEST(GraphConverter, AsciiExportBecomesOneGraphicObject) {
  // Only Box01 has anything to draw; the camera and the mesh without vertices must leave no block
  // in the output.
  const std::string asc =
      "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n"
      "Named object: \"Camera01\"\r\nCamera (at -1.0 2.0 3.0)\r\n\r\n"
      "Named object: \"Box01\"\r\nTri-mesh, Vertices: 4     Faces: 2\r\nVertex list:\r\n"
      "Vertex 0:  X:-1.5     Y:0     Z:0\r\nVertex 1:  X:1     Y:0     Z:0\r\n"
      "Vertex 2:  X:1     Y:2     Z:0\r\nVertex 3:  X:0     Y:2     Z:3.25\r\nFace list:\r\n"
      "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\nMaterial:\"r\"\r\nSmoothing:  1\r\n"
      "Face 1:    A:0 B:2 C:3 AB:1 BC:1 CA:1\r\nSmoothing:  1\r\n"
      "Named object: \"Empty\"\r\nTri-mesh, Vertices: 0     Faces: 0\r\nVertex list:\r\nFace list:\r\n";
  // With the factor 0.01, X -1.5 becomes -0.015 and Z 3.25 becomes 0.0325, and face corners 0 2 3
  // become 1,3,4. The whole text is compared, line ends included.
  const std::string text = ConvertAscText(asc, 0.01);
  EXPECT_EQ(text,
            "  with go;\r\n    name=\"GO1\";\r\n   with ge; type= ASC;\r\n    VisibleSide=vsBoth;\r\n"
            "    material=16777215,16777215,0,16777215,10,1;\r\n    VERTICES = {\r\n"
            "    -0.015,0,0;\r\n    0.01,0,0;\r\n    0.01,0.02,0;\r\n    0,0.02,0.0325;\r\n    };\r\n"
            "    FACES = {\r\n1,2,3;\r\n1,3,4;\r\n    };\r\nend;\r\n");
  TVector3 lo, hi;
  AscExtents(asc, lo, hi);
  EXPECT_EQ(lo.x, -1.5);
  EXPECT_EQ(hi.x, -1.5);
  EXPECT_EQ(AscNumbers("Vertex 2:  X:1e3 Y:-2.5"), (std::vector<double>{0, 1000, -2.5}));
  // The extension is added unless the name already ends in it in either case; another extension
  // stays and .qcf follows it.
  EXPECT_EQ(QcfTargetName("a/b"), "a/b.qcf");
  EXPECT_EQ(QcfTargetName("a/b.QCF"), "a/b.QCF");
  EXPECT_EQ(QcfTargetName("a.b/c.txt"), "a.b/c.txt.qcf");
}

}  // namespace QW_UNIT
}  // namespace qw
