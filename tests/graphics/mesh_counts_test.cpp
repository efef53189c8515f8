// Resolution counts of the generated kinds: counts past the caps are refused
// when a statement is read (error code, message, the record unchanged),
// counts within the caps generate, and a generator asked for too much or
// stopped by a refused text says so instead of ending quietly.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "graphics/mesh_limits.h"
#include "model/mbs_object.h"
#include "modeltext/read_util.h"
#include "tests/graphics/mesh_test_support.h"
#include "foundation/services.h"
#include "model/model_core.h"
#include "modeltext/services.h"

namespace qw {
namespace {

// Code the reader leaves in Err_Code and hands to ReadError when a count is too large; a count
// that is not a number gives 1 instead.
constexpr int32_t kCountRefused = 13;

// reads a block with the reader's reports and the message sink's lines caught
class MeshCounts : public ::testing::Test {
 protected:
  // Both hooks capture this fixture, so they must not outlive it; TearDown removes them.
  void SetUp() override {
    model = std::make_unique<TQWMBSObject>(nullptr);
    model->fObjectSize = 1.0;
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t) {
      reports.push_back({code, text});
    };
    foundation::Services().MessageLog = [this](const std::string& line) { logged.push_back(line); };
  }
  // The model's services are installed after both resets, so that the resets cannot undo them and
  // later tests find them in place.
  void TearDown() override {
    modeltext::ResetServices();
    foundation::ResetServices();
    InstallModelServices();
  }

  // Outcome of one reading. The code and the partial flag are copied out because the reader itself
  // ends with Read, while the element is handed on to the test.
  struct TRead {
    std::unique_ptr<TGraphicElement> e;
    int32_t code = 0;
    bool partial = false;
  };
  TRead Read(const std::string& text) {
    TReadUtil reader = TReadUtil::CreateFromString(text);
    TRead r{std::make_unique<TGraphicElement>(model.get())};
    std::string c;
    r.e->ReadClassParameters(reader, c);
    r.code = reader.Err_Code;
    r.partial = reader.Partial;
    return r;
  }
  // Matches a fragment of the message, so the rest of its wording may change. The lines pile up
  // until a test clears them.
  bool LoggedMeshProblem() const {
    for (const std::string& l : logged)
      if (l.find("Graphic element mesh") != std::string::npos) return true;
    return false;
  }

  struct TReport {
    int32_t code;
    std::string text;
  };
  std::unique_ptr<TQWMBSObject> model;
  // Refusals while reading arrive here, and failures while generating arrive in logged, so a test
  // can tell which stage objected.
  std::vector<TReport> reports;
  std::vector<std::string> logged;
};

// Statements take effect from left to right, and each count is judged together with the counts the
// record already holds. The one that goes past a limit is refused and keeps its earlier value,
// while those before it stay.
TEST_F(MeshCounts, CountsPastTheCapsAreRefusedWhenRead) {
  struct Case {
    std::string text;
    std::string refused;  // the statement reported
    // A function, because each kind keeps its counts in a record type of its own.
    std::function<void(TGraphicElement&)> unchanged;
  };
  const std::vector<Case> cases = {
      // 46341^2 overflows 32 bits
      {"type=PARAMETRICAL; np1=46341;", "np1=46341",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IParRec>()->np1, 25); }},
      {"type=PARAMETRICAL; np2=2147483647;", "np2=2147483647",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IParRec>()->np2, 25); }},
      {"type=PARAMETRICAL; np1=-2147483648;", "np1=-2147483648",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IParRec>()->np1, 25); }},
      // each count within its cap, the grid over 2 GB
      {"type=PARAMETRICAL; np1=3000; np2=3000;", "np2=3000",
       [](TGraphicElement& e) {
         // np1 is taken because np2 is still 25, which makes 75,000 vertices. With np2=3000 the
         // grid would have 9,000,000, so that statement is the one refused.
         EXPECT_EQ(e.Inp<IParRec>()->np1, 3000);
         EXPECT_EQ(e.Inp<IParRec>()->np2, 25);
       }},
      {"type=ZPARAMETRICAL; np1=46341;", "np1=46341",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IZParRec>()->np1, 25); }},
      {"type=ZPARAMETRICAL; np2=5000; np1=1000;", "np1=1000",
       [](TGraphicElement& e) {
         // Here np2 comes first and is kept, so np1 is refused: the order in the text decides, not
         // which count it is.
         EXPECT_EQ(e.Inp<IZParRec>()->np1, 25);
         EXPECT_EQ(e.Inp<IZParRec>()->np2, 5000);
       }},
      // n*np+1 vertices: 24 GB
      {"type=SPRING; n=10000; np=100000;", "np=100000",
       [](TGraphicElement& e) {
         EXPECT_EQ(e.Inp<ISprRec>()->n, 10000);
         EXPECT_EQ(e.Inp<ISprRec>()->np, 25);
       }},
      {"type=SPRING; np=1000; n=5000;", "n=5000",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<ISprRec>()->n, 5); }},
      {"type=SPRING3D; n=2147483647;", "n=2147483647",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<ISpr3DRec>()->ncoil, 5); }},
      // n1 points on each of n coils along the wire
      {"type=SPRING3D; n=20; n1=600;", "n1=600",
       [](TGraphicElement& e) {
         // With n1 still 20 the 20 coils need 400 points along the wire. n1=600 would need 12,000,
         // which is past the limit although neither count is on its own.
         EXPECT_EQ(e.Inp<ISpr3DRec>()->ncoil, 20);
         EXPECT_EQ(e.Inp<ISpr3DRec>()->n1, 20);
       }},
      {"type=SPRING3D; n2=20000;", "n2=20000",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<ISpr3DRec>()->n2, 10); }},
      {"type=CYLINDER; npc=2147483647;", "npc=2147483647",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<ICylRec>()->npc, 20); }},
      {"type=CYLINDER; npc=5000; npl=1000;", "npl=1000",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<ICylRec>()->npl, 2); }},
      {"type=ELLIPSOID; nm=46341;", "nm=46341",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IEldRec>()->nm, 40); }},
      {"type=ELLIPSOID; nl=5000; nm=1000;", "nm=1000",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IEldRec>()->nm, 40); }},
      {"type=PROFILED; nptprof=2147483647;", "nptprof=2147483647",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IprfRec>()->ProfileDiscret, 40); }},
      {"type=PROFILED; nptprof=10000; nptaxis=1000;", "nptaxis=1000",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IprfRec>()->AxisDiscret, 10); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The list belongs to the fixture and is shared by the cases, and exactly one report is
    // expected from each.
    reports.clear();
    TRead r = Read(c.text);
    EXPECT_EQ(r.code, kCountRefused);
    EXPECT_FALSE(r.partial);  // the reading goes on
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, kCountRefused);
    // Compared in lower case, so the reader is free to report the statement in other letters than
    // it was written in.
    EXPECT_NE(LowerCase(reports[0].text).find(c.refused), std::string::npos) << reports[0].text;
    c.unchanged(*r.e);
  }
}

