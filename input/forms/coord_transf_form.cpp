/*
 * Converts three typed numbers between the frames of two chosen bodies, in either direction,
 * either as a point or as a free vector. The window holds two groups of edits, one per body; an
 * arrow button reads both groups, sends one through Transform and writes both back. Bodies come
 * from a picker filled from the model's name list, and a side without a choice stands for the base
 * body. SetObject has to supply a model before the picker opens or another body can be set.
 * Changing a body or the conversion type recalculates nothing until an arrow button is pressed.
 */
#include "input/forms/coord_transf_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "foundation/forms/event_guard.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/rotations.h"
#include "foundation/text_utils.h"
#include "input/forms/elem_list_form.h"
#include "input/forms/form_util.h"
#include "model/bodies/body.h"
#include "model/mbs_object.h"
#include "model/model_core.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kMsgBodyHint = 672;

// general format, ten significant digits
QString GeneralTen(double v) {
  // The longest result, with sign, ten digits, point and a three-digit exponent, is 17 characters,
  // so 40 is ample. 0.5 gives "0.5", and 12345678901 gives "1.23456789E+10".
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10G", v);
  return QString::fromLatin1(buf);
}

}  // namespace

TCoordTransfForm::TCoordTransfForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("CoordTransfForm");
  setWindowTitle(tr("Coordinate transformation"));
  auto* layout = new QVBoxLayout(this);

  rgTransformationType = new QGroupBox(this);
  rgTransformationType->setObjectName("rgTransformationType");
  auto* types = new QHBoxLayout(rgTransformationType);
  rbPoint = new QRadioButton(tr("Point coordinates"), rgTransformationType);
  rbPoint->setObjectName("rbPoint");
  rbVector = new QRadioButton(tr("Vector projections"), rgTransformationType);
  rbVector->setObjectName("rbVector");
  // Checked before the signals are connected, so no handler runs here; ConvertType already starts
  // at 0, which matches.
  rbPoint->setChecked(true);
  types->addWidget(rbPoint);
  types->addWidget(rbVector);
  for (QRadioButton* b : {rbPoint, rbVector})
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      // A switch toggles both buttons, one off and one on; reacting only to the one going on runs
      // the handler once.
      if (on) GuardedEvent([this] { rgTransformationTypeClick(); });
    });
  layout->addWidget(rgTransformationType);

  // Builds one side and stores its widgets through the reference parameters. The tag, 0 or 1, ties
  // the side's body edit and arrow button to the handlers.
  auto group = [&](QGroupBox*& box, const char* boxName, TQwEdit*& body, const char* bodyName, int32_t tag,
                   QLineEdit*& x, QLineEdit*& y, QLineEdit*& z, const char* names[3], QToolButton*& button,
                   const char* buttonName, const QString& buttonHint) {
    box = new QGroupBox(this);
    box->setObjectName(boxName);
    auto* grid = new QGridLayout(box);
    body = new TQwEdit(box);
    body->setObjectName(bodyName);
    body->setProperty("Tag", tag);
    body->setReadOnly(true);
    body->OnButtonClick = [this, tag](TQwEdit*) { ceBody1ButtonClick(tag); };
    // The filter lets a click or key anywhere in the edit open the picker, not just its button.
    body->installEventFilter(this);
    grid->addWidget(body, 0, 0, 1, 4);
    QLineEdit** edits[3] = {&x, &y, &z};
    for (int i = 0; i < 3; ++i) {
      *edits[i] = new QLineEdit("0", box);
      (*edits[i])->setObjectName(names[i]);
      grid->addWidget(*edits[i], 1, i);
    }
    button = new QToolButton(box);
    button->setObjectName(buttonName);
    button->setProperty("Tag", tag);
    // The second group lies below the first, so the arrow points the way the values go.
    button->setText(tag == 0 ? QStringLiteral("\u2193") : QStringLiteral("\u2191"));
    button->setToolTip(buttonHint);
    connect(button, &QToolButton::clicked, this, [this, tag] { GuardedEvent([&] { SpeedButtonClick(tag); }); });
    grid->addWidget(button, 1, 3);
    layout->addWidget(box);
  };
  const char* names1[3] = {"edX1", "edY1", "edZ1"};
  const char* names2[3] = {"edX2", "edY2", "edZ2"};
  group(GroupBox2, "GroupBox2", ceBody1, "ceBody1", 0, edX1, edY1, edZ1, names1, SpeedButton2, "SpeedButton2",
        tr("Into the frame of the second body"));
  group(GroupBox1, "GroupBox1", ceBody2, "ceBody2", 1, edX2, edY2, edZ2, names2, SpeedButton1, "SpeedButton1",
        tr("Into the frame of the first body"));
  ceBody1->setToolTip(tr("Choose the first body from the list"));
  ceBody2->setToolTip(tr("Choose the second body from the list"));

  // no model yet: both bodies the base body
  SetBody1(nullptr);
  SetBody2(nullptr);
}

TCoordTransfForm::~TCoordTransfForm() = default;

void TCoordTransfForm::SetObject(TQWCustomObject* Obj) {
  if (Obj == FQWObject) return;
  // The picker shows entries of BodyNameList, so it goes before that list is replaced.
  delete BodyList;
  BodyList = nullptr;
  FQWObject = Obj;
  BodyNameList.reset();
  if (auto* mbs = dynamic_cast<TQWMBSObject*>(Obj)) BodyNameList = mbs->GetElementNameList(etBody, false, false);
  SetBody1(nullptr);
  SetBody2(nullptr);
}

