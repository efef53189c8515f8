#pragma once
// Small dialogs of the shell: the save-as dialog that puts the model into a
// model folder, and the About box.
#include <QDialog>

class QLabel;
class QLineEdit;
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

}  // namespace qw
