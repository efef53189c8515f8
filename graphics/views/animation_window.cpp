#include "graphics/views/animation_window.h"

#include <GL/gl.h>

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QPaintEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <exception>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/forms/screen_cursors.h"
#include "graphics/graphic_object.h"
#include "model/custom_object.h"

namespace qw {

int32_t AnWinPercentCameraMove = 2;
int32_t PickWindowSize = 5;
int32_t FeedbackBufferSize = 100000;
int32_t ObjectListBufferSize = 100000;

namespace {

int32_t gWindowCounter = 1000;

TShiftState ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
  TShiftState s;
  s.Shift = m & Qt::ShiftModifier;
  s.Ctrl = m & Qt::ControlModifier;
  s.Alt = m & Qt::AltModifier;
  s.Left = b & Qt::LeftButton;
  s.Right = b & Qt::RightButton;
  s.Middle = b & Qt::MiddleButton;
  return s;
}

int32_t ButtonOf(Qt::MouseButton b) { return b == Qt::LeftButton ? 0 : b == Qt::RightButton ? 1 : 2; }

// an exception that reaches an event handler is shown, not swallowed
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    AppMessageDlg(e.what(), mtError, mbOK);
  }
}

// one row of the frame read back (0xAARRGGBB) made opaque and written over
// the row shown where it differs, in blocks of a fixed length (which the
// compiler turns into vector operations); the first and last pixel that
// changed, or first > last when none did
void CopyChangedRow(const uint32_t* from, uint32_t* to, int n, bool all, int& first, int& last) {
  constexpr int kBlock = 16;
  first = n, last = -1;
  int x = 0;
  for (; x + kBlock <= n; x += kBlock) {
    uint32_t v[kBlock];
    uint32_t diff = 0;
    for (int k = 0; k < kBlock; ++k) {
      v[k] = from[x + k] | 0xFF000000u;
      diff |= v[k] ^ to[x + k];
    }
    if (diff == 0 && !all) continue;
    for (int k = 0; k < kBlock; ++k) to[x + k] = v[k];
    if (diff != 0) {
      first = std::min(first, x);
      last = x + kBlock - 1;
    }
  }
  for (; x < n; ++x) {
    const uint32_t v = from[x] | 0xFF000000u;
    if (v != to[x]) first = std::min(first, x), last = x;
    to[x] = v;
  }
}

