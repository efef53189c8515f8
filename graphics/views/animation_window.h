#pragma once
// The base window of every 3D view: it owns the GL scene (TObjectView) and
// its paint box, decides what is drawn and when, and carries the camera,
// the picking, the stored settings and the drawing operations that derived
// windows call from SingleAWindDraw.
#include <QImage>
#include <QPointer>
#include <QSurfaceFormat>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/graphic_enums.h"
#include "foundation/vector3.h"
#include "graphics/animwindow_block.h"
#include "graphics/material.h"
#include "graphics/views/object_view.h"
#include "model/basic_element.h"
#include "model/custom_object.h"

class QAction;
class QOffscreenSurface;
class QOpenGLContext;
class QMenu;
class QRubberBand;
class QTimer;
class QToolBar;

namespace qw {

class TAnimationWindow;
class TBiLinkElement;
class TCustomContinuum;
class TGraphicElement;
class TGraphicObject;
class TGrid;
class TQWCustomObject;
struct TAVector;
struct TFeedbackVertex;

enum TDrawMode : int32_t { dmSimpleDraw, dmGabariteComputation };
enum TMouseOperation : int32_t {
  moNone,
  moShift,
  moZoomInOut,
  moRotate,
  moSCByNormalAndPoint,
  moSCBy3Point,
  moSCBy4Point,
  moDragBody,
  moSetComponent,
  moGetNormal,
  moGetSC,
  moVectorByNormal,
  moVectorBy2Points,
  moPointBy2Points,
  moSinglePoint,
  moPointByCircleCenter,
  moVectorByCircleCenter
};

// a snapshot of a window's view
struct TAWinStoreParams {
  TMatrix3 AviewR{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  TProjectionType ProjectionType = ptPerspective;
  TVector3 TargetPnt{0.0, 0.0, 0.0};
  TColor BackgroundColor = 0xFFFFFF;
  double CharactSize = 1.0;
  TGrid* CurrentGrid = nullptr;  // not owned
  bool AxesVisible = true;
  bool RotateWithBody = false;
};

// the selection marker of the paint box: a cross (style 0) or full-size
// cross hairs (style 1) inverted over the frame
struct TSelection {
  bool Visible = false;
  int32_t Style = 0;
  int32_t X = 0, Y = 0;  // paint-box pixels
};

// the paint-box cursors
constexpr int32_t crPan = 1009, crRotate = 1010, crZoom = 1011, crZoomPoint = 1012;

// one vertex of a graphic object in drawing and picking
class TSinglePoint : public TBasicElement {
 public:
  TSinglePoint() : TBasicElement(nullptr) {}
  TGraphicObject* GO = nullptr;  // the object whose vertex it denotes
  int32_t Index = -1;            // running vertex number over the object's elements
};

// the process-wide vertex marker and the markers of the global axes
TSinglePoint& SinglePoint();
TBasicElement& AxisMarker(int32_t axis);
// the icons drawn at points (ours, 16 x 16), as GL pixel data; made once
const std::vector<std::vector<int8_t>>& ViewIcons();
// the number of icons; index 37 is the view-parameters button
constexpr int32_t kViewIconCount = 38;
// every animation window is in AnimationWindowList (foundation/app_globals.h) while it lives
// percentage of a keyboard camera step in perspective ("AnWinPercentCameraMove")
extern int32_t AnWinPercentCameraMove;
// size of the pick window and the capacities of the feedback buffers
extern int32_t PickWindowSize;
extern int32_t FeedbackBufferSize;
extern int32_t ObjectListBufferSize;

// compatibility profile, depth buffer, double buffer
QSurfaceFormat ViewSurfaceFormat();

// the GL view area of a window. The view is drawn into a frame buffer of its
// own and shown as an image among the window's other controls: a change of
// any other control redraws and flushes only that control, and a frame
// flushes only the view (a GL widget would compose and flush the whole window
// through GL at every change of any control).
class TAWPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TAWPaintBox(TAnimationWindow* window);
  ~TAWPaintBox() override;
  // the paint box cursor number (0 the default)
  int32_t CursorNumber = 0;
  // a context was made (the view was shown once on a display with OpenGL)
  bool isValid() const { return fContext != nullptr; }
  QOpenGLContext* context() const { return fContext.get(); }
  // the context current with the view's frame buffer bound
  void makeCurrent();
  void doneCurrent();
  // the size of the view's frame buffer in pixels (at least one by one)
  QSize PixelSize() const;
  // the view drawn now, as an image of its pixels (null without a context)
  QImage grabFramebuffer();
  // a new frame is wanted: it is drawn when the window is composed next, and
  // only the pixels that differ from the frame shown are painted and flushed
  void RequestFrame();
  // a frame asked for is drawn now and read back when its window is
  // composed: the renderer draws it while the other windows are painted
  // (nothing that changes the scene may come between)
  void StartFrame();
  // a frame draws only the part of the view where it differs from the frame
  // shown when only what is drawn moved (false: every frame is drawn whole)
  bool DamageDrawing = true;
  // pixels taken off each side of such a part (tests: a part cut short shows)
  int32_t DamageTrim = 0;
  // what the last frame drawn took: the probe pass, the drawing (its clear
  // apart as well), the read back and the compare (milliseconds), and the
  // part drawn (device pixels, top left first; empty when nothing was drawn)
  struct TFrameCost {
    double ProbeMs = 0, ClearMs = 0, DrawMs = 0, ReadMs = 0, CompareMs = 0;
    QRect Drawn;
    bool Whole = true;
  };
  TFrameCost LastFrame;
  // the drawing is waited for before the read, to time it apart
  bool TimeFrames = false;
  // the part of the view that the frame being drawn reaches, in widget
  // coordinates; null when it is drawn whole
  QRect DrawnPart() const { return fPart; }
  // picking and other passes that write no pixel leave the frame buffer as
  // the frame shown left it
  bool FrameKept() const { return !fTouched; }
  void KeepFrame(bool kept) { fTouched = fTouched && !kept; }
  // the next frame is drawn whole
  void DrawWhole() { fTouched = true; }

