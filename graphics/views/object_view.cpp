/*
 * Keeps the camera of one animation window, draws graphic elements through it with fixed-function
 * GL, and turns window pixels back into model points for picking. InitScene and RefreshView load
 * viewport and projection; ViewClear then builds the modelview matrix from orientation, target and
 * distance, GLDraw adds one element at a time on top of it, and FinishDraw flushes. The same
 * drawing code serves shown frames, feedback passes and probe passes, told apart by FeedBackMode
 * and ProbeMode. The conversions at the end invert that camera, so muv, As0, clip planes and
 * target must still be those the pixels were made with.
 */
#include "graphics/views/object_view.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "foundation/rotations.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/point_set_edge.h"
#include "graphics/services.h"
#include "graphics/views/animation_window.h"
#include "model/symbolic_position.h"

namespace qw {

using namespace v3;

namespace {

// The product has the rows (0,1,0), (0,0,1), (1,0,0): the model point (1,2,3) becomes (2,3,1) in
// GL axes.
TMatrix3 MakeUpAxis() {
  TMatrix3 rx, rz;
  Mat3Identity(rx);
  Mat3Identity(rz);
  ElementaryRotation(1, rx, true, -M_PI / 2);
  ElementaryRotation(3, rz, true, -M_PI / 2);
  TMatrix3 g = Mul(rx, rz);
  // the product is a permutation: clear the rounding of cos(90)
  for (double& v : g.m) v = std::nearbyint(v);
  return g;
}

// the 4x4 GL matrix (column major) whose upper-left block is m (or its transpose)
void GLMatrix(const TMatrix3& m, bool transposed, double out[16]) {
  // Apart from the 1 in the last corner the matrix starts at zero, so it turns without moving;
  // callers translate separately.
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t r = 0; r < 4; ++r) out[4 * c + r] = (r == c && r == 3) ? 1.0 : 0.0;
  // TMatrix3 counts from 1, out from 0 and by columns: out[4] takes m(1,2), or m(2,1) when
  // transposed.
  for (int32_t r = 1; r <= 3; ++r)
    for (int32_t c = 1; c <= 3; ++c) out[4 * (c - 1) + (r - 1)] = transposed ? m(c, r) : m(r, c);
}

void ApplyMaterial(const TMaterial& m) { m.Apply(); }

// The alpha stays, so a blackened material still blends as it did.
void SetBlack(TGLColor& c) { SetGLColor(c, 0.0f, 0.0f, 0.0f, c.a); }

// tessellator callbacks
void TessBegin(GLenum type) { glBegin(type); }
// data is the pointer DrawFaceList passed with the vertex; x, y and z must lie behind it as
// consecutive doubles.
void TessVertex(void* data) { glVertex3dv(static_cast<const GLdouble*>(data)); }
void TessEnd() { glEnd(); }

}  // namespace

// Built on the first call and kept, so callers may hold the reference.
const TMatrix3& UpAxisMatrix() {
  static const TMatrix3 g = MakeUpAxis();
  return g;
}

// The clip values are the half-extent of a 30 degree field at distance 10: 10 tan(15) is about
// 2.68. As0 is set here because SetOrientation, which otherwise keeps it in step with
// fOrientation, has not run yet.
TObjectView::TObjectView(TAnimationWindow* owner) : Owner(owner) {
  clipRight = 10.0 * std::tan(15.0 * M_PI / 180.0);
  clipLeft = -clipRight;
  ColorToGLColor(BackgroundGLColor, FBackgroundColor);
  BackgroundGLColor.a = 0.0f;
  As0 = Mul(Transposed(fOrientation), UpAxisMatrix());
}

TObjectView::~TObjectView() = default;

double TObjectView::CharactSize() const { return Owner ? Owner->CharactSize() : 1.0; }

TGraphicsType TObjectView::GraphicsType() const { return Owner ? Owner->GraphicsType() : gtShaded; }

// The order of the tests matters: with no drawable paint box or no owner it fails before a context
// is touched.
bool TObjectView::MakeCurrent() const { return DrawForm && Owner && Owner->MakeViewCurrent(); }

// An unchanged value returns without InitScene, so code that altered other camera fields can't
// rely on this call to reload the projection.
void TObjectView::SetViewField(double v) {
  if (v == FViewField) return;
  FViewField = v;
  InitScene();
}