// the primitives of a probe pass (GL_4D_COLOR_TEXTURE feedback), split
// where each element begins, with the box of frame-buffer pixels that each
// part can reach: lines and points by half their width and the smoothing
// more, polygons by the rounding; false on values that are not feedback
template <class TPart>
bool SplitProbe(const float* b, size_t n, int w, int h, std::vector<TPart>& parts) {
  constexpr size_t kV = kFeedbackVertexSize;
  parts.clear();
  parts.push_back({});
  float lineWidth = 1.0f, pointSize = 1.0f;
  bool icon = false;
  auto add = [&](double x0, double y0, double x1, double y1) {
    TPart& p = parts.back();
    if (!(x0 <= x1 && y0 <= y1)) {
      // not finite
      p.Unknown = true;
      return;
    }
    const int ix0 = static_cast<int>(std::max(0.0, std::floor(x0))), iy0 = static_cast<int>(std::max(0.0, std::floor(y0)));
    const int ix1 = static_cast<int>(std::min(w - 1.0, std::ceil(x1))), iy1 = static_cast<int>(std::min(h - 1.0, std::ceil(y1)));
    if (ix0 > ix1 || iy0 > iy1) return;
    if (p.X1 < p.X0) {
      p.X0 = ix0, p.Y0 = iy0, p.X1 = ix1, p.Y1 = iy1;
    } else {
      p.X0 = std::min(p.X0, ix0), p.Y0 = std::min(p.Y0, iy0);
      p.X1 = std::max(p.X1, ix1), p.Y1 = std::max(p.Y1, iy1);
    }
  };
  auto vertices = [&](size_t at, size_t n, double margin) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (size_t k = 0; k < n; ++k) {
      const double x = b[at + k * kV], y = b[at + k * kV + 1];
      if (!std::isfinite(x) || !std::isfinite(y)) return add(1, 1, 0, 0);
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    add(x0 - margin, y0 - margin, x1 + margin, y1 + margin);
  };
  size_t pos = 0;
  while (pos < n) {
    const auto token = static_cast<GLint>(b[pos]);
    if (token == GL_PASS_THROUGH_TOKEN) {
      if (pos + 2 > n) return false;
      const float v = b[pos + 1];
      if (v == kProbeElementMark) {
        parts.back().End = pos;
        parts.push_back({});
        parts.back().Begin = pos;
      } else if ((v == kProbeLineWidthMark || v == kProbePointSizeMark) && pos + 4 <= n &&
                 static_cast<GLint>(b[pos + 2]) == GL_PASS_THROUGH_TOKEN) {
        (v == kProbeLineWidthMark ? lineWidth : pointSize) = b[pos + 3];
        pos += 2;
      } else if (v == kProbeIconMark) {
        icon = true;
      }
      pos += 2;
    } else if (token == GL_POINT_TOKEN) {
      if (pos + 1 + kV > n) return false;
      vertices(pos + 1, 1, std::ceil(std::max(1.0f, pointSize) / 2) + 3);
      pos += 1 + kV;
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      if (pos + 1 + 2 * kV > n) return false;
      vertices(pos + 1, 2, std::ceil(std::max(1.0f, lineWidth) / 2) + 3);
      pos += 1 + 2 * kV;
    } else if (token == GL_POLYGON_TOKEN) {
      if (pos + 2 > n) return false;
      const auto count = static_cast<size_t>(std::max(0.0f, b[pos + 1]));
      if (pos + 2 + count * kV > n) return false;
      vertices(pos + 2, count, 2);
      pos += 2 + count * kV;
    } else if (token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
      if (pos + 1 + kV > n) return false;
      // an icon covers 16 x 16 pixels up and right of its raster position;
      // other pixel rectangles have a size the feedback does not say
      if (icon && token == GL_DRAW_PIXEL_TOKEN) {
        const double x = b[pos + 1], y = b[pos + 2];
        if (std::isfinite(x) && std::isfinite(y)) add(x - 2, y - 2, x + 18, y + 18);
        else parts.back().Unknown = true;
      } else {
        parts.back().Unknown = true;
      }
      icon = false;
      pos += 1 + kV;
    } else {
      return false;
    }
  }
  parts.back().End = n;
  return true;
}

}  // namespace

TSinglePoint& SinglePoint() {
  static TSinglePoint point;
  return point;
}

TBasicElement& AxisMarker(int32_t axis) {
  static TSinglePoint markers[3];
  return markers[std::clamp(axis, 1, 3) - 1];
}


// ---------------------------------------------------------------- paint box

QSurfaceFormat ViewSurfaceFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setDepthBufferSize(24);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  return format;
}

TAWPaintBox::TAWPaintBox(TAnimationWindow* window) : QWidget(window), fWindow(window) {
  // every pixel is drawn by the view
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

TAWPaintBox::~TAWPaintBox() {
  if (fWatched) fWatched->removeEventFilter(this);
  if (!fContext) return;
  // the frame buffer goes with its context
  if (fContext->makeCurrent(fSurface.get())) {
    DropBuffer();
    fContext->doneCurrent();
  }
  fContext.reset();
  fSurface.reset();
}

QSize TAWPaintBox::PixelSize() const {
  const double dpr = devicePixelRatioF();
  return QSize(std::max(1, static_cast<int>(std::lround(width() * dpr))),
               std::max(1, static_cast<int>(std::lround(height() * dpr))));
}

void TAWPaintBox::DropBuffer() {
  QOpenGLFunctions* f = fContext->functions();
  if (fFrameBuffer) f->glDeleteFramebuffers(1, &fFrameBuffer);
  if (fDepth) f->glDeleteRenderbuffers(1, &fDepth);
  if (fColour) glDeleteTextures(1, &fColour);
  fFrameBuffer = fColour = fDepth = 0;
  fBufferSize = QSize();
}

bool TAWPaintBox::Ensure() {
  if (fFailed) return false;
  const QSize size = PixelSize();
  if (!fContext) {
    // a new context: its lights are made at the next frame
    auto surface = std::make_unique<QOffscreenSurface>(screen());
    surface->setFormat(ViewSurfaceFormat());
    surface->create();
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(ViewSurfaceFormat());
    context->setShareContext(QOpenGLContext::globalShareContext());
    if (!surface->isValid() || !context->create() || !context->makeCurrent(surface.get())) {
      fFailed = true;
      return false;
    }
    fSurface = std::move(surface);
    fContext = std::move(context);
    fWindow->GLView->NeedSetup = true;
    fWindow->GLView->DrawForm = true;
  } else if (!fContext->makeCurrent(fSurface.get())) {
    return false;
  }
  QOpenGLFunctions* f = fContext->functions();
  if (!fFrameBuffer || fBufferSize != size) {
    DropBuffer();
    // the colour is kept as blue, green, red, alpha bytes, as the image holds
    // its pixels: reading it back is a copy (another order costs the renderer
    // a conversion of every pixel); the depth has no stencil beside it, which
    // the scene does not use and which would make each clear of the depth
    // keep it
    glGenTextures(1, &fColour);
    glBindTexture(GL_TEXTURE_2D, fColour);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    f->glGenRenderbuffers(1, &fDepth);
    f->glBindRenderbuffer(GL_RENDERBUFFER, fDepth);
    f->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.width(), size.height());
    f->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    f->glGenFramebuffers(1, &fFrameBuffer);
    f->glBindFramebuffer(GL_FRAMEBUFFER, fFrameBuffer);
    f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fColour, 0);
    f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fDepth);
    if (f->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
      DropBuffer();
      return false;
    }
    fBufferSize = size;
    fTouched = true;
    Guarded([&] { fWindow->FormResize(); });
  }
  f->glBindFramebuffer(GL_FRAMEBUFFER, fFrameBuffer);
  return true;
}

