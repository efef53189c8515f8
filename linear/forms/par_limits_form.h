#pragma once
// The parameter range of the sweeps: one identifier of the model, its left
// and right limit and the number of points; the form is never shown itself,
// its data panel is placed into the window that uses it.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/custom_object.h"
#include "simulation/run/run_data_fwd.h"

class QGroupBox;
class QLineEdit;
class QToolButton;
class QSpinBox;
class QCheckBox;

namespace qw {

class TIdentifier;
class TCustomVariable;
class TQWListView;
class TElemListFrm;
class TBasicElement;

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
  // the open identifier picker (null when closed) and the name tree it shows:
  // the identifiers of the model and of its subsystems, made when it opens
  TElemListFrm* IdentList = nullptr;
  std::unique_ptr<TNamedList> IdentNameList;

 private:
  void ceIdentifierButtonClick();
};

// the part after the last "."
std::string StripQualifier(const std::string& name);
// the full names (below the top model) and the elements of the given kind in
// the current model and its subsystems, in the model's order, whose name (a
// subsystem's: that of its model), trimmed and in lower case, is Name trimmed
// and in lower case; Exclude is left out
TNamedList FindElementsByName(const std::string& Name, TElementType Kind, const TBasicElement* Exclude);
// the same value in general format with 10 digits
std::string GeneralText10(double v);

}  // namespace qw
