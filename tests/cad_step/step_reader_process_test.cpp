// The STEP reader's process and its answer: every answer of a document comes
// back as it was given (a scripted document with every kind of curve, answers
// that are no array and calls that fail); the files written by hand and an
// assembly made here answer through the reader's process exactly as the
// file's document answers in this process, down to the CAD text; every end
// of a reader (a stand-in that faults, exits, sleeps past the time limit,
// answers nothing, a cut answer or one whose counts lie) is the message of
// its kind; the time limit comes from the settings.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_writers.h"
#include "cad/scripted_document.h"
#include "cad/services.h"
#include "cad/solidworks_interface.h"
#include "cad/solidworks_reader.h"
#include "cad/step/answer/step_answer.h"
#include "cad/step/reader/step_file.h"
#include "cad/step/step_document.h"
#include "foundation/messages.h"
#include "modeltext/error_code_messages.h"
#include "platform/settings_store.h"
#include "tests/common/test_util.h"

namespace qw {
namespace QW_UNIT {

using namespace sw;

constexpr const char* kProgramKey = "Software\\Quillwave Software\\QW\\QWBrio7.0";

// ---------------------------------------------------------------- every answer written out

std::string Number(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%a", v);
  return b;
}
std::string Numbers(const TDoubles& v) {
  if (!v) return "no array";
  std::string s = "[";
  for (double x : *v) s += Number(x) + " ";
  return s + "]";
}
std::string Numbers(const std::vector<double>& v) { return Numbers(TDoubles(v)); }
// a call's answer, or that it failed as a server's call fails
template <class F>
std::string Call(F&& call) {
  try {
    return call();
  } catch (const TCadServerError&) {
    return "failed";
  }
}

std::string Describe(ICurve& c) {
  std::string s = Call([&] {
    return std::string("circle ") + (c.IsCircle() ? "1" : "0") + " ellipse " + (c.IsEllipse() ? "1" : "0") + " line " +
           (c.IsLine() ? "1" : "0") + " bspline " + (c.IsBspline() ? "1" : "0");
  });
  if (c.IsCircle()) s += " circle " + Call([&] { return Numbers(c.CircleParams()); });
  if (c.IsEllipse()) s += " ellipse " + Call([&] { return Numbers(c.EllipseParams()); });
  if (c.IsBspline()) s += " bspline " + Call([&] { return Numbers(c.BsplineParams()); });
  return s;
}

std::string Describe(IBody& b, double density) {
  std::string s = "body mass " + Call([&] { return Numbers(b.MassProperties(density)); });
  s += " material " + Call([&] { return Numbers(b.MaterialValues()); });
  s += " faces " + Call([&] { return std::to_string(b.FaceCount()); }) + "\n";
  for (IFace* f = b.FirstFace(); f; f = f->NextFace()) {
    s += " face material " + Call([&] { return Numbers(f->MaterialValues()); });
    s += " triangles " + Call([&] {
      const std::optional<std::vector<float>> t = f->Triangles();
      if (!t) return std::string("no array");
      std::string r;
      for (float x : *t) r += Number(x) + " ";
      return r;
    }) + "\n";
    s += Call([&] {
      std::string r;
      for (IEdge* e : f->Edges()) {
        if (!e) {
          r += "  no edge\n";
          continue;
        }
        r += "  edge " + Call([&] { return Numbers(e->Parameters()); });
        r += " from " + Call([&] { return Numbers(e->StartVertexPoint()); });
        r += " to " + Call([&] { return Numbers(e->EndVertexPoint()); });
        r += " same " + Call([&] { return std::string(e->SameSenseAs(f) ? "1" : "0"); });
        r += " curve " + Call([&] {
          ICurve* c = e->GetCurve();
          return c ? Describe(*c) : std::string("none");
        }) + "\n";
      }
      return r;
    });
  }
  return s;
}

std::string Describe(const std::optional<std::vector<IBody*>>& bodies, double density) {
  if (!bodies) return "bodies: no array\n";
  std::string s = "bodies " + std::to_string(bodies->size()) + "\n";
  for (IBody* b : *bodies) s += b ? Describe(*b, density) : "no body\n";
  return s;
}

std::string Describe(IComponent2& c, double density) {
  std::string s = "component " + Call([&] { return c.Name(); });
  s += " fixed " + Call([&] { return std::string(c.Fixed() ? "1" : "0"); });
  s += " material " + Call([&] { return Numbers(c.MaterialValues()); });
  s += " at " + Call([&] { return Numbers(c.Transform()); });
  s += " children " + Call([&] { return std::to_string(c.ChildCount()); }) + "\n";
  s += Describe(c.Bodies(), density);
  for (IComponent2* child : c.GetChildren()) s += child ? Describe(*child, density) : "no component\n";
  return s + "end of component\n";
}

// the document's every answer, mass properties at the density
std::string Describe(IDocument& d, double density) {
  std::string s = "document " + Call([&] { return std::to_string(d.GetType()); });
  s += " visible " + Call([&] { return std::string(d.Visible() ? "1" : "0"); });
  s += " title " + Call([&] { return d.GetTitle(); });
  s += " material " + Call([&] { return Numbers(d.MaterialValues()); }) + "\n";
  s += Describe(d.Bodies(), density);
  if (IComponent2* root = d.RootComponent()) s += Describe(*root, density);
  return s;
}

TEST(StepAnswer, EveryAnswerOfADocumentComesBackAsItWasGiven) {
  TScriptedApplication app;
  // an assembly: a body with faces and edges of every kind (and edges, a
  // curve and a face whose calls fail) in a sub-assembly that follows an
  // empty child element
  TScriptedDocument& doc = app.AddDocument("Rig.SLDASM", 2);
  doc.Material = std::vector<double>{0.5, 0.25};
  TScriptedComponent& root = doc.MakeRoot();
  root.ComponentName = "Rig";
  root.NullChildFirst = true;
  const double turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  TScriptedComponent& sub = root.AddChild("Sub-1");
  sub.Placement = ScriptedTransform(turn, 0.1, -0.2, 1e-300);
  sub.IsFixed = true;
  TScriptedComponent& arm = sub.AddChild("Arm-1");
  arm.Placement = ScriptedTransform(turn, -0.0, 3, std::numeric_limits<double>::infinity());
  TScriptedBody& body = arm.AddBody();
  body.Mass = std::vector<double>{0.01, 0.02, 0.03, 0, 0, 2.5, 1e-3, 2e-3, 3e-3, -1e-4, 2e-5, -3e-6};
  body.ScaleByDensity = true;
  TScriptedFace& face = body.AddFace({0, 0, 0, 1, 0, 0, 0, 1, 0, -0.0f, 1e-30f, 7, 1, 1, 1, 2, 2, 2});
  face.Material = std::vector<double>{1, 0.5, 0.25, 0.1, 0, 0.3, 0.7, 0, 0.05};
  auto edge = [&](TScriptedCurve::TKind kind, TDoubles params) -> TScriptedEdge& {
    body.EdgeStore.push_back(std::make_unique<TScriptedEdge>());
    TScriptedEdge& e = *body.EdgeStore.back();
    e.Params = std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    e.Start = {0, 0, 0};
    e.End = {1, 0, 0};
    e.Curve = std::make_unique<TScriptedCurve>();
    e.Curve->Kind = kind;
    e.Curve->Params = std::move(params);
    face.EdgeList.push_back(&e);
    return e;
  };
  edge(TScriptedCurve::kCircle, std::vector<double>{0, 0, 0, 0, 0, 1, 0.03}).SameSense = {&face};
  edge(TScriptedCurve::kEllipse, std::vector<double>{0, 0, 0, 0.2, 1, 0, 0, 0.1, 0, 1, 0});
  edge(TScriptedCurve::kLine, std::nullopt);
  edge(TScriptedCurve::kBspline, std::vector<double>{PackInts(3, 4), PackInts(4, 0), 0, 0, 0, 0, 1, 1, 1, 1,
                                                     0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0});
  edge(TScriptedCurve::kOther, std::nullopt);
  edge(TScriptedCurve::kLine, std::nullopt).Curve.reset();
  edge(TScriptedCurve::kCircle, std::vector<double>{1, 2, 3, 0, 0, 1, 4}).Curve->Fail = true;
  edge(TScriptedCurve::kLine, std::nullopt).Fail = true;
  face.EdgeList.push_back(nullptr);
  body.AddFace({}).Tris = std::nullopt;
  body.AddFace({1, 2, 3, 4, 5, 6, 7, 8, 9}).Fail = true;
  auto& plain = root.AddChild("Plain-1");
  plain.AddBody().Mass = std::nullopt;
  // the part view of a part: two bodies, one without faces
  TScriptedDocument& part = app.AddDocument("Block.SLDPRT", 1);
  TScriptedBody& first = part.AddBody();
  first.Mass = std::vector<double>(12, 0.5);
  first.ScaleByDensity = true;
  part.AddBody().AddFace({9, 8, 7, 6, 5, 4, 3, 2, 1});

  for (TScriptedDocument* d : {&doc, &part}) {
    SCOPED_TRACE(d->Title);
    const TStepAnswer back = ReadStepAnswer(WriteStepAnswer(*d));
    ASSERT_TRUE(back.Document);
    EXPECT_EQ(back.Refusal, "");
    // at density 1 as written, and at another: mass and inertia scaled
    for (double density : {1.0, 7800.0}) EXPECT_EQ(Describe(*back.Document, density), Describe(*d, density));
  }
  // the calls that failed fail again; those without an array give none
  const std::string described = Describe(doc, 1);
  EXPECT_NE(described.find("curve failed"), std::string::npos) << described;
  EXPECT_NE(described.find("face material failed triangles failed"), std::string::npos) << described;
  EXPECT_NE(described.find("triangles no array"), std::string::npos) << described;
  EXPECT_NE(described.find("no component"), std::string::npos) << described;
  EXPECT_NE(described.find("  no edge"), std::string::npos) << described;
  // a refusal keeps its reason
  const TStepAnswer refused = ReadStepAnswer(WriteStepRefusal("the file holds no solid"));
  EXPECT_FALSE(refused.Document);
  EXPECT_EQ(refused.Refusal, "the file holds no solid");
}

// ---------------------------------------------------------------- the reader's process

// the file's document in this process, as an application
struct TInProcess : IApplication {
  std::unique_ptr<IDocument> Document;
  std::string Error;
  IDocument* GetFirstDocument() override { return Document.get(); }
  void ActivateDoc(const std::string&) override {}
  void SetVisible(bool) override {}
  IDocument* OpenDoc(const std::string& file, int32_t) override {
    Document = ReadStepFile(file, Error);
    return Document.get();
  }
  IDocument* ActiveDoc() override { return Document.get(); }
};

// the converter's CAD text of the file read by the application, with its face and edge blocks
std::vector<std::string> CadText(IApplication& app, const std::string& file) {
  CadServices().RunningSolidWorks = [] { return static_cast<IApplication*>(nullptr); };
  CadServices().CreateSolidWorks = [&]() -> IApplication* { return &app; };
  SolidWorksDensity = 2700;
  CadConverterWriters = true;
  SolidWorksImportEdges = true;
  std::vector<std::string> out;
  if (OpenSolidWorksDocument(file) && SolidWorksConvert() && CadOutputLines) out = *CadOutputLines;
  CadConverterWriters = false;
  SolidWorksImportEdges = false;
  cad::ResetServices();
  return out;
}

// a cone, and a sphere in a sub-assembly turned about z, written in millimetres
void WriteConeAndSphere(const std::string& file) {
  Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) doc;
  app->NewDocument("MDTV-XCAF", doc);
  XCAFDoc_DocumentTool::SetLengthUnit(doc, 1.0);
  Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
  const TDF_Label top = tool->NewShape();
  TDataStd_Name::Set(top, "Top");
  const TDF_Label sub = tool->NewShape();
  TDataStd_Name::Set(sub, "Sub");
  const TDF_Label cone = tool->AddShape(BRepPrimAPI_MakeCone(0.05, 0.02, 0.1).Shape(), false);
  TDataStd_Name::Set(cone, "Cone");
  const TDF_Label sphere = tool->AddShape(BRepPrimAPI_MakeSphere(0.04, M_PI / 3).Shape(), false);
  TDataStd_Name::Set(sphere, "Sphere");
  const TDF_Label box = tool->AddShape(BRepPrimAPI_MakeBox(0.1, 0.2, 0.3).Shape(), false);
  TDataStd_Name::Set(box, "Box");
  gp_Trsf turn;
  turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0.3);
  gp_Trsf move;
  move.SetTranslation(gp_Vec(0.1, 0.2, 0.3));
  TDataStd_Name::Set(tool->AddComponent(sub, sphere, TopLoc_Location(move)), "Sphere-1");
  TDataStd_Name::Set(tool->AddComponent(sub, box, TopLoc_Location(turn)), "Box-1");
  TDataStd_Name::Set(tool->AddComponent(top, cone, TopLoc_Location(move * turn)), "Cone-1");
  TDataStd_Name::Set(tool->AddComponent(top, sub, TopLoc_Location(turn)), "Sub-1");
  tool->UpdateAssemblies();
  STEPCAFControl_Writer writer;
  writer.SetNameMode(true);
  ASSERT_TRUE(writer.Transfer(doc, STEPControl_AsIs));
  ASSERT_EQ(writer.Write(file.c_str()), IFSelect_RetDone);
  app->Close(doc);
}