void TAWPaintBox::makeCurrent() {
  if (!fContext) return;
  // a frame drawn ahead is read before anything else is drawn into the buffer
  ShowStarted();
  Ensure();
  // drawing from outside a frame may leave pixels of its own
  if (!fDrawing) fTouched = true;
}

void TAWPaintBox::doneCurrent() {
  if (fContext) fContext->doneCurrent();
}

bool TAWPaintBox::Probe() {
  fProbe.Valid = false;
  // a scene too large for the feedback is drawn whole
  constexpr int32_t kMaxProbe = 1 << 24;
  if (fProbeCapacity > kMaxProbe) return false;
  fProbe.Count = 0;
  // the room grows only: values past those written are never read
  const size_t room = static_cast<size_t>(fProbeCapacity);
  if (fProbe.Values.size() < room) fProbe.Values.resize(room);
  glFeedbackBuffer(fProbeCapacity, GL_4D_COLOR_TEXTURE, fProbe.Values.data());
  glRenderMode(GL_FEEDBACK);
  TObjectView& view = *fWindow->GLView;
  view.ProbeMode = true;
  view.ProbeTessellated = 0;
  Guarded([&] { fWindow->PaintNow(true); });
  view.ProbeMode = false;
  // a scene of many faces to tessellate costs more to probe than to draw
  // whole: it is drawn whole for a while
  constexpr int32_t kMaxTessellated = 256;
  if (view.ProbeTessellated > kMaxTessellated) fProbeRest = 64;
  // the scene may have made another view current
  if (QOpenGLContext::currentContext() != fContext.get() && !Ensure()) return false;
  const GLint count = glRenderMode(GL_RENDER);
  if (count < 0) {
    fProbeCapacity *= 4;
    return false;
  }
  fProbe.Count = static_cast<size_t>(count);
  if (!SplitProbe(fProbe.Values.data(), fProbe.Count, fBufferSize.width(), fBufferSize.height(), fProbe.Parts))
    return false;
  // the state that shapes the pixels beside the primitives
  std::vector<double>& key = fProbe.Key;
  key.clear();
  key.push_back(fBufferSize.width());
  key.push_back(fBufferSize.height());
  key.push_back(devicePixelRatioF());
  fWindow->FrameKey(key);
  GLfloat widths[2] = {0, 0};
  glGetFloatv(GL_LINE_WIDTH, &widths[0]);
  glGetFloatv(GL_POINT_SIZE, &widths[1]);
  key.insert(key.end(), widths, widths + 2);
  for (GLenum cap : {GL_BLEND, GL_LINE_SMOOTH, GL_POINT_SMOOTH, GL_POLYGON_SMOOTH, GL_LINE_STIPPLE, GL_POLYGON_STIPPLE,
                     GL_TEXTURE_2D, GL_COLOR_LOGIC_OP, GL_FOG, GL_ALPHA_TEST, GL_DITHER})
    key.push_back(glIsEnabled(cap));
  fProbe.Valid = true;
  return true;
}

