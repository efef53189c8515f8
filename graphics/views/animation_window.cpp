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
    Guarded([&] { fWindow->FormResize(); });
  }
  f->glBindFramebuffer(GL_FRAMEBUFFER, fFrameBuffer);
  return true;
}

void TAWPaintBox::makeCurrent() {
  if (fContext) Ensure();
}

void TAWPaintBox::doneCurrent() {
  if (fContext) fContext->doneCurrent();
}

QRect TAWPaintBox::Render() {
  if (fDrawing || !Ensure()) return QRect();
  fDrawing = true;
  const QSize size = fBufferSize;
  glViewport(0, 0, size.width(), size.height());
  Guarded([&] { fWindow->PaintNow(); });
  QRect changed;
  // the scene may have made another view current
  if (Ensure()) {
    // the pixels in the order GL holds them, the bottom row first, read back
    // and copied into the image top row first, opaque, where they differ
    // from the frame shown; a frame still held by a grab is left to it
    const int w = size.width(), h = size.height();
    fPixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, fPixels.data());
    const bool same = fImage.size() == size && fImage.format() == QImage::Format_RGB32;
    QImage shown;
    if (same && !fImage.isDetached()) shown = fImage;
    if (!same || !shown.isNull()) fImage = QImage(size, QImage::Format_RGB32);
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
      const uint32_t* from = fPixels.data() + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w);
      auto* to = reinterpret_cast<uint32_t*>(fImage.scanLine(y));
      int first = 0, last = -1;
      // a new image beside one still held: the rows shown first
      if (!shown.isNull()) std::memcpy(to, shown.constScanLine(y), static_cast<size_t>(w) * 4);
      CopyChangedRow(from, to, w, !same, first, last);
      if (last < first) continue;
      top = std::min(top, y), bottom = y;
      left = std::min(left, first), right = std::max(right, last);
    }
    if (!same) top = 0, bottom = h - 1, left = 0, right = w - 1;
    if (bottom >= top) changed = QRect(QPoint(left, top), QPoint(right, bottom));
    fImage.setDevicePixelRatio(devicePixelRatioF());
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
    const QRect changed = Render();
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

void TAnimationWindow::PaintNow() {
  QElapsedTimer timer;
  timer.start();
  if (UpDateLevel < 1 && CanDraw) {
    GLView->SetOrientation(AViewR);
    if (fDrawMode == dmSimpleDraw) GLView->RefreshView(false);
    SingleAWindDraw();
    if (Selection.Visible) PaintSelection();
    if (fStdAxesPending) PaintStdAxes();
    LastDrawTime = static_cast<double>(timer.nsecsElapsed()) / 1e6;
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
