/*
 * Shows the mass, inertia and motion of one body in a tabbed dialog, deriving the centre of mass
 * and observer values from a single record. ShowBodyInfo finds the run-time body, builds the
 * record, sets the mode and then the data, and runs the dialog. SetData keeps a copy in fInfo,
 * from which the angle and observer handlers recompute whenever the user changes an input. The
 * mode has to be set before the data, because SetData fills the acceleration fields only in full
 * mode.
 */
#include "simulation/forms/body_info_form.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "foundation/rotations.h"
#include "model/bodies/body.h"
#include "model/mbs_object.h"
#include "modeltext/statement_values.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

using v3::Add;
using v3::Cross;
using v3::MulT;

namespace {

constexpr int32_t kMsgBodyCaption = 262;

QLineEdit* InfoEdit(QWidget* parent, const char* name, bool readOnly = true) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(readOnly);
  e->setMinimumWidth(90);
  return e;
}

// where a row's edit goes: the form's member and the edit's name
struct TInfoSlot {
  // The address of the form's member pointer, so that InfoRow can create the edit and store it in
  // the form in one step.
  QLineEdit** Edit;
  const char* Name;
};

// a row of edits under its caption, made in order from the column on
QLabel* InfoRow(QWidget* page, QGridLayout* g, int row, const char* caption, std::initializer_list<TInfoSlot> slots,
                int column = 1, bool readOnly = true) {
  auto* label = new QLabel(caption, page);
  g->addWidget(label, row, 0);
  for (const TInfoSlot& slot : slots) {
    *slot.Edit = InfoEdit(page, slot.Name, readOnly);
    // The caption stays in column 0, while the edits advance from the given column.
    g->addWidget(*slot.Edit, row, column++);
  }
  return label;
}

void ShowVector(QLineEdit* x, QLineEdit* y, QLineEdit* z, const TVector3& v, QLineEdit* m = nullptr) {
  ShowNumber(x, v.x);
  ShowNumber(y, v.y);
  ShowNumber(z, v.z);
  // The length is shown only for rows that have a fourth edit for it.
  if (m) ShowNumber(m, Vec3Length(v));
}

// Text that does not parse, or parses to an infinity or NaN, counts as 0, so the observer formulas
// get finite coordinates.
double InfoValue(const QLineEdit* e) {
  int32_t err = 0;
  const double v = StrToFloatValue(e->text().trimmed().toStdString(), err);
  return err == 0 && std::isfinite(v) ? v : 0.0;
}

}  // namespace

void ShowNumber(QLineEdit* Edit, double Value) {
  char b[48];
  // For example 1234.56789 is shown as 1234.5679. The longest results, with sign and exponent, fit
  // easily into the 48 characters.
  std::snprintf(b, sizeof b, "%.8g", Value);
  Edit->setText(b);
}

TQWInfoForm::TQWInfoForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TQWInfoForm");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // ShowBodyInfo creates its form on the stack, so closing must not make Qt delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* top = new QVBoxLayout(this);
  InfoPanel = new QWidget(this);
  InfoPanel->setObjectName("InfoPanel");
  top->addWidget(InfoPanel, 1);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* bar = new QHBoxLayout(Panel1);
  bar->addStretch();
  Button1 = new QPushButton("Close", Panel1);
  Button1->setObjectName("Button1");
  bar->addWidget(Button1);
  top->addWidget(Panel1);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

// Searches all descendants, so it has to run after the pages are built. Edits that accept input
// keep their frame and colour, which sets them apart from the results.
void TQWInfoForm::MakeEditsFlat() {
  for (QLineEdit* e : findChildren<QLineEdit*>())
    if (e->isReadOnly()) {
      e->setFrame(false);
      QPalette p = e->palette();
      p.setColor(QPalette::Base, p.color(QPalette::Button));
      e->setPalette(p);
    }
}

