#pragma once
// Small dialogs of the shell: the save-as dialog that puts the model into a
// model folder, and the About box.
#include <QDialog>
#include <QImage>

#include <cstdint>
#include <functional>

#include "input/forms/input_animation_window.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTreeWidget;

namespace qw {

// F1 with no modifier: the help topic of a dialog; true when the key was taken
bool DialogHelpKey(QKeyEvent* e, int32_t HelpContext);

class TSaveAsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSaveAsForm(QWidget* parent);
  QLineEdit* DirectoryEdit1 = nullptr;
  QToolButton* btnDirectoryEdit1 = nullptr;  // the folder dialog of DirectoryEdit1
  QLabel* Label1 = nullptr;
  QPushButton* Button1 = nullptr;  // save
  QPushButton* Button2 = nullptr;  // cancel
  // the checks and the save; the dialog stays open when a check stops it
  void Button1Click();
  // the folder dialog, starting at the folder of the text (or the nearest
  // one above it that exists); the chosen folder becomes the text
  void DirectoryEdit1ButtonClick();
  static constexpr int32_t HelpContext = 2473;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// the button picture's size: height and width, 10 to 200 pixels
class TPicSizeForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPicSizeForm(QWidget* parent);
  QSpinBox* seHeight = nullptr;
  QSpinBox* seWidth = nullptr;
  QPushButton* Button1 = nullptr;  // accept
  QPushButton* Button2 = nullptr;  // the defaults, 30 x 30, accepted at once
  QPushButton* Button3 = nullptr;  // cancel
};

// the button picture's size of the run, 30 x 30 at the start
extern int32_t ButtonImageHeight, ButtonImageWidth;

// a subsystem opened in a window of its own: close it taking or dropping its changes
class TCloseSubsystemForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCloseSubsystemForm(QWidget* parent);
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;        // the subsystem's name
  QPushButton* Button1 = nullptr;  // accept the changes
  QPushButton* Button2 = nullptr;  // drop them
  TQWCustomObject* fQWObject = nullptr;
  bool AcceptModification = false;
  std::function<void(TCloseSubsystemForm*)> fOnCloseSubsystem;
  void SetQWObject(TQWCustomObject* Obj);
  void Button1Click();
  void Button2Click();
  static constexpr int32_t HelpContext = 2044;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
};

// the close-subsystem window while it is open
extern TCloseSubsystemForm* CloseSubsystemForm;

class TComponents;
class TQWComponent;

// the palette's component libraries as a tree: a library a root, its components below
class TCompListForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCompListForm(QWidget* parent);
  QTreeWidget* TreeView = nullptr;
  TComponents* fComponents = nullptr;  // not owned
  // the tree of a set (null: an empty tree)
  void SetComponents(TComponents* Set);
  // a component chosen in the tree
  std::function<void(TQWComponent*)> OnChoose;
  static constexpr int32_t HelpContext = 2435;

 protected:
  void closeEvent(QCloseEvent* e) override;
};

// the component-list window while it is open
extern TCompListForm* CompListForm;

// the model drawn into a button-sized area framed on the window; the
// picture-size dialog of its menu sets the area
class TButtonAnumationWindow : public TInpAnimationWindow {
 public:
  explicit TButtonAnumationWindow(QWidget* parent = nullptr);
  QAction* N1 = nullptr;  // the picture size
  TPicSizeForm* PicSizeForm = nullptr;  // the picture-size dialog while it is open
  void N1Click();
  static constexpr int32_t HelpContext = 2145;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
};

class TFormAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAbout(QWidget* parent);
  QLabel* LabelCaption = nullptr;
  QPushButton* BtnClose = nullptr;
  static constexpr int32_t HelpContext = 2300;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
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