QRect TAWPaintBox::Render() {
  // a frame drawn ahead for a composition that did not come is shown first
  ShowStarted();
  if (!DrawPart()) return QRect();
  return ReadPart();
}

void TAWPaintBox::StartFrame() {
  if (!fFramePending || fStarted.Valid || fDrawing || !isVisible() || !(isValid() || Ensure())) return;
  DrawPart();
}

void TAWPaintBox::ShowStarted() {
  if (!fStarted.Valid || fDrawing) return;
  const QRect changed = ReadPart();
  if (!changed.isEmpty()) update(LogicalRect(changed));
}

bool TAWPaintBox::DrawPart() {
  if (fDrawing || !Ensure()) return false;
  fDrawing = true;
  QElapsedTimer clock;
  clock.start();
  LastFrame = TFrameCost{};
  fStarted = TStarted{};
  const QSize size = fBufferSize;
  const int w = size.width(), h = size.height();
  glViewport(0, 0, w, h);
  // a part drawn before may have left its scissor when the view was lost
  glDisable(GL_SCISSOR_TEST);
  const bool same = fImage.size() == size && fImage.format() == QImage::Format_RGB32;
  // a frame still held by a grab is left to it
  const bool held = same && !fImage.isDetached();
  // what this frame draws, from a pass that draws no pixel
  const double dpr = devicePixelRatioF();
  const int step = static_cast<int>(std::lround(dpr));
  bool probed = false;
  if (fProbeRest > 0)
    --fProbeRest;
  else
    probed = DamageDrawing && step >= 1 && std::fabs(dpr - step) < 1e-9 && Probe();
  LastFrame.ProbeMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  // the part to draw: where an element of the frame shown or of this one
  // lies that is not drawn the same (frame-buffer pixels from the bottom
  // left), when the frame shown is in the buffer and nothing else changed
  bool whole = true;
  int x0 = 0, y0 = 0, x1 = w - 1, y1 = h - 1;
  if (probed && same && !held && !fTouched && fShown.Valid && fShown.Key == fProbe.Key) {
    whole = false;
    x0 = w, y0 = h, x1 = -1, y1 = -1;
    const std::vector<TProbePart>& po = fShown.Parts;
    const std::vector<TProbePart>& pn = fProbe.Parts;
    auto equal = [&](const TProbePart& o, const TProbePart& n) {
      const size_t lo = o.End - o.Begin, ln = n.End - n.Begin;
      return lo == ln && std::memcmp(fShown.Values.data() + o.Begin, fProbe.Values.data() + n.Begin,
                                     lo * sizeof(float)) == 0;
    };
    auto damage = [&](const TProbePart& p) {
      if (p.Unknown) whole = true;
      if (p.X1 < p.X0) return;
      x0 = std::min(x0, p.X0), y0 = std::min(y0, p.Y0), x1 = std::max(x1, p.X1), y1 = std::max(y1, p.Y1);
    };
    if (po.size() == pn.size()) {
      // the same elements: those drawn otherwise, where they were and are
      for (size_t i = 0; i < pn.size(); ++i)
        if (!equal(po[i], pn[i])) damage(po[i]), damage(pn[i]);
    } else {
      // elements came or went: all between the first and the last that differ
      const size_t m = std::min(po.size(), pn.size());
      size_t first = 0, tail = 0;
      while (first < m && equal(po[first], pn[first])) ++first;
      while (tail < m - first && equal(po[po.size() - 1 - tail], pn[pn.size() - 1 - tail])) ++tail;
      for (size_t i = first; i + tail < po.size(); ++i) damage(po[i]);
      for (size_t i = first; i + tail < pn.size(); ++i) damage(pn[i]);
    }
    if (whole) {
      x0 = 0, y0 = 0, x1 = w - 1, y1 = h - 1;
    } else if (x1 < x0) {
      // nothing differs: the frame is the one shown
      std::swap(fShown, fProbe);
      LastFrame.Whole = false;
      fStarted.Valid = true;
      fDrawing = false;
      return true;
    } else {
      // whole logical pixels, as the overlays' painter clips to them
      x0 -= x0 % step, y0 -= y0 % step;
      x1 = std::min(w - 1, x1 + step - 1 - x1 % step), y1 = std::min(h - 1, y1 + step - 1 - y1 % step);
      if (DamageTrim > 0 && x1 - x0 > 2 * DamageTrim && y1 - y0 > 2 * DamageTrim)
        x0 += DamageTrim, y0 += DamageTrim, x1 -= DamageTrim, y1 -= DamageTrim;
    }
  }
  const int pw = x1 - x0 + 1, ph = y1 - y0 + 1;
  TObjectView& view = *fWindow->GLView;
  if (!whole) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, pw, ph);
    fPart = QRect(x0 / step, (h - 1 - y1) / step, pw / step, ph / step);
  }
  clock.restart();
  view.TimeClear = TimeFrames;
  view.ClearMs = 0;
  Guarded([&] { fWindow->PaintNow(); });
  view.TimeClear = false;
  LastFrame.ClearMs = view.ClearMs;
  fPart = QRect();
  // the scene may have made another view current
  if (!Ensure()) {
    fShown.Valid = false;
    fTouched = true;
    fStarted.Valid = true;
    fDrawing = false;
    return true;
  }
  if (!whole) glDisable(GL_SCISSOR_TEST);
  // the read waits for the drawing: the drawing is timed to its end
  if (TimeFrames) glFinish();
  LastFrame.DrawMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  // the renderer goes on with the drawing while the caller does other work;
  // the read back waits for it
  glFlush();
  fStarted.Valid = fStarted.Drawn = true;
  fStarted.Size = size;
  fStarted.Part = QRect(x0, y0, pw, ph);
  fStarted.Whole = whole, fStarted.Same = same, fStarted.Held = held, fStarted.Probed = probed;
  fDrawing = false;
  return true;
}

