#pragma once
// The element tree picker: a borderless drop-down window, opened under an
// edit box, that shows a name tree (model elements, identifiers, subsystems,
// variables) and reports the leaf the user picks by mouse or by keys.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/custom_object.h"

class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace qw {

class TBasicElement;
class TIdentifier;

// frees a name tree with the lists of all its branches and clears the variable
void FreeNameTree(std::unique_ptr<TNamedList>& List);

class TElemListFrm : public QWidget {
  Q_OBJECT
 public:
  explicit TElemListFrm(QWidget* Owner);
  ~TElemListFrm() override;

  QTreeWidget* TreeView1;
  QTimer* Timer;  // the drag's start, 300 ms after the press

  // a leaf was chosen (Sender: the tree); set ShouldClose to close the picker
  std::function<void(QTreeWidget* Sender, bool& ShouldClose)> fOnSelectElement;
  // the picker closes and frees itself: callers clear their reference
  std::function<void(TElemListFrm* Sender)> FOnListFormDestroy;
  std::function<void(QTreeWidget* Sender)> FonDoubleClick;
  bool fFreeOnClose = true;
  bool VariableSelected = false;
  bool ExtSelection = false;
  bool ExpansionProcess = false;
  bool AcceptFromChangeOnly = false;
  bool CanDrag = false;
  bool CloseOnDeactivate = true;
  const TNamedList* fElemList = nullptr;  // the name tree last shown (not owned)

  // the tree of a name list: its first entry is the root, the others its
  // children; the list is the caller's
  void SetElemList(const TNamedList* List);
  // the same with a list that the picker frees once the tree is built
  void SetElemList(std::unique_ptr<TNamedList> List);
  // at a screen point, moved left and up to stay on the primary screen
  void SetPosition(int X, int Y);
  // under a control, at least as wide as it
  void PlaceUnderControl(QWidget* Control);
  // selects the nodes of an object without choosing (null: expands the first node)
  void SelectElement(const TBasicElement* Data);
  void SelectIdentifier(const TIdentifier* Data);
  // the captions from below the root down to the node
  static std::string GetFullName(QTreeWidgetItem* Node, const std::string& Separator);
  // the child indices of the path from below the root to the node
  static std::vector<int32_t> GetIndexArray(QTreeWidgetItem* Node);
  QTreeWidgetItem* SetSelectedByIndexArray(const std::vector<int32_t>& Path);
  void SetSelectedFirstNodeAtLevel(int32_t Level);
  void SetSelectedData() {}

  // the element or identifier of the selected node
  TBasicElement* SelectedElement() const;
  TIdentifier* SelectedIdentifier() const;
  // a node's level: 0 for the root
  static int32_t Level(const QTreeWidgetItem* Node);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  QTreeWidgetItem* fChosenByChange = nullptr;  // the node the press's change just chose
  bool fClosing = false;
  void Build(const TNamedList& List);
  void AddEntries(QTreeWidgetItem* Parent, const TNamedList& List, size_t From);
  // TreeView1Change: a leaf chosen
  void Choose(QTreeWidgetItem* Node);
  void SelectByData(const void* Data);
};

}  // namespace qw
