#pragma once
// Lists of points given as quoted items inside braces, for example
// {'0' '0' '1.5' 'P1'}: three coordinate expressions per point, then the
// name, then the rotations of an oriented point or the components of a vector.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/oo_list.h"
#include "model/basic_element.h"

namespace qw {

// What an element made from a point list takes. Point, oriented-point and
// vector elements implement it.
class TPointListItem {
 public:
  virtual ~TPointListItem() = default;
  // coordinate expression i (1..3)
  virtual void SetCoordinateExpression(int32_t i, const std::string& Text) = 0;
  // coordinate i whose value is known already: Value is what the text evaluates to
  virtual void SetCoordinateNumber(int32_t i, std::string_view Text, double /*Value*/) {
    SetCoordinateExpression(i, std::string(Text));
  }
  // elementary rotation i (1..3) of an oriented point: axis number and angle
  virtual void SetRotationAxis(int32_t i, int32_t Axis) {}
  virtual void SetRotationAngle(int32_t i, double Angle) {}
  // component i (1..3) of a vector
  virtual void SetComponent(int32_t i, double Value) {}
};

enum class TPointListKind { Point, OrientedPoint, Vector };

// the element class of a list: its kind and its element constructor; the
// elements it makes must be TPointListItem, or have ItemOf give their point side
struct TPointListClass {
  TPointListKind Kind = TPointListKind::Point;
  TElementFactory Make;
  // the point side of an element that Make made, without a run-time cast;
  // null: found with dynamic_cast (points give theirs through PointListItemOf,
  // model/bodies/points.h)
  TPointListItem* (*ItemOf)(TBasicElement* Element) = nullptr;
};

// Clears List and fills it from Text. The elements are made with Owner when
// it is a model, else with Owner's model. Coordinates are checked as
// advanced constants in that model's scope (without messages); the first
// refused one leaves its code in Error (the expression status code, 12 when
// the check left none) and is stored all the same. Oriented points and
// vectors always carry a name. EParserError for a text that does not scan,
// EQWError for an axis or number item that does not convert or an element
// class whose elements take no points.
void ReadPointList(const std::string& Text, TOOList<TBasicElement>& List, const TPointListClass& PointClass,
                   TBasicElement* Owner, bool Named, int32_t& Error);

// The same for a body's list of T (TQW3DPoint, TQW3dOrientedPoint or
// TQW3DVector, of Kind): each element is made as a T with Parent's model,
// given Parent as its parent and added to Target (which first takes room
// for the items of a usual list when it is empty).
template <class T>
void ReadBodyPointList(const std::string& Text, TOOList<T>& Target, TBasicElement* Parent, TPointListKind Kind,
                       bool Named, int32_t& Error);

}  // namespace qw
