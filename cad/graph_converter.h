#pragma once
// The graphic converter: 3D Studio geometry (binary ".3ds" chunks, ASCII
// ".asc" exports) read into a scene of objects and written as part blocks of
// the CAD text format. No Qt: the converter window drives it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector3.h"

namespace qw {

struct TIVertex {
  std::array<double, 3> FV{0.0, 0.0, 0.0};
  double FFU = 0.0, FFV = 0.0;
};

struct TIFace {
  std::array<int32_t, 3> FV{0, 0, 0};  // 0-based vertex indices
  std::array<bool, 3> FFlags{false, false, false};
  std::string FMaterial;
};

struct TIGO {
  std::string FName;
  std::vector<TIVertex> VertexList;
  std::vector<TIFace> FaceList;
  int32_t MatN = -1;
  TMatrix3 A01{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  TVector3 r0{0.0, 0.0, 0.0};
};

struct TIMaterial {
  std::string FName, FTexName;
  int32_t FTag = 0;
  float FVS = 0, FUS = 0, FVO = 0, FUO = 0;
  std::array<double, 3> Ambient{0, 0, 0}, Diffuse{0, 0, 0}, Specular{0, 0, 0};
};

// the scene of a 3DS file
struct T3DSScene {
  std::vector<TIGO> IGOList;
  std::vector<TIMaterial> MaterialList;
  uint8_t typeC = 0;
};

// Reads the chunks of a 3DS file's bytes into Scene (nothing when it holds
// objects already). A chunk whose length is below its header or runs past
// the end of its container or of the file raises EQWError naming its offset;
// nothing is read beyond the data.
void Read3DS(const std::string& bytes, T3DSScene& scene);
// the file read whole; EQWError when it cannot be opened
void Read3DSFile(const std::string& fileName, T3DSScene& scene);

// the extents of the vertices of a scene
void SceneExtents(const T3DSScene& scene, TVector3& lo, TVector3& hi);

// the part blocks of the scene: each vertex v as factor * (A v) + s
std::string Convert3DSText(T3DSScene& scene, const TMatrix3& A, const TVector3& s, double factor);
// the numbers of an ASC line (a number from the first "-" or digit to the
// next blank or tab; unreadable text counts 0)
std::vector<double> AscNumbers(const std::string& line);
// the graphic-object block of an ASC export's text
std::string ConvertAscText(const std::string& text, double factor);
// the extents from the first vertex line after the first vertex list header
void AscExtents(const std::string& text, TVector3& lo, TVector3& hi);
// a target name with ".qcf" appended unless it ends so (any letter case)
std::string QcfTargetName(const std::string& name);

}  // namespace qw
