/*
 * Builds the editor panels for four kinds of graphic element: polygon, imported surface, profiled
 * element and included image. A panel loads its element in SetCurrentData, its handlers write the
 * user's changes into the record found by Record(), and SetDataModification reports them. Loading
 * sets widgets through the same signals that user edits raise, so the fFilling and NewDataInit
 * flags are held meanwhile and the handlers return early. The polygon panel treats its widgets as
 * the master copy and compares them with the record in WriteBack, while the other panels write
 * individual fields. ResolveIncludedImages replaces inclusion elements by placed copies of what
 * they include, and the included-image panel runs it from a timer because it removes the element
 * on show.
 */
#include "input/forms/graphic_kind_forms.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "cad/curves.h"
#include "foundation/contours/continuum_list.h"
#include "results/forms/continuum_views.h"
#include "results/forms/curve_editor.h"
#include "foundation/contours/contour.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "input/forms/form_util.h"
#include "input/forms/graphic_editors.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/wizard_form.h"
#include "model/bodies/points.h"
#include "model/custom_object.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace kindforms {

// message texts of these forms
constexpr int32_t kMsgBadVertexNumber = 682, kMsgNone = 722, kMsgExpression = 130, kMsgAxisLength = 586,
                  kMsgAxisScale = 587, kMsgAxisPoints = 746, kMsgProfilePoints = 747;
// kMsgSectionKinds and kMsgAxisKinds are the first of a run of texts: the profile form adds 0 to 3
// to the former (3524 to 3527) and 0 to 4 to the latter (3529 to 3533), so these numbers must stay
// consecutive and in the order of the kinds.
constexpr int32_t kMsgVertices = 3507, kMsgFaces = 3508, kMsgAddVertex = 3509, kMsgDeleteVertex = 3510,
                  kMsgCopyVertex = 3511, kMsgAddFace = 3512, kMsgDeleteFace = 3513, kMsgInvertFace = 3514,
                  kMsgNoVertices = 3515, kMsgSmoothing = 3516, kMsgComputeEdges = 3517, kMsgMirror = 3518,
                  kMsgEdges = 3519, kMsgShowAllEdges = 3520, kMsgHideAllEdges = 3521, kMsgSection = 3522,
                  kMsgAxisLine = 3523, kMsgSectionKinds = 3524, kMsgAxisKinds = 3529, kMsgScaleX = 3534,
                  kMsgScaleY = 3535, kMsgPoints = 3536, kMsgLids = 3537, kMsgReverse = 3538, kMsgPMin = 3539,
                  kMsgPMax = 3540, kMsgIncludedImage = 3541, kMsgGoToImage = 3542, kMsgInclude = 3543,
                  kMsgIncludeThis = 3544, kMsgIncludeAll = 3545, kMsgCurve = 3546;

// the face panel is offered only below this many faces
constexpr int32_t kMaxListedFaces = 50;

QToolButton* Button(QWidget* parent, const char* name, int32_t text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(ResQ(text));
  return b;
}

// A cell that never received an item has a null item in Qt; it reads as an empty text here, so
// callers need no check of their own.
std::string CellText(const QTableWidget* g, int row, int col) {
  const QTableWidgetItem* it = g->item(row, col);
  return it ? it->text().toStdString() : std::string();
}

// The table takes ownership of the new item, and an item already in that cell is replaced along
// with its flags. A cell must therefore be given its editable state again on every call.
void SetCell(QTableWidget* g, int row, int col, const std::string& text, bool editable = true) {
  auto* it = new QTableWidgetItem(QStr(text));
  if (!editable) it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  g->setItem(row, col, it);
}

// Gives the vertex numbers as a list such as "1,2,3". The loop is bounded both by Count and by the
// stored indices, so a record where the two disagree cannot be read past its end.
std::string FaceCaption(const IPolyFace& f) {
  std::vector<std::string> pieces;
  for (int32_t k = 0; k < f.Count && k < static_cast<int32_t>(f.Indices.size()); ++k)
    pieces.push_back(std::to_string(f.Indices[static_cast<size_t>(k)]));
  return JoinCommaList(pieces);
}

// Accepts a whole number with blanks around it and nothing else: " 12 " gives 12, while "12a"
// fails because the conversion stops at position 2 of 3. On failure v keeps its old value.
bool IsInteger(const std::string& s, int32_t& v) {
  const std::string t = Trim(s);
  if (t.empty()) return false;
  size_t at = 0;
  try {
    const long long x = std::stoll(t, &at);
    // The text is read as a 64-bit number first, so that a value beyond 32 bits can be rejected
    // here instead of being cut down by the cast below.
    if (at != t.size() || x < INT32_MIN || x > INT32_MAX) return false;
    v = static_cast<int32_t>(x);
    return true;
  } catch (...) {
    // std::stoll throws both for a text without digits and for a number beyond 64 bits; either one
    // simply counts as no integer.
    return false;
  }
}

// R p + shift
TVector3 PlacedBy(const TMatrix3& R, const TVector3& p, const TVector3& shift) {
  TVector3 r;
  Mat3MulVec(R, p, false, r);
  return {r.x + shift.x, r.y + shift.y, r.z + shift.z};
}

QDoubleSpinBox* DoubleSpin(QWidget* parent, const char* name, double lo, double hi, double step) {
  auto* s = new QDoubleSpinBox(parent);
  s->setObjectName(name);
  s->setRange(lo, hi);
  s->setSingleStep(step);
  // The spin box rounds to four decimals, so a value read back from it can differ from the one
  // that was set: 0.12345678 comes back as 0.1235.
  s->setDecimals(4);
  // With tracking off, valueChanged waits until typing is finished. Entering 125 then causes one
  // change, not a separate one for 1, 12 and 125, each of which would run the handlers.
  s->setKeyboardTracking(false);
  return s;
}

QSpinBox* IntSpin(QWidget* parent, const char* name, int lo, int hi, int step) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(lo, hi);
  s->setSingleStep(step);
  s->setKeyboardTracking(false);
  return s;
}

}  // namespace kindforms

using namespace kindforms;

// Keeps empty pieces between and after commas: "1,,3" gives three pieces and "1," gives two. Only
// a wholly empty text gives an empty list, and WriteBack relies on that to recognise a face
// without vertices.
std::vector<std::string> SplitCommaList(const std::string& Text) {
  std::vector<std::string> out;
  if (Text.empty()) return out;
  size_t from = 0;
  for (;;) {
    const size_t c = Text.find(',', from);
    out.push_back(Text.substr(from, c == std::string::npos ? std::string::npos : c - from));
    if (c == std::string::npos) break;
    from = c + 1;
  }
  return out;
}

std::string JoinCommaList(const std::vector<std::string>& List) {
  std::string s;
  for (size_t i = 0; i < List.size(); ++i) s += (i ? "," : "") + List[i];
  return s;
}

// Keeps the pieces that are whole numbers from 1 to VertexCount and rewrites them in plain form.
// With 8 vertices, "1, 9,x,03" becomes "1,3" and Dropped is set because of 9 and x. Order and
// repeated numbers are left as typed.
std::string CleanFaceCaption(const std::string& Caption, int32_t VertexCount, bool& Dropped) {
  Dropped = false;
  std::vector<std::string> kept;
  for (const std::string& p : SplitCommaList(Caption)) {
    int32_t v = 0;
    if (IsInteger(p, v) && v >= 1 && v <= VertexCount)
      kept.push_back(std::to_string(v));
    else
      Dropped = true;
  }
  return JoinCommaList(kept);
}

// Adapts a face to the removal of vertex N: its number goes and higher numbers move down by one,
// since the vertices behind it do the same. With N = 2, "1,2,3,4" becomes "1,2,3", where the new 2
// and 3 are the old 3 and 4.
std::string FaceCaptionWithoutVertex(const std::string& Caption, int32_t N) {
  std::vector<std::string> kept;
  for (const std::string& p : SplitCommaList(Caption)) {
    int32_t v = 0;
    if (!IsInteger(p, v)) {
      // A piece that is no number cannot refer to a vertex, so it passes through unchanged instead
      // of being lost.
      kept.push_back(p);
      continue;
    }
    if (v == N) continue;
    kept.push_back(std::to_string(v > N ? v - 1 : v));
  }
  return JoinCommaList(kept);
}

