#pragma once
// The variables wizard: the window in which the user composes output
// variables of the model open for simulation. A page per kind of quantity,
// the element panel on the left, the page's options, and the container at
// the bottom that holds the variables made; they leave it by drag and drop.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "model/custom_object.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTreeWidget;

namespace qw {

class TBasicElement;
class TCustomVariable;
class TElemListFrm;
class TExprForm;
class TQWListView;
class TQwEdit;
class TQWMBSObject;
class TVariableInfo;
class TVarListForm;

inline constexpr int32_t kVarKinds = 37;
inline constexpr int32_t kMsgWizardCaption = 457;
inline constexpr int32_t kMsgSameBody = 508;
inline constexpr int32_t kMsgUserIndex = 509;
inline constexpr int32_t kMsgStdIdentHint = 191;
inline constexpr int32_t kMsgStdCommentHint = 190;
inline constexpr int32_t kMsgNoBody = 203;
inline constexpr int32_t kMsgNoSimulationModel = 426;
inline constexpr int32_t kMsgNoBodyChecked = 162;
inline constexpr int32_t kMsgNoForceKind = 163;
inline constexpr int32_t kMsgContactBodies = 192;
inline constexpr int32_t kMsgExternalBody = 1642;
inline constexpr int32_t kMsgExtInterfaces = 1482;
inline constexpr int32_t kMsgExtInputs = 1483;
inline constexpr int32_t kMsgExtOutputs = 1484;
// the second body that stands for all partners of a contact body
inline constexpr int32_t kExternalBody = 1000000;

class TVChoiceFrm : public QWidget {
  Q_OBJECT
 public:
  explicit TVChoiceFrm(QWidget* parent = nullptr);
  ~TVChoiceFrm() override;

  QTabWidget* pcData = nullptr;
  QWidget *tsCoord = nullptr, *tsReactions = nullptr, *tsUvars = nullptr, *tsExpression = nullptr,
          *tsBFrc = nullptr, *tsRelAngularVar = nullptr, *tsRelLinVar = nullptr, *tsJFrc = nullptr,
          *tsSolverVariable = nullptr, *tsAFrc = nullptr, *tsLFrc = nullptr, *tsIdentifiers = nullptr,
          *tsGearing = nullptr, *tsContactForce = nullptr, *tsVectorBlocks = nullptr, *pcSensors = nullptr,
          *tsBearing = nullptr, *tsSTrq = nullptr, *tsVariables = nullptr, *tsExternalLibraries = nullptr;
  // the sub-pages of the user page (4 variables, 18 vectors) and of the contact page (16 bodies, 17 single forces)
  QTabWidget *pcUserVars = nullptr, *pcCFRC = nullptr;
  QWidget *tsUserVars = nullptr, *tsUserVectors = nullptr, *tsBodyContact = nullptr, *tsCSingleFrc = nullptr;
  QWidget* PanelForList = nullptr;
  QWidget* ExprPanel = nullptr;
  QStatusBar* ExprStatusBar = nullptr;
  TQwEdit *VIdentEdit = nullptr, *CommentEdit = nullptr;
  QPushButton *AddBtn = nullptr, *AddStdBtn = nullptr;
  TQWListView* Container = nullptr;
  QAction *miDelete = nullptr, *miClear = nullptr, *miSelectAll = nullptr;
  // element edits of the pages
  QLineEdit *edCoorVars = nullptr, *edReacVars = nullptr, *edBfrcVars = nullptr, *edAngVars = nullptr,
            *edLinVars = nullptr, *edJFrc = nullptr, *edAfrcVars = nullptr, *edLFrcVars = nullptr,
            *edIdentVars = nullptr, *edGearVars = nullptr, *edCBodyVars = nullptr, *edCSingleVars = nullptr,
            *edVectorName = nullptr, *edSensorName = nullptr, *EdBearingName = nullptr, *edSTrqVars = nullptr,
            *edVariables = nullptr, *edExtLibInOut = nullptr;
  // the sensor's body and point, the special force's kind
  QLineEdit *edSensorBody = nullptr, *edSensorX = nullptr, *edSensorY = nullptr, *edSensorZ = nullptr,
            *edSFrcType = nullptr;
  QGroupBox *grLfrcType = nullptr, *RGLFrc1 = nullptr, *gbSFrcLocalType = nullptr, *rgSFRCType = nullptr,
            *rgSfrcComponent = nullptr, *rgContactVariable = nullptr, *rgCForceActsOn = nullptr,
            *rgCFrcComponent = nullptr, *rgCSingleFrcType = nullptr, *rgCFrcType = nullptr,
            *rgAllFrcActOn = nullptr, *RadioGroup1 = nullptr;
  QComboBox* cbCFrcIndex = nullptr;
  QWidget *panelCFrcSingleData = nullptr, *lbCFrcActsOnBody = nullptr, *lbCFrcIndex = nullptr;
  QCheckBox *chkApplied = nullptr, *chkReaction = nullptr, *chkInertia = nullptr;
  // the body check list of the all-forces page
  QTreeWidget* BodyListForm = nullptr;
  QSpinBox* seUserVars = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QGroupBox* gbBody2 = nullptr;
  // body edits: their button opens the body picker
  TQwEdit *RBdRefEdit = nullptr, *ceFrcBDRef = nullptr, *AngVBdRefEdit = nullptr, *AngVBd2Edit = nullptr,
          *RLinBdRefEdit = nullptr, *RLinBd2Edit = nullptr, *ceJFrcBdRef = nullptr, *AFrcBdRefEdit = nullptr,
          *LFrcBdRefEdit = nullptr, *ceGearBDRef = nullptr, *edSensorSC = nullptr, *ceSTrqBDRef = nullptr,
          *ceContBody2 = nullptr, *ceCFrcBodyRef = nullptr;
  QLineEdit *RxCalcEdit = nullptr, *RyCalcEdit = nullptr, *RzCalcEdit = nullptr, *R2xCalcEdit = nullptr,
            *R2yCalcEdit = nullptr, *R2zCalcEdit = nullptr;
  TExprForm* ExprForm = nullptr;

