/*
 * Builds a polygon mesh from a list of vertices and a list of faces that name vertices by number.
 * ReadStatement fills both lists, either from whole blocks or from single xyz and poly statements,
 * and Generate turns them into the mesh. PointCount and FaceCount are kept beside the lists and
 * must move with them. Vertices have to be read before the faces that use them, because a face is
 * checked against the points known at that moment.
 */
#include "graphics/kinds/polygon.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_text.h"
#include "graphics/mesh_generators.h"
#include "model/bodies/points.h"

namespace qw {

using namespace getext;

// Defined here because the header only declares TQW3DPoint, while destroying the point list needs
// the full type.
IPolyRec::~IPolyRec() = default;

void IPolyRec::SetDefaults(TGraphicElement& e, double) { e.fGLVisibleSide = vsBoth; }

// Each vertex holds a model of its own, so a change of owner has to be passed on to all of them.
void IPolyRec::SetElOwner(TQWCustomObject* model) {
  for (TQW3DPoint* p : Points)
    if (p) p->SetElOwner(model);
}

bool IPolyRec::ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) {
  const std::string& s1 = st.name;
  TQWCustomObject* model = e.GetElOwner();
  // Both vertex forms end here. The point gets its parent before its texts, and PointCount is
  // taken from the list after the add, so the two agree.
  auto addPoint = [&](const std::array<std::string, 3>& parts) {
    auto p = std::make_unique<TQW3DPoint>(model);
    p->SetParent(&e);
    for (int32_t i = 1; i <= 3; ++i) {
      std::string text;
      NumberOrExpression(parts[static_cast<size_t>(i - 1)], model, text, Err_Code);
      p->SetCoordExpression(i, text);
    }
    Points.Add(std::move(p));
    PointCount = Points.Count();
  };
  // a face whose vertex numbers all lie in the point range
  auto addFace = [&](uint8_t flag, std::vector<int32_t> indices) {
    // One bad number rejects the whole face. With three vertices read so far, the face 1,2,4 sets
    // kBadIndex and nothing is added.
    if (!AllInRange(indices, 0, indices.size(), PointCount)) {
      Err_Code = kBadIndex;
      return;
    }
    IPolyFace f;
    f.Flag = flag;
    f.Count = static_cast<int32_t>(indices.size());
    f.Indices = std::move(indices);
    Faces.push_back(std::move(f));
    FaceCount = static_cast<int32_t>(Faces.size());
  };
  if (s1.starts_with("vertices")) {
    ReadListLines(e.lReadPtr, [&](const std::string& line) {
      std::array<std::string, 3> parts;
      if (!SplitVertexLine(line, parts)) return false;
      for (std::string& p : parts) p = LowerCase(p);
      addPoint(parts);
      return true;
    });
    return true;
  }
  if (s1.starts_with("xyz")) {
    // The number after xyz is only checked, not used as a position: points are numbered in the
    // order they are read.
    const std::string rest = s1.substr(3);
    int n = 0;
    if (!rest.empty() && !TryStrToInt(rest, n)) {
      Err_Code = kBadXyzKey;
      return true;
    }
    std::array<std::string, 3> parts;
    std::string s = st.lower;
    // Cuts at the first two commas only. "1,2" gives "1", "2" and an empty third text, while in
    // "1,2,3,4" the third text is "3,4".
    for (int32_t i = 0; i < 3; ++i) {
      const size_t c = s.find(',');
      parts[static_cast<size_t>(i)] = Trim(i < 2 && c != std::string::npos ? s.substr(0, c) : s);
      s = i < 2 && c != std::string::npos ? s.substr(c + 1) : std::string();
    }
    addPoint(parts);
    return true;
  }
  if (s1.starts_with("faces")) {
    // A faces block replaces the faces read before it, whereas vertices and poly statements add to
    // what is there.
    Faces.clear();
    FaceCount = 0;
    ReadListLines(e.lReadPtr, [&](const std::string& line) {
      std::vector<int32_t> numbers;
      if (!SplitFaceLine(line, numbers)) return false;
      // The first number of a line is the flag and the rest are vertex numbers: 2,1,3,4 is a face
      // with flag 2 on vertices 1, 3 and 4.
      const auto flag = static_cast<uint8_t>(numbers.empty() ? 0 : numbers[0]);
      addFace(flag, std::vector<int32_t>(numbers.begin() + (numbers.empty() ? 0 : 1), numbers.end()));
      return true;
    });
    Faces.shrink_to_fit();
    return true;
  }
  if (s1.starts_with("poly")) {
    const std::string rest = s1.substr(4);
    int flag = 0;
    if (!rest.empty() && (!TryStrToInt(rest, flag) || flag < 0 || flag > 2)) {
      Err_Code = kBadPolyKey;
      return true;
    }
    std::vector<int32_t> indices;
    for (const std::string& piece : SplitBraceList(st.lower)) {
      int32_t code = 0;
      const int32_t n = StrToIntValue(piece, code);
      if (code != 0) {
        Err_Code = code;
        return true;
      }
      // The sign of a vertex number is dropped, so -3 means vertex 3. INT32_MIN has no positive
      // counterpart in 32 bits, so it is replaced before std::abs could overflow.
      indices.push_back(n == INT32_MIN ? INT32_MAX : std::abs(n));
    }
    addFace(static_cast<uint8_t>(flag), std::move(indices));
    return true;
  }
  return false;
}

