/*
 * Shows the joints of a model that need constraint equations in a two-column table, each with its
 * residual, and lets a click make one the model's active element. SetObject fills the table and
 * Joints in step, so that table row r stands for Joints[r - 1] and row 0 is the heading. The click
 * handler and the mouse cursor both turn a row back into a joint through JointOfRow. ResidualText
 * formats the numbers and needs nothing of the dialog.
 */
#include "input/forms/joint_residual_form.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "input/forms/form_util.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {
constexpr int32_t kMsgJoint = 702, kMsgResidual = 1390;

// the digits of a mantissa without the zeros that end it
std::string TrimZeros(std::string s) {
  // Without a decimal point the zeros count: 1200 stays as it is, while 12.500 becomes 12.5 and
  // 3.000 becomes 3.
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}
}  // namespace

std::string ResidualText(double Value) {
  if (Value == 0.0) return "0";
  if (!std::isfinite(Value)) return std::isnan(Value) ? "NAN" : Value > 0 ? "INF" : "-INF";
  const double a = std::fabs(Value);
  char buf[64];
  // fixed while the digits before the point fit the precision and the value is not tiny
  if (a >= 1e-5 && a < 1e7) {
    // seven significant digits after the leading ones
    const int exp10 = static_cast<int>(std::floor(std::log10(a)));
    // 123.456789 has exp10 = 2 and gets 4 decimals, 123.4568; 0.00123 has exp10 = -3 and gets 9.
    // The lower bound of 0 keeps the precision valid should log10 round up to 7 just below 1e7.
    std::snprintf(buf, sizeof buf, "%.*f", std::max(0, 6 - exp10), Value);
    return TrimZeros(buf);
  }
  std::snprintf(buf, sizeof buf, "%.6E", Value);
  std::string s = buf;
  const size_t e = s.find('E');
  std::string mantissa = TrimZeros(s.substr(0, e)), exponent = s.substr(e + 1);
  const char sign = exponent[0] == '-' ? '-' : '+';
  // The exponent loses its sign and surplus leading zeros but keeps at least two digits, so E+010
  // and E+10 both end as E+10.
  std::string digits = exponent.substr(exponent[0] == '-' || exponent[0] == '+' ? 1 : 0);
  while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
  return mantissa + "E" + sign + digits;
}

TJointResidulaForm::TJointResidulaForm(QWidget* parent) : QDialog(parent) {
  setObjectName("JointResidulaForm");
  // Closing also deletes the dialog, so it has to live on the heap and outside pointers to it end
  // with close().
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  Grid = new QTableWidget(1, 2, this);
  Grid->setObjectName("Grid");
  Grid->horizontalHeader()->hide();
  Grid->verticalHeader()->hide();
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionMode(QAbstractItemView::NoSelection);
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->setItem(0, 0, new QTableWidgetItem(ResQ(kMsgJoint)));
  Grid->setItem(0, 1, new QTableWidgetItem(ResQ(kMsgResidual)));
  Grid->setMouseTracking(true);
  Grid->viewport()->setMouseTracking(true);
  // Mouse moves over the cells go to the viewport, not to the table, so the filter sits there.
  Grid->viewport()->installEventFilter(this);
  layout->addWidget(Grid);
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  layout->addWidget(Button1);
  GuardedConnect(Button1, &QPushButton::clicked, this, [this] { close(); });
  GuardedConnect(Grid, &QTableWidget::cellClicked, this, [this](int row, int) {
    TJoint* j = JointOfRow(row);
    if (!j || !fObject) return;
    fObject->SetActiveElement(j);
    close();
  });
  resize(360, 240);
}

void TJointResidulaForm::SetObject(TQWMBSObject* Model) {
  fObject = Model;
  Joints.clear();
  Grid->setRowCount(1);
  if (!Model) return;
  Model->EnsureBodyLists();
  for (TBasicElement* e : Model->fFullJointList) {
    auto* j = dynamic_cast<TJoint*>(e);
    if (!j || !j->NeedConstraint()) continue;
    Joints.push_back(j);
    const int row = Grid->rowCount();
    Grid->setRowCount(row + 1);
    Grid->setItem(row, 0, new QTableWidgetItem(QStr(j->GetFullName())));
    Grid->setItem(row, 1, new QTableWidgetItem(QStr(ResidualText(j->Residual))));
  }
}

TJoint* TJointResidulaForm::JointOfRow(int Row) const {
  // Drops the heading row and the -1 that rowAt gives below the last row.
  if (Row < 1 || Row > static_cast<int>(Joints.size())) return nullptr;
  TJoint* j = Joints[static_cast<size_t>(Row - 1)];
  return j && j->GetElOwner() == fObject ? j : nullptr;
}

bool TJointResidulaForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Grid->viewport() && Event->type() == QEvent::MouseMove) {
    const int row = Grid->rowAt(static_cast<QMouseEvent*>(Event)->position().toPoint().y());
    Grid->viewport()->setCursor(JointOfRow(row) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  return QDialog::eventFilter(Watched, Event);
}

}  // namespace qw