// Resets target, distance and clip planes to the defaults of the chosen projection, so a panned or
// zoomed view is lost. Orientation and view field stay.
void TObjectView::SetProjectionType(TProjectionType t) {
  fTProjectionType = t;
  TargetPnt = {0.0, 0.0, 0.0};
  if (t == ptOrtho) {
    clipFar = 10000.0;
    clipNear = -10000.0;
    // In parallel projection clipLeft is the positive half-width of the view in scene units, and
    // InitScene derives clipTop from it. In perspective the field angle shapes the view instead.
    clipLeft = 2.0;
    FDistance = 0.0;
    AspectR = 1.0;
  } else {
    FDistance = 10.0;
    clipNear = 0.1;
    clipFar = 1000.0;
    clipRight = FDistance * std::tan(15.0 * M_PI / 180.0);
    clipLeft = -clipRight;
  }
  // Before the first SetViewPort the height is 0; the projection is then loaded when the viewport
  // arrives.
  if (vpHeight > 0) InitScene();
  if (Owner) Owner->ProjectionChanged();
}

// Stores the colour in both forms; GL gets it at the next InitScene or RefreshView, which pass it
// to glClearColor.
void TObjectView::SetBackgroundColor(TColor c) {
  FBackgroundColor = c;
  ColorToGLColor(BackgroundGLColor, c);
  if (Owner) Owner->BackgroundChanged();
}

void TObjectView::SetViewPort(int32_t left, int32_t bottom, int32_t width, int32_t height) {
  vpLeft = left;
  vpBottom = bottom;
  vpWidth = width;
  vpHeight = height;
  InitScene();
}

// As0 takes model axes straight to camera axes: first the up-axis matrix, then the transposed
// orientation. Writing fOrientation directly would leave As0 behind, and UnprojectPoint would
// return points in the old orientation.
void TObjectView::SetOrientation(const TMatrix3& m) {
  fOrientation = m;
  As0 = Mul(Transposed(m), UpAxisMatrix());
}

// Clearing NeedSetup first keeps the drawing methods from coming back here for each frame.
void TObjectView::SetupRC() {
  if (!DrawForm) return;
  NeedSetup = false;
  // the lights of a new context
  Lights.Clear();
  auto light = std::make_unique<TLight>(0);
  // Lights owns the light, DefaultLight just points at it. The pointer is taken before the move,
  // and it replaces the one that Lights.Clear() made invalid.
  DefaultLight = light.get();
  Lights.Add(std::move(light));
  MakeCurrent();
}

