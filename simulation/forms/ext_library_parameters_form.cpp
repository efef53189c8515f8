/*
 * Lists the library couplings in a combo box and the parameters of the chosen one as lines with
 * ticks. The selection is remembered by caption, and RefreshItems rebuilds both lists from the
 * couplings each time. A tick changed by the user is stored in the coupling, passed on to the
 * library and followed by a rebuild. One window is shared by the functions at the end.
 */
#include "simulation/forms/ext_library_parameters_form.h"

#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/messages.h"
#include "simulation/ext_library.h"

namespace qw {

namespace {

constexpr int32_t kMsgNone = 722;
constexpr int32_t kMsgParametersCaption = 7200;

// The window deletes itself on close; QPointer then turns null, and the next show creates a new
// one.
QPointer<TExtLibraryParametersForm> gParametersWindow;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TExtLibraryParametersForm::TExtLibraryParametersForm(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("ExtLibraryParametersForm");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Q(GetResText(kMsgParametersCaption)));
  auto* layout = new QVBoxLayout(this);
  cbLibraries = new QComboBox(this);
  cbLibraries->setObjectName("cbLibraries");
  lbParameters = new QListWidget(this);
  lbParameters->setObjectName("lbParameters");
  layout->addWidget(cbLibraries);
  layout->addWidget(lbParameters);
  resize(360, 240);
  connect(cbLibraries, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Rebuilding the combo box emits index changes as well, and clearing it gives -1; neither is a
    // choice by the user.
    if (fFilling || index < 0) return;
    fCaption = cbLibraries->itemText(index).toStdString();
    RefreshItems();
  });
  connect(lbParameters, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ItemChanged(item); });
}

// Falls back to coupling 0 when the remembered caption matches none. The callers check the result
// for null.
TExtLibraryInterface* TExtLibraryParametersForm::Coupling() const {
  TExtLibraryInterfaceList& list = ExtLibraryList();
  if (auto* c = dynamic_cast<TExtLibraryInterface*>(list.GetInterfaceByCaption(fCaption))) return c;
  return list.Coupling(0);
}

void TExtLibraryParametersForm::ShowCoupling(const std::string& Caption) {
  fCaption = Caption;
  if (!ExtLibraryList().GetInterfaceByCaption(fCaption)) fCaption.clear();
  RefreshItems();
}

void TExtLibraryParametersForm::RefreshItems() {
  // The previous value is restored at the end instead of false, so a nested call would not lift
  // the guard of an outer one.
  const bool filling = fFilling;
  fFilling = true;
  TExtLibraryInterfaceList& list = ExtLibraryList();
  TExtLibraryInterface* shown = Coupling();
  // After a fallback the remembered caption has to follow the coupling really shown, or the combo
  // box would select nothing.
  fCaption = shown ? shown->fCaption : std::string();
  cbLibraries->clear();
  for (int32_t i = 0; i < list.GetCount(); ++i) cbLibraries->addItem(Q(list.GetInterface(i)->fCaption));
  cbLibraries->setCurrentIndex(shown ? cbLibraries->findText(Q(fCaption)) : -1);
  lbParameters->clear();
  const std::vector<std::string> lines = shown ? shown->ParameterItems() : std::vector<std::string>{GetResText(kMsgNone)};
  const size_t ticked = shown ? shown->fSimulinkParameters.size() : 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto* item = new QListWidgetItem(Q(lines[i]), lbParameters);
    // Only lines that stand for a parameter get a tick. With no coupling or no parameters ticked
    // is 0, so every line is plain text.
    if (i >= ticked) {
      // the line that says there are none has no tick
      item->setFlags(Qt::ItemIsEnabled);
      continue;
    }
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // A parameter without a stored flag is shown unticked.
    const bool useValue = i < shown->fSimulinkParameterUseValues.size() && shown->fSimulinkParameterUseValues[i];
    item->setCheckState(useValue ? Qt::Checked : Qt::Unchecked);
  }
  fFilling = filling;
}

void TExtLibraryParametersForm::ItemChanged(QListWidgetItem* Item) {
  if (fFilling || !Item) return;
  TExtLibraryInterface* c = Coupling();
  const int row = lbParameters->row(Item);
  if (!c || row < 0 || static_cast<size_t>(row) >= c->fSimulinkParameterUseValues.size()) return;
  const bool useValue = Item->checkState() == Qt::Checked;
  // itemChanged also reports changes other than the tick; an equal flag means there is nothing to
  // store.
  if (c->fSimulinkParameterUseValues[static_cast<size_t>(row)] == useValue) return;
  c->fSimulinkParameterUseValues[static_cast<size_t>(row)] = useValue;
  c->Changed(true);
  // the library works with the values the lines now show
  c->SetSimulinkParameters();
  // The rebuild clears the list and its current row, so the row is noted first and set again
  // afterwards.
  const int current = lbParameters->currentRow();
  RefreshItems();
  lbParameters->setCurrentRow(current);
}

// Owner matters only when the window is created; one already open keeps its parent and just
// switches to the coupling asked for.
TExtLibraryParametersForm* ShowExtLibraryParameters(QWidget* Owner, const std::string& Caption) {
  if (!gParametersWindow) gParametersWindow = new TExtLibraryParametersForm(Owner);
  gParametersWindow->ShowCoupling(Caption);
  gParametersWindow->show();
  gParametersWindow->raise();
  gParametersWindow->activateWindow();
  return gParametersWindow;
}

// Null while no window is open.
TExtLibraryParametersForm* ExtLibraryParametersWindow() { return gParametersWindow; }

void RefreshExtLibraryParameters() {
  if (gParametersWindow) gParametersWindow->RefreshItems();
}

}  // namespace qw
