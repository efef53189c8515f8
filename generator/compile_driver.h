#pragma once
// The compile driver: builds the task library QWTask.so of a model from its
// generated source with the compiler of the input options (fpc for Pascal,
// g++ for C), through the shell script CompWDll.sh of the task folder.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

class TQWMBSObject;

// the task folder of the model: its folder + "/" + its name
std::string ModelTaskFolder(TQWMBSObject& model);

// Compiles the model; logs the result line and shows message 575 or 576.
void CompileTaskDll(TQWMBSObject& model, int32_t language, std::vector<std::string>* log);

// Compiles the model's task source in the language (0 Pascal, 1 C); true when
// QWTask.so exists in the task folder afterwards. A compiler that cannot be
// found reports so and leaves the task folder as it was; a compiler error
// shows its first error line and opens its file at its line in the editor; a
// compile that runs out of its time limit or ends without a library says so
// with the compiler's last lines (the log gets them too).
bool CompileSubsystem(TQWMBSObject& model, int32_t language, std::vector<std::string>& log);

// the compile's time limit in seconds for a task source of the size: the
// setting "CompileTimeLimit" when it is set, else growing with the size
int32_t CompileTimeLimitSeconds(uintmax_t sourceBytes);

// the first error line of the task folder's "wCompile.er": 1 and its file,
// line and text; 0 when there is none
int32_t ParseCompilerErrors(TQWMBSObject& model, std::string& taskName, std::string& fileName, int32_t& line,
                            std::string& message);

// the text as one word of a POSIX shell (in single quotes)
std::string ShellQuoted(const std::string& text);

// the compiler's file: a name with a "/" as it is, a bare name searched in
// PATH; empty when no executable file is found
std::string FindCompiler(const std::string& name);

void HideProjectFiles(const std::string& base);
void RestoreProjectFiles(const std::string& base);

}  // namespace qw
