#pragma once
// Small dialogs of the shell: the save-as dialog that puts the model into a
// model folder, and the About box.
#include <QDialog>
#include <QImage>

#include "input/forms/input_animation_window.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qw {

class TSaveAsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSaveAsForm(QWidget* parent);
  QLineEdit* DirectoryEdit1 = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* Button1 = nullptr;  // save
  QPushButton* Button2 = nullptr;  // cancel
  // the checks and the save; the dialog stays open when a check stops it
  void Button1Click();
};

class TFormAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAbout(QWidget* parent);
  QLabel* LabelCaption = nullptr;
  QPushButton* BtnClose = nullptr;
};

// a fixed-size view that draws the whole model once for the model's picture
class TSaveAnimationWindow : public TInpAnimationWindow {
 public:
  static constexpr int32_t kPictureWidth = 218, kPictureHeight = 263;
  TSaveAnimationWindow();
  QWidget* PanelProgressBar = nullptr;
  QProgressBar* ProgressBar = nullptr;
  // one tick of the drawing's progress: 3 more, up to 100
  void Timer1Timer();
  // the model to draw; the view stored with the model stays bound to the
  // window that shows it
  void SetPictureObject(TQWCustomObject* O);
  // takes the view of another window, draws the model and waits until the
  // progress is full; the picture of the view (null without OpenGL)
  QImage DrawPicture(TAnimationWindow* source);
};

}  // namespace qw