// Replaces inclusion elements by copies of the elements they include. With Only set, just that
// element is replaced, at its own place in the list; with null, every inclusion of the image is
// replaced and the copies go to the end. Returns false when nothing was replaced, and the list is
// then unchanged.
bool ResolveIncludedImages(TGraphicObject& Image, TGraphicElement* Only) {
  // Fetches copies of the referenced image's elements and moves them from that image's frame into
  // the frame of Image. An element with no image chosen, or whose reference leads to no object,
  // yields an empty list.
  auto composed = [](TGraphicElement* e) {
    std::vector<std::unique_ptr<TGraphicElement>> out;
    auto* r = e ? e->Inp<IGORec>() : nullptr;
    TGraphicObject* go = r && r->igo >= 0 ? e->ReferencedObject() : nullptr;
    if (!go) return out;
    out = go->GetCopyIncuded();
    // The position is refreshed before its orientation and shift are read, since both go into the
    // placement of every copy.
    e->ElementPosition->Refresh();
    const TMatrix3 Re = e->ElementPosition->GetOrientation();
    const TVector3 pe = e->ElementPosition->GetPosition();
    for (auto& c : out) {
      TSymbolicPosition& pos = *c->ElementPosition;
      // The inclusion's own placement is applied on top of the copy's. If the inclusion is a half
      // turn about z with shift (10,0,0), a copy at (1,2,3) turns to (-1,-2,3) and ends at
      // (9,-2,3).
      const TVector3 p = PlacedBy(Re, pos.GetPosition(), pe);
      TMatrix3 R;
      // Both the new position and the new orientation are worked out from the old values before
      // either is stored. The inclusion's matrix stands on the left because the copy's own turn is
      // applied first.
      Mat3Mul(Re, pos.GetOrientation(), R);
      pos.SetPosition(p);
      pos.SetOrientation(R);
    }
    return out;
  };
  if (Only) {
    // The lookup comes before anything reads Only, so an element that has left the list in the
    // meantime ends the call with false.
    const int32_t at = Image.GEList.IndexOf(Only);
    if (at < 0) return false;
    // The copies must be made before the element is deleted below, because its reference and its
    // placement are read for them.
    auto copies = composed(Only);
    // Empty copies alone are no failure. An inclusion with a chosen image that yields no elements
    // is still removed, while one with no image chosen (igo below 0) stays in the list.
    if (copies.empty() && !(Only->Inp<IGORec>() && Only->Inp<IGORec>()->igo >= 0)) return false;
    Image.GEList.Delete(at);
    // The copies take over the freed place in order. An inclusion at index 2 with three copies
    // leaves them at 2, 3 and 4, and the elements behind it keep their sequence.
    int32_t k = at;
    for (auto& c : copies) {
      // A copy still comes from the other image, so its owner is set to this one before it joins
      // the list, and it is marked modified because its placement has changed.
      c->FGrObjectOwner = &Image;
      c->SetModified(true);
      Image.GEList.Insert(k++, std::move(c));
    }
    return true;
  }
  // Copies and inclusions are gathered first and the list is changed only after the loop; removing
  // or adding inside it would shift the indices being walked.
  std::vector<std::unique_ptr<TGraphicElement>> all;
  std::vector<TGraphicElement*> included;
  for (int32_t i = 0; i < Image.GEList.Count(); ++i) {
    TGraphicElement* e = Image.GEList[i];
    if (!e || e->GetGrElementType() != ge::GO) continue;
    included.push_back(e);
    for (auto& c : composed(e)) all.push_back(std::move(c));
  }
  if (included.empty()) return false;
  // In this mode an inclusion without a chosen image is removed as well, although it contributes
  // no copies.
  for (TGraphicElement* e : included) Image.GEList.Remove(e);
  for (auto& c : all) {
    c->FGrObjectOwner = &Image;
    c->SetModified(true);
    Image.GEList.Add(std::move(c));
  }
  return true;
}

// ================================================================ polygon

namespace kindforms {
// the polygon form's handler of picked points, known again by its form
struct TPolyPick {
  // A named function object, not a lambda, because std::function::target needs a type it can name.
  // That lets the destructor find out whether the view's handler still belongs to this very form.
  TPolyForm* Form;
  void operator()(TBasicElement* P) const { Form->OnSelectPoint(P); }
};
// the same for the imported surface's form
struct TASCPick {
  TASCForm* Form;
  void operator()(TBasicElement* P) const { Form->OnSelectPoint(P); }
};
}  // namespace kindforms

// Builds the vertex grid and the face list and connects the buttons. No data is read here: the
// widgets stay without an element until SetCurrentData.
TPolyForm::TPolyForm(TWizardForm* Wizard, TGrEForm* Owner) : TDataForm(Wizard, Owner), fGrE(Owner) {
  OwnerForm = Owner;
  setObjectName("PolyForm");
  PanelData->setObjectName("PolyFormPanel");
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(2, 2, 2, 2);

  PanelVertices = new QWidget(PanelData);
  PanelVertices->setObjectName("PanelVertices");
  auto* vl = new QVBoxLayout(PanelVertices);
  vl->setContentsMargins(0, 0, 0, 0);
  auto* vb = new QHBoxLayout;
  vb->addWidget(new QLabel(ResQ(kMsgVertices), PanelVertices));
  btnAdd = Button(PanelVertices, "btnAdd", kMsgAddVertex);
  btnCopyPoint = Button(PanelVertices, "btnCopyPoint", kMsgCopyVertex);
  btnDelete = Button(PanelVertices, "btnDelete", kMsgDeleteVertex);
  vb->addWidget(btnAdd);
  vb->addWidget(btnCopyPoint);
  vb->addWidget(btnDelete);
  vb->addStretch(1);
  vl->addLayout(vb);
  StringGrid = new QTableWidget(1, 4, PanelVertices);
  StringGrid->setObjectName("StringGrid");
  StringGrid->setHorizontalHeaderLabels({"N", "X", "Y", "Z"});
  StringGrid->verticalHeader()->hide();
  // Columns 1 to 3 hold coordinates, which are expressions and not just plain numbers. Column 0 is
  // the running vertex number and takes no expression type. The settings are in place before the
  // grid is bound.
  ModifiedCell.NumericCols.set(1);
  ModifiedCell.NumericCols.set(2);
  ModifiedCell.NumericCols.set(3);
  ModifiedCell.ExprTypes = {etExprNoType, etAdvancedConst, etAdvancedConst, etAdvancedConst};
  BindConstStringGrid(StringGrid, 0);
  StringGrid->installEventFilter(this);
  vl->addWidget(StringGrid, 1);
  NoVertices = new QLabel(ResQ(kMsgNoVertices), PanelVertices);
  NoVertices->setObjectName("NoVertices");
  NoVertices->setAlignment(Qt::AlignCenter);
  vl->addWidget(NoVertices);
  outer->addWidget(PanelVertices, 2);

  PanelFaces = new QWidget(PanelData);
  PanelFaces->setObjectName("PanelFaces");
  auto* fl = new QVBoxLayout(PanelFaces);
  fl->setContentsMargins(0, 0, 0, 0);
  auto* fb = new QHBoxLayout;
  fb->addWidget(new QLabel(ResQ(kMsgFaces), PanelFaces));
  btnPolyAdd = Button(PanelFaces, "btnPolyAdd", kMsgAddFace);
  btnPolyDelete = Button(PanelFaces, "btnPolyDelete", kMsgDeleteFace);
  btnConvert = Button(PanelFaces, "btnConvert", kMsgInvertFace);
  fb->addWidget(btnPolyAdd);
  fb->addWidget(btnPolyDelete);
  fb->addWidget(btnConvert);
  fb->addStretch(1);
  fl->addLayout(fb);
  ListView = new QListWidget(PanelFaces);
  ListView->setObjectName("ListView");
  ListView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
  ListView->installEventFilter(this);
  fl->addWidget(ListView, 1);
  outer->addWidget(PanelFaces, 1);

  connect(btnAdd, &QToolButton::clicked, this, [this] { btnAddPointClick(); });
  connect(btnCopyPoint, &QToolButton::clicked, this, [this] { btnCopyPointClick(); });
  connect(btnDelete, &QToolButton::clicked, this, [this] { btnDeletePointClick(); });
  connect(btnPolyAdd, &QToolButton::clicked, this, [this] { btnPolyAddClick(); });
  connect(btnPolyDelete, &QToolButton::clicked, this, [this] { btnPolyDeleteClick(); });
  connect(btnConvert, &QToolButton::clicked, this, [this] { btnConvertClick(); });
  // itemChanged fires for a new text, for a toggled check mark and for changes made by the
  // program, so every function here that alters the list holds fFilling while doing so.
  connect(ListView, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) { ListViewEdited(it); });
}

TPolyForm::~TPolyForm() {
  // From here on WriteBack and ListViewEdited return at once, so a late signal cannot write into
  // the record.
  fDestroying = true;
  // the view's point picking is given back when it is still this form's
  if (TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr)
    if (const auto* pick = w->OnSelectPoint.target<TPolyPick>(); pick && pick->Form == this) w->OnSelectPoint = nullptr;
}

// Selects the grid row of a vertex picked in the view. Points are compared by address, and row i
// stands for Points[i]; a point that is not one of this polygon's vertices changes nothing.
void TPolyForm::OnSelectPoint(TBasicElement* P) {
  IPolyRec* r = Record();
  if (!r || !P) return;
  for (int32_t i = 0; i < r->Points.Count() && i < StringGrid->rowCount(); ++i) {
    if (r->Points[i] != P) continue;
    // The first page is brought to the front before the visibility test, because the grid can take
    // the focus only once its page is showing.
    fGrE->pcGE->setCurrentIndex(0);
    if (StringGrid->isVisible()) StringGrid->setFocus();
    StringGrid->setCurrentCell(i, 1);
    return;
  }
}

