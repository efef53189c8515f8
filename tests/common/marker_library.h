#pragma once
// A shared library built by the test with the system's C compiler: its
// constructor appends the build's number to a marker file the moment the
// library is loaded, before any of its procedures could be looked at. Other
// sources (the co-simulation lag) give it the procedures of a kind.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/common/test_util.h"

namespace qw::test {

// builds library from the marker constructor and the sources, with the
// definitions ("LAG_SIM"); false when the compiler fails
inline bool BuildMarkerLibrary(const std::string& library, const std::string& marker, int build,
                               const std::vector<std::string>& sources = {},
                               const std::vector<std::string>& defines = {}) {
  const std::string source = library + ".marker.c";
  WriteFile(source,
            "#include <stdio.h>\n"
            "__attribute__((constructor)) static void Marker(void) {\n"
            "  FILE* f = fopen(MARKER, \"a\");\n"
            "  if (f) fprintf(f, \"%d\\n\", BUILD), fclose(f);\n"
            "}\n");
  std::vector<std::string> args{"-shared", "-fPIC", "-DMARKER=\"" + marker + "\"",
                                "-DBUILD=" + std::to_string(build), "-o", library, source};
  for (const std::string& d : defines) args.push_back("-D" + d);
  args.insert(args.end(), sources.begin(), sources.end());
  const platform::ProcessResult r =
      platform::RunProcess("cc", args, std::filesystem::path(library).parent_path().string(), 60000);
  std::error_code ec;
  std::filesystem::remove(source, ec);
  return r.started && !r.timedOut && r.exitCode == 0;
}

// the builds whose constructor ran, one line a load; empty when none did
inline std::string MarkerLoads(const std::string& marker) {
  return std::filesystem::exists(marker) ? ReadFile(marker) : std::string();
}

}  // namespace qw::test
