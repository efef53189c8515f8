#pragma once
// The recorder of a plot window: while recording is on, the picture is kept
// at steps of model time as numbered bitmap files in the temporary folder;
// at the end of the run they become a bitmap series, an AVI or a GIF in the
// model's folder.
#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "foundation/forms/anim_copy_form.h"

class QWidget;

namespace qw {

class TAvi {
 public:
  TAvi();
  // the frame files still listed are deleted
  ~TAvi();
  TAvi(const TAvi&) = delete;
  TAvi& operator=(const TAvi&) = delete;

  bool RecOn() const { return AnimEnabled; }
  // the options dialog for the window AOwner (the default file name from
  // its caption on the first call); true when confirmed
  bool ShowProperty(QWidget* AOwner);
  // a frame when the copy step has passed since the last one
  void Rec(const QImage& Bitmap);
  // the copy step has passed: Rec would keep a frame
  bool FrameDue() const;
  // the frames as the chosen result; the recorder is reset. A result that
  // cannot be written raises EQWError and leaves the frames listed.
  void SaveAnimation();
  // asks for a ".bmp" file in the model's folder and saves the picture there
  bool SaveAsBmp(const QImage& Bitmap);
  // the name of frame Index of this recorder
  std::string FrameName(int Index) const;
  // the frame names up to the frame number
  std::string FramePrefix() const;
  // the result's name without extension: the model's folder + FileMask
  std::string ResultBase() const;

  std::function<void()> MakePause;
  std::vector<std::string> BMPNameList;
  bool AnimEnabled = false;
  TAnimationType AnimType = atAVI;
  bool HighQualityAVI = true;
  double StartAnimation = 0;
  double AnimationCopyStep = 0.1;
  double TimeAVIFactor = 1.0;
  std::string PathToTemp;
  std::string FileMask;
  bool FirstOpen = false;

 private:
  void MakeDefaultMask(QWidget* AOwner);
  void DeleteFrames();
  int fNumber;
};

// the default masks made by the recorders during this run of the program
extern std::vector<std::string> UsedAnimationMasks;

}  // namespace qw