// Gives the polygon record of the current element, or null when there is no element or it is of
// another kind. The handlers test this before touching any data.
IPolyRec* TPolyForm::Record() const {
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  return e && e->GetGrElementType() == ge::POLYGON ? e->Inp<IPolyRec>() : nullptr;
}

// A hidden grid means no vertices, since the table keeps one placeholder row even then. isHidden
// is the right test: it tells only whether the grid itself was hidden, whereas isVisible would
// also be false on a page that is not in front and make WriteBack see zero vertices.
int32_t TPolyForm::GridVertexCount() const { return StringGrid->isHidden() ? 0 : StringGrid->rowCount(); }

// Fills grid and list from the record. For a polygon without vertices one blank row is kept and
// hidden, and a label takes the grid's place; AddGridRow later turns that row into vertex 1.
void TPolyForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  IPolyRec* r = Record();
  if (!r) return;
  const forms::TFlagGuard filling(fFilling);
  const forms::TFlagGuard quiet(NewDataInit);
  const int32_t n = r->Points.Count();
  StringGrid->setRowCount(std::max(n, 1));
  for (int32_t i = 0; i < n; ++i) {
    SetCell(StringGrid, i, 0, std::to_string(i + 1), false);
    for (int c = 1; c <= 3; ++c) SetCell(StringGrid, i, c, r->Points[i]->GetCoordExpression(c));
  }
  if (n == 0)
    for (int c = 0; c < 4; ++c) SetCell(StringGrid, 0, c, "", c > 0);
  StringGrid->setHidden(n == 0);
  NoVertices->setHidden(n != 0);
  // With 49 faces the list is offered, with 50 it is not. Without the list the face captions
  // cannot be renumbered, so deleting vertices is switched off along with it; adding vertices
  // stays possible because it changes no existing number.
  const bool listed = r->FaceCount < kMaxListedFaces;
  PanelFaces->setHidden(!listed);
  btnDelete->setEnabled(listed);
  ListView->clear();
  if (listed)
    for (int32_t k = 0; k < r->FaceCount && k < static_cast<int32_t>(r->Faces.size()); ++k) {
      const IPolyFace& f = r->Faces[static_cast<size_t>(k)];
      auto* it = new QListWidgetItem(QStr(FaceCaption(f)));
      it->setFlags(it->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
      // Both 1 and 2 show as a check mark. WriteBack compares only zero against non-zero, so a
      // stored 2 is not turned into 1 merely by being shown.
      it->setCheckState(f.Flag == 1 || f.Flag == 2 ? Qt::Checked : Qt::Unchecked);
      // The user role keeps the last accepted caption. ListViewEdited compares against it to tell
      // an edited text from a toggled check mark, so whoever changes a caption must update both.
      it->setData(Qt::UserRole, it->text());
      ListView->addItem(it);
    }
  ListView->setHidden(ListView->count() == 0);
  if (TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr) w->OnSelectPoint = TPolyPick{this};
}

void TPolyForm::ApplyConstSTringGridData(QTableWidget* Grid) {
  TDataForm::ApplyConstSTringGridData(Grid);
  // The base class handles the edited cell first; then the whole grid is compared with the record,
  // so an edit of one cell and a change of the row count take the same path.
  if (Grid == StringGrid) WriteBack();
}

// Brings the record in line with the widgets and notes whether anything differed. The button
// handlers change only grid and list, name their control through SetModifiedControl and then call
// this, so it is the single place where the polygon's vertices and faces are written.
void TPolyForm::WriteBack() {
  IPolyRec* r = Record();
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  // an undo puts back the element before the grid shows it: the grid's old texts are no edit
  if (fDestroying || fFilling || !r || !e || (fDataOwner && fDataOwner->UnDoProcess)) return;
  bool changed = false;
  const int32_t n = GridVertexCount();
  // Both the list length and the separate PointCount are tested, so a record in which the two
  // disagree is also put right.
  if (n != r->Points.Count() || n != r->PointCount) {
    // the vertex list is made again from the grid
    r->Points.Clear();
    for (int32_t i = 0; i < n; ++i) {
      // The points are new objects, so addresses of the former ones are no longer valid after any
      // change of the vertex count. Their coordinates are filled in by the comparison loop below.
      auto p = std::make_unique<TQW3DPoint>(e->GetElOwner());
      p->SetParent(e);
      r->Points.Add(std::move(p));
    }
    r->PointCount = n;
    changed = true;
  }
  for (int32_t i = 0; i < n; ++i)
    for (int c = 1; c <= 3; ++c) {
      // Expressions are compared as texts without outer blanks, so writing the same value in
      // another form, such as 1.0 for 1, does count as a change.
      const std::string t = Trim(CellText(StringGrid, i, c));
      if (t != r->Points[i]->GetCoordExpression(c)) {
        r->Points[i]->SetCoordExpression(c, t);
        changed = true;
      }
    }
  // When the face panel is hidden the list is empty on purpose; reading it would erase all faces
  // of a large polygon, so they are left alone.
  if (!PanelFaces->isHidden()) {
    std::vector<QListWidgetItem*> items;
    // Items without any text are skipped, so the face number counts only filled items: with the
    // list "1,2,3", "", "3,4,1" the third item is written to Faces[1].
    for (int k = 0; k < ListView->count(); ++k)
      if (!SplitCommaList(ListView->item(k)->text().toStdString()).empty()) items.push_back(ListView->item(k));
    const auto count = static_cast<int32_t>(items.size());
    if (count != r->FaceCount || r->Faces.size() != items.size()) {
      // A different number of faces clears them all. Every entry is then rebuilt from its item in
      // the loop below, so deleting a face from the middle needs no shifting.
      r->Faces.assign(items.size(), IPolyFace{});
      r->FaceCount = count;
      changed = true;
    }
    for (size_t k = 0; k < items.size(); ++k) {
      IPolyFace& f = r->Faces[k];
      std::vector<int32_t> numbers;
      for (const std::string& p : SplitCommaList(items[k]->text().toStdString())) {
        int32_t v = 0;
        // A piece that is no whole number is stored as 0, which keeps Count equal to the number of
        // pieces. Vertex numbers themselves start at 1.
        numbers.push_back(IsInteger(p, v) ? v : 0);
      }
      const uint8_t flag = items[k]->checkState() == Qt::Checked ? 1 : 0;
      if ((flag != 0) != (f.Flag != 0)) {
        f.Flag = flag;
        changed = true;
      }
      if (f.Count != static_cast<int32_t>(numbers.size()) || f.Indices != numbers) {
        f.Count = static_cast<int32_t>(numbers.size());
        f.Indices = numbers;
        changed = true;
      }
    }
  }
  if (changed) {
    // A button handler has already named its control; the grid is used only when no control has
    // been named.
    if (!GetModifiedControl()) SetModifiedControl(StringGrid);
    SetDataModification(true);
  } else {
    // The callers name their control before it is known whether anything changes, so it is taken
    // back when record and widgets turn out to be equal.
    SetModifiedControl(nullptr);
  }
}

// Adds a blank vertex row at the end and returns its index. If the grid was hidden, its
// placeholder row is used, so the first vertex gets row 0 and number 1. The record is not touched;
// the caller follows with WriteBack.
int32_t TPolyForm::AddGridRow() {
  int32_t row = 0;
  {
    const forms::TFlagGuard filling(fFilling);
    if (StringGrid->isHidden()) {
      StringGrid->setRowCount(1);
      StringGrid->setHidden(false);
      NoVertices->setHidden(true);
    } else {
      StringGrid->setRowCount(StringGrid->rowCount() + 1);
    }
    row = StringGrid->rowCount() - 1;
    SetCell(StringGrid, row, 0, std::to_string(row + 1), false);
    for (int c = 1; c <= 3; ++c) SetCell(StringGrid, row, c, "");
  }
  return row;
}

void TPolyForm::btnAddPointClick() {
  if (!Record()) return;
  const int32_t row = AddGridRow();
  SetModifiedControl(btnAdd);
  StringGrid->setCurrentCell(row, 1);
  WriteBack();
}

void TPolyForm::btnCopyPointClick() {
  if (!Record()) return;
  // The source row must be read before the new row is added, because a hidden grid has only its
  // placeholder, which is no vertex. With no source the new vertex stays blank.
  const int32_t from = StringGrid->isHidden() ? -1 : StringGrid->currentRow();
  const int32_t row = AddGridRow();
  if (from >= 0 && from < row) {
    const forms::TFlagGuard filling(fFilling);
    // The cell texts are copied, so an expression stays an expression in the new vertex and is not
    // replaced by its present value.
    for (int c = 1; c <= 3; ++c) SetCell(StringGrid, row, c, CellText(StringGrid, from, c));
  }
  SetModifiedControl(btnCopyPoint);
  StringGrid->setCurrentCell(row, 1);
  WriteBack();
}

