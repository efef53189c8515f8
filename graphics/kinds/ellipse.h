#pragma once
// ELLIPSE: a flat ellipse or elliptic arc, filled or as a line.
#include <cstdint>
#include <string>
#include "graphics/kinds/kind_record.h"

namespace qw {

struct IEllRec : TGrInpRec {
  std::string a, b;
  double f1 = 0.0, f2 = 0.0;  // degrees; both 0: full ellipse
  int32_t fill = 1;
  int32_t n = 40;
  int32_t Kind() const override { return ge::ELLIPSE; }
  void SetDefaults(TGraphicElement& e, double L) override;
  bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) override;
  void Write(const TGraphicElement& e, TGeLineWriter& w) const override;
  void AssignFrom(TGraphicElement& e, const TGrInpRec& source) override;
  int32_t RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) override;
  void Generate(TGraphicElement& e, TMeshRun& run) override;
};

}  // namespace qw