QRect TAWPaintBox::ReadPart() {
  const TStarted started = fStarted;
  fStarted = TStarted{};
  if (!started.Drawn) return QRect();
  fDrawing = true;
  QRect changed;
  const QSize size = fBufferSize;
  const int w = size.width(), h = size.height();
  const int x0 = started.Part.x(), y0 = started.Part.y(), pw = started.Part.width(), ph = started.Part.height();
  const int y1 = y0 + ph - 1;
  const bool same = started.Same, whole = started.Whole, held = started.Held, probed = started.Probed;
  const double dpr = devicePixelRatioF();
  // the buffer may have gone with a size change since the drawing
  if (size == started.Size && Ensure()) {
    QElapsedTimer clock;
    clock.start();
    fPixels.resize(static_cast<size_t>(pw) * static_cast<size_t>(ph));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(x0, y0, pw, ph, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, fPixels.data());
    LastFrame.ReadMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    QImage shown;
    if (held) shown = fImage;
    if (!same || !shown.isNull()) fImage = QImage(size, QImage::Format_RGB32);
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = h - 1 - y1; y <= h - 1 - y0; ++y) {
      const uint32_t* from = fPixels.data() + static_cast<size_t>(h - 1 - y - y0) * static_cast<size_t>(pw);
      auto* to = reinterpret_cast<uint32_t*>(fImage.scanLine(y)) + x0;
      int first = 0, last = -1;
      // a new image beside one still held: the rows shown first
      if (!shown.isNull()) std::memcpy(to, shown.constScanLine(y), static_cast<size_t>(w) * 4);
      CopyChangedRow(from, to, pw, !same, first, last);
      if (last < first) continue;
      top = std::min(top, y), bottom = y;
      left = std::min(left, x0 + first), right = std::max(right, x0 + last);
    }
    if (!same) top = 0, bottom = h - 1, left = 0, right = w - 1;
    if (bottom >= top) changed = QRect(QPoint(left, top), QPoint(right, bottom));
    fImage.setDevicePixelRatio(dpr);
    LastFrame.CompareMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    LastFrame.Whole = whole;
    LastFrame.Drawn = QRect(x0, h - 1 - y1, pw, ph);
    // the buffer holds this frame now
    fTouched = false;
    std::swap(fShown, fProbe);
    fShown.Valid = probed;
  } else {
    fShown.Valid = false;
    fTouched = true;
  }
  fDrawing = false;
  return changed;
}

QRect TAWPaintBox::LogicalRect(const QRect& r) const {
  if (r.isEmpty()) return QRect();
  const double dpr = devicePixelRatioF();
  const QRectF f(r.x() / dpr, r.y() / dpr, r.width() / dpr, r.height() / dpr);
  return f.toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
}

QImage TAWPaintBox::grabFramebuffer() {
  if (!fContext && (!isVisible() || !Ensure())) return QImage();
  // what changed is shown as well
  const QRect changed = Render();
  if (!changed.isEmpty()) update(LogicalRect(changed));
  return fImage;
}