void TPolyForm::btnDeletePointClick() {
  if (!Record() || StringGrid->isHidden()) return;
  // Qt reports -1 when no cell is current; the first vertex is then the one deleted.
  const int32_t row = std::max(0, StringGrid->currentRow());
  // The faces are renumbered first, and WriteBack runs only after the row is gone too. Writing in
  // between would pair new vertex numbers with the old vertex list. Rows count from 0 and vertex
  // numbers from 1, hence the + 1.
  DeletePoint(row + 1);
  {
    const forms::TFlagGuard filling(fFilling);
    if (StringGrid->rowCount() <= 1) {
      // The last row is emptied and hidden, not removed: GridVertexCount then gives 0, and the row
      // is ready for the next vertex.
      for (int c = 1; c <= 3; ++c) SetCell(StringGrid, 0, c, "");
      StringGrid->setHidden(true);
      NoVertices->setHidden(false);
    } else {
      StringGrid->removeRow(row);
      // The first column shows the position, so it is written again for all rows; deleting vertex
      // 2 of 4 makes the old 3 and 4 read 2 and 3.
      for (int i = 0; i < StringGrid->rowCount(); ++i) SetCell(StringGrid, i, 0, std::to_string(i + 1), false);
      StringGrid->setCurrentCell(std::min(row, StringGrid->rowCount() - 1), 1);
    }
  }
  SetModifiedControl(btnDelete);
  WriteBack();
}

// Takes vertex N out of the face captions only; the grid row is removed by the caller. fFilling is
// held because each setText would otherwise run ListViewEdited and store a half-renumbered list.
void TPolyForm::DeletePoint(int32_t N) {
  if (PanelFaces->isHidden()) return;
  const forms::TFlagGuard filling(fFilling);
  for (int k = 0; k < ListView->count(); ++k) {
    QListWidgetItem* it = ListView->item(k);
    const QString caption = QStr(FaceCaptionWithoutVertex(it->text().toStdString(), N));
    it->setText(caption);
    it->setData(Qt::UserRole, caption);
  }
}

void TPolyForm::btnPolyAddClick() {
  // A face needs vertices to refer to, so nothing is added while the grid is hidden.
  if (!Record() || StringGrid->isHidden()) return;
  {
    const forms::TFlagGuard filling(fFilling);
    ListView->setHidden(false);
    auto* it = new QListWidgetItem(QString());
    it->setFlags(it->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Checked);
    ListView->addItem(it);
    ListView->setCurrentItem(it);
  }
  // an empty face is no face yet: it counts once it has vertex numbers
  SetModifiedControl(btnPolyAdd);
  WriteBack();
}

void TPolyForm::btnPolyDeleteClick() {
  QListWidgetItem* it = ListView->currentItem();
  if (!Record() || !it) return;
  {
    const forms::TFlagGuard filling(fFilling);
    // Destroying a QListWidgetItem also takes it out of its list, so no separate removal is
    // needed.
    delete it;
    ListView->setHidden(ListView->count() == 0);
  }
  SetModifiedControl(btnPolyDelete);
  WriteBack();
}

void TPolyForm::btnConvertClick() {
  QListWidgetItem* it = ListView->currentItem();
  if (!Record() || !it) return;
  std::vector<std::string> pieces = SplitCommaList(it->text().toStdString());
  // Reversing the order of the vertices turns the face over: "1,2,3" becomes "3,2,1". The pieces
  // are moved as texts and are not checked here.
  std::reverse(pieces.begin(), pieces.end());
  {
    const forms::TFlagGuard filling(fFilling);
    it->setText(QStr(JoinCommaList(pieces)));
    it->setData(Qt::UserRole, it->text());
  }
  SetModifiedControl(btnConvert);
  WriteBack();
}

void TPolyForm::ListViewEdited(QListWidgetItem* Item) {
  if (fFilling || NewDataInit || fDestroying || !Item || !Record()) return;
  // Equal texts mean that only the check mark was toggled; cleaning is skipped then and the flag
  // is stored by WriteBack below.
  if (Item->text() != Item->data(Qt::UserRole).toString()) {
    bool dropped = false;
    const QString cleaned = QStr(CleanFaceCaption(Item->text().toStdString(), StringGrid->rowCount(), dropped));
    {
      const forms::TFlagGuard filling(fFilling);
      // The cleaned text is put back under fFilling, since this setText raises itemChanged again
      // and would call this function from within itself.
      Item->setText(cleaned);
      Item->setData(Qt::UserRole, cleaned);
    }
    // Shown after the caption has been corrected, so the user sees the message next to the list
    // that remains.
    if (dropped) AppMessageDlg(GetResText(kMsgBadVertexNumber), mtError, mbOK);
  }
  SetModifiedControl(ListView);
  WriteBack();
}

// Adds keyboard access to the buttons: Insert or Ctrl with keypad plus adds a vertex, Ctrl with
// keypad minus deletes one, and the same plus and minus work on faces. Returning true keeps the
// key from also reaching the widget.
bool TPolyForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && Record()) {
    auto* k = static_cast<QKeyEvent*>(Event);
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    const bool pad = k->modifiers() & Qt::KeypadModifier;
    if (Watched == StringGrid) {
      // Insert must come without modifiers, but the keypad flag is masked out because Qt sets it
      // when the key is pressed on the numeric keypad.
      if ((k->key() == Qt::Key_Insert && !(k->modifiers() & ~Qt::KeypadModifier)) ||
          (ctrl && pad && k->key() == Qt::Key_Plus)) {
        btnAddPointClick();
        return true;
      }
      if (ctrl && pad && k->key() == Qt::Key_Minus) {
        // The key bypasses the button, so the enabled state has to be asked for here; otherwise
        // vertices could be deleted while the faces are not listed. The key is consumed in either
        // case.
        if (btnDelete->isEnabled()) btnDeletePointClick();
        return true;
      }
    } else if (Watched == ListView) {
      if (ctrl && pad && k->key() == Qt::Key_Plus) {
        btnPolyAddClick();
        return true;
      }
      if (ctrl && pad && k->key() == Qt::Key_Minus) {
        btnPolyDeleteClick();
        return true;
      }
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        // Return opens the caption for editing and goes no further, even when no face is selected.
        if (QListWidgetItem* it = ListView->currentItem()) ListView->editItem(it);
        return true;
      }
    }
  }
  return TDataForm::eventFilter(Watched, Event);
}

// ================================================================ imported surface

TASCForm::TASCForm(TWizardForm* Wizard, TGrEForm* Owner) : TDataForm(Wizard, Owner), fGrE(Owner) {
  OwnerForm = Owner;
  setObjectName("ASCForm");
  PanelData->setObjectName("ASCFormPanel");
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(2, 2, 2, 2);
  auto* top = new QFormLayout;
  seSmoothAngle = IntSpin(PanelData, "seSmoothAngle", 0, 180, 10);
  top->addRow(ResQ(kMsgSmoothing), seSmoothAngle);
  chkVerticesVisible = new QCheckBox(ResQ(kMsgVertices), PanelData);
  chkVerticesVisible->setObjectName("chkVerticesVisible");
  top->addRow(chkVerticesVisible);
  outer->addLayout(top);
  // the view starts without vertex marks; the box shows them
  if (TInpAnimationWindow* w = Wizard ? Wizard->InputWindow() : nullptr) w->SetVerticesVisible(false);
  connect(chkVerticesVisible, &QCheckBox::toggled, this, [this](bool on) {
    if (TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr) {
      w->SetVerticesVisible(on);
      w->FormPaint();
    }
  });
  PanelForComputeEdges = new QWidget(PanelData);
  PanelForComputeEdges->setObjectName("PanelForComputeEdges");
  auto* pe = new QHBoxLayout(PanelForComputeEdges);
  pe->setContentsMargins(0, 0, 0, 0);
  chkComputeEdges = new QCheckBox(ResQ(kMsgComputeEdges), PanelForComputeEdges);
  chkComputeEdges->setObjectName("chkComputeEdges");
  pe->addWidget(chkComputeEdges);
  outer->addWidget(PanelForComputeEdges);
  auto* mirror = new QGroupBox(ResQ(kMsgMirror), PanelData);
  mirror->setObjectName("RadioGroup1");
  auto* ml = new QHBoxLayout(mirror);
  RadioGroup1 = new QButtonGroup(this);
  const char* axes[3] = {"x", "y", "z"};
  // The buttons act at once and hold no state. Their ids 0, 1 and 2 stand for x, y and z, and
  // RadioGroup1Click adds 1 to reach the coordinate index.
  for (int i = 0; i < 3; ++i) {
    auto* b = new QToolButton(mirror);
    b->setObjectName(QString("btnMirror") + axes[i]);
    b->setText(axes[i]);
    RadioGroup1->addButton(b, i);
    ml->addWidget(b);
  }
  outer->addWidget(mirror);
  auto* pages = new QTabWidget(PanelData);
  pages->setObjectName("pcASC");
  // The grid is created without a parent; adding it as a page hands it over to the tab widget, as
  // with the other two pages.
  PointGrid = new QTableWidget(0, 4);
  PointGrid->setObjectName("PointGrid");
  PointGrid->setHorizontalHeaderLabels({"N", "X", "Y", "Z"});
  PointGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PointGrid->verticalHeader()->hide();
  pages->addTab(PointGrid, ResQ(kMsgVertices));
  FaceGrid = new QTableWidget(0, 4);
  FaceGrid->setObjectName("FaceGrid");
  FaceGrid->setHorizontalHeaderLabels({"N", "1", "2", "3"});
  FaceGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FaceGrid->verticalHeader()->hide();
  pages->addTab(FaceGrid, ResQ(kMsgFaces));
  tsEdges = new QWidget;
  tsEdges->setObjectName("tsEdges");
  auto* el = new QVBoxLayout(tsEdges);
  cbEdges = new QListWidget(tsEdges);
  cbEdges->setObjectName("cbEdges");
  cbEdges->setContextMenuPolicy(Qt::CustomContextMenu);
  el->addWidget(cbEdges);
  pages->addTab(tsEdges, ResQ(kMsgEdges));
  outer->addWidget(pages, 1);
  ppmEdges = new QMenu(this);
  ppmEdges->setObjectName("ppmEdges");
  QAction* showAll = ppmEdges->addAction(ResQ(kMsgShowAllEdges));
  showAll->setObjectName("btnShowAllEdges");
  QAction* hideAll = ppmEdges->addAction(ResQ(kMsgHideAllEdges));
  hideAll->setObjectName("btnHideAllEdges");
  connect(showAll, &QAction::triggered, this, [this] { SetAllEdges(true); });
  connect(hideAll, &QAction::triggered, this, [this] { SetAllEdges(false); });
  connect(cbEdges, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { ppmEdges->popup(cbEdges->viewport()->mapToGlobal(p)); });
  connect(cbEdges, &QListWidget::itemChanged, this, [this] {
    // Loading and SetAllEdges also change check marks; they hold fFilling so that only the user's
    // own clicks are written from here.
    if (!fFilling) SetEdgesChecked();
  });
  connect(seSmoothAngle, &QSpinBox::valueChanged, this, [this] { SpinEditChanged(seSmoothAngle); });
  // clicked comes only from the user, unlike toggled, which would also fire when SetCurrentData
  // sets the box.
  connect(chkComputeEdges, &QCheckBox::clicked, this, [this] { chkComputeEdgesClick(); });
  connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup1Click(id); });
}

