/*
 * Checks the conversion between packed colours and float components, and the starting values of
 * materials and lights. A packed colour keeps red in its lowest byte, green in the next and blue
 * in the third, while alpha lives only in the float form. The conversion to floats therefore
 * leaves alpha as it finds it, and this shows up again when a changed material is initialised.
 * Opacity is held both in the material and in the diffuse alpha, and the order of the setters
 * decides whether the two agree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "graphics/material.h"

namespace qw {
namespace {

TEST(GLColour, EveryColourRoundTrips) {
  TGLColor c;
  int32_t bad = 0, first = -1;
  // All 16,777,216 colours are tried. Mismatches are counted and only the first is kept, so a
  // broken conversion gives one failure message and not millions.
  for (int32_t colour = 0; colour < (1 << 24); ++colour) {
    ColorToGLColor(c, colour);
    if (GLColorToColor(c) != colour && bad++ == 0) first = colour;
  }
  EXPECT_EQ(bad, 0) << "first colour that did not come back: " << first;
}

TEST(GLColour, ComponentsAreBytesOver255AndAlphaStays) {
  TGLColor c;
  // Alpha is given an unusual value first, so that the conversion below can be seen to leave it
  // alone.
  SetGLColor(c, 0.9f, 0.9f, 0.9f, 0.3f);
  ColorToGLColor(c, 0x336699);  // red 0x99, green 0x66, blue 0x33
  EXPECT_FLOAT_EQ(c.r, 153.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.g, 102.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 51.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.a, 0.3f);
  // bits above the blue byte are not a colour
  ColorToGLColor(c, 0x7F0000FF);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.b, 0.0f);
}

TEST(GLColour, BackToColourRoundsAndIgnoresAlpha) {
  struct Case {
    float r, g, b, a;
    TColor expected;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, 1.0f, 0x000000},
      {1.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF},
      {1.0f, 0.0f, 0.0f, 0.5f, 0x0000FF},
      {0.0f, 0.0f, 1.0f, 0.5f, 0xFF0000},
      {0.5f, 0.5f, 0.5f, 0.7f, 0x808080},         // 127.5 goes to the even 128
      {0.1f / 255, 0.6f / 255, 0.4f / 255, 1.0f, 0x000100},
  };
  // Components are rounded to the nearest byte, not cut off: in the last case 0.1, 0.6 and 0.4 of
  // a step become 0, 1 and 0, which packs to 0x000100.
  for (const Case& k : cases) {
    TGLColor c;
    SetGLColor(c, k.r, k.g, k.b, k.a);
    EXPECT_EQ(GLColorToColor(c), k.expected) << k.r << " " << k.g << " " << k.b;
  }
}

TEST(Material, DefaultMaterial) {
  TMaterial m;
  EXPECT_EQ(m.Name, "DefMaterial");
  // $6380A6: red 166, green 128, blue 99
  EXPECT_FLOAT_EQ(m.Diffuse.r, 166.0f / 255.0f);
  EXPECT_FLOAT_EQ(m.Diffuse.g, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(m.Diffuse.b, 99.0f / 255.0f);
  EXPECT_EQ(m.Diffuse.a, 1.0f);
  EXPECT_EQ(m.Specular.r, m.Diffuse.r);
  EXPECT_EQ(m.Specular.g, m.Diffuse.g);
  EXPECT_EQ(m.Specular.b, m.Diffuse.b);
  EXPECT_EQ(m.Specular.a, 0.0f);
  EXPECT_EQ(m.Emission, (TGLColor{0, 0, 0, 0}));
  EXPECT_EQ(m.Ambient, (TGLColor{0, 0, 0, 0}));
  EXPECT_EQ(m.Shininess, 10);
  EXPECT_EQ(m.Alpha, 1.0f);
  EXPECT_FALSE(m.Texture);
  EXPECT_EQ(GLColorToColor(m.Diffuse), 0x6380A6);
}

TEST(Material, InitRestoresAChangedMaterial) {
  TMaterial m;
  m.Name = "steel";
  // SetAllColors comes before SetAlpha, so the diffuse alpha goes from 0.4 to 0.5 while the other
  // three stay at 0.4. Init has to bring the diffuse alpha back to its default, unlike those
  // three.
  m.SetAllColors(0.1f, 0.2f, 0.3f, 0.4f);
  m.Shininess = 99;
  m.SetAlpha(0.5f);
  m.SetTexture(true);
  m.Init();
  TMaterial fresh;
  EXPECT_EQ(m.Name, fresh.Name);
  EXPECT_EQ(m.Diffuse, fresh.Diffuse);
  // the colours are set through ColorToGLColor: their alphas are left as they were
  for (auto [got, want] : {std::pair{m.Specular, fresh.Specular}, std::pair{m.Emission, fresh.Emission},
                           std::pair{m.Ambient, fresh.Ambient}}) {
    EXPECT_EQ(got.r, want.r);
    EXPECT_EQ(got.g, want.g);
    EXPECT_EQ(got.b, want.b);
    EXPECT_EQ(got.a, 0.4f);
  }
  EXPECT_EQ(m.Shininess, 10);
  EXPECT_EQ(m.Alpha, 1.0f);
  EXPECT_FALSE(m.Texture);
}

TEST(Material, AlphaAndAllColours) {
  TMaterial m;
  m.SetAlpha(0.25f);
  EXPECT_EQ(m.Alpha, 0.25f);
  EXPECT_EQ(m.Diffuse.a, 0.25f);
  EXPECT_EQ(m.Specular.a, 0.0f);  // only the diffuse alpha follows
  // This overwrites the diffuse alpha with 0.4 but not Alpha, so the two differ until SetAlpha is
  // called again.
  m.SetAllColors(0.1f, 0.2f, 0.3f, 0.4f);
  const TGLColor all{0.1f, 0.2f, 0.3f, 0.4f};
  EXPECT_EQ(m.Diffuse, all);
  EXPECT_EQ(m.Specular, all);
  EXPECT_EQ(m.Emission, all);
  EXPECT_EQ(m.Ambient, all);
  EXPECT_EQ(m.Alpha, 0.25f);  // the opacity itself is not a colour
}

TEST(Light, Defaults) {
  TLight l(3);
  EXPECT_EQ(l.Name, 3);
  EXPECT_EQ(l.Diffuse, (TGLColor{1, 1, 1, 0}));
  EXPECT_FALSE(l.Spot);
  EXPECT_EQ(l.SpotAngle, 90);
  EXPECT_EQ(l.Position, (std::array<float, 4>{0, 0, 10, 0}));
  EXPECT_EQ(l.Direction, (std::array<float, 3>{0, 0, -1}));
}

}  // namespace
}  // namespace qw
