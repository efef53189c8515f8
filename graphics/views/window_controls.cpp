// The tool bar and the menus of the animation window, the copy of the view
// and the draw-time box.
#include <GL/gl.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QMenu>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QRubberBand>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "foundation/messages.h"
#include "graphics/views/animation_window.h"

namespace qw {

using namespace v3;

namespace {

// The owner is the action's parent and deletes it; a menu only lists it. The object name is the
// key by which Action finds it later. With a null menu the caller has to place the action itself.
QAction* AddAction(QWidget* owner, QMenu* menu, const char* name, const QString& text, bool checkable = false) {
  auto* a = new QAction(text, owner);
  a->setObjectName(name);
  a->setCheckable(checkable);
  if (menu) menu->addAction(a);
  return a;
}

// The lowest byte is red and the third is blue: 0x0000FF is red, 0xFF0000 is blue and 0x00FFFF is
// yellow. FromQColor packs the bytes in the same order and drops the alpha.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor FromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

}  // namespace

// Searches the window's children by object name at each call and gives null when there is no
// match, so a renamed action is missed without an error.
QAction* TAnimationWindow::Action(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }

void TAnimationWindow::CreateControls() {
  PanelTools = new QWidget(this);
  PanelTools->setObjectName("PanelTools");
  auto* panelLayout = new QVBoxLayout(PanelTools);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  ToolBarButtons = new QToolBar(PanelTools);
  ToolBarButtons->setObjectName("ToolBarButtons");
  panelLayout->addWidget(ToolBarButtons);
  // PaintBox has to exist before this call, because the rubber band is its child and is placed in
  // its coordinates.
  RubberBand = new QRubberBand(QRubberBand::Rectangle, PaintBox);

  // the view menu
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  QMenu* views = PopupMenu->addMenu(tr("Orientation"));
  views->setObjectName("miView");
  static const char* const kViewNames[10] = {"miFront",         "miRear",          "miRight",       "miLeft",
                                             "miTop",           "miBottom",        "miIsometricXYZ", "miIsometricYZX",
                                             "miIsometricZXY",  "miDimetry"};
  static const char* const kViewTexts[10] = {"Front", "Rear", "Right", "Left", "Top", "Bottom",
                                             "Isometric XYZ", "Isometric YZX", "Isometric ZXY", "Dimetric"};
  puStdPosition = new QMenu(this);
  puStdPosition->setObjectName("puStdPosition");
  // The tag is the number CameraView receives, and entry tag - 1 of both tables names it, so tag 7
  // is miIsometricXYZ. Reordering the tables changes which view an item opens. The same action
  // object goes into both menus.
  for (int32_t tag = 1; tag <= 10; ++tag) {
    QAction* a = AddAction(this, views, kViewNames[tag - 1], tr(kViewTexts[tag - 1]));
    connect(a, &QAction::triggered, this, [this, tag] { CameraView(tag); });
    puStdPosition->addAction(a);
  }
  QMenu* grids = PopupMenu->addMenu(tr("Grid"));
  grids->setObjectName("N8");
  static const char* const kGridNames[4] = {"N9", "miGridXY", "miGridYZ", "miGridXZ"};
  static const char* const kGridTexts[4] = {"None", "X-Y", "Y-Z", "X-Z"};
  // The tag goes straight to SetStandardGrid, and PopupMenuPopup compares FGridType with the same
  // numbers 0 to 3, so the tables, the setter and the check marks must keep one order.
  for (int32_t tag = 0; tag <= 3; ++tag) {
    QAction* a = AddAction(this, grids, kGridNames[tag], tr(kGridTexts[tag]), true);
    connect(a, &QAction::triggered, this, [this, tag] { SetStandardGrid(tag); });
  }
  QMenu* rotation = PopupMenu->addMenu(tr("Rotation"));
  rotation->setObjectName("miRotationStyle");
  static const char* const kRotNames[4] = {"miRotX", "miRotY", "miRotZ", "miRotSphere"};
  static const char* const kRotTexts[4] = {"About X", "About Y", "About Z", "Sphere"};
  // The tag is cast to TMouseRotationStyle, so the tables must follow the order of that
  // enumeration.
  for (int32_t tag = 0; tag <= 3; ++tag) {
    QAction* a = AddAction(this, rotation, kRotNames[tag], tr(kRotTexts[tag]), true);
    connect(a, &QAction::triggered, this,
            [this, tag] { SetMouseRotationStyle(static_cast<TMouseRotationStyle>(tag)); });
  }
  QMenu* selection = PopupMenu->addMenu(tr("Selection"));
  selection->setObjectName("N11");
  QAction* gab = AddAction(this, selection, "sItemGabarites", tr("Bounding box"), true);
  QAction* contour = AddAction(this, selection, "sItemContour", tr("Contour"), true);
  connect(gab, &QAction::triggered, this, [this] { GetSelectionStyle(ssGabarites, false); });
  connect(contour, &QAction::triggered, this, [this] { GetSelectionStyle(ssContour, false); });
  PopupMenu->addSeparator();
  connect(AddAction(this, PopupMenu, "itAxes", tr("Axes"), true), &QAction::triggered, this, [this](bool on) {
    if (on != fAxesVisible) {
      SetAxesVisible(on);
      FormPaint();
    }
  });
  // The handler flips the window's own state and ignores the check mark Qt has just toggled;
  // PopupMenuPopup sets the mark from the window before the menu is next shown.
  connect(AddAction(this, PopupMenu, "miSmoothing", tr("Smoothing"), true), &QAction::triggered, this, [this] {
    SetSmoothing(!GetSmoothing());
    FormPaint();
  });
  connect(AddAction(this, PopupMenu, "itProjection", tr("Perspective"), true), &QAction::triggered, this,
          [this] { itProjectionClick(); });
  connect(AddAction(this, PopupMenu, "miSimplifiedMovements", tr("Simplified movements"), true),
          &QAction::triggered, this, [this](bool on) { SetSimplifiedMovements(on); });
  connect(AddAction(this, PopupMenu, "BackColor", tr("Background colour...")), &QAction::triggered, this,
          [this] { BackColorClick(); });
  connect(AddAction(this, PopupMenu, "N10", tr("Window parameters...")), &QAction::triggered, this,
          [this] { SetAWndParams(); });
  connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });

  // the copy menu
  PopupCopy = new QMenu(this);
  PopupCopy->setObjectName("PopupCopy");
  connect(AddAction(this, PopupCopy, "miClipboard", tr("To the clipboard")), &QAction::triggered, this,
          [this] { miClipboardClick(); });
  connect(AddAction(this, PopupCopy, "miFile", tr("To a bitmap file...")), &QAction::triggered, this,
          [this] { miFileClick(); });

  // the tool bar
  auto button = [&](const char* name, const QString& text, bool checkable, auto&& handler) {
    // No menu is given, but the window still owns the action, so Action can find tool buttons by
    // name just as it finds menu items. Handlers may take the checked state or leave it out, as Qt
    // lets a slot ignore the signal's argument.
    QAction* a = AddAction(this, nullptr, name, text, checkable);
    ToolBarButtons->addAction(a);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  QAction* copy = button("tbtnCopy", tr("Copy"), false, [this] { miClipboardClick(); });
  // The button itself copies to the clipboard; the attached menu adds the choice of a file.
  copy->setMenu(PopupCopy);
  button("tbtnZoomByRectangle", tr("Zoom box"), true, [this] { SetZoomByRectangle(!fZoomByRectangle); });
  button("tbtnFullView", tr("Fit"), false, [this] { tbtnFullViewClick(); });
  button("tbtnZoomPoint", tr("Zoom point"), true, [this] {
    if (fMouseOperation == moNone) SetZoomMode(true);
  });
  ToolBarButtons->addSeparator();
  static const char* const kOpNames[3] = {"tbtnShift", "tbtnZoomInOut", "tbtnRotate"};
  static const char* const kOpTexts[3] = {"Pan", "Zoom", "Rotate"};
  for (int32_t tag = 1; tag <= 3; ++tag)
    button(kOpNames[tag - 1], tr(kOpTexts[tag - 1]), true, [this, tag] {
      // Pressing the button of the running operation ends it, and pressing another one switches
      // over: with 3 active, 3 gives moNone and 1 starts operation 1. The buttons form no
      // exclusive group, so PopupMenuPopup has to clear the mark of the one left behind.
      SetMouseOperation(tag != fMouseOperation ? static_cast<TMouseOperation>(tag) : moNone);
      PopupMenuPopup();
    });
  button("tbtnSimpleRotation", tr("Simple"), true, [this](bool on) { SetSimplifiedMovements(on); });
  button("btnMousePickMode", tr("Pick"), true, [this] { SetMousePickMode(!fMousePickMode); });
  button("tbtnDrawTime", tr("Time"), false, [this] { tbtnDrawTimeClick(); });
  ToolBarButtons->addSeparator();
  static const char* const kTypeNames[4] = {"tbtnWireFrame", "tbtnHiddenRemoved", "tbtbShadedWithEdges",
                                            "tbtnShaded"};
  static const char* const kTypeTexts[4] = {"Wire", "Hidden", "Edges", "Shaded"};
  for (int32_t tag = 0; tag <= 3; ++tag)
    button(kTypeNames[tag], tr(kTypeTexts[tag]), true, [this, tag] {
      btnGraphSwitchClick(tag, true);
      PopupMenuPopup();
    });
  // Both selection buttons do the same thing: they swap the two styles. The 0 passed as tag is not
  // used on this path.
  button("tbtnContourSelection", tr("Contour"), true, [this] { GetSelectionStyle(0, true); });
  button("tbtnGabariteSelection", tr("Box"), true, [this] { GetSelectionStyle(0, true); });
  button("tbtnPerspective", tr("Perspective"), true, [this] { itProjectionClick(); });
  QAction* std = button("tbtnStdView", tr("Views"), false, [this] {
    // The menu opens at the lower left corner of the button. If the tool bar has no tool button
    // for the action, nothing opens.
    if (auto* b = qobject_cast<QToolButton*>(ToolBarButtons->widgetForAction(Action("tbtnStdView"))))
      puStdPosition->popup(b->mapToGlobal(QPoint(0, b->height())));
  });
  std->setMenu(puStdPosition);
}

