#pragma once
// The larger kind editors of image elements: the polygon (a vertex table and
// a face list), the imported triangle surface, the profiled element (a
// section swept along an axis line) and the element that includes another
// image of the model.
#include <cstdint>
#include <string>
#include <vector>

#include <QPointer>

#include "input/forms/data_form.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QButtonGroup;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QWidget;

namespace qw {

class TGrEForm;
class TGraphicElement;
class TGraphicObject;
class TQwEdit;
struct IPolyRec;
struct IASCRec;
struct IprfRec;
struct IGORec;

// the comma-separated pieces of Text, as they are (none for an empty text)
std::vector<std::string> SplitCommaList(const std::string& Text);
std::string JoinCommaList(const std::vector<std::string>& List);
// the pieces of a face caption that are vertex numbers 1..VertexCount, joined
// again; Dropped tells whether any piece was left out
std::string CleanFaceCaption(const std::string& Caption, int32_t VertexCount, bool& Dropped);
// a face caption after vertex N is deleted: N leaves, numbers above N drop by one
std::string FaceCaptionWithoutVertex(const std::string& Caption, int32_t N);

// Replaces included-image elements of Image by copies of the elements of the
// images they include, each placed by its element's position (translation
// p_e + R_e p_c, rotation R_e R_c). Only: that element, its copies at its
// place; null: every included-image element, all copies appended at the end.
// False when nothing was replaced.
bool ResolveIncludedImages(TGraphicObject& Image, TGraphicElement* Only);

// kind 0: polygon or polyhedron
class TPolyForm : public TDataForm {
  Q_OBJECT
 public:
  TPolyForm(TWizardForm* Wizard, TGrEForm* Owner);
  ~TPolyForm() override;
  QWidget* PanelVertices;
  QTableWidget* StringGrid;  // vertex number, x, y, z; hidden without vertices
  QLabel* NoVertices;
  QToolButton* btnAdd;
  QToolButton* btnDelete;
  QToolButton* btnCopyPoint;
  QWidget* PanelFaces;       // only for fewer than 50 faces
  QListWidget* ListView;     // one item a face: its vertex numbers, checked when filled
  QToolButton* btnPolyAdd;
  QToolButton* btnPolyDelete;
  QToolButton* btnConvert;

  void SetCurrentData(TBasicElement* E) override;
  void ApplyConstSTringGridData(QTableWidget* Grid) override;
  void DeletePoint(int32_t N);
  void btnAddPointClick();
  void btnCopyPointClick();
  void btnDeletePointClick();
  void btnPolyAddClick();
  void btnPolyDeleteClick();
  void btnConvertClick();
  void ListViewEdited(QListWidgetItem* Item);
  // a vertex picked in the 3D view selects its row
  void OnSelectPoint(TBasicElement* P);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  IPolyRec* Record() const;
  int32_t GridVertexCount() const;
  int32_t AddGridRow();
  void WriteBack();
  TGrEForm* fGrE;
  bool fFilling = false;
};

// kind 13: a triangle surface imported from a mesh file
class TASCForm : public TDataForm {
  Q_OBJECT
 public:
  TASCForm(TWizardForm* Wizard, TGrEForm* Owner);
  ~TASCForm() override;
  QTableWidget* PointGrid;  // header row, then vertex number and x, y, z
  QTableWidget* FaceGrid;   // triangle number and its three vertex numbers
  QSpinBox* seSmoothAngle;
  QCheckBox* chkVerticesVisible;  // the vertex marks of the input view
  QWidget* PanelForComputeEdges;
  QCheckBox* chkComputeEdges;
  QButtonGroup* RadioGroup1;  // mirror in x, y or z
  QWidget* tsEdges;
  QListWidget* cbEdges;
  QMenu* ppmEdges;

  void SetCurrentData(TBasicElement* E) override;
  void SpinEditChanged(QAbstractSpinBox* Spin) override;
  void chkComputeEdgesClick();
  void RadioGroup1Click(int Item);
  void SetEdgesChecked();
  void SetAllEdges(bool Visible);
  // a vertex picked in the 3D view selects its row
  void OnSelectPoint(TBasicElement* P);

 private:
  IASCRec* Record() const;
  void Rebuild();
  TGrEForm* fGrE;
  bool fFilling = false;
};

// kind 7: a plane section swept along an axis line
class TProfileForm : public TDataForm {
  Q_OBJECT
 public:
  TProfileForm(TWizardForm* Wizard, TGrEForm* Owner);
  QButtonGroup* rgProfType;  // circle, 2D curve, 3D spline, formula
  QDoubleSpinBox* seProfScaleX;
  QDoubleSpinBox* seProfScaleY;
  QSpinBox* seProfDiscret;
  QCheckBox* chkLids;
  QLineEdit* ceDataEdit;  // what the section is, read only
  QToolButton* btnEditSection;
  QGroupBox* gbExpression;
  TQwEdit* edXp;
  TQwEdit* edYp;
  QDoubleSpinBox* sePMin;
  QDoubleSpinBox* sePMax;
  QComboBox* cbAxisType;  // straight line, circle, 2D curve, formula, 3D curve
  QLabel* LabelseAxisScaleX;
  QDoubleSpinBox* seAxisScaleX;
  QLabel* LabelseAxisScaleY;
  QDoubleSpinBox* seAxisScaleY;
  QSpinBox* seAxisDiscret;
  QLineEdit* ceAxisEdit;
  QToolButton* btnEditAxis;
  QCheckBox* chkReverse;
  QGroupBox* gbParamAxis;
  TQwEdit* edAXp;
  TQwEdit* edAYp;
  TQwEdit* edAZp;
  QDoubleSpinBox* seAPmin;
  QDoubleSpinBox* seAPmax;
  QGroupBox* gbCurve3D;
  QComboBox* cbCurveList;

  void SetCurrentData(TBasicElement* E) override;
  void SpinEditChanged(QAbstractSpinBox* Spin) override;
  void RefreshControls();
  void cbCurveListChange(int Index);
  void chkReverseClick();
  // point curves in the curve window; a formula: its first expression takes the focus
  void EditSection();
  void EditAxis();

 private:
  IprfRec* Record() const;
  TGrEForm* fGrE;
  bool fFilling = false;
};

// kind 12: another image of the model in this element's place
class TGeGoForm : public TDataForm {
  Q_OBJECT
 public:
  TGeGoForm(TWizardForm* Wizard, TGrEForm* Owner);
  ~TGeGoForm() override;
  QComboBox* cbgo;  // the images listed before the owning one
  QToolButton* btnToGo;
  QToolButton* btnInclude;
  QMenu* puInclude;
  QAction* miCurrent;
  QAction* miAll;

  void SetCurrentData(TBasicElement* E) override;
  void cbgoChange(int Index);
  void btnToGoClick();
  // Tag 0: this element; 1: every included-image element of the image
  void miAllClick(int Tag);

 private:
  IGORec* Record() const;
  TGrEForm* fGrE;
  QPointer<QTabWidget> fPages;  // the element list's pages, whose material page this form hides
  QPointer<QWidget> fMaterial;
};

}  // namespace qw
