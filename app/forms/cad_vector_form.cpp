/*
 * Holds the vectors and trajectories drawn over a CAD animation window and lets the user list,
 * colour, scale and pick them. Each TAnimationVector pairs a variable descriptor with drawing
 * state; Assign decides from the variable whether it is drawn as one arrow, a trajectory or a set
 * of arrows. AddVector appends it to fVectors and to the list box at the same index, and the list
 * handlers rely on that match. DrawVectors recomputes the values from the run at every draw, using
 * scales kept in the owner window. While the form changes its own controls, fLoading keeps their
 * signals from being taken as user edits.
 */
#include "app/forms/cad_vector_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QIcon>
#include <QPixmap>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "app/forms/cad_animation_window.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/views/object_view.h"
#include "integration/run_values.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "foundation/messages.h"
#include "results/forms/histogram_dialogs.h"
#include "results/graphs/graph_axis.h"
#include "results/standard_variables.h"
#include "results/variable_info.h"
#include "simulation/main_object.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

namespace {
// the colours of vectors added from a pick (0x00BBGGRR)
constexpr TColor kVecGreen = 0x008000, kVecBlue = 0xFF0000, kVecRed = 0x0000FF, kVecMagenta = 0xFF00FF,
                 kVecSilver = 0xC0C0C0;

// Kinds without a colour of their own return the colour passed in, which is how a trajectory keeps
// the red given to it by AddVectorFromDrop.
TColor ColourOfKind(TVectorType k, TColor keep) {
  switch (k) {
    case vtVelocity: case vtAngularVelocity: return kVecGreen;
    case vtAcceleration: case vtAngularAcceleration: return kVecBlue;
    case vtRotation: return kVecRed;
    case vtForce: case vtVectorSet: case vtMoment: return kVecMagenta;
    default: return keep;
  }
}

// body b (1-based) of run-time subsystem s; null for none
TSimCustomBody* RunTimeBodyAt(int32_t b, int32_t s) {
  // A descriptor that names no body has number 0 and gets null here, and DrawVectors then keeps
  // the global axes or the zero origin.
  if (b < 1 || s < 1 || s > OwnRunData().State.SubsystemCount()) return nullptr;
  TSimGeneralSubsystem* sub = OwnRunData().State.GeneralSubsystem(s);
  return sub && b <= sub->BodyCount() ? sub->ArrayOfBody.GetItem(b) : nullptr;
}

// These kinds are drawn with the moment arrow, the others with the plain one.
bool Rotational(TVectorType k) {
  return k == vtRotation || k == vtAngularVelocity || k == vtAngularAcceleration || k == vtMoment;
}
}  // namespace

// Zero means that the kind has no scale. Callers apply the result only when it is positive, so
// such a vector keeps the scale it has.
double ScaleOfKind(const TVectorScales& s, TVectorType k) {
  switch (k) {
    case vtVelocity: return s.ScaleV;
    case vtAcceleration: return s.ScaleA;
    case vtRotation: return s.ScaleAng;
    case vtAngularVelocity: return s.ScaleOM;
    case vtAngularAcceleration: return s.ScaleE;
    case vtForce: case vtVectorSet: return s.ScaleF;
    case vtMoment: return s.ScaleM;
    default: return 0.0;
  }
}

TAnimationVector::TAnimationVector() = default;
TAnimationVector::~TAnimationVector() = default;

// The descriptor is copied, so the caller keeps Source. A null Source leaves a default descriptor.
void TAnimationVector::Assign(const TVariableInfo* Source, int32_t Index) {
  Var = std::make_unique<TVariableInfo>();
  if (Source) Var->Assign(Source, Index);
  const TVectorType k = Kind();
  // A point quantity is followed over time as a trajectory, a vector set is drawn as several
  // arrows, and everything else is one arrow.
  fvType = k == vtPoint ? vtTrajectory : k == vtVectorSet ? vtSetOfVectors : vtVector;
  Vector.Name = Var->v_ident;
}

std::string TAnimationVector::GetCaption() const { return Var ? Var->FullName() : std::string(); }

TVectorType TAnimationVector::Kind() const { return Var ? Var->VectorType() : vtNoType; }

// A colour outside the standard ones is refused and the old one stays. The form's own colours are
// written to fColor directly and do not pass this test.
bool TAnimationVector::SetColor(TColor C) {
  if (!IsStandardColor(C)) return false;
  fColor = C;
  return true;
}

