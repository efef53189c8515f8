/*
 * Edits a contour in a modal dialog that works on a copy, so Cancel or closing the window leaves
 * the caller's contour as it was.
 */
#include "input/forms/curve_edit_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include <memory>

#include "foundation/contours/contour.h"
#include "input/forms/plot_window.h"
#include "model/contour_text.h"

namespace qw {

bool EditContinuumInWindow(TCustomContinuum& Curve, TQWCustomObject* Owner, QWidget* Parent, const QString& Title) {
  QDialog dialog(Parent);
  dialog.setObjectName("CurveEditDialog");
  dialog.setWindowTitle(Title);
  dialog.resize(640, 480);
  auto* layout = new QVBoxLayout(&dialog);
  auto copy = std::make_unique<TCustomContinuum>();
  Assign(*copy, Curve);
  auto* plot = new TCurveWindow(&dialog);
  plot->setObjectName("PlotWindow");
  plot->SetDataOwner(Owner);
  plot->SetContinuum(copy.get());
  layout->addWidget(plot, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->setObjectName("Buttons");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  const bool ok = dialog.exec() == QDialog::Accepted;
  // The copy is declared after the dialog and so is destroyed before it; the plot window must let
  // go of it first.
  plot->SetContinuum(nullptr);
  if (!ok) return false;
  Assign(Curve, *copy);
  // Assign has replaced the contour's content, so it is refreshed before the caller uses it.
  Curve.Refresh();
  return true;
}

}  // namespace qw
