#pragma once
// Points, oriented points (frames) and vectors on bodies, and the model-level
// sensors and local coordinate systems.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/vector3.h"
#include "model/basic_element.h"
#include "model/bodies/text_array.h"
#include "model/point_lists.h"

namespace qw {

class TBody;

// the three coordinate expressions of a point
using TCoordTexts = TTextArray<3>;

// A point is no TPointListItem itself (a body holds many points: each would
// carry the interface's table pointer); PointListItemOf gives the list
// reader its point side.
class TQW3DPoint : public TVisualElement {
 public:
  explicit TQW3DPoint(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  // (first: it fills the end of the element)
  int32_t ParentHandle = -1;
  TBasicElement* fParent = nullptr;  // the body that carries the point, not owned
  TCoordTexts fPoint;  // coordinate expressions in the parent's frame
  TVector3 NumericValue{0.0, 0.0, 0.0};

  // the point's comment (a sensor's "comment"); empty unless set, and only
  // then made (a body's points have none)
  const std::string& GetComment() const;
  void SetComment(const std::string& text);

  TBasicElement* GetParent() const { return fParent; }
  void SetParent(TBasicElement* parent);
  // the parent when it is a body
  TBody* ParentBody() const;
  // "(" + the three texts separated by "," + ")", blank texts as "0"
  std::string StringPoint() const;
  // the coordinates evaluated in the owning model's identifiers
  TVector3 Value();
  // each text becomes the number in general format
  void SetFromNumeric(const TVector3& value);
  void SetCoordExpression(int32_t i, const std::string& text);
  std::string GetCoordExpression(int32_t i) const;
  // 0 on the base body, -1 without parent, else the simulation index of the
  // parent's top model
  int32_t ExtSSys() const;
  // direction in the model frame: zero for a plain point
  virtual TVector3 GetVector0() const;
  // the point in the model frame at the parent's current position
  TVector3 Point0() const;
  // re-links the parent by its handle through the owning model
  void CorrectParent();

  // mode 0: the element's full name; mode 1: " r= (x : y : z)"
  using TBasicElement::GetFullName;
  std::string GetFullName(int32_t mode);

  // the item line of a body's point list
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

  // point-list reader (through PointListItemOf): the list gives all three
  // texts in turn, so only the coordinate read is evaluated
  void SetCoordinateExpression(int32_t i, const std::string& text);
  void SetCoordinateNumber(int32_t i, std::string_view text, double value);
  // the rotations of an oriented point and the components of a vector (1..3); a plain point has none
  virtual void SetRotationAxis(int32_t i, int32_t axis) {}
  virtual void SetRotationAngle(int32_t i, double angle) {}
  virtual void SetComponent(int32_t i, double value) {}

  void Draw() override {}
  void Refresh() override {}

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
  // "      'x' 'y' 'z' 'name' ", with room for extra characters more
  std::string ItemLine(size_t extra = 0) const;
};

// the point side of a TQW3DPoint (or of an element of a class derived from
// it) for ReadPointList (TPointListClass::ItemOf). It stands for the last
// element asked for on this thread: the reader takes it for one element at a time.
TPointListItem* PointListItemOf(TBasicElement* element);
// the same for an element known to be a point, without a run-time cast
TPointListItem* PointSideOf(TQW3DPoint* point);

// what a point's coordinate text evaluates to in the identifiers of model
double PointCoordinateValue(TQWCustomObject* model, const std::string& text);
// the item line of a point in a body's list: "      'x' 'y' 'z' 'name' ",
// with room for extra characters more
std::string PointItemLine(std::string_view x, std::string_view y, std::string_view z, std::string_view name,
                          size_t extra);
// what an oriented point appends to it: its three rotations
void AppendPointRotations(std::string& line, const std::array<int32_t, 3>& axes, const std::array<double, 3>& angles);
// what a vector appends: its three components
void AppendVectorComponents(std::string& line, const std::array<double, 3>& components);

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
  // identity, then the rotations k = 1..3 about the successively turned axes
  void CalcOrientation();
  // the frame's z axis in the parent's frame
  TVector3 GetVectorEx() const;
  TVector3 GetVector0() const override;

  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;

  // the point-list reader's rotations: SetAxis and SetAngle, where a change
  // that turns the frame no differently leaves the orientation as it is
  void SetRotationAxis(int32_t i, int32_t axis) override;
  void SetRotationAngle(int32_t i, double angle) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TQW3DVector : public TQW3DPoint {
 public:
  explicit TQW3DVector(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  TVector3 Vector{1.0, 0.0, 0.0};

  TVector3 GetVector0() const override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;

  void SetComponent(int32_t i, double value) override { Vector(i) = value; }

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// a frame on a body, with a block of its own in the model text
class TSensor : public TQW3dOrientedPoint {
 public:
  explicit TSensor(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  // "name", "comment", "body", "point" only
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
  // the name, body, point and comment lines
  void SaveSensorLines(std::vector<std::string>& lines);
};

class TLocalSC : public TSensor {
 public:
  explicit TLocalSC(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  // the sensor keys and "rotation"
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

}  // namespace qw