void TAWPaintBox::Watch() {
  // the frames are drawn just before the window is composed
  QWidget* top = window();
  if (fWatched == top) return;
  if (fWatched) fWatched->removeEventFilter(this);
  fWatched = top;
  if (top && top != this) top->installEventFilter(this);
}

void TAWPaintBox::RequestFrame() {
  // a frame drawn ahead shows an older state: it is shown as it is, the new one is drawn next
  ShowStarted();
  fFramePending = true;
  Watch();
  if (fWatched && fWatched != this)
    QCoreApplication::postEvent(fWatched, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
  else
    update();
}

bool TAWPaintBox::eventFilter(QObject* watched, QEvent* e) {
  // the window is about to be composed: a frame asked for is drawn now and
  // only its changed pixels join the composition
  if (watched == fWatched && e->type() == QEvent::UpdateRequest && fFramePending && isVisible() &&
      (isValid() || Ensure())) {
    fFramePending = false;
    // a frame drawn ahead for this composition is read back now
    const QRect changed = fStarted.Valid ? ReadPart() : Render();
    if (changed.isEmpty()) {
      // the frame is the one shown
      Q_EMIT frameSwapped();
    } else {
      fFresh = true;
      update(LogicalRect(changed));
    }
  }
  return QWidget::eventFilter(watched, e);
}

void TAWPaintBox::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  Watch();
  Ensure();
}

void TAWPaintBox::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (isVisible()) Ensure();
}

void TAWPaintBox::paintEvent(QPaintEvent* e) {
  QPainter painter(this);
  if (!isValid() && !Ensure()) {
    painter.fillRect(e->rect(), palette().window());
    return;
  }
  // a paint that no frame asked for just before draws the scene as well;
  // pixels it changed outside the painted region follow
  if (!fFresh || fFramePending || fImage.size() != PixelSize()) {
    fFramePending = false;
    const QRect changed = LogicalRect(Render());
    if (!changed.isEmpty() && !(QRegion(changed) - e->region()).isEmpty()) update(changed);
  }
  fFresh = false;
  if (fImage.isNull()) {
    painter.fillRect(e->rect(), palette().window());
    return;
  }
  painter.drawImage(QPointF(0, 0), fImage);
  Q_EMIT frameSwapped();
}

void TAWPaintBox::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (e->button() == Qt::RightButton) fRightPress = p;
  Guarded([&] { fWindow->PaintBoxMouseDown(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y()); });
}

void TAWPaintBox::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  Guarded([&] { fWindow->PaintBoxMouseMove(ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y()); });
}

void TAWPaintBox::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // the view menu opens on a right click that did not drag
  if (e->button() == Qt::RightButton && fWindow->PopupMenu && (p - fRightPress).manhattanLength() < 3) {
    fWindow->PopupMenuPopup();
    fWindow->PopupMenu->popup(e->globalPosition().toPoint());
  }
  Guarded([&] { fWindow->PaintBoxMouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y()); });
}

void TAWPaintBox::wheelEvent(QWheelEvent* e) {
  const int dy = e->angleDelta().y();
  if (dy != 0) Guarded([&] { fWindow->FormMouseWheel(dy > 0); });
  e->accept();
}

void TAWPaintBox::keyPressEvent(QKeyEvent* e) {
  Guarded([&] {
    fWindow->FormKeyDown(e->key(), ShiftOf(e->modifiers(), Qt::NoButton), e->modifiers() & Qt::KeypadModifier);
  });
}

void TAWPaintBox::keyReleaseEvent(QKeyEvent* e) {
  Guarded([&] { fWindow->FormKeyUp(e->key(), ShiftOf(e->modifiers(), Qt::NoButton)); });
}

// ---------------------------------------------------------------- window

