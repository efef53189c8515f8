#pragma once
// The converter's main window: it hosts one job, run as soon as the window
// is shown: pick a document (or a file), convert it into the CAD text and
// save that as a ".qcf" file; the window closes when the job is done.
#include <memory>
#include <string>

#include <QWidget>

namespace qw {

class TItemSelectForm;

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // the job; where it stops the empty window stays for the user to close
  void RunConversion();
  void SelectFormCancel(TItemSelectForm* sender);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool ChooseSolidWorksDocument();
  // the selection form for a chosen file; false when the user did not press OK
  bool AskFileOptions(const std::string& file);
  bool fStarted = false;
  std::string fChosen;
  bool fLookForFile = false;
  bool fSolidWorksFound = false;
  int32_t fSelection = 0;
};

// the converter's services: the STEP application as its CAD system, the
// converter's writers, the progress window and the message boxes
void InstallConverterServices();

}  // namespace qw