// The base body, a null body and a missing model all show as "Base0".
void TCoordTransfForm::ShowBody(TQwEdit* Edit, TBody* Body) {
  std::string name = "Base0";
  if (auto* mbs = dynamic_cast<TQWMBSObject*>(FQWObject); mbs && Body && Body != BaseBody.get())
    name = mbs->GetBodyFullName(Body);
  Edit->setText(QStr(name));
  Edit->setToolTip(ResQ(kMsgBodyHint) + "\n\r" + QStr(name));
}

void TCoordTransfForm::SetBody1(TBody* Body) {
  // Without a model or a body the side falls back to the base body, which Placement treats as the
  // model frame.
  FBody1 = FQWObject && Body ? Body : BaseBody.get();
  ShowBody(ceBody1, FBody1);
}

void TCoordTransfForm::SetBody2(TBody* Body) {
  FBody2 = FQWObject && Body ? Body : BaseBody.get();
  ShowBody(ceBody2, FBody2);
}

void TCoordTransfForm::ceBody1ButtonClick(int32_t Tag) {
  if (!BodyNameList) return;
  // One picker serves both sides; opening it for one closes it for the other.
  delete BodyList;
  BodyList = new TElemListFrm(this);
  BodyList->setObjectName("BodyList");
  sBodyIndex = Tag;
  BodyList->fOnSelectElement = [this](QTreeWidget*, bool& ShouldClose) {
    auto* body = dynamic_cast<TBody*>(BodyList->SelectedElement());
    // A chosen entry that is no body, such as a grouping node, changes nothing and leaves the
    // picker open.
    if (!body) return;
    if (sBodyIndex == 0)
      SetBody1(body);
    else
      SetBody2(body);
    ShouldClose = true;
  };
  BodyList->FOnListFormDestroy = [this](TElemListFrm* Sender) {
    // Clears the pointer only if it still names the picker being destroyed, so a newer one is not
    // lost.
    if (BodyList == Sender) BodyList = nullptr;
  };
  BodyList->SetElemList(BodyNameList.get());
  BodyList->SelectElement(Tag == 0 ? FBody1 : FBody2);
  BodyList->PlaceUnderControl(Tag == 0 ? ceBody1 : ceBody2);
  BodyList->show();
  BodyList->raise();
  BodyList->activateWindow();
  BodyList->TreeView1->setFocus();
}

void TCoordTransfForm::rgTransformationTypeClick() { ConvertType = rbVector->isChecked() ? 1 : 0; }

void TCoordTransfForm::Placement(TBody* Body, TVector3& r, TMatrix3& R) {
  r = {0.0, 0.0, 0.0};
  R = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  if (!Body || Body == BaseBody.get()) return;
  // Gives the owner the chance to bring the body's placement up to date, so it must run before the
  // two reads below.
  if (fONComputeBodyPosition) fONComputeBodyPosition(Body);
  r = Body->Position;
  R = Body->Orientation;
}

TVector3 TCoordTransfForm::Transform(const TVector3& X, TBody* A, TBody* B) {
  TVector3 rA, rB;
  TMatrix3 RA, RB;
  Placement(A, rA, RA);
  Placement(B, rB, RB);
  // into the model frame, then into B's
  TVector3 g;
  Mult_m_v_3x1(false, &RA, &X, &g);
  // Only a point depends on the origins. With both bodies unrotated, A at (1, 0, 0) and B at (0,
  // 2, 0), the point (1, 1, 0) becomes (2, -1, 0), while the vector (1, 1, 0) stays as it is.
  if (ConvertType == 0) {
    g.x += rA.x - rB.x;
    g.y += rA.y - rB.y;
    g.z += rA.z - rB.z;
  }
  TVector3 out;
  // The transposed rotation is the inverse one, taking model axes to B's axes.
  Mult_m_v_3x1(true, &RB, &g, &out);
  return out;
}

void TCoordTransfForm::SpeedButtonClick(int32_t Tag) {
  // a text that is no number keeps its component
  QLineEdit* edits[2][3] = {{edX1, edY1, edZ1}, {edX2, edY2, edZ2}};
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 3; ++i) {
      double v;
      // Components are counted from 1 in TVector3, hence i + 1.
      if (TryStrToFloat(Trim(edits[side][i]->text().toStdString()), v)) Vector[static_cast<size_t>(side)](i + 1) = v;
    }
  if (Tag == 0)
    Vector[1] = Transform(Vector[0], FBody1, FBody2);
  else
    Vector[0] = Transform(Vector[1], FBody2, FBody1);
  // Both sides are rewritten, so text that was no number is replaced by the value kept: "abc" over
  // a stored 5 turns back into "5".
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 3; ++i) edits[side][i]->setText(GeneralTen(Vector[static_cast<size_t>(side)](i + 1)));
}

void TCoordTransfForm::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  // A refused close leaves the window alive and the owner uninformed.
  if (!e->isAccepted()) return;
  // the window goes with its closing
  if (fONCloseTransformForm) fONCloseTransformForm(this);
  // Deferred, because the window is still handling its own close event; the callback above still
  // gets a live object.
  deleteLater();
}

bool TCoordTransfForm::eventFilter(QObject* Watched, QEvent* Event) {
  auto* edit = qobject_cast<TQwEdit*>(Watched);
  if (edit && (edit == ceBody1 || edit == ceBody2)) {
    const int32_t tag = edit->property("Tag").toInt();
    if (Event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
      GuardedEvent([&] { ceBody1ButtonClick(tag); });
      // The press is consumed, so the edit itself never handles it.
      return true;
    }
    if (Event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(Event);
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Down)
        GuardedEvent([&] { ceBody1ButtonClick(tag); });
      // nothing is typed into a body edit
      return k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

}  // namespace qw
