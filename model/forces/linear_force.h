#pragma once
// The linear force element: six force and moment components between a frame
// at point A on body 1 (SCA) and a frame at point B2 on body 2, linear in
// their relative displacement (stiffness, type elast) or velocity (damping,
// type diss), with an optional second matrix of a bilinear characteristic,
// a damping matrix of an elastic element and a stationary force.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "model/two_body_element.h"

namespace qw {

struct TResultVariableGroup;

// 6 x 6 expression texts; entry (r, c) at [r-1][c-1]
using TLFrcMatrix = std::array<std::array<std::string, 6>, 6>;

class TLFrc : public TBiLinkElement {
 public:
  const char* ComponentFileExt() const override { return "lfc"; }
  explicit TLFrc(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  bool fAutoComputing = false;
  std::array<std::string, 3> fAttachmentPoints21;  // point B1, the element's end on body 1
  std::array<std::array<int32_t, 3>, 2> fAxes{};   // end 1 (SCA), end 2 (SCB2); 0 no rotation
  std::array<std::array<double, 3>, 2> fAngles{};  // degrees
  std::array<TMatrix3, 2> Orientation;             // frames of the ends relative to their bodies
  TLFrcMatrix ElementMatrix;   // stiffness (elast) or damping (diss)
  TLFrcMatrix ElementMatrix2;  // second matrix of a bilinear element
  TLFrcMatrix DissMatrix;      // damping of an elastic element
  std::array<std::string, 6> Force0;  // fx, fy, fz, tx, ty, tz
  bool DrawTwoElements = false;
  TVector3 nAttachmentPoints21{0.0, 0.0, 0.0};
  bool Bilinear = false;
  std::string dHeight = "0.1";
  bool AutoDetection2 = false;
  bool Force0InSCA = false;
  bool AutoComputeNondiagonal = false;
  int32_t NCoils = 7;
  double Radius = 150.0;      // mm
  double RodDiameter = 4.0;   // mm

  bool GetAutoComputing() const { return fAutoComputing; }
  void SetAutoComputing(bool value);
  // angle k (1..3, degrees) and axis k at end i (1..2)
  double GetAngle(int32_t i, int32_t k) const;
  void SetAngle(int32_t i, int32_t k, double degrees);
  int32_t GetAxis(int32_t i, int32_t k) const;
  void SetAxis(int32_t i, int32_t k, int32_t axis);
  // text i (1..3) of point B1
  std::string GetAttachmentPoint21(int32_t i) const;
  void SetAttachmentPoint21(int32_t i, const std::string& text);
  // the frame of an end from a rotation matrix (Cardan angles)
  void SetOrientationEx(int32_t end, const TMatrix3& m);
  // all entries of matrix 1 (ElementMatrix), 2 (ElementMatrix2) or 3 (DissMatrix) are blank
  bool IsEmpty(int32_t which) const;
  // the orientations of both ends from their axes and angles
  void CalcOrientation();
  // takes the element's graphic object out of the model
  void RemoveSpringGO();

  void SetElementType(int32_t value) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  using TBasicElement::ResultVariableList;
  void ResultVariableList(std::vector<TResultVariableGroup>& groups);
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  void AddDragHints(std::vector<std::string>& hints) override;
  int32_t DragEvent(const TPoint3& point, const TDropObject& target, const std::string& text, int32_t extra) override;
  bool AcceptElement(const TDropObject& target, std::string& text) override;
  // the two-body refresh, then point B1 (and point B2 from it with AutoDetection2)
  void Refresh() override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
  void SendInfo(const std::string& text);
};

}  // namespace qw
