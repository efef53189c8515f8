#include "simulation/forms/body_info_form.h"

#include <cmath>
#include <cstdio>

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

// a row of three edits (and an optional magnitude) under a caption
void InfoRow(QGridLayout* g, int row, const char* caption, QLineEdit* x, QLineEdit* y, QLineEdit* z,
             QLineEdit* m = nullptr) {
  g->addWidget(new QLabel(caption), row, 0);
  g->addWidget(x, row, 1);
  g->addWidget(y, row, 2);
  g->addWidget(z, row, 3);
  if (m) g->addWidget(m, row, 4);
}

void ShowVector(QLineEdit* x, QLineEdit* y, QLineEdit* z, const TVector3& v, QLineEdit* m = nullptr) {
  ShowNumber(x, v.x);
  ShowNumber(y, v.y);
  ShowNumber(z, v.z);
  if (m) ShowNumber(m, Vec3Length(v));
}

double InfoValue(const QLineEdit* e) {
  int32_t err = 0;
  const double v = StrToFloatValue(e->text().trimmed().toStdString(), err);
  return err == 0 && std::isfinite(v) ? v : 0.0;
}

}  // namespace

void ShowNumber(QLineEdit* Edit, double Value) {
  char b[48];
  std::snprintf(b, sizeof b, "%.8g", Value);
  Edit->setText(b);
}