// Loads viewport, clear colour, projection and blend function into the context, and refreshes
// AspectR and muv. It has to run after a change of viewport, field or clip values; without a
// current context it leaves everything as it was.
void TObjectView::InitScene() {
  if (!DrawForm) return;
  if (!MakeCurrent()) return;
  if (vpHeight > 0) glViewport(vpLeft, vpBottom, vpWidth, vpHeight);
  if (GraphicsType() == gtHiddenLineRemoved)
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  else
    glClearColor(BackgroundGLColor.r, BackgroundGLColor.g, BackgroundGLColor.b, 1.0f);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (vpHeight > 0) {
    AspectR = static_cast<double>(vpWidth) / vpHeight;
    // Height of one pixel at distance 1 from the eye. For a field of 30 degrees and 600 pixels it
    // is 2 tan(15) / 600, about 0.00089, so at distance 10 a pixel covers about 0.0089 scene
    // units.
    muv = 2.0 * std::tan(M_PI * FViewField / 360.0) / vpHeight;
  }
  // The half-height follows the window's shape: with clipLeft 2 in an 800 x 600 viewport clipTop
  // becomes 1.5, and a unit is equally long both ways.
  if (fTProjectionType == ptOrtho) {
    // a viewport of zero width keeps the half-height it had
    if (vpWidth > 0) clipTop = vpHeight * clipLeft / vpWidth;
    glOrtho(-clipLeft, clipLeft, -clipTop, clipTop, clipNear, clipFar);
  } else {
    gluPerspective(FViewField, AspectR, clipNear, clipFar);
  }
  glMatrixMode(GL_MODELVIEW);
  // Source alpha blending; GLDraw merely switches GL_BLEND on and relies on this function being
  // set.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Reloads viewport, clear colour and projection before a frame, after a first SetupRC if one is
// due. Unlike InitScene it leaves muv and the blend function alone, so a changed view field still
// needs InitScene.
void TObjectView::RefreshView(bool) {
  if (!DrawForm) return;
  if (NeedSetup) SetupRC();
  if (!MakeCurrent()) return;
  // The aspect ratio below divides by the height.
  if (vpHeight == 0) return;
  glViewport(vpLeft, vpBottom, vpWidth, vpHeight);
  if (GraphicsType() == gtHiddenLineRemoved)
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  else
    glClearColor(BackgroundGLColor.r, BackgroundGLColor.g, BackgroundGLColor.b, 1.0f);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  AspectR = static_cast<double>(vpWidth) / vpHeight;
  if (fTProjectionType == ptOrtho) {
    if (vpWidth > 0) clipTop = vpHeight * clipLeft / vpWidth;
    glOrtho(-clipLeft, clipLeft, -clipTop, clipTop, clipNear, clipFar);
  } else {
    gluPerspective(FViewField, AspectR, clipNear, clipFar);
  }
  glMatrixMode(GL_MODELVIEW);
}

// GL fixes a light's position with the modelview matrix current when it is set. ViewClear calls
// this with the identity loaded, ahead of the camera matrix, so the lights go with the camera and
// not with the model.
void TObjectView::SetEnvironment() {
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0 + (DefaultLight ? DefaultLight->Name : 0));
  glPushMatrix();
  const TMatrix3 id{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  for (int32_t i = 0; i < Lights.Count(); ++i) Lights[i]->Compile(id, {0.0, 0.0, 0.0});
  glPopMatrix();
}

// Starts a frame or a feedback pass and leaves the camera in the modelview matrix, on which the
// GLDraw calls build.
void TObjectView::ViewClear() {
  if (!DrawForm) return;
  if (NeedSetup) SetupRC();
  // A feedback pass yields vertices and no pixels, so it needs neither clear nor lights. Flat
  // shading and no lighting spare work whose result nobody reads.
  if (FeedBackMode) {
    glDisable(GL_LIGHTING);
    glShadeModel(GL_FLAT);
  } else {
    if (!MakeCurrent()) SetupRC();
    const auto started = std::chrono::steady_clock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // glClear may return before the clear is done; glFinish waits for it, so that ClearMs covers
    // the work itself. The wait costs time, hence the switch.
    if (TimeClear) {
      glFinish();
      ClearMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    glShadeModel(Smoothing ? GL_SMOOTH : GL_FLAT);
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 1.0f);
    glLoadIdentity();
    SetEnvironment();
  }
  glEnable(GL_DEPTH_TEST);
  // The target is given in camera axes, so it is subtracted after the turn. The eye ends up
  // FDistance in front of it: with target (0,0,0) and distance 10 the scene is moved by (0,0,-10).
  ShiftVector = {-TargetPnt.x, -TargetPnt.y, -TargetPnt.z - FDistance};
  glLoadIdentity();
  glTranslated(ShiftVector.x, ShiftVector.y, ShiftVector.z);
  double m[16];
  // fOrientation holds the camera's axes; its transpose turns the scene the opposite way.
  GLMatrix(fOrientation, true, m);
  glMultMatrixd(m);
  // Pushes filled faces a little back in depth, so that edge curves lying exactly on them pass the
  // depth test instead of flickering.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.0f, 1.0f);
}

// GL applies the last multiplied matrix first: a point is turned by orient, then moved by shift.
// The current matrix is changed, so the caller has to push and pop.
void TObjectView::Transform(const TMatrix3& orient, const TVector3& shift) {
  glTranslated(shift.x, shift.y, shift.z);
  double m[16];
  GLMatrix(orient, false, m);
  glMultMatrixd(m);
}

void TObjectView::FinishDraw() {
  // the paint box reads the frame when it is drawn: that waits for the drawing
  if (DrawForm) glFlush();
}

void TObjectView::glPassThroughQW(float value) {
  if (FeedBackMode) glPassThrough(value);
}

// In a probe pass the mark is followed at once by the value, so a reader must take the two as a
// pair.
void TObjectView::LineWidth(float width) const {
  glLineWidth(width);
  if (ProbeMode) glPassThrough(kProbeLineWidthMark), glPassThrough(width);
}

void TObjectView::PointSize(float size) const {
  glPointSize(size);
  if (ProbeMode) glPassThrough(kProbePointSizeMark), glPassThrough(size);
}

// Marks other than the element mark are sent alone. The element mark is followed by 22 values: 2
// sizes, 6 integers, the depth mask and 13 switches. Their order is the format for whoever reads
// the buffer.
void TObjectView::ProbeMark(float mark) const {
  if (!ProbeMode) return;
  glPassThrough(mark);
  if (mark != kProbeElementMark) return;
  // the state an element begins with, which its primitives do not show
  GLfloat f[2] = {0, 0};
  glGetFloatv(GL_LINE_WIDTH, &f[0]);
  glGetFloatv(GL_POINT_SIZE, &f[1]);
  GLint i[6] = {0, 0, 0, 0, 0, 0};
  glGetIntegerv(GL_DEPTH_FUNC, &i[0]);
  glGetIntegerv(GL_SHADE_MODEL, &i[1]);
  // GL returns two values here, for front and back, which fill i[2] and i[3]; that is why the next
  // query goes to i[4].
  glGetIntegerv(GL_POLYGON_MODE, &i[2]);
  glGetIntegerv(GL_BLEND_SRC, &i[4]);
  glGetIntegerv(GL_BLEND_DST, &i[5]);
  GLboolean depthMask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  for (GLfloat v : f) glPassThrough(v);
  for (GLint v : i) glPassThrough(static_cast<GLfloat>(v));
  glPassThrough(depthMask);
  for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_BLEND, GL_LINE_SMOOTH, GL_POINT_SMOOTH, GL_CULL_FACE,
                     GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_TEXTURE_2D, GL_LINE_STIPPLE, GL_COLOR_LOGIC_OP,
                     GL_COLOR_MATERIAL, GL_ALPHA_TEST})
    glPassThrough(glIsEnabled(cap));
}

