#pragma once
// The list editors of elements that link two bodies (joints, force elements,
// contacts, special forces): the element type, body 1 and body 2 chosen from
// a picker of the model's bodies or by a pick in the 3D view, the reference
// bodies and the element's graphic object; TbiBdbiPtForm adds the two
// attachment points. Concrete forms set eType before they fill the type list
// and override SetElementType to give the element the data of a type.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/vector3.h"
#include "input/forms/data_list_form.h"
#include "model/custom_object.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;

namespace qw {

class TBiLinkElement;
class TBody;
class TElemListFrm;
class TQW3DPoint;
class TQWComboBoxEx;
class TQwEdit;

// point P of body 1's frame in body 2's frame: carried to the model frame,
// then into body 2's (against the external body it stays as it is)
TVector3 Body1PointInBody2(const TVector3& P, const TBody& B1, const TBody& B2);

// a point picked for an end (1 or 2) of the element
using TSelectionPointEx = std::function<void(TQW3DPoint* Point, int32_t End)>;

class TTwoBodyForm : public TDataListForm {
  Q_OBJECT
 public:
  // Category: the kind of the elements, for the type list
  TTwoBodyForm(TWizardForm* Wizard, TElementType Category, TDataForm* Owner = nullptr);
  ~TTwoBodyForm() override;

  QWidget* PanelForBodies;
  QLabel* lbElementType;
  TQWComboBoxEx* cbElementTypeEx;
  QWidget* PanelForLabel;
  QLabel* lbBody_1;
  QLabel* lbBody_2;
  TQwEdit* ceBody1;  // Tag 0
  TQwEdit* ceBody2;  // Tag 1
  QWidget* PanelForRefBodies;
  QLabel* lbBody3;
  QLabel* lbBody4;
  TQwEdit* ceBodyRef1;  // Tag 4
  TQwEdit* ceBodyRef2;  // Tag 5
  QWidget* PanelForAutodetection;
  QWidget* PanelForGO;
  QLabel* lbElementGO;
  QComboBox* cbElementGO;
  QMenu* puSelectBody;
  QAction* miBody1;  // Tag 1
  QAction* miBody2;  // Tag 2
  QAction* miPoint;  // Tag 3
  QMenu* puToBody;
  QAction* miGoToBody;
  QMenu* puGO;
  QAction* miRemoveGOAssignment;
  QAction* miToGO;
  // the add button's menu of the category's kinds (null for a category
  // without kinds)
  QMenu* puAddKind = nullptr;

  TQW3DPoint* SelectedPoint = nullptr;
  TBody* SelectedBody = nullptr;
  int32_t fElementType = -1;
  TNamedList BodyNameList1, BodyNameList2, BodyRefNameList1, BodyRefNameList2;
  TElemListFrm* BodyList = nullptr;  // the body picker while it is open
  int32_t sBodyIndex = 0;     // Tag of the body edit the picker serves
  bool CanRefBody = true;
  bool MustRefVisible = false;
  TBody* BodyTo = nullptr;
  TElementType eType;

  TBiLinkElement* Element() const;

  void SetCurrentData(TBasicElement* E) override;
  void btnAddClick() override;
  void AfterAdd() override {}
  void SetElementTypeByIndex(int32_t Index) override;

  virtual void cbElementTypeChange();
  virtual void SetElementType(int32_t i);
  // a kind chosen by index as in the kind combo: a negative index adds an
  // element, any other is shown in the combo and its change handler runs
  void ChooseKindByIndex(int32_t Index);
  // the animation window's pick: a point or a body
  virtual void OnSelectPoint(TBasicElement* Obj);
  // the picker's choice (Obj: the chosen entry's object)
  virtual void SelectBody(TBasicElement* Obj, bool& Accepted);
  virtual void RefreshBodyMenu();
  virtual void puPointClick(QAction* Item);
  virtual void SetAutoDetectionVisible(bool B);
  virtual void DropType();
  virtual void SetBody(TBody* Body, int32_t End);
  virtual void cDataModified();

  // the category's elements have kinds, which the add menus offer with the
  // index of the category's kind list as the element-type-by-index operation takes it
  static bool AddsByKind(TElementType Category);
  // a new element of the kind at Index of the category's kind list: added,
  // then given its kind as the wizard's menus give it
  void AddElementOfKind(int32_t Index);

  // opens the picker for the body edit of that Tag
  void ceBody1ButtonClick(int32_t Tag);
  void RemoveGOAssignment();
  void DeleteLists();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void ShowBodies();
  void ShowBodyEdit(TQwEdit* Edit, TBody* Body, int32_t HintText, const std::string& Placeholder);
  std::string FullName(TBody* Body) const;
  void Panel2Resize();
};

class TbiBdbiPtForm : public TTwoBodyForm {
  Q_OBJECT
 public:
  TbiBdbiPtForm(TWizardForm* Wizard, TElementType Category, TDataForm* Owner = nullptr);

  QWidget* PanelForPoints;
  QGroupBox* gbAttachmentPoints;
  QLabel* lbBody1;
  QLabel* lbBody2;
  TQwEdit* edX1;  // Tags 1 to 6
  TQwEdit* edY1;
  TQwEdit* edZ1;
  TQwEdit* edX2;
  TQwEdit* edY2;
  TQwEdit* edZ2;
  QWidget* btnFromImage1;  // Tag 0
  QWidget* btnFromImage2;  // Tag 1

  int32_t fFromImageMode = -1;  // -1 none, 0 point 1, 1 point 2 is picked next
  TSelectionPointEx fonSelectPointEx;
  // the 3D view's point callback: installed while a from-image mode is set,
  // cleared otherwise (the view calls it with the picked point)
  std::function<void(std::function<void(TBasicElement*)> Callback)> OnSetPointCallback;

  void SetCurrentData(TBasicElement* E) override;
  void SetElementType(int32_t i) override;
  void puPointClick(QAction* Item) override;
  void cDataModified() override;
  void edConstExprExit(TQwEdit* Edit) override;

  virtual void RefreshFromImageButtons();
  virtual void PointSelectedFromImage(TBasicElement* Obj);
  virtual void SetFromImageMode(int32_t Mode);
  virtual void SetBodyNames();

  void btnFromImageClick(int32_t Tag);
  TQwEdit* PointEdit(int32_t End, int32_t Axis) const;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // the point becomes the attachment point of an end
  void TakePoint(int32_t End);
};

}  // namespace qw