bool TAnimationVector::Modify(QWidget* Parent) {
  // the vector dialog: its colour from the standard colours and, for a trajectory, its length
  QDialog dlg(Parent);
  dlg.setObjectName("TVectorParamForm");
  const bool trajectory = fvType == vtTrajectory;
  dlg.setWindowTitle(QString::fromStdString(GetResText(trajectory ? 143 : 142)));
  auto* form = new QFormLayout(&dlg);
  auto* ColorComboBox = new QComboBox(&dlg);
  ColorComboBox->setObjectName("ColorComboBox");
  FillHistColorBox(ColorComboBox);
  SetHistColorBox(ColorComboBox, fColor);
  form->addRow(QObject::tr("Colour"), ColorComboBox);
  auto* Label2 = new QLabel(QObject::tr("Points of the trajectory"), &dlg);
  Label2->setObjectName("Label2");
  auto* edPointNumber = new QSpinBox(&dlg);
  edPointNumber->setObjectName("edPointNumber");
  edPointNumber->setRange(10, 10000);
  edPointNumber->setValue(fMaxTrgPointCount);
  form->addRow(Label2, edPointNumber);
  // The length row is built for every vector but shown just for a trajectory, and only then is its
  // value read back.
  Label2->setVisible(trajectory);
  edPointNumber->setVisible(trajectory);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("ButtonOk");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  form->addRow(buttons);
  // Cancelling leaves both the colour and the length untouched.
  if (dlg.exec() != QDialog::Accepted) return false;
  // A shorter length does not cut the trajectory here; SampleTrajectory trims it when it takes the
  // next point.
  if (trajectory) fMaxTrgPointCount = edPointNumber->value();
  SetColor(static_cast<TColor>(ColorComboBox->currentData().toUInt()));
  return true;
}

TCadVectorForm::TCadVectorForm(TCadAnimationWindow* Owner) : QWidget(Owner, Qt::Window), fOwner(Owner) {
  setObjectName("CadVectorForm");
  setWindowTitle(tr("Vectors"));
  auto* lay = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  lay->addWidget(PageControl1);

  TabSheet1 = new QWidget(PageControl1);
  TabSheet1->setObjectName("TabSheet1");
  auto* listLay = new QVBoxLayout(TabSheet1);
  btnFromImage = new QToolButton(TabSheet1);
  btnFromImage->setObjectName("btnFromImage");
  btnFromImage->setText(tr("From the image"));
  btnFromImage->setCheckable(true);
  listLay->addWidget(btnFromImage);
  lvVectors = new QListWidget(TabSheet1);
  lvVectors->setObjectName("lvVectors");
  lvVectors->setSelectionMode(QAbstractItemView::ExtendedSelection);
  listLay->addWidget(lvVectors);
  PageControl1->addTab(TabSheet1, tr("Vectors"));

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  const char* names[4] = {"miAddTrj", "N2", "N3", "N1"};
  const char* texts[4] = {"Trajectory", "Velocity", "Acceleration", "All linear"};
  // The tag is the position in this menu, and N3Click and PointPicked translate it into a command,
  // so the order of entries matters.
  for (int32_t tag = 0; tag < 4; ++tag) {
    QAction* a = PopupMenu1->addAction(tr(texts[tag]), this, [this, tag] { N3Click(tag); });
    a->setObjectName(names[tag]);
  }

  tsScale = new QWidget(PageControl1);
  tsScale->setObjectName("tsScale");
  auto* form = new QFormLayout(tsScale);
  const char* scaleNames[7] = {"seScaleV", "seScaleA", "seScaleAng", "seScaleOM", "seScaleE", "seScaleF", "seScaleM"};
  const char* scaleTexts[7] = {"Velocity", "Acceleration", "Rotation", "Angular velocity", "Angular acceleration",
                               "Force", "Moment"};
  // The index k ties together the names, the texts, the field table below and the values in
  // Refresh, so all of them must keep the same order. For example, 5 is the force scale in each.
  for (int k = 0; k < 7; ++k) {
    auto* s = new QDoubleSpinBox(tsScale);
    s->setObjectName(scaleNames[k]);
    s->setDecimals(6);
    s->setRange(1e-9, 1e12);
    // The value is reported when the entry is finished, not after each typed digit, so half-typed
    // scales do not rescale the picture.
    s->setKeyboardTracking(false);
    form->addRow(tr(scaleTexts[k]), s);
    VectorScaleFrm.push_back(s);
    connect(s, &QDoubleSpinBox::valueChanged, this, [this, k](double v) {
      if (fLoading) return;
      TVectorScales& sc = fOwner->VectorScales;
      double* fields[7] = {&sc.ScaleV, &sc.ScaleA, &sc.ScaleAng, &sc.ScaleOM, &sc.ScaleE, &sc.ScaleF, &sc.ScaleM};
      *fields[k] = v;
      SetScalesForVectors();
    });
  }
  PageControl1->addTab(tsScale, tr("Scales"));
  // The spin boxes are connected already, so their first values come in through Refresh, which
  // silences them.
  Refresh();

  connect(lvVectors, &QListWidget::itemChanged, this, [this](QListWidgetItem* i) { lvVectorsChange(i); });
  connect(lvVectors, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) { lvVectorsDblClick(i); });
  connect(btnFromImage, &QToolButton::clicked, this, [this] { btnFromImageClick(); });
  // the window's point receiver belongs to the form only in from-image mode
  fOwner->SetOnGetNormal(nullptr);
  resize(320, 360);
}

