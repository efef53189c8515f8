// 3D Studio files into CAD text part blocks: the chunk walk of a binary 3DS
// file (bounded by the file and by each container), the ASCII export's
// lines, and the writers of the part blocks.
#include "cad/graph_converter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cad/cad_names.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "model/identifiers.h"

namespace qw {

namespace {

// little-endian readers on a bounded buffer
struct TReader {
  // The buffer is the whole file, and end is an absolute offset in it, not a length, so two
  // readers with different ends can share one set of offsets.
  const std::string& b;
  size_t end;
  uint16_t Word(size_t p) const {
    Need(p, 2);
    return static_cast<uint16_t>(static_cast<uint8_t>(b[p]) | (static_cast<uint8_t>(b[p + 1]) << 8));
  }
  uint32_t Card(size_t p) const {
    Need(p, 4);
    uint32_t v = 0;
    // Goes from the highest byte down, so the bytes 01 02 00 00 give 0x0201 = 513 on a machine of
    // either byte order.
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(b[p + static_cast<size_t>(k)]);
    return v;
  }
  float Float(size_t p) const {
    const uint32_t v = Card(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  // a zero-terminated string from p; p moves after it
  std::string Str(size_t& p) const {
    // The search runs over the whole buffer, so a zero byte found at or after end belongs to later
    // data and counts as missing.
    const size_t z = b.find('\0', p);
    if (z == std::string::npos || z >= end) throw EQWError("3DS: a name at offset " + std::to_string(p) + " runs past its chunk");
    std::string s = b.substr(p, z - p);
    p = z + 1;
    return s;
  }
  void Need(size_t p, size_t n) const {
    // p is tested against end first; otherwise the unsigned end - p would wrap to a huge value and
    // let the read through.
    if (p > end || end - p < n)
      throw EQWError("3DS: data at offset " + std::to_string(p) + " runs past its chunk");
  }
};

// a list's count whose items run past the list's chunk is an error
void CountFits(size_t at, uint16_t count, size_t itemSize, uint32_t length, const char* what) {
  // The 8 is the 6-byte chunk header plus the 2-byte count: 100 vertices of 12 bytes need a length
  // of at least 1208. The lists are checked here before anything is resized for them.
  if (size_t{count} * itemSize + 8 > length)
    throw EQWError("3DS: the chunk at offset " + std::to_string(at) + " gives " + std::to_string(count) + " " + what +
                   ", more than its length " + std::to_string(length) + " holds");
}

// Chunks whose sub-chunks start right after the header. 0x4000 and 0x4120 hold sub-chunks too, but
// behind data of their own, so the switch in Read3DS opens those.
constexpr uint16_t kContainers[] = {0x4D4D, 0x3D3D, 0x4100, 0xA010, 0xA020, 0xA030, 0xA200, 0xAFFF};

// Geometry that comes before any object block gets an unnamed object, so callers can rely on the
// reference.
TIGO& LastObject(T3DSScene& s) {
  if (s.IGOList.empty()) s.IGOList.emplace_back();
  return s.IGOList.back();
}

// Colour chunks do not say which colour they carry; typeC, set by the container entered last,
// decides it. Null without a material, and the colour is then skipped.
std::array<double, 3>* ColourOf(T3DSScene& s) {
  if (s.MaterialList.empty()) return nullptr;
  TIMaterial& m = s.MaterialList.back();
  return s.typeC == 0 ? &m.Ambient : s.typeC == 1 ? &m.Diffuse : &m.Specular;
}

}  // namespace

// A flat walk instead of recursion: entering a container pushes its end on a stack and goes on at
// its first sub-chunk. If a chunk raises an error, the scene keeps what was read before it.
void Read3DS(const std::string& bytes, T3DSScene& scene) {
  if (!scene.IGOList.empty()) return;
  // the ends of the containers the walk is in
  std::vector<size_t> ends{bytes.size()};
  size_t p = 0;
  // Each pass moves p forward by at least the 6 header bytes, so the walk ends on every input.
  for (size_t guard = 0; p < bytes.size(); ++guard) {
    while (ends.size() > 1 && p >= ends.back()) ends.pop_back();
    // Nested containers may end at the same offset, hence the loop of pops before this. Afterwards
    // p is below limit, and limit - p cannot wrap.
    const size_t limit = ends.back();
    if (limit - p < 6) throw EQWError("3DS: the chunk at offset " + std::to_string(p) + " is cut off");
    TReader r{bytes, limit};
    const uint16_t id = r.Word(p);
    const uint32_t length = r.Card(p + 2);
    // The length counts the header itself. Comparing it with limit - p instead of adding it to p
    // avoids an overflow with a huge length.
    if (length < 6 || length > limit - p)
      throw EQWError("3DS: the chunk " + std::to_string(id) + " at offset " + std::to_string(p) + " gives the length " +
                     std::to_string(length) + ", which runs past " + (ends.size() > 1 ? "its container" : "the end of the file"));
    const size_t data = p + 6, end = p + length;
    // r may read up to the container's end; d stops at this chunk's own end, so bad data cannot
    // draw values from the next chunk.
    TReader d{bytes, end};
    bool container = false;
    for (uint16_t c : kContainers) container |= c == id;
    if (container) {
      // The material's number in the list serves as its name until a 0xA000 chunk replaces it.
      if (id == 0xAFFF) {
        scene.MaterialList.emplace_back();
        scene.MaterialList.back().FName = std::to_string(scene.MaterialList.size());
      } else if (id == 0xA010 || id == 0xA020 || id == 0xA030) {
        // 0xA010 gives 0, 0xA020 gives 1 and 0xA030 gives 2, the values ColourOf chooses by.
        scene.typeC = static_cast<uint8_t>((id - 0xA010) / 0x10);
      }
      ends.push_back(end);
      p = data;
      continue;
    }
    size_t q = data;
    switch (id) {
      // The sub-chunks start behind the name, which Str has moved q past; continue skips the jump
      // to the chunk's end below, so they are walked.
      case 0x4000: {  // object block: a name, then sub-chunks
        scene.IGOList.emplace_back();
        scene.IGOList.back().FName = d.Str(q);
        ends.push_back(end);
        p = q;
        continue;
      }
      // Vertices and mapping coordinates fill the same entries and may come in either order, so
      // the list only grows and the other chunk's values stay. The y of vertex 1 is read at q + 2
      // + 12 + 4 = q + 18.
      case 0x4110: {  // vertices
        const uint16_t n = d.Word(q);
        CountFits(p, n, 12, length, "vertices");
        {
          TIGO& o = LastObject(scene);
          if (o.VertexList.size() < n) o.VertexList.resize(n);
          for (size_t i = 0; i < n; ++i)
            for (size_t k = 0; k < 3; ++k) o.VertexList[i].FV[k] = d.Float(q + 2 + 12 * i + 4 * k);
        }
        break;
      }
      case 0x4140: {  // mapping coordinates
        const uint16_t n = d.Word(q);
        CountFits(p, n, 8, length, "mapping coordinates");
        {
          TIGO& o = LastObject(scene);
          if (o.VertexList.size() < n) o.VertexList.resize(n);
          for (size_t i = 0; i < n; ++i) {
            o.VertexList[i].FFU = d.Float(q + 2 + 8 * i);
            o.VertexList[i].FFV = d.Float(q + 6 + 8 * i);
          }
        }
        break;
      }
      // A face takes 8 bytes: three vertex indices and a word of flags, whose lowest three bits
      // are kept (5 gives true, false, true). The walk then goes on behind the array, where the
      // 0x4130 chunks find the faces already in the list.
      case 0x4120: {  // faces, then their sub-chunks inside this chunk
        const uint16_t n = d.Word(q);
        CountFits(p, n, 8, length, "faces");
        {
          TIGO& o = LastObject(scene);
          for (size_t i = 0; i < n; ++i) {
            TIFace f;
            for (size_t k = 0; k < 3; ++k) f.FV[k] = d.Word(q + 2 + 8 * i + 2 * k);
            const uint16_t flags = d.Word(q + 2 + 8 * i + 6);
            for (size_t k = 0; k < 3; ++k) f.FFlags[k] = (flags >> k) & 1;
            o.FaceList.push_back(f);
          }
          ends.push_back(end);
          p = q + 2 + 8 * size_t{n};
          continue;
        }
      }
      // This list has no check of its count beforehand; each Word call checks its own read.
      // Indices beyond the object's faces are skipped, and a face named twice keeps the later
      // material.
      case 0x4130: {  // the faces of a material
        const std::string name = d.Str(q);
        const uint16_t n = d.Word(q);
        TIGO& o = LastObject(scene);
        for (size_t i = 0; i < n; ++i) {
          const uint16_t f = d.Word(q + 2 + 2 * i);
          if (f < o.FaceList.size()) o.FaceList[f].FMaterial = name;
        }
        break;
      }
      // Twelve floats: nine for the matrix, then the origin from byte 36 on. r0 is indexed from 1.
      case 0x4160: {  // the object's local frame
        TIGO& o = LastObject(scene);
        for (int32_t k = 0; k < 9; ++k) o.A01.m[k] = d.Float(q + 4 * static_cast<size_t>(k));
        for (int32_t k = 0; k < 3; ++k) o.r0(k + 1) = d.Float(q + 36 + 4 * static_cast<size_t>(k));
        break;
      }
      case 0xA000:
        if (!scene.MaterialList.empty()) scene.MaterialList.back().FName = d.Str(q);
        break;
      case 0xA300:
        if (!scene.MaterialList.empty()) scene.MaterialList.back().FTexName = d.Str(q);
        break;
      case 0xA356:
      case 0xA354:
      case 0xA358:
      case 0xA35A:
        if (!scene.MaterialList.empty()) {
          TIMaterial& m = scene.MaterialList.back();
          float& f = id == 0xA356 ? m.FUS : id == 0xA354 ? m.FVS : id == 0xA358 ? m.FUO : m.FVO;
          f = d.Float(q);
        }
        break;
      // Bytes are scaled to 0..1, so 255 gives 1.0. They are read from the buffer directly, which
      // is why Need is called first.
      case 0x0011:
        if (auto* c = ColourOf(scene)) {
          d.Need(q, 3);
          for (size_t k = 0; k < 3; ++k) (*c)[k] = static_cast<uint8_t>(bytes[q + k]) / 255.0;
        }
        break;
      // Float colours are stored as they come; Colour clamps them when they are written.
      case 0x0010:
        if (auto* c = ColourOf(scene))
          for (size_t k = 0; k < 3; ++k) (*c)[k] = d.Float(q + 4 * k);
        break;
      default:
        break;
    }
    // Reached by chunks without walked sub-chunks, unknown ones included: whatever they hold is
    // passed over by their length.
    p = end;
  }
}

// Blanks and one pair of surrounding quotes are removed from the name. Binary mode matters, as a
// translated line end would shift the chunk offsets.
void Read3DSFile(const std::string& fileName, T3DSScene& scene) {
  std::string name = Trim(fileName);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  std::ifstream in(name, std::ios::binary);
  if (!in) throw EQWError("Failed to open or create file");
  std::ostringstream s;
  s << in.rdbuf();
  Read3DS(s.str(), scene);
}

// The box starts inside out, so a scene without vertices leaves lo above hi, which a caller can
// test for. A coordinate that is no number fails both comparisons and changes nothing.
void SceneExtents(const T3DSScene& scene, TVector3& lo, TVector3& hi) {
  lo = {1e300, 1e300, 1e300};
  hi = {-1e300, -1e300, -1e300};
  for (const TIGO& o : scene.IGOList)
    for (const TIVertex& v : o.VertexList)
      for (int32_t k = 1; k <= 3; ++k) {
        lo(k) = std::min(lo(k), v.FV[static_cast<size_t>(k - 1)]);
        hi(k) = std::max(hi(k), v.FV[static_cast<size_t>(k - 1)]);
      }
}

namespace {
std::string G15(double v) { return FloatToStrGeneral(v, 15); }
// The first component goes into the lowest byte: (1, 0.5, 0) gives 255 + 256 * 128 = 33023. The
// test for no number must come before the clamp, which would pass such a value on to the integer
// conversion.
int32_t Colour(const std::array<double, 3>& c) {
  // a component that is no number counts 0
  auto b = [](double x) { return std::isnan(x) ? 0 : static_cast<int32_t>(std::nearbyint(std::clamp(x, 0.0, 1.0) * 255)); };
  return b(c[0]) + 256 * b(c[1]) + 65536 * b(c[2]);
}
// a name without the characters that would end its statement
std::string SafeText(const std::string& name) {
  // Control characters, line breaks among them, become blanks, so the name stays on its line.
  std::string s = CadSafeName(name);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return s;
}
}  // namespace

std::string Convert3DSText(T3DSScene& scene, const TMatrix3& A, const TVector3& s, double factor) {
  std::string out;
  for (TIGO& o : scene.IGOList) {
    out += "  with part;\r\n";
    out += "    name=\"" + SafeText(o.FName) + "\";\r\n";
    if (!scene.MaterialList.empty()) {
      // the material most of the object's faces name, the first on a tie
      size_t best = 0, bestCount = 0;
      // Only a strictly larger count replaces the best, which keeps the first on a tie. When no
      // face names a known material, the first material is used.
      for (size_t m = 0; m < scene.MaterialList.size(); ++m) {
        size_t n = 0;
        for (const TIFace& f : o.FaceList) n += f.FMaterial == scene.MaterialList[m].FName;
        if (n > bestCount) {
          best = m;
          bestCount = n;
        }
      }
      // An index into MaterialList; it is left as it was when the scene has no materials.
      o.MatN = static_cast<int32_t>(best);
      const TIMaterial& m = scene.MaterialList[best];
      out += "  material=" + std::to_string(Colour(m.Diffuse)) + "," + std::to_string(Colour(m.Specular)) + ",0," +
             std::to_string(Colour(m.Ambient)) + ",10,1;\r\n";
    }
    out += "    VERTICES = {\r\n";
    for (const TIVertex& v : o.VertexList) {
      TVector3 p{v.FV[0], v.FV[1], v.FV[2]}, q;
      Mat3MulVec(A, p, false, q);
      out += G15(factor * q.x + s.x) + "," + G15(factor * q.y + s.y) + "," + G15(factor * q.z + s.z) + ";\r\n";
    }
    out += "    };\r\n    FACES = {\r\n";
    const auto n = static_cast<int32_t>(o.VertexList.size());
    for (const TIFace& f : o.FaceList) {
      // a face naming a vertex the object lacks is left out
      if (f.FV[0] >= n || f.FV[1] >= n || f.FV[2] >= n) continue;
      // The text counts vertices from 1. Every vertex was written above, in order, so adding 1 is
      // enough to match them.
      out += " " + std::to_string(f.FV[0] + 1) + "," + std::to_string(f.FV[1] + 1) + "," + std::to_string(f.FV[2] + 1) + ";\r\n";
    }
    out += "    };\r\n";
  }
  return out;
}

// A label stuck to a number is cut off, but one behind it spoils it: "Vertex 0: X:1.5 Y:2 Z:-3"
// gives 0, 1.5, 2, -3. Positions 1 to 3 therefore hold the coordinates. A hyphen within a word
// also starts an entry, which then counts 0.
std::vector<double> AscNumbers(const std::string& line) {
  std::vector<double> out;
  std::string rest = line;
  while (true) {
    const size_t at = rest.find_first_of("-0123456789");
    if (at == std::string::npos) break;
    size_t end = rest.find_first_of(" \t", at);
    if (end == std::string::npos) end = rest.size();
    double v = 0;
    if (!TryStrToFloat(rest.substr(at, end - at), v)) v = 0;
    out.push_back(v);
    rest = rest.substr(end);
  }
  return out;
}

namespace {
double Nth(const std::vector<double>& v, size_t i) { return i < v.size() ? v[i] : 0.0; }
// Only the line is lowered, so what must be given in lower case.
bool Has(const std::string& line, const char* what) { return LowerCase(line).find(what) != std::string::npos; }
}  // namespace

// One cursor, i, is shared by the outer search and the inner lists, so the lines an object uses up
// are not searched again for the next one.
std::string ConvertAscText(const std::string& text, double factor) {
  const std::vector<std::string> lines = SplitTextLines(DecodeText(text));
  std::string out = "  with go;\r\n    name=\"GO1\";\r\n";
  size_t i = 0;
  // At the end of the text it returns false and leaves l as it was; the list loops stop on that.
  auto next = [&](std::string& l) {
    if (i >= lines.size()) return false;
    l = lines[i++];
    return true;
  };
  std::string l;
  while (next(l)) {
    if (!Has(l, "object")) continue;
    std::string head;
    if (!next(head)) break;
    if (Has(head, "camera") || Has(head, "direct light")) continue;
    // In "Tri-mesh, Vertices: 8 Faces: 12" the hyphen yields an entry 0 first, so the counts 8 and
    // 12 stand at positions 1 and 2.
    const std::vector<double> nums = AscNumbers(head);
    const auto vertices = static_cast<int64_t>(std::llround(Nth(nums, 1)));
    const auto faces = static_cast<int64_t>(std::llround(Nth(nums, 2)));
    // Each vertex and face takes a line, so a count above the number of lines cannot be right;
    // that object is skipped.
    if (vertices < 0 || faces < 0 || size_t(vertices) > lines.size() || size_t(faces) > lines.size()) continue;
    if (faces >= 1)
      out += "   with ge; type= ASC;\r\n    VisibleSide=vsBoth;\r\n    material=16777215,16777215,0,16777215,10,1;\r\n";
    std::string skip;
    next(skip);  // the vertex list header
    if (faces >= 1) out += "    VERTICES = {\r\n";
    // The vertex lines are read even for an object without faces, which writes nothing, so that
    // the cursor gets past them.
    for (int64_t v = 0; v < vertices && next(l); ++v) {
      const std::vector<double> n = AscNumbers(l);
      if (faces >= 1)
        out += "    " + G15(Nth(n, 1) * factor) + "," + G15(Nth(n, 2) * factor) + "," + G15(Nth(n, 3) * factor) + ";\r\n";
    }
    if (faces >= 1) out += "    };\r\n";
    next(skip);  // the face list header
    if (faces >= 1) {
      out += "    FACES = {\r\n";
      // f advances only when a face is written, as smoothing and material lines stand between the
      // faces and are not part of the count. "Face 0: A:0 B:2 C:3" becomes "1,3,4;".
      for (int64_t f = 0; f < faces && next(l);) {
        if (l.find("Smoothing") != std::string::npos || l.find("Material") != std::string::npos) continue;
        const std::vector<double> n = AscNumbers(l);
        out += std::to_string(std::llround(Nth(n, 1)) + 1) + "," + std::to_string(std::llround(Nth(n, 2)) + 1) + "," +
               std::to_string(std::llround(Nth(n, 3)) + 1) + ";\r\n";
        ++f;
      }
      out += "    };\r\n";
    }
  }
  out += "end;\r\n";
  return out;
}

void AscExtents(const std::string& text, TVector3& lo, TVector3& hi) {
  lo = {1e300, 1e300, 1e300};
  hi = {-1e300, -1e300, -1e300};
  const std::vector<std::string> lines = SplitTextLines(DecodeText(text));
  size_t i = 0;
  while (i < lines.size() && UpperCase(lines[i]).find("VERTEX LIST") == std::string::npos) ++i;
  // Steps over the header first, because "Vertex list" itself contains the text searched for.
  // Without a header i is already past the last line, and lo and hi keep their inverted start
  // values.
  for (++i; i < lines.size(); ++i)
    if (UpperCase(lines[i]).find("VERTEX ") != std::string::npos) {
      const std::vector<double> n = AscNumbers(lines[i]);
      for (int32_t k = 1; k <= 3; ++k) {
        lo(k) = std::min(lo(k), Nth(n, static_cast<size_t>(k)));
        hi(k) = std::max(hi(k), Nth(n, static_cast<size_t>(k)));
      }
      break;
    }
}

// The ending is appended, not exchanged: "part.3ds" becomes "part.3ds.qcf". A dot before the last
// slash belongs to a folder, so "a.b/part" counts as having no ending. Surrounding quotes are
// dropped.
std::string QcfTargetName(const std::string& name) {
  std::string t = name;
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  const size_t dot = t.find_last_of('.');
  const size_t slash = t.find_last_of("/\\");
  const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : t.substr(dot);
  if (LowerCase(Trim(ext)) != ".qcf") t += ".qcf";
  return t;
}

}  // namespace qw
