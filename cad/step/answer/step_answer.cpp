/*
 * Flattens a CAD document reached through the automation interface into one byte string, and
 * rebuilds from such a string an object tree that answers the same interface. WriteStepAnswer
 * walks the document, its bodies and its component tree through TOut; ReadStepAnswer walks the
 * bytes through TIn and fills the TAnswer classes. The stream carries no field tags, so a Write
 * function and its Read counterpart must handle the same items in the same order and change
 * together. A call that fails under Answer or Doubles is recorded as a status, and the rebuilt
 * object throws TCadServerError when that call is made on it.
 */
#include "cad/step/answer/step_answer.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qw::sw {

namespace {

// the answer's layout:
//   "QWSTEPA1", u8 kind (0 document, 1 refusal), the document or the reason, "QWEND"
// a value a call gave is a status byte (0 no array, 1 the value, 2 the call
// failed: its object throws TCadServerError for it) and, with status 1, the
// value: u32 count and the items of a list, u32 length and the bytes of a
// string, the bytes of a number
constexpr char kMagic[] = "QWSTEPA1";
constexpr char kEnd[] = "QWEND";
constexpr uint8_t kNone = 0, kValue = 1, kFailed = 2;
constexpr uint8_t kDocument = 0, kRefusal = 1;
// the curve's kinds as bits
constexpr uint8_t kCircle = 1, kEllipse = 2, kLine = 4, kBspline = 8;
// levels of sub-assemblies below the root that an answer may hold
constexpr int kMaxDepth = 128;

// ---------------------------------------------------------------- writing

class TOut {
 public:
  void Bytes(const void* p, size_t n) { fData.append(static_cast<const char*>(p), n); }
  void U8(uint8_t v) { Bytes(&v, 1); }
  void I32(int32_t v) { Bytes(&v, 4); }
  // Takes size_t so that a container's size is checked before it is narrowed to the four bytes of
  // the stream; a larger count throws instead of wrapping.
  void U32(size_t v) {
    if (v > UINT32_MAX) throw TCadServerError("too many items for the STEP answer");
    const uint32_t n = static_cast<uint32_t>(v);
    Bytes(&n, 4);
  }
  void Text(const std::string& s) {
    U32(s.size());
    Bytes(s.data(), s.size());
  }
  // Copies the items' memory as it lies, so T must be a plain number type such as the double and
  // float used here.
  template <class T>
  void List(const std::vector<T>& v) {
    U32(v.size());
    Bytes(v.data(), v.size() * sizeof(T));
  }
  std::string& Data() { return fData; }

