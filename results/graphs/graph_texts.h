#pragma once
// The graph texts (numbers 30001 and above) of the graph text file
// "GraphRes.rsc" next to the program.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

// fills the table from the lines of a graph text file
void LoadGraphResLines(const std::vector<std::string>& Lines);
// reads the file; false when it cannot be read
bool LoadGraphResFile(const std::string& FileName);
// reads "GraphRes.rsc" from the program's folder; false (after the message
// box of a missing installation) when it is not there
bool LoadProgramGraphResFile();
// the text of graph message Id, empty without an entry; the program file is
// read on first use when no table has been loaded
std::string GetGraphResText(int32_t Id);

}  // namespace qw