TQWInfoForm::TQWInfoForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TQWInfoForm");
  setWindowFlag(Qt::WindowStaysOnTopHint);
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
  edMass = InfoEdit(tsInertia, "edMass");
  gi->addWidget(new QLabel("Mass"), 0, 0);
  gi->addWidget(edMass, 0, 1);
  edIx = InfoEdit(tsInertia, "edIx");
  edIxy = InfoEdit(tsInertia, "edIxy");
  edIxz = InfoEdit(tsInertia, "edIxz");
  edIy = InfoEdit(tsInertia, "edIy");
  edIyz = InfoEdit(tsInertia, "edIyz");
  edIz = InfoEdit(tsInertia, "edIz");
  InfoRow(gi, 1, "Ix, Ixy, Ixz", edIx, edIxy, edIxz);
  gi->addWidget(new QLabel("Iy, Iyz"), 2, 0);
  gi->addWidget(edIy, 2, 2);
  gi->addWidget(edIyz, 2, 3);
  gi->addWidget(new QLabel("Iz"), 3, 0);
  gi->addWidget(edIz, 3, 3);
  edXl = InfoEdit(tsInertia, "edXl");
  edYl = InfoEdit(tsInertia, "edYl");
  edZl = InfoEdit(tsInertia, "edZl");
  InfoRow(gi, 4, "Centre of mass, body frame", edXl, edYl, edZl);
  edX0 = InfoEdit(tsInertia, "edX0");
  edY0 = InfoEdit(tsInertia, "edY0");
  edZ0 = InfoEdit(tsInertia, "edZ0");
  InfoRow(gi, 5, "Centre of mass, global", edX0, edY0, edZ0);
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
  edR0x = InfoEdit(tsPosition, "edR0x");
  edR0y = InfoEdit(tsPosition, "edR0y");
  edR0z = InfoEdit(tsPosition, "edR0z");
  InfoRow(gp, 0, "Origin", edR0x, edR0y, edR0z);
  cbAngleType = new QComboBox(tsPosition);
  cbAngleType->setObjectName("cbAngleType");
  cbAngleType->addItems({"Rotation vector", "Euler (3,1,3)", "Cardan (1,2,3)", "1,3,2", "3,2,1", "3,1,2", "2,1,3",
                         "2,3,1", "1,2,1", "1,3,1", "2,1,2", "2,3,2", "3,2,3"});
  gp->addWidget(cbAngleType, 1, 1, 1, 3);
  lbOrientation = new QLabel(tsPosition);
  lbOrientation->setObjectName("lbOrientation");
  edAngle1 = InfoEdit(tsPosition, "edAngle1");
  edAngle2 = InfoEdit(tsPosition, "edAngle2");
  edAngle3 = InfoEdit(tsPosition, "edAngle3");
  gp->addWidget(lbOrientation, 2, 0);
  gp->addWidget(edAngle1, 2, 1);
  gp->addWidget(edAngle2, 2, 2);
  gp->addWidget(edAngle3, 2, 3);
  lbAngle = new QLabel("Angle", tsPosition);
  lbAngle->setObjectName("lbAngle");
  edAngle = InfoEdit(tsPosition, "edAngle");
  gp->addWidget(lbAngle, 3, 0);
  gp->addWidget(edAngle, 3, 1);
  pcKinematics->addTab(tsPosition, "Position");

  tsVelocities = new QWidget(pcKinematics);
  tsVelocities->setObjectName("tsVelocities");
  auto* gv = new QGridLayout(tsVelocities);
  edVcx = InfoEdit(tsVelocities, "edVcx");
  edVcy = InfoEdit(tsVelocities, "edVcy");
  edVcz = InfoEdit(tsVelocities, "edVcz");
  edVcm = InfoEdit(tsVelocities, "edVcm");
  edV0x = InfoEdit(tsVelocities, "edV0x");
  edV0y = InfoEdit(tsVelocities, "edV0y");
  edV0z = InfoEdit(tsVelocities, "edV0z");
  edV0m = InfoEdit(tsVelocities, "edV0m");
  edOmx = InfoEdit(tsVelocities, "edOmx");
  edOmy = InfoEdit(tsVelocities, "edOmy");
  edOmz = InfoEdit(tsVelocities, "edOmz");
  edOmm = InfoEdit(tsVelocities, "edOmm");
  InfoRow(gv, 0, "Centre of mass", edVcx, edVcy, edVcz, edVcm);
  InfoRow(gv, 1, "Origin", edV0x, edV0y, edV0z, edV0m);
  InfoRow(gv, 2, "Angular", edOmx, edOmy, edOmz, edOmm);
  pcKinematics->addTab(tsVelocities, "Velocities");

  tsAccelerations = new QWidget(pcKinematics);
  tsAccelerations->setObjectName("tsAccelerations");
  auto* ga = new QGridLayout(tsAccelerations);
  edAcx = InfoEdit(tsAccelerations, "edAcx");
  edAcy = InfoEdit(tsAccelerations, "edAcy");
  edAcz = InfoEdit(tsAccelerations, "edAcz");
  edAcm = InfoEdit(tsAccelerations, "edAcm");
  edA0x = InfoEdit(tsAccelerations, "edA0x");
  edA0y = InfoEdit(tsAccelerations, "edA0y");
  edA0z = InfoEdit(tsAccelerations, "edA0z");
  edA0m = InfoEdit(tsAccelerations, "edA0m");
  edEx = InfoEdit(tsAccelerations, "edEx");
  edEy = InfoEdit(tsAccelerations, "edEy");
  edEz = InfoEdit(tsAccelerations, "edEz");
  edEm = InfoEdit(tsAccelerations, "edEm");
  InfoRow(ga, 0, "Centre of mass", edAcx, edAcy, edAcz, edAcm);
  InfoRow(ga, 1, "Origin", edA0x, edA0y, edA0z, edA0m);
  InfoRow(ga, 2, "Angular", edEx, edEy, edEz, edEm);
  pcKinematics->addTab(tsAccelerations, "Accelerations");

  tsObserevr = new QWidget(pcKinematics);
  tsObserevr->setObjectName("tsObserevr");
  auto* go = new QGridLayout(tsObserevr);
  ceRox = InfoEdit(tsObserevr, "ceRox", false);
  ceRoy = InfoEdit(tsObserevr, "ceRoy", false);
  ceRoz = InfoEdit(tsObserevr, "ceRoz", false);
  InfoRow(go, 0, "Point, body frame", ceRox, ceRoy, ceRoz);
  edRo0x = InfoEdit(tsObserevr, "edRo0x");
  edRo0y = InfoEdit(tsObserevr, "edRo0y");
  edRo0z = InfoEdit(tsObserevr, "edRo0z");
  InfoRow(go, 1, "Position", edRo0x, edRo0y, edRo0z);
  edRoVx = InfoEdit(tsObserevr, "edRoVx");
  edRoVy = InfoEdit(tsObserevr, "edRoVy");
  edRoVz = InfoEdit(tsObserevr, "edRoVz");
  edRoVm = InfoEdit(tsObserevr, "edRoVm");
  InfoRow(go, 2, "Velocity", edRoVx, edRoVy, edRoVz, edRoVm);
  lbAcc = new QLabel("Acceleration", tsObserevr);
  lbAcc->setObjectName("lbAcc");
  edRoAx = InfoEdit(tsObserevr, "edRoAx");
  edRoAy = InfoEdit(tsObserevr, "edRoAy");
  edRoAz = InfoEdit(tsObserevr, "edRoAz");
  edRoAm = InfoEdit(tsObserevr, "edRoAm");
  lbRoAm = new QLabel("|a|", tsObserevr);
  go->addWidget(lbAcc, 3, 0);
  go->addWidget(edRoAx, 3, 1);
  go->addWidget(edRoAy, 3, 2);
  go->addWidget(edRoAz, 3, 3);
  go->addWidget(edRoAm, 3, 4);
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
  for (QLineEdit* e : {ceRox, ceRoy, ceRoz}) {
    connect(e, &QLineEdit::editingFinished, this, [this] { ceRoxChange(); });
    e->installEventFilter(this);
  }
  MakeEditsFlat();
  cbAngleType->setCurrentIndex(1);
  pcMain->setCurrentIndex(0);
  pcKinematics->setCurrentIndex(0);
  SetMode(infmShort);
}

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
  auto page = [](QTabWidget* tabs, QWidget* w, bool on) { tabs->setTabVisible(tabs->indexOf(w), on); };
  page(pcMain, tsForces, full);
  page(pcMain, tsOthers, full);
  page(pcKinematics, tsAccelerations, full);
  for (QWidget* w : {static_cast<QWidget*>(lbAcc), static_cast<QWidget*>(edRoAx), static_cast<QWidget*>(edRoAy),
                     static_cast<QWidget*>(edRoAz), static_cast<QWidget*>(edRoAm), static_cast<QWidget*>(lbRoAm)})
    w->setVisible(full);
}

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
  ShowVector(edX0, edY0, edZ0, Add(d.r0, rcg));
  ShowVector(edR0x, edR0y, edR0z, d.r0);
  if (cbAngleType->currentIndex() == 0) cbAngleTypeChange();
  else cbAngleType->setCurrentIndex(0);
  // velocities of the origin, of the centre of mass, angular
  ShowVector(edV0x, edV0y, edV0z, d.v0, edV0m);
  ShowVector(edVcx, edVcy, edVcz, Add(d.v0, Cross(d.om0, rcg)), edVcm);
  ShowVector(edOmx, edOmy, edOmz, d.om0, edOmm);
  // the observer starts at the origin
  for (QLineEdit* e : {ceRox, ceRoy, ceRoz}) e->setText("0");
  edRo0x->setText(edR0x->text());
  edRo0y->setText(edR0y->text());
  edRo0z->setText(edR0z->text());
  edRoVx->setText(edV0x->text());
  edRoVy->setText(edV0y->text());
  edRoVz->setText(edV0z->text());
  edRoVm->setText(edV0m->text());
  if (FMode != infmFull) return;
  ShowVector(edA0x, edA0y, edA0z, d.acc, edA0m);
  ShowVector(edAcx, edAcy, edAcz, Add(d.acc, Add(Cross(d.om0, Cross(d.om0, rcg)), Cross(d.acca, rcg))), edAcm);
  ShowVector(edEx, edEy, edEz, d.acca, edEm);
  edRoAx->setText(edA0x->text());
  edRoAy->setText(edA0y->text());
  edRoAz->setText(edA0z->text());
  edRoAm->setText(edA0m->text());
}

