/*
 * Checks material and light state by reading it back from a live OpenGL context rather than by
 * inspecting calls. Each test gets its own context, so it starts from OpenGL's default state and
 * nothing leaks from one test to the next. A test fills in a TMaterial or TLight, calls Apply or
 * Compile, then compares what glGet* reports with the object's fields or with literal defaults.
 * The application object is shared, since Qt allows one per process.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <memory>

#include "graphics/material.h"

namespace qw {
namespace {

// a compatibility-profile context on an offscreen surface, current while
// the test runs
class GLState : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QGuiApplication::instance()) {
      // Static because QGuiApplication keeps references to argc and argv, which must stay valid
      // for as long as it lives.
      static int argc = 1;
      static char name[] = "test_graphics_gl";
      static char* argv[] = {name, nullptr};
      app = new QGuiApplication(argc, argv);
    }
  }

  void SetUp() override {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(context->create()) << "no GL context (is there an X server?)";
    surface = std::make_unique<QOffscreenSurface>();
    // Takes the format the context actually got, which may differ from the one requested, so that
    // the two are compatible.
    surface->setFormat(context->format());
    surface->create();
    ASSERT_TRUE(context->makeCurrent(surface.get()));
  }

  void TearDown() override {
    if (context) context->doneCurrent();
  }

  static std::array<float, 4> Material(GLenum face, GLenum what) {
    // The -1 filler stays where the query writes nothing: after a GL error, or in the unused slots
    // of single-value queries such as GL_SHININESS. A failed query thus can't pass for a real
    // colour.
    std::array<float, 4> v{-1, -1, -1, -1};
    glGetMaterialfv(face, what, v.data());
    return v;
  }
  static std::array<float, 4> Light(GLenum light, GLenum what) {
    std::array<float, 4> v{-1, -1, -1, -1};
    glGetLightfv(light, what, v.data());
    return v;
  }

  static inline QGuiApplication* app = nullptr;
  std::unique_ptr<QOpenGLContext> context;
  std::unique_ptr<QOffscreenSurface> surface;
};

void ExpectColour(const std::array<float, 4>& got, const TGLColor& c, const char* what) {
  EXPECT_NEAR(got[0], c.r, 1e-6) << what;
  EXPECT_NEAR(got[1], c.g, 1e-6) << what;
  EXPECT_NEAR(got[2], c.b, 1e-6) << what;
  EXPECT_NEAR(got[3], c.a, 1e-6) << what;
}

TEST_F(GLState, ApplySendsColoursToBothSides) {
  TMaterial m;
  SetGLColor(m.Ambient, 0.1f, 0.2f, 0.3f, 0.4f);
  SetGLColor(m.Specular, 0.5f, 0.6f, 0.7f, 0.8f);
  SetGLColor(m.Emission, 0.05f, 0.0f, 0.25f, 1.0f);
  m.Shininess = 37;
  m.Apply();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Faces are queried one at a time because glGetMaterialfv does not accept GL_FRONT_AND_BACK.
  // Diffuse was left unset, so its check covers the default.
  for (GLenum face : {GL_FRONT, GL_BACK}) {
    ExpectColour(Material(face, GL_AMBIENT), m.Ambient, "ambient");
    ExpectColour(Material(face, GL_DIFFUSE), m.Diffuse, "diffuse");
    ExpectColour(Material(face, GL_SPECULAR), m.Specular, "specular");
    ExpectColour(Material(face, GL_EMISSION), m.Emission, "emission");
    EXPECT_FLOAT_EQ(Material(face, GL_SHININESS)[0], 37.0f);
  }
}

TEST_F(GLState, BlendingExactlyWhenNotOpaque) {
  struct Case {
    // 0.9999 shows that there is no rounding up to opaque, and the closing 1.0 that blending is
    // switched off again after being on.
    float alpha;
    bool blend;
  } cases[] = {{1.0f, false}, {0.9999f, true}, {0.5f, true}, {0.0f, true}, {1.0f, false}};
  TMaterial m;
  for (const Case& k : cases) {
    m.SetAlpha(k.alpha);
    m.Apply();
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, k.blend) << k.alpha;
    EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST) == GL_TRUE, k.blend) << k.alpha;
    EXPECT_NEAR(Material(GL_FRONT, GL_DIFFUSE)[3], k.alpha, 1e-6);
    if (k.blend) {
      GLint src = 0, dst = 0;
      glGetIntegerv(GL_BLEND_SRC, &src);
      glGetIntegerv(GL_BLEND_DST, &dst);
      EXPECT_EQ(src, GL_SRC_ALPHA);
      EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    }
  }
}

TEST_F(GLState, TextureFlagSwitchesTexturing) {
  TMaterial m;
  m.SetTexture(true);
  m.Apply();
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  // Texturing starts disabled in a new context, so the off case means something only after the on
  // case.
  m.SetTexture(false);
  m.Apply();
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(GLState, LightCompileSendsTheLight) {
  // compiled under the identity model-view, so positions come back as given
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  TLight l(1);
  SetGLColor(l.Diffuse, 0.2f, 0.4f, 0.6f, 0.8f);
  l.SpotAngle = 45;
  // The w of 0.5 is neither 0 nor 1, so a value passed through unchanged would be noticed.
  l.Position = {1, 2, 3, 0.5f};
  l.Direction = {0, 1, 0};
  l.Spot = true;
  l.Compile(TMatrix3{}, TVector3{});
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const GLenum L = GL_LIGHT1;
  ExpectColour(Light(L, GL_AMBIENT), TGLColor{0, 0, 0, 1}, "ambient");
  ExpectColour(Light(L, GL_SPECULAR), TGLColor{1, 1, 1, 1}, "specular");
  ExpectColour(Light(L, GL_DIFFUSE), l.Diffuse, "diffuse");
  EXPECT_FLOAT_EQ(Light(L, GL_SPOT_CUTOFF)[0], 45.0f);
  // a spot light is positional: w = 1 whatever it held
  auto p = Light(L, GL_POSITION);
  EXPECT_FLOAT_EQ(p[0], 1.0f);
  EXPECT_FLOAT_EQ(p[1], 2.0f);
  EXPECT_FLOAT_EQ(p[2], 3.0f);
  EXPECT_FLOAT_EQ(p[3], 1.0f);
  EXPECT_EQ(l.Position[3], 1.0f);
  auto d = Light(L, GL_SPOT_DIRECTION);
  EXPECT_FLOAT_EQ(d[1], 1.0f);

  // any other light is directional: w = 0
  l.Spot = false;
  // Position still holds w = 1 from the first Compile, so this also proves that the same light can
  // change kind.
  l.Compile(TMatrix3{}, TVector3{});
  EXPECT_FLOAT_EQ(Light(L, GL_POSITION)[3], 0.0f);
  EXPECT_EQ(l.Position[3], 0.0f);
}

TEST_F(GLState, DefaultLightIsWhiteFromTheEye) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  TLight l(0);
  l.Compile(TMatrix3{}, TVector3{});
  auto p = Light(GL_LIGHT0, GL_POSITION);
  // With w = 0 this is a direction along +z, towards the viewer. Both 10 and the cutoff of 90
  // below differ from OpenGL's own defaults of 1 and 180, so they must have been sent.
  EXPECT_FLOAT_EQ(p[2], 10.0f);
  EXPECT_FLOAT_EQ(p[3], 0.0f);
  ExpectColour(Light(GL_LIGHT0, GL_DIFFUSE), TGLColor{1, 1, 1, 0}, "diffuse");
  EXPECT_FLOAT_EQ(Light(GL_LIGHT0, GL_SPOT_CUTOFF)[0], 90.0f);
}

}  // namespace
}  // namespace qw
