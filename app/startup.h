#pragma once
namespace qw {
// start-up of the main program after the application object exists; returns
// the process exit code
int RunQWSprig(int argc, char** argv);
}  // namespace qw
