#pragma once
// ZPARAMETRICAL: a surface z = F(p1, p2) of a function bound by name.
#include <cstdint>
#include <string>
#include <functional>
#include "graphics/kinds/kind_record.h"

namespace qw {

// z = F(index, isubs, p1, p2)
using TZFunction = std::function<double(int32_t index, int32_t isubs, double p1, double p2)>;

struct IZParRec : TGrInpRec {
  int32_t fIndex = 0, fSubs = 0;
  std::string FunctionName;
  TZFunction FunctionCalc;  // bound from FunctionName; empty: none
  double p1min = 0.0, p1max = 1.0;
  int32_t np1 = 25;
  double p2min = 0.0, p2max = 1.0;
  int32_t np2 = 25;
  int32_t Kind() const override { return ge::ZPARAMETRICAL; }
  void SetDefaults(TGraphicElement& e, double L) override;
  bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) override;
  void Write(const TGraphicElement& e, TGeLineWriter& w) const override;
  void AssignFrom(TGraphicElement& e, const TGrInpRec& source) override;
  void Generate(TGraphicElement& e, TMeshRun& run) override;
};

}  // namespace qw