TBodyInfoForm::TBodyInfoForm(QWidget* parent) : TQWInfoForm(parent) {
  setObjectName("TBodyInfoForm");
  auto* l = new QVBoxLayout(InfoPanel);
  l->setContentsMargins(0, 0, 0, 0);
  pcMain = new QTabWidget(InfoPanel);
  pcMain->setObjectName("pcMain");
  l->addWidget(pcMain);

  tsInertia = new QWidget(pcMain);
  tsInertia->setObjectName("tsInertia");
  auto* gi = new QGridLayout(tsInertia);
  InfoRow(tsInertia, gi, 0, "Mass", {{&edMass, "edMass"}});
  InfoRow(tsInertia, gi, 1, "Ix, Ixy, Ixz", {{&edIx, "edIx"}, {&edIxy, "edIxy"}, {&edIxz, "edIxz"}});
  // Starting in column 2 here and in column 3 for Iz lays the six values out as the upper triangle
  // of the inertia matrix.
  InfoRow(tsInertia, gi, 2, "Iy, Iyz", {{&edIy, "edIy"}, {&edIyz, "edIyz"}}, 2);
  InfoRow(tsInertia, gi, 3, "Iz", {{&edIz, "edIz"}}, 3);
  InfoRow(tsInertia, gi, 4, "Centre of mass, body frame", {{&edXl, "edXl"}, {&edYl, "edYl"}, {&edZl, "edZl"}});
  InfoRow(tsInertia, gi, 5, "Centre of mass, global", {{&edX0, "edX0"}, {&edY0, "edY0"}, {&edZ0, "edZ0"}});
  pcMain->addTab(tsInertia, "Parameters");

  tsKinematics = new QWidget(pcMain);
  tsKinematics->setObjectName("tsKinematics");
  auto* lk = new QVBoxLayout(tsKinematics);
  pcKinematics = new QTabWidget(tsKinematics);
  pcKinematics->setObjectName("pcKinematics");
  lk->addWidget(pcKinematics);

  tsPosition = new QWidget(pcKinematics);
  tsPosition->setObjectName("tsPosition");
  auto* gp = new QGridLayout(tsPosition);
  InfoRow(tsPosition, gp, 0, "Origin", {{&edR0x, "edR0x"}, {&edR0y, "edR0y"}, {&edR0z, "edR0z"}});
  cbAngleType = new QComboBox(tsPosition);
  cbAngleType->setObjectName("cbAngleType");
  // The order is tied to cbAngleTypeChange: index 0 is the rotation vector, and index k after it
  // is passed to Mat3ToAngles as k - 1, so Euler (3,1,3) is 0 and Cardan (1,2,3) is 1. An entry
  // inserted in between would shift the meaning of those after it.
  cbAngleType->addItems({"Rotation vector", "Euler (3,1,3)", "Cardan (1,2,3)", "1,3,2", "3,2,1", "3,1,2", "2,1,3",
                         "2,3,1", "1,2,1", "1,3,1", "2,1,2", "2,3,2", "3,2,3"});
  gp->addWidget(cbAngleType, 1, 1, 1, 3);
  // The caption is left empty because cbAngleTypeChange writes it to suit the chosen
  // representation.
  lbOrientation = InfoRow(tsPosition, gp, 2, "", {{&edAngle1, "edAngle1"}, {&edAngle2, "edAngle2"}, {&edAngle3, "edAngle3"}});
  lbOrientation->setObjectName("lbOrientation");
  lbAngle = InfoRow(tsPosition, gp, 3, "Angle", {{&edAngle, "edAngle"}});
  lbAngle->setObjectName("lbAngle");
  pcKinematics->addTab(tsPosition, "Position");

  tsVelocities = new QWidget(pcKinematics);
  tsVelocities->setObjectName("tsVelocities");
  auto* gv = new QGridLayout(tsVelocities);
  InfoRow(tsVelocities, gv, 0, "Centre of mass", {{&edVcx, "edVcx"}, {&edVcy, "edVcy"}, {&edVcz, "edVcz"}, {&edVcm, "edVcm"}});
  InfoRow(tsVelocities, gv, 1, "Origin", {{&edV0x, "edV0x"}, {&edV0y, "edV0y"}, {&edV0z, "edV0z"}, {&edV0m, "edV0m"}});
  InfoRow(tsVelocities, gv, 2, "Angular", {{&edOmx, "edOmx"}, {&edOmy, "edOmy"}, {&edOmz, "edOmz"}, {&edOmm, "edOmm"}});
  pcKinematics->addTab(tsVelocities, "Velocities");

  tsAccelerations = new QWidget(pcKinematics);
  tsAccelerations->setObjectName("tsAccelerations");
  auto* ga = new QGridLayout(tsAccelerations);
  InfoRow(tsAccelerations, ga, 0, "Centre of mass",
          {{&edAcx, "edAcx"}, {&edAcy, "edAcy"}, {&edAcz, "edAcz"}, {&edAcm, "edAcm"}});
  InfoRow(tsAccelerations, ga, 1, "Origin", {{&edA0x, "edA0x"}, {&edA0y, "edA0y"}, {&edA0z, "edA0z"}, {&edA0m, "edA0m"}});
  InfoRow(tsAccelerations, ga, 2, "Angular", {{&edEx, "edEx"}, {&edEy, "edEy"}, {&edEz, "edEz"}, {&edEm, "edEm"}});
  pcKinematics->addTab(tsAccelerations, "Accelerations");

  tsObserevr = new QWidget(pcKinematics);
  tsObserevr->setObjectName("tsObserevr");
  auto* go = new QGridLayout(tsObserevr);
  // The only editable row of the window: the user enters the observer point here.
  InfoRow(tsObserevr, go, 0, "Point, body frame", {{&ceRox, "ceRox"}, {&ceRoy, "ceRoy"}, {&ceRoz, "ceRoz"}}, 1, false);
  InfoRow(tsObserevr, go, 1, "Position", {{&edRo0x, "edRo0x"}, {&edRo0y, "edRo0y"}, {&edRo0z, "edRo0z"}});
  InfoRow(tsObserevr, go, 2, "Velocity", {{&edRoVx, "edRoVx"}, {&edRoVy, "edRoVy"}, {&edRoVz, "edRoVz"}, {&edRoVm, "edRoVm"}});
  lbAcc = InfoRow(tsObserevr, go, 3, "Acceleration",
                  {{&edRoAx, "edRoAx"}, {&edRoAy, "edRoAy"}, {&edRoAz, "edRoAz"}, {&edRoAm, "edRoAm"}});
  lbAcc->setObjectName("lbAcc");
  lbRoAm = new QLabel("|a|", tsObserevr);
  go->addWidget(lbRoAm, 4, 4);
  Button2 = new QPushButton("Compute", tsObserevr);
  Button2->setObjectName("Button2");
  go->addWidget(Button2, 5, 4);
  pcKinematics->addTab(tsObserevr, "Observer");
  pcMain->addTab(tsKinematics, "Kinematics");

  tsForces = new QWidget(pcMain);
  tsForces->setObjectName("tsForces");
  pcMain->addTab(tsForces, "Forces");
  tsOthers = new QWidget(pcMain);
  tsOthers->setObjectName("tsOthers");
  pcMain->addTab(tsOthers, "Others");

  connect(cbAngleType, &QComboBox::currentIndexChanged, this, [this] { cbAngleTypeChange(); });
  connect(Button2, &QPushButton::clicked, this, [this] { ceRoxChange(); });
  // Leaving one of the three fields recomputes the observer; the event filter handles the Enter
  // keys.
  for (QLineEdit* e : {ceRox, ceRoy, ceRoz}) {
    connect(e, &QLineEdit::editingFinished, this, [this] { ceRoxChange(); });
    e->installEventFilter(this);
  }
  MakeEditsFlat();
  // This runs cbAngleTypeChange on the still default fInfo; SetData later switches back to index 0
  // and shows real values.
  cbAngleType->setCurrentIndex(1);
  pcMain->setCurrentIndex(0);
  pcKinematics->setCurrentIndex(0);
  SetMode(infmShort);
}

