/*
 * Holds a plate as texts rather than numbers, so that a symbol used in a coordinate can be renamed
 * and the mesh built from the current texts.
 */
#pragma once
// PLATE: a plate through three points.
#include <cstdint>
#include <string>
#include <array>
#include "graphics/kinds/kind_record.h"

namespace qw {

struct IPlateRec : TGrInpRec {
  // Point k starts at index 3 * (k - 1), so y2 is Points[4].
  std::array<std::string, 9> Points;  // x1 .. z3
  std::string Radius, GeWidth;
  int32_t Kind() const override { return ge::PLATE; }
  void SetDefaults(TGraphicElement& e, double L) override;
  bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) override;
  void Write(const TGraphicElement& e, TGeLineWriter& w) const override;
  void AssignFrom(TGraphicElement& e, const TGrInpRec& source) override;
  int32_t RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) override;
  void Generate(TGraphicElement& e, TMeshRun& run) override;
};

}  // namespace qw