  std::array<std::unique_ptr<TVariableInfo>, kVarKinds> VarInfoArray;
  std::array<TBasicElement*, kVarKinds> ActiveElement{};
  std::array<QComboBox*, kVarKinds> cbActsOnArray{};
  int32_t fActiveVarType = 11;
  std::string fElementName;
  TElemListFrm* MainElemListForm = nullptr;
  QPointer<TElemListFrm> ElemListForm;  // the body picker while it is open
  int32_t ElemIndex = -2, SubsIndex = 0;
  bool CanDestroy = true;
  QLineEdit* edElement = nullptr;
  TBasicElement* CurrentElement = nullptr;

  // the variable of the page in front, with the texts of the two edits; false when refused
  bool AddBtnClick();
  // the standard texts into the edits, then AddBtnClick
  bool AddStdBtnClick();
  // the variables of the container, in order (owned by the container's items)
  std::vector<TCustomVariable*> Variables() const;
  // the body picker under a body edit; the result goes to the number and subsystem fields
  void PickBody(TQwEdit* Edit, int32_t* Number, int32_t* Subs);

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TVariableInfo& Page() { return *VarInfoArray[static_cast<size_t>(fActiveVarType)]; }
  void pcDataChange();
  // the edits not typed by the user show the page's standard identifier and comment
  void FollowStandardTexts();
  void RefreshElementList();
  void ElementSelected();
  bool InitPageElement(int32_t Kind, TElementType ElKind, QLineEdit* Edit);
  // a page with its read-only element edit
  QWidget* ElementPage(QWidget* Parent, const char* Name, const QString& Title, int32_t Tag, const char* EditName,
                       QLineEdit*& Edit);
  void ShowSpecialForceKind();
  void ShowSensor();
  void ContactChosen();
  void SetRadioItems(QGroupBox* Group, const QStringList& Items, int32_t Visible);
  void BuildCoordinateTree(TNamedList& List);
  void BuildContactBodyList(TNamedList& List);
  void BuildExtLibraryTree(TNamedList& List);
  void pcSubPageChange();
  QWidget* NewPage(const char* Name, const QString& Title, int32_t Tag, QTabWidget* Tabs = nullptr);
  // a radio group writing one integer field of a kind's descriptor
  QGroupBox* Radio(QWidget* page, const char* Name, const QStringList& Items, int32_t Kind, int32_t TVariableInfo::*Field,
                   int32_t Offset = 0);
  TQwEdit* BodyEdit(QWidget* page, const char* Name, int32_t Kind, int32_t TVariableInfo::*Number,
                    int32_t TVariableInfo::*Subs);
  QComboBox* ActsOn(QWidget* page, const char* Name, int32_t Kind);
  QLineEdit* PointEdit(QWidget* page, const char* Name, int32_t Kind, bool Second, int32_t Axis);
  void DeleteSelected();
  void ClearContainer();
  // a drag of the container: with Alt held at its start the dragged items are moved, not copied
  void ContainerStartDrag();
  void ContainerEndDrag();
  bool AltIsDown = false, DeleteDraggedItems = false;
  std::vector<std::unique_ptr<TCustomVariable>> fMovedAway;

  TQWMBSObject* fModel = nullptr;
  // the standard texts the identifier and comment edits were given last
  QString fShownIdent, fShownComment;
  std::unique_ptr<TNamedList> MainElemList;
  std::unique_ptr<TNamedList> BodyPickList;
  std::vector<TBasicElement*> fContactBodies;  // the bodies of the contact-body list, in order
};

// Opens a new variables wizard on the model opened for simulation, as a
// window of its own owned by Owner, listed among the open windows while it
// lives; it frees itself when closed. With no model opened for simulation
// it says so (an information box) and opens nothing: null.
TVChoiceFrm* ShowVariableChoiceWindow(QWidget* Owner);
// Opens a variable list window on a new plain list that it owns, as a window
// of its own owned by Owner and listed among the open windows while it lives.
TVarListForm* ShowVariableListWindow(QWidget* Owner);
// Opens the description file of a run that the user picks (".tgr", in the
// folder of the current model) in a read-only variable list window of its own,
// owned by Owner and listed among the open windows; null when none is picked.
TVarListForm* ShowRunDescriptionWindow(QWidget* Owner);

}  // namespace qw
