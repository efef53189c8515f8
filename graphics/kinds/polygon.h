#pragma once
// POLYGON: vertices as expression texts and faces by vertex numbers.
#include <cstdint>
#include <string>
#include <vector>
#include "foundation/oo_list.h"
#include "graphics/kinds/kind_record.h"

namespace qw {

class TQW3DPoint;

struct IPolyFace {
  uint8_t Flag = 0;              // 0..2
  int32_t Count = 0;
  std::vector<int32_t> Indices;  // Count 1-based vertex numbers
};

struct IPolyRec : TGrInpRec {
  int32_t PointCount = 0;
  TOOList<TQW3DPoint> Points;  // the vertices, parent: the element
  int32_t FaceCount = 0;
  std::vector<IPolyFace> Faces;  // face k is Faces[k - 1]
  ~IPolyRec() override;
  int32_t Kind() const override { return ge::POLYGON; }
  void SetDefaults(TGraphicElement& e, double L) override;
  bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) override;
  void Write(const TGraphicElement& e, TGeLineWriter& w) const override;
  void AssignFrom(TGraphicElement& e, const TGrInpRec& source) override;
  int32_t RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) override;
  void Generate(TGraphicElement& e, TMeshRun& run) override;
  void SetElOwner(TQWCustomObject* model) override;
};

}  // namespace qw
