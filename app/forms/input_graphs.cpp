/*
 * Draws the input windows' curves in a modal graph window and returns once that window is gone;
 * callers reach it through the ShowCurves service, set and emptied by the main form.
 */
#include "app/forms/input_graphs.h"

#include <QEventLoop>
#include <QPointer>

#include "input/forms/form_util.h"
#include "input/forms/services.h"
#include "results/forms/var_graphs.h"

namespace qw {

namespace {

void ShowCurvesModal(QWidget* Owner, const inputforms::TVisualWindow& Window,
                     const std::vector<inputforms::TVisualCurve>& Curves) {
  auto* w = new TQWVarGraphs(Owner ? Owner->window() : nullptr);
  // Keeps it a separate window although it has a parent.
  w->setWindowFlag(Qt::Window, true);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowModality(Qt::ApplicationModal);
  w->setWindowTitle(forms::QStr(Window.Title));
  // A size of zero or less leaves the window's own.
  if (Window.Height > 0) w->resize(w->width(), Window.Height);
  if (Window.GraphsWidth > 0) w->SetGraphsWidth(Window.GraphsWidth);
  if (Window.SelectedWidth > 0) w->SetSelectedWidth(Window.SelectedWidth);
  for (const inputforms::TVisualCurve& c : Curves) {
    TSingleArray x, y;
    x.reserve(c.Points.size());
    y.reserve(c.Points.size());
    for (const auto& [px, py] : c.Points) {
      x.push_back(static_cast<float>(px));
      y.push_back(static_cast<float>(py));
    }
    w->CreateGraphVar(x, y, c.Caption, c.Color, false, c.MarkedLine, c.Marker);
  }
  QPointer<TQWVarGraphs> guard(w);
  QEventLoop loop;
  // Closing deletes the window, and that ends the wait.
  QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
  w->show();
  w->SetContainerSize(Window.ListSize);
  w->SetFullView();
  // If the window is already gone, its quit came before exec and the loop would never end.
  if (guard) loop.exec();
}

}  // namespace

void InstallInputGraphServices() { inputforms::Services().ShowCurves = ShowCurvesModal; }

// Leaves the service empty, so a later call has no target.
void RemoveInputGraphServices() { inputforms::Services().ShowCurves = nullptr; }

}  // namespace qw
