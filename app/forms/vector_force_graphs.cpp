/*
 * Builds a modal dialog of static curves and hands that function to the input forms through their
 * service table, so they can show graphs without knowing the graph classes. The hook is
 * empty-handed until the install function has run, so the install must come before the first
 * request.
 */
#include "app/forms/vector_force_graphs.h"

#include <QDialog>
#include <QString>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/open_arrays.h"
#include "input/forms/services.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/graph_var.h"

namespace qw {

namespace {

// Blocks until the user closes the window; dialog and curves live on the stack and go with it. A
// null owner is accepted and gives a dialog without a parent.
void ShowCurves(QWidget* owner, const std::string& caption, const std::vector<inputforms::TVectorForceCurve>& curves) {
  QDialog dialog(owner ? owner->window() : nullptr);
  dialog.setObjectName("VectorForceGraphs");
  if (!caption.empty()) dialog.setWindowTitle(QString::fromStdString(caption));
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* graphs = new TQWVarGraphs(&dialog);
  graphs->setObjectName("VectorForceGraphWindow");
  graphs->fStatic = true;
  graphs->SetAlign(1);
  graphs->SetContainerSize(70);
  graphs->SetGraphsWidth(2);
  graphs->SetSelectedWidth(4);
  graphs->BeginUpdate();
  for (const inputforms::TVectorForceCurve& c : curves) {
    TSingleArray x, y;
    x.reserve(c.Points.size());
    y.reserve(c.Points.size());
    for (const auto& [px, py] : c.Points) {
      x.push_back(static_cast<float>(px));
      y.push_back(static_cast<float>(py));
    }
    TCustomGraphVar* v = graphs->CreateGraphVar(x, y, c.Caption, 0, true, false, 0);
    if (v) v->SetWidth(c.Width);
  }
  graphs->EndUpDate();
  layout->addWidget(graphs);
  // An owner 600 high gives 800 by 600; one 200 high is raised to 300, and the width of 400 then
  // to 480.
  const int height = owner ? std::max(owner->height(), 300) : 480;
  dialog.resize(std::max(height * 4 / 3, 480), height);
  graphs->SetFullView();
  dialog.exec();
}

}  // namespace

void InstallVectorForceGraphs() { inputforms::Services().ShowVectorForceGraphs = ShowCurves; }

}  // namespace qw
