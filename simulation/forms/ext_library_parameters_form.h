#pragma once
// The parameter window of the external libraries: the parameters of one
// coupling of the program's list, a line each. A line shows the value kept
// for the parameter, or the identifier of the model it takes and that
// identifier's value now; its tick says that the kept value is used. A
// coupling without parameters shows one line saying so, without a tick. The
// program has one such window; the simulation's identifier handler refreshes
// it whenever the model's identifiers change.
#include <string>

#include <QWidget>

class QComboBox;
class QListWidget;
class QListWidgetItem;

namespace qw {

class TExtLibraryInterface;

class TExtLibraryParametersForm : public QWidget {
  Q_OBJECT
 public:
  explicit TExtLibraryParametersForm(QWidget* parent = nullptr);

  QComboBox* cbLibraries;     // the couplings of the list, by caption
  QListWidget* lbParameters;  // the lines of the shown coupling

  // the coupling of that caption shown (none there: the list's first)
  void ShowCoupling(const std::string& Caption);
  // the couplings and the lines again from the present values
  void RefreshItems();
  // the shown coupling, looked up in the program's list (null: none)
  TExtLibraryInterface* Coupling() const;

 private:
  std::string fCaption;
  bool fFilling = false;
  // a tick changed: the coupling uses the kept value or the identifier's
  void ItemChanged(QListWidgetItem* Item);
};

// the program's parameter window, made on first use, showing the coupling of
// that caption (empty: the first), brought to the front
TExtLibraryParametersForm* ShowExtLibraryParameters(QWidget* Owner, const std::string& Caption);
// the open parameter window (null: none)
TExtLibraryParametersForm* ExtLibraryParametersWindow();
// the open window's lines from the present values; nothing without one
void RefreshExtLibraryParameters();

}  // namespace qw
