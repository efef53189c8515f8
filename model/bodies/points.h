#pragma once
// Points, oriented points (frames) and vectors on bodies, and the model-level
// sensors and local coordinate systems.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/vector3.h"
#include "model/basic_element.h"
#include "model/point_lists.h"

namespace qw {

class TBody;

class TQW3DPoint : public TVisualElement, public TPointListItem {
 public:
  explicit TQW3DPoint(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  TBasicElement* fParent = nullptr;  // the body that carries the point, not owned
  std::array<std::string, 3> fPoint;  // coordinate expressions in the parent's frame
  TVector3 NumericValue{0.0, 0.0, 0.0};
  std::string comment;
  int32_t ParentHandle = -1;

  TBasicElement* GetParent() const { return fParent; }
  void SetParent(TBasicElement* parent);
  // "(" + the three texts separated by "," + ")", blank texts as "0"
  std::string StringPoint() const;
  // the coordinates evaluated in the owning model's identifiers
  TVector3 Value();
  void SetCoordExpression(int32_t i, const std::string& text);
  std::string GetCoordExpression(int32_t i) const;

  // point-list reader
  void SetCoordinateExpression(int32_t i, const std::string& text) override { SetCoordExpression(i, text); }

  void Draw() override {}
  void Refresh() override {}
};

class TQW3dOrientedPoint : public TQW3DPoint {
 public:
  explicit TQW3dOrientedPoint(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  std::array<int32_t, 3> fAxes{0, 0, 0};
  std::array<double, 3> fAngles{0.0, 0.0, 0.0};
  TMatrix3 Orientation;

  int32_t GetAxis(int32_t k) const;
  void SetAxis(int32_t k, int32_t n);
  double GetAngle(int32_t k) const;
  void SetAngle(int32_t k, double degrees);
  void CalcOrientation();
};

class TQW3DVector : public TQW3DPoint {
 public:
  explicit TQW3DVector(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  TVector3 Vector{1.0, 0.0, 0.0};
};

class TSensor : public TQW3dOrientedPoint {
 public:
  explicit TSensor(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
};

class TLocalSC : public TSensor {
 public:
  explicit TLocalSC(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
};

}  // namespace qw