TCadVectorForm::~TCadVectorForm() = default;

// The owner's scales are copied to the boxes under fLoading. Otherwise each box would write its
// value back, rounded to its six decimals, and repaint the window.
void TCadVectorForm::Refresh() {
  fLoading = true;
  const TVectorScales& sc = fOwner->VectorScales;
  const double values[7] = {sc.ScaleV, sc.ScaleA, sc.ScaleAng, sc.ScaleOM, sc.ScaleE, sc.ScaleF, sc.ScaleM};
  for (int k = 0; k < 7; ++k) VectorScaleFrm[static_cast<size_t>(k)]->setValue(values[k]);
  fLoading = false;
  SetScalesForVectors();
}

void TCadVectorForm::AddVector(std::unique_ptr<TAnimationVector> V, bool Silver) {
  if (!V) return;
  if (Silver) V->fColor = kVecSilver;
  fLoading = true;
  // Constructing the item with the list as its parent appends it, so its row equals the index the
  // vector gets in fVectors below. Setting the check state emits a change signal before that
  // vector exists, hence the flag.
  auto* item = new QListWidgetItem(QString::fromStdString(V->GetCaption()), lvVectors);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(V->fVisible ? Qt::Checked : Qt::Unchecked);
  fLoading = false;
  fVectors.push_back(std::move(V));
  // The vector must be in fVectors by now, because the row image takes its colour from there.
  SetRowImage(Count() - 1);
  // Pending events are handled here, so other handlers can run before this method returns. The row
  // and its vector are complete by this point.
  QCoreApplication::processEvents();
}

void TCadVectorForm::AddVectorFromDrop(const TVariableInfo* Var, bool Coloured) {
  auto v = std::make_unique<TAnimationVector>();
  v->Assign(Var, -1);
  // A point quantity has no colour in ColourOfKind, so red is set first and then passes through
  // that call unchanged.
  if (v->fvType == vtTrajectory && Coloured) v->fColor = kVecRed;
  const double s = ScaleOfKind(fOwner->VectorScales, v->Kind());
  if (s > 0) v->Vector.cScale = s;
  if (Coloured) v->fColor = ColourOfKind(v->Kind(), v->fColor);
  AddVector(std::move(v), false);
}

// Sets of vectors take their scales at drawing time, so the final repaint is what brings a new
// scale to them.
void TCadVectorForm::SetScalesForVectors() {
  for (auto& v : fVectors) {
    const double s = ScaleOfKind(fOwner->VectorScales, v->Kind());
    if (s > 0) v->Vector.cScale = s;
  }
  fOwner->FormPaint();
}

void TCadVectorForm::DrawOne(TAVector& V, TVectorType Kind) {
  V.GO = Rotational(Kind) ? MomentArrowImage() : ArrowImage();
  fOwner->DrawVector(&V, nullptr, true);
}

