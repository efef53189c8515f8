#pragma once
// Symbolic positions: the placement of one frame relative to another given by
// texts (numbers or expressions over the model's identifiers): a translation
// ro1, up to three rotations about coordinate axes (degrees, each about the
// axes already turned), a translation ro2 in the turned frame and an optional
// mirror axis. Evaluated into a position vector and an orientation matrix,
// read and written as statements of the owner's block, and turned into a
// chain of elementary transformations for the equation generator.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/one_based.h"
#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "model/basic_element.h"

namespace qw {

class TQW3dOrientedPoint;

// three texts, indexed 1 to 3
struct CoorStr {
  std::array<std::string, 3> s;
  std::string& operator()(int32_t i) { return s[OneBasedSlot(i, s.size())]; }
  const std::string& operator()(int32_t i) const { return s[OneBasedSlot(i, s.size())]; }
  bool operator==(const CoorStr&) const = default;
};

// three rotation axes, indexed 1 to 3 (1 x, 2 y, 3 z, 0 none)
struct TPositionAxes {
  std::array<int32_t, 3> a{0, 0, 0};
  int32_t& operator()(int32_t i) { return a[OneBasedSlot(i, a.size())]; }
  const int32_t& operator()(int32_t i) const { return a[OneBasedSlot(i, a.size())]; }
  bool operator==(const TPositionAxes&) const = default;
};

// kinds of elementary transformations a position's chain uses
enum : int32_t {
  kETConstTranslation = 0,  // "tc"
  kETTimeRotation = 4,      // "rt": rotation given as a function of time
  kETConstRotation = 5,     // "rc"
};

// One elementary transformation of a position's chain, as the joint code
// turns it into an element.
struct TETDescription {
  int32_t ETType = kETConstTranslation;
  CoorStr Coords;                 // "tc": the component texts
  TVector3 Axis{1.0, 0.0, 0.0};  // rotations: the unit axis
  double Angle = 0.0;             // "rc": the angle in degrees
  std::string Expression;         // "rt": the time function's expression, in radians
};

class TSymbolicPosition : public TBasicElement {
 public:
  // Create(Owner): all texts empty, no axes, no mirror, zero position,
  // identity orientation; the flags are set until the first refresh
  explicit TSymbolicPosition(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  TMatrix3 fOrientation;
  TVector3 fPosition{0.0, 0.0, 0.0};
  int32_t fMirrorAxle = 0;  // 1, 2 or 3: that axis is mirrored
  CoorStr Angles;           // rotation angles in degrees; empty: no rotation
  CoorStr ro1;              // first translation
  CoorStr ro2;              // second translation, in the turned frame
  TPositionAxes Axes;
  TVector3 nro1{0.0, 0.0, 0.0};
  TVector3 nro2{0.0, 0.0, 0.0};
  bool PositionPresented = true;
  bool OrientationPresented = true;
  bool Presented = true;

  // evaluates the texts into nro1, nro2, the orientation and the position
  void Refresh();
  // refreshes; true when the position or the orientation moved
  bool GetModified();

  const TMatrix3& GetOrientation() const { return fOrientation; }
  // the matrix, and axes and angle texts that describe it
  void SetOrientation(const TMatrix3& M);
  const TVector3& GetPosition() const { return fPosition; }
  // the vector becomes ro1 (texts and numbers); ro2 is cleared
  void SetPosition(const TVector3& V);
  int32_t GetMirrorAxle() const { return fMirrorAxle; }
  void SetMirrorAxle(int32_t Value) { fMirrorAxle = Value; }
  // a new oriented point of the position's model with the orientation and
  // the ro1 texts; the caller owns it
  std::unique_ptr<TQW3dOrientedPoint> GetQWOrientedPoint();
  // the point's orientation (as SetOrientation) and its coordinate texts as ro1
  void SetQWOrientedPoint(const TQW3dOrientedPoint& P);

  // the chain of the position (or of its inverse when Reverse): ro1, the
  // three rotations, ro2
  std::vector<TETDescription> GetETDescriptions(bool Reverse) const;
  // the same chain as elementary transformations of the position's model
  std::unique_ptr<TOOList<TBasicElement>> GetETList(bool Reverse) const;

  // renames an identifier in the nine texts; the number of replacements
  int32_t ReplaceIdent(const std::string& OldSymbol, const std::string& NewSymbol) override;
  // copies the texts and axes of a position (not the mirror axis, not the
  // common element data), then refreshes
  void ElAssign(TBasicElement* Source, bool KeepHandle) override;
  void Save(std::vector<std::string>& Lines) override;
  // axis1..3, ro1x/p1x.., ro2x/p2x.., angle1..3, mirroraxle (any other key is
  // left to the owner, whose block holds these statements); the texts are
  // stored even when their check fails (Err_Code then says so). The owner
  // refreshes after reading.
  bool ReadParameter(const std::string& s1, const std::string& s2, int32_t& Err_Code) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;

 private:
  double EvalText(const std::string& Text) const;
};

}  // namespace qw