// Copies the window's state into every check mark of the menus and the tool bar. It may be called
// from the actions' own handlers, because setChecked emits toggled but not triggered, and the
// handlers hang on triggered. Names that find no action are skipped. GLView must exist.
void TAnimationWindow::PopupMenuPopup() {
  auto check = [this](const char* name, bool on) {
    if (QAction* a = Action(name)) a->setChecked(on);
  };
  const bool persp = GLView->ProjectionType() == ptPerspective;
  check("sItemGabarites", FSelectionStyle == ssGabarites);
  check("sItemContour", FSelectionStyle == ssContour);
  check("tbtnGabariteSelection", FSelectionStyle == ssGabarites);
  check("tbtnContourSelection", FSelectionStyle == ssContour);
  check("itProjection", persp);
  check("tbtnPerspective", persp);
  check("miSmoothing", GetSmoothing());
  check("itAxes", fAxesVisible);
  check("miSimplifiedMovements", fSimplifiedMovements);
  check("tbtnSimpleRotation", fSimplifiedMovements);
  check("btnMousePickMode", fMousePickMode);
  check("tbtnZoomByRectangle", fZoomByRectangle);
  check("tbtnZoomPoint", fZoomMode);
  check("miRotX", fMouseRotationStyle == mrsX);
  check("miRotY", fMouseRotationStyle == mrsY);
  check("miRotZ", fMouseRotationStyle == mrsZ);
  check("miRotSphere", fMouseRotationStyle == mrsSphere);
  check("N9", FGridType == 0);
  check("miGridXY", FGridType == 1);
  check("miGridYZ", FGridType == 2);
  check("miGridXZ", FGridType == 3);
  check("tbtnWireFrame", fGraphicsType == gtWireFrame);
  check("tbtnHiddenRemoved", fGraphicsType == gtHiddenLineRemoved);
  check("tbtbShadedWithEdges", fGraphicsType == gtShadedWithEdges);
  check("tbtnShaded", fGraphicsType == gtShaded);
  check("tbtnShift", fMouseOperation == moShift);
  check("tbtnZoomInOut", fMouseOperation == moZoomInOut);
  check("tbtnRotate", fMouseOperation == moRotate);
  // Zooming to a point can start only while no mouse operation is active, which is the condition
  // its handler tests too.
  if (QAction* a = Action("tbtnZoomPoint")) a->setEnabled(fMouseOperation == moNone);
}

