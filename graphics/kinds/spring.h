/*
 * Holds the helix settings, from which the line mesh is generated.
 */
#pragma once
// SPRING: a helix drawn as a line.
#include <cstdint>
#include <string>
#include "graphics/kinds/kind_record.h"

namespace qw {

struct ISprRec : TGrInpRec {
  // Expression texts, empty until SetDefaults or a statement fills them.
  std::string h, r;
  // Turns, and points in each turn; the mesh needs n * np + 1 vertices.
  int32_t n = 5, np = 25;
  int32_t Kind() const override { return ge::SPRING; }
  void SetDefaults(TGraphicElement& e, double L) override;
  bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) override;
  void Write(const TGraphicElement& e, TGeLineWriter& w) const override;
  void AssignFrom(TGraphicElement& e, const TGrInpRec& source) override;
  int32_t RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) override;
  void Generate(TGraphicElement& e, TMeshRun& run) override;
};

}  // namespace qw
