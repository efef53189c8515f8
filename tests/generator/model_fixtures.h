/*
 * Composes model descriptions as text and reads them into model objects. Body and Revolute return
 * fragments that go between a head with its constants and the closing "with end", while
 * SpatialChain and LoadedModel return whole texts. Fixtures pairs each text with the coordinate
 * and time function counts that belong to it. ReadModelText does the reading; in a process without
 * a test environment StartModelCoreOnce has to run before it.
 */
#pragma once
// Model texts of the generator's tests and benchmarks: a pendulum, a double
// pendulum, a four-bar loop, free bodies on six coordinates and on Euler
// parameters, a model with identifiers given by expressions and joints
// driven by time functions, and a model with force laws on its joints and a
// spring-damper.
#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/library_functions.h"

namespace qw::genfix {

// Gravity refers to a constant g that is declared only later, so each text that starts with this
// head must define g in its const block, even if only as 0.
inline const char* const kHead = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-g; gravityz=0; \n";

// The values are pasted in as text, so they may be numbers or expressions in the model's
// constants, such as "m*l*l/12". The name is what the joints give as bd1 or bd2. Only the mass,
// izz and the x position of the mass centre vary; the other inertia entries are fixed.
inline std::string Body(const std::string& index, const std::string& name, const std::string& m, const std::string& izz,
                 const std::string& rcx) {
  return "with body" + index + "; name=\"" + name + "\"; \n  m=" + m + "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=" +
         izz + "; rcx=" + rcx + "; rcy=0; rcz=0; \n";
}

inline std::string Revolute(const std::string& index, const std::string& b1, const std::string& b2, const std::string& shift,
                     const std::string& coord0) {
  std::string s = "with joint" + index + "; name=\"J" + index + "\"; type=comm; bd1=\"" + b1 + "\"; bd2=\"" + b2 +
                  "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n";
  // The shift stands before the turn, so it is measured in the axes of b1 and does not change with
  // the joint angle. An empty shift leaves the element out, and the joint then sits at the origin
  // of b1.
  if (!shift.empty()) s += "  with et; type=tc; ex=" + shift + "; ey=0; ez=0; \n";
  return s + "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + coord0 + "; \n";
}

// the message file, the model core and the expression functions, once per process
// (for the benchmarks, which have no test environment)
inline void StartModelCoreOnce() {
  // A static local of an inline function is one object for the whole program, so the start is
  // shared by all source files that include this header. It is set before the calls, so a start
  // that fails is not tried again.
  static bool done = false;
  if (done) return;
  done = true;
  LoadResFile("qw.rsc");
  InitModelCore();
  InitStandardFunctions();
  InitFunctionLibrary();
}

// a spatial chain of n links, joints about z, x and y in turn
inline std::string SpatialChain(int n) {
  std::string s = std::string(kHead) + "with const; cnst=(g# 9.81); cnst=(l# 0.8); cnst=(m# 1.5);\n";
  // The links are equal: with l = 0.8 and m = 1.5, izz is 1.5 * 0.64 / 12 = 0.08 and the mass
  // centre lies at 0.4.
  for (int i = 1; i <= n; ++i) s += Body(std::to_string(i), "L" + std::to_string(i), "m", "m*l*l/12", "l/2");
  const char* axes[3] = {"ex=0; ey=0; ez=1", "ex=1; ey=0; ez=0", "ex=0; ey=1; ez=0"};
  for (int i = 1; i <= n; ++i) {
    // Joint i carries link i: the first hangs on the base, the others on the link before. Names
    // must match those given to Body above.
    const std::string b1 = i == 1 ? "Base0" : "L" + std::to_string(i - 1);
    s += "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" + b1 +
         "\"; bd2=\"L" + std::to_string(i) + "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n";
    // From the second joint on, the shift by l moves to the far end of the previous link.
    if (i > 1) s += "  with et; type=tc; ex=l; ey=0; ez=0; \n";
    // (i - 1) % 3 picks the axis: joints 1, 2, 3 turn about z, x, y, and joint 4 about z again.
    s += "  with et; type=rv; " + std::string(axes[(i - 1) % 3]) + "; coord0=0; \n";
  }
  return s + "with end;\n";
}

// a model read from its text with "\n" line ends made CR LF; read says whether the read succeeded
inline std::unique_ptr<TQWMBSObject> ReadModelText(const std::string& text, bool* read = nullptr) {
  auto m = std::make_unique<TQWMBSObject>(nullptr);
  std::string crlf;
  for (char c : text) {
    // A CR is put before each LF without a look at the character before it, so the text must hold
    // bare line feeds; "\r\n" would become "\r\r\n".
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const bool ok = m->ReadFromString(crlf);
  // The object is returned even when the read failed, so a caller that does not pass read cannot
  // tell a failed model from a good one.
  if (read) *read = ok;
  return m;
}

// a slider on a turning frame and an arm on the slider, with force laws on
// all three coordinates and a spring-damper from the ground to the arm
inline std::string LoadedModel(bool autoGravity) {
  // The law belongs to the transformation it follows, so it is inserted directly after each
  // element with a coordinate and not after the constant shifts.
  const std::string law = "  with scalarforce; name=\"Law\"; type=linear; \n    f0=0.5; k=20; l0=0.1; d=0.3; q=0; w=0; a=0; \n";
  // With autoGravity true the key is left out and the reader's default applies. Gravity is given
  // in numbers here, so this text needs no constant g.
  return std::string("with main; version=70 ;") + (autoGravity ? "" : " autogravity=false;") +
         "\nwith egravity; gravityx=0.2; gravityy=-1; gravityz=0.3; \n" +
         "with const; cnst=(m1# 1.5); cnst=(m2# 0.8);\n" + Body("1", "Slider", "m1", "0.3", "0.2") +
         Body("2", "Arm", "m2", "0.05", "0.25") +
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Slider\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tc; ex=0.1; ey=0.2; ez=-0.1; \n"
         "  with et; type=rv; ex=0; ey=1; ez=0; coord0=15; \n" +
         law +
         "  with et; type=tv; ex=1; ey=0; ez=0.5; coord0=0.2; \n" + law +
         "with joint2; name=\"Turn\"; type=comm; bd1=\"Slider\"; bd2=\"Arm\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tc; ex=0.3; ey=0; ez=0.1; \n"
         "  with et; type=rv; ex=0.2; ey=0; ez=1; coord0=-30; \n" +
         law +
         "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Arm\"; \n"
         "  ro1x=-1; ro1y=0.5; ro1z=0; ro2x=0.2; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Spring\"; type=linear; \n    f0=0; k=60; l0=0.5; d=0.4; q=0; w=0; a=0; \n"
         "with end;\n";
}

struct Fixture {
  const char* name;
  std::string text;
  // T and A count the translational and angular coordinates, with driven ones included;
  // timeFunctions counts the driven ones alone. Change them together with the text.
  int T, A, timeFunctions;
};

inline std::vector<Fixture> Fixtures() {
  std::vector<Fixture> f;
  f.push_back({"pendulum",
               std::string(kHead) + "with const; cnst=(g# 9.81); cnst=(mb# 2); cnst=(l# 1.5);\n" +
                   Body("1", "B1", "mb", "mb*l*l/3", "l/2") + Revolute("1", "Base0", "B1", "", "30") + "with end;\n",
               0, 1, 0});
  // The inertias are products and sums of constants: izz is 2 * 0.25 + 0.01 = 0.51 for B1 and 1.5
  // * 0.6 * 0.8 = 0.72 for B2.
  f.push_back({"double pendulum",
               std::string(kHead) +
                   "with const; cnst=(g# 9.81); cnst=(m1# 2); cnst=(m2# 1.5); cnst=(l1# 1.2); cnst=(lc1# 0.5); "
                   "cnst=(lc2# 0.7);\n" +
                   Body("1", "B1", "m1", "m1*lc1*lc1 + 0.01", "lc1") + Body("2", "B2", "m2", "m2*(lc2 - 0.1)*(lc2 + 0.1)", "lc2") +
                   Revolute("1", "Base0", "B1", "", "10") + Revolute("2", "B1", "B2", "l1", "-20") + "with end;\n",
               0, 2, 0});
  // Three bodies with four joints: the fourth leads from the rocker back to the base and closes
  // the loop. Its angle counts too, so A is 4 although the loop ties the angles together.
  f.push_back({"four-bar",
               std::string(kHead) +
                   "with const; cnst=(g# 9.81); cnst=(a# 0.4); cnst=(b# 1.2); cnst=(c# 0.9); cnst=(d# 1.0); "
                   "cnst=(rho# 3);\n" +
                   Body("1", "Crank", "rho*a", "rho*a*a*a/12", "a/2") + Body("2", "Coupler", "rho*b", "rho*b*b*b/12", "b/2") +
                   Body("3", "Rocker", "rho*c", "rho*c*c*c/12", "c/2") + Revolute("1", "Base0", "Crank", "", "60") +
                   Revolute("2", "Crank", "Coupler", "a", "-40") + Revolute("3", "Coupler", "Rocker", "b", "-90") +
                   Revolute("4", "Rocker", "Base0", "c", "0") + "with end;\n",
               0, 4, 0});
  f.push_back({"free body",
               std::string(kHead) + "with const; cnst=(g# 0); cnst=(mass# 2);\n" + Body("1", "Top", "mass", "3", "0") +
                   "with joint1; name=\"Free\"; type=comm; bd1=\"Base0\"; bd2=\"Top\"; \n"
                   "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                   "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.1; \n"
                   "  with et; type=tv; ex=0; ey=1; ez=0; coord0=0.2; \n"
                   "  with et; type=tv; ex=0; ey=0; ez=1; coord0=0.3; \n"
                   "  with et; type=rv; ex=0; ey=1; ez=0; coord0=10; \n"
                   "  with et; type=rv; ex=1; ey=0; ez=0; coord0=20; \n"
                   "  with et; type=rv; ex=0; ey=0; ez=1; coord0=30; \nwith end;\n",
               3, 3, 0});
  // The three positions and four Euler parameters all count as translational coordinates, which
  // gives T = 7 and A = 0.
  f.push_back({"quaternion body",
               std::string(kHead) + "with const; cnst=(g# 0);\n" + Body("1", "Top", "2", "3", "0") +
                   "with joint1; name=\"Free\"; type=fict; bd1=\"Base0\"; bd2=\"Top\"; \n"
                   "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                   "  with fict; \n  ex=1; ey=0; ez=0; angle=0; x0=0; y0=0; z0=0; \nwith end;\n",
               7, 0, 0});
  // Constants build on earlier ones: a = 2 gives b = 7 and w = 5, so their order matters. The
  // driven shift (tt) counts in T; the driven turn (rt) and the free turn (rv) make A = 2. The two
  // driven elements give the two time functions.
  f.push_back({"expressions and time functions",
               std::string(kHead) +
                   "with const; cnst=(g# 9.81); cnst=(a# 2); cnst=(b# a*3 + 1); cnst=(c# sin(a)); cnst=(w# b - a); "
                   "cnst=(h# 0.25);\n" +
                   Body("1", "Slider", "b*c + a*a", "sqrt(a)*b", "a/b") + Body("2", "Arm", "2*a - (b - 1)*(a + c)", "c*c", "h") +
                   "with joint1; name=\"Drive\"; type=comm; bd1=\"Base0\"; bd2=\"Slider\"; \n"
                   "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                   "  with et; type=tt; ex=1; ey=0; ez=0; coord0=0; \n"
                   "  functiontype=expression;\n  function=h*t*t;\n"
                   "with joint2; name=\"Turn\"; type=comm; bd1=\"Slider\"; bd2=\"Arm\"; \n"
                   "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                   "  with et; type=tc; ex=h; ey=a*h; ez=0; \n"
                   "  with et; type=rt; ex=0; ey=0; ez=1; coord0=0; \n"
                   "  functiontype=expression;\n  function=sin(w*t);\n"
                   "  with et; type=rv; ex=1; ey=0; ez=0; coord0=5; \nwith end;\n",
               1, 2, 2});
  // One slide (tv) and two turns (rv) give 1 and 2; the constant shifts and the spring add no
  // coordinate.
  f.push_back({"loads", LoadedModel(true), 1, 2, 0});
  return f;
}

}  // namespace qw::genfix
