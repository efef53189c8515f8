#pragma once
// GO: another image of the model drawn and weighed in this element's place.
#include <cstdint>
#include <string>
#include "graphics/kinds/kind_record.h"

namespace qw {

struct IGORec : TGrInpRec {
  int32_t igo = -1;  // 0-based index in the model's graphic objects
  int32_t Kind() const override { return ge::GO; }
  bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) override;
  void Write(const TGraphicElement& e, TGeLineWriter& w) const override;
  void AssignFrom(TGraphicElement& e, const TGrInpRec& source) override;
  bool AddInertia(const TGraphicElement& e, double& Mass, TVector3& Rc, TMatrix3& Inert) const override;
};

}  // namespace qw