TEST_F(MeshCounts, CountsWithinTheCapsAreTaken) {
  struct Case {
    std::string text;
    std::function<void(TGraphicElement&)> taken;
  };
  // Several rows sit right at the limit, such as 10000 x 400 = 4,000,000 vertices. A cylinder
  // takes npc=9999 with npl=400 because its seam adds one vertex to each ring. A negative count is
  // taken by its size, so -2000 becomes 2000.
  const std::vector<Case> cases = {
      {"type=PARAMETRICAL; np1=10000; np2=400;",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IParRec>()->np2, 400); }},
      {"type=ZPARAMETRICAL; np1=-2000; np2=2000;",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IZParRec>()->np1, 2000); }},
      {"type=SPRING; n=10000; np=399;", [](TGraphicElement& e) { EXPECT_EQ(e.Inp<ISprRec>()->np, 399); }},
      {"type=SPRING3D; n=500; n1=20; n2=400;",
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<ISpr3DRec>()->n2, 400); }},
      {"type=CYLINDER; npc=9999; npl=400;", [](TGraphicElement& e) { EXPECT_EQ(e.Inp<ICylRec>()->npc, 9999); }},
      {"type=ELLIPSOID; nm=10000; nl=400;", [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IEldRec>()->nm, 10000); }},
      // a count that is no number keeps its old meaning: an error and 0
      {"type=PARAMETRICAL; np1=many;", [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IParRec>()->np1, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TRead r = Read(c.text);
    // Only the row whose count is no number expects an error, and its code is 1, not the one for a
    // refused count.
    EXPECT_EQ(r.code, c.text.find("many") != std::string::npos ? 1 : 0);
    c.taken(*r.e);
  }
  EXPECT_FALSE(LoggedMeshProblem());
}