// At most one point is added per model time, so SampleTrajectories and DrawVectors can both call
// this without doubling a point.
void TCadVectorForm::SampleTrajectory(TAnimationVector& v) {
  // a pause keeps the trajectory as it is, and so does a repaint at the same model time
  if (!v.Var || OwnRunData().Values.PauseRequested || SimulationTime == v.TrajectoryTime) return;
  v.TrajectoryTime = SimulationTime;
  TVector3 value, point;
  ComputeElementVariable(*v.Var, value, point);
  const size_t keep = static_cast<size_t>(std::max(v.fMaxTrgPointCount, 1));
  // Room is made for the new point: with a limit of 100 and 100 points, one is dropped. After the
  // limit was lowered from 1000 to 100, 901 go at once and 99 remain before the push.
  if (v.Trajectory.size() >= keep)
    v.Trajectory.erase(v.Trajectory.begin(), v.Trajectory.begin() + static_cast<long>(v.Trajectory.size() - keep + 1));
  v.Trajectory.push_back(value);
}

// Points are taken here without any drawing, under the same readiness test as DrawVectors.
void TCadVectorForm::SampleTrajectories() {
  TMainObject& main = MainObject();
  if (!main.SimModel || !main.ReadyForComputations) return;
  for (auto& p : fVectors)
    if (p->fvType == vtTrajectory) SampleTrajectory(*p);
}