TASCForm::~TASCForm() {
  fDestroying = true;
  if (TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr)
    if (const auto* pick = w->OnSelectPoint.target<TASCPick>(); pick && pick->Form == this) w->OnSelectPoint = nullptr;
}

void TASCForm::OnSelectPoint(TBasicElement* P) {
  // the view hands a vertex over as the vertex token with its number from 1
  auto* v = dynamic_cast<TSinglePoint*>(P);
  if (!v || !Record()) return;
  // The number counts from 1 and the rows from 0, so vertex 5 selects row 4. A number outside the
  // grid is ignored.
  const int row = v->Index - 1;
  if (row < 0 || row >= PointGrid->rowCount()) return;
  fGrE->pcGE->setCurrentIndex(0);
  PointGrid->setCurrentCell(row, 1);
}

IASCRec* TASCForm::Record() const {
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  return e && e->GetGrElementType() == ge::ASC ? e->Inp<IASCRec>() : nullptr;
}

// Shows the surface's points and faces as read-only tables and its edges as a check list. An
// element without edges gets a disabled and empty edge page.
void TASCForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  IASCRec* r = Record();
  auto* e = dynamic_cast<TGraphicElement*>(E);
  if (!r || !e) return;
  const forms::TFlagGuard filling(fFilling);
  const forms::TFlagGuard quiet(NewDataInit);
  PanelForComputeEdges->setVisible(r->CanComputeEdges);
  chkComputeEdges->setChecked(r->ComputeEdges);
  // The box holds whole numbers only: a stored 12.6 shows as 13. The record keeps 12.6 until the
  // user changes the box, because SpinEditChanged does nothing while fFilling is held.
  seSmoothAngle->setValue(static_cast<int>(std::lround(r->Smoothing)));
  PointGrid->setRowCount(static_cast<int>(r->Points.size()));
  for (size_t i = 0; i < r->Points.size(); ++i) {
    const int row = static_cast<int>(i);
    SetCell(PointGrid, row, 0, std::to_string(i + 1), false);
    for (int32_t c = 1; c <= 3; ++c) SetCell(PointGrid, row, c, FloatToStrShort(r->Points[i](c)), false);
  }
  PointGrid->setHidden(r->Points.empty());
  FaceGrid->setRowCount(static_cast<int>(r->Faces.size()));
  for (size_t i = 0; i < r->Faces.size(); ++i) {
    const int row = static_cast<int>(i);
    SetCell(FaceGrid, row, 0, std::to_string(i + 1), false);
    for (int32_t c = 1; c <= 3; ++c) SetCell(FaceGrid, row, c, std::to_string(r->Faces[i](c)), false);
  }
  FaceGrid->setHidden(r->Faces.empty());
  if (TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr) w->OnSelectPoint = TASCPick{this};
  cbEdges->clear();
  tsEdges->setEnabled(e->gEdges != nullptr);
  if (e->gEdges)
    for (int32_t i = 0; i < e->gEdges->Count(); ++i) {
      auto* c = dynamic_cast<T3DCurve*>((*e->gEdges)[i]);
      // Every edge gets a row, even one that is no T3DCurve, which then has no type name.
      // SetEdgesChecked pairs rows and edges by index, so skipping one here would shift the rest.
      // These captions count from 0, unlike the vertex and face tables.
      auto* it = new QListWidgetItem(QStr(std::to_string(i) + ". " + (c ? c->TypeName() : std::string())));
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      it->setCheckState(c && c->Visible ? Qt::Checked : Qt::Unchecked);
      cbEdges->addItem(it);
    }
}

// Marks the element modified and then asks it for its graphic data again. Handlers call this after
// changing the record, so the new values are what the data is made from.
void TASCForm::Rebuild() {
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  if (!e) return;
  e->SetModified(true);
  e->GetDataGraphElem(true);
}

void TASCForm::SpinEditChanged(QAbstractSpinBox* Spin) {
  IASCRec* r = Record();
  if (fFilling || NewDataInit || !r || Spin != seSmoothAngle) return;
  const double v = seSmoothAngle->value();
  if (v == r->Smoothing) return;
  r->Smoothing = v;
  Rebuild();
  SetModifiedControl(seSmoothAngle);
  SetDataModification(true);
}

void TASCForm::chkComputeEdgesClick() {
  IASCRec* r = Record();
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  if (fFilling || NewDataInit || !r || !e) return;
  const bool on = chkComputeEdges->isChecked();
  if (on == r->ComputeEdges) return;
  r->ComputeEdges = on;
  bool removed = false;
  // Runs before the rebuild, so the graphic data is made from the reduced points. The result is
  // kept because the tables then no longer match the record. Switching the box off puts no points
  // back.
  if (on) removed = e->ASCRemoveEqualPoints();
  Rebuild();
  SetModifiedControl(chkComputeEdges);
  SetDataModification(true);
  if (removed) ReplaceCurrentData(fData);
}

// Mirrors the surface by changing the sign of one coordinate in every point. Item 1 means axis 2,
// so (1,2,3) becomes (1,-2,3); pressing the same button again restores the points.
void TASCForm::RadioGroup1Click(int Item) {
  IASCRec* r = Record();
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  if (fFilling || NewDataInit || !r || !e || Item < 0 || Item > 2) return;
  const int32_t axis = Item + 1;
  for (TVector3& p : r->Points) p(axis) = -p(axis);
  if (e->gEdges)
    for (int32_t i = 0; i < e->gEdges->Count(); ++i)
      if (auto* c = dynamic_cast<T3DCurve*>((*e->gEdges)[i])) c->MirrorReflect(axis);
  Rebuild();
  // Reloads the form, since the coordinate table still shows the signs from before.
  ReplaceCurrentData(fData);
  SetModifiedControl(RadioGroup1->button(Item));
  SetDataModification(true);
}

// Copies all check marks into the edges' Visible flags and repaints the view. Row i belongs to
// edge i, and the loop stops at the shorter of the two. Nothing is rebuilt, as only visibility
// changes.
void TASCForm::SetEdgesChecked() {
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  if (!e || !e->gEdges) return;
  for (int32_t i = 0; i < e->gEdges->Count() && i < cbEdges->count(); ++i)
    if (auto* c = dynamic_cast<T3DCurve*>((*e->gEdges)[i])) c->Visible = cbEdges->item(i)->checkState() == Qt::Checked;
  if (fWizardForm) fWizardForm->RepaintAnimation();
}