// A tool button swaps the current style and its tag is ignored. The menu passes the wanted style
// as the tag, and the test against 0 relies on ssGabarites having that value.
void TAnimationWindow::GetSelectionStyle(int32_t tag, bool fromToolButton) {
  if (fromToolButton)
    SetSelectionStyle(FSelectionStyle == ssGabarites ? ssContour : ssGabarites);
  else
    SetSelectionStyle(tag == 0 ? ssGabarites : ssContour);
  PopupMenuPopup();
  FormPaint();
}

void TAnimationWindow::BackColorClick() {
  const QColor c = QColorDialog::getColor(ToQColor(GLView->FBackgroundColor), this);
  // Cancelling the colour dialog gives an invalid colour, and the background then stays as it was.
  if (c.isValid()) SetBgColor(FromQColor(c));
  FormResize();
  FormPaint();
}

// Returns at once; the picture is taken 200 ms later. The window is the timer's context object, so
// if it is destroyed in the meantime the call is dropped.
void TAnimationWindow::CopyView(bool toFile) {
  // the menu is gone from the screen before the view is taken
  QTimer::singleShot(200, this, [this, toFile] {
    QCoreApplication::processEvents();
    // The image is taken before the file dialog opens, so it holds the view as it was when the
    // copy was asked for, however long the choice of a name takes.
    const QImage image = PaintBox->grabFramebuffer();
    if (!toFile) {
      QApplication::clipboard()->setImage(image);
      return;
    }
    const QString name = QFileDialog::getSaveFileName(this, QString(), QString(), "*.bmp");
    // An empty name means the user cancelled, which is not reported as an error.
    if (name.isEmpty()) return;
    if (!image.save(name, "BMP")) {
      std::string text = GetResText(398);
      const size_t at = text.find("%s");
      // The two characters of %s are replaced by hand, so a per cent sign in the file name is
      // shown as it stands. A text without %s is shown unchanged.
      if (at != std::string::npos) text.replace(at, 2, name.toStdString());
      AppMessageDlg(text, mtError, mbOK);
    }
  });
}

