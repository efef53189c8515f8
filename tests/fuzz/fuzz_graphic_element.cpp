// The "with ge;" block of a body image: an element of a model read from the
// input and written back, and the same inside a whole graphic object.
#include <memory>
#include <string>
#include <vector>

#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "model/mbs_object.h"
#include "modeltext/read_util.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qw::fuzz::ModelStart();
  const std::string text = qw::fuzz::AsText(data, size);
  qw::TQWMBSObject model(nullptr);
  model.fObjectSize = 1.0;

  // one element, as its block reader sees it
  {
    qw::TReadUtil reader = qw::TReadUtil::CreateFromString(text);
    qw::TGraphicElement e(&model);
    std::string c;
    if (qw::Trim(text).starts_with("with ge")) qw::ReadNextCommand(reader, c);
    e.ReadClassParameters(reader, c);
    e.lReadPtr = nullptr;
    std::vector<std::string> lines;
    e.Save(lines);
  }

  // the elements of a graphic object
  {
    qw::TReadUtil reader = qw::TReadUtil::CreateFromString(text);
    qw::TGraphicObject go(&model);
    std::string c;
    go.ReadClassParameters(reader, c);
    std::vector<std::string> lines;
    go.Save(lines);
  }
  return 0;
}
