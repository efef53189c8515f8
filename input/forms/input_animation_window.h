#pragma once
// The 3D view of the model wizard: the whole model or only the element being
// edited, the current element highlighted, the element under the mouse named
// in the status bar; clicks make elements current or hand points and
// elements to the editor that asked; a drag in body-drag mode moves a body.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/views/model_window.h"
#include "input/forms/data_form.h"

class QLabel;
class QStatusBar;

namespace qw {

class TBody;
class TGraphicElement;
class TGearingFRC;
class TGraphicObject;
class TGrid;
class TJoint;
class TLFrc;
class TQWCurve;
class TQWMBSObject;
class TQW3DPoint;
class TQW3dOrientedPoint;
class TSpecialFrc;
class TSubsystem;

enum TSelectionMode : int32_t { smObject, smElement };

// a CAD gear of the model as the view draws and picks it
class TCadGearMark : public TBasicElement {
 public:
  explicit TCadGearMark(TReadWriteElement* Gear) : TBasicElement(nullptr), Gear(Gear) {}
  TReadWriteElement* Gear;  // the gear's record, the model's
};

// the input-mode base: the bound model, the element to draw, the draw type
// and the whole/single switch
class TIAnimationWindow : public TModelAnimationWindow {
 public:
  explicit TIAnimationWindow(QWidget* parent = nullptr);

  TQWCustomObject* fQWSimpleObject = nullptr;
  bool fDrawFull = false;
  int32_t OldX = -1, OldY = -1;
  InpAWindType fDrawObjectType = awtNoObject;
  TBasicElement* fDrawObject = nullptr;
  TSelectionMode SelectionMode = smElement;

  virtual void SetDrawFull(bool B) { fDrawFull = B; }
  virtual void SetDrawObject(TBasicElement* E) { fDrawObject = E; }
  virtual void SetQWSimpleObject(TQWCustomObject* O);
  virtual void SetDrawObjectType(InpAWindType T) { fDrawObjectType = T; }
  virtual void btnFull_SingleClick() { SetDrawFull(!fDrawFull); }
};

class TInpAnimationWindow : public TIAnimationWindow {
 public:
  explicit TInpAnimationWindow(QWidget* parent = nullptr);
  ~TInpAnimationWindow() override;

  QStatusBar* StatusBar = nullptr;
  QLabel* StatusPanel[2] = {nullptr, nullptr};  // 250 and 50 pixels wide
  // told when the window switches between the whole model and the single view;
  // fDrawModeChangedOwner is the form that set it
  std::function<void()> fonDrawModeChanged;
  const void* fDrawModeChangedOwner = nullptr;
  int32_t StatusPanelCount() const override { return StatusBar ? 2 : 0; }
  void SetStatusPanelText(int32_t Index, const std::string& Text) override;

  // ---- what editors ask for ----
  // a point element (or the vertex token) was picked
  std::function<void(TBasicElement* Point)> OnSelectPoint;
  // an element was picked
  std::function<void(TBasicElement* Element)> OnSelectElement;
  // the keys held at the last mouse press (an editor's pick may depend on them)
  TShiftState MouseDownShift;
  // a point on any object: the point in the object's frame and the object
  std::function<void(const TVector3& Point, TBasicElement* Object)> OnGetPoint;
  // a window's own drawing after the axes of every frame (windows that show
  // more than the object derive and draw it here)
  virtual void AdditionalDraw() {}
  // the locked ends of an open curve in red, the curve's points on the body
  // (null: as they stand)
  void DrawCurveLockedEnds(TQWCurve& Curve, TBody* On);

