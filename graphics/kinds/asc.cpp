/*
 * Reads, writes and copies the record of a triangulated surface and passes it on to the mesh
 * generator. Short settings come with the statement itself, while the vertex and face lists are
 * fetched line by line from the reader that the element holds in lReadPtr. Vertices must be read
 * before faces, because each face is checked against PointCount; Write keeps that order.
 */
#include "graphics/kinds/asc.h"

#include <algorithm>
#include <cmath>

#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_text.h"
#include "graphics/mesh_generators.h"
#include "graphics/mesh_limits.h"

namespace qw {

using namespace getext;

// Sets only the element's visible side; the record's own defaults are its member initialisers.
void IASCRec::SetDefaults(TGraphicElement& e, double) { e.fGLVisibleSide = vsBoth; }

// Returns false only for an unknown name; a refused value is reported through Err_Code with true
// returned. The two edge flags are true for exactly "true" and false for other text, without an
// error.
bool IASCRec::ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) {
  const std::string& s1 = st.name;
  const std::string& v = st.lower;
  TReadUtil* reader = e.lReadPtr;
  if (s1.starts_with("cancomputeedges")) CanComputeEdges = v == "true";
  else if (s1.starts_with("computeedges")) ComputeEdges = v == "true";
  else if (s1.starts_with("smoothing")) Smoothing = std::fabs(StrToFloatValue(v, Err_Code));
  else if (s1.starts_with("vertices")) {
    // The announced count only sizes the reservation, with 1000 when there is none; the lines read
    // decide the real number.
    const int32_t expected = reader ? reader->DataCount() : 0;
    Points.reserve(Points.size() + static_cast<size_t>(expected > 0 ? expected : 1000));
    // Keeps the points already counted, so a second vertex block is added after the first.
    Points.resize(static_cast<size_t>(std::max(PointCount, 0)));
    ReadListLines(reader, [&](const std::string& line) {
      std::array<std::string, 3> parts;
      if (!SplitVertexLine(line, parts)) return false;
      // an imported surface has at most as many vertices as a mesh may have
      if (int64_t(Points.size()) >= kMaxMeshVertices) {
        Err_Code = kBadCount;
        return false;
      }
      TVector3 p{0.0, 0.0, 0.0};
      for (int32_t i = 1; i <= 3; ++i) {
        double x = 0;
        // The first part that does not convert ends the loop, and it and the later coordinates
        // stay 0: "1,?,3" gives (1, 0, 0).
        if (!TryStrToFloat(parts[static_cast<size_t>(i - 1)], x)) break;
        p(i) = x;
      }
      Points.push_back(p);
      return true;
    });
    Points.shrink_to_fit();
    // Must follow the list, since the face check uses this count as its upper limit.
    PointCount = static_cast<int32_t>(Points.size());
  } else if (s1.starts_with("faces")) {
    const int32_t expected = reader ? reader->DataCount() : 0;
    Faces.resize(static_cast<size_t>(std::max(FaceCount, 0)));
    Faces.reserve(Faces.size() + static_cast<size_t>(expected > 0 ? expected : 1000));
    ReadListLines(reader, [&](const std::string& line) {
      std::vector<int32_t> numbers;
      if (!SplitFaceLine(line, numbers)) return false;
      // A line with fewer than three numbers is passed over; of a longer one only the first three
      // count, so 5,6,7,8 gives the triangle 5,6,7.
      if (numbers.size() < 3) return true;
      if (int64_t(Faces.size()) >= kMaxMeshVertices) {
        Err_Code = kBadCount;
        return false;
      }
      Vec3Integer f;
      for (int32_t i = 1; i <= 3; ++i) f(i) = numbers[static_cast<size_t>(i - 1)];
      // vertex numbers are 1-based and lie in the point range
      for (int32_t i = 1; i <= 3; ++i)
        if (f(i) < 1 || f(i) > PointCount) {
          // The face is left out and the error noted. With 4 points, the face 1,2,5 ends here.
          Err_Code = kBadIndex;
          return true;
        }
      Faces.push_back(f);
      return true;
    });
    Faces.shrink_to_fit();
    FaceCount = static_cast<int32_t>(Faces.size());
  } else {
    return false;
  }
  return true;
}

void IASCRec::Write(const TGraphicElement&, TGeLineWriter& w) const {
  w.Emit("  smoothing = " + Plain(Smoothing) + ";");
  if (CanComputeEdges) {
    w.Emit("  cancomputeedges=true;");
    if (ComputeEdges) w.Emit("  computeedges=true;");
  }
  w.Emit("  Vertices = {");
  // The smaller of count and list size, so that the loop cannot run past the list.
  const int32_t np = std::min<int32_t>(PointCount, static_cast<int32_t>(Points.size()));
  for (int32_t i = 0; i < np; ++i) {
    const TVector3& v = Points[static_cast<size_t>(i)];
    w.Emit("  " + General(v.x, 6) + "," + General(v.y, 6) + "," + General(v.z, 6) + ";");
  }
  w.Emit("  };");
  if (FaceCount > 0) {
    w.Emit("  Faces = {");
    const int32_t nf = std::min<int32_t>(FaceCount, static_cast<int32_t>(Faces.size()));
    for (int32_t k = 0; k < nf; ++k) {
      const Vec3Integer& f = Faces[static_cast<size_t>(k)];
      w.Emit(Int(f(1)) + "," + Int(f(2)) + "," + Int(f(3)) + ";");
    }
    w.Emit("  };");
  }
}

// A source of another kind changes nothing. The lists are copied in full, so the two records share
// no data.
void IASCRec::AssignFrom(TGraphicElement&, const TGrInpRec& source) {
  auto* s = dynamic_cast<const IASCRec*>(&source);
  if (!s) return;
  PointCount = s->PointCount;
  Points = s->Points;
  PointNormals = s->PointNormals;
  FaceNormalIndices = s->FaceNormalIndices;
  FaceCount = s->FaceCount;
  Faces = s->Faces;
  Smoothing = s->Smoothing;
  CanComputeEdges = s->CanComputeEdges;
  ComputeEdges = s->ComputeEdges;
  // a display list belongs to one context: the copy has none
  DisplayList = 0;
}

void IASCRec::Generate(TGraphicElement& e, TMeshRun& run) { GenerateAscMesh(e, run, *this); }

}  // namespace qw