void IPolyRec::Write(const TGraphicElement&, TGeLineWriter& w) const {
  w.Emit("  Vertices = {");
  for (int32_t i = 0; i < Points.Count(); ++i) {
    const TQW3DPoint* p = Points[i];
    w.Emit("  " + p->fPoint[0] + "," + p->fPoint[1] + "," + p->fPoint[2] + ";");
  }
  w.Emit("  };");
  if (FaceCount > 0) {
    w.Emit("  Faces = {");
    // The smaller of the stored count and the real list size is used, so a count that runs ahead
    // of its list cannot read past the end.
    const int32_t n = std::min<int32_t>(FaceCount, static_cast<int32_t>(Faces.size()));
    for (int32_t k = 0; k < n; ++k) {
      const IPolyFace& f = Faces[static_cast<size_t>(k)];
      std::string line = Int(f.Flag) + ",";
      const int32_t c = std::min<int32_t>(f.Count, static_cast<int32_t>(f.Indices.size()));
      for (int32_t j = 0; j < c; ++j) {
        if (j > 0) line += ",";
        line += Int(f.Indices[static_cast<size_t>(j)]);
      }
      w.Emit(line + ";");
    }
    w.Emit("  };");
  }
}

void IPolyRec::AssignFrom(TGraphicElement& e, const TGrInpRec& source) {
  auto* s = dynamic_cast<const IPolyRec*>(&source);
  if (!s) return;
  Points.Clear();
  Faces.clear();
  PointCount = s->PointCount;
  FaceCount = s->FaceCount;
  // The points are copied as new objects owned by this list and parented to the target element.
  // They are taken over only when the source's count and list agree.
  if (s->Points.Count() == s->PointCount) {
    for (TQW3DPoint* sp : s->Points) {
      auto p = std::make_unique<TQW3DPoint>(e.GetElOwner());
      p->SetParent(&e);
      for (int32_t i = 1; i <= 3; ++i) p->fPoint.Set(static_cast<size_t>(i - 1), sp->GetCoordExpression(i));
      Points.Add(std::move(p));
    }
  }
  // Faces refer to vertices by number, so they are not copied when no points came across.
  if (Points.Count() > 0 && !s->Faces.empty()) {
    for (const IPolyFace& sf : s->Faces) {
      IPolyFace f;
      f.Flag = sf.Flag;
      f.Count = sf.Count;
      if (sf.Count >= 1) f.Indices = sf.Indices;
      Faces.push_back(std::move(f));
    }
  }
}

int32_t IPolyRec::RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) {
  int32_t n = 0;
  for (TQW3DPoint* p : Points) {
    if (!p) continue;
    for (int32_t i = 1; i <= 3; ++i) {
      std::string t = p->GetCoordExpression(i);
      n += Rename(OldSymbol, NewSymbol, t);
      // The text is set again only when the rename changed it, which leaves untouched coordinates
      // alone.
      if (t != p->GetCoordExpression(i)) p->SetCoordExpression(i, t);
    }
  }
  return n;
}

void IPolyRec::Generate(TGraphicElement&, TMeshRun& run) {
  DsplRec& mesh = run.Mesh();
  // Vertices are sized by PointCount, and the loop below then follows the count held in the mesh.
  // Mesh vertices and faces count from 1, the lists here from 0.
  SetMeshVertexCount(mesh, *run.work, PointCount);
  for (int32_t i = 1; i <= mesh.npnt; ++i) {
    TVector3& v = (*run.work)(i);
    v = {0, 0, 0};
    if (i > Points.Count()) continue;  // a missing point stays at the origin
    TQW3DPoint* p = Points.Items(i - 1);
    if (!p) continue;
    for (int32_t c = 1; c <= 3; ++c) v(c) = EvalMeshText(run.model, p->GetCoordExpression(c));
  }
  const int32_t faces = std::min<int32_t>(FaceCount, static_cast<int32_t>(Faces.size()));
  if (faces <= 0) return;
  SetMeshFaceCount(mesh, faces);
  for (int32_t k = 1; k <= faces; ++k) {
    const IPolyFace& src = Faces[static_cast<size_t>(k - 1)];
    DpolyRec& face = mesh.apoly(k);
    face.PolyOptions = 0;
    face.seite = src.Flag;
    // A Count above the number of stored indices is cut down and a negative one becomes 0, so the
    // range copied below stays inside Indices.
    const int32_t count = std::clamp<int32_t>(src.Count, 0, static_cast<int32_t>(src.Indices.size()));
    face.d_npntp = count;
    face.d_apntp.v.assign(src.Indices.begin(), src.Indices.begin() + count);
  }
}

}  // namespace qw
