// qw_step_reader <STEP file> <answer file>: reads the STEP file with
// OpenCASCADE and writes the document's answer (cad/step/answer/step_answer.h)
// into the answer file, which the caller has made. A program of its own, so
// that a file that breaks the parser (a fault, a parse without end) ends this
// process and not the program that asked. Exit status 0 when the answer is
// written (a document, or why the file gives none), 2 for a wrong call, 3
// when the answer cannot be written.
#include <Standard_Failure.hxx>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "cad/step/answer/step_answer.h"
#include "cad/step/reader/step_file.h"

namespace {

std::string Reason(const char* text) { return text && *text ? text : "OpenCASCADE failed"; }

// the whole answer into the file the caller made (never through a link)
bool WriteAnswer(const char* path, const std::string& answer) {
  const int fd = ::open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < answer.size()) {
    const ssize_t n = ::write(fd, answer.data() + done, answer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qw_step_reader <STEP file> <answer file>\n");
    return 2;
  }
  // a fault on a damaged file leaves no core file behind
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  std::string answer;
  try {
    std::string error;
    const std::unique_ptr<qw::sw::IDocument> doc = qw::sw::ReadStepFile(argv[1], error);
    answer = doc ? qw::sw::WriteStepAnswer(*doc) : qw::sw::WriteStepRefusal(Reason(error.c_str()));
  } catch (const Standard_Failure& e) {
    answer = qw::sw::WriteStepRefusal(Reason(e.GetMessageString()));
  } catch (const std::exception& e) {
    answer = qw::sw::WriteStepRefusal(Reason(e.what()));
  }
  if (!WriteAnswer(argv[2], answer)) {
    std::fprintf(stderr, "qw_step_reader: the answer cannot be written to %s: %s\n", argv[2], std::strerror(errno));
    return 3;
  }
  // the answer is out: the process ends at once, its memory goes with it
  // (OpenCASCADE's document and static data are not taken down piece by piece)
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(0);
}