// Draws a face GL_POLYGON can't handle, through the GLU tessellator, and keeps the triangles in a
// display list stored with the face. While that list exists, changed points do not show. Materials
// are applied outside it, so colours may change freely.
void TObjectView::DrawFaceList(const DsplRec& mesh, DpolyRec& poly, bool oneContour) {
  // a probe pass draws the face itself: the feedback of a list fails in the renderer
  if (poly.EdgeCallList != 0 && glIsList(poly.EdgeCallList) && !ProbeMode) {
    glCallList(poly.EdgeCallList);
    return;
  }
  if (ProbeMode) ++ProbeTessellated;
  // a face tessellated once into a list; without a list name it is drawn
  // directly, and so in a probe pass
  if (poly.EdgeCallList == 0 && !ProbeMode) poly.EdgeCallList = glGenLists(1);
  // When glGenLists gives no name this is false, and the face is tessellated anew at each draw.
  const bool compile = poly.EdgeCallList != 0 && !ProbeMode;
  // The list is compiled and drawn in one go, so the first draw shows the face too.
  if (compile) glNewList(poly.EdgeCallList, GL_COMPILE_AND_EXECUTE);
  glNormal3dv(&poly.normvect.x);
  GLUtesselator* tess = gluNewTess();
  gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(&TessBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(&TessVertex));
  gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(&TessEnd));
  gluTessBeginPolygon(tess, nullptr);
  auto vertex = [&](int32_t k) {
    // Point numbers count from 1; one outside the mesh is dropped and the contour closes over the
    // gap.
    if (k < 1 || k > mesh.npnt) return;
    // the tessellator keeps the pointer until the polygon ends
    GLdouble* p = const_cast<GLdouble*>(&mesh.apnt.v[static_cast<size_t>(k - 1)].x);
    gluTessVertex(tess, p, p);
  };
  if (oneContour) {
    gluTessBeginContour(tess);
    // Here d_apntp lists the point numbers of a single outline. Their sign is ignored.
    for (int32_t j = 1; j <= std::min(poly.d_npntp, poly.d_apntp.Count()); ++j) vertex(std::abs(poly.d_apntp(j)));
    gluTessEndContour(tess);
  } else {
    // Here d_apntp holds a pair per contour, start and count, and d_npntp is the number of
    // contours, hence the factor 2 in the bound.
    for (int32_t i = 1; 2 * i <= std::min(2 * poly.d_npntp, poly.d_apntp.Count()); ++i) {
      const int32_t start = poly.d_apntp(2 * i - 1), count = poly.d_apntp(2 * i);
      gluTessBeginContour(tess);
      // The sign of count gives the direction. The pair (4, 3) walks points 5, 6, 7; the pair (4,
      // -3) walks 7, 6, 5, which reverses the contour's winding.
      if (count > 0)
        for (int32_t k = start + 1; k <= start + count; ++k) vertex(k);
      else
        for (int32_t k = start - count; k >= start + 1; --k) vertex(k);
      gluTessEndContour(tess);
    }
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  if (compile) glEndList();
}

// Draws the edge curves as line strips in the element's frame, so the element's matrix must
// already be loaded. Colour, width and depth state are the caller's.
void TObjectView::DrawEdges(TGraphicElement& element) {
  if (!element.gEdges) return;
  const double s = CharactSize();
  const TSymbolicPosition* place = element.ElementPosition.get();
  const auto& draw = GraphicsServices().EdgeDrawPoints;
  std::vector<TVector3> points;
  for (TReadWriteElement* edge : *element.gEdges) {
    if (!edge) continue;
    if (auto* set = dynamic_cast<TPointSetEdge*>(edge)) {
      // feature edges of an imported surface lie on its vertices
      glBegin(GL_LINE_STRIP);
      for (const TVector3& p : set->Points) {
        const TVector3 q = element.FromGEToGo(p);
        glVertex3d(q.x, q.y, q.z);
      }
      glEnd();
      continue;
    }
    // An edge is skipped when no point service is installed or the service can't sample it.
    if (!draw || !draw(*edge, points)) continue;
    glBegin(GL_LINE_STRIP);
    for (const TVector3& p : points) {
      // the curve's points in the element's frame, in scene units
      TVector3 q = Scaled(p, s);
      // The offsets nro1 and nro2 are not in scene units, so the point is scaled up by s, placed,
      // and scaled back. With s = 2, no turn, nro2 zero and nro1.x = 3, x = 1 goes 2, 5, 2.5.
      if (place) q = Add(place->nro1, Mul(place->fOrientation, Add(q, place->nro2)));
      q = Scaled(q, 1.0 / s);
      glVertex3d(q.x, q.y, q.z);
    }
    glEnd();
  }
}

