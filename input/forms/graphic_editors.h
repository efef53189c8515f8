#pragma once
// The editors of body images: the list of the model's graphic objects, the
// element list of one graphic object (kind, colours, material) and the kind
// editors of the shape kinds, each a table of the kind record's fields.
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/graphic_element.h"
#include "input/forms/data_list_form.h"

class QButtonGroup;
class QColorDialog;
class QMenu;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace qw {

class TGraphicObject;
class TInpAnimationWindow;
class TPositionForm;
class TQwEdit;

// a standard colour of the colour page (red, green, blue; alpha 1)
struct TStdColor {
  float r, g, b;
};
extern const TStdColor StdColors[14];

struct IParRec;
// standard parametric surface Index (0..11: plane, ellipsoid, ring, torus, cone,
// paraboloid, spring, horn, molecule, sphero-cube, gear, elliptic wheel)
IParRec StandardSurface(int32_t Index);
inline constexpr int32_t StandardSurfaceCount = 12;
// the value and comment text number preset for a new identifier of a standard
// surface; false for other names
bool StandardSurfacePreset(const std::string& Name, double& Value, int32_t& Comment);

// the material item (0 unknown, 1 wood, 2 aluminium, 3 steel, 4 copper) of a density
int32_t MaterialOfDensity(double Density);
// the density of a material item; 0 for the unknown material
double DensityOfMaterial(int32_t Item);

// Prefix followed by the smallest n = 0, 1, ... that the list does not hold
std::string UniqueNameInList(const std::string& Prefix, const std::vector<std::string>& List);

// one field of a kind record: an expression text, a name, an integer, a
// double, a flag or one of a few choices
struct TGeKindField {
  std::string Name;   // the control's object name
  std::string Caption;
  enum TFieldType { ftExpr, ftInt, ftDouble, ftBool, ftName, ftChoice } Type = ftExpr;
  TExpressionType Kind = etConstant;  // of an expression text
  double Min = 0, Max = 0, Step = 1;
  std::vector<std::string> Items;                       // ftChoice
  std::function<std::string*(TGrInpRec*)> Text;        // ftExpr, ftName
  std::function<double(TGrInpRec*)> Get;                // ftInt, ftDouble, ftBool, ftChoice
  std::function<void(TGrInpRec*, double)> Set;
};

class TGrEForm;

// the kind editor of one shape kind; fData is the element whose kind record it edits
class TGeKindForm : public TDataForm {
  Q_OBJECT
 public:
  TGeKindForm(TWizardForm* Wizard, TGrEForm* Owner, int32_t Kind);
  int32_t fKind;
  std::vector<TGeKindField> Fields;
  std::vector<QWidget*> Controls;
  void SetCurrentData(TBasicElement* E) override;
  bool GetCurrentData() override { return true; }
  // parametric surfaces: the standard surfaces offered
  QComboBox* cbStandardGO = nullptr;
  // the record becomes standard surface Index; new names it brings are listed and preset
  void cbStandardGOChange(int Index);
  // parametric surfaces: the closing of the surface's ends
  QGroupBox* gbClosing = nullptr;
  QButtonGroup* rgLids = nullptr;  // the ends at p1 = const (item 0) or at p2 = const (item 1)
  QCheckBox* cbClosed = nullptr;   // both lids and the bottom
  QCheckBox* cbShowLid1 = nullptr;
  QCheckBox* cbShowLid2 = nullptr;
  QCheckBox* cbShowBottom = nullptr;
  void rgLidsClick(int Item);
  void cbClosedClick();
  // the closing group from the record; shown only for a surface of two rows and columns at least
  void ShowClosing();

 private:
  TGrInpRec* Record() const;
  TGrEForm* fGrE;
  void ApplySolidSet();
};

using TSolidTypeSet = uint8_t;  // bits 1 << TSolidType

class TGrEForm : public TDataListForm {
  Q_OBJECT
 public:
  TGrEForm(TWizardForm* Wizard, TDataForm* Owner);
  ~TGrEForm() override;

