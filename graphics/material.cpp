/*
 * Converts colours between packed integers and float components, and sends materials and lights to
 * OpenGL. Setters only change fields; Apply and Compile make the GL calls, so they need a current
 * GL context.
 */
#include "graphics/material.h"

#include <GL/gl.h>

#include <cmath>

namespace qw {

// Red is the lowest byte: 0x6380A6 gives r = 166/255, g = 128/255 and b = 99/255. Alpha keeps its
// old value.
void ColorToGLColor(TGLColor& C, TColor Color) {
  const uint32_t c = static_cast<uint32_t>(Color);
  C.r = static_cast<float>(c & 0xFFu) / 255.0f;
  C.g = static_cast<float>((c >> 8) & 0xFFu) / 255.0f;
  C.b = static_cast<float>((c >> 16) & 0xFFu) / 255.0f;
}

void SetGLColor(TGLColor& C, float R, float G, float B, float A) {
  C.r = R;
  C.g = G;
  C.b = B;
  C.a = A;
}

namespace {
// a component times 255, to the nearest integer with ties to even
int32_t ColorByte(float v) {
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(v) * 255.0));
}
}  // namespace

// Components should lie in 0..1, as a larger one would carry into the next colour's byte. Alpha is
// dropped.
TColor GLColorToColor(const TGLColor& C) {
  return ColorByte(C.r) + 256 * ColorByte(C.g) + 65536 * ColorByte(C.b);
}

void TMaterial::Init() {
  Name = "DefMaterial";
  ColorToGLColor(Diffuse, 0x6380A6);
  ColorToGLColor(Specular, 0x6380A6);
  ColorToGLColor(Emission, 0);
  ColorToGLColor(Ambient, 0);
  Shininess = 10;
  // Runs after the colours because ColorToGLColor does not set alpha.
  SetAlpha(1.0f);
  Texture = false;
}

void TMaterial::SetAlpha(float A) {
  Alpha = A;
  // Under GL lighting the resulting alpha comes from the diffuse colour, so the other three are
  // left alone.
  Diffuse.a = A;
}

void TMaterial::SetAllColors(float R, float G, float B, float A) {
  SetGLColor(Diffuse, R, G, B, A);
  SetGLColor(Specular, R, G, B, A);
  SetGLColor(Emission, R, G, B, A);
  SetGLColor(Ambient, R, G, B, A);
}

void TMaterial::Apply() const {
  const float ambient[4] = {Ambient.r, Ambient.g, Ambient.b, Ambient.a};
  const float diffuse[4] = {Diffuse.r, Diffuse.g, Diffuse.b, Diffuse.a};
  const float specular[4] = {Specular.r, Specular.g, Specular.b, Specular.a};
  const float emission[4] = {Emission.r, Emission.g, Emission.b, Emission.a};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
  glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, Shininess);
  // blending only for a material that is not exactly opaque
  if (Alpha == 1.0f) {
    // Both states are set in either branch, since GL keeps what the previous material left.
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
  } else {
    glEnable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (Texture)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
}

TLight::TLight(int32_t Name_) : Name(Name_) {
  SetGLColor(Diffuse, 1.0f, 1.0f, 1.0f, 0.0f);
  Spot = false;
  SpotAngle = 90;
  Position = {0.0f, 0.0f, 10.0f, 0.0f};
  Direction = {0.0f, 0.0f, -1.0f};
}

void TLight::Compile(const TMatrix3& /*Orientation*/, const TVector3& /*lPosition*/) {
  const GLenum L = static_cast<GLenum>(GL_LIGHT0 + Name);
  // In GL, a fourth coordinate of 0 makes the light directional and 1 places it at a point.
  Position[3] = Spot ? 1.0f : 0.0f;
  const float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const float diffuse[4] = {Diffuse.r, Diffuse.g, Diffuse.b, Diffuse.a};
  glLightfv(L, GL_AMBIENT, ambient);
  glLightfv(L, GL_SPECULAR, specular);
  glLighti(L, GL_SPOT_CUTOFF, SpotAngle);
  glLightfv(L, GL_DIFFUSE, diffuse);
  // GL transforms position and direction by the modelview matrix in force at the call, so that
  // matrix must be set beforehand.
  glLightfv(L, GL_POSITION, Position.data());
  glLightfv(L, GL_SPOT_DIRECTION, Direction.data());
}

}  // namespace qw