 private:
  std::string fData;
};

// a call's answer with its status: the value, or that the call failed
template <class F, class W>
void Answer(TOut& out, F&& call, W&& write) {
  // The result is declared outside the try block because it is written after it; its type must
  // therefore be default constructible.
  decltype(call()) v{};
  try {
    v = call();
  } catch (...) {
    out.U8(kFailed);
    return;
  }
  // The writing happens outside the try block, so an exception from write, such as U32 refusing a
  // count, leaves Answer and ends the whole answer instead of being recorded as a failed call.
  out.U8(kValue);
  write(v);
}
// The counterpart of Answer for calls that may give no array. No array is one status byte, while
// an empty array is kValue with a count of 0, so the two stay distinct. Three doubles take 1 + 4 +
// 24 = 29 bytes.
template <class F>
void Doubles(TOut& out, F&& call) {
  TDoubles v;
  try {
    v = call();
  } catch (...) {
    out.U8(kFailed);
    return;
  }
  out.U8(v ? kValue : kNone);
  if (v) out.List(*v);
}

void WriteBody(TOut& out, IBody& body) {
  // Asked at density 1 so that TAnswerBody::MassProperties can multiply by whatever density its
  // caller wants later.
  Doubles(out, [&] { return body.MassProperties(1.0); });
  Doubles(out, [&] { return body.MaterialValues(); });
  Answer(out, [&] { return body.FaceCount(); }, [&](int32_t n) { out.I32(n); });
  // The faces are gathered first because their number precedes them in the stream. It is written
  // apart from the FaceCount answer above, which may have failed or may differ from the length of
  // this chain.
  std::vector<IFace*> faces;
  for (IFace* f = body.FirstFace(); f; f = f->NextFace()) faces.push_back(f);
  out.U32(faces.size());
  for (IFace* f : faces) {
    IFace& face = *f;
    Doubles(out, [&] { return face.MaterialValues(); });
    std::optional<std::vector<float>> triangles;
    try {
      triangles = face.Triangles();
      out.U8(triangles ? kValue : kNone);
      if (triangles) out.List(*triangles);
    } catch (...) {
      out.U8(kFailed);
    }
    Answer(out, [&] { return face.Edges(); }, [&](const std::vector<IEdge*>& edges) {
      out.U32(edges.size());
      for (IEdge* e : edges) {
        // A null edge keeps its place as a flag of 0, so the list read back has the same length
        // and positions.
        out.U8(e ? 1 : 0);
        if (!e) continue;
        IEdge& edge = *e;
        Doubles(out, [&] { return edge.Parameters(); });
        Answer(out, [&] { return edge.StartVertexPoint(); }, [&](const std::vector<double>& p) { out.List(p); });
        Answer(out, [&] { return edge.EndVertexPoint(); }, [&](const std::vector<double>& p) { out.List(p); });
        Answer(out, [&] { return edge.SameSenseAs(&face); }, [&](bool same) { out.U8(same ? 1 : 0); });
        // the curve and its kinds, or that asking them failed
        ICurve* c = nullptr;
        // GetCurve and the four questions share one status. The bits are collected before a byte
        // is written, so a failure halfway through leaves just kFailed in the stream.
        uint8_t kinds = 0;
        try {
          c = edge.GetCurve();
          if (c) {
            if (c->IsCircle()) kinds |= kCircle;
            if (c->IsEllipse()) kinds |= kEllipse;
            if (c->IsLine()) kinds |= kLine;
            if (c->IsBspline()) kinds |= kBspline;
          }
        } catch (...) {
          out.U8(kFailed);
          // Nothing more follows for this edge: ReadEdge reads neither the curve flag nor the
          // kinds after a failed status.
          continue;
        }
        out.U8(kValue);
        out.U8(c ? 1 : 0);
        if (!c) continue;
        // The kinds may combine: a curve that answers as circle and ellipse gives 1 | 2 = 3, and
        // both parameter lists follow, circle first. A line has no parameters here.
        out.U8(kinds);
        // the parameters of each kind the curve is, as the reader asks them
        if (kinds & kCircle) Doubles(out, [&] { return c->CircleParams(); });
        if (kinds & kEllipse) Doubles(out, [&] { return c->EllipseParams(); });
        if (kinds & kBspline) Doubles(out, [&] { return c->BsplineParams(); });
      }
    });
  }
}

// The list arrives already fetched, so a failing Bodies() call throws in the caller and ends the
// writing. That is why kFailed is never written here and ReadBodies refuses it.
void WriteBodies(TOut& out, const std::optional<std::vector<IBody*>>& bodies) {
  out.U8(bodies ? kValue : kNone);
  if (!bodies) return;
  out.U32(bodies->size());
  for (IBody* b : *bodies) {
    out.U8(b ? 1 : 0);
    if (b) WriteBody(out, *b);
  }
}

// Writes the component and then its children, depth first. The root has depth 0, so depth 128 is
// still written and 129 throws; ReadComponent keeps the same limit, which bounds the recursion on
// both sides.
void WriteComponent(TOut& out, IComponent2& c, int depth) {
  if (depth > kMaxDepth) throw TCadServerError("the assembly is nested too deep for the STEP answer");
  Answer(out, [&] { return c.Name(); }, [&](const std::string& n) { out.Text(n); });
  Answer(out, [&] { return c.Fixed(); }, [&](bool f) { out.U8(f ? 1 : 0); });
  Doubles(out, [&] { return c.MaterialValues(); });
  Doubles(out, [&] { return c.Transform(); });
  WriteBodies(out, c.Bodies());
  Answer(out, [&] { return c.ChildCount(); }, [&](int32_t n) { out.I32(n); });
  // Bodies and GetChildren are not wrapped in Answer, so an exception from either ends the whole
  // answer. The number of children is written separately from ChildCount, and the two need not
  // agree.
  const std::vector<IComponent2*> children = c.GetChildren();
  out.U32(children.size());
  for (IComponent2* child : children) {
    out.U8(child ? 1 : 0);
    if (child) WriteComponent(out, *child, depth + 1);
  }
}

// ---------------------------------------------------------------- reading

TStepAnswerError Damaged(const std::string& what) { return TStepAnswerError("the STEP answer is damaged: " + what); }

// Reads forward through the bytes, and each read goes through a check against what is left. It
// keeps a pointer into the string it was given, so that string must outlive it; the values it
// returns are copies.
class TIn {
 public:
  explicit TIn(const std::string& bytes) : fAt(bytes.data()), fLeft(bytes.size()) {}
  void Bytes(void* to, size_t n) {
    if (n > fLeft) throw Damaged("it ends early");
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes. Copying also spares the numbers any alignment, which the single status bytes between
    // them would break.
    if (n) std::memcpy(to, fAt, n);
    fAt += n;
    fLeft -= n;
  }
  uint8_t U8() {
    uint8_t v;
    Bytes(&v, 1);
    return v;
  }
  int32_t I32() {
    int32_t v;
    Bytes(&v, 4);
    return v;
  }
  // a count of items of at least `each` bytes, checked against the bytes left
  size_t Count(size_t each, const char* what) {
    uint32_t n;
    Bytes(&n, 4);
    // Dividing the bytes left avoids the overflow a multiplication could have. With 100 bytes left
    // and 8-byte items, 100 / 8 = 12, so a count of 13 is refused before memory is reserved for
    // it.
    if (n > fLeft / each) throw Damaged(std::string("more ") + what + " than bytes");
    return n;
  }
  std::string Text() {
    std::string s(Count(1, "characters"), '\0');
    Bytes(s.data(), s.size());
    return s;
  }
  template <class T>
  std::vector<T> List(const char* what) {
    std::vector<T> v(Count(sizeof(T), what));
    Bytes(v.data(), v.size() * sizeof(T));
    return v;
  }
  // a status byte: false when the call failed
  uint8_t Status() {
    // The byte itself is returned, so callers compare it with kNone, kValue and kFailed instead of
    // testing it as true or false.
    const uint8_t s = U8();
    if (s > kFailed) throw Damaged("a status of " + std::to_string(s));
    return s;
  }
  bool Flag() {
    const uint8_t f = U8();
    if (f > 1) throw Damaged("a flag of " + std::to_string(f));
    return f == 1;
  }
  // a list of doubles with its status; `sizes` the lengths it may have (empty: any)
  struct TAnswerDoubles {
    // Status 0 leaves both members at their defaults, status 1 fills Value and status 2 sets
    // Failed.
    bool Failed = false;
    TDoubles Value;
  };
  // The lengths are checked only when a value is present. With {11}, a list of 10 numbers is
  // refused, but a status of no array or of a failed call passes.
  TAnswerDoubles Doubles(std::initializer_list<size_t> sizes = {}) {
    TAnswerDoubles a;
    const uint8_t s = Status();
    if (s == kFailed) a.Failed = true;
    if (s != kValue) return a;
    a.Value = List<double>("numbers");
    bool fits = sizes.size() == 0;
    for (size_t n : sizes) fits = fits || a.Value->size() == n;
    if (!fits) throw Damaged(std::to_string(a.Value->size()) + " numbers where others belong");
    return a;
  }
  size_t Left() const { return fLeft; }
  // Moves past the mark only when it matches; otherwise the position stays where it was. It serves
  // the opening mark as well as the closing one.
  bool Ends(const char* mark) {
    const size_t n = std::strlen(mark);
    if (fLeft < n || std::memcmp(fAt, mark, n) != 0) return false;
    fAt += n;
    fLeft -= n;
    return true;
  }