// Sends the pick id, loads the element's matrix, picks fill or line state for the graphics type,
// draws curves or mesh, and puts back what it changed for the next element. a01 and rc are in
// model axes. A hidden element sends no id, so it can't be picked.
void TObjectView::GLDraw(TGraphicElement& element, const TMatrix3& a01, const TVector3& rc,
                         TBasicElement* qwElement, bool) {
  if (element.Hide) return;
  // Takes a pending error flag out of GL so that it isn't put down to this element; the code
  // itself is dropped.
  glGetError();
  // The id has to come before the element's first vertex: the readers in picking assign each
  // primitive to the last id seen.
  if (FeedBackMode && Owner) glPassThroughQW(Owner->PickToken(qwElement));
  ProbeMark(kProbeElementMark);
  glPushMatrix();
  const TMatrix3& g = UpAxisMatrix();
  // The up-axis matrix goes on the left of both parts: a vertex v ends at g (a01 v + rc), in the
  // GL axes the camera works in.
  Transform(Mul(g, a01), Mul(g, rc));
  if (!element.lDepthTest) glDisable(GL_DEPTH_TEST);
  LineWidth(1.0f);
  // The colours below are changed in the element's own material through a reference, and this copy
  // is written back at the end. A return in between would leave the element recoloured for good.
  const TMaterial saved = element.Material;
  TMaterial& mat = element.Material;
  const TGraphicsType gt = GraphicsType();
  const bool wired = element.fWired || element.hWired;
  const bool wire = gt == gtWireFrame || wired;
  if (wire) {
    LineWidth(element.BoldWire ? 1.0f : static_cast<float>(element.LineWidth));
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glShadeModel(GL_FLAT);
    // Black wires of width 2 on the white background that InitScene and RefreshView set for this
    // type.
    if (gt == gtHiddenLineRemoved) {
      SetBlack(mat.Emission);
      SetBlack(mat.Diffuse);
      SetBlack(mat.Specular);
      LineWidth(2.0f);
    } else {
      if (element.BoldWire) ColorToGLColor(mat.Diffuse, 0x00FFFF);
      // Emission doesn't depend on the lights. With diffuse and specular black, the lines show one
      // even colour however the model is turned.
      mat.Emission = mat.Diffuse;
      if (wired && element.BoldWire) {
        SetBlack(mat.Specular);
      } else {
        SetBlack(mat.Diffuse);
        SetBlack(mat.Specular);
      }
    }
    mat.Shininess = 0;
  } else {
    glEnable(GL_CULL_FACE);
    switch (element.fGLVisibleSide) {
      case vsBoth:
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        break;
      case vsFront:
        glCullFace(GL_BACK);
        glPolygonMode(GL_FRONT, GL_FILL);
        break;
      default:
        glCullFace(GL_FRONT);
        glPolygonMode(GL_BACK, GL_FILL);
        break;
    }
    // Feedback passes are drawn flat, since picking reads positions and not colours.
    glShadeModel(Smoothing && !FeedBackMode ? GL_SMOOTH : GL_FLAT);
    if (gt == gtHiddenLineRemoved) {
      // White emission makes the faces as white as the background. They stay invisible, yet fill
      // the depth buffer and so hide the lines behind them.
      SetGLColor(mat.Diffuse, 1.0f, 1.0f, 1.0f, mat.Diffuse.a);
      SetBlack(mat.Specular);
      SetGLColor(mat.Emission, 1.0f, 1.0f, 1.0f, mat.Emission.a);
    }
  }
  const bool blend = mat.Alpha != 1.0f;
  if (blend) glEnable(GL_BLEND);
  if (!FeedBackMode) ApplyMaterial(mat);
  // The material as set up for this drawing style. The loop below returns to it after line faces,
  // so it must stay unchanged until the faces are done.
  TMaterial lineMat = mat;
  bool changed = false;
  const bool edges = element.gEdges && element.gEdges->Count() > 0;
  if (wire && edges) {
    // an element with edge curves shows only its curves in wire drawing
    DrawEdges(element);
  } else if (DsplRec* mesh = element.datelem.get()) {
    // A mesh without faces is one polyline through its points in order.
    if (mesh->npoly == 0) {
      mat.Emission = mat.Diffuse;
      ApplyMaterial(mat);
      glBegin(GL_LINE_STRIP);
      for (int32_t k = 1; k <= std::min(mesh->npnt, mesh->apnt.Count()); ++k) glVertex3dv(&mesh->apnt.v[static_cast<size_t>(k - 1)].x);
      glEnd();
    } else {
      for (int32_t i = 1; i <= std::min(mesh->npoly, mesh->apoly.Count()); ++i) {
        DpolyRec& poly = mesh->apoly.v[static_cast<size_t>(i - 1)];
        // A face with seite 0 is an open polyline, not a surface; it gets its colour by emission,
        // as a line has no useful normal for lighting.
        if (poly.seite == 0) {
          if (!wire && !FeedBackMode) {
            // Read from lineMat, because mat.Diffuse is already black after the first such face.
            mat.Emission = lineMat.Diffuse;
            SetBlack(mat.Diffuse);
            SetBlack(mat.Specular);
            ApplyMaterial(mat);
            changed = true;
          }
          glBegin(GL_LINE_STRIP);
          for (int32_t j = 1; j <= std::min(poly.d_npntp, poly.d_apntp.Count()); ++j) {
            const int32_t k = std::abs(poly.d_apntp(j));
            if (k >= 1 && k <= mesh->apnt.Count()) glVertex3dv(&mesh->apnt.v[static_cast<size_t>(k - 1)].x);
          }
          glEnd();
          continue;
        }
        // Back to the surface material, once per change, so runs of ordinary faces apply no
        // material.
        if (changed) {
          ApplyMaterial(lineMat);
          changed = false;
        }
        // Faces with holes or concave outlines go through the tessellator, and are left out of
        // wire drawing, where its inner triangle sides would show.
        if (poly.PolyOptions & poTesselator) {
          if (!wire) DrawFaceList(*mesh, poly, false);
        } else if (poly.PolyOptions & poNonConvex) {
          if (!wire) DrawFaceList(*mesh, poly, true);
        } else {
          glDisable(GL_TEXTURE_2D);
          glBegin(GL_POLYGON);
          // With normal indices every corner can have its own normal, which gives smooth shading;
          // otherwise one normal serves the whole face.
          const bool normals = !poly.NormIndxs.Empty();
          if (!normals) glNormal3dv(&poly.normvect.x);
          for (int32_t j = 1; j <= std::min(poly.d_npntp, poly.d_apntp.Count()); ++j) {
            if (normals && !FeedBackMode) {
              const int32_t n = poly.NormIndxs(j);
              if (n >= 1 && n <= mesh->Normals.Count()) glNormal3dv(&mesh->Normals.v[static_cast<size_t>(n - 1)].x);
            }
            // The sign of a point number is no part of the index. Numbers outside the mesh are
            // skipped.
            const int32_t k = std::abs(poly.d_apntp(j));
            if (k >= 1 && k <= mesh->apnt.Count()) glVertex3dv(&mesh->apnt.v[static_cast<size_t>(k - 1)].x);
          }
          glEnd();
        }
      }
      // the degenerate faces of a Z-surface in blue, over the surface's own faces
      TGraphicObject* image = element.FGrObjectOwner;
      if (ShowExternalNormals && image && image->IsUsedAsZSurface()) {
        TMaterial blue = lineMat;
        ColorToGLColor(blue.Emission, 0xFF0000);
        SetBlack(blue.Diffuse);
        SetBlack(blue.Specular);
        if (!FeedBackMode) ApplyMaterial(blue);
        // These lines lie at the depth of faces already drawn. GL_LESS would reject equal depths,
        // so the test is loosened here and set back afterwards.
        glDepthFunc(GL_LEQUAL);
        glBegin(GL_LINES);
        for (int32_t i = 1; i <= std::min(mesh->npoly, mesh->apoly.Count()); ++i) {
          const DpolyRec& poly = mesh->apoly.v[static_cast<size_t>(i - 1)];
          if (!poly.degenerate) continue;
          for (int32_t j = 1; j <= std::min(poly.d_npntp, poly.d_apntp.Count()); ++j) {
            const int32_t k = std::abs(poly.d_apntp(j));
            if (k >= 1 && k <= mesh->apnt.Count()) glVertex3dv(&mesh->apnt.v[static_cast<size_t>(k - 1)].x);
          }
        }
        glEnd();
        glDepthFunc(GL_LESS);
      }
    }
  }
  // The faces are finished, so lineMat is free to become the black edge material. The curves win
  // over the faces thanks to the polygon offset set in ViewClear.
  if (!wire && edges && gt == gtShadedWithEdges) {
    // black edge curves over the faces
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glShadeModel(GL_FLAT);
    SetBlack(lineMat.Ambient);
    SetBlack(lineMat.Diffuse);
    SetBlack(lineMat.Specular);
    SetBlack(lineMat.Emission);
    lineMat.Shininess = 0;
    if (!FeedBackMode) ApplyMaterial(lineMat);
    LineWidth(1.0f);
    DrawEdges(element);
  }
  if (blend) glDisable(GL_BLEND);
  // From here on the state is put back for the next element. Culling and shade model are left as
  // they are, because both branches above set them anew in each call.
  element.Material = saved;
  if (!element.lDepthTest) glEnable(GL_DEPTH_TEST);
  LineWidth(1.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPopMatrix();
  glGetError();
}

// ---------------------------------------------------------------- screen to model

void TObjectView::GetEyeBeam(double x, double y, TVector3& r0, TVector3& v0) const {
  // x and y are window pixels with y counted downwards, so the y terms below change sign.
  const double cx = vpLeft + vpWidth / 2.0, cy = vpHeight / 2.0;
  const TMatrix3& g = UpAxisMatrix();
  if (fTProjectionType == ptPerspective) {
    // The ray through the pixel at depth 1: pixel offsets times muv. Scaling it by clipNear gives
    // the point on the near plane; v0 keeps this length and is not a unit vector.
    TVector3 d{(x - cx) * muv, -(y - cy) * muv, -1.0};
    TVector3 p = Scaled(d, clipNear);
    p.z += FDistance;
    d = Mul(fOrientation, d);
    p = Mul(fOrientation, Add(p, TargetPnt));
    r0 = MulT(g, p);
    v0 = MulT(g, d);
  } else {
    // All rays are parallel to the view axis here. v0 comes back in model axes, while r0 stays in
    // camera axes; Narrow in the picking code takes r0.x and r0.y directly as the new target.
    v0 = MulT(g, Mul(fOrientation, TVector3{0.0, 0.0, -1.0}));
    r0 = Add(TVector3{(x - cx) / (vpWidth / 2.0) * clipLeft, -(y - cy) / cy * clipTop, std::fabs(clipNear)},
             TargetPnt);
  }
}

// Works in camera axes throughout: neither orientation nor up-axis matrix is applied. In
// perspective r is e stretched to FDistance - clipNear + TargetPnt.z, which is 9.9 for the
// defaults.
void TObjectView::GlScreenVector(double x, double y, TVector3& e, TVector3& r) const {
  const double cy = vpHeight / 2.0;
  if (fTProjectionType == ptOrtho) {
    e = {0.0, 0.0, -1.0};
    r = {(x - vpWidth / 2.0) / (vpWidth / 2.0) * clipLeft, -(y - cy) / cy * clipTop, std::fabs(clipNear)};
  } else {
    e = {(x - vpWidth / 2.0) * muv, -(y - cy) * muv, 1.0};
    r = Scaled(e, FDistance - clipNear + TargetPnt.z);
  }
}

// Turns a feedback position into a model point. xp and yp are window coordinates; zp is window
// depth times w.
void TObjectView::UnprojectPoint(double xp, double yp, double zp, TVector3& pnt) const {
  const double cx = vpLeft + vpWidth / 2.0, cy = vpHeight / 2.0;
  TVector3 p;
  if (fTProjectionType == ptPerspective) {
    p = {(xp - cx) * muv, (yp - cy) * muv, -1.0};
    // For eye distance d the value zp is far (d - near) / (far - near), so this factor is d again.
    // With near 0.1, far 1000 and d = 10, zp is about 9.901; times 0.9999 plus 0.1 gives 10.
    p = Scaled(p, (clipFar - clipNear) * zp / clipFar + clipNear);
    p.z += FDistance;
  } else {
    p = {(xp - cx) / (vpWidth / 2.0) * clipLeft, -(yp - cy) / cy * clipTop,
         -(clipFar - clipNear) * zp - clipNear + FDistance};
  }
  // Undoes ViewClear backwards: distance and target were taken off last, so they are added first,
  // then the turn is reversed and scene units are scaled to model units.
  p = Add(p, TargetPnt);
  p = MulT(As0, p);
  pnt = Scaled(p, CharactSize());
}

// Counts the edges above the point; an odd count means inside. On a hit, pnt is the point of the
// face's plane under the pointer; on a miss it is left alone.
bool TObjectView::PointInPolygon(double xp, double yp, int32_t n, const TFeedbackVertex* poly,
                                 TVector3& pnt) const {
  if (n < 1) return false;
  int32_t crossings = 0;
  for (int32_t i = 0; i < n; ++i) {
    const TFeedbackVertex& a = poly[i];
    const TFeedbackVertex& b = poly[(i + n - 1) % n];
    // The comparison is open on one side, so a corner shared by two edges isn't counted twice.
    // Vertical edges never pass it, which also keeps the division below away from zero.
    if ((xp <= a.x) != (xp <= b.x)) {
      const double yAt = a.y + (xp - a.x) * (b.y - a.y) / (static_cast<double>(b.x) - a.x);
      if (yAt > yp) ++crossings;
    }
  }
  if (crossings % 2 == 0) return false;
  pnt = {0.0, 0.0, 0.0};
  if (n < 3) return true;
  // the plane depth = a x + b y + c through the first three vertices
  const double m[3][3] = {{poly[0].x, poly[0].y, 1.0}, {poly[1].x, poly[1].y, 1.0}, {poly[2].x, poly[2].y, 1.0}};
  // Depth goes in as z times w, the form UnprojectPoint expects; a, b and c then follow by
  // Cramer's rule.
  const double rhs[3] = {static_cast<double>(poly[0].z) * poly[0].w, static_cast<double>(poly[1].z) * poly[1].w,
                         static_cast<double>(poly[2].z) * poly[2].w};
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // Three corners in a line span no plane: the hit still counts, with pnt at the origin.
  if (std::fabs(det) < 1e-12) return true;
  double sol[3];
  for (int32_t c = 0; c < 3; ++c) {
    double t[3][3];
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t k = 0; k < 3; ++k) t[r][k] = k == c ? rhs[r] : m[r][k];
    sol[c] = (t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) - t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
              t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0])) /
             det;
  }
  UnprojectPoint(xp, yp, sol[0] * xp + sol[1] * yp + sol[2], pnt);
  return true;
}

