#pragma once
// The CAD text writers: a CAD reader that walks a CAD system's document
// appends the CAD text to CadOutputLines through a table of writer slots
// (one per block kind, one for a ready text, one for progress); an empty
// slot silences that kind of output.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"

namespace qw {

namespace sw {
class IComponent2;
}

// centre 0..2, mass 5, Ixx Iyy Izz 6..8, Ixy Ixz Iyz 9..11, fixed flag 12
using TCadMassRecord = std::array<double, 20>;
// type 0, alignment 1, value 3, side 1: kind 4, point 5..7, direction 8..10,
// scalars 11, 12; side 2: kind 13, 14..21 as 5..12
using TCadMateRecord = std::array<double, 30>;

// the output of the last conversion; null until the first one
extern std::unique_ptr<std::vector<std::string>> CadOutputLines;
// the component each name of CadPartNameList came from (null for a part document)
extern std::vector<const sw::IComponent2*> CadPartComponentList;

// the differences of the converter program's writers: the file name without
// quotes, no "flush" mate type, its own process text
extern bool CadConverterWriters;

void WriteCadPart(const std::string& name, const std::string& fileName, const TCadMassRecord* mass,
                  const sw::IComponent2* component, const TMatrix3& rotation, const TVector3& position);
void WriteCadMate(const std::string& name, const std::string& part1, const std::string& part2,
                  const TCadMateRecord& mate);
void WriteCadAssembly(const std::string& name);
void WriteCadAssemblyEnd(const std::string& name);
// every line of the text, split at line breaks
void WriteCadText(const std::string& text);
// the progress window: step of CadStepCount with text; a negative step closes it
void CadConversionProgress(int32_t step, const std::string& text);

// the lines appended to, created when absent
std::vector<std::string>& CadOutput();

}  // namespace qw
