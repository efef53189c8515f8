#pragma once
// PROFILED: a profile swept along an axis.
#include <cstdint>
#include <string>
#include <array>
#include <memory>
#include <vector>
#include "foundation/graphic_enums.h"
#include "model/symbolic_position.h"
#include "graphics/kinds/kind_record.h"

namespace qw {

class TBasicElement;
class TContinuumList;
class TCustomContinuum;

struct IprfRec : TGrInpRec {
  TProfileType ProfileType = ptTube;
  TAxisType AxisType = atLine;
  double ProfileScaleX = 1.0, AxisScaleX = 1.0, ProfileScaleY = 1.0, AxisScaleY = 1.0;
  int32_t ProfileDiscret = 40, AxisDiscret = 10;
  bool Lids = true;
  std::unique_ptr<TContinuumList> Plot;        // profile contours
  std::unique_ptr<TCustomContinuum> AxisPlot;  // axis contour
  double ParProfPmin = 0.0, ParProfPmax = 1.0;
  std::array<std::string, 2> ParamProfile;     // x, y in p
  CoorStr ParamAxis;                           // x, y, z in p
  double ParAxisPmin = 0.0, ParAxisPmax = 1.0;
  std::vector<TVector3> Points;
  TBasicElement* Curve = nullptr;  // a model curve, not owned
  std::string CurveName;           // the name read, kept while no curve of that name exists
  bool Reverse = false;
  IprfRec();
  ~IprfRec() override;
  int32_t Kind() const override { return ge::PROFILED; }
  void SetDefaults(TGraphicElement& e, double L) override;
  bool ReadStatement(TGraphicElement& e, const TGeStatement& st, int32_t& Err_Code) override;
  void Write(const TGraphicElement& e, TGeLineWriter& w) const override;
  void AssignFrom(TGraphicElement& e, const TGrInpRec& source) override;
  int32_t RenameIdentifier(const std::string& OldSymbol, const std::string& NewSymbol) override;
  void Generate(TGraphicElement& e, TMeshRun& run) override;
};

}  // namespace qw
