#pragma once
// The trajectory window of a run: a window of its own that draws the bodies
// of the run with the window's vectors, trajectories and force sets over
// them. It stores the body the camera follows and the bodies it hides with
// its view, and a double click on a body while the run stands opens the
// body's information window. Its vector list is docked at a side of the
// window (hidden until the user docks it), and output variables dropped on
// the view or the list become its vectors.
#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

#include "app/forms/cad_animation_window.h"

class QAction;
class QEvent;
class QFileDialog;
class QMenu;
class QSplitter;

namespace qw {

class TAnimationVector;
class TFixedVector;
class TQWCustomDragObject;
struct TAVector;

class TIntTrajectoryWindow : public TCadAnimationWindow {
 public:
  explicit TIntTrajectoryWindow(QWidget* parent = nullptr);
  ~TIntTrajectoryWindow() override;

  // the side the vector list is docked at (alTop, alBottom, alLeft, alRight)
  // and whether it is shown
  int32_t fAlign = 0;
  bool fVectorsVisible = false;
  QSplitter* Splitter = nullptr;
  // the scale dialog: the vectors take its scales after OK (Cancel restores them)
  QAction* miScale = nullptr;
  void miScaleClick();
  // every vector takes the scale of its kind
  void SetVectorScales();
  // the docking menu: miLeft, miRight, miTop, miBottom, miHide (tags 1 to 5)
  QMenu* N12 = nullptr;
  void SetAlign(int32_t A);
  void SetVectorsVisible(bool B);
  // the list's height docked at the top or the bottom, its width at the left or the right
  int32_t GetVectorsPanelSize() const;
  void SetVectorsPanelSize(int32_t N);
  void N12Click(int32_t Tag);
  // the body under the mouse switches between wire frame and solid (the body's
  // own flag and this window's key)
  QAction* itMakeWire = nullptr;
  void itMakeWireClick();
  // the list's menu: the selected trajectories' points as text, to the
  // clipboard or to a text file; all rows selected
  QMenu* PopupMenuVectors = nullptr;
  QAction *miCopyToClipboard = nullptr, *miSaveToTextFile = nullptr, *miSelAll = nullptr;
  // the list's menu: the selected row's vector edited; all rows deleted
  QAction *miEdit = nullptr, *miDelAll = nullptr;
  void miEditClick();
  // the info tip of a row: its caption and what the vector is
  std::string VectorInfoTip(int32_t Row) const;
  QFileDialog* SaveDialogText = nullptr;
  // the text of the selected rows that hold trajectories, in row order; empty when none
  std::vector<std::string> TrajectoriesText() const;
  void miCopyToClipboardClick();
  void miSaveToTextFileClick();
  // the graphic objects of the picked body's model, one item each (made anew
  // at each popup); an item gives the body that image
  QMenu* miSetGO = nullptr;
  void miGOClick(int32_t Index);
  // the picked body's information window (offered while the run stands)
  QAction* miInfo = nullptr;
  // the selected vectors, or all of them, deleted (offered when there are such)
  QAction *miDelete = nullptr, *miClear = nullptr;
  // the camera follows the body under the mouse (tag 1), or no body any more (tag 0)
  QAction* miCK = nullptr;
  void miCKClick();
  void PaintBoxMouseDown(int32_t button, const TShiftState& shift, int32_t x, int32_t y) override;
  // while the run stands the status bar names the vector under the mouse and
  // gives its value; the cursor tells what lies under the mouse
  void PaintBoxMouseMove(const TShiftState& shift, int32_t x, int32_t y) override;
  // the animation vector a drawn vector of the last pick belongs to (null for
  // none); Fixed gets the arrow of a vector set, Scene the drawn vector of a single one
  TAnimationVector* VectorOfPicked(const TAVector* Picked, const TFixedVector** Fixed = nullptr,
                                   const TAVector** Scene = nullptr) const;
  // the Z-surface submenu: nine check items, each mirrored by its flag
  QMenu* miZSurface = nullptr;
  bool fNRZSShowExternalNormal = false;
  bool fZSShowCellsOnSegment = false, fZSShowFacesOnSegment = false;
  bool fZSShowSourcePolyline = true, fZSShowModifiedPolyline = true;
  bool fZSShowTrackOnRollers = false, fZSShowTrackOnGround = false;
  bool fZSShowTrackLinks = true, fZSShowRollerUnevenness = false;
  // the vector list command docks the list at its side
  void miVectorListClick() override;
  // a drag may be dropped on Target (the paint box or the list): it carries an
  // output variable allowed in animation windows and comes from elsewhere
  bool ObjectDragOver(QObject* Target, const TQWCustomDragObject* Source) const;
  // its variables allowed in animation windows become vectors
  bool ObjectDragDrop(QObject* Target, TQWCustomDragObject* Source);

  // the view, the camera body, the hidden bodies, then the vectors' blocks
  void SaveParameters(std::vector<std::string>& list) override;
  bool ReadParameter(const std::string& s1, const std::string& s2, int32_t& errCode) override;
  // a "with animwindow;" text (the window's section): the form's bounds, the
  // view and the vectors; the statements it could not take go to Skipped
  void ReadSection(const std::string& Text, std::vector<std::string>& Skipped);
  // the object under a paint-box point is picked: a body becomes the selected
  // element and its information window opens, a vector's editor opens (only
  // in a simulation while the run stands)
  void PaintBoxDblClick(int32_t x, int32_t y);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int32_t fPanelSize = 200;
  bool fPanelSizePending = false;
  // the list at its side of the splitter, at its size
  void PlaceVectorList();
};

// every trajectory window of the program, in the order they were made
std::vector<TIntTrajectoryWindow*> TrajectoryWindows();

}  // namespace qw
