#pragma once
// Scalar force laws given by tables: one curve of numbers or expressions
// (piecewise linear, extended along its end segments, optionally periodic),
// a family of curves chosen by an identifier, and a hysteresis loop of six
// curves with a blended transition curve.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "simulation/forces/array_function.h"
#include "simulation/forces/scalar_law.h"

namespace qw {

class TEvaluatorList;
class TIdentifier;

class TPointsScalarFrc : public TBasicScalarForce {
 public:
  explicit TPointsScalarFrc(TBasicElement* AParent);
  ~TPointsScalarFrc() override;

  std::vector<double> PointsX, PointsY;  // abscissae ascending
  int32_t NPoints = 0;
  double nMultiplier = 1.0;
  double nMultiplierX = 1.0;
  TBForceDescriptionType ArgumentType = bfdtX;
  bool CompressionPositive = false;
  bool AdjustingX = true;
  double AdjustingLength = 0.0;
  double AdjustingXValue = 0.0;
  double AdjustingFValue = 0.0;
  bool CanCompute = true;
  bool Periodic = false;
  std::unique_ptr<TEvaluatorList> VariableEvaluatorList;

  void RefreshExpressions(bool Flag) override;
  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  void LocalAddToRefreshStringList(TSimBasicElement* Owner) override;

  // the lookup on one curve (X ascending); F, and the slope in s
  void LookUp(const std::vector<double>& X, const std::vector<double>& Y, double x, double v, double t, double& F,
              double& dFdx, double& dFdv);

 protected:
  // sorts the points by X (stable: equal abscissae keep their order)
  static void SortPoints(std::vector<double>& X, std::vector<double>& Y);
  // places the origin on the table by its force value; false when none holds it
  bool ComputeAxByAf();
  void PlaceOrigin();
  double Argument(double x, double v, double t);
};

class TPointsNumericScalarFrc : public TPointsScalarFrc {
 public:
  explicit TPointsNumericScalarFrc(TBasicElement* AParent);
  void LocalAddToRefreshStringList(TSimBasicElement* Owner) override;
};

class TPointsExpressionScalarFrc : public TPointsScalarFrc {
 public:
  explicit TPointsExpressionScalarFrc(TBasicElement* AParent);
  std::vector<double> nPointsX, nPointsY;

  void RefreshExpressions(bool Flag) override;
  void LocalAddToRefreshStringList(TSimBasicElement* Owner) override;
};

class TLineListScalarFrc : public TPointsScalarFrc {
 public:
  explicit TLineListScalarFrc(TBasicElement* AParent);
  std::vector<std::vector<double>> APointsY, APointsX;
  TIdentifier* Ident = nullptr;  // selects the curve; not owned

  void RefreshExpressions(bool Flag) override {}
  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  void LocalAddToRefreshStringList(TSimBasicElement* Owner) override;
};

class THysterScalarFrc : public TBasicScalarForce {
 public:
  explicit THysterScalarFrc(TBasicElement* AParent);

  std::array<TArrayFunction, 7> DataPoints;  // curves 1..6 and the transition curve 7
  int32_t mode = -1;   // accepted curve (1-based); -1 before the first evaluation
  int32_t cmode = -1;  // curve of the current trial
  TLoadingType lLoadingType = ltSymmetric;
  double xStart = 0.0;
  bool AdjustingX = true;
  double AdjustingLength = 0.0, AdjustingXValue = 0.0, AdjustingFValue = 0.0;

  void RefreshExpressions(bool Flag) override;
  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  void LocalAddToRefreshStringList(TSimBasicElement* Owner) override;
  TArrayFunction& Curve(int32_t i) { return DataPoints[static_cast<size_t>(i - 1)]; }
  // builds curve 7 at parameter s between curves 4 and 5
  void ComputeCurrentYFunction(double s);
};

}  // namespace qw
