/*
 * Holds the settings of a solid coil spring; its sizes are texts so that they can contain symbols
 * of the model.
 */
#pragma once
// SPRING3D: a coil spring of round wire as a surface.
#include <cstdint>
#include <string>
#include "graphics/kinds/kind_record.h"

namespace qw {

struct ISpr3DRec : TGrInpRec {
  std::string h = "1", r = "0.15", d = "0.04";
  // Coils, then points per coil along the wire, then points round the wire.
  int32_t ncoil = 5, n1 = 20, n2 = 10;
  bool right = true;
  int32_t Kind() const override { return ge::SPRING3D; }
  void SetDefaults(TGraphicElement& e, double L) override;
  bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) override;
  void Write(const TGraphicElement& e, TGeLineWriter& w) const override;
  void AssignFrom(TGraphicElement& e, const TGrInpRec& source) override;
  int32_t RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) override;
  void Generate(TGraphicElement& e, TMeshRun& run) override;
};

}  // namespace qw
