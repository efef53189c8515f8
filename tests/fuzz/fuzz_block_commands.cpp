// The command reader: commands, block keywords, "name = value" splits and
// data sections, taken in turns that the input's own bytes choose.
#include <string>

#include "modeltext/read_util.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qw::fuzz::QuietStart();
  const std::string text = qw::fuzz::AsText(data, size);
  qw::TReadUtil reader = qw::TReadUtil::CreateFromString(text);
  std::string command, name, value;
  // every request either consumes text or meets the end
  for (size_t turn = 0; turn <= size + 2 && !reader.FlagEnd; ++turn) {
    switch (turn % 4) {
      case 0: qw::ReadWithKeyword(reader, command); break;
      case 1:
        qw::ReadNextCommand(reader, command);
        qw::SplitParameter(command, name, value, reader);
        break;
      case 2: qw::SkipToWithKeyword(reader, command); break;
      default:
        reader.DataCount();
        qw::ReadNextCommand(reader, command);
        qw::CommandEndPos(command);
        qw::RemoveBlanks(command);
        break;
    }
  }
  qw::BlockKeyword(static_cast<int32_t>(size) - 1);
  for (int32_t i = 1; i <= qw::BlockKeywordCount; ++i) qw::KeywordMatches(text, qw::BlockKeyword(i));
  return 0;
}
