/*
 * Declares the ellipsoid's record: three axis texts and two grid counts, with the overrides
 * through which an element sets, reads, writes, copies, renames and meshes them.
 */
#pragma once
// ELLIPSOID: an ellipsoid of three half-axes on a meridian and parallel grid.
#include <cstdint>
#include <string>
#include "model/symbolic_position.h"
#include "graphics/kinds/kind_record.h"

namespace qw {

struct IEldRec : TGrInpRec {
  // Half-axes as expressions, numbered 1 to 3 and read from one comma-separated value.
  CoorStr abc;
  // The grid is nl by nm points; a change to either count is tested against the other.
  int32_t nm = 40, nl = 25;
  int32_t Kind() const override { return ge::ELLIPSOID; }
  void SetDefaults(TGraphicElement& e, double L) override;
  bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) override;
  void Write(const TGraphicElement& e, TGeLineWriter& w) const override;
  void AssignFrom(TGraphicElement& e, const TGrInpRec& source) override;
  int32_t RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) override;
  void Generate(TGraphicElement& e, TMeshRun& run) override;
};

}  // namespace qw
