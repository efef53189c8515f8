/*
 * Declares a surface as a list of points and a list of triangles that refer to them by number. The
 * counts are kept beside the lists, and ReadStatement brings each into line after reading its
 * block.
 */
#pragma once
// ASC: an imported triangulated surface.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/one_based.h"
#include "graphics/kinds/kind_record.h"

namespace qw {

// Three integers addressed as (1) to (3), stored in v[0] to v[2].
struct Vec3Integer {
  int32_t v[3] = {0, 0, 0};
  int32_t& operator()(int32_t i) { return v[OneBasedSlot(i, 3)]; }
  const int32_t& operator()(int32_t i) const { return v[OneBasedSlot(i, 3)]; }
  bool operator==(const Vec3Integer&) const = default;
};

struct IASCRec : TGrInpRec {
  // Also the highest vertex number a face may use when it is read.
  int32_t PointCount = 0;
  std::vector<TVector3> Points;        // vertex k is Points[k - 1]
  std::vector<TVector3> PointNormals;  // travels with the record
  std::vector<Vec3Integer> FaceNormalIndices;
  int32_t FaceCount = 0;
  std::vector<Vec3Integer> Faces;      // 1-based vertex numbers
  double Smoothing = 45.0;
  bool CanComputeEdges = true;
  bool ComputeEdges = false;
  // Set to 0 in a record that is assigned from another.
  uint32_t DisplayList = 0;
  int32_t Kind() const override { return ge::ASC; }
  void SetDefaults(TGraphicElement& e, double L) override;
  bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) override;
  void Write(const TGraphicElement& e, TGeLineWriter& w) const override;
  void AssignFrom(TGraphicElement& e, const TGrInpRec& source) override;
  void Generate(TGraphicElement& e, TMeshRun& run) override;
};

}  // namespace qw