void TASCForm::SetAllEdges(bool Visible) {
  {
    // Each changed mark would otherwise write all edges and repaint the view, so a surface with
    // 200 edges could repaint 200 times. The guard reduces this to the one call below.
    const forms::TFlagGuard filling(fFilling);
    for (int i = 0; i < cbEdges->count(); ++i) cbEdges->item(i)->setCheckState(Visible ? Qt::Checked : Qt::Unchecked);
  }
  SetEdgesChecked();
}

// ================================================================ profiled element

TProfileForm::TProfileForm(TWizardForm* Wizard, TGrEForm* Owner) : TDataForm(Wizard, Owner), fGrE(Owner) {
  OwnerForm = Owner;
  setObjectName("ProfileForm");
  PanelData->setObjectName("ProfileFormPanel");
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(2, 2, 2, 2);
  auto* pages = new QTabWidget(PanelData);
  pages->setObjectName("pcProfile");
  outer->addWidget(pages);

  // the section
  auto* section = new QWidget;
  section->setObjectName("tsProfile");
  auto* sl = new QFormLayout(section);
  auto* kinds = new QWidget(section);
  auto* kl = new QVBoxLayout(kinds);
  kl->setContentsMargins(0, 0, 0, 0);
  rgProfType = new QButtonGroup(this);
  // The button ids are cast to and from the profile type, so their order has to follow that
  // enumeration and not just the message texts. The axis box further down does the same with its
  // item index.
  for (int i = 0; i < 4; ++i) {
    auto* b = new QRadioButton(ResQ(kMsgSectionKinds + i), kinds);
    b->setObjectName(QString("rgProfType%1").arg(i));
    rgProfType->addButton(b, i);
    kl->addWidget(b);
  }
  sl->addRow(kinds);
  seProfScaleX = DoubleSpin(section, "seProfScaleX", 0, 1000, 0.1);
  seProfScaleY = DoubleSpin(section, "seProfScaleY", 0, 1000, 0.1);
  seProfDiscret = IntSpin(section, "seProfDiscret", 2, 1000, 5);
  sl->addRow(ResQ(kMsgScaleX), seProfScaleX);
  sl->addRow(ResQ(kMsgScaleY), seProfScaleY);
  sl->addRow(ResQ(kMsgPoints), seProfDiscret);
  chkLids = new QCheckBox(ResQ(kMsgLids), section);
  chkLids->setObjectName("chkLids");
  sl->addRow(chkLids);
  ceDataEdit = new QLineEdit(section);
  ceDataEdit->setObjectName("ceDataEdit");
  ceDataEdit->setReadOnly(true);
  btnEditSection = Button(section, "btnEditSection", kMsgSection);
  btnEditSection->setText("...");
  auto* sectionRow = new QHBoxLayout;
  sectionRow->addWidget(ceDataEdit, 1);
  sectionRow->addWidget(btnEditSection);
  sl->addRow(sectionRow);
  connect(btnEditSection, &QToolButton::clicked, this, [this] { EditSection(); });
  gbExpression = new QGroupBox(ResQ(kMsgExpression), section);
  gbExpression->setObjectName("gbExpression");
  auto* gl = new QFormLayout(gbExpression);
  auto expr = [this](QWidget* parent, const char* name) {
    auto* e = new TQwEdit(parent);
    e->setObjectName(name);
    e->SetExpressionType(etCurveExpression);
    return e;
  };
  edXp = expr(gbExpression, "edXp");
  edYp = expr(gbExpression, "edYp");
  sePMin = DoubleSpin(gbExpression, "sePMin", -1e6, 1e6, 0.1);
  sePMax = DoubleSpin(gbExpression, "sePMax", -1e6, 1e6, 0.1);
  gl->addRow("x(p)", edXp);
  gl->addRow("y(p)", edYp);
  gl->addRow(ResQ(kMsgPMin), sePMin);
  gl->addRow(ResQ(kMsgPMax), sePMax);
  sl->addRow(gbExpression);
  pages->addTab(section, ResQ(kMsgSection));

  // the axis line
  auto* axis = new QWidget;
  axis->setObjectName("tsAxis");
  auto* al = new QFormLayout(axis);
  cbAxisType = new QComboBox(axis);
  cbAxisType->setObjectName("cbAxisType");
  for (int i = 0; i < 5; ++i) cbAxisType->addItem(ResQ(kMsgAxisKinds + i));
  al->addRow(cbAxisType);
  seAxisScaleX = DoubleSpin(axis, "seAxisScaleX", 0, 1000, 0.1);
  LabelseAxisScaleX = new QLabel(ResQ(kMsgAxisLength), axis);
  LabelseAxisScaleX->setObjectName("LabelseAxisScaleX");
  al->addRow(LabelseAxisScaleX, seAxisScaleX);
  seAxisScaleY = DoubleSpin(axis, "seAxisScaleY", 0, 1000, 0.1);
  LabelseAxisScaleY = new QLabel(ResQ(kMsgScaleY), axis);
  LabelseAxisScaleY->setObjectName("LabelseAxisScaleY");
  al->addRow(LabelseAxisScaleY, seAxisScaleY);
  seAxisDiscret = IntSpin(axis, "seAxisDiscret", 2, 1000, 5);
  al->addRow(ResQ(kMsgPoints), seAxisDiscret);
  ceAxisEdit = new QLineEdit(axis);
  ceAxisEdit->setObjectName("ceAxisEdit");
  ceAxisEdit->setReadOnly(true);
  btnEditAxis = Button(axis, "btnEditAxis", kMsgAxisLine);
  btnEditAxis->setText("...");
  auto* axisRow = new QHBoxLayout;
  axisRow->addWidget(ceAxisEdit, 1);
  axisRow->addWidget(btnEditAxis);
  al->addRow(axisRow);
  connect(btnEditAxis, &QToolButton::clicked, this, [this] { EditAxis(); });
  chkReverse = new QCheckBox(ResQ(kMsgReverse), axis);
  chkReverse->setObjectName("chkReverse");
  al->addRow(chkReverse);
  gbParamAxis = new QGroupBox(ResQ(kMsgExpression), axis);
  gbParamAxis->setObjectName("gbParamAxis");
  auto* pl = new QFormLayout(gbParamAxis);
  edAXp = expr(gbParamAxis, "edAXp");
  edAYp = expr(gbParamAxis, "edAYp");
  edAZp = expr(gbParamAxis, "edAZp");
  seAPmin = DoubleSpin(gbParamAxis, "seAPmin", -1e6, 1e6, 0.1);
  seAPmax = DoubleSpin(gbParamAxis, "seAPmax", -1e6, 1e6, 0.1);
  pl->addRow("x(p)", edAXp);
  pl->addRow("y(p)", edAYp);
  pl->addRow("z(p)", edAZp);
  pl->addRow(ResQ(kMsgPMin), seAPmin);
  pl->addRow(ResQ(kMsgPMax), seAPmax);
  al->addRow(gbParamAxis);
  gbCurve3D = new QGroupBox(ResQ(kMsgCurve), axis);
  gbCurve3D->setObjectName("gbCurve3D");
  auto* cl = new QVBoxLayout(gbCurve3D);
  cbCurveList = new QComboBox(gbCurve3D);
  cbCurveList->setObjectName("cbCurveList");
  cl->addWidget(cbCurveList);
  al->addRow(gbCurve3D);
  pages->addTab(axis, ResQ(kMsgAxisLine));

  // the expression edits: checked on leaving, then stored by their tag
  struct Bind {
    // Pairs an edit with a function that finds its text inside a record. The address is looked up
    // at each use and not stored, because the form may show another element by then.
    TQwEdit* edit;
    std::string* (*field)(IprfRec*);
  } binds[] = {
      {edXp, [](IprfRec* r) { return &r->ParamProfile[0]; }},
      {edYp, [](IprfRec* r) { return &r->ParamProfile[1]; }},
      {edAXp, [](IprfRec* r) { return &r->ParamAxis(1); }},
      {edAYp, [](IprfRec* r) { return &r->ParamAxis(2); }},
      {edAZp, [](IprfRec* r) { return &r->ParamAxis(3); }},
  };
  for (const Bind& b : binds)
    BindExpressionEdit(b.edit, [this, field = b.field](const std::string& text) {
      if (IprfRec* r = Record()) *field(r) = text;
      RefreshControls();
    });
  for (QDoubleSpinBox* s : {seProfScaleX, seProfScaleY, sePMin, sePMax, seAxisScaleX, seAxisScaleY, seAPmin, seAPmax})
    connect(s, &QDoubleSpinBox::valueChanged, this, [this, s] { SpinEditChanged(s); });
  for (QSpinBox* s : {seProfDiscret, seAxisDiscret})
    connect(s, &QSpinBox::valueChanged, this, [this, s] { SpinEditChanged(s); });
  // These controls have no spin box to pass. SpinEditChanged ignores its argument and reads all
  // the controls, so null does. The signals used here fire only for user actions, not when
  // SetCurrentData sets the widgets.
  connect(rgProfType, &QButtonGroup::idClicked, this, [this] { SpinEditChanged(nullptr); });
  connect(chkLids, &QCheckBox::clicked, this, [this] { SpinEditChanged(nullptr); });
  connect(cbAxisType, &QComboBox::activated, this, [this] { SpinEditChanged(nullptr); });
  connect(cbCurveList, &QComboBox::activated, this, [this](int i) { cbCurveListChange(i); });
  connect(chkReverse, &QCheckBox::clicked, this, [this] { chkReverseClick(); });
}

