#pragma once
// The item selection form: one entry of a list (the open documents, maybe
// an entry to look for a file) and the reader's options: edges, mates and
// the material density. The options go straight into the reader's settings.
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace qw {

class TItemSelectForm : public QDialog {
  Q_OBJECT
 public:
  // withMates false: the converter's form, without the mates box
  explicit TItemSelectForm(QWidget* parent = nullptr, bool withMates = true);

  // the first selected entry; -1 when none is
  int32_t SelectedIndex() const;
  void SetItems(const std::vector<std::string>& lines);
  // run when the user presses Cancel
  std::function<void(TItemSelectForm* sender)> fonCancel;

  QListWidget* ListBox;
  QWidget* Panel;
  QCheckBox* chkEdges;
  QCheckBox* chkImportMates;
  QLabel* lbDensity;
  QLineEdit* edDensity;
  QWidget* Panel1;
  QPushButton* btnOK;
  QPushButton* Button2;

  void ListBoxClick();
  void btnOKClick();
  void Button2Click();
  void chkEdgesClick();
  void chkImportMatesClick();
  // false (and the density kept) when the text is no number
  bool edDensityExit();

 protected:
  // the density of the edit; false when its text is no positive number
  bool ParseDensity(double& value) const;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString fRejectedText;  // the density text last refused
};

// the conversion's progress window ("Process"), shown through the CAD model's hooks
void InstallCadProgressWindow();

}  // namespace qw
