// The RPC III reader: header, conversions chosen from the units, then the
// data section; a broken file must end in the reader's own error with no
// samples left, and a read one must hold what its header promises.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/qw_exception.h"
#include "results/rpc_data.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qw::fuzz::QuietStart();
  const std::string file = qw::fuzz::ScratchFolder() + "/data.rsp";
  qw::fuzz::WriteBytes(file, qw::fuzz::AsText(data, size));

  qw::TRPCData rpc(file);
  try {
    rpc.ParseHeader();
    for (int32_t i = 0; i < rpc.Channels.Count(); ++i) rpc.Channels.GetItem(i)->SetSIType();
  } catch (const qw::EQWError&) {
  }
  bool read = true;
  try {
    rpc.ParseAll();
  } catch (const qw::EQWError&) {
    read = false;
  }
  size_t samples = 0;
  for (int32_t i = 0; i < rpc.Channels.Count(); ++i) {
    const size_t n = rpc.Channels.GetItem(i)->SIYArray.size();
    // a failed read leaves nothing; a good one gives every channel as much
    if (!read && n != 0) std::abort();
    if (read && i > 0 && n != samples) std::abort();
    samples = n;
  }
  if (read && samples > size) std::abort();
  return 0;
}