void TCadVectorForm::DrawVectors() {
  TMainObject& main = MainObject();
  if (!main.SimModel || !main.ReadyForComputations) return;
  const bool minimized = fOwner->isMinimized();
  for (auto& p : fVectors) {
    TAnimationVector& v = *p;
    if (!v.Var) continue;
    switch (v.fvType) {
      case vtVector: {
        if (minimized) return;
        TVector3 value, point;
        ComputeElementVariable(*v.Var, value, point);
        // Value, place, visibility and colour are copied into the drawing record at each draw, so
        // changes made in the list or the dialog need just a repaint.
        v.Vector.Vector = value;
        v.Vector.Position = point;
        v.Vector.Visible = v.fVisible;
        v.Vector.fColor = static_cast<int32_t>(v.fColor);
        if (v.fVisible) DrawOne(v.Vector, v.Kind());
        break;
      }
      case vtTrajectory: {
        // Sampling stands before the minimised test, so this trajectory gains its point even
        // though nothing is drawn.
        SampleTrajectory(v);
        if (minimized) return;
        // the points are in the axes of the reference body about the origin of body 2 (the
        // global ones where the variable names none): drawn where those bodies stand now
        TMatrix3 axes{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        TVector3 origin{0, 0, 0};
        if (TSimCustomBody* ref = RunTimeBodyAt(v.Var->v_bdref, v.Var->v_isubsref))
          Mat3Transpose(ref->Ai0Body(), axes);
        if (TSimCustomBody* b2 = RunTimeBodyAt(v.Var->v_body2, v.Var->v_isubs2)) origin = b2->Ri0Body();
        // The stored points stay in the reference frame, and the drawn ones are rebuilt because
        // the bodies move. With unit axes and an origin of (1, 0, 0), a stored (0, 2, 0) is drawn
        // at (1, 2, 0).
        v.DrawnTrajectory.clear();
        for (const TVector3& p : v.Trajectory) v.DrawnTrajectory.push_back(v3::Add(origin, v3::Mul(axes, p)));
        // A line needs two points, so the first sample alone shows nothing.
        if (v.DrawnTrajectory.size() > 1 && v.fVisible) {
          // a pick of the line is a pick of the trajectory, not of what was drawn before it
          TObjectView* view = fOwner->GLView && fOwner->GLView->FeedBackMode ? fOwner->GLView.get() : nullptr;
          if (view) view->glPassThroughQW(fOwner->PickTokenOfVector(&v.Vector));
          for (size_t k = 1; k < v.DrawnTrajectory.size(); ++k)
            fOwner->DrawLine(v3::Sub(v.DrawnTrajectory[k - 1], fOwner->CameraTranslation),
                             v3::Sub(v.DrawnTrajectory[k], fOwner->CameraTranslation), v.fColor, 2);
          // The token is set back to 0 so that what is drawn next is not taken for this
          // trajectory.
          if (view) view->glPassThroughQW(0.0f);
        }
        break;
      }
      case vtSetOfVectors: {
        if (minimized) return;
        // Both lists are emptied before the forces are asked for, so no arrows of an earlier draw
        // remain when there is no result.
        v.ListOfVectors.clear();
        v.DrawnSet.clear();
        if (auto list = AddForcesAsVectors(*v.Var))
          for (int32_t i = 0; i < list->Count(); ++i) v.ListOfVectors.push_back(*(*list)[i]);
        for (const TFixedVector& f : v.ListOfVectors) {
          // The copy brings over the drawing settings of the set's own record. The scale is then
          // chosen for each arrow, so forces and moments in one set are sized by their own scales;
          // an untyped entry counts as a force.
          TAVector d = v.Vector;
          d.Vector = f.Vector;
          d.Position = f.Point;
          d.Visible = v.fVisible;
          d.fColor = static_cast<int32_t>(v.fColor);
          const TVectorType kind = f.VectorType == vtNoType ? vtForce : f.VectorType;
          const double s = ScaleOfKind(fOwner->VectorScales, kind);
          if (s > 0) d.cScale = s;
          v.DrawnSet.push_back(d);
        }
        if (v.fVisible)
          for (size_t i = 0; i < v.DrawnSet.size(); ++i) {
            // DrawnSet was filled in step with ListOfVectors, so one index serves both.
            const TVectorType kind = v.ListOfVectors[i].VectorType == vtNoType ? vtForce : v.ListOfVectors[i].VectorType;
            DrawOne(v.DrawnSet[i], kind);
          }
        break;
      }
      case vtFEMPaintSolution: break;
    }
  }
}

void TCadVectorForm::Save(std::vector<std::string>& List) {
  const std::string pad(6, ' ');
  for (auto& v : fVectors) {
    if (!v->Var) continue;
    char colour[16];
    // The colour is written as six hex digits in the order blue, green, red, so red comes out as
    // 0000FF.
    std::snprintf(colour, sizeof colour, "%06X", static_cast<unsigned>(v->fColor & 0xFFFFFFu));
    List.push_back(pad + "with grwindowvar;");
    List.push_back(pad + "color=" + colour + ";");
    // Visibility is written just for hidden vectors, so a block without this line stands for a
    // visible one.
    if (!v->fVisible) List.push_back(pad + "visible=false;");
    List.push_back(pad + "maxtrgpointcount=" + std::to_string(v->fMaxTrgPointCount) + ";");
    v->Var->Save(List);
  }
}

void TCadVectorForm::AddStoredVector(std::unique_ptr<TVariableInfo> Var, TColor Colour, bool Visible,
                                     int32_t MaxPoints) {
  if (!Var) return;
  auto v = std::make_unique<TAnimationVector>();
  v->Assign(Var.get(), -1);
  // A stored colour that is not a standard one is ignored and the vector keeps its initial colour.
  // Likewise, a point count of zero or less keeps the initial length.
  v->SetColor(Colour);
  v->fVisible = Visible;
  if (MaxPoints > 0) v->fMaxTrgPointCount = MaxPoints;
  const double s = ScaleOfKind(fOwner->VectorScales, v->Kind());
  if (s > 0) v->Vector.cScale = s;
  AddVector(std::move(v), false);
}

// The rows and the vectors go together, since every list handler uses the row as an index in
// fVectors.
void TCadVectorForm::Clear() {
  fLoading = true;
  lvVectors->clear();
  fLoading = false;
  fVectors.clear();
}

// Arrows have no history, so only trajectories are emptied and all vectors stay listed.
void TCadVectorForm::ClearVars() {
  for (auto& v : fVectors)
    if (v->fvType == vtTrajectory) {
      v->Trajectory.clear();
      // With the present time marked as sampled, a repaint adds no point until the model time
      // changes.
      v->TrajectoryTime = SimulationTime;
    }
}

void TCadVectorForm::lvVectorsChange(QListWidgetItem* Item) {
  if (fLoading) return;
  const int row = lvVectors->row(Item);
  if (row < 0 || row >= Count()) return;
  TAnimationVector& v = *fVectors[static_cast<size_t>(row)];
  const bool checked = Item->checkState() == Qt::Checked;
  // The signal comes for changes of an item other than its check mark too, so the state is
  // compared before anything is repainted.
  if (checked == v.fVisible) return;
  v.fVisible = checked;
  fOwner->FormPaint();
}

void TCadVectorForm::lvVectorsDblClick(QListWidgetItem* Item) { ModifyVector(lvVectors->row(Item), this); }

// The row may be -1 for an item the list does not know, which the range test rejects. The image
// and the window are refreshed after a cancelled dialog as well, where they come out the same.
void TCadVectorForm::ModifyVector(int32_t Row, QWidget* Parent) {
  if (Row < 0 || Row >= Count()) return;
  fVectors[static_cast<size_t>(Row)]->Modify(Parent);
  SetRowImage(Row);
  fOwner->FormPaint();
}

void TCadVectorForm::SetRowImage(int32_t Row) {
  QListWidgetItem* item = Row >= 0 && Row < Count() ? lvVectors->item(Row) : nullptr;
  if (!item) return;
  // colours are 0x00BBGGRR
  const TColor c = fVectors[static_cast<size_t>(Row)]->fColor;
  QPixmap square(16, 16);
  // The low byte is red and the high one blue, so 0xFF0000 gives QColor(0, 0, 255), a blue square.
  square.fill(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
  // Setting an icon emits the same change signal as a check mark, so it is silenced.
  fLoading = true;
  item->setIcon(QIcon(square));
  fLoading = false;
}

void TCadVectorForm::DeleteSelected() {
  // Going from the last row upwards keeps the numbers of the rows still to be tested valid after a
  // removal.
  for (int row = lvVectors->count() - 1; row >= 0; --row) {
    if (!lvVectors->item(row)->isSelected()) continue;
    fLoading = true;
    // takeItem hands the item over to the caller, who has to delete it. The vector of the same row
    // is erased next to keep both lists in step.
    delete lvVectors->takeItem(row);
    fLoading = false;
    fVectors.erase(fVectors.begin() + row);
  }
  fOwner->FormPaint();
}

void TCadVectorForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Delete) {
    DeleteSelected();
    return;
  }
  QWidget::keyPressEvent(e);
}

