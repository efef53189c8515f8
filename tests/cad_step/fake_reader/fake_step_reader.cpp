// A stand-in for the STEP reader program that ends as its "STEP file" tells
// it to, so that every end of a reader meets the STEP document:
//   fault          a segmentation fault
//   exit <n>       exit status n, no answer
//   sleep          sleeps for a minute
//   silent         exit status 0, the answer file left empty
//   answer\n<...>  the bytes after the first line as the answer
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string first = text.substr(0, text.find('\n'));
  if (first == "fault") {
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
  }
  if (first.rfind("exit ", 0) == 0) return std::atoi(first.c_str() + 5);
  if (first == "sleep") {
    ::sleep(60);
    return 0;
  }
  if (first == "silent") return 0;
  if (first == "answer") {
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text.substr(first.size() + 1);
    return out.good() ? 0 : 3;
  }
  return 4;
}
