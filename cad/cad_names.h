#pragma once
// CAD systems of the import, neutral exchange files, names that the CAD
// text can carry, and the derivatives of sine and cosine.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

// 0 SolidWorks, 1 KOMPAS-3D, 2 Inventor, 3 the CAD text; another index gives `passed`
std::string CadSystemName(int32_t index, const std::string& passed = {});
std::string CadPartExtension(int32_t index, const std::string& passed = {});
std::string CadAssemblyExtension(int32_t index, const std::string& passed = {});
// ".stp", ".step", ".igs", ".x_t", ".x_b", ".sat" (compared exactly)
bool IsNeutralCadFile(const std::string& extension);
// ";" -> ":", "," -> ".", '"' -> blank; the length stays
std::string CadSafeName(const std::string& name);
// the safe name, followed by 1, 2, ... until no line of the list equals it
// (trimmed, lower case); the name is not added to the list
std::string UniqueCadName(const std::string& name, const std::vector<std::string>& list);
// the k-th derivative (k >= 0) of sin and cos at x
double SinDerivative(int32_t k, double x);
double CosDerivative(int32_t k, double x);

}  // namespace qw
