#include "app/forms/trajectory_window.h"

#include <QEvent>
#include <QMouseEvent>

#include "app/forms/cad_vector_form.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "foundation/number_lists.h"
#include "foundation/open_arrays.h"
#include "foundation/text_utils.h"
#include "graphics/views/animation_window.h"
#include "model/bodies/body.h"
#include "modeltext/statement_values.h"
#include "simulation/forms/body_info_form.h"

namespace qw {

namespace {

std::vector<TIntTrajectoryWindow*>& TrajectoryWindowList() {
  static std::vector<TIntTrajectoryWindow*> list;
  return list;
}

// "key=value" of one command of a section (key in lower case); false without "="
bool SplitTrajectoryCommand(const std::string& command, std::string& key, std::string& value) {
  const size_t eq = command.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(command.substr(0, eq));
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  value = Trim(command.substr(eq + 1));
  return true;
}

}  // namespace

std::vector<TIntTrajectoryWindow*> TrajectoryWindows() { return TrajectoryWindowList(); }

TIntTrajectoryWindow::TIntTrajectoryWindow(QWidget* parent) : TCadAnimationWindow(parent) {
  TrajectoryWindowList().push_back(this);
  if (PaintBox) PaintBox->installEventFilter(this);
}

TIntTrajectoryWindow::~TIntTrajectoryWindow() {
  auto& list = TrajectoryWindowList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool TIntTrajectoryWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PaintBox && event->type() == QEvent::MouseButtonDblClick) {
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() == Qt::LeftButton) {
      const QPointF p = e->position();
      PaintBoxDblClick(static_cast<int32_t>(p.x()), static_cast<int32_t>(p.y()));
      return true;
    }
  }
  return TCadAnimationWindow::eventFilter(watched, event);
}

void TIntTrajectoryWindow::PaintBoxDblClick(int32_t x, int32_t y) {
  if (!SimulationMode()) return;
  // only while the run stands: the bodies are where the picture shows them
  if (RunStands && !RunStands()) return;
  TVector3 point{0, 0, 0}, normal{0, 0, 0};
  TBasicElement* obj = GetNearestObject(x, y, point, normal, fGrid, false);
  auto* body = dynamic_cast<TBody*>(obj);
  if (!body) return;
  SelectedElement = body;
  SelectedPoint = point;
  ShowBodyInfo(this, body);
}

void TIntTrajectoryWindow::SaveParameters(std::vector<std::string>& list) {
  // the view's block first, the vectors' blocks after the window's own keys
  std::vector<std::string> own;
  TCadAnimationWindow::SaveParameters(own);
  size_t vectors = own.size();
  for (size_t i = 1; i < own.size(); ++i)
    if (Trim(own[i]).rfind("with grwindowvar", 0) == 0) {
      vectors = i;
      break;
    }
  list.insert(list.end(), own.begin(), own.begin() + static_cast<std::ptrdiff_t>(vectors));
  list.push_back("  camerabody=" + std::to_string(CameraBodyIndex) + ";");
  list.push_back("  camerasubs=" + std::to_string(CameraSubsIndex) + ";");
  std::string hidden;
  for (size_t i = 0; i < BodyVisibleKey.size(); ++i)
    if (BodyVisibleKey[i] == 0) hidden += std::to_string(i) + " ";
  if (!hidden.empty()) list.push_back("  unvisbodies=" + hidden + ";");
  list.insert(list.end(), own.begin() + static_cast<std::ptrdiff_t>(vectors), own.end());
}

bool TIntTrajectoryWindow::ReadParameter(const std::string& s1, const std::string& s2, int32_t& errCode) {
  if (s1 == "camerabody") {
    CameraBodyIndex = StrToIntValue(s2, errCode);
    return true;
  }
  if (s1 == "camerasubs") {
    CameraSubsIndex = StrToIntValue(s2, errCode);
    return true;
  }
  if (s1 == "unvisbodies") {
    // indices outside the window's bodies are passed over
    TIntArray list;
    StrToIntArray(Trim(s2), list, ' ');
    for (int32_t i : list)
      if (i >= 0 && static_cast<size_t>(i) < BodyVisibleKey.size()) BodyVisibleKey[static_cast<size_t>(i)] = 0;
    return true;
  }
  if (s1 == "scale" || s1 == "xc" || s1 == "yc" || s1 == "contact3dspherebody" || s1 == "contact3dspherege" ||
      s1 == "contact3dobbge")
    return true;
  return TCadAnimationWindow::ReadParameter(s1, s2, errCode);
}

void TIntTrajectoryWindow::ReadSection(const std::string& Text, std::vector<std::string>& Skipped) {
  std::vector<std::string> lines;
  for (const std::string& raw : StrToStringList(Text, '\n')) {
    std::string line = Trim(raw);
    if (!line.empty() && line.back() == ';') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  // the window's own commands come before its first vector block; the
  // stored block's reader takes those read here again, and the vectors
  BeginUpDate();
  std::vector<std::string> block;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    if (lines[i].rfind("with ", 0) == 0) {
      if (i == 0) {
        block.push_back(lines[i] + ";");
        continue;
      }
      break;
    }
    std::string key, value;
    int32_t err = 0;
    if (!SplitTrajectoryCommand(lines[i], key, value)) Skipped.push_back(lines[i]);
    else if (!ReadParameter(key, value, err) || err != 0) Skipped.push_back(key + "=" + value);
    else block.push_back(lines[i] + ";");
  }
  for (; i < lines.size(); ++i) block.push_back(lines[i] + ";");
  // the size read is kept: the stored block's reader leaves the bounds alone
  const QSize size = window()->size();
  const QPoint place = window()->pos();
  ReadStoredBlock(block);
  window()->resize(size);
  window()->move(place);
  // a vector block that gave no variable is not added
  const auto blocks = std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.rfind("with grwindowvar", 0) == 0; });
  for (auto k = VectorForm ? VectorForm->Count() : 0; k < blocks; ++k)
    Skipped.push_back("grwindowvar without a variable");
  EndUpDate();
}

}  // namespace qw
