/*
 * Moves contours between their owner and a modal curve editor by way of a temporary file, and
 * keeps the editor's widgets in step with the contours. An edit writes the contours out, lets the
 * editor load and save them, and reads the result into a fresh list before the target is assigned,
 * so a failed read leaves the target as it was. While the editor is open, contours push their
 * changes to the property panel, and the contour list mirrors additions and removals in the list
 * widget through Notify.
 */
#include "results/forms/continuum_views.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QListWidget>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <filesystem>

#include "foundation/messages.h"
#include "foundation/number_lists.h"
#include "model/contour_text.h"
#include "results/forms/curve_editor.h"
#include "results/forms/point_grid.h"

namespace qw {

std::unique_ptr<TPlotWindow> PlotWindowClass() { return std::make_unique<TPlotWindow>(); }

std::unique_ptr<TCustomContinuum> CreateContinuum() { return std::make_unique<TContinuum>(); }

// ---- one contour ----

TContinuum::~TContinuum() { FInspector = nullptr; }

// What is a bit mask, so one call can update several fields. The signal blockers keep the panel
// from taking a value written here for an edit by the user and sending it back to the contour.
void TContinuum::DoChanged(int32_t What, TCurve* Curve) {
  TCustomContinuum::DoChanged(What, Curve);
  if (!FInspector) return;
  if (What & cwClosed) {
    const QSignalBlocker b(FInspector->cbClosed);
    FInspector->cbClosed->setChecked(Closed());
  }
  if (What & cwParameter) {
    const QSignalBlocker b(FInspector->seParameter);
    FInspector->seParameter->setValue(Parameter());
  }
  if (Curve && Curve->Continuum() == this) FInspector->sgRefresh();
}

bool TContinuum::Edit(const TPlotWindowRef& PlotWinRef, const TInitProc& InitProc) {
  return EditContinuum(*this, PlotWinRef, InitProc);
}

namespace {

// the temporary file of an edit, removed when the edit ends
struct TTempFile {
  std::string Name;
  ~TTempFile() {
    if (!Name.empty()) std::remove(Name.c_str());
  }
};

// the editor saved a list without curves: a file of blanks only
bool SavedWithoutCurves(const std::string& FileName) {
  // A file that cannot be opened gives false, so the caller goes on to the normal read and its
  // error message. A file of zero length gives true.
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return false;
  char ch = 0;
  while (in.get(ch))
    if (!std::isspace(static_cast<unsigned char>(ch))) return false;
  return true;
}

}  // namespace

bool EditContinuum(TCustomContinuum& C, const TPlotWindowRef& PlotWinRef, const TInitProc& InitProc) {
  TTempFile temp;
  if (!MakeTempFileName("QW_", temp.Name)) return false;
  // a contour without points goes to the editor as the empty file
  if (C.Count() > 0 && !WriteToFile(C, temp.Name, false)) return false;
  // Without a factory the plain editor is opened.
  std::unique_ptr<TPlotWindow> w = PlotWinRef ? PlotWinRef() : PlotWindowClass();
  w->LoadToEdit(temp.Name);
  // The caller's set-up runs after loading, so it finds the contours in place, and before the view
  // is fitted, so the fit takes in whatever it changed.
  if (InitProc) InitProc(*w);
  w->ResetScaleSpeedButtonClick();
  if (w->ShowModal() != mrOk) return false;
  // the contour takes what the editor saved only when it reads back whole;
  // a saved file without curves empties it
  if (SavedWithoutCurves(w->SaveFileName)) {
    C.Clear();
    return true;
  }
  TContinuumList fresh;
  std::string err;
  const bool ok = ReadFromFile(fresh, w->SaveFileName, &err);
  if (!ok) {
    AppMessageDlg(err, mtError, mbOK);
    return false;
  }
  // One contour went out and one comes back: further contours drawn in the editor are not taken
  // over.
  Assign(C, *fresh.GetItem(0));
  C.Refresh();
  return true;
}

bool EditContinuumList(TContinuumList& L, const TPlotWindowRef& PlotWinRef, const TInitProc& InitProc) {
  TTempFile temp;
  if (!MakeTempFileName("QW_", temp.Name)) return false;
  if (!WriteToFile(L, temp.Name)) return false;
  std::unique_ptr<TPlotWindow> w = PlotWinRef ? PlotWinRef() : PlotWindowClass();
  w->LoadToEdit(temp.Name);
  if (InitProc) InitProc(*w);
  w->ShowModal();
  // read back when the editor wrote the curves while it was open (a save
  // within the same second counts too)
  if (w->SavedCount == 0) return false;
  TContinuumList fresh;
  std::string err;
  if (!ReadFromFile(fresh, w->SaveFileName, &err)) {
    AppMessageDlg(err, mtError, mbOK);
    return false;
  }
  Assign(L, fresh);
  for (int32_t i = 0; i < L.Count(); ++i) L.GetItem(i)->Refresh();
  return true;
}

// ---- a list of contours ----

TContinuumListView::TContinuumListView() { SetItemType(&CreateContinuum); }

// The list widget and the window are forgotten before Clear, so that the removals it reports
// through Notify do not reach widgets that are being torn down.
TContinuumListView::~TContinuumListView() {
  FListView = nullptr;
  Owner = nullptr;
  Clear();
}

TContinuum* TContinuumListView::GetContinuum(int32_t I) const { return dynamic_cast<TContinuum*>(GetItem(I)); }

TContinuum* TContinuumListView::Last() const { return Count() > 0 ? GetContinuum(Count() - 1) : nullptr; }

bool TContinuumListView::ContinuumVisible(int32_t Index) const {
  if (!FListView || Index < 0 || Index >= FListView->count()) return false;
  return FListView->item(Index)->checkState() == Qt::Checked;
}

bool TContinuumListView::Edit(const TPlotWindowRef& PlotWinRef, const TInitProc& InitProc) {
  return EditContinuumList(*this, PlotWinRef, InitProc);
}

void TContinuumListView::RenumberItems(int32_t From) {
  if (!FListView) return;
  // Without the blocker each new caption would raise itemChanged, which the editor answers with a
  // repaint.
  const QSignalBlocker b(FListView);
  for (int32_t i = std::max(0, From); i < FListView->count(); ++i)
    FListView->item(i)->setText(QString("Curve%1").arg(i + 1));
}

void TContinuumListView::Notify(TObject* Item, TListNotification Action) {
  auto* c = dynamic_cast<TCustomContinuum*>(Item);
  if (Action == lnAdded && c) {
    if (auto* t = dynamic_cast<TContinuum*>(c)) t->Owner = Owner;
    if (Owner && Owner->PltPntInspector) Owner->PltPntInspector->SetContinuum(c);
    if (FListView) {
      const int32_t at = IndexOf(c);
      const QSignalBlocker b(FListView);
      auto* it = new QListWidgetItem;
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
      // The row carries the contour's address, so that a removal finds its row by identity and not
      // by position.
      it->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(c)));
      FListView->insertItem(std::min(at, FListView->count()), it);
      for (int32_t i = at; i < FListView->count(); ++i) {
        FListView->item(i)->setText(QString("Curve%1").arg(i + 1));
        FListView->item(i)->setCheckState(Qt::Checked);
      }
    }
  } else if ((Action == lnDeleted || Action == lnExtracted) && c) {
    if (Owner && Owner->PltPntInspector && Owner->PltPntInspector->Continuum() == c)
      Owner->PltPntInspector->SetContinuum(nullptr);
    if (Owner) {
      // The window's pointers into the leaving contour are cleared here, before the base class
      // hears of the removal, so that no later mouse move or paint follows them.
      for (TCurve** p : {&Owner->LastCurve, &Owner->LastPoint, &Owner->DraggedPoint})
        if (*p && (*p)->Continuum() == c) *p = nullptr;
    }
    if (FListView) {
      const QSignalBlocker b(FListView);
      for (int32_t i = 0; i < FListView->count(); ++i)
        if (FListView->item(i)->data(Qt::UserRole).value<void*>() == static_cast<void*>(c)) {
          // takeItem hands the row over to the caller, so it has to be deleted here. The rows
          // after it move up and get new numbers.
          delete FListView->takeItem(i);
          RenumberItems(i);
          break;
        }
    }
  }
  TContinuumList::Notify(Item, Action);
}

}  // namespace qw
