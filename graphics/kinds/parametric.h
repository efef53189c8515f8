#pragma once
// PARAMETRICAL: a surface or curve of three expression texts in p1 and p2.
#include <cstdint>
#include <string>
#include "model/symbolic_position.h"
#include "graphics/kinds/kind_record.h"

namespace qw {

struct IParRec : TGrInpRec {
  CoorStr r;  // x, y, z in p1 and p2
  double p1min = 0.0, p1max = 1.0;
  int32_t np1 = 25;
  double p2min = 0.0, p2max = 1.0;
  int32_t np2 = 25;
  int32_t triangl = 0;
  bool LidsAreP2const = false, ShowLid1 = false, ShowLid2 = false, ShowBottom = false;
  int32_t Kind() const override { return ge::PARAMETRICAL; }
  void SetDefaults(TGraphicElement& e, double L) override;
  bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) override;
  void Write(const TGraphicElement& e, TGeLineWriter& w) const override;
  void AssignFrom(TGraphicElement& e, const TGrInpRec& source) override;
  int32_t RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) override;
  void Generate(TGraphicElement& e, TMeshRun& run) override;
};

}  // namespace qw
