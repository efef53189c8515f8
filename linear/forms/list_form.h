#pragma once
// The check-list picker: a list of names as check boxes, with a popup menu
// to check or clear all, a hint per entry and the checked indices as result.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QListWidget;
class QPushButton;
class QMenu;
class QAction;

namespace qw {

enum TListMode { _lmNone, _lmValue };

class TListForm : public QDialog {
 public:
  explicit TListForm(QWidget* owner = nullptr);

  // the entries: a name and its object's value
  void SetList(const std::vector<std::pair<std::string, int32_t>>& list);
  // the 1-based indices of the checked entries, in list order
  std::vector<int32_t> GetCheckedArray() const;

  TListMode mode = _lmNone;
  std::function<void(QListWidget*)> fOnCheck;
  int32_t cRow = -1;

  QListWidget* CheckListBox1 = nullptr;
  QPushButton *btnAccept = nullptr, *btnCancel = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction *N1 = nullptr, *N2 = nullptr;

 private:
  void N2Click(int tag);
  bool eventFilter(QObject* watched, QEvent* event) override;
  std::vector<std::pair<std::string, int32_t>> fList;
};

}  // namespace qw
