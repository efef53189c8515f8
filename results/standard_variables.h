#pragma once
// Standard short names and comments of new output variables, built from the
// variable's kind and fields and the element names of the opened model; and
// the ready-made vector variables of a picked body point or force element.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "results/variable_info.h"

namespace qw {

class TBasicElement;

void StandardVariableName(int32_t Kind, const TVariableInfo& VarInfo, std::string& Name);
void StandardVariableComment(int32_t Kind, const TVariableInfo& VarInfo, std::string& Comment);

// the captions of the solver quantities, line i - 1 for quantity i
std::vector<std::string>& SolverQuantityComments();

// message number of the comment of body vectors
inline constexpr int32_t kMsgBodyVectors = 859;

// new variables of a picked element for the window command Command (0 body
// vectors, 1 position, 2 velocity, 3 acceleration, 4 angular velocity, 5
// angular acceleration, 6 position, velocity and acceleration, 7 both angular
// ones, 100 the force of ForceLink); the caller owns them
std::vector<std::unique_ptr<TVariableInfo>> CreateElementVectorVariables(TBasicElement* Element,
                                                                         const TVector3& Point, int32_t Command,
                                                                         TBasicElement* ForceLink);

}  // namespace qw
