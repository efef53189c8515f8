// The curve editor's file reader: a curve file read into the editor's list
// of contours, every contour evaluated as the editor draws and fits it, then
// written and read once more.
#include <string>

#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "model/contour_text.h"
#include "results/forms/continuum_views.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qw::fuzz::QuietStart();
  const std::string file = qw::fuzz::ScratchFolder() + "/curves.crv";
  qw::fuzz::WriteBytes(file, qw::fuzz::AsText(data, size));

  qw::TContinuumListView list;
  std::string error;
  qw::ReadFromFile(list, file, &error);
  // what the editor does with what was read: refresh, fit, draw, project
  qw::TCustomContinuum scratch;
  for (int32_t i = 0; i < list.Count(); ++i) {
    qw::TCustomContinuum* c = list.GetItem(i);
    c->Refresh();
    c->IsFullCircle();
    for (int32_t j = 1; j < c->Count() && j < 64; ++j) {
      int32_t pos = 0;
      c->GetCurve(j)->Draw(scratch, pos, 100.0);
      double x = 0, y = 0, param = 0;
      c->GetCurve(j)->ProjectPoint(x, y, param, 0.5, 0.5);
    }
  }
  qw::WriteToFile(list, file);
  qw::TContinuumListView again;
  qw::ReadFromFile(again, file, &error);
  return 0;
}
