// The "with ge;" block: exact lines of the writer, read-back of every kind,
// the list forms and the statement errors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "model/bodies/points.h"
#include "model/contour_text.h"
#include "model/mbs_object.h"
#include "modeltext/read_util.h"

namespace qw {
namespace {

using Lines = std::vector<std::string>;

// an element read by the generic reader from a block text; the reader is
// kept so that its line list can be inspected
struct TReadBlock {
  // Members are destroyed in reverse order, so the element goes before the reader it was read
  // from. Both sit behind unique_ptr, so returning or moving the struct leaves their addresses
  // unchanged.
  std::unique_ptr<TReadUtil> reader;
  std::unique_ptr<TGraphicElement> e;
};

// Takes the text in two forms: a whole saved block that starts with its "with ge" header, or bare
// statements such as "type=Bar; hide=True;". Nothing is asserted here; a failed read shows up in
// the reader's Err_Code and Partial, which the tests check themselves.
TReadBlock ReadBlock(const std::string& text, TQWCustomObject* model) {
  TReadBlock r{std::make_unique<TReadUtil>(TReadUtil::CreateFromString(text)),
               std::make_unique<TGraphicElement>(model)};
  std::string c;
  // With a header, the first command is consumed here and handed on in c. Without one, c stays
  // empty and ReadClassParameters starts at the first statement. Trim is needed because the writer
  // indents the header by two blanks.
  if (Trim(text).starts_with("with ge")) ReadNextCommand(*r.reader, c);
  r.e->ReadClassParameters(*r.reader, c);
  // Reading is over at this point, so the element is handed back without its read pointer. The
  // tests then save and inspect it as a finished element.
  r.e->lReadPtr = nullptr;
  return r;
}

// A fresh list for each call keeps the result to one block, so index 0 is the header and the tests
// may count lines from either end.
Lines SaveLines(TGraphicElement& e) {
  Lines l;
  e.Save(l);
  return l;
}

// the saved lines as a file holds them
std::string AsText(const Lines& l) { return JoinLinesCRLF(l); }

class GEText : public ::testing::Test {
 protected:
  // The size is set before any element is made. The default lines expected below, such as
  // box=0.5,0.5,0.5, are stated for this object size.
  void SetUp() override {
    model = std::make_unique<TQWMBSObject>(nullptr);
    model->fObjectSize = 1.0;
  }
  // The kind has to be set before Inp<T>() is used, and T must be the record type that belongs to
  // this kind. The model may be null; the read-back test runs each kind that way too.
  std::unique_ptr<TGraphicElement> Make(int32_t kind, TQWCustomObject* m) {
    auto e = std::make_unique<TGraphicElement>(m);
    e->SetGrElementType(kind);
    return e;
  }
  // Elements get only a raw pointer to the model. The fixture outlives the test body, so elements
  // local to a test are gone before the model is.
  std::unique_ptr<TQWMBSObject> model;
};

// Coordinates that were not set are written as empty text rather than 0, and the line is present
// even when all six are empty.
const std::string kPos = "  p1x=; p1y=; p1z=; p2x=; p2y=; p2z=; ";
const std::string kMass = "  Density=7800; SurfaceWidth=5; WireSection=5;";
// default material $6380A6 for diffuse and specular; grey $808080 diffuse
const std::string kMat = "  material=6520998,6520998,0,0,10,1;";
// 8421504 is 0x808080 and 6520998 is 0x6380A6. Only the first number, the diffuse colour, differs
// from kMat. The third is emission, the fifth shininess and the sixth alpha, as the test of the
// optional statements shows by changing them.
const std::string kGreyMat = "  material=8421504,6520998,0,0,10,1;";

// ---- the writer's exact lines ----

TEST_F(GEText, DefaultBarBlockIsWrittenLineByLine) {
  auto e = Make(ge::BAR, model.get());
  EXPECT_EQ(SaveLines(*e), (Lines{"  with ge; type= BAR;", "  VisibleSide=vsFront;" + kMat, kPos, "  width=1;",
                                  kMass, "  discret=0;  box=0.5,0.5,0.5;"}));
}

// Each kind writes five common lines and then its own tail. The table holds only what varies: the
// kind word, the material line with or without VisibleSide, the line width and the tail. A changed
// default in any listed kind shows up here as a text difference.
TEST_F(GEText, DefaultBlockOfEveryKind) {
  // Limits are written 12 characters wide with four decimals, so 0 becomes six blanks and
  // "0.0000". The blanks are part of the expected text.
  const std::string p12 = "  p1min=      0.0000; p1max=      1.0000; np1=25;";
  const std::string p22 = "  p2min=      0.0000; p2max=      1.0000; np2=25;";
  struct Case {
    int32_t kind;
    // head is the second line of the block and width the fourth; the position line goes between
    // them. Only SPRING has a default width of 2.
    std::string word, head, width;
    Lines tail;
  };
  const std::string front = "  VisibleSide=vsFront;" + kMat;
  const std::vector<Case> cases = {
      {ge::POLYGON, "POLYGON", kMat, "  width=1;", {"  Vertices = {", "  };"}},
      {ge::ELLIPSE, "ELLIPSE", kGreyMat, "  width=1;", {"  a=0.5; b=0.5; fill=yes; n=  40;"}},
      {ge::BAR, "BAR", front, "  width=1;", {"  discret=0;  box=0.5,0.5,0.5;"}},
      {ge::SPRING, "SPRING", kGreyMat, "  width=2;", {"  h=1; r=0.15; n=5; np=25;"}},
      {ge::ELLIPSOID, "ELLIPSOID", front, "  width=1;", {"  abc=0.5,0.5,0.5;", "  nm=40; nl=25;"}},
      {ge::CYLINDER, "CYLINDER", front, "  width=1;", {"  h=1; r1=0.2; r2=0.2;", "  npc=20; npl=2;"}},
      {ge::PARAMETRICAL, "PARAMETRICAL", kMat, "  width=1;", {"  x=\"\";", "  y=\"\";", "  z=\"\";", p12, p22}},
      {ge::PROFILED,
       "PROFILED",
       kMat,
       "  width=1;",
       {"  proftype=ptTube; pscalex=1; pscaley=1; nptprof=40; lids=1;",
        "  axistype=atLine; ascalex=1; ascaley=1; nptaxis=10;"}},
      {ge::ZPARAMETRICAL, "ZPARAMETRICAL", kMat, "  width=1;", {"  functionname=;", p12, p22}},
      {ge::SPRING3D, "SPRING3D", kGreyMat, "  width=1;", {"  h=1; r=0.15; d=0.04; n=5; n1=20; n2=10;"}},
      {ge::LINK,
       "LINK",
       front,
       "  width=1;",
       {"  x1=; y1=; z1=;", "  x2=; y2=1; z2=;", "  r=0.1; w=0.1; plane = 1;", ""}},
      {ge::PLATE,
       "PLATE",
       front,
       "  width=1;",
       {"  x1=; y1=; z1=;", "  x2=; y2=1; z2=;", "  x3=; y3=; z3=1;", "  r=0.1; w=0.1;", ""}},
      {ge::GO, "GO", kMat, "  width=1;", {" igo=-1;"}},
      {ge::ASC, "ASC", kMat, "  width=1;",
       {"  smoothing = 45;", "  cancomputeedges=true;", "  Vertices = {", "  };"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    auto e = Make(c.kind, model.get());
    // Header, head, position, width and mass, in the order the writer uses. LINK and PLATE end
    // with an empty line, which stands as "" in their tails and counts in the comparison.
    Lines expected{"  with ge; type= " + c.word + ";", c.head, kPos, c.width, kMass};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(SaveLines(*e), expected);
  }
}

// GO is used because its own tail is a single line, so nearly all of the compared text comes from
// the common part. The order of the expected lines matters as much as their content, since the
// whole list is compared.
TEST_F(GEText, OptionalStatementsOfTheCommonPart) {
  auto e = Make(ge::GO, model.get());
  e->PartName = "Part A";
  e->Hide = true;
  e->CannotStretch = true;
  e->OnTop = true;
  e->fGLVisibleSide = vsBack;
  e->fWired = true;
  e->NegNormal = true;
  e->LineWidth = 3;
  e->SolidType = stCaved;
  e->Density = 1.25e-7;
  // A zero SurfaceWidth or WireSection drops its statement. The expected mass line therefore ends
  // after Density, while the default line carries both with the value 5.
  e->SurfaceWidth = 0;
  e->WireSection = 0;
  e->fUseContactMaterial = true;
  e->fContactMaterial = "steel";
  e->Material.SetAlpha(0.5f);
  e->Material.Shininess = 64;
  // 0x0000FF is 255 and appears as the third number of the material statement. The alpha of 0.5
  // has an exact float form, so it prints without extra digits.
  ColorToGLColor(e->Material.Emission, 0x0000FF);
  e->Inp<IGORec>()->igo = 2;
  EXPECT_EQ(SaveLines(*e),
            (Lines{"  with ge; type= GO;", "  part=\"Part A\";", "  hide=true;", "  cannotstretch = true;  ontop = true; ",
                   "  VisibleSide=vsBack;  material=6520998,6520998,255,0,64,0.5;", kPos, "  wired=true;",
                   "  inversenormal=true;", "  width=3;", "  SolidType=Caved; Density=1.25E-7;",
                   "  UseContactMaterial=true; ContactMaterial=steel;", " igo=2;"}));
  // "ontop" goes only with "cannotstretch"
  e->CannotStretch = false;
  // OnTop is still true here, so the missing word is due to CannotStretch alone.
  for (const std::string& l : SaveLines(*e)) EXPECT_EQ(l.find("ontop"), std::string::npos) << l;
  e->CannotStretch = true;
  e->OnTop = false;
  // Index 3 follows the header, the part line and the hide line. The blank after the semicolon
  // stays even when "ontop" is not written.
  EXPECT_EQ(SaveLines(*e)[3], "  cannotstretch = true; ");
}

// Sets fields that the default blocks leave unwritten and compares only the tail of each block.
// Each set function receives an element of the kind in its row, so the record type it asks Inp for
// must match that kind.
TEST_F(GEText, OptionalStatementsOfTheKinds) {
  struct Case {
    int32_t kind;
    std::function<void(TGraphicElement&)> set;
    Lines tail;
  };
  const std::vector<Case> cases = {
      {ge::ELLIPSE,
       [](TGraphicElement& e) {
         // n is padded to four characters, so the default 40 gets two blanks, while 12345 is
         // longer than that and is written whole. The angles use the 12-character form with four
         // decimals: 1234.56789 is rounded to 1234.5679.
         auto* r = e.Inp<IEllRec>();
         r->fill = 0;
         r->n = 12345;
         r->f1 = -10;
         r->f2 = 1234.56789;
       },
       {"  a=0.5; b=0.5; fill=no; n=12345;", "  f1=    -10.0000; f2=   1234.5679;"}},
      {ge::CYLINDER,
       [](TGraphicElement& e) {
         // Setting f2 alone brings out both angles, so f1 is written with its default 0.
         auto* r = e.Inp<ICylRec>();
         r->f2 = 90;
         r->Closing = ccsSegment;
       },
       {"  h=1; r1=0.2; r2=0.2;", "  f1=      0.0000; f2=     90.0000;", "  npc=20; npl=2; closing=Segment;"}},
      {ge::PARAMETRICAL,
       [](TGraphicElement& e) {
         // Component 1 of r is the x expression; these indices start at 1. ShowLid1 is left unset,
         // so the last expected line names LidsP2, Lid2 and Bottom but not Lid1.
         auto* r = e.Inp<IParRec>();
         r->r(1) = "cos(p1)";
         r->triangl = 1;
         r->LidsAreP2const = r->ShowLid2 = r->ShowBottom = true;
       },
       {"  x=\"cos(p1)\";", "  y=\"\";", "  z=\"\";", "  p1min=      0.0000; p1max=      1.0000; np1=25;",
        "  p2min=      0.0000; p2max=      1.0000; np2=25;", "  triangl=yes;", "  LidsP2=yes; Lid2=yes; Bottom=yes;"}},
      {ge::SPRING3D, [](TGraphicElement& e) { e.Inp<ISpr3DRec>()->right = false; },
       {"  h=1; r=0.15; d=0.04; n=5; n1=20; n2=10;", " right=false;"}},
      {ge::POLYGON,
       [](TGraphicElement& e) {
         // Coordinates are kept as text, so "a*2" is written as it stands. PointCount and
         // FaceCount are fields of their own beside the lists and have to be set along with them.
         auto* r = e.Inp<IPolyRec>();
         for (const char* x : {"0", "1", "a*2"}) {
           auto p = std::make_unique<TQW3DPoint>(e.GetElOwner());
           p->fPoint = {x, "0", "-1"};
           r->Points.Add(std::move(p));
         }
         r->PointCount = 3;
         // Flag 1, three vertices, then their numbers counted from 1. The count is not written:
         // the line is "1,1,2,3;", the flag followed by the three numbers.
         r->Faces.push_back({1, 3, {1, 2, 3}});
         r->FaceCount = 1;
       },
       {"  Vertices = {", "  0,0,-1;", "  1,0,-1;", "  a*2,0,-1;", "  };", "  Faces = {", "1,1,2,3;", "  };"}},
      {ge::ASC,
       [](TGraphicElement& e) {
         // ASC points are numbers, not expressions, and its face lines carry no flag: the face
         // 1,2,3 is written just so.
         auto* r = e.Inp<IASCRec>();
         r->Smoothing = 30.5;
         r->ComputeEdges = true;
         // Chosen for the number format of six significant digits: 1/3 becomes 0.333333, 1e-7
         // becomes 1E-7 and 123456789 becomes 1.23457E8.
         r->Points = {{1.0 / 3.0, 0, 1e-7}, {2, 0, 0}, {0, 123456789, 0}};
         r->PointCount = 3;
         r->Faces = {Vec3Integer{{1, 2, 3}}};
         r->FaceCount = 1;
       },
       {"  smoothing = 30.5;", "  cancomputeedges=true;", "  computeedges=true;", "  Vertices = {",
        "  0.333333,0,1E-7;", "  2,0,0;", "  0,1.23457E8,0;", "  };", "  Faces = {", "1,2,3;", "  };"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto e = Make(c.kind, model.get());
    c.set(*e);
    Lines l = SaveLines(*e);
    // Five common lines come before the tail. This check must come first and must stop the test,
    // because the next line steps back from the end by the size of the tail.
    ASSERT_GE(l.size(), 5u + c.tail.size());
    EXPECT_EQ(Lines(l.end() - static_cast<long>(c.tail.size()), l.end()), c.tail);
  }
}

TEST_F(GEText, ProfiledWritesContoursCurveAndReverse) {
  auto e = Make(ge::PROFILED, model.get());
  // A read leaves "0" in the angles. Setting the same here lets the block saved now be compared
  // whole with the block saved after the read-back further down.
  e->ElementPosition->Angles = CoorStr{{"0", "0", "0"}};  // as after a read
  auto* r = e->Inp<IprfRec>();
  // One node per line, x and y parted by a tab, with an optional word such as "edge". The writer
  // adds an "L" to each node and ends the lines with CRLF.
  ASSERT_TRUE(qw::ReadFromString(*r->Plot, "0\t0\n1\t0\tedge\n1\t1"));
  r->ParamProfile = {"cos(p)", "sin(p)"};
  r->ParProfPmax = 6.283185307179586;
  r->AxisType = atCurve3D;
  r->CurveName = "track";
  r->Reverse = true;
  Lines l = SaveLines(*e);
  ASSERT_GE(l.size(), 8u);
  const Lines tail(l.end() - 8, l.end());
  // Eight entries, although the contour takes several lines of text: the whole profplot block is
  // one string with line breaks inside. AsText turns them into ordinary lines for the reader. Pmax
  // is cut to ten significant digits, 6.283185307.
  EXPECT_EQ(tail, (Lines{"  axistype=atCurve3D; ascalex=1; ascaley=1; nptaxis=10;",
                         "  profplot={\r\n    0\t0\tL\r\n    1\t0\tedge\tL\r\n    1\t1\tL\r\n  };", "  ParProfX=cos(p);",
                         "  ParProfY=sin(p);", "  ParProfPmin=0;", "  ParProfPmax=6.283185307;", "  curve=\"track\";",
                         " Reverse=yes;"}));

  // read back: the contour, the kept curve name (no curve of that name) and the flag
  TReadBlock back = ReadBlock(AsText(l), model.get());
  auto* b = back.e->Inp<IprfRec>();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Plot->Count(), 1);
  EXPECT_EQ(b->Plot->GetItem(0)->Count(), 3);
  EXPECT_EQ(b->Curve, nullptr);
  EXPECT_EQ(b->CurveName, "track");
  EXPECT_TRUE(b->Reverse);
  // Compares the whole block, common lines included, so the name "track" must be written again
  // even though no curve was found for it.
  EXPECT_EQ(SaveLines(*back.e), l);
}

// ---- read-back of every kind ----

// an element of each kind with values other than the defaults
void FillKind(TGraphicElement& e) {
  TSymbolicPosition& p = *e.ElementPosition;
  p.ro1 = CoorStr{{"1", "2", "3"}};
  p.Axes(1) = 3;
  p.Angles = CoorStr{{"30", "0", "0"}};
  e.Material.Shininess = 20;
  ColorToGLColor(e.Material.Ambient, 0x102030);
  e.SetComments("note");
  switch (e.fGrElementType) {
    case ge::POLYGON: {
      auto* r = e.Inp<IPolyRec>();
      for (const char* x : {"0", "1", "1", "0"}) {
        auto pt = std::make_unique<TQW3DPoint>(e.GetElOwner());
        // Compares text, not pointers, since x is a char pointer. The points become (0,0,0.5),
        // (1,2,0.5), (1,2,0.5) and (0,0,0.5), so equal neighbours must survive the read as
        // separate vertices.
        pt->fPoint = {x, x == std::string("0") ? "0" : "2", "0.5"};
        r->Points.Add(std::move(pt));
      }
      r->PointCount = 4;
      // Two faces of different length and flag, so the read-back has to recover the number of
      // vertices from the line itself.
      r->Faces = {{1, 3, {1, 2, 3}}, {2, 4, {1, 2, 3, 4}}};
      r->FaceCount = 2;
      break;
    }
    case ge::ELLIPSE: {
      auto* r = e.Inp<IEllRec>();
      r->a = "2";
      r->fill = 0;
      r->n = 7;
      r->f1 = 15;
      r->f2 = 30;
      break;
    }
    case ge::BAR: {
      auto* r = e.Inp<IBarRec>();
      r->box = CoorStr{{"1", "2", "3"}};
      r->discret = 4;
      break;
    }
    case ge::SPRING: {
      auto* r = e.Inp<ISprRec>();
      r->h = "3";
      r->n = 9;
      r->np = 11;
      break;
    }
    case ge::ELLIPSOID: {
      auto* r = e.Inp<IEldRec>();
      r->abc = CoorStr{{"1", "0.5", "0.25"}};
      r->nm = 12;
      r->nl = 6;
      break;
    }
    case ge::CYLINDER: {
      auto* r = e.Inp<ICylRec>();
      r->r2 = "0";
      r->f1 = 45;
      r->npc = 33;
      r->Closing = ccsSector;
      break;
    }
    case ge::PARAMETRICAL: {
      auto* r = e.Inp<IParRec>();
      r->r = CoorStr{{"cos(p1)", "sin(p1)", "p2"}};
      r->p1max = 6.5;
      r->np2 = 3;
      r->triangl = 1;
      r->ShowLid1 = true;
      break;
    }
    case ge::PROFILED: {
      auto* r = e.Inp<IprfRec>();
      r->ProfileType = ptUser2D;
      r->AxisType = atCurve3D;
      r->ProfileScaleX = 2;
      r->AxisScaleY = 0.5;
      r->ProfileDiscret = 8;
      r->Lids = false;
      qw::ReadFromString(*r->Plot, "0\t0\n1\t0\tedge\n1\t1");
      qw::ReadFromString(*r->AxisPlot, "0\t0\n0\t2");
      r->ParamAxis = CoorStr{{"0", "0", "p"}};
      r->ParAxisPmax = 2;
      // The fixture's model has no curve of this name, so the read-back relies on the name being
      // kept without the curve.
      r->CurveName = "rail";
      r->Reverse = true;
      break;
    }
    case ge::ZPARAMETRICAL: {
      auto* r = e.Inp<IZParRec>();
      r->FunctionName = "Terrain";
      r->p2min = -1;
      r->np1 = 4;
      break;
    }
    case ge::SPRING3D: {
      auto* r = e.Inp<ISpr3DRec>();
      r->d = "0.1";
      r->ncoil = 3;
      r->right = false;
      break;
    }
    case ge::LINK: {
      auto* r = e.Inp<ILinkRec>();
      r->Points[0] = "1";
      r->Radius = "0.3";
      r->LocationPlane = 3;
      break;
    }
    case ge::PLATE: {
      auto* r = e.Inp<IPlateRec>();
      r->Points[6] = "2";
      r->GeWidth = "0.05";
      break;
    }
    case ge::GO:
      // No image is added to the model, so this reference points at nothing and must still come
      // back as written.
      e.Inp<IGORec>()->igo = 1;
      break;
    case ge::ASC: {
      auto* r = e.Inp<IASCRec>();
      r->Smoothing = 20;
      r->ComputeEdges = true;
      r->Points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.125}, {0, 0, 1}};
      r->PointCount = 4;
      r->Faces = {Vec3Integer{{1, 2, 3}}, Vec3Integer{{1, 3, 4}}};
      r->FaceCount = 2;
      break;
    }
    default:
      break;
  }
}

// Goes through the kind numbers from 0 up to KindCount, with and without a model. A newly added
// kind is picked up by the loop at once, but has only the common values until FillKind gets a case
// for it.
TEST_F(GEText, EveryKindReadsBackToTheSameBlock) {
  for (bool withModel : {true, false}) {
    TQWCustomObject* m = withModel ? model.get() : nullptr;
    for (int32_t kind = 0; kind < ge::KindCount; ++kind) {
      SCOPED_TRACE(std::to_string(kind) + (withModel ? " with model" : " without model"));
      auto e = Make(kind, m);
      FillKind(*e);
      const Lines first = SaveLines(*e);
      TReadBlock back = ReadBlock(AsText(first), m);
      EXPECT_EQ(back.reader->Err_Code, 0);
      // Partial would mean that some statement was not taken, so this check ties the writer's
      // keywords to those the reader knows.
      EXPECT_FALSE(back.reader->Partial) << back.reader->PartialText;
      EXPECT_EQ(back.e->fGrElementType, kind);
      // Comparing text covers only what the writer puts out. The tests with exact lines above pin
      // that output, so the two kinds of test belong together.
      EXPECT_EQ(SaveLines(*back.e), first);
    }
  }
}

TEST_F(GEText, ListsAreReadFromTheLineListAndBlanked) {
  auto e = Make(ge::POLYGON, model.get());
  FillKind(*e);
  const Lines first = SaveLines(*e);
  TReadBlock back = ReadBlock(AsText(first), model.get());
  auto* r = back.e->Inp<IPolyRec>();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->PointCount, 4);
  ASSERT_EQ(r->Points.Count(), 4);
  // List positions start at 0, so this is the second point that FillKind made. The read must also
  // make the element the parent of each new point, which the next check looks at.
  EXPECT_EQ(r->Points[1]->fPoint, (std::array<std::string, 3>{"1", "2", "0.5"}));
  EXPECT_EQ(r->Points[1]->GetParent(), back.e.get());
  ASSERT_EQ(r->FaceCount, 2);
  EXPECT_EQ(r->Faces[1].Flag, 2);
  EXPECT_EQ(r->Faces[1].Indices, (std::vector<int32_t>{1, 2, 3, 4}));
  // every list line after each opening line, closing lines included, is blank now
  const TTextLines& L = back.reader->Lines;
  int32_t blank = 0;
  for (size_t i = 0; i < L.size(); ++i) {
    if (Trim(L[i]) == "Vertices = {") {
      // Four vertices and the closing line make five lines; the two faces below and their closing
      // line make three. at() throws if the list is shorter than expected.
      for (size_t j = i + 1; j <= i + 5; ++j) EXPECT_EQ(L.at(j), "") << j;
      ++blank;
    }
    if (Trim(L[i]) == "Faces = {") {
      for (size_t j = i + 1; j <= i + 3; ++j) EXPECT_EQ(L.at(j), "") << j;
      ++blank;
    }
  }
  // Guards the loop: if neither opening line were found, the checks inside it would not run at
  // all.
  EXPECT_EQ(blank, 2);
}

// ---- reading: edge cases ----

TEST_F(GEText, KindWordAndHideFlag) {
  // Upper and lower case do not matter in the kind word, but they do in the value of hide: "True"
  // is not taken as "true", so the flag stays off.
  TReadBlock r = ReadBlock("type=Bar; hide=True;", model.get());
  EXPECT_EQ(r.e->fGrElementType, ge::BAR);
  EXPECT_FALSE(r.e->Hide);
  TReadBlock bad = ReadBlock("type=box;", model.get());
  // An unknown kind word leaves the element without a kind and marks the read as partial. The
  // refused values in the error table behave differently: they set Err_Code and leave Partial
  // false.
  EXPECT_TRUE(bad.reader->Partial);
  EXPECT_EQ(bad.e->fGrElementType, ge::NONE);
}

TEST_F(GEText, OldRotationKeysAreTurnedAroundAtRegeneration) {
  TReadBlock r = ReadBlock("rotx=30; rotz=90; roty=5; rotationx=7;", nullptr);
  TSymbolicPosition& p = *r.e->ElementPosition;
  EXPECT_FALSE(r.e->NewPosType);
  // The old keys fill the three slots in the order read: x, z, y. The fourth, rotationx=7, finds
  // no free slot and changes nothing.
  EXPECT_EQ(p.Axes, (TPositionAxes{{1, 3, 2}}));
  EXPECT_EQ(p.Angles, (CoorStr{{"30", "90", "5"}}));

  TReadBlock two = ReadBlock("rotx=30; rotz=90;", nullptr);
  // The regeneration reverses the order of the old rotations and sets NewPosType. Until then the
  // slots hold them as read, as the first part of this test checks.
  two.e->GetDataGraphElem(true);
  EXPECT_TRUE(two.e->NewPosType);
  // first about z by 90, then about the turned x by 30: R = Rz(90) Rx(30)
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  const double expected[3][3] = {{0, -c, s}, {1, 0, 0}, {0, s, c}};
  const TMatrix3& R = two.e->GetOrientation();
  // R is indexed from 1 and the expected table from 0.
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) EXPECT_NEAR(R(i, j), expected[i - 1][j - 1], 1e-12) << i << j;
}

// The kind comes first in the text because later statements depend on it: the same visibleside
// statement gives a different result for ASC than for BAR.
TEST_F(GEText, CommonStatements) {
  TReadBlock r = ReadBlock(
      "type=ASC; visibleside=vsFront; colorx=1; material=255; shift=1, 2, 3; shiftz=4; width=5; "
      "SolidType=wired; density=2.5; usecontactmaterial=true; contactmaterial=rubber;",
      model.get());
  TGraphicElement& e = *r.e;
  EXPECT_EQ(r.reader->Err_Code, 0);
  EXPECT_EQ(e.fGLVisibleSide, vsBoth);  // imported surfaces are seen from both sides
  EXPECT_EQ(GLColorToColor(e.Material.Diffuse), 255);
  EXPECT_EQ(GLColorToColor(e.Material.Specular), 0);
  EXPECT_EQ(e.Material.Shininess, 0);
  EXPECT_EQ(e.Material.Alpha, 0.0f);  // a missing part counts as 0
  EXPECT_EQ(e.ElementPosition->ro1, (CoorStr{{"1", "2", "3"}}));
  // shift fills ro1 and shiftz fills ro2, so the 4 does not overwrite the 3 read just before.
  EXPECT_EQ(e.ElementPosition->ro2(3), "4");
  EXPECT_EQ(e.LineWidth, 5);
  EXPECT_EQ(e.SolidType, stWired);
  EXPECT_EQ(e.Density, 2.5);
  EXPECT_TRUE(e.fUseContactMaterial);
  EXPECT_EQ(e.fContactMaterial, "rubber");

  // Both statements take a number as well as a word: 2 stands for vsBack and 1 for stCaved.
  TReadBlock b = ReadBlock("type=BAR; visibleside=2; solidtype=1;", model.get());
  EXPECT_EQ(b.e->fGLVisibleSide, vsBack);
  EXPECT_EQ(b.e->SolidType, stCaved);
}

TEST_F(GEText, FaceListsAndAscLines) {
  // a second face list replaces the first; tabs are blanks; a bad piece is 0
  TReadBlock p = ReadBlock(
      "type=POLYGON;\n  Vertices = {\n  0,0,0;\n  1,0,0;\n  1,1,0;\n  };\n  Faces = {\n1,1,2,3;\n  };\n"
      "  Faces = {\n0,\t3,2,1;\n  };\nwidth=2;",
      model.get());
  auto* r = p.e->Inp<IPolyRec>();
  // One face, not two: the second list starts afresh instead of adding to the first.
  ASSERT_EQ(r->FaceCount, 1);
  EXPECT_EQ(r->Faces[0].Flag, 0);
  EXPECT_EQ(r->Faces[0].Indices, (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(p.e->LineWidth, 2);  // reading goes on after the lists

  // ASC: a coordinate that does not convert leaves it and the rest 0; short face lines are skipped
  TReadBlock a = ReadBlock(
      "type=ASC;\n  Vertices = {\n  1.5,2,3;\n  4,x,6;\n  0,0,1;\n  };\n  Faces = {\n1,2;\n1,2,3,4;\n  };",
      model.get());
  auto* s = a.e->Inp<IASCRec>();
  ASSERT_EQ(s->PointCount, 3);
  EXPECT_EQ(s->Points[0].x, 1.5);
  // In "4,x,6" only the 4 is kept. The 6 could be converted, but it comes after the bad piece and
  // is left 0 as well. The vertex itself still counts, so PointCount is 3.
  EXPECT_EQ(s->Points[1].x, 4.0);
  EXPECT_EQ(s->Points[1].y, 0.0);
  EXPECT_EQ(s->Points[1].z, 0.0);
  // "1,2" is too short and is skipped, while "1,2,3,4" gives a face from its first three numbers.
  // Neither sets an error code.
  ASSERT_EQ(s->FaceCount, 1);
  EXPECT_EQ(s->Faces[0], (Vec3Integer{{1, 2, 3}}));
  EXPECT_EQ(a.reader->Err_Code, 0);
}

// ---- reading: errors ----

TEST_F(GEText, StatementErrorsSetTheReaderCode) {
  struct Case {
    std::string text;
    int32_t code;
    std::function<void(TGraphicElement&)> check;
  };
  // Three vertices in the single-statement form, with and without a number in the key. The poly
  // rows build on them, so vertex numbers 1 to 3 exist and 4 does not.
  const std::string tri = "type=POLYGON; xyz1=0,0,0; xyz2=1,0,0; xyz=0,1,0; ";
  // In these rows 7 answers an unknown xyz key, 11 a poly key with a bad number, 3 a vertex number
  // outside the list, 12 an expression or yes/no word that cannot be read, and 1 a choice or whole
  // number that is refused. Each check also looks at what stays behind: a refused choice keeps the
  // former value, and a refused expression leaves empty text.
  const std::vector<Case> cases = {
      {"type=POLYGON; xyzq=1,2,3;", 7, [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IPolyRec>()->PointCount, 0); }},
      {tri + "poly3=1,2,3;", 11, [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IPolyRec>()->FaceCount, 0); }},
      {tri + "poly1=1,-2,4;", 3, [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IPolyRec>()->FaceCount, 0); }},
      {tri + "poly2=1,-2,3;", 0,
       [](TGraphicElement& e) {
         // The 2 in poly2 becomes the flag, and the minus sign of -2 is dropped from the index.
         // The row before fails on vertex 4, not on the sign.
         auto* r = e.Inp<IPolyRec>();
         ASSERT_EQ(r->FaceCount, 1);
         EXPECT_EQ(r->Faces[0].Flag, 2);
         EXPECT_EQ(r->Faces[0].Indices, (std::vector<int32_t>{1, 2, 3}));
       }},
      {"type=POLYGON;\n  Vertices = {\n  0,0,0;\n  1,0,0;\n  };\n  Faces = {\n1,1,2;\n0,1,5;\n0,0,2;\n  };", 3,
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IPolyRec>()->FaceCount, 1); }},
      {"type=ASC;\n  Vertices = {\n  0,0,0;\n  1,0,0;\n  0,1,0;\n  };\n  Faces = {\n1,2,3;\n1,2,4;\n  };", 3,
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IASCRec>()->FaceCount, 1); }},
      {"type=ELLIPSE; fill=maybe;", 12, [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IEllRec>()->fill, 1); }},
      {"type=PARAMETRICAL; lid1=perhaps;", 12,
       [](TGraphicElement& e) { EXPECT_FALSE(e.Inp<IParRec>()->ShowLid1); }},
      {"type=ELLIPSE; a=2+*3;", 12, [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IEllRec>()->a, ""); }},
      // a refused first part is not hidden by the good parts after it
      {"type=BAR; shift=2+*, 1, 2;", 12,
       [](TGraphicElement& e) { EXPECT_EQ(e.ElementPosition->ro1, (CoorStr{{"", "1", "2"}})); }},
      {"type=POLYGON;\n  Vertices = {\n  0,2+*,0;\n  1,1,1;\n  };", 12,
       [](TGraphicElement& e) {
         // Only the refused coordinate is empty. Its neighbours and the following vertex are read
         // as usual, so the vertex numbers do not move.
         auto* r = e.Inp<IPolyRec>();
         ASSERT_EQ(r->PointCount, 2);
         EXPECT_EQ(r->Points[0]->fPoint, (std::array<std::string, 3>{"0", "", "0"}));
       }},
      {"type=PROFILED; proftype=7;", 1,
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IprfRec>()->ProfileType, ptTube); }},
      {"type=PROFILED; axistype=atCurve3D; axistype=-1;", 1,
       [](TGraphicElement& e) { EXPECT_EQ(e.Inp<IprfRec>()->AxisType, atCurve3D); }},
      {"type=CYLINDER; closing=3;", 1, [](TGraphicElement& e) { EXPECT_EQ(e.Inp<ICylRec>()->Closing, ccsNone); }},
      {"type=BAR; visibleside=vsSide;", 1, [](TGraphicElement& e) { EXPECT_EQ(e.fGLVisibleSide, vsFront); }},
      {"type=BAR; solidtype=3;", 1, [](TGraphicElement& e) { EXPECT_EQ(e.SolidType, stSolid); }},
      {"type=BAR; width=2.5; discret=3;", 1,
       [](TGraphicElement& e) {
         // 2.5 is not a whole number, so the width keeps its default of 1.
         EXPECT_EQ(e.LineWidth, 1);
         EXPECT_EQ(e.Inp<IBarRec>()->discret, 3);  // the reading went on
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TReadBlock r = ReadBlock(c.text, model.get());
    EXPECT_EQ(r.reader->Err_Code, c.code);
    // A refused value still belongs to a known statement, so it must not count as a partial read.
    EXPECT_FALSE(r.reader->Partial) << r.reader->PartialText;
    c.check(*r.e);
  }
}

