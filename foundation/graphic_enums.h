#pragma once
// Small enumerations of the graphic elements and the texts their text form
// and editors use (indexed by the ordinal).
#include <array>
#include <string_view>

namespace qw {

enum TGLVisibleSide { vsBoth, vsFront, vsBack };
enum TSelectionStyle { ssGabarites, ssContour };
enum TCylinderClosingStyle { ccsNone, ccsSector, ccsSegment };
enum TProfileType { ptTube, ptUser2D, ptUser3D, ptParametric };
enum TAxisType { atLine, atCircle, atUser, atParametric, atCurve3D, at3DPoints };

inline constexpr std::array<std::string_view, 3> GLVisibleSideNames{"vsBoth", "vsFront", "vsBack"};
inline constexpr std::array<std::string_view, 3> CylinderClosingStyleNames{"None", "Sector",
                                                                           "Segment"};
inline constexpr std::array<std::string_view, 4> ProfileTypeNames{"ptTube", "ptUser2D", "ptUser3D",
                                                                  "ptParametric"};
inline constexpr std::array<std::string_view, 6> AxisTypeNames{
    "atLine", "atCircle", "atUser", "atParametric", "atCurve3D", "at3DPoints"};

}  // namespace qw