 private:
  // fAt and fLeft move together, so fAt + fLeft stays the end of the input.
  const char* fAt;
  size_t fLeft;
};

using TAnswerDoubles = TIn::TAnswerDoubles;

// Turns a recorded failure back into an exception that names the call. The value is returned as a
// copy, so a caller may change it without touching what is stored.
TDoubles Given(const TAnswerDoubles& a, const char* call) {
  if (a.Failed) throw TCadServerError(std::string(call) + " failed");
  return a.Value;
}

// an answer of a call that gives no array: its value, or that the call failed
template <class T>
struct TGiven {
  bool Failed = false;
  T Value{};
  // The reference points into this object and is good only as long as it lives.
  const T& Get(const char* call) const {
    if (Failed) throw TCadServerError(std::string(call) + " failed");
    return Value;
  }
};
// read runs only for kValue, since a failed call has no bytes after its status. kNone is refused
// because Answer never writes it.
template <class T, class R>
TGiven<T> ReadGiven(TIn& in, R&& read) {
  TGiven<T> g;
  const uint8_t s = in.Status();
  if (s == kNone) throw Damaged("no answer where one belongs");
  if (s == kFailed) g.Failed = true;
  else g.Value = read();
  return g;
}

// Parameters are present only for the kinds whose bit is set; asking for those of another kind
// gives no array, not an exception.
class TAnswerCurve : public ICurve {
 public:
  bool IsCircle() override { return Kinds & kCircle; }
  bool IsEllipse() override { return Kinds & kEllipse; }
  bool IsLine() override { return Kinds & kLine; }
  bool IsBspline() override { return Kinds & kBspline; }
  TDoubles CircleParams() override { return Given(Circle, "CircleParams"); }
  TDoubles EllipseParams() override { return Given(Ellipse, "EllipseParams"); }
  TDoubles BsplineParams() override { return Given(Bspline, "BsplineParams"); }
  uint8_t Kinds = 0;
  TAnswerDoubles Circle, Ellipse, Bspline;
};

class TAnswerEdge : public IEdge {
 public:
  TDoubles Parameters() override { return Given(Params, "Parameters"); }
  // The edge keeps ownership of the curve. A null result means the original call gave no curve,
  // while a failed call throws from Get.
  ICurve* GetCurve() override { return Curve.Get("GetCurve") ? CurveObject.get() : nullptr; }
  std::vector<double> StartVertexPoint() override { return Start.Get("StartVertexPoint"); }
  std::vector<double> EndVertexPoint() override { return End.Get("EndVertexPoint"); }
  // The face argument is ignored: the answer was taken for the face under which the edge was
  // written. An edge shared by two faces is stored once under each, with its own sense.
  bool SameSenseAs(IFace*) override { return SameSense.Get("SameSenseAs"); }
  TAnswerDoubles Params;
  TGiven<std::vector<double>> Start, End;
  TGiven<bool> SameSense;
  TGiven<bool> Curve;  // the call gave a curve
  std::unique_ptr<TAnswerCurve> CurveObject;
};

class TAnswerFace : public IFace {
 public:
  TDoubles MaterialValues() override { return Given(Material, "MaterialValues"); }
  std::optional<std::vector<float>> Triangles() override {
    if (TrianglesFailed) throw TCadServerError("Triangles failed");
    return TriangleList;
  }
  IFace* NextFace() override { return Next; }
  std::vector<IEdge*> Edges() override {
    if (EdgesFailed) throw TCadServerError("Edges failed");
    std::vector<IEdge*> r;
    // Null entries are passed on as null pointers, so callers must test each edge before using it.
    // The face keeps ownership of the rest.
    for (auto& e : EdgeList) r.push_back(e.get());
    return r;
  }
  // The answer holds no features, so this is null for every face, as FirstFeature is for the
  // document.
  IFeature* Feature() override { return nullptr; }
  TAnswerDoubles Material;
  bool TrianglesFailed = false, EdgesFailed = false;
  std::optional<std::vector<float>> TriangleList;
  std::vector<std::unique_ptr<TAnswerEdge>> EdgeList;
  IFace* Next = nullptr;
};

class TAnswerBody : public IBody {
 public:
  TDoubles MassProperties(double density) override {
    TDoubles v = Given(Mass, "MassProperties");
    // written at density 1: mass and inertia scale with the density
    if (v)
      for (size_t i = 5; i < 12; ++i) (*v)[i] *= density;
    return v;
  }
  TDoubles MaterialValues() override { return Given(Material, "MaterialValues"); }
  int32_t FaceCount() override { return Faces.Get("FaceCount"); }
  IFace* FirstFace() override { return FaceList.empty() ? nullptr : FaceList.front().get(); }
  TAnswerDoubles Mass, Material;
  TGiven<int32_t> Faces;
  std::vector<std::unique_ptr<TAnswerFace>> FaceList;
};

// the bodies of a document or a component: the list's answer and the objects
struct TBodyList {
  // False means the call gave no array, which Answer reports as nullopt; true with no items is an
  // empty array.
  bool Array = false;
  std::vector<std::unique_ptr<TAnswerBody>> Owned;
  // Points into Owned and also holds the null places, so it can be longer: flags 1, 0, 1 give
  // three items and two owned bodies. The pointers survive a move of the list because the bodies
  // themselves stay on the heap.
  std::vector<IBody*> Items;
  std::optional<std::vector<IBody*>> Answer() const {
    if (!Array) return std::nullopt;
    return Items;
  }
  IBody* First() const { return Items.empty() ? nullptr : Items.front(); }
};

class TAnswerComponent : public IComponent2 {
 public:
  std::vector<IComponent2*> GetChildren() override { return Items; }
  int32_t ChildCount() override { return Count.Get("ChildCount"); }
  std::string Name() override { return ComponentName.Get("Name"); }
  IDocument* Document() override { return nullptr; }
  bool Fixed() override { return IsFixed.Get("Fixed"); }
  TDoubles MaterialValues() override { return Given(Material, "MaterialValues"); }
  TDoubles Transform() override { return Given(Placement, "Transform"); }
  std::optional<std::vector<IBody*>> Bodies() override { return BodyList.Answer(); }
  IBody* GetBody() override { return BodyList.First(); }
  TGiven<std::string> ComponentName;
  TGiven<bool> IsFixed;
  TGiven<int32_t> Count;
  TAnswerDoubles Material, Placement;
  TBodyList BodyList;
  std::vector<std::unique_ptr<TAnswerComponent>> Children;
  // The children in their written order, with null for an empty place; Children owns the objects
  // behind these pointers.
  std::vector<IComponent2*> Items;
};

class TAnswerDocument : public TStepAnswerDocument {
 public:
  int32_t GetType() override { return Type.Get("GetType"); }
  bool Visible() override { return IsVisible.Get("Visible"); }
  std::string GetTitle() override { return Title.Get("GetTitle"); }
  TDoubles MaterialValues() override { return Given(Material, "MaterialValues"); }
  IFeature* FirstFeature() override { return nullptr; }
  IComponent2* RootComponent() override { return Root.get(); }
  std::optional<std::vector<IBody*>> Bodies() override { return BodyList.Answer(); }
  IBody* FirstBody() override { return BodyList.First(); }
  TGiven<int32_t> Type;
  TGiven<bool> IsVisible;
  TGiven<std::string> Title;
  TAnswerDoubles Material;
  TBodyList BodyList;
  std::unique_ptr<TAnswerComponent> Root;
};

// Reads what WriteBody wrote for one edge after its presence flag, in the same order.
std::unique_ptr<TAnswerEdge> ReadEdge(TIn& in) {
  auto e = std::make_unique<TAnswerEdge>();
  e->Params = in.Doubles({11});
  auto point = [&] {
    std::vector<double> p = in.List<double>("numbers");
    // An empty point is accepted, so callers of StartVertexPoint and EndVertexPoint must check the
    // size before reading coordinates.
    if (!p.empty() && p.size() != 3) throw Damaged("a point of " + std::to_string(p.size()) + " numbers");
    return p;
  };
  e->Start = ReadGiven<std::vector<double>>(in, point);
  e->End = ReadGiven<std::vector<double>>(in, point);
  e->SameSense = ReadGiven<bool>(in, [&] { return in.Flag(); });
  e->Curve = ReadGiven<bool>(in, [&] { return in.Flag(); });
  if (!e->Curve.Failed && e->Curve.Value) {
    auto c = std::make_unique<TAnswerCurve>();
    c->Kinds = in.U8();
    // Refuses bits beyond the four known ones, so 16 throws. A value of 0 passes: it is a curve
    // that answers no to all four questions.
    if (c->Kinds & ~(kCircle | kEllipse | kLine | kBspline)) throw Damaged("a curve of no kind");
    if (c->Kinds & kCircle) c->Circle = in.Doubles({7});
    if (c->Kinds & kEllipse) c->Ellipse = in.Doubles({11});
    if (c->Kinds & kBspline) {
      c->Bspline = in.Doubles();
      if (c->Bspline.Value && c->Bspline.Value->size() < 2) throw Damaged("a B-spline without its counts");
    }
    e->CurveObject = std::move(c);
  }
  return e;
}

std::unique_ptr<TAnswerBody> ReadBody(TIn& in) {
  auto b = std::make_unique<TAnswerBody>();
  b->Mass = in.Doubles({12});
  b->Material = in.Doubles();
  b->Faces = ReadGiven<int32_t>(in, [&] { return in.I32(); });
  // a face takes at least its three status bytes and its edge count
  const size_t faces = in.Count(3, "faces");
  for (size_t i = 0; i < faces; ++i) {
    auto f = std::make_unique<TAnswerFace>();
    f->Material = in.Doubles({9});
    const uint8_t s = in.Status();
    f->TrianglesFailed = s == kFailed;
    if (s == kValue) {
      f->TriangleList = in.List<float>("coordinates");
      // A triangle is three corners of three coordinates, so 18 numbers are two triangles and 20
      // are refused.
      if (f->TriangleList->size() % 9) throw Damaged("a triangle list of " + std::to_string(f->TriangleList->size()) + " numbers");
    }
    const uint8_t es = in.Status();
    if (es == kNone) throw Damaged("no answer where one belongs");
    f->EdgesFailed = es == kFailed;
    if (es == kValue) {
      const size_t edges = in.Count(1, "edges");
      for (size_t k = 0; k < edges; ++k) f->EdgeList.push_back(in.Flag() ? ReadEdge(in) : nullptr);
    }
    // Links the previous face to this one before it is added, while back() is still the previous
    // face. NextFace thus follows the written order and the last face keeps a null Next.
    if (!b->FaceList.empty()) b->FaceList.back()->Next = f.get();
    b->FaceList.push_back(std::move(f));
  }
  return b;
}

TBodyList ReadBodies(TIn& in) {
  TBodyList list;
  const uint8_t s = in.Status();
  if (s == kFailed) throw Damaged("a failed list of bodies");
  list.Array = s == kValue;
  if (!list.Array) return list;
  const size_t n = in.Count(1, "bodies");
  for (size_t i = 0; i < n; ++i) {
    if (!in.Flag()) {
      list.Items.push_back(nullptr);
      continue;
    }
    list.Owned.push_back(ReadBody(in));
    list.Items.push_back(list.Owned.back().get());
  }
  return list;
}

// Mirrors WriteComponent. The depth is checked before anything is read, so a damaged answer cannot
// drive the recursion past the limit.
std::unique_ptr<TAnswerComponent> ReadComponent(TIn& in, int depth) {
  if (depth > kMaxDepth) throw Damaged("sub-assemblies nested too deep");
  auto c = std::make_unique<TAnswerComponent>();
  c->ComponentName = ReadGiven<std::string>(in, [&] { return in.Text(); });
  c->IsFixed = ReadGiven<bool>(in, [&] { return in.Flag(); });
  c->Material = in.Doubles();
  c->Placement = in.Doubles({13});
  c->BodyList = ReadBodies(in);
  c->Count = ReadGiven<int32_t>(in, [&] { return in.I32(); });
  const size_t n = in.Count(1, "components");
  for (size_t i = 0; i < n; ++i) {
    if (!in.Flag()) {
      c->Items.push_back(nullptr);
      continue;
    }
    c->Children.push_back(ReadComponent(in, depth + 1));
    c->Items.push_back(c->Children.back().get());
  }
  return c;
}

}  // namespace