 Q_SIGNALS:
  // a frame of the view was drawn and shown
  void frameSwapped();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TAnimationWindow* fWindow;
  QPoint fRightPress;
  std::unique_ptr<QOpenGLContext> fContext;
  std::unique_ptr<QOffscreenSurface> fSurface;
  // the view's frame buffer: colour in the order the image holds it, depth
  uint32_t fFrameBuffer = 0, fColour = 0, fDepth = 0;
  QSize fBufferSize;
  bool fFailed = false;        // no context can be made here
  bool fDrawing = false;       // inside the scene's drawing
  bool fFramePending = false;  // a frame was asked for and not drawn yet
  bool fFresh = false;         // drawn for the composition under way
  QImage fImage;               // the last frame, as it is shown
  std::vector<uint32_t> fPixels;  // the frame read back, bottom row first
  QPointer<QWidget> fWatched;  // the window whose compositions draw the frames
  // where the primitives of a frame lie: one part per element drawn, each
  // with its range of the feedback values and its box on the screen
  struct TProbePart {
    size_t Begin = 0, End = 0;
    int X0 = 0, Y0 = 0, X1 = -1, Y1 = -1;  // frame-buffer pixels from the bottom left, inclusive
    bool Unknown = false;                  // pixels of a size not known
  };
  struct TProbe {
    // the feedback buffer: Count values written by the pass, the rest is room
    // kept for the next pass (not cleared again for each frame)
    std::vector<float> Values;
    size_t Count = 0;
    std::vector<TProbePart> Parts;
    std::vector<double> Key;  // what the frame depends on besides its primitives
    bool Valid = false;
  };
  TProbe fProbe, fShown;  // of the frame being drawn, of the frame shown
  int32_t fProbeCapacity = 1 << 16;
  int32_t fProbeRest = 0;  // frames drawn whole without a probe before the next one
  // a frame drawn and not read back yet: the part drawn (frame-buffer pixels
  // from the bottom left) and how it was drawn; Drawn is false when nothing
  // waits to be read (the frame shown is the frame)
  struct TStarted {
    bool Valid = false, Drawn = false;
    QSize Size;
    QRect Part;
    bool Whole = true, Same = false, Held = false, Probed = false;
  };
  TStarted fStarted;
  // a frame in two halves: the drawing (false when it could not begin) and
  // the read back, which returns the pixels that changed
  bool DrawPart();
  QRect ReadPart();
  // a frame drawn ahead is read back, its changed pixels painted
  void ShowStarted();
  bool fTouched = true;  // the frame buffer may hold pixels no frame drew
  QRect fPart;           // the part being drawn, widget coordinates
  // the probe pass of the frame: its primitives without drawing any pixel
  bool Probe();
  // the context and a frame buffer of the view's size; false without OpenGL
  bool Ensure();
  void DropBuffer();
  // the scene drawn into the frame buffer and read into the image; the
  // pixels that changed, in device pixels
  QRect Render();
  // the changed device pixels in widget coordinates
  QRect LogicalRect(const QRect& r) const;
  void Watch();
};

// mouse buttons and modifiers as the handlers see them
struct TShiftState {
  bool Shift = false, Ctrl = false, Alt = false, Left = false, Right = false, Middle = false;
};

class TAnimationWindow : public QWidget {
 public:
  explicit TAnimationWindow(QWidget* parent = nullptr);
  ~TAnimationWindow() override;

