/*
 * Steps over a section the plain subject has no use for, clearing the reader's error code.
 */
#include "simulation/control_subject.h"

#include "modeltext/read_util.h"

namespace qw {

int32_t TControlFileSubject::ReadSection(int32_t keyword, TReadUtil& reader, std::string& command) {
  const int32_t next = SkipToWithKeyword(reader, command);
  reader.Err_Code = 0;
  return next;
}

}  // namespace qw
