#pragma once
// The program's start-up and closing, without the windows: what the program
// sets up before its first window, in order, and releases at its end in the
// reverse order. The program calls it around its windows; tests call it to
// start the run-time layer exactly as the program does.

namespace qw {

// Floating-point environment and application globals, the message file
// beside the program, the decimal separator, the expression calculator and
// its function library, the graphics and CAD element classes, the model
// core, and the run-time layer with the run driver's object and the run's
// result files. False when the program cannot run (no message file, or the
// separator switch was refused); nothing is left started then.
bool StartProgram(int argc, char** argv);
// Releases what StartProgram set up, in the reverse order.
void FinishProgram();

}  // namespace qw
