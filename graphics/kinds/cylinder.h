/*
 * Declares the record that the kind table creates for this element kind; its overrides cover
 * defaults, reading, writing, copying, renaming and meshing.
 */
#pragma once
// CYLINDER: a cylinder or cone, whole or a sector, with optional closing faces.
#include <cstdint>
#include <string>
#include "foundation/graphic_enums.h"
#include "graphics/kinds/kind_record.h"

namespace qw {

struct ICylRec : TGrInpRec {
  // Kept as text, since they may hold model identifiers that RenameIdentifier has to reach.
  std::string h, r1, r2;
  double f1 = 0.0, f2 = 0.0;
  // Read together as a grid of npl by npc + 1 points, which must fit the mesh limits.
  int32_t npc = 20, npl = 2;
  TCylinderClosingStyle Closing = ccsNone;
  int32_t Kind() const override { return ge::CYLINDER; }
  void SetDefaults(TGraphicElement& e, double L) override;
  bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) override;
  void Write(const TGraphicElement& e, TGeLineWriter& w) const override;
  void AssignFrom(TGraphicElement& e, const TGrInpRec& source) override;
  int32_t RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) override;
  void Generate(TGraphicElement& e, TMeshRun& run) override;
};

}  // namespace qw