  // ---- controls ----
  TAWPaintBox* PaintBox = nullptr;
  QTimer* Timer1 = nullptr;
  QWidget* PanelTools = nullptr;
  QToolBar* ToolBarButtons = nullptr;
  QMenu* PopupMenu = nullptr;
  QMenu* PopupCopy = nullptr;
  QMenu* puStdPosition = nullptr;
  QRubberBand* RubberBand = nullptr;
  // the named actions of the menus and the tool bar, by object name
  QAction* Action(const char* name) const;

  // ---- fields ----
  int32_t FGridType = 1;
  TSelectionStyle FSelectionStyle = ssContour;
  bool fAxesVisible = true;
  float FAxeSaturation = 100.0f;
  TColor FGridColor = 0x004040;
  TColor FBgColor = 0xFFFFFF;
  bool ShiftState = false, CtrlState = false;
  std::array<double, 3> FAxeLength{3.0, 3.0, 3.0};
  double FGridStep = 0.5;
  bool FAutoMouseDetection = false;
  TGrid* fGrid = nullptr;
  std::vector<TGrid*> fGridList;  // not owned
  bool MessageFromKeyDown = false;
  bool fRotateWithBody = false;
  TMouseOperation fMouseOperation = moNone;
  bool fZoomMode = false;
  TDrawMode fDrawMode = dmSimpleDraw;
  bool fZoomByRectangle = false;
  bool fRectDrawMode = false;
  std::unique_ptr<TGrid> SCGrid;
  int32_t MouseOperationCount = 0;
  bool FCompDragMode = false;
  TMouseRotationStyle fMouseRotationStyle = mrsZ;
  std::function<void(const std::string&)> fonSendInfo;
  std::function<void(TAnimationWindow*)> OnDestroyWindow, OnMouseOperation, OnEndMouseOperation;
  bool fRotationMode = false;
  bool fSimplifiedMovements = false;
  bool fVerticesVisible = false;
  bool fMousePickMode = true;
  // the icons drawn at points, as GL pixel data (ConvertIcon)
  std::vector<std::vector<int8_t>> IconsArray;
  TSelection Selection;
  double fCharactSize = 1.0;
  bool CanRotate = true;
  bool NeverShowIcons = false;
  double fMaxGESize = 0.0;
  bool ShouldClearRect = false;
  TVector3 CameraTranslation{0.0, 0.0, 0.0};
  int32_t UpDateLevel = 0;
  int32_t WindEvent = 0;
  std::unique_ptr<TObjectView> GLView;
  TMatrix3 AViewR{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  // extents collected by a measuring pass: min and max per axis, eye-aligned frame
  std::array<double, 3> SizeMin{}, SizeMax{};
  bool SizeAny = false;
  TMaterial GridMaterial, AxeMaterial;
  TVectorScales VectorScales;
  int32_t ActX = 0, ActY = 0, PrevX = 0, PrevY = 0;
  int32_t GrigDiscretization = 2;
  bool ReverseNormal = false;
  // the editor's receivers of a frame or of a direction with a point built
  // by clicks; each is called once and cleared (null arguments: cancelled)
  std::function<void(TGrid* Grid)> fOnGetSC;
  std::function<void(const TVector3& aNormal, const TVector3& aPoint, TBasicElement* Sender)> FOnGetNormal;
  void SetOnGetNormal(std::function<void(const TVector3&, const TVector3&, TBasicElement*)> F) {
    FOnGetNormal = std::move(F);
  }
  // one step of building a frame (moSCByNormalAndPoint, moSCBy3Point,
  // moSCBy4Point) or a direction or point (moGetSC .. moVectorByCircleCenter)
  // from a click: the object picked, the point hit and the face's normal
  void SCBuildingProcess(TBasicElement* p, const TVector3& aPoint, const TVector3& aNormal);
  void NormalBuildingProcess(TBasicElement* p, const TVector3& aPoint, const TVector3& aNormal);
  double SensitivityThreshold = 0.05;
  bool CanDraw = true;
  // objects of this class win the picking when a line of theirs is hit
  std::function<bool(TBasicElement*)> NearAllClass;
  TGraphicsType fGraphicsType = gtShaded;
  bool DrawSmallAxes = false;
  bool CanClose = true;
  double LastDrawTime = 0.0;  // milliseconds of the last paint
  // the vector of the last pick, when a drawn vector was hit
  TAVector* PickedVector = nullptr;

  // ---- virtual operations ----
  virtual void FormPaint();
  virtual void PaintBoxMouseDown(int32_t button, const TShiftState& shift, int32_t x, int32_t y);
  virtual void PaintBoxMouseMove(const TShiftState& shift, int32_t x, int32_t y);
  virtual void PaintBoxMouseUp(int32_t button, const TShiftState& shift, int32_t x, int32_t y);
  virtual void SetMouseOperation(TMouseOperation op);
  virtual void SetCharactSize(double v) { fCharactSize = v; }
  virtual void SetAxesVisible(bool v) { fAxesVisible = v; }
  virtual void SetSelectionStyle(TSelectionStyle s);
  virtual void SetAxeSaturation(float v);
  virtual void SetGridColor(TColor c);
  virtual void SetBgColor(TColor c);
  virtual void SetAxeLength(int32_t i, double v) { FAxeLength[static_cast<size_t>(i - 1)] = v; }
  virtual void SetGridStep(double v) { FGridStep = v; }
  virtual void SetMouseRotationStyle(TMouseRotationStyle s);
  virtual bool GetEconomDrawMode() const { return fZoomMode || fRotationMode; }
  virtual double GetMaxGESize() { return 0.0; }
  virtual bool GetSimplifiedDrawMode() const { return GetEconomDrawMode() && fSimplifiedMovements; }
  virtual void SetSimplifiedMovements(bool v) { fSimplifiedMovements = v; }
  virtual void SetMousePickMode(bool v) { fMousePickMode = v; }
  // draws the window's frame: nothing in the base
  virtual void SingleAWindDraw() {}
  virtual TBasicElement* GetNearestObject(int32_t x, int32_t y, TVector3& nearestP, TVector3& aNormal, TGrid* grid,
                                          bool needNormal);
  virtual void StoreParameters(TAWinStoreParams& params);
  virtual void ReStoreParameters(const TAWinStoreParams& params);
  virtual bool ReadParameter(const std::string& s1, const std::string& s2, int32_t& errCode);
  virtual void SaveParameters(std::vector<std::string>& list);

  // ---- properties and small operations ----
  double CharactSize() const { return fCharactSize; }
  TGraphicsType GraphicsType() const { return fGraphicsType; }
  void SetGraphicsType(TGraphicsType t);
  void SetGridType(int32_t t);
  void SetCurrentGrid(TGrid* g);
  bool GetSmoothing() const { return GLView ? GLView->Smoothing : true; }
  void SetSmoothing(bool v);
  void BeginUpDate() { ++UpDateLevel; }
  void EndUpDate() { UpDateLevel = UpDateLevel - 1 < 1 ? 0 : UpDateLevel - 1; }
  void GLViewClear();
  void GLFinishDraw();
  // the text goes to onSendInfo when it is set, else to panel 1 of a status bar of more than one panel
  void SendInfo(const std::string& text);
  // the panels of the window's status bar (none in the base window)
  virtual int32_t StatusPanelCount() const { return 0; }
  virtual void SetStatusPanelText(int32_t /*Index*/, const std::string& /*Text*/) {}
  void btnGraphSwitchClick(int32_t tag, bool fromToolButton);
  void itProjectionClick();
  void SetRotationMode(bool v);
  void SetZoomMode(bool v);
  void SetZoomByRectangle(bool v);
  void SetRectDrawMode(bool v);
  void SetCompDragMode(bool v);
  void SetVerticesVisible(bool v);
  bool CanDoOperation(TMouseOperation op) const;
  std::string MouseOperationName(int32_t mo) const;
  void EndMouseOperation();
  // menu and tool-bar states from the window's state
  void PopupMenuPopup();
  void GetSelectionStyle(int32_t tag, bool fromToolButton);
  void miClipboardClick();
  void miFileClick();
  void tbtnDrawTimeClick();
  void BackColorClick();
  // the view parameters dialog (axes, grid step, projection, field of view)
  virtual void SetAWndParams();
  // the field of view in degrees, then a paint
  void PerspectiveChanged(int32_t V);

  // ---- camera (keys, wheel, standard views, fit) ----
  void MoveWindow();
  virtual void FormKeyDown(int key, const TShiftState& shift, bool keypad);
  void FormKeyUp(int key, const TShiftState& shift);
  void FormMouseWheel(bool up);
  void SpeedButtonDown(int32_t tag, bool rightButton, const TShiftState& shift);
  void SpeedButtonUp();
  void btnResetClick();
  void CameraView(int32_t tag);
  void SetGeneralView() { CameraView(10); }
  void SetStandardGrid(int32_t tag);
  void tbtnFullViewClick();
  void ObjectGabarites(TVector3& vMin, TVector3& vMax);
  void CalcGridPoint(int32_t x, int32_t y, TGrid* grid);
  void GetGridNearestPoint(TVector3& nPoint) const;
  void PointToMouse(const TVector3& point, int32_t& x, int32_t& y) const;
  void PointToViewPort(const TVector3& point, int32_t& x, int32_t& y) const;

  // ---- picking ----
  // the pass-through value of an object (0: none); ids are valid for one pass
  float PickToken(TBasicElement* object);
  float PickTokenOfVector(TAVector* vector);
  std::vector<TBasicElement*> GetObjectList(int32_t x, int32_t y);

  // ---- window parameters ----
  void AssignParameters(TAnimationWindow& source);
  // the view of a stored block, and the window's view written into a block
  void ApplyBlock(const TAWindowBlock& block);
  void StoreToBlock(TAWindowBlock& block);
  // the window shows the model's stored view and writes its view back there before the model is saved
  void BindBlock(TQWCustomObject& model);

  // ---- scene drawing ----
  void DrawGO(TGraphicObject* go, const TMatrix3& aoi, const TVector3& rcenter, bool showGabarits, bool showAxes,
              TBasicElement* qwElement, double eLength);
  void DrawElemNew(TGraphicObject& go, TGraphicElement& grElement, int32_t identy, int32_t activ,
                   const TMatrix3& a01, const TVector3& rc, TBasicElement* qwElement, double eLength);
  void DrawOneElement(TGraphicObject& go, TGraphicElement& element, const TMatrix3& a01, const TVector3& rc,
                      TBasicElement* qwElement, bool flag);
  void ShowElement(TGraphicObject* go, const TVector3& r1, const TVector3& r12, TBasicElement* element, bool active,
                   const TMatrix3& a01);
  void DrawBiLinkElement(TBiLinkElement& element, bool active);
  void DrawVector(TAVector* aVector, TBasicElement* vObject, bool depthTest);
  void FitVectorImage(TGraphicObject& image, double len);
  // a wire sphere and a wire circle made for one drawing
  void DrawSphere(const TVector3& position, double radius, TQWCustomObject* owner, bool depthTest, TColor aColor,
                  int32_t aLineWidth);
  void DrawCircle(const TVector3& position, const TVector3& normal, double radius, TQWCustomObject* owner,
                  bool depthTest, TBasicElement* element, TColor color, int32_t width);
  // a wire z-surface z(p1, p2) over [-CharactSize, CharactSize]^2
  void DrawZSurface(const TVector3& position, const TMatrix3& orientation, const std::string& surface,
                    TQWCustomObject* owner);
  // a plane contour as nPoints + 1 lines, in the x-y plane (y-z when yz) of the frame a01 at point
  void DrawContinuum(TCustomContinuum* curve, const TVector3& point, const TMatrix3& a01, int32_t nPoints,
                     TColor color, bool yz);
  TVector3 ContinuumPoint(TCustomContinuum& curve, double s, const TVector3& point, const TMatrix3& a01, bool yz);
  // the two straight runs of a chain drive (a TChainGearFrc)
  void DrawChain(TBasicElement* element);
  // the attachment points and end frames of a linear force
  void DrawElementEndPoint(TBiLinkElement* element);
  // the small axes triad in the corner of the view, drawn over the frame; g the gravity direction
  void DrawStdAxes(const TVector3& g);
  void DrawSinglePoint(TVector3& r, TBasicElement* point, int32_t imageIndex, bool depthTest, TColor color);
  // a yellow point marker at model point r with the short triad of the frame A there
  void DrawSingleOrientedPoint(TVector3 r, const TMatrix3& A, TBasicElement* point, int32_t imageIndex,
                               bool depthTest);
  void DrawShortAxes(const TVector3& r, const TMatrix3& a, int32_t axIndex, bool depthTest, int32_t width);
  void DrawShortAxesEx(const TVector3& r, const TMatrix3& a, bool xOnly, bool depthTest, int32_t width);
  void DrawSingleVector(const TVector3& r, const TVector3& vector, TBasicElement* point, bool depthTest,
                        bool showPoint, int32_t axIndex);
  void DrawSingleLine(const TVector3& r1, const TVector3& r2, TColor color, int32_t lWidth);
  void DrawLine(const TVector3& r1, const TVector3& r2, TColor color, int32_t lWidth);
  void DrawAxes();
  // a model point as a scene point: G (p / CharactSize)
  TVector3 ScenePoint(const TVector3& p) const;

  // ---- icons and the selection marker ----
  // 16 x 16 icon pixels as GL data: rows from the bottom up, RGBA with the
  // colours halved and alpha 127, the colour of the top-left pixel transparent
  static std::vector<int8_t> ConvertIcon(const QImage& image);
  // the icon of an element-end marker by the element's class; -1 none
  static int32_t EndMarkerIcon(TBasicElement* element);
  void DrawSelection(int32_t x, int32_t y, int32_t selectionImage);
  void SetSelectionVisible(bool v);

  // ---- services of the paint box ----
  bool MakeViewCurrent();
  void ProjectionChanged();
  void BackgroundChanged();
  // the paint box's paint: the frame of the current state; a probe draws
  // what goes into the feedback only (not the marker nor the corner triad)
  void PaintNow(bool probe = false);
  // what a frame depends on besides the primitives it draws: the view's
  // size, camera, projection, background, look and the overlays
  void FrameKey(std::vector<double>& key) const;
  void FormResize();
  // the feedback pass of picking: the buffer values returned (empty on overflow)
  std::vector<float> FeedbackPass(int32_t& bufferSize, bool limited);

 protected:
  // the objects of the current pick pass, id - 1 at each position
  struct TPickEntry {
    TBasicElement* Element = nullptr;
    TAVector* Vector = nullptr;
  };
  std::vector<TPickEntry> fPickTable;
  TAVector* fDrawingVector = nullptr;  // the vector being drawn: the pick object of its image
  void SetPbCursor(int32_t c);
  void closeEvent(QCloseEvent* e) override;
  void CreateControls();
  void CopyView(bool toFile);
  bool fTokenErrorShown = false;
  bool fStdAxesPending = false;  // the corner triad is drawn after the frame
  TVector3 fStdAxesGravity{0.0, 0.0, 0.0};
  bool fStdAxesProbed = false;  // the probe pass asked for the corner triad
  void PaintStdAxes();  // a bad pick token is reported once per window
  void PaintSelection();  // the selection marker inverted over the frame
  void AddExtent(const TVector3& q);

 private:
  TAWindowBlock* fBlock = nullptr;  // the model's block the window shows; not owned
};

// the result of parsing a feedback buffer
struct TFeedbackParse {
  int32_t ResultId = 0;          // 0: none; else the id of the object (SinglePointId for a vertex marker)
  int32_t VertexIndex = -1;      // the vertex index of a vertex-marker result
  bool Found = false;            // a primitive was accepted (the result may be "no object")
  TVector3 NearestP{0.0, 0.0, 0.0};
  std::vector<TFeedbackVertex> NearestFace;
  int32_t ClassCandidateId = 0;  // the first line hit of an object of NearAllClass
  bool ClassCandidate = false;
  std::string Error;             // the message of a bad token; empty when none
};
constexpr int32_t kSinglePointId = -1;

// parses a feedback buffer of a 5-pixel pick window: the nearest object to
// eye point e (the core of GetNearestObject, separate for tests)
TFeedbackParse ParseFeedback(const TObjectView& view, const std::vector<float>& buffer, const TVector3& e,
                             const std::function<bool(int32_t id)>& isNearAllClass);

}  // namespace qw