  TAWinStoreParams AWParams;  // the view the window had before it showed awtWFrc
  bool fMouseDragBodyMode = false;
  bool fShowConnIcons = false;  // the points of bodies while elements are picked
  // the marks of the whole view, each with its menu items
  bool fShowAFrcIcons = false;        // T-forces at their point on body 2
  bool fShowJointIcons = false;       // the images of the joints' degrees of freedom
  bool fShowLFrcIcons = false;        // the end points of linear forces
  bool fShowSFrcIcons = false;        // special forces
  bool fShowSTrqIcons = false;        // scalar torques
  bool fShowCenterMassIcons = false;  // the centres of mass of the bodies
  // the images of a rotational and a translational degree of freedom and of a
  // spherical joint (wire frames)
  std::unique_ptr<TGraphicObject> GoRotationalDOF, GoTranslationalDOF, GoSphericalJoint;
  TBody* fDragBody = nullptr;
  // the graphic element dragged along the current grid in the single view of an image
  TGraphicElement* DragGE = nullptr;
  // a part of an assembly as the single view of a part set draws it: the
  // image of its file at its frame, the current part highlighted
  struct TPartView {
    std::string FileName;
    TMatrix3 A1l{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    TVector3 r1l{0, 0, 0};
    bool Current = false;
    TBasicElement* Part = nullptr;  // what a click on it picks; null: the image
  };
  // the parts to draw, filled by the window that shows an assembly's parts
  std::function<std::vector<TPartView>()> fGetPartSet;
  // the drag of a graphic element ended: the element's editor shows it
  std::function<void(TGraphicElement* Element)> OnGEMove;
  std::unique_ptr<TGrid> fDragGrid;
  // the three scene grids (X-Y, Y-Z, X-Z) the view's grid list holds; the
  // X-Y grid is current at the start
  std::array<std::unique_ptr<TGrid>, 3> fStdGrids;
  TVector3 DragStartPoint{0, 0, 0}, BodyStartPoint{0, 0, 0};
  TVector3 DragBodyPoint{0, 0, 0};  // the picked point in the dragged body's frame
  TVector3 DragBodyOrigin{0, 0, 0};  // the body's position when the drag started
  bool DragProcessComputation = false;
  TBasicElement* SelectedElement = nullptr;
  TVector3 SelectedPoint{0, 0, 0};
  TBasicElement* LastObject = nullptr;
  bool NeedObject = true;
  // the whole view also marks the model's sensors, its local frames (set by
  // the model's form; a new current element clears them)
  bool DrawSensors = false;
  bool DrawLSC = false;
  // the body moved by a drag step (the wizard records the move)
  std::function<void(TBody* Body)> OnBodyMove;
  // the drag ended: the wizard records one undo step for the move
  std::function<void(TBody* Body, const TVector3& StartPosition)> OnBodyDragEnd;

  // the icon switches; the joint and force marks are off while an editor picks a point
  bool ShowJointIcons() const { return fShowJointIcons && !OnSelectPoint; }
  bool ShowAFrcIcons() const { return fShowAFrcIcons && !OnSelectPoint; }
  bool ShowLFrcIcons() const { return fShowLFrcIcons && !OnSelectPoint; }
  bool ShowSFrcIcons() const { return fShowSFrcIcons && !OnSelectPoint; }
  bool ShowSTrqIcons() const { return fShowSTrqIcons; }
  bool ShowCenterMassIcons() const { return fShowCenterMassIcons; }
  bool ShowConnIcons() const { return fShowConnIcons || static_cast<bool>(OnSelectPoint); }
  void SetShowJointIcons(bool B);
  void SetShowAFrcIcons(bool B);
  void SetShowLFrcIcons(bool B);
  void SetShowSFrcIcons(bool B);
  void SetShowSTrqIcons(bool B);
  void SetShowCenterMassIcons(bool B);
  // all seven icon switches on (tag 1) or off (tag 0)
  void miHideAllIconsClick(int32_t Tag);
  // the menu items of the icon kinds are enabled where the model has such elements
  void puShowIconsPopup();
  // the loops of the model are closed at the input positions (messages 1288, 977)
  void tbtnCloseLoopsClick();
  // every imported surface of the model's images shows both sides (0), the
  // front (1) or the back (2)
  void miBackSideClick(int32_t Tag);
  // the body under the mouse at the right click is hidden or drawn as wire frame
  void miBodyvisibleClick();
  void miBodyWiredClick();
  // an empty hook before the view's menu opens
  virtual void UpdateObjectMenu() {}

