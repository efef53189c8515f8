#pragma once
// A frame placed by expression texts: a first shift ro1, up to three
// rotations about coordinate axes (angles in degrees, each in the frame
// already turned), a second shift ro2 in the turned frame and an optional
// mirror axis; evaluated into a position vector and an orientation matrix.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "model/basic_element.h"

namespace qw {

class TSymbolicPosition : public TBasicElement {
 public:
  explicit TSymbolicPosition(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  TMatrix3 fOrientation;
  TVector3 fPosition{0.0, 0.0, 0.0};
  int32_t fMirrorAxle = 0;  // 0 none; 1..3 the axis taken with -1 before the rotations
  std::array<std::string, 3> Angles;  // degrees; empty: no rotation
  std::array<std::string, 3> ro1, ro2;
  std::array<int32_t, 3> Axes{0, 0, 0};  // 1 x, 2 y, 3 z, 0 none
  TVector3 nro1{0.0, 0.0, 0.0}, nro2{0.0, 0.0, 0.0};
  bool PositionPresented = true;
  bool OrientationPresented = true;
  bool Presented = true;

  const TMatrix3& GetOrientation() const { return fOrientation; }
  const TVector3& GetPosition() const { return fPosition; }
  // evaluates the texts in the owning model's identifiers
  void Refresh();
  // refreshes and tells whether the frame moved
  bool Modified();
  // the position becomes V: the ro1 texts its components (12 digits), ro2 empty
  void SetPositionVector(const TVector3& v);
  // the orientation becomes M: axes and angle texts (12 digits) describe it
  void SetOrientationMatrix(const TMatrix3& m);
  int32_t GetMirrorAxle() const { return fMirrorAxle; }
  void SetMirrorAxle(int32_t axis) { fMirrorAxle = axis; }

  // "p1x" .. "p2z", "axis<i>", "angle<i>", "mirroraxle" on one line
  void Save(std::vector<std::string>& lines) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  // the texts and axes, then a refresh
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

}  // namespace qw