TAnimationWindow::TAnimationWindow(QWidget* parent) : QWidget(parent) {
  GLView = std::make_unique<TObjectView>(this);
  PaintBox = new TAWPaintBox(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  CreateControls();
  layout->addWidget(PanelTools);
  layout->addWidget(PaintBox, 1);
  Timer1 = new QTimer(this);
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, [this] { Guarded([&] { MoveWindow(); }); });
  setWindowTitle(QString::fromStdString(GetResText(1548)));

  // creation, in the order of the window's own start
  GLView->SetBackgroundColor(0xFFFFFF);
  fAxesVisible = true;
  UpDateLevel = 0;
  CameraTranslation = {0.0, 0.0, 0.0};
  FSelectionStyle = ssContour;
  SetCharactSize(1.0);
  SetGridStep(CharactSize() / 2);
  for (int32_t i = 1; i <= 3; ++i) SetAxeLength(i, 3.0);
  FGridType = 1;
  Mat3Identity(AViewR);
  fGraphicsType = gtShaded;
  AnimationWindowList.push_back(this);
  ++gWindowCounter;
  IconsArray = ViewIcons();
  BeginUpDate();
  SetGridColor(0x004040);
  GridMaterial.SetAllColors(1, 0, 0, 0);
  ColorToGLColor(GridMaterial.Emission, FGridColor);
  AxeMaterial.SetAllColors(1, 0, 0, 0);
  SetAxeSaturation(100.0f);
  EndUpDate();
  SetBgColor(0xFFFFFF);
  ShiftState = false;
  FAutoMouseDetection = false;
  VectorScales = TVectorScales{};
  MessageFromKeyDown = false;
  SetZoomMode(false);
  CanRotate = true;
  NeverShowIcons = false;
  GrigDiscretization = 2;
  CameraView(10);
  fMouseOperation = moNone;
  fDrawMode = dmSimpleDraw;
  SCGrid = std::make_unique<TGrid>();
  MouseOperationCount = 0;
  ReverseNormal = false;
  fMouseRotationStyle = mrsZ;
  SetSimplifiedMovements(false);
  SensitivityThreshold = 0.05;
  CanDraw = true;
  fVerticesVisible = false;
  SetMousePickMode(true);
  CanClose = true;
  resize(640, 480);
}

TAnimationWindow::~TAnimationWindow() {
  if (fBlock) {
    // the block keeps the last view written into it
    StoreToBlock(*fBlock);
    fBlock->OnBeforeSave = nullptr;
    fBlock->OnDestroy = nullptr;
  }
  auto& list = AnimationWindowList;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (OnDestroyWindow) OnDestroyWindow(this);
  // the paint box goes first: its context still refers to the scene
  delete PaintBox;
  PaintBox = nullptr;
}

bool TAnimationWindow::MakeViewCurrent() {
  if (!PaintBox || !PaintBox->isValid()) return false;
  PaintBox->makeCurrent();
  return QOpenGLContext::currentContext() == PaintBox->context();
}

void TAnimationWindow::ProjectionChanged() {
  if (GLView && GLView->DrawForm) FormPaint();
}

void TAnimationWindow::BackgroundChanged() {}

void TAnimationWindow::FormPaint() {
  if (UpDateLevel < 1 && CanDraw && PaintBox) PaintBox->RequestFrame();
}

void TAnimationWindow::PaintNow(bool probe) {
  QElapsedTimer timer;
  timer.start();
  fStdAxesProbed = false;
  if (UpDateLevel < 1 && CanDraw) {
    GLView->SetOrientation(AViewR);
    if (fDrawMode == dmSimpleDraw) GLView->RefreshView(false);
    SingleAWindDraw();
    if (probe) {
      // the overlays are part of the frame's key, not of its primitives
      fStdAxesProbed = fStdAxesPending;
      fStdAxesPending = false;
      return;
    }
    if (Selection.Visible) PaintSelection();
    if (fStdAxesPending) PaintStdAxes();
    LastDrawTime = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  }
}

void TAnimationWindow::FrameKey(std::vector<double>& key) const {
  const TObjectView& v = *GLView;
  for (double d : {static_cast<double>(v.vpLeft), static_cast<double>(v.vpBottom), static_cast<double>(v.vpWidth),
                   static_cast<double>(v.vpHeight), v.FViewField, static_cast<double>(v.fTProjectionType), v.clipNear,
                   v.clipFar, v.clipLeft, v.clipTop, v.FDistance, v.TargetPnt.x, v.TargetPnt.y, v.TargetPnt.z,
                   static_cast<double>(v.BackgroundGLColor.r), static_cast<double>(v.BackgroundGLColor.g),
                   static_cast<double>(v.BackgroundGLColor.b), static_cast<double>(v.BackgroundGLColor.a),
                   static_cast<double>(v.Smoothing), static_cast<double>(v.Lights.Count()),
                   static_cast<double>(fGraphicsType), static_cast<double>(UpDateLevel), static_cast<double>(CanDraw)})
    key.push_back(d);
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) key.push_back(v.fOrientation(i, j)), key.push_back(v.As0(i, j));
  // the marker inverted over the frame and the corner triad
  key.push_back(Selection.Visible);
  if (Selection.Visible) {
    key.push_back(Selection.Style);
    key.push_back(Selection.X);
    key.push_back(Selection.Y);
  }
  key.push_back(fStdAxesProbed);
  if (fStdAxesProbed) {
    key.push_back(fStdAxesGravity.x);
    key.push_back(fStdAxesGravity.y);
    key.push_back(fStdAxesGravity.z);
  }
}