// The first click opens the menu and a click during the mode ends it. Because the button is
// checkable and turns by itself, it is set back until a menu entry really starts the mode.
void TCadVectorForm::btnFromImageClick() {
  if (fFromImageMode) {
    SetFromImageMode(false);
    return;
  }
  btnFromImage->setChecked(false);
  PopupMenu1->popup(btnFromImage->mapToGlobal(QPoint(0, btnFromImage->height())));
}

void TCadVectorForm::N3Click(int32_t Tag) {
  SetFromImageMode(true);
  TypeIndex = Tag + 1;
}

// The button, the mouse operation and the receiver change together here. The receiver holds a
// pointer to this form, so it is removed when the mode ends.
void TCadVectorForm::SetFromImageMode(bool V) {
  fFromImageMode = V;
  btnFromImage->setChecked(V);
  if (V) {
    fOwner->SetMouseOperation(moSinglePoint);
    fOwner->SetOnGetNormal([this](const TVector3&, const TVector3& point, TBasicElement* sender) {
      PointPicked(point, sender);
    });
  } else {
    if (fOwner->fMouseOperation != moNone) fOwner->SetMouseOperation(moNone);
    fOwner->SetOnGetNormal(nullptr);
  }
}

void TCadVectorForm::PointPicked(const TVector3& Point, TBasicElement* Sender) {
  // a named point gives its body and place; a body the picked place on it
  TBasicElement* body = nullptr;
  TVector3 local = Point;
  if (auto* p = dynamic_cast<TQW3DPoint*>(Sender)) {
    body = p->ParentBody();
    // A named point brings its own coordinates, which replace the picked ones.
    local = p->NumericValue;
  } else if (dynamic_cast<TBody*>(Sender)) {
    body = Sender;
  } else if (Sender) {
    // anything else is not taken: the mode stays
    fOwner->SetOnGetNormal([this](const TVector3&, const TVector3& point, TBasicElement* sender) {
      PointPicked(point, sender);
    });
    return;
  }
  // The mode ends before the variables are made, so one accepted pick adds vectors once. A pick
  // without any element also ends the mode but adds nothing.
  SetFromImageMode(false);
  if (!body) return;
  raise();
  // TypeIndex counts from 1, so entry 0 is a filler. The entry for all linear vectors has tag 3,
  // hence TypeIndex 4 and command 6.
  const int32_t commands[5] = {0, 1, 2, 3, 6};
  if (TypeIndex < 1 || TypeIndex > 4) return;
  // One command may yield several variables. Each becomes its own row, and since AddVectorFromDrop
  // copies the descriptor, these can be freed after the loop.
  for (auto& var : CreateElementVectorVariables(body, local, commands[TypeIndex], nullptr))
    AddVectorFromDrop(var.get(), true);
}

void TCadVectorForm::closeEvent(QCloseEvent* e) {
  // the form hides; the window keeps it
  e->ignore();
  hide();
  fOwner->SetOnGetNormal(nullptr);
  // Ending the mode here leaves no mouse operation waiting in the window for a form that is no
  // longer visible.
  SetFromImageMode(false);
}

}  // namespace qw