TEST(StepReaderProcess, FilesAnswerThroughTheReaderAsTheirDocumentAnswersHere) {
  test::TempDir dir("qwstepprocess");
  const std::string made = dir.File("cone_and_sphere.step");
  WriteConeAndSphere(made);
  const std::string fixtures = QW_STEP_FIXTURES;
  for (const std::string& file :
       {fixtures + "/block_mm.step", fixtures + "/rod_m.step", fixtures + "/rig_mm.step", made}) {
    SCOPED_TRACE(file);
    TInProcess here;
    TStepApplication step;
    ASSERT_NE(here.OpenDoc(file, 1), nullptr) << here.Error;
    ASSERT_NE(step.OpenDoc(file, 1), nullptr) << step.LastError;
    // every answer, bit for bit, at two densities
    for (double density : {1.0, 7800.0}) EXPECT_EQ(Describe(*step.ActiveDoc(), density), Describe(*here.ActiveDoc(), density));
    const std::vector<std::string> text = CadText(step, file);
    ASSERT_GT(text.size(), 20u);
    EXPECT_EQ(text, CadText(here, file));
  }
}

// the CAD server's message of a reader failure: the reason inside the message of a file not read
std::string Said(int32_t id, const std::string& arg = "") {
  const std::string reason = arg.empty() ? GetResText(id) : FormatOneString(GetResText(id), arg);
  return FormatOneString(GetResText(959), reason);
}

