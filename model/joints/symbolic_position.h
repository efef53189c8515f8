#pragma once
// The placement of one frame relative to another given by texts: a first
// translation, up to three rotations about coordinate axes (degrees, each
// about the axes already turned), a second translation in the turned frame
// and an optional mirror axis. Evaluated into a vector and a matrix, read and
// written as statements, and turned into a chain of transformations.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "model/basic_element.h"
#include "model/joints/elementary_transformation.h"

namespace qw {

class TSymbolicPosition : public TBasicElement {
 public:
  explicit TSymbolicPosition(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  TMatrix3 fOrientation;
  TVector3 fPosition{0.0, 0.0, 0.0};
  int32_t fMirrorAxle = 0;
  std::array<std::string, 3> Angles;  // degrees; empty: no rotation
  std::array<std::string, 3> ro1;
  std::array<std::string, 3> ro2;
  std::array<int32_t, 3> Axes{0, 0, 0};  // 1 x, 2 y, 3 z, 0 none
  TVector3 nro1{0.0, 0.0, 0.0};
  TVector3 nro2{0.0, 0.0, 0.0};
  bool PositionPresented = true;
  bool OrientationPresented = true;
  bool Presented = true;

  const TMatrix3& GetOrientation() const { return fOrientation; }
  const TVector3& GetPosition() const { return fPosition; }
  // texts and numbers of ro1 become the vector, ro2 is cleared
  void SetPositionVector(const TVector3& v);
  // the matrix, and axes and angles that describe it
  void SetOrientationMatrix(const TMatrix3& m);
  void Refresh();
  // refreshes; true when the position or the orientation moved
  bool Modified();
  // the equivalent chain (or that of the inverse), five transformations
  void GetETList(bool reverse, std::vector<std::unique_ptr<TET>>& list);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TSymbolicPosition>(model);
  }
};

}  // namespace qw
