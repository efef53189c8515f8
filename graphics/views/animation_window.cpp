#include "graphics/views/animation_window.h"

#include <GL/gl.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QPaintEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <bit>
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

// a pixel of RGBA bytes as an opaque 0xAARRGGBB
inline uint32_t OpaqueRgb32(uint32_t v) {
  if constexpr (std::endian::native == std::endian::little)
    return 0xFF000000u | (v & 0x0000FF00u) | ((v & 0x000000FFu) << 16) | ((v >> 16) & 0x000000FFu);
  else
    return 0xFF000000u | (v >> 8);
}

// two rows of RGBA pixels swapped and made opaque 0xAARRGGBB (a == b: one
// row in place); in blocks of a fixed length, which the compiler turns into
// vector operations
void SwapToRgb32(uint32_t* a, uint32_t* b, size_t n) {
  constexpr size_t kBlock = 16;
  uint32_t t[kBlock];
  size_t x = 0;
  for (; x + kBlock <= n; x += kBlock) {
    for (size_t k = 0; k < kBlock; ++k) t[k] = OpaqueRgb32(a[x + k]);
    for (size_t k = 0; k < kBlock; ++k) a[x + k] = OpaqueRgb32(b[x + k]);
    for (size_t k = 0; k < kBlock; ++k) b[x + k] = t[k];
  }
  for (; x < n; ++x) {
    const uint32_t v = OpaqueRgb32(a[x]);
    a[x] = OpaqueRgb32(b[x]);
    b[x] = v;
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
  if (!fContext) return;
  // the frame buffer goes with its context
  if (fContext->makeCurrent(fSurface.get())) {
    fBuffer.reset();
    fContext->doneCurrent();
  } else {
    fBuffer.release();
  }
  fContext.reset();
  fSurface.reset();
}

QSize TAWPaintBox::PixelSize() const {
  const double dpr = devicePixelRatioF();
  return QSize(std::max(1, static_cast<int>(std::lround(width() * dpr))),
               std::max(1, static_cast<int>(std::lround(height() * dpr))));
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
  if (!fBuffer || fBuffer->size() != size) {
    fBuffer.reset();
    fBuffer = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::CombinedDepthStencil);
    if (!fBuffer->isValid()) {
      fBuffer.reset();
      return false;
    }
    fBuffer->bind();
    Guarded([&] { fWindow->FormResize(); });
  }
  fBuffer->bind();
  return true;
}

void TAWPaintBox::makeCurrent() {
  if (fContext) Ensure();
}

void TAWPaintBox::doneCurrent() {
  if (fContext) fContext->doneCurrent();
}

void TAWPaintBox::Render() {
  if (fDrawing || !Ensure()) return;
  fDrawing = true;
  const QSize size = fBuffer->size();
  glViewport(0, 0, size.width(), size.height());
  Guarded([&] { fWindow->PaintNow(); });
  // the scene may have made another view current
  if (Ensure()) {
    // the pixels in the order GL holds them, RGBA and the bottom row first
    // (another order costs GL a conversion of every pixel), read into the
    // image, then top row first, as 0xAARRGGBB and opaque
    // a frame still held by a grab is left to it
    if (fImage.size() != size || fImage.format() != QImage::Format_RGB32 || !fImage.isDetached())
      fImage = QImage(size, QImage::Format_RGB32);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, fImage.bits());
    const size_t w = static_cast<size_t>(size.width());
    const int h = size.height();
    auto row = [&](int y) { return reinterpret_cast<uint32_t*>(fImage.scanLine(y)); };
    for (int y = 0; y < (h + 1) / 2; ++y) SwapToRgb32(row(y), row(h - 1 - y), w);
    fImage.setDevicePixelRatio(devicePixelRatioF());
  }
  fDrawing = false;
}

QImage TAWPaintBox::grabFramebuffer() {
  if (!fContext && (!isVisible() || !Ensure())) return QImage();
  Render();
  return fImage;
}

void TAWPaintBox::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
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
  // the scene is drawn at every paint of the box, as often as it is asked for
  Render();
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
  if (UpDateLevel < 1 && CanDraw && PaintBox) PaintBox->update();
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
