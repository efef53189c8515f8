#pragma once
// The input window of one model of multibody dynamics: the wizard shell with
// its tabs fixed (object parameters, subsystems, images, bodies, joints, the
// force kinds, connections, coordinates, protocol), each tab paired with its
// editor form and the model's element list; it records and replays undo.
#include <cstdint>
#include <memory>
#include <vector>

#include "input/forms/wizard_form.h"
#include "model/basic_element.h"

class QMenu;

class QDialog;

namespace qw {

class TBody;
class TGraphicElement;
class TIdentifier;
class TModifyItem;
class TQWMBSObject;
class TSubsystem;

class TQWWizardForm : public TWizardForm {
  Q_OBJECT
 public:
  // Creation; AnimationWindow makes the view of the centre (none: a plain viewport)
  explicit TQWWizardForm(QWidget* parent = nullptr, TAnimationWindowClass AnimationWindow = nullptr);

  std::vector<bool> ObjectViewStyle;  // per tab: the animation shows the current element only

  // ---- the tab map ----
  virtual void AddExtraTabs() {}
  virtual int32_t TabIndexOfKind(int32_t Kind) const;
  virtual int32_t KindOfTab(int32_t Tab) const;
  virtual void FillTabTables();
  virtual void BeforeCloseProject() {}
  // the tab kind of an element type
  static int32_t TabByType(TElementType Type);

  // ---- overrides ----
  void SetWizardProject(TQWCustomObject* Obj) override;
  void SetActiveTab(int32_t Tab) override;
  void SetObjectName(const std::string& Name) override;
  int32_t GetImageIndex(int32_t Tab, int32_t Index) override;
  void StartElementDeleting(TBasicElement* Element) override;
  void SetDrawObjectType() override;
  void ShowActiveElement(TBasicElement* Element) override;
  void ObjectDataModified(bool Modified) override;
  void MakeUnDo(int32_t Count, bool Undo) override;
  void AddModifyEvent(TModifyEvent Kind, TBasicElement* Element, QWidget* Control) override;
  void RefreshTree() override;
  bool ModifyIcon(int32_t Index, int32_t Tab) override;
  void FillAddElementMenu(QTreeWidgetItem* Node) override;
  void AddElementMenuItemClick(QAction* Item) override;
  void FillElementMenu() override;
  // adds an element to the category of a tab as its list page's add does
  // (Tag: the kind's index, -1 the page's default)
  void AddElementOfTab(int32_t Tab, int32_t Tag);
  void PasteElement(const std::string& Text, const std::string& Hint) override;
  // the model the shell drags was dropped on the wizard: its elements join
  // this model as one undo step (the shell frees what is left of it)
  void AddFromDrop(TQWMBSObject* Dragged, const std::string& Hint);
  // the shell's keys, then Ctrl+Alt+1, 2 (body pickers) and T (kinds) of a two-body editor
  bool FormKeyDown(QKeyEvent* Key) override;
  // the shell's mouse mode; a drag in selection mode shows the other drawing
  void SetMouseMode(int32_t Mode) override;

  // every body is drawn again (one undo step)
  void ShowAllBodies();
  // the body's visible or wire-frame flag flips (one undo step)
  void ToggleBodyVisible(TBody* Body);
  void ToggleBodyWired(TBody* Body);
  // the tree image of the body's node
  void RefreshBodyState(TBody* Body);
  // a drag step of the view moved the body: the bodies tab re-reads its element
  void OnBodyMove(TBody* Body);
  // the drag ended (its undo step is recorded): the form takes the moved state
  void OnBodyDragEnd(TBody* Body);
  // a graphic element dragged in the view: the images tab's element editor shows it
  void OnGEMove(TGraphicElement* Element);

  // ---- subsystems in windows of their own ----
  // binds the wizard to a copy of the model of Entry, a subsystem of Parent;
  // closing the window may write the copy back (CloseKey, question 654)
  void SetSubsystemProject(TQWMBSObject* Parent, TSubsystem* Entry);
  // Edited takes the place of Ancestor, the model of Entry of Parent, with
  // Ancestor's placement; the links of Parent find their bodies by handle.
  // Returns the replaced model.
  static std::unique_ptr<TQWCustomObject> RestoreSubsystem(TQWMBSObject* Parent, TQWCustomObject* Ancestor,
                                                           TSubsystem* Entry, std::unique_ptr<TQWCustomObject> Edited);

  // ---- identifiers of the subsystems ----
  // the identifier window is bound to the model's identifiers again; with
  // subsystems its "add from subsystem" command opens GetIdentifierFromSubsystem
  void ChangeSubsList();
  // a picker (captioned text 697) of the identifiers of each subsystem's
  // model; a chosen one is copied into this model (SelectIdentifier)
  void GetIdentifierFromSubsystem();
  void SelectIdentifier(TIdentifier* Ident);
  QDialog* IdentListForm = nullptr;  // the picker while it is open

  // the model's scene size changed: the view takes it as its characteristic size
  void ObjectSizeChanged(double Size);

  // the element is shown on its tab (null: tab 0)
  void RefreshElement(TBasicElement* Element);
  TQWMBSObject* Model() const;

 protected:
  bool FormClose() override;

 private:
  // the steps of undo and redo
  void ApplyRecord(TModifyItem* Record, bool Undo, bool Nested);
  void UnDoRestoreElement(TBasicElement* Element, int32_t Index, const std::vector<int32_t>& Codes, bool Select);
  void UnDoRemoveElement(TBasicElement* Element);
  void UnDoSwapElement(TModifyItem* Record);
  // the subsystem entry of the record gets the record's model back; the record keeps the other
  void UnDoSubsystem(TModifyItem* Record);
  // the edited copy goes into the entry of the parent, one undo step of the parent
  void WriteBackSubsystem(TQWMBSObject* Parent, TSubsystem* Entry, int32_t Index);
  // the elements of source join the model (one undo step)
  void PasteModel(TQWMBSObject* source, const std::string& Hint);
  // the identifier records of the model's undo list, replayed
  void UnDoIdentifier(TModifyItem* Record, bool Undo);
  void ElementUsesChanged();
  // a new record ends the list: what could be redone goes
  void DiscardRedo();
  // the identifier window and the current element after an identifier changed
  void IdentifiersChanged();
  bool fDragToggled = false;  // the drag of a component changed the drawing
  // the body under the element menu (null when the node is no body's)
  TBody* BodyAtCursor() const;
  // whether the category of a tab adds elements from the explorer
  bool CategoryAdds(int32_t Tab) const;
  // the add items of a tab's category into Menu (Add: its add item); the item that adds
  QAction* AddCategoryItems(QMenu* Menu, QAction* Add, int32_t Tab);
  void ToggleBody(TBody* Body, bool Wired);
  // the tab (of this wizard) that lists the element, -1 when none
  int32_t TabOfElement(const TBasicElement* Element) const;
};

}  // namespace qw