IprfRec* TProfileForm::Record() const {
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  return e && e->GetGrElementType() == ge::PROFILED ? e->Inp<IprfRec>() : nullptr;
}

// Fills the widgets from the record. Each setValue raises valueChanged, and SpinEditChanged reads
// every control at once; without the guards the first one would overwrite the record with the
// other widgets' old values.
void TProfileForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  IprfRec* r = Record();
  if (!r) return;
  {
    const forms::TFlagGuard filling(fFilling);
    const forms::TFlagGuard quiet(NewDataInit);
    if (QAbstractButton* b = rgProfType->button(static_cast<int>(r->ProfileType))) b->setChecked(true);
    seProfScaleX->setValue(r->ProfileScaleX);
    seProfScaleY->setValue(r->ProfileScaleY);
    seProfDiscret->setValue(r->ProfileDiscret);
    // An axis type outside 0 to 4 is shown as the nearest entry, so the box always has a
    // selection.
    cbAxisType->setCurrentIndex(std::clamp(static_cast<int>(r->AxisType), 0, 4));
    seAxisScaleX->setValue(r->AxisScaleX);
    seAxisScaleY->setValue(r->AxisScaleY);
    seAxisDiscret->setValue(r->AxisDiscret);
    chkLids->setChecked(r->Lids);
    chkReverse->setChecked(r->Reverse);
    edXp->setText(QStr(r->ParamProfile[0]));
    edYp->setText(QStr(r->ParamProfile[1]));
    sePMin->setValue(r->ParProfPmin);
    sePMax->setValue(r->ParProfPmax);
    edAXp->setText(QStr(r->ParamAxis(1)));
    edAYp->setText(QStr(r->ParamAxis(2)));
    edAZp->setText(QStr(r->ParamAxis(3)));
    seAPmin->setValue(r->ParAxisPmin);
    seAPmax->setValue(r->ParAxisPmax);
  }
  // The set is a bit mask with one bit per solid type; only these two types are passed on for a
  // profiled element.
  fGrE->SetSolidSet(static_cast<TSolidTypeSet>((1u << stSolid) | (1u << stCaved)));
  RefreshControls();
}

// Shows just the controls that the chosen section and axis kinds use and writes the short
// summaries beside the edit buttons. It changes no record field, so it may run after any change.
void TProfileForm::RefreshControls() {
  IprfRec* r = Record();
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  if (!r || !e) return;
  const forms::TFlagGuard filling(fFilling);
  TQWCustomObject* model = e->GetElOwner();
  // The curve names are read once, while the box is empty; later calls only set the selection.
  if (cbCurveList->count() == 0 && model)
    for (int32_t i = 0; i < model->CurveList.Count(); ++i)
      if (TBasicElement* c = model->CurveList[i]) cbCurveList->addItem(QStr(c->GetName()));
  // Without a model or a curve the index is -1, for which the combo box displays its placeholder
  // text.
  const int32_t curve = model && r->Curve ? model->CurveList.IndexOf(r->Curve) : -1;
  cbCurveList->setPlaceholderText(ResQ(kMsgNone));
  cbCurveList->setCurrentIndex(curve);

  const int prof = static_cast<int>(r->ProfileType);
  // Kind 0 needs no data of its own. Kinds 1 and 2 are summed up by their number of points, and
  // kind 3 by whether any formula has been entered.
  ceDataEdit->setVisible(prof >= 1 && prof <= 3);
  btnEditSection->setVisible(prof >= 1 && prof <= 3);
  gbExpression->setVisible(prof == 3);
  // Gives the message followed by the number, or the text for none when the number is 0.
  auto count = [](int32_t msg, size_t n) {
    return n ? GetResText(msg) + " " + std::to_string(n) : GetResText(kMsgNone);
  };
  auto formulas = [](std::initializer_list<const std::string*> texts) {
    bool any = false;
    for (const std::string* t : texts) any = any || !Trim(*t).empty();
    return GetResText(any ? kMsgExpression : kMsgNone);
  };
  // A section may consist of several contours, so their points are added up: two contours with 4
  // and 6 points are shown as 10.
  size_t sectionPoints = 0;
  if (r->Plot)
    for (int32_t i = 0; i < r->Plot->Count(); ++i)
      if (TCustomContinuum* c = r->Plot->GetItem(i)) sectionPoints += static_cast<size_t>(c->Count());
  if (prof == 1 || prof == 2)
    ceDataEdit->setText(QStr(count(kMsgProfilePoints, sectionPoints)));
  else if (prof == 3)
    ceDataEdit->setText(QStr(formulas({&r->ParamProfile[0], &r->ParamProfile[1]})));

  const int ax = static_cast<int>(r->AxisType);
  ceAxisEdit->setVisible(ax == 2 || ax == 3);
  btnEditAxis->setVisible(ax == 2 || ax == 3);
  gbParamAxis->setVisible(ax == 3);
  gbCurve3D->setVisible(ax == 4);
  seAxisScaleY->setVisible(ax != 0);
  LabelseAxisScaleY->setVisible(ax != 0);
  // For axis kind 0 the first scale is the length of the line, so its label changes and the second
  // scale is hidden.
  LabelseAxisScaleX->setText(ResQ(ax == 0 ? kMsgAxisLength : kMsgAxisScale));
  if (ax == 2)
    ceAxisEdit->setText(QStr(count(kMsgAxisPoints, r->AxisPlot ? static_cast<size_t>(r->AxisPlot->Count()) : 0)));
  else if (ax == 3)
    ceAxisEdit->setText(QStr(formulas({&r->ParamAxis(1), &r->ParamAxis(2), &r->ParamAxis(3)})));
}

// Common handler for the spin boxes, kinds and lids. It reads every control, stores only what
// differs and reports a change once at the end, which is why it does not matter which control sent
// the signal.
void TProfileForm::SpinEditChanged(QAbstractSpinBox*) {
  IprfRec* r = Record();
  if (fFilling || NewDataInit || !r) return;
  bool changed = false;
  // Equal values are skipped, so a signal that changes nothing leaves the element unmodified.
  auto put = [&changed](auto& field, auto value) {
    if (field == value) return;
    field = value;
    changed = true;
  };
  // The boxes allow 0, but a scale is kept at 1e-10 or more. An entered 0 is stored as 1e-10,
  // which the box shows as 0 with its four decimals; reading it again gives 1e-10 once more and no
  // new change.
  auto scale = [](double v) { return v < 1e-10 ? 1e-10 : v; };
  const int prof = rgProfType->checkedId();
  // checkedId is -1 while no button is checked; the stored kind is kept then, as it is for an
  // empty axis box.
  if (prof >= 0) put(r->ProfileType, static_cast<TProfileType>(prof));
  if (cbAxisType->currentIndex() >= 0) put(r->AxisType, static_cast<TAxisType>(cbAxisType->currentIndex()));
  put(r->ProfileScaleX, scale(seProfScaleX->value()));
  put(r->ProfileScaleY, scale(seProfScaleY->value()));
  put(r->AxisScaleX, scale(seAxisScaleX->value()));
  put(r->AxisScaleY, scale(seAxisScaleY->value()));
  put(r->ProfileDiscret, static_cast<int32_t>(seProfDiscret->value()));
  put(r->AxisDiscret, static_cast<int32_t>(seAxisDiscret->value()));
  put(r->Lids, chkLids->isChecked());
  put(r->ParProfPmin, sePMin->value());
  put(r->ParProfPmax, sePMax->value());
  put(r->ParAxisPmin, seAPmin->value());
  put(r->ParAxisPmax, seAPmax->value());
  // a straight axis needs its two end points only
  if (r->AxisType == atLine && r->ProfileType != ptUser3D) put(r->AxisDiscret, 2);
  {
    // Puts the adjusted values back into the boxes. The guard keeps these setValue calls from
    // starting this handler again.
    const forms::TFlagGuard filling(fFilling);
    for (auto [spin, value] : {std::pair{seProfScaleX, r->ProfileScaleX}, std::pair{seProfScaleY, r->ProfileScaleY},
                               std::pair{seAxisScaleX, r->AxisScaleX}, std::pair{seAxisScaleY, r->AxisScaleY}})
      spin->setValue(value);
    seAxisDiscret->setValue(r->AxisDiscret);
  }
  RefreshControls();
  if (changed) SetDataModification(true);
}