// Enter in an observer field computes the point and is consumed here. Passed on, it could reach
// the dialog and press its default button, which might close the window.
bool TBodyInfoForm::eventFilter(QObject* o, QEvent* e) {
  if ((o == ceRox || o == ceRoy || o == ceRoz) && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      ceRoxChange();
      return true;
    }
  }
  return TQWInfoForm::eventFilter(o, e);
}

void TBodyInfoForm::SetMode(TInfoMode Mode) {
  TQWInfoForm::SetMode(Mode);
  const bool full = Mode == infmFull;
  // Pages are hidden, not removed, so they keep their place and can come back when the mode
  // changes.
  auto page = [](QTabWidget* tabs, QWidget* w, bool on) { tabs->setTabVisible(tabs->indexOf(w), on); };
  page(pcMain, tsForces, full);
  page(pcMain, tsOthers, full);
  page(pcKinematics, tsAccelerations, full);
  // The Observer page is visible in both modes, so its acceleration widgets are switched one by
  // one. The casts give the list a single element type, which its deduction needs.
  for (QWidget* w : {static_cast<QWidget*>(lbAcc), static_cast<QWidget*>(edRoAx), static_cast<QWidget*>(edRoAy),
                     static_cast<QWidget*>(edRoAz), static_cast<QWidget*>(edRoAm), static_cast<QWidget*>(lbRoAm)})
    w->setVisible(full);
}