void TBodyInfoForm::cbAngleTypeChange() {
  TMatrix3 At;
  Mat3Transpose(fInfo.Ai0, At);
  const int k = cbAngleType->currentIndex();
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
  lbAngle->setVisible(false);
  edAngle->setVisible(false);
  double a1 = 0, a2 = 0, a3 = 0;
  Mat3ToAngles(At, k - 1, a1, a2, a3);
  ShowNumber(edAngle1, a1);
  ShowNumber(edAngle2, a2);
  ShowNumber(edAngle3, a3);
}

void TBodyInfoForm::ceRoxChange() {
  const TVector3 ro{InfoValue(ceRox), InfoValue(ceRoy), InfoValue(ceRoz)};
  const TVector3 p = MulT(fInfo.Ai0, ro);
  ShowVector(edRo0x, edRo0y, edRo0z, Add(fInfo.r0, p));
  ShowVector(edRoVx, edRoVy, edRoVz, Add(fInfo.v0, Cross(fInfo.om0, p)), edRoVm);
  if (FMode == infmFull)
    ShowVector(edRoAx, edRoAy, edRoAz,
               Add(fInfo.acc, Add(Cross(fInfo.om0, Cross(fInfo.om0, p)), Cross(fInfo.acca, p))), edRoAm);
}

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

TSimCustomBody* RunTimeBodyOf(TBody* Picked) {
  if (!Picked) return nullptr;
  TMainObject& main = MainObject();
  for (int32_t i = 1; i <= main.Run().State.SubsystemCount(); ++i) {
    TSimGeneralSubsystem* s = main.Run().State.GeneralSubsystem(i);
    if (!s || !s->Owner) continue;
    const int32_t local = s->Owner->GetBodyLocalNumber(Picked);
    if (local >= 1 && local <= s->fBodyCount) return s->ArrayOfBody.GetItem(local);
  }
  return nullptr;
}

void ShowBodyInfo(QWidget* Owner, TBody* Picked) {
  TSimCustomBody* body = RunTimeBodyOf(Picked);
  if (!body) return;
  const bool full = CurrentTime > 0.0;
  // the bodies hold the kinematics of the run's present state (as the
  // output variables read them); the accelerations of the last interval
  if (full) MainObject().ComputeAccelerations();
  const TInfoBody info = MakeBodyInfo(*body, full);
  TBodyInfoForm f(Owner);
  f.setWindowTitle(QString::fromStdString(GetResText(kMsgBodyCaption) + " \"" + Picked->GetFullName() + "\""));
  f.SetMode(full ? infmFull : infmShort);
  f.SetData(&info);
  f.exec();
}

}  // namespace qw