  // view settings chosen here are the model's: stored in it (marked
  // modified) when they differ from what it holds
  void SetSelectionStyle(TSelectionStyle S) override;
  void SetAxeSaturation(float V) override;
  void SetGridColor(TColor C) override;
  void SetBgColor(TColor C) override;
  void SetAxeLength(int32_t I, double V) override;
  void SetGridStep(double V) override;
  void SetMouseRotationStyle(TMouseRotationStyle S) override;
  void SetSimplifiedMovements(bool B) override;
  void SetMousePickMode(bool B) override;

  void SetDrawObject(TBasicElement* E) override;
  void SetDrawObjectType(InpAWindType T) override;
  void SetDrawFull(bool B) override;
  void btnFull_SingleClick() override;
  void SetMouseDragBodyMode(bool B);
  bool ObjectAllowsDragBody() const;

  void SingleAWindDraw() override;
  void PaintBoxMouseDown(int32_t button, const TShiftState& shift, int32_t x, int32_t y) override;
  void PaintBoxMouseMove(const TShiftState& shift, int32_t x, int32_t y) override;
  void PaintBoxMouseUp(int32_t button, const TShiftState& shift, int32_t x, int32_t y) override;
  TBasicElement* GetNearestObject(int32_t x, int32_t y, TVector3& nearestP, TVector3& aNormal, TGrid* grid,
                                  bool needNormal) override;
  // puts back a body being dragged
  void CancelOperations();
  // Escape cancels a drag, Delete deletes the wizard's current element; then
  // the camera keys
  void FormKeyDown(int key, const TShiftState& shift, bool keypad) override;
  // the text that names an object in the status bar
  std::string ObjectText(TBasicElement* Obj) const;
  // a hint of the operation under way: to the receiver of the dragged
  // component when it has one, else to status panel 0
  void SetOperationHints(const std::string& Hint);

