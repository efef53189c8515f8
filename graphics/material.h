#pragma once
// Colours, materials and lights of the 3D views: conversion between window
// colours (0x00BBGGRR) and GL colours, the material of a drawn element and
// the lights of a scene. Apply and Compile send them to the current GL
// context; everything else is plain data.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector3.h"

namespace qw {

// a window colour: red in the lowest byte, then green, then blue
using TColor = int32_t;

struct TGLColor {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  bool operator==(const TGLColor&) const = default;
};

// red, green and blue of C from the colour's bytes (/255); alpha untouched
void ColorToGLColor(TGLColor& C, TColor Color);
void SetGLColor(TGLColor& C, float R, float G, float B, float A);
// each component times 255 to the nearest integer (ties to even); alpha ignored
TColor GLColorToColor(const TGLColor& C);

class TMaterial {
 public:
  TMaterial() { Init(); }
  virtual ~TMaterial() = default;
  TMaterial(const TMaterial&) = default;
  TMaterial& operator=(const TMaterial&) = default;

  std::string Name;
  TGLColor Ambient, Diffuse, Specular, Emission;
  int32_t Shininess = 10;
  float Alpha = 1.0f;  // exactly 1: opaque
  bool Texture = false;
  std::vector<uint8_t> TextureData;

  // the default material "DefMaterial"
  void Init();
  // sends the material to GL: colours, shininess, blending, texturing
  void Apply() const;
  // Alpha and the diffuse alpha
  virtual void SetAlpha(float A);
  void SetTexture(bool On) { Texture = On; }
  void SetAllColors(float R, float G, float B, float A);
};

class TLight {
 public:
  explicit TLight(int32_t Name_);

  int32_t Name = 0;  // GL_LIGHT0 + Name
  TGLColor Diffuse;
  std::array<float, 4> Position{0.0f, 0.0f, 10.0f, 0.0f};
  std::array<float, 3> Direction{0.0f, 0.0f, -1.0f};
  bool Spot = false;
  int32_t SpotAngle = 90;

  // sets w of Position (1 for a spot light) and sends the light to GL; the
  // arguments have no effect
  void Compile(const TMatrix3& Orientation, const TVector3& lPosition);
};

}  // namespace qw
