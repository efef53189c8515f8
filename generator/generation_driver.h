#pragma once
// The generation driver: derives the equations of one model (the main model or
// an external subsystem) and leaves the task source, "integer.txt" and
// "MassIndx.txt" in its task folder; owns the work folder "QwTmp".
#include <cstdint>
#include <string>
#include <vector>

#include "generator/generator_data.h"

namespace qw {

class TQWMBSObject;

// the twelve subfolders of the work folder, in the order they are made and removed
extern const char* const kWorkSubfolders[12];
// the model folder the work folder lies in (set by the driver)
extern std::string WorkFolderBase;
// the per-body work-file names, index 0..BodyCount
extern std::vector<std::string> ElfFileNames, BFileNames, DFileNames, FjFileNames, DisfFileNames;
// the elapsed seconds of the last symbolic generation
extern double GenerationSeconds;

// makes WorkFolderBase/QwTmp and its subfolders (an existing one counts as
// made); false when one could not be made, the others are made all the same
bool CreateWorkFolders();
// deletes the files of the twelve subfolders and of QwTmp, then the folders;
// errors are ignored and nothing deeper is touched
void RemoveWorkFolders();
void SetBodyFileNames();
// logs "  GenerationTime: " and the seconds since the generation started
void ReportGenerationTime();

// Derives the equations of the model by the parameters and writes them into
// SyntUserPath/SyntTaskName/. True when the derivation and the source were
// written. An error shows its text and message 384 and gives false (true when
// it came after the source was written); the work folder is removed on every path.
bool GenerateEquations(const TSyntParam& param, TQWMBSObject& model, std::vector<std::string>& log);

}  // namespace qw
