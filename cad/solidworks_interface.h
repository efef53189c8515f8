#pragma once
// The calls the SolidWorks reader makes on a CAD system's automation server
// and the value layouts it relies on. Two documents stand behind them here:
// the scripted in-memory document (scripted_document.h) and a STEP file read
// with OpenCASCADE (cad/step/). A failing call throws TCadServerError.
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qw::sw {

class TCadServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// an answer that may be an array; std::nullopt where the server answers
// something that is not one
using TDoubles = std::optional<std::vector<double>>;

// two integers packed into the bits of one double (the B-spline answer's
// first two values): the first in the low half, the second in the high half
inline double PackInts(int32_t first, int32_t second) {
  const uint64_t bits = static_cast<uint64_t>(static_cast<uint32_t>(first)) |
                        (static_cast<uint64_t>(static_cast<uint32_t>(second)) << 32);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline void UnpackInts(double packed, int32_t& first, int32_t& second) {
  uint64_t bits;
  std::memcpy(&bits, &packed, sizeof bits);
  first = static_cast<int32_t>(static_cast<uint32_t>(bits & 0xFFFFFFFFu));
  second = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
}

class IFace;
class IBody;
class IFeature;
class IComponent2;
class IDocument;

class IMateEntity {
 public:
  virtual ~IMateEntity() = default;
  // may start with "/"
  virtual std::string ComponentName() = 0;
  virtual int32_t Type() = 0;
  // point 3, direction 3, two scalars
  virtual TDoubles Parameters() = 0;
};

class IMate {
 public:
  virtual ~IMate() = default;
  // integers: type, alignment, ...
  virtual TDoubles TypeData() = 0;
  virtual double Value() = 0;
  // side 0 or 1; null when the mate lacks it
  virtual IMateEntity* Entity(int32_t side) = 0;
};

class ICurve {
 public:
  virtual ~ICurve() = default;
  virtual bool IsCircle() = 0;
  virtual bool IsEllipse() = 0;
  virtual bool IsLine() = 0;
  virtual bool IsBspline() = 0;
  // centre 3, axis 3, radius
  virtual TDoubles CircleParams() = 0;
  // centre 3, major radius, major axis 3, minor radius, minor axis 3
  virtual TDoubles EllipseParams() = 0;
  // packed dimension and order, packed count and periodic flag, knots, control points
  virtual TDoubles BsplineParams() = 0;
};

class IEdge {
 public:
  virtual ~IEdge() = default;
  // start point 3, end point 3, tmin, tmax, three more
  virtual TDoubles Parameters() = 0;
  virtual ICurve* GetCurve() = 0;
  virtual std::vector<double> StartVertexPoint() = 0;
  virtual std::vector<double> EndVertexPoint() = 0;
  virtual bool SameSenseAs(IFace* face) = 0;
};

class IFace {
 public:
  virtual ~IFace() = default;
  // 9 doubles: red, green, blue, ambient, -, specular, shininess, -, emission
  virtual TDoubles MaterialValues() = 0;
  // nine singles per triangle (three corner points); nullopt when not an array
  virtual std::optional<std::vector<float>> Triangles() = 0;
  virtual IFace* NextFace() = 0;
  virtual std::vector<IEdge*> Edges() = 0;
  // the feature that made the face; null when none
  virtual IFeature* Feature() = 0;
};

class IBody {
 public:
  virtual ~IBody() = default;
  // 12 doubles: centre of mass 3, two more, mass, Ixx, Iyy, Izz, Ixy, Ixz, Iyz
  virtual TDoubles MassProperties(double density) = 0;
  virtual TDoubles MaterialValues() = 0;
  virtual int32_t FaceCount() = 0;
  virtual IFace* FirstFace() = 0;
};

class IFeature {
 public:
  virtual ~IFeature() = default;
  virtual std::string TypeName() = 0;
  virtual std::string Name() = 0;
  virtual IFeature* NextFeature() = 0;
  virtual IFeature* FirstSubFeature() = 0;
  virtual IFeature* NextSubFeature() = 0;
  // the specific feature as a mate; null when it is none
  virtual IMate* SpecificMate() = 0;
  virtual int32_t FaceCount() = 0;
  virtual IFace* Face(int32_t index) = 0;
  virtual IBody* Body() = 0;
  virtual TDoubles MaterialValues() = 0;
};

class IComponent2 {
 public:
  virtual ~IComponent2() = default;
  // the children; an element may be null
  virtual std::vector<IComponent2*> GetChildren() = 0;
  virtual int32_t ChildCount() = 0;
  virtual std::string Name() = 0;
  // the component's own document; null when it has none
  virtual IDocument* Document() = 0;
  virtual bool Fixed() = 0;
  virtual TDoubles MaterialValues() = 0;
  // 13 doubles: rotation 9 (component to assembly, column by column), translation 3, one more
  virtual TDoubles Transform() = 0;
  // nullopt when the answer is no array
  virtual std::optional<std::vector<IBody*>> Bodies() = 0;
  virtual IBody* GetBody() = 0;
};

class IDocument {
 public:
  virtual ~IDocument() = default;
  // 1 part, 2 assembly, others
  virtual int32_t GetType() = 0;
  virtual bool Visible() = 0;
  virtual std::string GetTitle() = 0;
  virtual TDoubles MaterialValues() = 0;
  virtual IFeature* FirstFeature() = 0;
  // the root component of the active configuration; null without one
  virtual IComponent2* RootComponent() = 0;
  // the part view: its bodies (nullopt when no array), its first body
  virtual std::optional<std::vector<IBody*>> Bodies() = 0;
  virtual IBody* FirstBody() = 0;
  virtual IDocument* GetNext() = 0;
};

class IApplication {
 public:
  virtual ~IApplication() = default;
  virtual IDocument* GetFirstDocument() = 0;
  virtual void ActivateDoc(const std::string& title) = 0;
  virtual void SetVisible(bool visible) = 0;
  // kind 1 part, 2 assembly; null when nothing was opened
  virtual IDocument* OpenDoc(const std::string& fileName, int32_t kind) = 0;
  virtual IDocument* ActiveDoc() = 0;
};

}  // namespace qw::sw