// The base class keeps only the caller's pointer; the handlers work on the copy in fInfo. Null
// leaves the displayed values and fInfo as they were.
void TBodyInfoForm::SetData(const TInfoBody* Data) {
  TQWInfoForm::SetData(Data);
  if (!Data) return;
  fInfo = *Data;
  const TInfoBody& d = fInfo;
  ShowNumber(edMass, d.mass);
  ShowNumber(edIx, d.Inert(1, 1));
  ShowNumber(edIy, d.Inert(2, 2));
  ShowNumber(edIz, d.Inert(3, 3));
  ShowNumber(edIxy, d.Inert(1, 2));
  ShowNumber(edIxz, d.Inert(1, 3));
  ShowNumber(edIyz, d.Inert(2, 3));
  // the centre of mass in both frames, the origin
  const TVector3 rcg = MulT(d.Ai0, d.rc);
  ShowVector(edXl, edYl, edZl, d.rc);
  // rcg is the offset to the centre of mass turned into global axes, so it can be added to the
  // global origin. The velocity and acceleration formulas below need the same global offset.
  ShowVector(edX0, edY0, edZ0, Add(d.r0, rcg));
  ShowVector(edR0x, edR0y, edR0z, d.r0);
  // Qt signals an index change only when the index differs, so with 0 already selected the handler
  // has to be called directly to show the new orientation.
  if (cbAngleType->currentIndex() == 0) cbAngleTypeChange();
  else cbAngleType->setCurrentIndex(0);
  // velocities of the origin, of the centre of mass, angular
  ShowVector(edV0x, edV0y, edV0z, d.v0, edV0m);
  // Rigid body velocity v0 + om0 x rcg. With v0 = (3,0,0), om0 = (0,0,2) and rcg = (1,0,0) the
  // cross product is (0,2,0), the sum (3,2,0) and the length shown 3.6055513.
  ShowVector(edVcx, edVcy, edVcz, Add(d.v0, Cross(d.om0, rcg)), edVcm);
  ShowVector(edOmx, edOmy, edOmz, d.om0, edOmm);
  // the observer starts at the origin
  for (QLineEdit* e : {ceRox, ceRoy, ceRoz}) e->setText("0");
  // At offset zero the observer coincides with the origin, so its results are copied from there.
  // They must be filled here because setText does not emit editingFinished and so does not start
  // ceRoxChange.
  edRo0x->setText(edR0x->text());
  edRo0y->setText(edR0y->text());
  edRo0z->setText(edR0z->text());
  edRoVx->setText(edV0x->text());
  edRoVy->setText(edV0y->text());
  edRoVz->setText(edV0z->text());
  edRoVm->setText(edV0m->text());
  // In short mode the acceleration edits are hidden and the record's accelerations need not be
  // filled.
  if (FMode != infmFull) return;
  ShowVector(edA0x, edA0y, edA0z, d.acc, edA0m);
  // Origin acceleration plus the centripetal and angular acceleration terms. With om0 = (0,0,2)
  // and rcg = (1,0,0) the inner product is (0,2,0) and the centripetal term (-4,0,0), pointing
  // back towards the axis.
  ShowVector(edAcx, edAcy, edAcz, Add(d.acc, Add(Cross(d.om0, Cross(d.om0, rcg)), Cross(d.acca, rcg))), edAcm);
  ShowVector(edEx, edEy, edEz, d.acca, edEm);
  edRoAx->setText(edA0x->text());
  edRoAy->setText(edA0y->text());
  edRoAz->setText(edA0z->text());
  edRoAm->setText(edA0m->text());
}

