#pragma once
// The program's open windows: the registry the windows join and leave, and
// the small always-on-top window that lists them with their icons and
// captions; a click brings a window to the front.
#include <QWidget>

#include <functional>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace qw {

class TWindowListForm : public QWidget {
  Q_OBJECT
 public:
  explicit TWindowListForm(QWidget* parent = nullptr);
  ~TWindowListForm() override;

  QListWidget* ListView;
  std::vector<QWidget*> fWindowList;  // not owned
  std::function<void(TWindowListForm*)> fOnWindowDestroy;
  bool Destroying = false;

  // the items follow the list: new windows get an item, gone ones lose it
  void SetWindows(const std::vector<QWidget*>& List);
  // every item takes its window's current caption
  void RefreshCaptions();
  // the item's window is shown and brought to the front
  void ChooseWindow(QListWidgetItem* Item);
  // the window's item becomes the current one (the window is not touched)
  void SelectWindow(QWidget* Window);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
};

// The list of open windows (model wizards, graph and animation windows):
// they join when made and leave when destroyed; an open window list form is
// kept in step.
class TWindowRegistry {
 public:
  static TWindowRegistry& Instance();
  void OnAddWindow(QWidget* Window);
  void OnDestroyWindow(QWidget* Window);
  void OnRenameWindow(QWidget* Window);
  const std::vector<QWidget*>& Windows() const { return fWindows; }
  // the window list form, made on first use
  TWindowListForm* ShowWindowList();
  TWindowListForm* WindowListForm() const { return fListForm; }

 private:
  std::vector<QWidget*> fWindows;
  TWindowListForm* fListForm = nullptr;
};

}  // namespace qw
