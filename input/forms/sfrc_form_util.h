#pragma once
// Small helpers of the force and contact forms: number texts, edits and the
// ellipsis glyph of a curve button.
#include <QPainter>
#include <QPixmap>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/forms/qw_edit.h"
#include "foundation/vector3.h"

namespace qw::sfrcforms {

// general format with the given significant digits
inline std::string General(double v, int digits) {
  char b[48];
  std::snprintf(b, sizeof b, "%.*g", digits, v);
  return b;
}

// the whole text is one finite number
inline bool Number(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(v);
}

// an edit of the force and contact forms: its name, tag and kind of expression
inline TQwEdit* MakeEdit(QWidget* parent, const QString& name, int tag, TExpressionType kind) {
  auto* e = new TQwEdit(parent);
  e->setObjectName(name);
  e->setProperty("Tag", tag);
  e->SetExpressionType(kind);
  return e;
}

// three dots: the button opens a curve
inline QPixmap EllipsisGlyph() {
  QPixmap p(12, 12);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  for (int i = 0; i < 3; ++i) painter.drawRect(1 + 4 * i, 8, 2, 2);
  return p;
}

// the axis item of a direction: 1-3 along x, y or z, else 0 (user)
inline int32_t AxisItem(const TVector3& v) {
  const int32_t axis = Vec3AxisIndex(v);
  return axis >= 1 && axis <= 3 ? axis : 0;
}

}  // namespace qw::sfrcforms