void TAnimationWindow::FormResize() {
  if (!GLView || !PaintBox) return;
  const double dpr = PaintBox->devicePixelRatioF();
  GLView->SetViewPort(0, 0, static_cast<int32_t>(std::lround(PaintBox->width() * dpr)),
                      static_cast<int32_t>(std::lround(PaintBox->height() * dpr)));
}

void TAnimationWindow::GLViewClear() {
  if (fDrawMode != dmGabariteComputation) GLView->ViewClear();
}

void TAnimationWindow::GLFinishDraw() {
  if (fDrawMode != dmGabariteComputation) GLView->FinishDraw();
}

void TAnimationWindow::SendInfo(const std::string& text) {
  if (fonSendInfo) fonSendInfo(text);
  else if (StatusPanelCount() > 1) SetStatusPanelText(1, text);
}

void TAnimationWindow::SetSelectionStyle(TSelectionStyle s) {
  if (s == FSelectionStyle) return;
  FSelectionStyle = s;
  FormPaint();
}

void TAnimationWindow::SetAxeSaturation(float v) {
  FAxeSaturation = v;
  FormPaint();
}

void TAnimationWindow::SetGridColor(TColor c) {
  FGridColor = c;
  ColorToGLColor(GridMaterial.Emission, c);
  FormPaint();
}

void TAnimationWindow::SetBgColor(TColor c) {
  FBgColor = c;
  if (GLView) {
    GLView->SetBackgroundColor(c);
    FormPaint();
  }
}

void TAnimationWindow::SetGraphicsType(TGraphicsType t) {
  if (t == fGraphicsType) return;
  fGraphicsType = t;
  if (PopupMenu) PopupMenuPopup();
  FormPaint();
}

void TAnimationWindow::btnGraphSwitchClick(int32_t tag, bool) {
  const auto t = static_cast<TGraphicsType>(std::clamp(tag, 0, 3));
  if (t == fGraphicsType) {
    if (t != gtShaded) SetGraphicsType(gtShaded);
  } else {
    SetGraphicsType(t);
  }
}

void TAnimationWindow::itProjectionClick() {
  GLView->SetProjectionType(GLView->ProjectionType() != ptOrtho ? ptOrtho : ptPerspective);
  FormPaint();
}

void TAnimationWindow::SetGridType(int32_t t) {
  if (t == FGridType) return;
  FGridType = t;
  FormPaint();
}

void TAnimationWindow::SetCurrentGrid(TGrid* g) {
  fGrid = g;
  if (fGridList.empty()) return;
  const auto it = std::find(fGridList.begin(), fGridList.end(), g);
  if (it != fGridList.end()) {
    const auto index = it - fGridList.begin();
    if (index <= 2) SetGridType(static_cast<int32_t>(index) + 1);
  }
  FormPaint();
}

void TAnimationWindow::SetSmoothing(bool v) {
  if (GLView) GLView->Smoothing = v;
}

void TAnimationWindow::SetVerticesVisible(bool v) {
  if (v == fVerticesVisible) return;
  fVerticesVisible = v;
  FormPaint();
}

void TAnimationWindow::SetPbCursor(int32_t c) {
  if (!PaintBox) return;
  PaintBox->CursorNumber = c;
  // the program's own cursor of the number, when one is registered
  if (QCursor own; c != 0 && ScreenCursor(c, own)) {
    PaintBox->setCursor(own);
    return;
  }
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (c) {
    case crPan: shape = Qt::OpenHandCursor; break;
    case crRotate: shape = Qt::SizeAllCursor; break;
    case crZoom: shape = Qt::SizeVerCursor; break;
    case crZoomPoint: shape = Qt::CrossCursor; break;
    default: break;
  }
  PaintBox->setCursor(QCursor(shape));
}

}  // namespace qw
