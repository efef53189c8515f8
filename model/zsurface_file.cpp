/*
 * Turns a tree of rectangular cells into bytes and back, each parent before its children.
 * Rectangles are not stored: the reader derives a child's from its parent's, so the root must be
 * given the bounds the tree was built for. Counts are checked against the bytes left before
 * vectors grow, and one pos runs through the whole recursion, ending just past the tree.
 */
#include "model/zsurface_file.h"

namespace qw {

namespace {
void PutInt(std::string& bytes, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
}

bool GetInt(const std::string& bytes, size_t& pos, int32_t& v) {
  // The size test comes first because size() - 4 is unsigned and would wrap on shorter input; pos
  // moves only on success.
  if (bytes.size() < 4 || pos > bytes.size() - 4) return false;
  uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[pos + k])) << (8 * k);
  pos += 4;
  v = static_cast<int32_t>(u);
  return true;
}

bool ReadCell(const std::string& bytes, size_t& pos, double xmin, double xmax, double ymin, double ymax,
              TZSurfaceCell& cell, int32_t maxDivisions, int32_t depth) {
  // The root gets maxDepth itself, so a limit of 0 admits a lone leaf and nothing below it.
  if (depth < 0) return false;
  cell.XMin = xmin;
  cell.XMax = xmax;
  cell.YMin = ymin;
  cell.YMax = ymax;
  int32_t k = 0;
  if (!GetInt(bytes, pos, k) || k < 0) return false;
  // each pair takes 8 bytes
  if (static_cast<uint64_t>(k) * 8 > bytes.size() - pos) return false;
  cell.Elements.resize(static_cast<size_t>(k));
  cell.Faces.resize(static_cast<size_t>(k));
  for (int32_t i = 0; i < k; ++i)
    if (!GetInt(bytes, pos, cell.Elements[static_cast<size_t>(i)]) || cell.Elements[static_cast<size_t>(i)] < 0)
      return false;
  for (int32_t i = 0; i < k; ++i)
    if (!GetInt(bytes, pos, cell.Faces[static_cast<size_t>(i)]) || cell.Faces[static_cast<size_t>(i)] < 0) return false;
  int32_t n = 0;
  if (!GetInt(bytes, pos, n) || n < 0 || n > maxDivisions) return false;
  // every child takes at least 8 bytes
  if (static_cast<uint64_t>(n) * static_cast<uint64_t>(n) * 8 > bytes.size() - pos) return false;
  cell.Divisions = n;
  cell.Children.clear();
  if (n == 0) return true;
  const double xstep = (xmax - xmin) / n, ystep = (ymax - ymin) / n;
  // Child (i, j) lands at index i * n + j: with x from 0 to 10 and n = 2, child (1, 0) is at index
  // 2 and covers x from 5 to 10.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      auto child = std::make_unique<TZSurfaceCell>();
      if (!ReadCell(bytes, pos, xmin + i * xstep, xmin + (i + 1) * xstep, ymin + j * ystep, ymin + (j + 1) * ystep,
                    *child, maxDivisions, depth - 1))
        return false;
      cell.Children.push_back(std::move(child));
    }
  return true;
}
}  // namespace

void WriteZSurfaceCell(const TZSurfaceCell& cell, std::string& bytes) {
  // A divided cell writes k = 0, so pairs it still holds are not saved.
  const int32_t k = cell.Divisions > 0 ? 0 : static_cast<int32_t>(cell.Elements.size());
  PutInt(bytes, k);
  for (int32_t i = 0; i < k; ++i) PutInt(bytes, cell.Elements[static_cast<size_t>(i)]);
  // A missing face is written as 0, since the reader expects k faces.
  for (int32_t i = 0; i < k; ++i) PutInt(bytes, i < static_cast<int32_t>(cell.Faces.size()) ? cell.Faces[static_cast<size_t>(i)] : 0);
  PutInt(bytes, cell.Divisions);
  for (const auto& child : cell.Children) WriteZSurfaceCell(*child, bytes);
}

bool ReadZSurfaceCell(const std::string& bytes, size_t& pos, double xmin, double xmax, double ymin, double ymax,
                      TZSurfaceCell& cell, int32_t maxDivisions, int32_t maxDepth) {
  return ReadCell(bytes, pos, xmin, xmax, ymin, ymax, cell, maxDivisions, maxDepth);
}

}  // namespace qw