namespace {

// the curve editor of a section or an axis: the four segment kinds, not bound
// to functions of x, on equal scales that stay equal; an axis is one contour
TInitProc ProfileEditorSetUp(bool OneContour) {
  // OneContour is captured by value because the returned function is run later, on the editor's
  // plot window, when this call has ended.
  return [OneContour](TPlotWindow& p) {
    p.SetCurveSet(0b1111);
    p.SetFunctionOnly(false);
    if (OneContour) p.SetMultiLine(false);
    p.SetEqualScales(true);
    // Unequal scales would show the drawn shape with false proportions, so the button is locked.
    // The view's scale is reset last, with all settings in place.
    p.sbEqualScales->setEnabled(false);
    p.ResetScaleSpeedButtonClick();
  };
}

}  // namespace

// Opens the editor that fits the section kind. Formulas are edited in the form itself, so that
// kind only moves the focus to the first one; the two point-based kinds open the contour editor.
void TProfileForm::EditSection() {
  IprfRec* r = Record();
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  if (!r || !e) return;
  if (r->ProfileType == ptParametric) {
    edXp->setFocus();
    return;
  }
  if (r->ProfileType != ptUser2D && r->ProfileType != ptUser3D) return;
  if (!r->Plot) return;
  // every contour of the section, in one editor
  if (!EditContinuumList(*r->Plot, PlotWindowClass, ProfileEditorSetUp(false))) return;
  SetModifiedControl(btnEditSection);
  SetDataModification(true);
  RefreshControls();
}

void TProfileForm::EditAxis() {
  IprfRec* r = Record();
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  if (!r || !e) return;
  if (r->AxisType == atParametric) {
    edAXp->setFocus();
    return;
  }
  if (r->AxisType != atUser) return;
  // The axis contour is created at first use, because the editor needs an object to work on. If
  // the editor then returns false, an empty contour remains, which RefreshControls shows the same
  // way as a missing one.
  if (!r->AxisPlot) r->AxisPlot = std::make_unique<TCustomContinuum>();
  if (!EditContinuum(*r->AxisPlot, PlotWindowClass, ProfileEditorSetUp(true))) return;
  SetModifiedControl(btnEditAxis);
  SetDataModification(true);
  RefreshControls();
}

void TProfileForm::cbCurveListChange(int Index) {
  IprfRec* r = Record();
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  if (fFilling || NewDataInit || !r || !e || !e->GetElOwner()) return;
  TOOList<TBasicElement>& curves = e->GetElOwner()->CurveList;
  if (Index < 0 || Index >= curves.Count() || curves[Index] == r->Curve) return;
  // The record holds the curve both as a pointer and by name, and the two must change together.
  r->Curve = curves[Index];
  r->CurveName = r->Curve->GetName();
  SetModifiedControl(cbCurveList);
  SetDataModification(true);
}

void TProfileForm::chkReverseClick() {
  IprfRec* r = Record();
  if (fFilling || NewDataInit || !r || r->Reverse == chkReverse->isChecked()) return;
  r->Reverse = chkReverse->isChecked();
  SetModifiedControl(chkReverse);
  SetDataModification(true);
}

// ================================================================ included image

TGeGoForm::TGeGoForm(TWizardForm* Wizard, TGrEForm* Owner) : TDataForm(Wizard, Owner), fGrE(Owner) {
  OwnerForm = Owner;
  setObjectName("GeGoForm");
  PanelData->setObjectName("GeGoFormPanel");
  auto* outer = new QFormLayout(PanelData);
  cbgo = new QComboBox(PanelData);
  cbgo->setObjectName("cbgo");
  cbgo->setPlaceholderText(ResQ(kMsgNone));
  outer->addRow(ResQ(kMsgIncludedImage), cbgo);
  auto* row = new QHBoxLayout;
  btnToGo = Button(PanelData, "btnToGo", kMsgGoToImage);
  btnInclude = Button(PanelData, "btnInclude", kMsgInclude);
  row->addWidget(btnToGo);
  row->addWidget(btnInclude);
  row->addStretch(1);
  outer->addRow(row);
  puInclude = new QMenu(this);
  puInclude->setObjectName("puInclude");
  miCurrent = puInclude->addAction(ResQ(kMsgIncludeThis));
  miCurrent->setObjectName("miCurrent");
  // The action data is the tag given to miAllClick: 0 replaces only the element on show, 1
  // replaces all inclusions of the image.
  miCurrent->setData(0);
  miAll = puInclude->addAction(ResQ(kMsgIncludeAll));
  miAll->setObjectName("miAll");
  miAll->setData(1);
  connect(cbgo, &QComboBox::activated, this, [this](int i) { cbgoChange(i); });
  connect(btnToGo, &QToolButton::clicked, this, [this] { btnToGoClick(); });
  connect(btnInclude, &QToolButton::clicked, this, [this] { puInclude->popup(QCursor::pos()); });
  for (QAction* a : {miCurrent, miAll})
    connect(a, &QAction::triggered, this, [this, a] { miAllClick(a->data().toInt()); });
}

TGeGoForm::~TGeGoForm() {
  // the material page belongs to the other kinds again
  if (fPages && fMaterial) fPages->setTabVisible(fPages->indexOf(fMaterial), true);
}

IGORec* TGeGoForm::Record() const {
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  return e && e->GetGrElementType() == ge::GO ? e->Inp<IGORec>() : nullptr;
}

void TGeGoForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  IGORec* r = Record();
  auto* e = dynamic_cast<TGraphicElement*>(E);
  if (!r || !e) return;
  const forms::TFlagGuard quiet(NewDataInit);
  cbgo->clear();
  // an image includes only the images listed before it, so inclusions never form a ring
  if (TQWCustomObject* model = e->GetElOwner()) {
    const TGraphicObject* owner = e->GetGrObjectOwner() ? e->GetGrObjectOwner() : fGrE->fGrObject;
    for (int32_t i = 0; i < model->GOList.Count(); ++i) {
      TCustomGraphicObject* g = model->GOList.GetItem(i);
      // The loop stops at the owner, and also at a gap instead of skipping it, so a row in the box
      // equals the index in GOList and can be stored as igo directly. An image at index 3 is
      // offered 0, 1 and 2.
      if (!g || g == owner) break;
      cbgo->addItem(QStr(g->GetName()));
    }
  }
  // A stored index beyond the offered images shows as no selection, but the record keeps it until
  // the user picks another.
  cbgo->setCurrentIndex(r->igo >= 0 && r->igo < cbgo->count() ? r->igo : -1);
  btnToGo->setEnabled(r->igo >= 0);
  fPages = fGrE->pcGE;
  fMaterial = fGrE->tsMaterial;
  // The material page is hidden while an inclusion is on show; the destructor makes it visible
  // again.
  fPages->setTabVisible(fPages->indexOf(fMaterial), false);
}

void TGeGoForm::cbgoChange(int Index) {
  IGORec* r = Record();
  // Row and igo are the same number, so choosing the entry already in use changes nothing.
  if (NewDataInit || !r || Index < 0 || Index == r->igo) return;
  r->igo = Index;
  SetModifiedControl(cbgo);
  SetDataModification(true);
  btnToGo->setEnabled(true);
}

void TGeGoForm::btnToGoClick() {
  IGORec* r = Record();
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  if (!r || !e || r->igo < 0 || !e->GetElOwner()) return;
  TBasicElement* target = e->GetElOwner()->GOList.GetItem(r->igo);
  // QPointer turns null when the image form is destroyed. The form is also the timer's context
  // object, so the call is dropped if it goes away before the timer fires.
  QPointer<TDataForm> images(fGrE->OwnerForm);
  // the image form replaces this form's element list, so it acts after this handler
  if (target && images)
    QTimer::singleShot(0, images, [images, target] {
      if (images) images->ReplaceCurrentData(target);
    });
}

// Replaces one or all inclusions by copies of their contents. Everything needed later is captured
// by value, since this form itself may be gone when the timer fires.
void TGeGoForm::miAllClick(int Tag) {
  IGORec* r = Record();
  auto* e = dynamic_cast<TGraphicElement*>(fData);
  TGraphicObject* image = fGrE->fGrObject;
  QPointer<TDataForm> images(fGrE->OwnerForm);
  if (!r || !e || r->igo < 0 || !image || !images) return;
  // the change deletes this form's element: it runs after this handler
  QTimer::singleShot(0, images, [images, image, e, Tag] {
    // The form may have moved on to another image in the meantime; image and e would then no
    // longer belong to what it shows, so nothing is done.
    if (!images || images->fData != image) return;
    // The undo copy has to be taken before the list changes, or it would already contain the
    // replaced elements.
    images->SetUnDoCopy(image);
    if (!ResolveIncludedImages(*image, Tag == 0 ? e : nullptr)) return;
    image->SetForcedModified();
    image->Refresh();
    // No single control stands for this change, so any control named by an earlier edit is cleared
    // before the modification is reported.
    images->SetModifiedControl(nullptr);
    images->SetDataModification(true);
    // Comes last, so the element list is loaded from the refreshed image and no longer refers to
    // the removed inclusions.
    images->ReplaceCurrentData(image);
  });
}

}  // namespace qw
