/*
 * Opens a tree of a model's identifiers at the mouse pointer and turns its events into a plain
 * function result: a nested event loop holds the caller until the picker window is destroyed. The
 * installer stores that function in the results services, so code there can ask for an identifier
 * without knowing this form.
 */
#include "input/forms/identifier_picker.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QPointer>
#include <QTreeWidget>

#include <memory>

#include "input/forms/elem_list_form.h"
#include "model/custom_object.h"
#include "model/mbs_object.h"
#include "results/services.h"

namespace qw {

TIdentifier* PickModelIdentifier(TQWMBSObject* model, int32_t MinWidth) {
  if (!model) return nullptr;
  std::unique_ptr<TNamedList> names = model->GetIdentNameList(false, false);
  if (!names) return nullptr;
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = QApplication::activeWindow();
  QPointer<TElemListFrm> picker = new TElemListFrm(owner);
  picker->setWindowModality(Qt::ApplicationModal);
  TIdentifier* chosen = nullptr;
  // Without a selected identifier ShouldClose stays false, so activating such a row leaves the
  // picker open and the caller waiting.
  picker->fOnSelectElement = [&chosen, picker](QTreeWidget*, bool& ShouldClose) {
    chosen = picker ? picker->SelectedIdentifier() : nullptr;
    ShouldClose = chosen != nullptr;
  };
  picker->SetElemList(std::move(names));
  if (picker->width() < MinWidth) picker->resize(MinWidth, picker->height());
  const QPoint at = QCursor::pos();
  picker->SetPosition(at.x(), at.y());
  QEventLoop loop;
  QObject::connect(picker, &QObject::destroyed, &loop, &QEventLoop::quit);
  picker->show();
  picker->activateWindow();
  picker->TreeView1->setFocus();
  // the picker frees itself when it closes
  if (picker) loop.exec();
  return chosen;
}

void InstallIdentifierPicker() { results::Services().PickIdentifier = PickModelIdentifier; }

}  // namespace qw