void TAnimationWindow::miClipboardClick() { CopyView(false); }
void TAnimationWindow::miFileClick() { CopyView(true); }

void TAnimationWindow::tbtnDrawTimeClick() {
  // the time of drawing the whole view
  PaintBox->DrawWhole();
  (void)PaintBox->grabFramebuffer();
  char ms[64];
  // LastDrawTime is read after the grab above, whose image is thrown away: it is there to make the
  // paint box render now. Read earlier, the value would belong to a previous drawing.
  std::snprintf(ms, sizeof ms, "%.2f", LastDrawTime);
  std::string text = GetResText(1764);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, ms);
  AppMessageDlg(text, mtInformation, mbOK);
}

// Draws nothing itself: it sets a flag and keeps the gravity for PaintStdAxes. Feedback passes and
// bounding box computations are left out, so the triad adds nothing to their results. A second
// request before the painting replaces the gravity of the first.
void TAnimationWindow::DrawStdAxes(const TVector3& g) {
  if (!DrawSmallAxes || GLView->FeedBackMode || fDrawMode == dmGabariteComputation) return;
  fStdAxesPending = true;
  fStdAxesGravity = g;
}

void TAnimationWindow::PaintStdAxes() {
  fStdAxesPending = false;
  // the painter draws its lines as triangles: the scene's culling and polygon
  // modes must not reach them
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  struct TPop {
    // Locals are destroyed in reverse order, so this object, declared before the painter, restores
    // the OpenGL state after the painter has finished. Moving it below the painter would undo that
    // order.
    ~TPop() { glPopAttrib(); }
  } pop;
  // the painter draws into the paint box's frame buffer, bound while the scene is drawn
  QOpenGLPaintDevice device(PaintBox->PixelSize());
  // With the ratio set, the coordinates below are logical ones: at a ratio of 2, an offset of 25
  // covers 50 pixels of the frame buffer.
  device.setDevicePixelRatio(PaintBox->devicePixelRatioF());
  QPainter p(&device);
  // a frame drawn in part: the triad outside that part is in the frame buffer already
  if (const QRect part = PaintBox->DrawnPart(); !part.isNull()) p.setClipRect(part);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = p.font();
  font.setPointSize(8);
  font.setBold(true);
  p.setFont(font);
  // The origin is 25 units from the left and bottom edges; for a height of 600 it is (25, 575), as
  // y grows downwards here.
  const QPointF o(25, PaintBox->height() - 25);
  // model axes to screen axes, the up axis of the scene included: column i is
  // where model axis i points on the screen
  const TMatrix3& s = GLView->As0;
  static const char* const kLabels[3] = {" X", " Y", " Z"};
  const TColor colours[3] = {0x0000FF, 0x00FE01, 0xFF0000};
  for (int32_t i = 1; i <= 3; ++i) {
    // The second component changes sign because the painter's y points down. With As0 equal to the
    // identity, X gives (1, 0), Y gives (0, -1), which is up, and Z gives (0, 0), pointing along
    // the line of sight. The depth is dropped, so a tilted axis looks shorter.
    const QPointF d(s(1, i), -s(2, i));
    p.setPen(QPen(ToQColor(colours[i - 1]), 2));
    p.drawLine(o, o + 25 * d);
    // The label stands a little beyond the tip, at 30 units against 25 for an axis in the screen
    // plane.
    p.drawText(o + 25 * 1.2 * d, kLabels[i - 1]);
  }
  // the gravity's direction from the tip of the unit diagonal, as the scene shows both
  const TVector3& g = fStdAxesGravity;
  // Zero gravity has no direction, so nothing is drawn and the vector is never normalized at
  // length zero.
  if (Vec3Length(g) > 0) {
    const double k = 1 / std::sqrt(3.0);
    const TVector3 a = Mul(s, TVector3{k, k, k});
    TVector3 b = g;
    // Only the direction counts, so strong and weak gravity give the same length. The work is done
    // on a copy because g refers to the stored vector.
    Vec3Normalize(b);
    b = Mul(s, b);
    // With the identity, gravity (0, -9.81, 0) and the origin at (25, 575), the line runs from
    // about (39.4, 560.6) to (39.4, 585.6), straight down by 25.
    const QPointF from = o + 25 * QPointF(a.x, -a.y), to = o + 25 * QPointF(a.x + b.x, -(a.y + b.y));
    p.setPen(QPen(ToQColor(0x808080), 1));
    p.drawLine(from, to);
    p.setBrush(ToQColor(0x808080));
    // The small grey dot marks the start and the larger yellow one the end towards which gravity
    // points.
    p.drawEllipse(from, 2, 2);
    p.setBrush(ToQColor(0x00FFFF));
    p.drawEllipse(to, 4, 4);
  }
}

// Ignoring the event keeps the window open, so code that wants to close it must set CanClose
// before it calls close.
void TAnimationWindow::closeEvent(QCloseEvent* e) {
  // a window that may not close refuses silently
  if (CanClose)
    e->accept();
  else
    e->ignore();
}

}  // namespace qw
