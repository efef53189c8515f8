#pragma once
// The 3D window of the CAD wizard. In input mode it is the model wizard's
// input window; in simulation mode it draws the bodies of the run-time model
// at their run-time places (the camera may follow one body), picks only
// while the run stands (time 0 or paused), and names what it picks.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/forms/anim_copy_form.h"
#include "input/forms/input_animation_window.h"

class QAction;
class QMenu;
class QObject;

namespace qw {

class TBody;
class TCadVectorForm;
class TQWMBSObject;
class TSimCustomBody;

// the display mode of a simulation window: the run as it is, or with the
// points of the point-on-curve contacts marked
enum TAnimationModes : int32_t { amGeneral, amShowCut };

class TCadAnimationWindow : public TInpAnimationWindow {
 public:
  explicit TCadAnimationWindow(QWidget* parent = nullptr);
  ~TCadAnimationWindow() override;

  // the vectors and trajectories drawn during a run (a window of its own, owned)
  TCadVectorForm* VectorForm = nullptr;
  std::vector<std::string> BMPNameList;  // frames recorded so far
  double AnimationCopyStep = 0.05;
  double TimeAVIFactor = 1.0;
  std::string FileMask;
  TAnimationType AnimType = atAVI;
  double StartAnimation = 0.0;
  bool AnimEnabled = false;
  bool HighQualityAVI = true;
  // folder of the frames of an AVI or a GIF while they are recorded
  std::string PathToTemp;
  TQWMBSObject* FQWSObject = nullptr;
  std::function<void(TCadAnimationWindow*)> fOnDrawWindow;
  bool CopyEveryStep = false;
  // the limits of limited planes of plane contacts are drawn
  bool DrawContactLimits = true;
  int32_t CameraBodyIndex = 0, CameraSubsIndex = 0;
  TAnimationModes AnimationMode = amGeneral;
  // per body of the open model's full body list (subsystems included), 1 = drawn in simulation mode
  std::vector<int32_t> BodyVisibleKey;
  // the same places, 0 = drawn as a wire frame in this window whatever the body's own flag says
  std::vector<int32_t> BodyWiredKey;
  // the body is drawn as a wire frame here: its own flag, or its key 0 (a body
  // outside the keys follows its own flag)
  bool IsBodyWired(TBody* Body) const;
  // the run stands: pick only then (the wizard tells it; time 0 counts as standing)
  std::function<bool()> RunStands;

  bool SimulationMode() const { return fSimulationMode; }
  void SetSimulationMode(bool On);
  // binds the window to a model and takes its stored view settings
  void SetQWSObject(TQWMBSObject* Model);
  // the "with animwindow;" block followed by the vectors' blocks
  void SaveParameters(std::vector<std::string>& list) override;
  // reads such a block (the model's stored text): the view and the vectors,
  // which replace those listed
  void ReadStoredBlock(const std::vector<std::string>& Lines);
  // the recording settings (the copy menu's "animation" item)
  void itAnimationClick();
  // the run's frame: recorded when recording is on and a copy step has passed
  void CopyAFile();
  // the recording at the end of a run: the user names the result
  void SaveAnimation();
  // the file of frame Index as the recording names it
  std::string FrameName(int32_t Index) const;
  // the frame names up to the frame number
  std::string FramePrefix() const;
  // the frames become BaseName + ".avi" or ".gif" (a bitmap series is in place
  // already); the list is emptied, the frames of an AVI or GIF deleted
  void WriteAnimationFile(const std::string& BaseName, std::vector<std::string>& List, TAnimationType Kind,
                          double FrameSeconds);
  static void DeleteFrameFiles(const std::vector<std::string>& List);

  // the body commands of simulation mode: the body under the mouse is not
  // drawn; a dialog of the bodies with images sets which are drawn (Tag 1)
  // or which are solid (Tag 0)
  QAction* miMakeInvisible = nullptr;
  QAction* miVisible = nullptr;
  QAction* miWire = nullptr;
  void miBodyvisibleClick();
  void itBodySetClick(int32_t Tag);

  // the vectors of the body under the mouse (simulation mode): its forces
  // (all of them, or one of ForceList), its point's trajectory, velocity and
  // acceleration, its angular velocity and acceleration, all linear or all
  // angular ones; and the vector form shown
  QMenu* miAddVector = nullptr;
  QMenu* miForces = nullptr;
  QAction* miVectorList = nullptr;
  QAction* tbtnVectorList = nullptr;
  // the limits of limited plane contacts drawn or not (offered only where the model has such a contact)
  QAction* miDrawContactLimits = nullptr;
  // the forces acting on the selected body, taken when the menu opens
  std::vector<TBasicElement*> ForceList;
  void miAddClick(int32_t Tag, TBasicElement* Force = nullptr);
  virtual void miVectorListClick();
  void miDrawContactLimitsClick();
  // the body under the mouse becomes the selected element and its vector menu is filled
  void UpdateObjectMenu() override;

  // in simulation mode also the body the camera follows
  void SetAWndParams() override;
  void SingleAWindDraw() override;
  void PaintBoxMouseDown(int32_t button, const TShiftState& shift, int32_t x, int32_t y) override;
  void PaintBoxMouseMove(const TShiftState& shift, int32_t x, int32_t y) override;
  // in simulation mode a picked body's point comes in the frame of its run-time body
  TBasicElement* GetNearestObject(int32_t x, int32_t y, TVector3& nearestP, TVector3& aNormal, TGrid* grid,
                                  bool needNormal) override;

 private:
  bool fSimulationMode = false;
  int32_t fWindowNumber;
  QMenu* miVisibleBodies = nullptr;
  QAction* miAnimation = nullptr;
  // the run-time models' bodies at their run-time places
  void DrawRunTimeModel();
  // the elements of a model that are not bodies, where the run has their
  // bodies, then those of its subsystems; Top is the model of the run
  void DrawSubsystemElements(TQWMBSObject* Model, TQWMBSObject* Top);
  // the points of the run's point-on-curve contacts (cut display)
  void DrawCutPoints();
  // the model the window shows (bound, else the run's)
  TQWMBSObject* ShownModel() const;
  // the run-time body of a model body (null when the run has none)
  static TSimCustomBody* RunTimeBody(TBody* Body);
};

// every simulation window of AnimationWindowList takes the mode; then every
// window of the list is repainted
void SetAllAWindowsMode(TAnimationModes Mode);
// every window of AnimationWindowList is repainted, in list order; then
// AllDrawn, when given (the wizard repaints its own view there)
void DrawAllAWindows(const std::function<void()>& AllDrawn = nullptr);
// the run-time model's places recomputed for its present coordinates (the
// subsystems' parameters, every tree's kinematics, the subsystems refreshed),
// then DrawAllAWindows with AllDrawn; the hourglass cursor meanwhile
void RecalcAllAWindows(const std::function<void()>& AllDrawn = nullptr);

}  // namespace qw
