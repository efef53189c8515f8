#pragma once
// The GL scene of one animation window: camera, projection, viewport and
// lights, the drawing of one graphic element at a pose, and the conversions
// between window pixels and model points that picking uses. The context is
// the one of the window's GL paint box; the view makes it current through
// the owner before it draws.
#include <cstdint>
#include <memory>

#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "graphics/material.h"

namespace qw {

class TAnimationWindow;
class TBasicElement;
class TGraphicElement;

enum TProjectionType : uint8_t { ptOrtho, ptPerspective };
enum TGraphicsType : int32_t { gtWireFrame, gtHiddenLineRemoved, gtShadedWithEdges, gtShaded };

// the up-axis matrix Rx(-90) Rz(-90): model y to GL x, z to GL y, x to GL z
const TMatrix3& UpAxisMatrix();

// one vertex of the feedback buffer (GL_4D_COLOR_TEXTURE: 12 values)
struct TFeedbackVertex {
  float x = 0, y = 0, z = 0, w = 0;
  float rest[8] = {};
};
constexpr int32_t kFeedbackVertexSize = 12;

// the pass-through marks of a probe pass (a feedback pass of a frame that
// draws nothing): an element begins, the next value is a line width or a
// point size, the next pixel rectangle is a 16 x 16 icon
constexpr float kProbeElementMark = -1.0e6f;
constexpr float kProbeLineWidthMark = -2.0e6f;
constexpr float kProbePointSizeMark = -3.0e6f;
constexpr float kProbeIconMark = -4.0e6f;

class TObjectView {
 public:
  explicit TObjectView(TAnimationWindow* owner);
  ~TObjectView();
  TObjectView(const TObjectView&) = delete;
  TObjectView& operator=(const TObjectView&) = delete;

  double FViewField = 30.0;
  TProjectionType fTProjectionType = ptPerspective;
  TColor FBackgroundColor = 0xFFFFFF;
  TGLColor BackgroundGLColor;
  TMatrix3 fOrientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  TLight* DefaultLight = nullptr;  // item 0 of Lights
  double FDistance = 10.0;
  bool NeedSetup = true;
  int32_t vpLeft = 0, vpBottom = 0, vpWidth = 0, vpHeight = 0;
  double clipNear = 0.1, clipFar = 1000.0;
  double AspectR = 1.0;
  double clipLeft = 0.0, clipRight = 0.0, clipTop = 0.0, clipBottom = 0.0;
  TOOList<TLight> Lights;
  bool riShow = false;
  bool FeedBackMode = false;
  TAnimationWindow* Owner = nullptr;
  TVector3 TargetPnt{0.0, 0.0, 0.0};
  TVector3 ShiftVector{0.0, 0.0, 0.0};
  bool Smoothing = true;
  bool DrawForm = false;  // the owner's paint box can be drawn on
  TMatrix3 As0{{0, 1, 0, 0, 0, 1, 1, 0, 0}};
  double muv = 0.0;
  // a probe pass is drawing: the marks above go into the feedback
  bool ProbeMode = false;
  int32_t ProbeTessellated = 0;  // faces the probe pass tessellated
  // the clear is waited for and timed (milliseconds of the last one)
  bool TimeClear = false;
  double ClearMs = 0.0;

  double ViewField() const { return FViewField; }
  void SetViewField(double v);
  TProjectionType ProjectionType() const { return fTProjectionType; }
  void SetProjectionType(TProjectionType t);
  void SetBackgroundColor(TColor c);
  // left, bottom, width, height
  void SetViewPort(int32_t left, int32_t bottom, int32_t width, int32_t height);
  const TMatrix3& Orientation() const { return fOrientation; }
  void SetOrientation(const TMatrix3& m);

  // ---- frame ----
  void InitScene();
  void RefreshView(bool fullRefresh);
  void ViewClear();
  void SetEnvironment();
  static void Transform(const TMatrix3& orient, const TVector3& shift);
  // draws one element whose frame has orientation a01 and origin rc
  // (scene units); qwElement is the pick object, selected has no effect
  void GLDraw(TGraphicElement& element, const TMatrix3& a01, const TVector3& rc, TBasicElement* qwElement,
              bool selected);
  void FinishDraw();
  void glPassThroughQW(float value);
  // the width of lines and the size of points, told to a probe pass
  void LineWidth(float width) const;
  void PointSize(float size) const;
  // a probe pass: an element or a 16 x 16 icon begins here
  void ProbeMark(float mark) const;

  // ---- screen to model ----
  void GetEyeBeam(double x, double y, TVector3& r0, TVector3& v0) const;
  void GlScreenVector(double x, double y, TVector3& e, TVector3& r) const;
  void UnprojectPoint(double xp, double yp, double zp, TVector3& pnt) const;
  bool PointInPolygon(double xp, double yp, int32_t n, const TFeedbackVertex* poly, TVector3& pnt) const;
  bool PointNearLine(double xp, double yp, const TFeedbackVertex* poly, TVector3& pnt) const;
  bool PointNearPoint(double xp, double yp, const TFeedbackVertex* poly, TVector3& pnt, const TVector3& eyeP,
                      bool overAll) const;
  TVector3 ComputeNormal(const TFeedbackVertex* poly) const;

 private:
  void SetupRC();
  bool MakeCurrent() const;
  double CharactSize() const;
  TGraphicsType GraphicsType() const;
  void DrawEdges(TGraphicElement& element);
  void DrawFaceList(const struct DsplRec& mesh, struct DpolyRec& poly, bool oneContour);
};

}  // namespace qw
