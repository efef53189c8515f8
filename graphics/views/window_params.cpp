// The stored settings of an animation window: the "with animwindow;" block,
// the snapshot of a view and the copy of another window's view.
#include <algorithm>
#include <cmath>

#include "foundation/app_globals.h"
#include "graphics/graphic_object.h"
#include "graphics/views/animation_window.h"
#include "model/custom_object.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

// Moves an animation window's placement and view between the window and a model's settings block,
// a TAWinStoreParams snapshot or another window. BindBlock replays an existing block into the
// window through ApplyBlock and ReadParameter, or has StoreToBlock fill a new one. After that the
// block's OnBeforeSave callback refills it from the window. Positions and sizes are divided by the
// screen scale when stored, multiplied by it when read, and rounded both times.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

void TAnimationWindow::StoreToBlock(TAWindowBlock& b) {
  // With the statement list empty, ApplyBlock works from the fields set below instead of replaying
  // older text.
  b.Statements.clear();
  const QWidget* form = window();
  // Rounding both ways can shift the form by a pixel: at scale 1.5, x = 101 is stored as 67, and
  // 67 * 1.5 = 100.5 comes back as 100, because nearbyint takes halves to the even number by
  // default.
  b.Left = Round(form->x() / ScreenScaleX);
  b.Top = Round(form->y() / ScreenScaleY);
  b.Width = Round(form->width() / ScreenScaleX);
  b.Height = Round(form->height() / ScreenScaleY);
  b.AxesVisible = fAxesVisible;
  b.Smoothing = GetSmoothing();
  b.GridType = FGridType;
  b.BgColor = GLView->FBackgroundColor;
  b.VectorScales = VectorScales;
  b.AViewR = AViewR;
  b.Ortho = GLView->ProjectionType() == ptOrtho;
  b.ClipLeft = GLView->clipLeft;
  b.TargetPnt = GLView->TargetPnt;
}

void TAnimationWindow::SaveParameters(std::vector<std::string>& list) {
  TAWindowBlock b;
  StoreToBlock(b);
  b.SaveLines(list);
}

// Returns true for a known key whatever errCode reports about its value; false means only that the
// key is unknown. Keys must match exactly, in lower case. "a23" sets AViewR(2, 3), while a digit
// outside 1 to 3 makes the key unknown.
bool TAnimationWindow::ReadParameter(const std::string& s1, const std::string& s2, int32_t& errCode) {
  QWidget* form = window();
  TObjectView& v = *GLView;
  double* scale = nullptr;
  TVectorScales& s = VectorScales;
  if (s1 == "scalev") scale = &s.ScaleV;
  else if (s1 == "scalea") scale = &s.ScaleA;
  else if (s1 == "scaleang") scale = &s.ScaleAng;
  else if (s1 == "scaleom") scale = &s.ScaleOM;
  else if (s1 == "scalee") scale = &s.ScaleE;
  else if (s1 == "scalef") scale = &s.ScaleF;
  else if (s1 == "scalem") scale = &s.ScaleM;
  else if (s1 == "arrowl") scale = &s.ArrowLength;
  else if (s1 == "arrowr") scale = &s.ArrowRad;
  else if (s1 == "vectorr") scale = &s.VectorRad;
  if (scale) {
    *scale = StrToFloatValue(s2, errCode);
    return true;
  }
  if (s1 == "left") form->move(Round(StrToIntValue(s2, errCode) * ScreenScaleX), form->y());
  else if (s1 == "top") form->move(form->x(), Round(StrToIntValue(s2, errCode) * ScreenScaleY));
  else if (s1 == "width") form->resize(Round(StrToIntValue(s2, errCode) * ScreenScaleX), form->height());
  else if (s1 == "height") form->resize(form->width(), Round(StrToIntValue(s2, errCode) * ScreenScaleY));
  else if (s1.size() == 3 && s1[0] == 'a' && s1[1] >= '1' && s1[1] <= '3' && s1[2] >= '1' && s1[2] <= '3')
    AViewR(s1[1] - '0', s1[2] - '0') = StrToFloatValue(s2, errCode);
  else if (s1 == "glgraphics") {
  } else if (s1 == "tpx") v.TargetPnt.x = StrToFloatValue(s2, errCode);
  else if (s1 == "tpy") v.TargetPnt.y = StrToFloatValue(s2, errCode);
  else if (s1 == "tpz") v.TargetPnt.z = StrToFloatValue(s2, errCode);
  else if (s1 == "persvective" || s1 == "perspective") v.SetProjectionType(ptOrtho);
  else if (s1 == "clipleft") v.clipLeft = std::fabs(StrToFloatValue(s2, errCode));
  else if (s1 == "axesvisible") SetAxesVisible(s2 != "false");
  else if (s1 == "gridtype") SetGridType(StrToIntValue(s2, errCode));
  else if (s1 == "smoothing") SetSmoothing(s2 == "true");
  else if (s1 == "bgcolor") v.SetBackgroundColor(StrToIntValue(s2, errCode));
  else return false;
  return true;
}