void TBodyInfoForm::cbAngleTypeChange() {
  TMatrix3 At;
  // Ai0 takes global vectors to the body frame; its transpose, body to global, is the orientation
  // to be described.
  Mat3Transpose(fInfo.Ai0, At);
  const int k = cbAngleType->currentIndex();
  // An index of -1, meaning no selection, is treated as the rotation vector too.
  if (k <= 0) {
    lbOrientation->setText("Rotation vector");
    lbAngle->setVisible(true);
    edAngle->setVisible(true);
    double angle = 0.0;
    TVector3 axis{0.0, 0.0, 0.0};
    MkVectAng(&angle, &axis, &At);
    ShowVector(edAngle1, edAngle2, edAngle3, axis);
    ShowNumber(edAngle, angle);
    return;
  }
  lbOrientation->setText("Orientation angles");
  // The separate angle belongs to the rotation vector alone; three orientation angles need no
  // fourth value.
  lbAngle->setVisible(false);
  edAngle->setVisible(false);
  double a1 = 0, a2 = 0, a3 = 0;
  Mat3ToAngles(At, k - 1, a1, a2, a3);
  ShowNumber(edAngle1, a1);
  ShowNumber(edAngle2, a2);
  ShowNumber(edAngle3, a3);
}

// Uses the record stored by SetData, not the live body, so any number of points can be tried for
// the same instant.
void TBodyInfoForm::ceRoxChange() {
  const TVector3 ro{InfoValue(ceRox), InfoValue(ceRoy), InfoValue(ceRoz)};
  // The entered point is in body axes; turned to global ones it serves as the lever arm in the
  // sums below.
  const TVector3 p = MulT(fInfo.Ai0, ro);
  ShowVector(edRo0x, edRo0y, edRo0z, Add(fInfo.r0, p));
  ShowVector(edRoVx, edRoVy, edRoVz, Add(fInfo.v0, Cross(fInfo.om0, p)), edRoVm);
  if (FMode == infmFull)
    ShowVector(edRoAx, edRoAy, edRoAz,
               Add(fInfo.acc, Add(Cross(fInfo.om0, Cross(fInfo.om0, p)), Cross(fInfo.acca, p))), edRoAm);
}

// Without accelerations acc and acca keep their zero defaults, so the result should be shown in
// short mode only.
TInfoBody MakeBodyInfo(TSimCustomBody& Body, bool WithAccelerations) {
  TInfoBody r;
  r.mass = Body.Mass();
  r.Inert = Body.FInertiaTensor;
  r.rc = Body.rc;
  r.r0 = Body.Ri0Body();
  r.Ai0 = Body.Ai0Body();
  r.v0 = Body.Vi0Body();
  r.om0 = Body.Omi0Body();
  if (WithAccelerations) {
    r.acc = Body.Wi0Body();
    r.acca = Body.Ei0Body();
  }
  return r;
}

TSimCustomBody* RunTimeBodyOf(const TRunData& run, TBody* Picked) {
  if (!Picked) return nullptr;
  // Subsystems and their bodies are numbered from 1. A local number outside 1..fBodyCount means
  // the body is not in this subsystem, and the search goes on to the next.
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    TSimGeneralSubsystem* s = run.State.GeneralSubsystem(i);
    if (!s || !s->Owner) continue;
    const int32_t local = s->Owner->GetBodyLocalNumber(Picked);
    if (local >= 1 && local <= s->fBodyCount) return s->ArrayOfBody.GetItem(local);
  }
  return nullptr;
}

void ShowBodyInfo(QWidget* Owner, TRunData& run, TBody* Picked) {
  TSimCustomBody* body = RunTimeBodyOf(run, Picked);
  if (!body) return;
  const bool full = CurrentTime > 0.0;
  // the bodies hold the kinematics of the run's present state (as the
  // output variables read them); the accelerations of the last interval
  if (full) run.Main.ComputeAccelerations(run);
  const TInfoBody info = MakeBodyInfo(*body, full);
  TBodyInfoForm f(Owner);
  f.setWindowTitle(QString::fromStdString(GetResText(kMsgBodyCaption) + " \"" + Picked->GetFullName() + "\""));
  // Mode first: SetData checks it to decide whether to fill the accelerations.
  f.SetMode(full ? infmFull : infmShort);
  f.SetData(&info);
  // Blocks until the window is closed, so info outlives the pointer to it that the form holds.
  f.exec();
}

}  // namespace qw
