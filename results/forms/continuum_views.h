#pragma once
// Contours as the curve editor edits them: a contour that tells the point
// property panel showing it about its changes, a contour list mirrored by the
// editor's curve list, and the one call with which an element's form lets
// the user edit a contour or a list in a modal curve editor.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"

class QListWidget;

namespace qw {

class TPlotWindow;
class TPltPntInspector;

// the editor to open (TPlotWindow or a class derived from it)
using TPlotWindowRef = std::function<std::unique_ptr<TPlotWindow>()>;
// configures the editor before it is shown
using TInitProc = std::function<void(TPlotWindow& Plot)>;

// the plain curve editor
std::unique_ptr<TPlotWindow> PlotWindowClass();

class TContinuum : public TCustomContinuum {
 public:
  TContinuum() = default;
  ~TContinuum() override;
  TPltPntInspector* Inspector() const { return FInspector; }
  void SetInspector(TPltPntInspector* I) { FInspector = I; }
  TPlotWindow* Owner = nullptr;

  // edits this contour in a modal editor; true when accepted and read back
  bool Edit(const TPlotWindowRef& PlotWinRef, const TInitProc& InitProc);

 protected:
  void DoChanged(int32_t What, TCurve* Curve) override;

 private:
  TPltPntInspector* FInspector = nullptr;
};

// a new TContinuum as the item class of the editor's lists
std::unique_ptr<TCustomContinuum> CreateContinuum();

class TContinuumListView : public TContinuumList {
 public:
  TContinuumListView();
  ~TContinuumListView() override;
  QListWidget* ListView() const { return FListView; }
  void SetListView(QListWidget* L) { FListView = L; }
  TPlotWindow* Owner = nullptr;

  TContinuum* GetContinuum(int32_t I) const;
  TContinuum* Last() const;
  // the check state of the list-view item; false without a list view
  bool ContinuumVisible(int32_t Index) const;
  // edits all contours in a modal editor; true when the list was read back
  bool Edit(const TPlotWindowRef& PlotWinRef, const TInitProc& InitProc);
  // the list-view captions "Curve1", "Curve2" ... from item From on
  void RenumberItems(int32_t From);

 protected:
  void Notify(TObject* Item, TListNotification Action) override;

 private:
  QListWidget* FListView = nullptr;
};

// edits a contour held by a model element in a modal editor of the given
// class: the contour goes to the editor and back through a temporary file
// "QW_..."; true when the user accepted and the contour was read back whole
bool EditContinuum(TCustomContinuum& C, const TPlotWindowRef& PlotWinRef, const TInitProc& InitProc);
bool EditContinuumList(TContinuumList& L, const TPlotWindowRef& PlotWinRef, const TInitProc& InitProc);

}  // namespace qw