// Accepts a line within 7 pixels of the pointer, measured to the segment or to its nearer end.
bool TObjectView::PointNearLine(double xp, double yp, const TFeedbackVertex* poly, TVector3& pnt) const {
  const double x1 = poly[0].x, y1 = poly[0].y, d1 = static_cast<double>(poly[0].z) * poly[0].w;
  const double x2 = poly[1].x, y2 = poly[1].y, d2 = static_cast<double>(poly[1].z) * poly[1].w;
  const double dx = x2 - x1, dy = y2 - y1;
  const double len = std::hypot(dx, dy);
  // A segment seen end-on has no direction to measure against.
  if (len == 0.0) return false;
  const double dist = std::fabs((xp - x1) * dy - (yp - y1) * dx) / len;
  if (dist > 7.0) return false;
  const double s = ((xp - x1) * dx + (yp - y1) * dy) / (len * len);
  const double fx = x1 + s * dx, fy = y1 + s * dy;
  // The mix of > and >= makes the test hold for level and upright lines too: with y1 equal to y2,
  // fy > y1 is false and fy >= y2 is true, so they differ as required.
  const bool onSegment = ((fx > x1) != (fx >= x2)) && ((fy > y1) != (fy >= y2));
  if (!onSegment && std::min(std::hypot(xp - x1, yp - y1), std::hypot(xp - x2, yp - y2)) > 7.0) return false;
  // The fraction along the line is taken on the axis with the larger extent, where the division is
  // well conditioned.
  double t = 0.5;
  if (std::fabs(x1 - x2) > std::fabs(y1 - y2)) t = (fx - x1) / (x2 - x1);
  else if (std::fabs(y1 - y2) > std::fabs(x1 - x2)) t = (fy - y1) / (y2 - y1);
  // The depth comes from the line, but the position from the pointer's own pixel.
  UnprojectPoint(xp, yp, d1 + (d2 - d1) * t, pnt);
  return true;
}

