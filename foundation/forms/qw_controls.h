#pragma once
// Small controls that the program's forms use instead of the stock ones.
#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QListWidget>
#include <QTabBar>

#include <cstdint>
#include <functional>

namespace qw {

// a panel with a drawing event (kept for the forms that call it; painting is the panel's own)
class TQWPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TQWPanel(QWidget* parent = nullptr);
  std::function<void(TQWPanel* Sender)> OnPanelDraw;
};

// a panel that reports when its visibility is about to change (the docking hosts)
class TDockedPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TDockedPanel(QWidget* parent = nullptr);
  // called with the panel before a change of its visibility takes effect
  std::function<void(TDockedPanel* Sender)> onSetUnvisible;
  void setVisible(bool visible) override;
};

// a combo box whose drop-down list is sized to its items
class TQWComboBoxEx : public QComboBox {
  Q_OBJECT
 public:
  explicit TQWComboBoxEx(QWidget* parent = nullptr);
  int32_t GetDropDownCount() const { return maxVisibleItems(); }
  void SetDropDownCount(int32_t Value) { setMaxVisibleItems(Value); }
  // the height of the dropped list: min(items, DropDownCount), at least one,
  // each item height + 4, plus the control's height + 2
  int32_t DroppedListHeight() const;
  void showPopup() override;
};

// a tab bar whose tab images come from an image list
class TQWTabControl : public QTabBar {
  Q_OBJECT
 public:
  explicit TQWTabControl(QWidget* parent = nullptr);
  QList<QIcon> Images;
  // the image of a tab; unassigned: the tab's own index
  std::function<void(TQWTabControl* Sender, int32_t TabIndex, int32_t& ImageIndex)> OnGetImageIndex;
  // puts the images on the tabs anew
  void DrawTabImages();
};

// a check list box with its selection options
class TQWCheckListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TQWCheckListBox(QWidget* parent = nullptr);
  bool GetMultiSelect() const { return fMultiSelect; }
  void SetMultiSelect(bool Value);
  bool GetExtendedSelect() const { return fExtendedSelect; }
  void SetExtendedSelect(bool Value);
  QListWidgetItem* AddItem(const QString& Text, bool Checked = false);
  bool GetChecked(int32_t Index) const;
  void SetChecked(int32_t Index, bool Value);

 private:
  void UpdateSelectionMode();
  bool fMultiSelect = false, fExtendedSelect = true;
};

// Index lies between the item at the top of the visible area and the item at
// its bottom (from the top item on when no item is at the bottom)
bool ListBoxItemVisible(const QListWidget* ListBox, int32_t Index);

}  // namespace qw