TEST(StepReaderProcess, EveryEndOfTheReaderIsAMessageOfItsKind) {
  test::TempDir dir("qwstepends");
  // an answer as the reader writes it, and the same answer damaged
  std::string error;
  const std::unique_ptr<IDocument> block = ReadStepFile(std::string(QW_STEP_FIXTURES) + "/block_mm.step", error);
  ASSERT_TRUE(block) << error;
  const std::string answer = WriteStepAnswer(*block);
  // the bytes of a count: the title's length follows the magic, the kind and two answers
  const size_t titleLength = 8 + 1 + 5 + 2 + 1;
  uint32_t length;
  std::memcpy(&length, answer.data() + titleLength, 4);
  ASSERT_EQ(length, std::string("block_mm.step").size());
  auto lying = [&](size_t at) {
    std::string a = answer;
    const uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(a.data() + at, &huge, 4);
    return a;
  };
  // the bodies' count: after the title and the document's material
  const size_t bodies = titleLength + 4 + length + 1 + 1;
  struct Case {
    const char* Name;
    std::string Script;
    std::string Message;  // "": the file opens
  };
  const std::vector<Case> cases = {
      {"a fault", "fault", Said(979)},
      {"an exit status", "exit 7", Said(981, "7")},
      {"a reader past its time limit", "sleep", Said(980, "1")},
      {"no answer", "silent", Said(985)},
      {"an answer cut short", "answer\n" + answer.substr(0, answer.size() / 2), Said(985)},
      {"an answer without its end", "answer\n" + answer.substr(0, answer.size() - 1), Said(985)},
      {"an answer with more after it", "answer\n" + answer + "x", Said(985)},
      {"a title longer than the answer", "answer\n" + lying(titleLength), Said(985)},
      {"more bodies than the answer holds", "answer\n" + lying(bodies), Said(985)},
      // the first body's mass properties: after its flag and their status
      {"more numbers than the answer holds", "answer\n" + lying(bodies + 4 + 1 + 1), Said(985)},
      {"no answer of the reader's", "answer\nISO-10303-21;", Said(985)},
      {"the answer itself", "answer\n" + answer, ""},
  };
  ASSERT_TRUE(platform::SettingsWriteString(platform::SettingsRoot::CurrentUser, kProgramKey, "StepReaderTimeLimit", "1"));
  TStepApplication app;
  app.ReaderProgram = QW_FAKE_STEP_READER;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.File("script.stp");
    test::WriteFile(file, c.Script);
    std::string said;
    IDocument* doc = nullptr;
    try {
      doc = app.OpenDoc(file, 1);
    } catch (const TCadServerError& e) {
      said = e.what();
    }
    EXPECT_EQ(said, c.Message);
    EXPECT_EQ(doc != nullptr, c.Message.empty());
    if (doc) {
      EXPECT_EQ(Describe(*doc, 1000), Describe(*block, 1000));
    }
  }
  // a refusal is no failure: the file gives no document, and the reason
  test::WriteFile(dir.File("refused.stp"), "answer\n" + WriteStepRefusal("the file holds no solid"));
  EXPECT_EQ(app.OpenDoc(dir.File("refused.stp"), 1), nullptr);
  EXPECT_EQ(app.LastError, "the file holds no solid");
  // a reader that is not there
  app.ReaderProgram = dir.File("no_reader");
  try {
    app.OpenDoc(dir.File("refused.stp"), 1);
    ADD_FAILURE() << "no reader, no failure";
  } catch (const TCadServerError& e) {
    EXPECT_EQ(e.what(), Said(983, dir.File("no_reader")));
  }
  // what opened before stays, alone
  ASSERT_NE(app.ActiveDoc(), nullptr);
  EXPECT_EQ(app.ActiveDoc(), app.GetFirstDocument());
  EXPECT_EQ(app.ActiveDoc()->GetNext(), nullptr);
  platform::SettingsDeleteValue(platform::SettingsRoot::CurrentUser, kProgramKey, "StepReaderTimeLimit");
}

TEST(StepReaderProcess, TheTimeLimitIsTheSettingInSecondsAndTwoMinutesWithoutOne) {
  struct Case {
    const char* Value;  // nullptr: no setting
    int32_t Seconds;
  };
  const Case cases[] = {{nullptr, 120}, {"5", 5}, {"0", 120}, {"-3", 120}, {"two", 120}, {"1e9", 120},
                        {"999999999", 86400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value ? c.Value : "none");
    if (c.Value) {
      ASSERT_TRUE(platform::SettingsWriteString(platform::SettingsRoot::CurrentUser, kProgramKey, "StepReaderTimeLimit", c.Value));
    } else {
      platform::SettingsDeleteValue(platform::SettingsRoot::CurrentUser, kProgramKey, "StepReaderTimeLimit");
    }
    EXPECT_EQ(TStepApplication::TimeLimitSeconds(), c.Seconds);
  }
  platform::SettingsDeleteValue(platform::SettingsRoot::CurrentUser, kProgramKey, "StepReaderTimeLimit");
}

}  // namespace QW_UNIT
}  // namespace qw