// The calls of Bodies and RootComponent are unguarded, so their exceptions reach the caller and no
// answer results. The marks are written by length, without the terminating zero of their arrays.
std::string WriteStepAnswer(IDocument& document) {
  TOut out;
  out.Bytes(kMagic, 8);
  out.U8(kDocument);
  Answer(out, [&] { return document.GetType(); }, [&](int32_t t) { out.I32(t); });
  Answer(out, [&] { return document.Visible(); }, [&](bool v) { out.U8(v ? 1 : 0); });
  Answer(out, [&] { return document.GetTitle(); }, [&](const std::string& t) { out.Text(t); });
  Doubles(out, [&] { return document.MaterialValues(); });
  WriteBodies(out, document.Bodies());
  IComponent2* root = document.RootComponent();
  out.U8(root ? 1 : 0);
  if (root) WriteComponent(out, *root, 0);
  out.Bytes(kEnd, 5);
  // Data() returns a reference, so without the move the whole buffer would be copied.
  return std::move(out.Data());
}

// The reason must not be empty, because ReadStepAnswer treats a refusal without text as damaged.
std::string WriteStepRefusal(const std::string& reason) {
  TOut out;
  out.Bytes(kMagic, 8);
  out.U8(kRefusal);
  out.Text(reason);
  out.Bytes(kEnd, 5);
  return std::move(out.Data());
}