void TAnimationWindow::ApplyBlock(const TAWindowBlock& block) {
  // a block as read is replayed statement by statement; one that a window
  // wrote holds every key
  std::vector<std::pair<std::string, std::string>> statements = block.Statements;
  if (statements.empty()) {
    std::vector<std::string> lines;
    block.SaveLines(lines);
    statements = BlockStatements(lines);
  }
  BeginUpDate();
  int32_t err = 0;
  for (const auto& [key, value] : statements) ReadParameter(key, value, err);
  EndUpDate();
  // ReadParameter writes single elements of AViewR, so the view is given the matrix only after the
  // last statement.
  GLView->SetOrientation(AViewR);
  GLView->InitScene();
  FormPaint();
}

void TAnimationWindow::BindBlock(TQWCustomObject& model) {
  // the model bound again: the window's view is newer than what its block
  // held when it was bound (the view stored with the model may have come since)
  if (fBlock && fBlock == model.AWindowBlock.get()) return;
  // The old block can live on with its model; if it kept the callbacks, saving that model would
  // fill its block from this window.
  if (fBlock) {
    fBlock->OnBeforeSave = nullptr;
    fBlock->OnDestroy = nullptr;
    fBlock = nullptr;
  }
  auto* block = dynamic_cast<TAWindowBlock*>(model.AWindowBlock.get());
  if (block) {
    ApplyBlock(*block);
  } else {
    auto made = std::make_unique<TAWindowBlock>(&model);
    block = made.get();
    StoreToBlock(*block);
    model.AWindowBlock = std::move(made);
  }
  fBlock = block;
  block->OnBeforeSave = [this](TAWindowBlock& b) { StoreToBlock(b); };
  // fBlock does not own the block, so it must be reset when the block dies, or the next BindBlock
  // would write through a dangling pointer. Both callbacks capture this and must be cleared before
  // the window goes.
  block->OnDestroy = [this] { fBlock = nullptr; };
}

void TAnimationWindow::StoreParameters(TAWinStoreParams& p) {
  p.AviewR = AViewR;
  p.ProjectionType = GLView->ProjectionType();
  p.TargetPnt = GLView->TargetPnt;
  p.BackgroundColor = GLView->FBackgroundColor;
  p.CharactSize = fCharactSize;
  p.CurrentGrid = fGrid;
  p.AxesVisible = fAxesVisible;
}

void TAnimationWindow::ReStoreParameters(const TAWinStoreParams& p) {
  BeginUpDate();
  AViewR = p.AviewR;
  GLView->SetProjectionType(p.ProjectionType);
  GLView->TargetPnt = p.TargetPnt;
  GLView->SetBackgroundColor(p.BackgroundColor);
  SetCharactSize(p.CharactSize);
  SetCurrentGrid(p.CurrentGrid);
  const auto it = std::find(fGridList.begin(), fGridList.end(), p.CurrentGrid);
  // Grid types count from 1 in list order: the third entry gives 2 + 1 = 3. A grid that is not in
  // the list gives 0.
  SetGridType(it == fGridList.end() ? 0 : static_cast<int32_t>(it - fGridList.begin()) + 1);
  SetAxesVisible(p.AxesVisible);
  EndUpDate();
}

void TAnimationWindow::AssignParameters(TAnimationWindow& source) {
  AViewR = source.AViewR;
  GLView->SetProjectionType(source.GLView->ProjectionType());
  GLView->TargetPnt = source.GLView->TargetPnt;
  GLView->SetBackgroundColor(source.GLView->FBackgroundColor);
  SetCharactSize(source.fCharactSize);
  SetGridStep(source.FGridStep);
  // Axes are numbered from 1, the array from 0.
  for (int32_t i = 1; i <= 3; ++i) SetAxeLength(i, source.FAxeLength[static_cast<size_t>(i - 1)]);
  VectorScales = source.VectorScales;
}

}  // namespace qw
