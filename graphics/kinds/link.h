#pragma once
// LINK: a flat link between two points.
#include <cstdint>
#include <string>
#include <array>
#include "graphics/kinds/kind_record.h"

namespace qw {

struct ILinkRec : TGrInpRec {
  std::array<std::string, 6> Points;  // x1, y1, z1, x2, y2, z2
  std::string Radius, GeWidth;
  int32_t LocationPlane = 1;
  int32_t Kind() const override { return ge::LINK; }
  void SetDefaults(TGraphicElement& e, double L) override;
  bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) override;
  void Write(const TGraphicElement& e, TGeLineWriter& w) const override;
  void AssignFrom(TGraphicElement& e, const TGrInpRec& source) override;
  int32_t RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) override;
  void Generate(TGraphicElement& e, TMeshRun& run) override;
};

}  // namespace qw