// Gives either a document or a non-empty Refusal, never both. The objects hold copies of the data,
// so the bytes may be released once this returns.
TStepAnswer ReadStepAnswer(const std::string& bytes) {
  TIn in(bytes);
  if (!in.Ends(kMagic)) throw Damaged("it is no STEP answer");
  TStepAnswer answer;
  const uint8_t kind = in.U8();
  if (kind == kRefusal) {
    answer.Refusal = in.Text();
    if (answer.Refusal.empty()) throw Damaged("a refusal without its reason");
  } else if (kind == kDocument) {
    auto doc = std::make_unique<TAnswerDocument>();
    doc->Type = ReadGiven<int32_t>(in, [&] { return in.I32(); });
    doc->IsVisible = ReadGiven<bool>(in, [&] { return in.Flag(); });
    doc->Title = ReadGiven<std::string>(in, [&] { return in.Text(); });
    doc->Material = in.Doubles();
    doc->BodyList = ReadBodies(in);
    if (in.Flag()) doc->Root = ReadComponent(in, 0);
    answer.Document = std::move(doc);
  } else {
    throw Damaged("an answer of kind " + std::to_string(kind));
  }
  // The closing mark must come right after the last item and nothing may follow it. This catches a
  // writer and reader that disagree on the layout even when the earlier checks happened to pass.
  if (!in.Ends(kEnd) || in.Left() != 0) throw Damaged("it does not end where it should");
  return answer;
}

}  // namespace qw::sw
