#pragma once
// The file "zsurface.dat" of a model folder: the search trees of the graphic
// objects that contacts use as Z-surfaces, one after the other, each as its
// root cell. A cell is k (int32), k element indices, k face indices, n
// (int32) and, when n > 0, its n x n children (i over x, then j over y);
// little-endian, no header.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qw {

struct TZSurfaceCell {
  std::vector<int32_t> Elements;  // graphic element of each (element, face) pair of a leaf
  std::vector<int32_t> Faces;     // face within that element
  int32_t Divisions = 0;          // per axis; 0 for a leaf
  std::vector<std::unique_ptr<TZSurfaceCell>> Children;  // Divisions x Divisions
  double XMin = 0, XMax = 0, YMin = 0, YMax = 0;         // the rectangle the cell covers
};

// appends the cell's bytes
void WriteZSurfaceCell(const TZSurfaceCell& cell, std::string& bytes);
// Reads one cell tree at pos for the rectangle given; false (and pos left
// where the fault was found) for a count or index that the file cannot hold:
// counts beyond the bytes left, negative counts or indices, divisions above
// maxDivisions, trees deeper than maxDepth.
bool ReadZSurfaceCell(const std::string& bytes, size_t& pos, double xmin, double xmax, double ymin, double ymax,
                      TZSurfaceCell& cell, int32_t maxDivisions = 1024, int32_t maxDepth = 64);

}  // namespace qw
