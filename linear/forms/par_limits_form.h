#pragma once
// The parameter range of the sweeps: one identifier of the model, its left
// and right limit and the number of points; the form is never shown itself,
// its data panel is placed into the window that uses it.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

class QGroupBox;
class QLineEdit;
class QToolButton;
class QSpinBox;
class QCheckBox;

namespace qw {

class TIdentifier;
struct TRunData;
class TCustomVariable;
class TQWListView;

class TParLimitsFrm : public QWidget {
 public:
  explicit TParLimitsFrm(QWidget* owner = nullptr);
  ~TParLimitsFrm() override;

  TIdentifier* fCIdentifier = nullptr;
  int32_t fnPoints = 0;
  double fLeftLimit = 0.0, fRightLimit = 0.0;

  void SetCurrentIdentifier(TIdentifier* ident) { fCIdentifier = ident; }
  // the identifier chosen as the picker chooses it: the edit shows its name, both limits its value
  void ChooseIdentifier(TIdentifier* ident, const std::string& qualifiedName);
  // the run-time model takes the chosen identifier's present value
  void EquateSelectedIdent(TRunData& run, double value);
  void GetProcessDataExit();
  void SetLeftLimit(double v);
  void SetRightLimit(double v);
  void SetNPoints(int32_t n);

  QWidget* PanelForData = nullptr;
  QGroupBox* gbParameter = nullptr;
  QLineEdit* ceIdentifier = nullptr;
  QToolButton* ceIdentifierButton = nullptr;
  QLineEdit *ceLeftLimit = nullptr, *ceRightLimit = nullptr;
  QSpinBox* senPoints = nullptr;
  QCheckBox* chkStore = nullptr;
  // the sweep parameter as a window variable (its descriptor: kind 1001,
  // "SteadyParam"), dragged from lvVars into a graph window
  TQWListView* lvVars = nullptr;
  std::unique_ptr<TCustomVariable> CustomVariable;

 private:
  void ceIdentifierButtonClick();
};

// the part after the last "."
std::string StripQualifier(const std::string& name);
// the same value in general format with 10 digits
std::string GeneralText10(double v);

}  // namespace qw