bool TObjectView::PointNearPoint(double xp, double yp, const TFeedbackVertex* poly, TVector3& pnt,
                                 const TVector3& eyeP, bool overAll) const {
  const TFeedbackVertex& v = poly[0];
  const double d = std::hypot(xp - v.x, yp - v.y);
  if (d > 21.0) return false;
  if (overAll) {
    // pnt lies d / 1000 from eyeP: a vertex 5 pixels off gets distance 0.005, one 10 pixels off
    // 0.01. Among points the one nearest the pointer wins.
    const double len = Vec3Length(eyeP);
    if (len == 0.0)
      pnt = {d / 1000.0, 0.0, 0.0};
    else
      pnt = Scaled(eyeP, (len + d / 1000.0) / len);
    return true;
  }
  // the vertex itself, at the pointer's depth
  UnprojectPoint(v.x, v.y, 0.999 * static_cast<double>(v.z) * v.w, pnt);
  return true;
}

// poly must hold at least three vertices. The normal's direction follows their order.
TVector3 TObjectView::ComputeNormal(const TFeedbackVertex* poly) const {
  TVector3 q[3];
  for (int32_t i = 0; i < 3; ++i)
    UnprojectPoint(poly[i].x, poly[i].y, static_cast<double>(poly[i].z) * poly[i].w, q[i]);
  TVector3 n = Cross(Sub(q[1], q[0]), Sub(q[2], q[0]));
  const double len = Vec3Length(n);
  // Corners that coincide or lie in a line give a zero normal, which callers can tell from a real
  // one.
  if (len <= 1e-10) return {0.0, 0.0, 0.0};
  n = Scaled(n, 1.0 / len);
  // Rounding noise in a nearly axis-parallel normal is cut to exact zeros: (0.00005, 0, 1) becomes
  // (0, 0, 1). The length is then set to 1 again.
  for (int32_t i = 1; i <= 3; ++i)
    if (std::fabs(n(i)) < 1e-4) n(i) = 0.0;
  Vec3Normalize(n);
  return n;
}

}  // namespace qw
