// Changes of the object size of a model, with its images again in an
// included sub-model. Each refresh of a box image makes the box anew and
// computes the drawing points of its edges for the model's size, so the
// calls of that service count the refreshes: a size change refreshes every
// image once, at the new size. Parts read from a CAD text keep their shape
// and the inertia taken from their images whatever the size and whichever
// way the text is read.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/services.h"
#include "model/bodies/body.h"
#include "model/model_core.h"
#include "modeltext/read_write_element.h"
#include "tests/common/test_util.h"

namespace qw {
namespace {

// two tetrahedra: T of edge 1 at x = 0.5, U of edge 2 at y = 1; the faces
// of each give it two edges; the inertia comes from the images
const char* const kCadText =
    "$ Quillwave CAD format file\r\nwith main; autocalc_inertia=true;\r\n"
    "with part; name=\"T\";\r\n  position=0.5,0,0,1,0,0,0,1,0,0,0,1;\r\n  inertia=0,0,0,7,1,1,1,0,0,0;\r\n"
    "  Vertices = {\r\n  0,0,0;\r\n  1,0,0;\r\n  0,1,0;\r\n  0,0,1;\r\n  };\r\n"
    "  Faces = {\r\n  1,3,2;\r\n  1,2,4;\r\n  1,4,3;\r\n  2,3,4;\r\n  };\r\n"
    "with face; type=plane;\r\n  param=0,0,0,1,0,0,0,1,0,0,0,1,;\r\n  edges=0,1,;\r\n"
    "  with edge; type=straight; tmin=0; tmax=1;\r\n  param=0,0,0,1,0,0,;\r\n"
    "  with edge; type=arc; tmin=0; tmax=1.5707963267949;\r\n  param=0,0,0,1,0,0,0,1,0,0,0,1,0.5,90,;\r\n"
    "with part; name=\"U\";\r\n  position=0,1,0,1,0,0,0,1,0,0,0,1;\r\n  inertia=0,0,0,7,1,1,1,0,0,0;\r\n"
    "  Vertices = {\r\n  0,0,0;\r\n  2,0,0;\r\n  0,2,0;\r\n  0,0,2;\r\n  };\r\n"
    "  Faces = {\r\n  1,3,2;\r\n  1,2,4;\r\n  1,4,3;\r\n  2,3,4;\r\n  };\r\n"
    "with face; type=plane;\r\n  param=0,0,0,1,0,0,0,1,0,0,0,1,;\r\n  edges=0,1,;\r\n"
    "  with edge; type=straight; tmin=0; tmax=1;\r\n  param=0,0,0,0,2,0,;\r\n"
    "  with edge; type=arc; tmin=0; tmax=1.5707963267949;\r\n  param=0,0,0,1,0,0,0,1,0,0,0,1,1,90,;\r\n"
    "with end;\r\n";

// the graphic elements of a model's images
std::vector<TGraphicElement*> Elements(TQWCustomObject& m) {
  std::vector<TGraphicElement*> r;
  for (int32_t i = 0; i < m.GOList.Count(); ++i)
    if (auto* go = dynamic_cast<TGraphicObject*>(m.GOList.GetItem(i)))
      for (TGraphicElement* e : go->GEList)
        if (e) r.push_back(e);
  return r;
}

std::vector<const TReadWriteElement*> Edges(TQWCustomObject& m) {
  std::vector<const TReadWriteElement*> r;
  for (TGraphicElement* e : Elements(m))
    if (e->gEdges)
      for (TReadWriteElement* edge : *e->gEdges) r.push_back(edge);
  return r;
}

// the sizes each edge's drawing points were computed for, while it lives
struct EdgeRefreshes {
  std::map<const TReadWriteElement*, std::vector<double>> sizes;
  std::function<void(TReadWriteElement&, double)> computed = GraphicsServices().ComputeEdgePoints;
  EdgeRefreshes() {
    GraphicsServices().ComputeEdgePoints = [this](TReadWriteElement& edge, double size) {
      sizes[&edge].push_back(size);
      if (computed) computed(edge, size);
    };
  }
  ~EdgeRefreshes() { GraphicsServices().ComputeEdgePoints = computed; }
};

// the model text of the CAD model, with the same model again as an included
// sub-model
std::string ModelWithSubModel() {
  TQWCADObject cad(nullptr);
  EXPECT_TRUE(cad.ReadQWCadFile(kCadText, true, false));
  const std::string text = cad.SaveAsString();
  const size_t body = text.find('\n') + 1;
  const size_t end = text.rfind("with end;");
  return text.substr(0, end) + "with subs1; name=\"Copy\"; type=mbsincluded; \r\n  ident=copy; \r\nwith main;\r\n" +
         text.substr(body, end - body) + "with end;\r\nwith end;\r\n";
}

// a model and its included sub-model, each with a body on an image whose
// box carries two edges: the box is made anew at each refresh
std::string BoxesWithEdges() {
  const std::string image =
      "with go; name=\"Box\";\r\n  with ge; type= BAR;\r\n  box=0.5,0.4,0.3;\r\n"
      "  with edge; type=straight; tmin=0; tmax=1;\r\n  param=0,0,0,0.5,0,0,;\r\n"
      "  with edge; type=arc; tmin=0; tmax=1.5707963267949;\r\n  param=0,0,0,1,0,0,0,1,0,0,0,1,0.2,90,;\r\n"
      "with body1; name=\"B\"; igrobj=1; \r\n";
  return "with main; version=70 ;\r\n" + image +
         "with subs1; name=\"Copy\"; type=mbsincluded; \r\n  ident=copy; \r\nwith main;\r\n" + image +
         "with end;\r\nwith end;\r\n";
}

TEST(CadSizeChange, ASizeChangeRefreshesEachImageOnceAtTheNewSize) {
  const std::string text = BoxesWithEdges();
  struct Case {
    const char* what;
    std::function<void(TQWCADObject& m, TQWCustomObject& sub)> change;
    int32_t top, sub;  // refreshes of each edge of the model and of the sub-model
  };
  const Case cases[] = {
      {"the model", [](TQWCADObject& m, TQWCustomObject&) { m.SetObjectSize(2.5); }, 1, 1},
      {"the model, which wants no refresh",
       [](TQWCADObject& m, TQWCustomObject&) {
         m.NeedRefresh = false;
         m.SetObjectSize(2.5);
         m.NeedRefresh = true;
       },
       1, 1},
      {"the model while a model file is read",
       [](TQWCADObject& m, TQWCustomObject&) {
         ModelReading = true;
         m.SetObjectSize(2.5);
         ModelReading = false;
       },
       1, 1},
      {"the sub-model alone", [](TQWCADObject&, TQWCustomObject& sub) { sub.SetObjectSize(2.5); }, 0, 1},
      {"the model to its own size", [](TQWCADObject& m, TQWCustomObject&) { m.SetObjectSize(m.fObjectSize); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQWCADObject m(nullptr);
    ASSERT_TRUE(m.ReadFromString(text));
    ASSERT_EQ(m.SubsList.Count(), 1);
    TQWCustomObject* sub = m.SubsList[0]->SubsystemModel();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(m.fObjectSize, sub->fObjectSize);
    const std::vector<const TReadWriteElement*> top = Edges(m), inner = Edges(*sub);
    ASSERT_EQ(top.size(), 2u);
    ASSERT_EQ(inner.size(), 2u);
    EdgeRefreshes refreshes;
    c.change(m, *sub);
    for (const auto& [edges, expected] : {std::pair{&top, c.top}, std::pair{&inner, c.sub}})
      for (const TReadWriteElement* edge : *edges) {
        const std::vector<double>& sizes = refreshes.sizes[edge];
        EXPECT_EQ(static_cast<int32_t>(sizes.size()), expected) << (edges == &top ? "model" : "sub-model");
        for (double s : sizes) EXPECT_EQ(s, 2.5);
      }
    if (c.top > 0) {
      EXPECT_EQ(m.LinearIncrement, 2.5 / 20);
    }
  }
}

TEST(CadSizeChange, TheWindowIsToldOfTheSizeOnceTheImagesAreRefreshed) {
  TQWCADObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString(ModelWithSubModel()));
  auto* sub = dynamic_cast<TQWMBSObject*>(m.SubsList[0]->SubsystemModel());
  ASSERT_NE(sub, nullptr);
  m.Refresh(true);
  // what a window showing each model sees when it is told: the first
  // vertex of each image, where it was before the change
  std::vector<std::string> told;
  auto watch = [&](TQWMBSObject& model, const std::string& name) {
    std::vector<TVector3> before;
    for (TGraphicElement* e : Elements(model)) before.push_back(e->GetVertex(1));
    model.FOnSizeChanged = [&told, &model, name, before](double) {
      const std::vector<TGraphicElement*> elements = Elements(model);
      ASSERT_EQ(elements.size(), before.size());
      for (size_t k = 0; k < elements.size(); ++k)
        for (int32_t i = 1; i <= 3; ++i) EXPECT_NEAR(elements[k]->GetVertex(1)(i), before[k](i), 1e-12) << name << k;
      told.push_back(name);
    };
  };
  watch(m, "model");
  watch(*sub, "sub-model");
  m.SetObjectSize(3.0);
  EXPECT_EQ(told, (std::vector<std::string>{"sub-model", "model"}));
}

// the vertices of a model's parts and their bodies' inertia
struct Parts {
  std::vector<TVector3> vertices;
  std::vector<double> inertia;
};

Parts PartsOf(TQWCADObject& m) {
  Parts p;
  for (TGraphicElement* e : Elements(m))
    for (int32_t k = 1; k <= e->GetVertexCount(); ++k) p.vertices.push_back(e->GetVertex(k));
  for (int32_t i = 0; i < m.BodyList.Count(); ++i)
    for (int32_t k = 0; k < 10; ++k) p.inertia.push_back(m.BodyList[i]->GetInertiaParameter(k));
  return p;
}

TEST(CadSizeChange, PartsKeepTheirShapeAndInertiaAtAnySize) {
  test::TempDir dir{"qwcadsize"};
  const std::string file = dir.path + "/tetra.qcf";
  std::ofstream(file, std::ios::binary) << kCadText;
  // the text's vertices: those of the bodies' images as given, those of the
  // parts' meshes in the parts' frames; T's mass: 7800 kg/m3 times the
  // volume 1/6, U's eight times that
  TQWCADObject fromText(nullptr);
  ASSERT_TRUE(fromText.ReadQWCadFile(kCadText, true, false));
  const Parts expected = PartsOf(fromText);
  ASSERT_EQ(expected.inertia.size(), 20u);
  EXPECT_NEAR(expected.inertia[0], 1300, 1e-9);
  EXPECT_NEAR(expected.inertia[10], 8 * 1300, 1e-9);
  const std::vector<TVector3> corners = {
      {-0.5, 0, 0}, {0.5, 0, 0}, {-0.5, 1, 0}, {-0.5, 0, 1},  // T's mesh
      {0, -1, 0},   {2, -1, 0},  {0, 1, 0},    {0, -1, 2},    // U's mesh
      {0, 0, 0},    {1, 0, 0},   {0, 1, 0},    {0, 0, 1},     // T's body image
      {0, 0, 0},    {2, 0, 0},   {0, 2, 0},    {0, 0, 2}};    // U's body image
  ASSERT_EQ(expected.vertices.size(), corners.size());
  for (size_t k = 0; k < corners.size(); ++k)
    for (int32_t i = 1; i <= 3; ++i) EXPECT_NEAR(expected.vertices[k](i), corners[k](i), 1e-12) << k << " " << i;
  auto same = [&](TQWCADObject& m) {
    const Parts p = PartsOf(m);
    ASSERT_EQ(p.vertices.size(), expected.vertices.size());
    for (size_t k = 0; k < p.vertices.size(); ++k)
      for (int32_t i = 1; i <= 3; ++i) EXPECT_NEAR(p.vertices[k](i), expected.vertices[k](i), 1e-12) << k;
    ASSERT_EQ(p.inertia.size(), expected.inertia.size());
    for (size_t k = 0; k < p.inertia.size(); ++k) EXPECT_NEAR(p.inertia[k], expected.inertia[k], 1e-9) << k;
  };
  struct Case {
    const char* what;
    double before;  // the model's size before the reading
    bool fromFile;
  };
  const Case cases[] = {{"a text", 1.0, false},
                        {"a text into a larger model", 4.0, false},
                        {"a file, as the program opens it", 1.0, true},
                        {"a file into a smaller model", 0.25, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQWCADObject m(nullptr);
    m.fObjectSize = c.before;
    ASSERT_TRUE(m.ReadQWCadFile(c.fromFile ? file : std::string(kCadText), !c.fromFile, false));
    same(m);
    // a size change, as the model's page makes it, and back
    for (const double size : {2.5, 0.4, c.before}) {
      SCOPED_TRACE(size);
      m.SetObjectSize(size);
      same(m);
    }
  }
}

}  // namespace
}  // namespace qw
