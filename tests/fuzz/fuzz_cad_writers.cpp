// The CAD text writers behind the SolidWorks reader: a scripted document
// built from the input (a part or an assembly, its bodies, faces, edges,
// placements and mates, with any numbers, NaN and infinities among them,
// and names of any bytes), converted to the CAD text, and the text read
// back by the CAD text reader.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "cad/cad_startup.h"
#include "cad/cad_writers.h"
#include "cad/scripted_document.h"
#include "cad/services.h"
#include "cad/solidworks_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace qw::sw;

// the input read front to back; past its end every answer is zero
class TBytes {
 public:
  TBytes(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
  uint8_t Byte() { return fPos < fSize ? fData[fPos++] : 0; }
  bool Flag() { return Byte() & 1; }
  // The upper bound is included: Count(3) gives 0 to 3. On used-up input it gives 0, which ends
  // the loops that depend on it.
  size_t Count(size_t most) { return Byte() % (most + 1); }
  // a table of edge values, small steps, or eight bytes as they are
  double Number() {
    static const double kTable[] = {0.0,
                                    1.0,
                                    -1.0,
                                    std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    1e308,
                                    -1e308,
                                    std::numeric_limits<double>::denorm_min(),
                                    -0.0,
                                    0.1,
                                    1e-12,
                                    1e12,
                                    6.283185307179586,
                                    2147483648.0,
                                    -2147483649.0};
    const uint8_t k = Byte();
    if (k < 16) return kTable[k];
    // Bytes 16 to 191 become steps of an eighth from -11 to 10.875. Bytes from 192 up take the
    // next eight bytes as the bit pattern of a double, so one input byte decides how many more are
    // consumed.
    if (k < 192) return (static_cast<int32_t>(k) - 104) / 8.0;
    double v = 0;
    uint8_t raw[8];
    for (uint8_t& b : raw) b = Byte();
    std::memcpy(&v, raw, sizeof v);
    return v;
  }
  std::vector<double> Numbers(size_t most) {
    std::vector<double> v(Count(most));
    for (double& x : v) x = Number();
    return v;
  }
  // an answer that may be missing
  TDoubles Answer(size_t most) {
    // A quarter of the byte values, 0 among them, mean no answer, which differs from an answer
    // with an empty list. Once the input is used up, all further answers are therefore missing.
    if (Byte() % 4 == 0) return std::nullopt;
    return Numbers(most);
  }
  std::string Name() {
    std::string s(Count(12), ' ');
    for (char& c : s) c = static_cast<char>(Byte());
    return s;
  }
  bool Done() const { return fPos >= fSize; }

 private:
  const uint8_t* fData;
  size_t fSize, fPos = 0;
};

// Edges are built before faces because faces pick theirs from EdgeStore. The store owns them
// through unique_ptr, so the raw pointers kept by the faces stay valid while the vector grows.
void FillBody(TBytes& in, TScriptedBody& body) {
  // One byte value in 256 makes the object fail, and used-up input never does, so most scripts get
  // past it to the writers.
  body.Fail = in.Byte() == 0xFF;
  body.Mass = in.Answer(14);
  body.Material = in.Answer(10);
  body.ScaleByDensity = in.Flag();
  const size_t edges = in.Count(3);
  for (size_t e = 0; e < edges; ++e) {
    auto edge = std::make_unique<TScriptedEdge>();
    edge->Fail = in.Byte() == 0xFF;
    edge->Params = in.Answer(12);
    edge->Start = in.Numbers(3);
    edge->End = in.Numbers(3);
    if (in.Flag()) {
      edge->Curve = std::make_unique<TScriptedCurve>();
      edge->Curve->Kind = static_cast<TScriptedCurve::TKind>(in.Count(4));
      edge->Curve->Params = in.Answer(16);
    }
    body.EdgeStore.push_back(std::move(edge));
  }
  const size_t faces = in.Count(4);
  for (size_t f = 0; f < faces; ++f) {
    std::vector<float> tri(in.Count(20));
    for (float& x : tri) x = static_cast<float>(in.Number());
    TScriptedFace& face = body.AddFace(std::move(tri));
    // Takes the triangle list away altogether, a different case from a list of length zero.
    if (in.Byte() % 8 == 0) face.Tris.reset();
    face.Fail = in.Byte() == 0xFF;
    face.Material = in.Answer(10);
    // The same edge can be drawn twice for one face or shared by several, and SameSense then
    // collects the faces that were flagged. The test for an empty store also keeps the modulo
    // below from dividing by zero.
    for (size_t e = in.Count(3); e > 0 && !body.EdgeStore.empty(); --e) {
      TScriptedEdge* edge = body.EdgeStore[in.Byte() % body.EdgeStore.size()].get();
      face.EdgeList.push_back(edge);
      if (in.Flag()) edge->SameSense.push_back(&face);
    }
  }
}

void FillComponent(TBytes& in, TScriptedComponent& c, int32_t depth, std::vector<std::string>& names) {
  c.Fail = in.Byte() == 0xFF;
  c.IsFixed = in.Flag();
  c.NullChildFirst = in.Byte() % 8 == 0;
  c.BodiesNoArray = in.Byte() % 8 == 0;
  c.Material = in.Answer(10);
  c.Placement = in.Answer(16);
  for (size_t b = in.Count(2); b > 0; --b) FillBody(in, c.AddBody());
  // Children stop at depth 3, so with at most three per component the tree has no more than 1 + 3
  // + 9 + 27 = 40 components, however long the input.
  const size_t children = depth < 3 ? in.Count(3) : 0;
  for (size_t k = 0; k < children && !in.Done(); ++k) {
    // a readable name most of the time, so that mates can name the parts
    std::string name = in.Flag() ? in.Name() : "P" + std::to_string(depth) + std::to_string(k) + "-1";
    // The list gathers names from the whole tree for FillMates. A made-up name such as P01-1 holds
    // just the depth and the child's index, so components under different parents can share one.
    names.push_back(name);
    FillComponent(in, c.AddChild(name), depth + 1, names);
  }
}

void FillMates(TBytes& in, TScriptedDocument& doc, const std::vector<std::string>& names) {
  for (size_t g = in.Count(2); g > 0; --g) {
    const std::string type = in.Flag() ? "MateGroup" : in.Name();
    const std::string name = in.Name();
    TScriptedFeature& group = doc.AddFeature(type, name);
    group.Fail = in.Byte() == 0xFF;
    for (size_t m = in.Count(4); m > 0 && !in.Done(); --m) {
      TScriptedMate& mate = group.AddMate(in.Flag() ? in.Name() : "Mate" + std::to_string(m));
      mate.Fail = in.Byte() == 0xFF;
      mate.Types = in.Answer(4);
      mate.MateValue = in.Number();
      for (auto& side : mate.Sides) {
        if (in.Byte() % 8 == 0) {
          side.reset();
          continue;
        }
        side->Fail = in.Byte() == 0xFF;
        const uint8_t pick = in.Byte();
        // Three picks in four name a component that exists; the rest, or all when there are none,
        // get arbitrary bytes and test the lookup of unknown names. The empty test comes first
        // because of the modulo.
        side->Component = names.empty() || pick % 4 == 0 ? in.Name() : names[pick % names.size()];
        side->Kind = static_cast<int32_t>(in.Byte()) - 8;
        side->Params = in.Answer(10);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<TScriptedApplication> app;
  static bool started = false;
  if (!started) {
    started = true;
    qw::InitCad();
    qw::fuzz::ModelStart();
    // app is static, so the lambda needs no capture and reads the pointer when called. It
    // therefore hands out the application of the current input, although it is installed just
    // once.
    qw::CadServices().RunningSolidWorks = [] { return static_cast<IApplication*>(app.get()); };
    qw::CadServices().CreateSolidWorks = [] { return static_cast<IApplication*>(app.get()); };
  }
  TBytes in(data, size);
  // These switches are globals that outlast a run, so all of them are set anew from the input;
  // otherwise a result would depend on the inputs before it and couldn't be repeated.
  const uint8_t flags = in.Byte();
  qw::CadConverterWriters = flags & 1;
  qw::SolidWorksImportMates = flags & 2;
  qw::SolidWorksImportEdges = flags & 4;
  qw::SolidWorksDensity = in.Number();

  // the document: a part, an assembly (with a hidden sub-assembly document) or another kind
  app = std::make_unique<TScriptedApplication>();
  const uint8_t kind = in.Byte() % 4;
  TScriptedDocument& doc = app->AddDocument(in.Name(), kind == 3 ? 3 : kind == 0 ? 1 : 2);
  doc.Material = in.Answer(10);
  doc.BodiesNoArray = in.Byte() % 8 == 0;
  if (kind == 0) {
    for (size_t b = in.Count(3); b > 0; --b) FillBody(in, doc.AddBody());
    // features naming the part's faces
    for (size_t f = in.Count(2); f > 0; --f) {
      const std::string type = in.Name();
      const std::string name = in.Name();
      TScriptedFeature& feature = doc.AddFeature(type, name);
      feature.Material = in.Answer(10);
      if (!doc.BodyList.empty()) {
        TScriptedBody& body = *doc.BodyList[in.Byte() % doc.BodyList.size()];
        // Feature and face point at each other. A later feature may take over a face's OwnFeature
        // while the earlier one still lists the face, so the two directions need not agree.
        feature.OwnBody = &body;
        for (auto& face : body.FaceList)
          if (in.Flag()) {
            feature.Faces.push_back(face.get());
            face->OwnFeature = &feature;
          }
      }
    }
  } else if (kind != 3) {
    std::vector<std::string> names;
    FillComponent(in, doc.MakeRoot(), 0, names);
    if (kind == 2 && !doc.Root->Children.empty()) {
      TScriptedDocument& sub = app->AddDocument(in.Name(), 2);
      sub.IsVisible = false;
      doc.Root->Children.front()->OwnDocument = &sub;
      // The sub-assembly's mates draw on the names of the whole tree, so they can name components
      // outside their own document.
      FillMates(in, sub, names);
    }
    FillMates(in, doc, names);
  }

  // a failing server call ends the conversion, as the import takes it
  try {
    qw::SolidWorksConvert();
  } catch (const std::exception&) {
    app.reset();
    return 0;
  }
  // A conversion that returns without throwing must have produced its lines; aborting makes the
  // fuzzer record the input as a failure.
  if (!qw::CadOutputLines) std::abort();
  std::string text;
  for (const std::string& l : *qw::CadOutputLines) text += l + "\r\n";
  qw::TQWCADObject model(nullptr);
  model.ReadQWCadFile(text, true, false);
  // Frees the scripted document after the read-back, so nothing of it remains for the next input.
  app.reset();
  return 0;
}
