#pragma once
// TAdamsForm: the window of the ADAMS import: the data and command files,
// the two options, the shared file folders, the convert button, the
// progress of the reading with its stop, and the log of the import.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace qw {

namespace adams {
class TAdamsImport;
}

class TAdamsForm : public QWidget {
  Q_OBJECT
 public:
  explicit TAdamsForm(QWidget* owner = nullptr);
  ~TAdamsForm() override;

  QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
  QLineEdit *feADM = nullptr, *feCMD = nullptr;
  QToolButton *btnADM = nullptr, *btnCMD = nullptr;  // the browse buttons of the two edits
  QCheckBox *chkAdditionalLinkRotation = nullptr, *chkConvertVariables = nullptr;
  QToolButton *btnAdd = nullptr, *btnDeletePoint = nullptr;
  QListWidget* lbDir = nullptr;
  QPushButton* Button1 = nullptr;
  // stops the import running (Escape does the same); shown only while one runs
  QPushButton* btnStop = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPlainTextEdit* Memo = nullptr;

  std::string ADMFileName;
  std::string SharedDir;
  bool ConvertVariables = true;
  // the reader and the model of the last import
  std::unique_ptr<adams::TAdamsImport> Import;
  // hands the model text to the model window (installed by the program); empty: nothing opens
  std::function<void(const std::string& modelText)> OnModelText;

  void feADMAfterDialog(const std::string& name);
  void feCMDAfterDialog(const std::string& name);
  void btnAddClick();
  void btnDeletePointClick();
  void Button1Click();
  // asks the running import to stop at its next statement
  void btnStopClick();
  // an import runs (the window answers meanwhile)
  bool Importing() const { return fImporting; }
  // the folders of the list written to the settings (the form's destruction)
  void SaveSharedFolders();

 private:
  bool fImporting = false, fStopRequested = false;
  void BrowseFile(bool adm);
  // the controls that start or change an import, off while one runs
  void SetImporting(bool on);
};

// the settings key of the shared folders
extern const char* const kAdamsSharedPathsKey;

}  // namespace qw
