#pragma once
// BAR: a box of three edge lengths, its faces divided into a grid.
#include <cstdint>
#include <string>
#include "model/symbolic_position.h"
#include "graphics/kinds/kind_record.h"

namespace qw {

struct IBarRec : TGrInpRec {
  CoorStr box;
  uint8_t discret = 0;
  int32_t Kind() const override { return ge::BAR; }
  void SetDefaults(TGraphicElement& e, double L) override;
  bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) override;
  void Write(const TGraphicElement& e, TGeLineWriter& w) const override;
  void AssignFrom(TGraphicElement& e, const TGrInpRec& source) override;
  int32_t RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) override;
  void Generate(TGraphicElement& e, TMeshRun& run) override;
};

}  // namespace qw