// ---- vertex dump ----

TEST_F(GEText, VertexDumpOfAMesh) {
  // Builds the mesh by hand, so the dump is tested without generating any geometry. The counts
  // npnt, npoly and d_npntp are separate from the arrays and must agree with them.
  auto e = Make(ge::POLYGON, model.get());
  e->datelem = std::make_unique<DsplRec>();
  DsplRec& m = *e->datelem;
  m.npnt = 3;
  m.apnt.v = {{0, 0, 0}, {1.5, 0, 0}, {0, 0.1, -2}};
  m.npoly = 2;
  m.apoly.Resize(2);
  // apoly(i) counts from 1, and so do the vertex numbers stored in d_apntp.
  m.apoly(1).d_npntp = 3;
  m.apoly(1).d_apntp.v = {1, 2, 3};
  m.apoly(2).d_npntp = 2;
  m.apoly(2).d_apntp.v = {3, 1};
  Lines l;
  e->SaveGOVertex(l);
  // Each face line starts with a 0 in front of its vertex numbers: the face 3,1 becomes "0,3,1;".
  EXPECT_EQ(l, (Lines{"  vertices={", "    0,0,0;", "    1.5,0,0;", "    0,0.1,-2;", "  };", "  faces={",
                      "    0,1,2,3;", "    0,3,1;", "  };"}));

  // a face with vertex number 0 ends the face list
  m.apoly(1).d_apntp(2) = 0;
  l.clear();
  e->SaveGOVertex(l);
  // Skips the vertex opening line, three vertices and the closing line. The second face is intact
  // but comes after the one with the 0, so it is not written either.
  EXPECT_EQ(Lines(l.begin() + 5, l.end()), (Lines{"  faces={", "  };"}));

  // no mesh: nothing
  e->datelem.reset();
  // The list must be empty beforehand, otherwise the last check would see the lines of the dump
  // before.
  l.clear();
  e->SaveGOVertex(l);
  EXPECT_TRUE(l.empty());
}

}  // namespace
}  // namespace qw
