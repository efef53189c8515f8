#pragma once
// Result files of a run, sharing the base name of the variable list file:
// ".tgr" (the list as text), ".igr" (one record of n + 1 floats per output
// step: the time and the n values) and ".sgr" (the transposed ".igr": one
// record of R floats per column). Floats are IEEE single, little-endian.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

// message numbers of the result files
inline constexpr int32_t kMsgOverwriteResults = 458;
inline constexpr int32_t kMsgResultFileNotCreated = 459;
inline constexpr int32_t kMsgResultFileNotWritten = 461;

// the folder and name of F without its extension, then ext (".tgr", ".igr", ".sgr")
std::string ResultFileName(const std::string& F, const std::string& ext);
// turns the ".igr" of the list file F into ".sgr" (columns from its ".tgr");
// the ".igr" goes only once the ".sgr" is complete; false when it stays
bool TransposeResultFile(const std::string& FileName);
// the same with a known record width (n + 1 floats)
bool TransposeResultFile(const std::string& FileName, int32_t RecordWidth);
// flushes the ".tgr" and ".igr" of F to disk when they exist
void FlushResultFiles(const std::string& FileName);
// the abscissa (time) and the values of the variable Name stored with the
// list file FileName; false when no variable has that name
bool LoadVariableListWithData(const std::string& FileName, const std::string& Name, std::vector<float>& XData,
                              std::vector<float>& YData);

}  // namespace qw

namespace qw {

// the result list that task libraries read through GetVariableDataByName (empty: none)
extern std::string CurrentResultListFile;
// service for task libraries: the stored abscissa and values of the variable
// Name of the current result list in two new blocks of Count floats; 1 when
// found, else 0 with null blocks. The blocks go back through FreeVariableData.
extern "C" int32_t GetVariableDataByName(const char16_t* Name, float** XData, float** YData, int32_t* Count);
extern "C" void FreeVariableData(float* Data);

}  // namespace qw