TEST_F(MeshCounts, SizesAtTheCapsGenerate) {
  {
    // a 10000 x 3 grid: 30000 vertices, 2 x 9999 cells
    TestRun t;
    IParRec r;
    r.r(1) = "p1";
    r.r(2) = "p2";
    r.r(3) = "0";
    r.np1 = kMaxMeshCount;
    r.np2 = 3;
    GenerateParametricMesh(t.run, r);
    EXPECT_EQ(t.mesh->npnt, kMaxMeshCount * 3);
    EXPECT_EQ(t.mesh->npoly, (kMaxMeshCount - 1) * 2);
  }
  {
    TestRun t;
    ISprRec r;
    r.h = "1";
    r.r = "0.1";
    r.n = kMaxMeshCount;
    r.np = 10;
    GenerateSpringMesh(t.run, r);
    // Ten points on each of 10,000 turns and one closing point make 100,001 vertices.
    EXPECT_EQ(t.mesh->npnt, kMaxMeshCount * 10 + 1);
  }
  {
    // a whole cylinder repeats its seam vertex on each ring
    TestRun t;
    ICylRec r;
    r.h = "1";
    r.r1 = r.r2 = "0.5";
    r.npc = kMaxMeshCount - 1;
    r.npl = 2;
    GenerateCylinderMesh(t.run, r);
    // 9999 points and the repeated seam vertex make 10,000 per ring, so two rings give 20,000.
    EXPECT_EQ(t.mesh->npnt, kMaxMeshCount * 2);
  }
  EXPECT_FALSE(LoggedMeshProblem());
}

// The checks made while reading do not cover records filled in code, so each generator has to test
// the counts itself before it sizes a mesh.
TEST_F(MeshCounts, AGeneratorAskedForTooMuchSaysSoAndMakesNoMesh) {
  // records filled by code, not by the reader
  struct Case {
    const char* name;
    std::function<void(TMeshRun&)> generate;
  };
  const std::vector<Case> cases = {
      {"parametric 46341 x 46341",
       [](TMeshRun& run) {
         IParRec r;
         r.r(1) = "p1";
         r.r(2) = "p2";
         r.np1 = r.np2 = 46341;
         GenerateParametricMesh(run, r);
         EXPECT_EQ(r.np1, 46341);  // the record is left as it was
       }},
      {"parametric 3000 x 3000",
       [](TMeshRun& run) {
         IParRec r;
         r.r(1) = "p1";
         r.r(2) = "p2";
         r.np1 = r.np2 = 3000;
         GenerateParametricMesh(run, r);
       }},
      {"z-parametric INT32_MIN",
       [](TMeshRun& run) {
         IZParRec r;
         // INT32_MIN has no positive counterpart in 32 bits, so making it positive first would
         // overflow; it has to be refused as it stands.
         r.np1 = INT32_MIN;
         GenerateZParametricMesh(run, r);
       }},
      {"spring 10000 x 100000",
       [](TMeshRun& run) {
         ISprRec r;
         r.h = "1";
         r.r = "0.1";
         r.n = 10000;
         r.np = 100000;
         GenerateSpringMesh(run, r);
       }},
      {"cylinder npc INT32_MAX",
       [](TMeshRun& run) {
         ICylRec r;
         r.h = "1";
         r.r1 = r.r2 = "0.5";
         // Adding the seam vertex to this count would overflow 32 bits, so the check has to come
         // before the addition or be made in a wider type.
         r.npc = INT32_MAX;
         GenerateCylinderMesh(run, r);
       }},
      {"spring3d n1 x ncoil",
       [](TMeshRun& run) {
         ISpr3DRec r;
         // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would pass for a tiny mesh, so
         // the product has to be formed in a wider type.
         r.n1 = 65536;
         r.ncoil = 65536;
         GenerateSpring3DMesh(run, r);
       }},
      {"ellipsoid 46341 x 46341",
       [](TMeshRun& run) {
         IEldRec r;
         r.abc.s = {"1", "1", "1"};
         r.nm = r.nl = 46341;
         GenerateEllipsoidMesh(run, r);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the message of an earlier case would satisfy the check for a later one.
    logged.clear();
    TestRun t;
    c.generate(t.run);
    EXPECT_EQ(t.mesh->npnt, 0);
    EXPECT_EQ(t.mesh->npoly, 0);
    EXPECT_TRUE(LoggedMeshProblem());
  }
}

TEST_F(MeshCounts, ARefusedTextStopsTheGridAndIsReported) {
  TestRun t;
  IParRec r;
  // brackets nested deeper than the calculator takes
  r.r(1) = std::string(600, '(') + "p1" + std::string(600, ')');
  r.r(2) = "p2";
  GenerateParametricMesh(t.run, r);
  EXPECT_TRUE(LoggedMeshProblem());
  EXPECT_EQ(t.mesh->npnt, 0);
}

TEST_F(MeshCounts, ARefusedCountLeavesTheElementsMeshAlone) {
  // The last statement is refused and np1 stays 4, so the element still builds its 4 x 3 grid of
  // 12 vertices.
  TRead r = Read("type=PARAMETRICAL; x=\"p1\"; y=\"p2\"; np1=4; np2=3; np1=46341;");
  EXPECT_EQ(r.code, kCountRefused);
  r.e->GetDataGraphElem(true);
  ASSERT_TRUE(r.e->datelem);
  EXPECT_EQ(r.e->datelem->npnt, 12);
  EXPECT_FALSE(LoggedMeshProblem());
}

}  // namespace
}  // namespace qw