  QLabel* lbElementType;
  QComboBox* cbGETypeEx;
  QWidget* PanelForStretchKey;
  QCheckBox* chkNotStretch;
  QCheckBox* chkTop;
  QTabWidget* pcGE;
  QWidget* tsParameters;
  QWidget* tsColors;
  QWidget* tsMaterial;
  QComboBox* cbStdColors;
  // the four colours of the material (Tags 1-4: diffuse, specular, emission, ambient)
  std::array<QToolButton*, 4> ColorPanels{};
  QColorDialog* ColorDialogCAC;  // serves every colour panel
  QMenu* puAssignToAll;
  int32_t AssignTag = 0;  // 1-4 a colour, 5 the shininess
  QToolButton* btnAssignColorToAll;
  QWidget* tsPosition;
  TPositionForm* PositionForm = nullptr;
  QWidget* tsExternalNormal;
  QCheckBox* cbInvertedNormal;
  QToolButton* btnExtNormalUpdate;
  QToolButton* btnApplyToAllASC;  // imported surfaces: this position into every surface's data
  void btnApplyToAllASCClick();
  QButtonGroup* rgVisibleSide;
  QCheckBox* chkWired;
  QSpinBox* seLineWidth;
  QCheckBox* chkHide;
  QSpinBox* ScrollBarShininess;
  QRadioButton* rbSolid;
  QRadioButton* rbFlat;
  QRadioButton* rbWired;
  QDoubleSpinBox* ceWidth;
  QDoubleSpinBox* ceSection;
  QComboBox* cbMaterial;
  QDoubleSpinBox* ceDensity;

  TSolidTypeSet FSolidSet = 0;
  bool fGeForBilink = false;
  int32_t fGEType = -1;
  TBasicElement* geOwner = nullptr;
  TGraphicObject* fGrObject = nullptr;

  void SetDataModification(bool Value) override;
  void SetCurrentData(TBasicElement* E) override;
  bool GetCurrentData() override;
  void AfterAdd() override;
  void InitData(TBasicElement* E) override;
  int32_t GetChildType(int32_t i) override;
  void ReplaceData(const TEditList& L) override;

  void SetGEType(int32_t Kind);
  void NameElementByType(TGraphicElement* E);
  void RefreshTabCaptions();
  void SetSolidSet(TSolidTypeSet S);
  void SetGeForBilink(bool B);
  void SetCurrentDensityText();
  // an element picked in the view: one of this list shows in its tab, any other goes to the wizard
  void ShowActiveElement(TBasicElement* E);
  // the view left the whole model: picks come here again
  void DrawModeChanged();
  void cbGETypeChange();
  // the colour dialog on the panel's colour; a confirmed colour becomes the material's
  void PanelColorClick(int32_t Tag);
  // every element of the list takes the colour of the dialog (or the shininess) of AssignTag
  void miAssignToAllClick();
  // every element of the image, and of the images it includes, takes this element's material
  void btnAssignColorToAllClick();
  void ShowColorPanels();
  TGraphicElement* Element() const { return dynamic_cast<TGraphicElement*>(fData); }

 private:
  QPointer<TInpAnimationWindow> fView;  // the wizard's input view
  void Write(const std::function<bool(TGraphicElement*)>& Change, QWidget* Control);
};

class TGOForm : public TDataListForm {
  Q_OBJECT
 public:
  explicit TGOForm(TWizardForm* Wizard);
  TGrEForm* GrEForm = nullptr;
  QTabWidget* pcGO;
  QWidget* TabSheet1;  // the element list
  QWidget* TabSheet2;  // the image's position
  TPositionForm* PositionForm = nullptr;
  QToolButton* btnGoForBilink;
  QToolButton* btnOpen;  // image files (".qwi"); hidden in the standard layout
  QToolButton* btnSave;
  // the elements of an image file join the image after its own elements
  void btnOpenClick();
  // the image, with elements, into an image file
  void btnSaveClick();
  QWidget* tsGOLength;
  TQwEdit* edGOLength;
  TQwEdit* edBottom;
  TQwEdit* edTop;

  void SetCurrentData(TBasicElement* E) override;
  void SetDataModification(bool Value) override;
  void AfterAdd() override;
  void btnDeleteClick(QObject* Sender) override;
  void SetElementTypeByIndex(int32_t Index) override;
  void CreateGEForm();
};

}  // namespace qw