 private:
  // a component dragged over the view: the first hint, and in status panel 1
  // where it would land
  void CompDragMove(const TShiftState& Shift, TBasicElement* Obj, const TVector3& Point, int32_t X, int32_t Y);
  // the hover mark at a model point, projected to the view
  void MarkPoint(const TVector3& Global);
  // the hover mark of a point element or vertex under the mouse at (X, Y)
  void HoverMark(TBasicElement* Obj, int32_t X, int32_t Y);
  // while a gear pair is dragged in, the model's CAD gears are drawn (and
  // nothing after them), and picking prefers them
  bool DrawsCadGears() const;
  void DrawCadGears();
  // one mark per gear record, kept while the window lives
  std::vector<std::unique_ptr<TCadGearMark>> fGearMarks;
  TCadGearMark* GearMark(TReadWriteElement* Gear);
  // a click drops the dragged component on the object or the current grid
  void CompDrop(int32_t X, int32_t Y, const TShiftState& Shift, TBasicElement* Obj, const TVector3& Point);
  void DrawWholeObject();
  // a model and the models of its subsystems; the bodies of a subsystem's
  // model are picked as Outer, the outermost subsystem
  void DrawWholeObject(TQWMBSObject* M, TSubsystem* Outer);
  // a subsystem's model: its scene at the model's base frame, then the model;
  // its bodies are picked as Token
  void DrawSubsystem(TSubsystem* Sub, TSubsystem* Token);
  // a body of the model M in the whole view: its image (its own, else M's at
  // its image index) with its wire flag, and its centre of mass
  void DrawModelBody(TQWMBSObject* M, TBody* Body, TSubsystem* Outer);
  // the image index of a body; a wheel without an image shows its axle's
  static int32_t BodyImageIndex(TQWMBSObject* M, TBody* Body);
  // no component is dragged in: the current element may be highlighted
  bool CanDrawSelected() const;
  // the linear-force data of a special force, given the force's bodies and
  // attachment points; null for other data
  static TLFrc* LinearData(TSpecialFrc* F);
  // the data drawn with the force's image
  void DrawLinearData(TSpecialFrc* F, TLFrc* D, bool Selected);
  // the circles of a gear pair's nonzero radii at its points, normal to its
  // bodies' axes
  void DrawGearCircles(TSpecialFrc* F, TGearingFRC* Gear);
  // the images of a joint's degrees of freedom at their axes; the joint's own
  // quantities in the given frame (null: body 1's)
  void DrawJointDOFImages(TJoint* Joint, const TVector3* FramePosition = nullptr,
                          const TMatrix3* FrameOrientation = nullptr);
  // the single joint view: one body at the origin, the other where the joint puts it
  void DrawCurrentJoint(TJoint* Joint);
  // a joint's two directions (e1 on body 1, e2 on body 2, body 1 for the
  // external body) from its attachment points, which come back in Local;
  // colours 2 and 3 by side, or 1
  void DrawAttachmentDirections(TJoint* Joint, const std::array<TVector3, 2>& Directions, bool SideColours,
                                TVector3 Local[2]);
  void DrawRodJoint(TJoint* Joint);
  // the single view of a two-body element: its bodies, then its own geometry
  // by its class (contacts, special forces, linear and vector forces)
  void DrawCurrentTwoBodyElement(TBiLinkElement* E);
  // the single view of an image: its elements one by one, the current one
  // highlighted with its own axes, the image's axes at its frame
  void DrawCurrentGO(TGraphicObject* Go);
  // the parts of fGetPartSet, each the first element of the image of its
  // file at the part's frame
  void DrawPartSet();
  // the two menus of the icons and the view's body and mode commands
  void CreateIconMenus();
  // the check marks of both menu items of a kind
  void CheckIconItems(const char* Item1, const char* Item2, bool B);
  // a point of a body where the body stands (no body: as it is)
  static TVector3 Global(TBody* Body, const TVector3& Local);
  void DrawBodyAt(TBody* Body, bool AtOrigin);
  // the markers of a body's points and oriented points, each its own pick
  // token, in the frame the view draws the body in
  void DrawBodyPoints(TBody* Body);
  // a sensor (a yellow point seen through the bodies) or a local frame (its
  // point and axes) on its body
  void DrawBodyFrame(TQW3dOrientedPoint* Point);
  // the vertices of a body's image while they may be picked (VerticesVisible),
  // the body at the origin
  void DrawBodyVertices(TBody* Body);
  // point markers of a body's list (or its image's vertices without a list), or an element's vertices
  void DrawPoints(TBasicElement* Owner, const std::vector<TQW3DPoint*>* List, TGraphicObject* Image, bool DepthTest);
  void DrawCurrentBody(TBody* Body);
  void DrawAscVertices(TGraphicElement* Element, TGraphicObject* Go);
  // an editor is picking: the points of the bodies are shown to be picked
  bool PointsWanted() const;
  bool IsCurrent(TBasicElement* E) const;
  void SetDragPlane(int32_t X, int32_t Y, const TVector3& Point);
  // the point where the mouse ray meets the drag plane; false when parallel
  bool DragPlanePoint(int32_t X, int32_t Y, TVector3& P) const;
  // the drag plane of a graphic element: the current grid's plane through the
  // element's origin; Start where the mouse ray meets it
  bool GEDragPlane(int32_t X, int32_t Y, const TGraphicElement& Element, TVector3& Start);
  // the bodies and joints as a drag found them (copies and their texts); at
  // the release the changed ones become one undo record of the wizard
  struct TDragCopy {
    TBasicElement* Live = nullptr;
    std::unique_ptr<TBasicElement> Copy;
    std::string Text;
  };
  std::vector<TDragCopy> fDragCopies;
  // the image of a graphic element being dragged, as the drag found it
  TDragCopy fGEDragCopy;
  void KeepDragCopies();
  void RecordDrag();
};

}  // namespace qw
