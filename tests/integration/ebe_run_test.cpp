// The element-by-element Park method (code 9, "parallel_park") on model
// folders opened the program's way: chains, a tree, a loop its penalty joints
// close (its cut joint of any kind of transformations, with laws, or a rod),
// a spring and a contact agree with the tree method's Park run of the
// same model within the joints' compliance and the tolerance; its three linear
// solvers give the same correction; its numbers do not depend on the number
// of worker threads; a run can be stopped and paused while the workers run;
// and a model above 5000 unknowns switches to it by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/vector3.h"
#include "integration/control_file.h"
#include "integration/ebe/ebe_solver.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "linear/step_values.h"
#include "modeltext/error_code_messages.h"
#include "simulation/ebe/ebe_workers.h"
#include "simulation/equations/subsystem_equations.h"
#include "simulation/own_states.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/test_util.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/cut_joint_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

std::string Body(const std::string& name, double m, double lc) {
  return "with body1; name=\"" + name + "\"; \n  m=" + Num(m) +
         "; ixx=0.01; ixy=0; ixz=0; iyy=0.02; iyz=0; izz=0.03; rcx=" + Num(lc) + "; rcy=0; rcz=0; \n";
}
std::string Revolute(const std::string& name, const std::string& b1, const std::string& b2, double offset,
                     double degrees, const char* axis = "ex=0; ey=0; ez=1") {
  std::string t = "with joint1; name=\"" + name + "\"; type=comm; bd1=\"" + b1 + "\"; bd2=\"" + b2 + "\"; \n";
  if (offset != 0.0) t += "  with et; type=tc; ex=" + Num(offset) + "; ey=0; ez=0; \n";
  return t + "  with et; type=rv; " + axis + "; coord0=" + Num(degrees) + "; \n";
}
const std::string kHead = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n";

// links of 0.2 hanging from the base, each turned a little against its parent
std::string Chain(int n) {
  std::string t = kHead;
  for (int i = 1; i <= n; ++i) t += Body("L" + std::to_string(i), 1.0, 0.1);
  for (int i = 1; i <= n; ++i)
    t += Revolute("J" + std::to_string(i), i == 1 ? "Base0" : "L" + std::to_string(i - 1), "L" + std::to_string(i),
                  i == 1 ? 0.0 : 0.2, i == 1 ? -60.0 : 10.0 * (i % 3));
  return t + "with end;\n";
}
// a link with two branches, one of them turning about a tilted axis
std::string Tree() {
  return kHead + Body("A", 1.0, 0.1) + Body("B", 0.5, 0.1) + Body("C", 0.7, 0.1) +
         Revolute("JA", "Base0", "A", 0.0, -45.0) + Revolute("JB", "A", "B", 0.2, 30.0) +
         Revolute("JC", "A", "C", 0.2, -20.0, "ex=0; ey=0.6; ez=0.8") + "with end;\n";
}
// a slider along x held by a spring, no gravity
std::string SpringSlider() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" + Body("Mass", 1.0, 0.0) +
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.1; \n"
         "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Spring\"; type=linear; \n"
         "    f0=0; k=400; l0=0; d=2; q=0; w=0; a=0; \nwith end;\n";
}
// a ball on a vertical slider dropped onto the plane z = 0
std::string Ball() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=-1; \n"
         "with body1; name=\"Ball\"; \n  m=1; ixx=0.004; ixy=0; ixz=0; iyy=0.004; iyz=0; izz=0.004; rcx=0; rcy=0; rcz=0; \n"
         "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Ball\"; \n"
         "  with et; type=tv; ex=0; ey=0; ez=1; coord0=0.102; \n"
         "  with cfrc; name=\"Touch\"; type=plane_sphere; bd1=\"Ball\"; bd2=\"Base0\"; reverse=true; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "    f=0.25; f0=0; cstiff=1e5; cdiss=500; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
         "    px=; py=; pz=; ex=0; ey=0; ez=1; minx=; maxx=; \n"
         "    sx=0; sy=0; sz=0; sr=0.1; \nwith end;\n";
}
// free bodies in a row, each held to its neighbours and the first to the base by springs
std::string SpringRow(int n) {
  std::string t = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n";
  for (int i = 1; i <= n; ++i) t += Body("M" + std::to_string(i), 1.0, 0.0);
  for (int i = 1; i <= n; ++i)
    t += "with joint1; name=\"F" + std::to_string(i) + "\"; type=comm; bd1=\"Base0\"; bd2=\"M" + std::to_string(i) +
         "\"; \n  with et; type=tv; ex=1; ey=0; ez=0; coord0=" + Num(0.1 * i) +
         "; \n  with et; type=tv; ex=0; ey=1; ez=0; \n  with et; type=tv; ex=0; ey=0; ez=1; \n"
         "  with et; type=rv; ex=1; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=1; ez=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; \n";
  for (int i = 1; i <= n; ++i)
    t += "with bfrc; name=\"S" + std::to_string(i) + "\"; bd1=\"" + (i == 1 ? std::string("Base0") : "M" + std::to_string(i - 1)) +
         "\"; bd2=\"M" + std::to_string(i) + "\"; \n  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"S" + std::to_string(i) + "\"; type=linear; \n    f0=0; k=1000; l0=0.1; d=1; q=0; w=0; a=0; \n";
  return t + "with end;\n";
}

// the program on a machine of at least n processors: the control file's
// thread count is held to the processors the program found at its start
class TMachineOfProcessors {
 public:
  explicit TMachineOfProcessors(int32_t n) : fWas(ProcessorCount) { ProcessorCount = std::max(ProcessorCount, n); }
  ~TMachineOfProcessors() { ProcessorCount = fWas; }
  TMachineOfProcessors(const TMachineOfProcessors&) = delete;
  TMachineOfProcessors& operator=(const TMachineOfProcessors&) = delete;

 private:
  int32_t fWas;
};

// a linear law on a joint's coordinate: its stiffness k and damping d
std::string Law(const std::string& name, double k, double d) {
  return "  with scalarforce; name=\"" + name + "\"; type=linear; \n    f0=0; k=" + Num(k) + "; l0=0; d=" + Num(d) +
         "; q=0; w=0; a=0; \n";
}
// a link on a revolute joint, and a sleeve on a cylindrical joint along the
// link's tilted axis: it turns about the axis (its centre off it) and slides
// along it held by a spring, the turn damped
std::string Cylindrical(bool slideFirst) {
  const std::string slide = "  with et; type=tv; ex=0.6; ey=0.8; ez=0; coord0=0.05; \n" + Law("Slide", 200.0, 1.0);
  const std::string turn = "  with et; type=rv; ex=0.6; ey=0.8; ez=0; coord0=30; \n" + Law("Turn", 0.0, 0.01);
  return kHead + Body("L", 1.0, 0.1) + Body("Sleeve", 0.5, 0.1) + Revolute("JL", "Base0", "L", 0.0, -60.0) +
         "with joint1; name=\"Cyl\"; type=comm; bd1=\"L\"; bd2=\"Sleeve\"; \n  with et; type=tc; ex=0.2; ey=0; ez=0; \n" +
         (slideFirst ? slide + turn : turn + slide) + "with end;\n";
}
// a link hung from the base on a cardan joint (about z, then about the turned
// y), a torsion spring in its second coordinate, and a link on a revolute
// joint below it
std::string Cardan() {
  return kHead + Body("A", 1.0, 0.1) + Body("B", 0.6, 0.1) +
         "with joint1; name=\"Cardan\"; type=comm; bd1=\"Base0\"; bd2=\"A\"; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=-50; \n" + Law("Swing", 0.0, 0.005) +
         "  with et; type=rv; ex=0; ey=1; ez=0; coord0=20; \n" + Law("Twist", 0.5, 0.01) +
         Revolute("JB", "A", "B", 0.2, 25.0, "ex=1; ey=0; ez=1") + "with end;\n";
}
// the same entered from its far side: the base is its second body
std::string CardanReversed() {
  return kHead + Body("A", 1.0, 0.1) + Body("B", 0.6, 0.1) +
         "with joint1; name=\"Cardan\"; type=comm; bd1=\"A\"; bd2=\"Base0\"; \n"
         "  with et; type=rv; ex=0; ey=1; ez=0; coord0=-20; \n" + Law("Twist", 0.5, 0.01) +
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=50; \n" + Law("Swing", 0.0, 0.005) +
         Revolute("JB", "A", "B", 0.2, 25.0, "ex=1; ey=0; ez=1") + "with end;\n";
}
// a link on a revolute joint and a block sliding along it on a spring: the
// slide carries the link's turning loads across the joint
std::string SlottedLink() {
  return kHead + Body("L", 1.0, 0.1) + Body("Block", 0.5, 0.0) + Revolute("JL", "Base0", "L", 0.0, -30.0) +
         "with joint1; name=\"Slot\"; type=comm; bd1=\"L\"; bd2=\"Block\"; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.15; \n" + Law("Spring", 100.0, 0.5) + "with end;\n";
}
// a link on a joint of three coordinates (a turn, a slide on a spring along
// the turned x, a turn about the new y, sprung), and a link on a revolute
// joint below it
std::string GeneralJoint() {
  return kHead + Body("A", 1.0, 0.1) + Body("B", 0.6, 0.1) +
         "with joint1; name=\"General\"; type=comm; bd1=\"Base0\"; bd2=\"A\"; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=-50; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.05; \n" + Law("Slide", 300.0, 1.0) +
         "  with et; type=rv; ex=0; ey=1; ez=0; coord0=20; \n" + Law("Tilt", 0.5, 0.01) +
         Revolute("JB", "A", "B", 0.2, 25.0, "ex=1; ey=0; ez=1") + "with end;\n";
}
// a link on a ball joint whose first and last coordinates are sprung
std::string SprungBall() {
  return kHead + Body("A", 1.0, 0.1) +
         "with joint1; name=\"Ball\"; type=comm; bd1=\"Base0\"; bd2=\"A\"; \n"
         "  with et; type=rv; ex=1; ey=0; ez=0; coord0=10; \n" + Law("Roll", 0.4, 0.01) +
         "  with et; type=rv; ex=0; ey=1; ez=0; coord0=-20; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=-40; \n" + Law("Yaw", 0.2, 0.01) + "with end;\n";
}
// a link on a ball joint to the ground and a second link on a ball joint at
// its end, both at three angles: the joints' angles are read from the bodies
std::string BallJoints() {
  return kHead + Body("A", 1.0, 0.1) + Body("B", 0.5, 0.05) +
         "with joint1; name=\"Ball\"; type=comm; bd1=\"Base0\"; bd2=\"A\"; \n"
         "  with et; type=rv; ex=1; ey=0; ez=0; coord0=10; \n"
         "  with et; type=rv; ex=0; ey=1; ez=0; coord0=-20; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=-40; \n"
         "with joint1; name=\"Ball2\"; type=comm; bd1=\"A\"; bd2=\"B\"; \n"
         "  with et; type=tc; ex=0.2; ey=0; ez=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=30; \n"
         "  with et; type=rv; ex=0; ey=1; ez=0; coord0=15; \n"
         "  with et; type=rv; ex=1; ey=0; ez=0; coord0=5; \n"
         "with end;\n";
}
// a block held to a swinging link by springs in all six coordinates of the joint between them
std::string FreeOnALink() {
  std::string t = kHead + Body("L", 1.0, 0.1) + Body("Block", 0.4, 0.02) + Revolute("JL", "Base0", "L", 0.0, -40.0) +
                  "with joint1; name=\"Mount\"; type=comm; bd1=\"L\"; bd2=\"Block\"; \n"
                  "  with et; type=tc; ex=0.2; ey=0; ez=0; \n";
  const char* axes[3] = {"ex=1; ey=0; ez=0", "ex=0; ey=1; ez=0", "ex=0; ey=0; ez=1"};
  for (int i = 0; i < 3; ++i)
    t += std::string("  with et; type=tv; ") + axes[i] + "; coord0=" + Num(0.01 * (i + 1)) + "; \n" +
         Law("T" + std::to_string(i), 400.0, 2.0);
  for (int i = 0; i < 3; ++i)
    t += std::string("  with et; type=rv; ") + axes[i] + "; coord0=" + Num(5.0 * (i + 1)) + "; \n" + Law("R" + std::to_string(i), 2.0, 0.02);
  return t + "with end;\n";
}
// a link whose pivot axis is turned about x at 1.5 rad/s, a given function of time
std::string DrivenJoint() {
  return kHead + Body("A", 1.0, 0.1) +
         "with joint1; name=\"Driven\"; type=comm; bd1=\"Base0\"; bd2=\"A\"; \n"
         "  with et; type=rt; ex=1; ey=0; ez=0; coord0=0; \n  functiontype=expression;\n  function=1.5*t;\n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=-45; \n" + Law("Pivot", 0.0, 0.01) + "with end;\n";
}
// a link with a block welded to its end (turned about the link's x), a link
// hanging from the block and a spring from the block to the base; a weight
// welded to the base beside them, held by the same spring's other end
std::string WeldedLink() {
  return kHead + Body("L", 1.0, 0.1) + Body("W", 0.5, 0.05) + Body("B", 0.6, 0.1) + Body("Fixed", 2.0, 0.0) +
         Revolute("JL", "Base0", "L", 0.0, -60.0) +
         "with joint1; name=\"Weld\"; type=comm; bd1=\"L\"; bd2=\"W\"; \n"
         "  with et; type=tc; ex=0.2; ey=0.05; ez=0; \n  with et; type=rc; ex=1; ey=0; ez=0; coord0=30; \n"
         "with joint1; name=\"Plant\"; type=comm; bd1=\"Base0\"; bd2=\"Fixed\"; \n"
         "  with et; type=tc; ex=0.3; ey=0; ez=0; \n" +
         Revolute("JB", "W", "B", 0.1, 20.0, "ex=0; ey=1; ez=1") +
         "with bfrc; name=\"Tie\"; bd1=\"Fixed\"; bd2=\"W\"; \n  ro1x=0; ro1y=0; ro1z=0; ro2x=0.05; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Tie\"; type=linear; \n    f0=0; k=20; l0=0.1; d=0.5; q=0; w=0; a=0; \nwith end;\n";
}
// the welded link with a spring from the link to the block welded on it: a
// force inside one rigid group, which moves nothing
std::string WeldedLinkInnerSpring() {
  std::string t = WeldedLink();
  t.erase(t.rfind("with end;"));
  return t + "with bfrc; name=\"Inner\"; bd1=\"L\"; bd2=\"W\"; \n  ro1x=0; ro1y=0.1; ro1z=0; ro2x=0.05; ro2y=0; ro2z=0.02; \n"
             "  with scalarforce; name=\"Inner\"; type=linear; \n    f0=5; k=200; l0=0; d=1; q=0; w=0; a=0; \nwith end;\n";
}
// a free body held to the base by springs in the six coordinates of its joint
std::string FreeOnJointSprings() {
  std::string t = kHead + Body("M", 1.0, 0.05) + "with joint1; name=\"Free\"; type=comm; bd1=\"Base0\"; bd2=\"M\"; \n";
  const char* axes[3] = {"ex=1; ey=0; ez=0", "ex=0; ey=1; ez=0", "ex=0; ey=0; ez=1"};
  for (int i = 0; i < 3; ++i)
    t += std::string("  with et; type=tv; ") + axes[i] + "; coord0=" + Num(0.02 * (i + 1)) + "; \n" +
         Law("T" + std::to_string(i), 100.0 * (i + 1), 1.0);
  for (int i = 0; i < 3; ++i)
    t += std::string("  with et; type=rv; ") + axes[i] + "; coord0=" + Num(10.0 * (i + 1)) + "; \n" + Law("R" + std::to_string(i), 1.0, 0.01);
  return t + "with end;\n";
}
// a chain of three whose revolute joints carry torsion springs and dampers
std::string SprungChain() {
  std::string t = Chain(3);
  for (int i = 1; i <= 3; ++i) {
    const size_t at = t.find("\n", t.find("with et; type=rv", t.find("name=\"J" + std::to_string(i) + "\"")));
    t.insert(at + 1, Law("T" + std::to_string(i), 0.8, 0.02));
  }
  return t;
}
// a slider held by a spring in its joint's coordinate
std::string JointSpringSlider() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" + Body("Mass", 1.0, 0.0) +
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.1; \n" + Law("Spring", 400.0, 2.0) + "with end;\n";
}

// a mass on a slider along x under a fifth of g along x, held to the ground
// point (-1, 0, 0) by a bipolar force of the law given (on the joint's
// coordinate instead when onJoint)
std::string LawSlider(const std::string& law, bool onJoint) {
  std::string t = "with main; version=70 ;\nwith egravity; gravityx=0.2; gravityy=0; gravityz=0; \n" + Body("Mass", 1.0, 0.0) +
                  "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
                  "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.05; \n";
  if (onJoint) return t + "  with scalarforce; name=\"Law\"; " + law + " \nwith end;\n";
  return t + "with bfrc; name=\"Link\"; bd1=\"Base0\"; bd2=\"Mass\"; \n  ro1x=-1; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
             "  with scalarforce; name=\"Law\"; " + law + " \nwith end;\n";
}
// a chain of two with integrated user variables: of time and of the first joint's angle
std::string IntegratedVariables() {
  std::string t = Chain(2);
  t.erase(t.rfind("with end;"));
  return t + "with var; name=\"Versine\"; expression=integral(sin(20*t));\n"
             "with var; name=\"Area\"; expression=integral(coordinate(J1, 1, 0));\nwith end;\n";
}
// the four-bar loop with its cut joint J4 given more: a law on its angle, a
// sprung slide along the turning axis (a cut cylindrical joint), or both
std::string CutFourBar(const std::string& extra) {
  std::string t = testing_cut::FourBar{}.Text(1.0);
  const size_t at = t.find("\n", t.find("type=rv", t.find("name=\"J4\""))) + 1;
  return t.insert(at, extra);
}
// the spatial four-bar with laws on two of its cut ball joint's angles
// (a spring on the first, yaw, of stiffness k, a damper on the last)
std::string SprungCutBall(double k = 0.3, double roll = 0.05) {
  std::string t = testing_cut::BallFourBar{}.Text(0.5);
  const size_t j4 = t.find("name=\"J4\"");
  const size_t last = t.find("\n", t.find("type=rv; ex=1", j4)) + 1;
  if (roll > 0.0) t.insert(last, Law("Roll", 0.0, roll));
  const size_t first = t.find("\n", t.find("type=rv", j4)) + 1;
  if (k > 0.0) t.insert(first, Law("Yaw", k, 0.0));
  return t;
}
// a crank about the origin and a rocker about (2, 0, 0) tied by a rod from the
// crank's end to the rocker's, of the length given (a function of time)
std::string RodLoop(const std::string& length = "2") {
  const testing_cut::FourBar g;
  double t3 = 0, t4 = 0;
  g.Close(1.0, t3, t4);
  const std::string ends = "  ro1x=1; ro1y=0; ro1z=0; ro2x=2; ro2y=0; ro2z=0; \n";
  return kHead + Body("Crank", 1.0, 0.5) + Body("Rocker", 2.0, 1.0) + Revolute("J1", "Base0", "Crank", 0.0, testing_cut::kDeg) +
         "with joint1; name=\"J3\"; type=comm; bd1=\"Base0\"; bd2=\"Rocker\"; \n  with et; type=tc; ex=2; ey=0; ez=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(t4 * testing_cut::kDeg) + "; \n"
         "with joint2; name=\"Rod\"; type=rod; bd1=\"Crank\"; bd2=\"Rocker\"; \n" + ends +
         "  with rod; \n  functiontype=expression; \n  function=" + length + "; \n" + ends + "with end;\n";
}
// the rod loop whose rocker is held to the ground once more by a cut joint
// with a torsion spring, the ground its second body
std::string RodLoopHeldTwice() {
  const testing_cut::FourBar g;
  double t3 = 0, t4 = 0;
  g.Close(1.0, t3, t4);
  std::string t = RodLoop();
  return t.insert(t.rfind("with end;"), "with joint1; name=\"Close\"; type=comm; weight=50; bd1=\"Rocker\"; bd2=\"Base0\"; \n"
                                        "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(-t4 * testing_cut::kDeg) + "; \n" +
                                            Law("Hold", 1.0, 0.1) + "  with et; type=tc; ex=-2; ey=0; ez=0; \n");
}
const char* kMaxwell = "type=eplast; c=100; c1=0; d=10; d2=0; v1=0; l0=0;";
const char* kQuadraticDamper = "type=eplast; c=300; c1=50; d=2; d2=20; v1=0.05; l0=1.02;";
// a bristle friction whose grip (0.5 n) holds the slider's push (0.2 g), and one whose grip does not
const char* kBristleHolds = "type=efrict; n=10; ffr=0.4; ffr0=0.5; c=1e4; d=200;";
const char* kBristleSlides = "type=efrict; n=2; ffr=0.4; ffr0=0.5; c=1e4; d=200;";

struct TFixture {
  const char* name;
  std::string text;
  double end;
};

class ElementByElement : public ModelRunTest {
 protected:
  // the bodies' origins at the end of a run by method
  std::vector<double> Origins(int32_t method) {
    std::vector<double> out;
    TRunData& run = OwnRunData();
    for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
      TSimSubsystem* s = run.State.SubsystemAsSim(i);
      // the element-by-element method mirrors its bodies (and the bodies they carry) into the run-time ones
      if (method != imParallelPark) NumericKinematics(run, *s, {s->xss[0].data(), s->xss[1].data(), nullptr, false});
      for (int32_t b = 1; b <= s->fBodyCount; ++b) {
        TSimRigidBody* rb = s->ArrayOfBody.GetItem(b)->AsRigidBody();
        const TVector3 r = rb->Ri0Body();
        out.insert(out.end(), {r.x, r.y, r.z});
      }
    }
    return out;
  }
  // one run of a model to its end; the origins and the subsystem's coordinates there
  struct TEnd {
    int32_t status = -1;
    std::vector<double> origins, q, qd;
    // the own states of the laws and variables (the velocity-level entries)
    std::vector<double> own;
    double reached = 0.0;
    int64_t evaluations = 0;
    ebe::TSolverProbe probe;
  };
  TEnd RunModel(const std::string& text, double end, int32_t method, const std::string& integr = "",
                const std::string& solvers = "") {
    TEnd e;
    OpenWithControlFile(text, integr, solvers);
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 50 || CurrentTime < end - 1e-9) return;
      e.origins = Origins(OwnRunData().State.IntegrationMethod);
      e.probe = ebe::Probe(OwnRunData());
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      e.q.assign(s->xss[0].begin(), s->xss[0].begin() + s->fSizeCount);
      // the joints' rates (the own states' entries are theirs)
      e.qd.assign(s->xss[1].begin(), s->xss[1].begin() + s->fSizeCount - OwnStateCount(*s));
      e.own.assign(s->xss[1].begin() + s->fSizeCount - OwnStateCount(*s), s->xss[1].begin() + s->fSizeCount);
    };
    e.status = Run(end, 0.01, method);
    e.reached = reached;
    e.evaluations = OwnRunData().Values.EvaluationCount;
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
    return e;
  }
  static double Largest(const std::vector<double>& a, const std::vector<double>& b) {
    double d = a.size() == b.size() ? 0.0 : 1e300;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
  }
};

std::vector<TFixture> Fixtures() {
  return {{"chain of 3", Chain(3), 0.3},
          {"chain of 8", Chain(8), 0.2},
          {"tree", Tree(), 0.3},
          {"four-bar loop", testing_cut::FourBar{}.Text(1.0), 0.3},
          {"spring slider", SpringSlider(), 0.3},
          {"ball falling", Ball(), 0.03},
          {"ball at rest", Ball(), 0.3},
          {"sprung chain", SprungChain(), 0.3},
          {"joint spring", JointSpringSlider(), 0.3},
          {"cylindrical", Cylindrical(false), 0.3},
          {"cylindrical, slide first", Cylindrical(true), 0.3},
          {"cardan", Cardan(), 0.3},
          {"cardan reversed", CardanReversed(), 0.3},
          {"slotted link", SlottedLink(), 0.3},
          {"general joint", GeneralJoint(), 0.3},
          {"ball with laws", SprungBall(), 0.3},
          {"ball joints", BallJoints(), 0.3},
          {"six coordinates on a link", FreeOnALink(), 0.3},
          {"driven joint", DrivenJoint(), 0.3},
          {"welded bodies", WeldedLink(), 0.3},
          {"spring inside welded bodies", WeldedLinkInnerSpring(), 0.3},
          {"free body on joint springs", FreeOnJointSprings(), 0.3},
          {"maxwell element", LawSlider(kMaxwell, false), 0.3},
          {"quadratic damper", LawSlider(kQuadraticDamper, false), 0.3},
          {"law with a state on a joint", LawSlider(kMaxwell, true), 0.3},
          {"bristle friction holds", LawSlider(kBristleHolds, false), 0.3},
          {"bristle friction slides", LawSlider(kBristleSlides, false), 0.3},
          {"integrated variables", IntegratedVariables(), 0.3},
          {"law on a cut joint", CutFourBar(Law("Hinge", 2.0, 0.1)), 0.3},
          {"cut cylindrical joint", CutFourBar("  with et; type=tv; ex=0; ey=0; ez=1; coord0=0.02; \n" + Law("Slide", 50.0, 0.5)), 0.3},
          {"cut cylindrical with laws", CutFourBar(Law("Hinge", 2.0, 0.1) + "  with et; type=tv; ex=0; ey=0; ez=1; coord0=0.02; \n" + Law("Slide", 50.0, 0.5)), 0.3},
          {"laws on a cut ball joint", SprungCutBall(), 0.3},
          {"rod", RodLoop(), 0.3},
          {"rod growing", RodLoop("2+0.2*t"), 0.3},
          {"cut joint to the ground", RodLoopHeldTwice(), 0.3}};
}

// every fixture agrees with the tree method's Park run (the difference printed),
// and its joint coordinates written back agree too
TEST_F(ElementByElement, AgreesWithTheTreeMethodsParkRun) {
  for (const TFixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const TEnd tree = RunModel(f.text, f.end, imPark, "error=1e-7;");
    const TEnd ebe = RunModel(f.text, f.end, imParallelPark, "error=1e-7; psolutionmethod=cgm; error_cgm=1e-8;");
    ASSERT_EQ(tree.status, 0) << Log();
    ASSERT_EQ(ebe.status, 0) << Log();
    EXPECT_NEAR(ebe.reached, f.end, 1e-9);
    ASSERT_FALSE(ebe.origins.empty());
    const double dx = Largest(tree.origins, ebe.origins), dq = Largest(tree.q, ebe.q), dy = Largest(tree.own, ebe.own);
    const double dv = Largest(tree.qd, ebe.qd);
    std::printf("[ebe] %-27s bodies %2d  |dr| %.3e m  |dq| %.3e  |dqd| %.3e  own states %zu |dy| %.3e  force blocks %d  evaluations %lld\n",
                f.name, ebe.probe.Bodies, dx, dq, dv, ebe.own.size(), dy, ebe.probe.ForceBlocks,
                static_cast<long long>(ebe.evaluations));
    // the own states: the laws' deflections and the variables' integrals
    EXPECT_LT(dy, 2e-4);
    EXPECT_EQ(tree.own.size(), ebe.own.size());
    // the penalty joints give under the loads of a few g (500 Hz: 1e-6 m per g) and
    // both runs keep their tolerance
    EXPECT_LT(dx, 2e-4);
    // the joints' coordinates and rates the elements measure, each at its place
    EXPECT_LT(dq, 2e-4);
    EXPECT_LT(dv, 2e-3);
  }
}

// the cut joints' coordinates at the end of a run (the subsystem's state)
std::vector<double> CutCoordinates(TSimSubsystem& s) {
  std::vector<double> c;
  for (int32_t j = 0; j < s.SimJointList.Count(); ++j)
    if (TSimJoint* J = s.SimJointList.GetItem(j); J && J->sJointCut && J->sCoorIndex >= 0)
      for (int32_t k = 0; k < J->fsNDOF; ++k) c.push_back(s.xss[0][static_cast<size_t>(J->sCoorIndex + k)]);
  return c;
}

// a law on the angle of the loop's cut joint turns the loop away from its
// free motion by far more than the two methods differ, and the cut joint's
// angle the element measures is the tree method's
TEST_F(ElementByElement, ALawOnACutJointActsAsInTheTreeMethod) {
  const std::string plain = testing_cut::FourBar{}.Text(1.0), sprung = CutFourBar(Law("Hinge", 2.0, 0.1));
  std::vector<double> cut[2];
  auto run = [&](const std::string& text, int32_t method, std::vector<double>* c) {
    const std::string settings = method == imPark ? "error=1e-7;" : "error=1e-7; psolutionmethod=cgm; error_cgm=1e-8;";
    OpenWithControlFile(text, settings);
    std::vector<double> origins;
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 50 || CurrentTime < 0.3 - 1e-9) return;
      origins = Origins(method);
      if (c) *c = CutCoordinates(*OwnRunData().State.SubsystemAsSim(1));
    };
    EXPECT_EQ(Run(0.3, 0.01, method), 0) << Log();
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
    return origins;
  };
  const std::vector<double> tree = run(sprung, imPark, &cut[0]), ebe = run(sprung, imParallelPark, &cut[1]);
  const std::vector<double> free = run(plain, imParallelPark, nullptr);
  const double dx = Largest(tree, ebe), moved = Largest(free, ebe), dc = Largest(cut[0], cut[1]);
  std::printf("[ebe] law on a cut joint: |dr| %.3e m against the tree method, %.3e m from the free loop, cut angle |dq| %.3e\n",
              dx, moved, dc);
  ASSERT_EQ(cut[0].size(), 1u);
  EXPECT_LT(dx, 2e-4);
  EXPECT_GT(moved, 50 * dx);
  EXPECT_LT(dc, 2e-4);
}

// a spring on an angle of the spatial loop's cut ball joint keeps the loop's
// energy (the bodies' and the spring's, no damping), as the penalty joints'
// damping lets it be kept without the spring
TEST_F(ElementByElement, ASpringOnACutBallJointKeepsTheEnergy) {
  auto dot = [](const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  const double k = 3.0;
  double drift[2][2] = {};
  for (int sprung = 0; sprung < 2; ++sprung)
    for (int32_t method : {imPark, imParallelPark}) {
      OpenWithControlFile(SprungCutBall(sprung ? k : 0.0, 0.0),
                          method == imPark ? "error=1e-9;" : "error=1e-9; psolutionmethod=cgm; error_cgm=1e-10;");
      std::vector<double> E;
      integration::Services().RunEventListener = [&](int32_t code) {
        if (code != 50) return;
        TRunData& run = OwnRunData();
        TSimSubsystem* s = run.State.SubsystemAsSim(1);
        if (method != imParallelPark) NumericKinematics(run, *s, {s->xss[0].data(), s->xss[1].data(), nullptr, false});
        double e = 0.0;
        for (int32_t b = 1; b <= s->fBodyCount; ++b) {
          TSimRigidBody* rb = s->ArrayOfBody.GetItem(b)->AsRigidBody();
          // the centre's velocity and the rotation in body axes
          const TVector3 r = rb->Ri0Body(), om = rb->Omi0Body(), c = rb->Rc0Body();
          const TVector3 vc = v3::Add(rb->Vi0Body(), v3::Cross(om, c)), ob = v3::Mul(rb->Ai0Body(), om);
          e += 0.5 * rb->Mass() * dot(vc, vc) + 0.5 * dot(ob, v3::Mul(rb->FInertiaTensor, ob)) + rb->Mass() * 9.81 * (r.y + c.y);
        }
        // the spring on the cut joint's first angle
        if (sprung) e += 0.5 * k * std::pow(CutCoordinates(*s).at(0), 2);
        E.push_back(e);
      };
      EXPECT_EQ(Run(0.3, 0.01, method), 0) << Log();
      integration::Services().RunEventListener = nullptr;
      MainObject().FreeObject(OwnRunData());
      ASSERT_GT(E.size(), 2u);
      drift[sprung][method == imParallelPark] = E.back() - E.front();
    }
  std::printf("[ebe] energy drift over 0.3 s: free loop %.3e J (tree method %.3e J), spring on the cut ball %.3e J (tree method %.3e J)\n",
              drift[0][1], drift[0][0], drift[1][1], drift[1][0]);
  EXPECT_LT(std::fabs(drift[0][0]), 1e-5);
  // a law on one angle of a ball joint drives that angle alone: the tree
  // method's loads of it keep the energy as without the law
  EXPECT_LT(std::fabs(drift[1][0]), 1e-5);
  EXPECT_LT(std::fabs(drift[0][1]), 2e-3);
  EXPECT_LT(std::fabs(drift[1][1]), 2 * std::fabs(drift[0][1]) + 1e-4);
}

// the three linear solvers (and BiCG) give the same correction of the last Newton system
TEST_F(ElementByElement, TheLinearSolversGiveTheSameStep) {
  for (const TFixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(OpenModel(f.text)) << Log();
    std::vector<std::vector<double>> x;
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 50 || !x.empty() || CurrentTime < 0.02 - 1e-9) return;
      for (int32_t m : {2, 1, 3}) x.push_back(ebe::SolveLastSystem(OwnRunData(), m, 1e-13));
    };
    EXPECT_EQ(Run(0.05, 0.01, imParallelPark), 0) << Log();
    integration::Services().RunEventListener = nullptr;
    ASSERT_EQ(x.size(), 3u);
    double scale = 0.0;
    for (double v : x[0]) scale = std::max(scale, std::fabs(v));
    EXPECT_GT(scale, 0.0);
    EXPECT_LE(Largest(x[0], x[1]), 1e-10 * scale) << "CG against Cholesky";
    EXPECT_LE(Largest(x[0], x[2]), 1e-10 * scale) << "BiCG against Cholesky";
    MainObject().FreeObject(OwnRunData());
  }
}

// each solution method chosen by the control file runs the loop to the same motion
TEST_F(ElementByElement, EverySolutionMethodOfTheControlFileRuns) {
  const std::string text = testing_cut::FourBar{}.Text(1.0);
  // Newton's iteration to convergence: the block-diagonal solve alone converges slowest
  const std::string solvers = "parkmaxiter=50;";
  const TEnd cg = RunModel(text, 0.1, imParallelPark, "error=1e-7; psolutionmethod=cgm; error_cgm=1e-8;", solvers);
  EXPECT_EQ(SolverSettings.parkmaxiter, 50);
  for (const char* m : {"bdj", "cholesky"}) {
    SCOPED_TRACE(m);
    const TEnd e = RunModel(text, 0.1, imParallelPark, std::string("error=1e-7; psolutionmethod=") + m + ";", solvers);
    ASSERT_EQ(e.status, 0) << Log();
    // both runs hold their steps to the tolerance; the steps they take differ
    EXPECT_LT(Largest(cg.origins, e.origins), 5e-5);
  }
}

// a run whose Newton iteration stops short of the tolerance says so at its
// end: the bodies' own blocks, which contract slowly, leave the loop farther
// from the tree method's motion at 1e-8 than the joints' compliance (at one
// iteration and at 50, each stopped by a correction below the tolerance), and
// the message tells it; conjugate gradients and a new factor of the whole
// matrix hold the tolerance and say nothing
TEST_F(ElementByElement, ARunShortOfItsToleranceSaysSo) {
  const std::string text = testing_cut::FourBar{}.Text(1.0);
  const TEnd tree = RunModel(text, 0.3, imPark, "error=1e-8;");
  ASSERT_EQ(tree.status, 0) << Log();
  std::string notice = GetResText(2700);
  ASSERT_NE(notice.find("%s"), std::string::npos);
  notice.erase(notice.find("%s"));
  const struct {
    const char* method;
    const char* solvers;
    bool short_;
  } cases[] = {{"bdj", "", true}, {"bdj", "parkmaxiter=50;", true}, {"cgm", "", false}, {"cgm", "parkmaxiter=50;", false},
                 {"cholesky", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.solvers);
    log.clear();
    const TEnd e = RunModel(text, 0.3, imParallelPark, std::string("error=1e-8; psolutionmethod=") + c.method + ";", c.solvers);
    ASSERT_EQ(e.status, 0) << Log();
    EXPECT_NEAR(e.reached, 0.3, 1e-9);
    const double dq = Largest(tree.q, e.q);
    std::printf("[ebe] tolerance 1e-8, %-8s %-16s |dq| %.3e rad, notice %d\n", c.method, c.solvers, dq, Count(notice));
    EXPECT_EQ(Count(notice), c.short_ ? 1 : 0) << Log();
    // the runs that say nothing stay within the joints' compliance of the tree method
    if (c.short_) EXPECT_GT(dq, 1e-4);
    else EXPECT_LT(dq, 8e-5);
  }
}

// free bodies 0.1 apart along x between two ground points, tied by springs of
// k 1000 and rest length 0.08 (each pulls 20 N), no gravity: at rest
std::string TensedRow(int n) {
  std::string t = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n";
  for (int i = 1; i <= n; ++i) t += Body("M" + std::to_string(i), 1.0, 0.0);
  for (int i = 1; i <= n; ++i)
    t += "with joint1; name=\"F" + std::to_string(i) + "\"; type=comm; bd1=\"Base0\"; bd2=\"M" + std::to_string(i) +
         "\"; \n  with et; type=tv; ex=1; ey=0; ez=0; coord0=" + Num(0.1 * i) +
         "; \n  with et; type=tv; ex=0; ey=1; ez=0; \n  with et; type=tv; ex=0; ey=0; ez=1; \n"
         "  with et; type=rv; ex=1; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=1; ez=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; \n";
  for (int i = 1; i <= n + 1; ++i) {
    const std::string b1 = i == 1 ? "Base0" : "M" + std::to_string(i - 1), b2 = i <= n ? "M" + std::to_string(i) : "Base0";
    t += "with bfrc; name=\"S" + std::to_string(i) + "\"; bd1=\"" + b1 + "\"; bd2=\"" + b2 + "\"; \n  ro1x=0; ro1y=0; ro1z=0; ro2x=" +
         Num(i <= n ? 0.0 : 0.1 * (n + 1)) + "; ro2y=0; ro2z=0; \n  with scalarforce; name=\"S" + std::to_string(i) +
         "\"; type=linear; \n    f0=0; k=1000; l0=0.08; d=0; q=0; w=0; a=0; \n";
  }
  return t + "with end;\n";
}

// the linearised loads of the element model of a tensed row of springs at
// rest are its stiffness with the sign of a load: along the row k, across it
// the tension over the length (20 N / 0.1 m), each body against its two
// neighbours; nothing for the turns (the springs hold the bodies at their
// origins). The lower triangle alone when asked; the run goes on as if it had
// not been asked
TEST_F(ElementByElement, TheLinearisedLoadsOfATensedRowAreItsStiffness) {
  const int n = 4;
  const size_t N = 6 * n;
  const double k = 1000.0, across = 1000.0 * (0.1 - 0.08) / 0.1;
  const TEnd plain = RunModel(TensedRow(n), 0.02, imParallelPark, "error=1e-7;");
  ASSERT_EQ(plain.status, 0) << Log();
  OpenWithControlFile(TensedRow(n), "error=1e-7;");
  std::vector<double> full, lower, before, after, end;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code != 50) return;
    if (CurrentTime > 0.01 - 1e-9 && full.empty()) {
      before = ebe::Probe(OwnRunData()).X;
      full = ebe::LinearizeEquations(OwnRunData(), 2);
      lower = ebe::LinearizeEquations(OwnRunData(), 1);
      after = ebe::Probe(OwnRunData()).X;
    }
    if (CurrentTime > 0.02 - 1e-9) end = Origins(imParallelPark);
  };
  EXPECT_EQ(Run(0.02, 0.01, imParallelPark), 0) << Log();
  integration::Services().RunEventListener = nullptr;
  ASSERT_EQ(full.size(), N * N);
  ASSERT_EQ(lower.size(), N * N);
  double worst = 0.0, worstLower = 0.0;
  for (size_t row = 0; row < N; ++row)
    for (size_t col = 0; col < N; ++col) {
      const size_t a = row / 6, b = col / 6, i = row % 6, j = col % 6;
      double want = 0.0;
      if (i == j && i < 3) {
        const double s = i == 0 ? k : across;
        if (a == b) want = -2.0 * s;
        else if (a + 1 == b || b + 1 == a) want = s;
      }
      worst = std::max(worst, std::fabs(full[row * N + col] - want));
      worstLower = std::max(worstLower, std::fabs(lower[row * N + col] - (row >= col ? want : 0.0)));
    }
  std::printf("[ebe] linearised tensed row: |K - K exact| %.3e, lower triangle %.3e (of k %.0f)\n", worst, worstLower, k);
  EXPECT_LT(worst, 1e-5 * k);
  EXPECT_LT(worstLower, 1e-5 * k);
  EXPECT_EQ(before, after);
  ASSERT_FALSE(end.empty());
  EXPECT_LE(Largest(end, plain.origins), 1e-12);
}

// a free body held to the ground by a linear force element whose stiffness
// couples x to y one way only (c12 without c21): its block is not symmetric
std::string OneWaySpring() {
  std::string t = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" + Body("M", 1.0, 0.0) +
                  "with joint1; name=\"Free\"; type=comm; bd1=\"Base0\"; bd2=\"M\"; \n";
  const char* axes[3] = {"ex=1; ey=0; ez=0", "ex=0; ey=1; ez=0", "ex=0; ey=0; ez=1"};
  for (int i = 0; i < 3; ++i) t += std::string("  with et; type=tv; ") + axes[i] + "; coord0=" + Num(0.02 / (i + 1)) + "; \n";
  for (int i = 0; i < 3; ++i) t += std::string("  with et; type=rv; ") + axes[i] + "; coord0=" + Num(2.0 * (i + 1)) + "; \n";
  return t + "with lfrc; name=\"Mount\"; bd1=\"Base0\"; bd2=\"M\"; type=elast; \n"
             "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
             "  c11=400; c22=400; c33=400; c12=150; c44=2; c55=2; c66=2; \nwith end;\n";
}

// a force block that is not symmetric enters the conjugate gradients' system,
// which BiCG then solves, and the run agrees with the tree method's; the
// bodies' own blocks and the factor of the whole matrix leave it out (they
// take symmetric blocks alone) and agree too
TEST_F(ElementByElement, AForceBlockThatIsNotSymmetricGoesToBiCG) {
  const std::string text = OneWaySpring();
  const TEnd tree = RunModel(text, 0.3, imPark, "error=1e-7; jacobian=true;");
  ASSERT_EQ(tree.status, 0) << Log();
  const struct {
    const char* method;
    int32_t blocks;
  } cases[] = {{"cgm", 1}, {"cholesky", 0}, {"bdj", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    const TEnd e = RunModel(text, 0.3, imParallelPark,
                            std::string("error=1e-7; error_cgm=1e-8; jacobian=true; psolutionmethod=") + c.method + ";",
                            "parkmaxiter=50;");
    ASSERT_EQ(e.status, 0) << Log();
    EXPECT_NEAR(e.reached, 0.3, 1e-9);
    const double dx = Largest(tree.origins, e.origins);
    std::printf("[ebe] one-way spring, %-8s blocks %d symmetric %d  |dr| %.3e m  evaluations %lld\n", c.method,
                e.probe.ForceBlocks, e.probe.Symmetric, dx, static_cast<long long>(e.evaluations));
    EXPECT_EQ(e.probe.ForceBlocks, c.blocks);
    EXPECT_EQ(e.probe.Symmetric, c.blocks == 0);
    EXPECT_LT(dx, 1e-5);
  }
}

// the profile Cholesky solve keeping its factor (the control file's
// "keep_decomposition") runs the models to the tree method's motion as close
// as a new factor every iteration does, with far fewer factorisations (its
// iteration converges linearly: a tolerance of 1e-8 holds what 1e-7 holds
// for Newton's)
TEST_F(ElementByElement, AKeptCholeskyFactorRunsToTheSameMotion) {
  for (const TFixture& f : {TFixture{"four-bar loop", testing_cut::FourBar{}.Text(1.0), 0.3}, TFixture{"chain of 8", Chain(8), 0.2},
                            TFixture{"tree", Tree(), 0.3}, TFixture{"maxwell element", LawSlider(kMaxwell, false), 0.3}}) {
    SCOPED_TRACE(f.name);
    const std::string method = "error=1e-8; psolutionmethod=cholesky; ";
    const TEnd tree = RunModel(f.text, f.end, imPark, "error=1e-8;");
    const TEnd fresh = RunModel(f.text, f.end, imParallelPark, method + "keep_decomposition=false;", "parkmaxiter=50;");
    const TEnd kept = RunModel(f.text, f.end, imParallelPark, method + "keep_decomposition=true; keep_decomposition_count=20;",
                               "parkmaxiter=50;");
    EXPECT_TRUE(IntegrationSettings.KeepDecomposition);
    ASSERT_EQ(fresh.status, 0) << Log();
    ASSERT_EQ(kept.status, 0) << Log();
    EXPECT_NEAR(kept.reached, f.end, 1e-9);
    const double dx = Largest(tree.origins, kept.origins);
    std::printf("[ebe] kept factor, %-16s factorisations %5lld against %5lld  |dr| %.3e m, new factors %.3e m\n", f.name,
                static_cast<long long>(kept.probe.Factorizations), static_cast<long long>(fresh.probe.Factorizations), dx,
                Largest(tree.origins, fresh.origins));
    // the tree method's run is the reference of both
    EXPECT_LT(dx, 5e-5);
    EXPECT_LT(Largest(fresh.origins, kept.origins), 2e-5);
    EXPECT_GT(kept.probe.Factorizations, 0);
    EXPECT_LT(4 * kept.probe.Factorizations, fresh.probe.Factorizations);
  }
}

// links hanging from the base, every other one tied by a spring and the last
// held to a point beside the chain
std::string SpringChain(int n) {
  std::string t = Chain(n);
  t.erase(t.rfind("with end;"));
  for (int i = 1; i + 2 <= n; ++i)
    t += "with bfrc; name=\"S" + std::to_string(i) + "\"; bd1=\"L" + std::to_string(i) + "\"; bd2=\"L" +
         std::to_string(i + 2) + "\"; \n  ro1x=0.15; ro1y=0; ro1z=0; ro2x=0.05; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"S" + std::to_string(i) + "\"; type=linear; \n    f0=0; k=300; l0=0.25; d=3; q=0; w=0; a=0; \n";
  t += "with bfrc; name=\"Tie\"; bd1=\"Base0\"; bd2=\"L" + std::to_string(n) +
       "\"; \n  ro1x=0.5; ro1y=-0.3; ro1z=0; ro2x=0.2; ro2y=0; ro2z=0; \n"
       "  with scalarforce; name=\"Tie\"; type=linear; \n    f0=0; k=50; l0=0.1; d=1; q=0; w=0; a=0; \n";
  return t + "with end;\n";
}

// free bodies in a row on stiff springs (of 400 Hz against 1 kg), no gravity,
// the first pulled off its rest place
std::string StiffRow(int n) {
  std::string t = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n";
  for (int i = 1; i <= n; ++i) t += Body("M" + std::to_string(i), 1.0, 0.0);
  for (int i = 1; i <= n; ++i)
    t += "with joint1; name=\"F" + std::to_string(i) + "\"; type=comm; bd1=\"Base0\"; bd2=\"M" + std::to_string(i) +
         "\"; \n  with et; type=tv; ex=1; ey=0; ez=0; coord0=" + Num(0.1 * i + (i == 1 ? 0.01 : 0.0)) +
         "; \n  with et; type=tv; ex=0; ey=1; ez=0; coord0=" + Num(i == 1 ? 0.005 : 0.0) +
         "; \n  with et; type=tv; ex=0; ey=0; ez=1; \n"
         "  with et; type=rv; ex=1; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=1; ez=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; \n";
  for (int i = 1; i <= n; ++i)
    t += "with bfrc; name=\"S" + std::to_string(i) + "\"; bd1=\"" + (i == 1 ? std::string("Base0") : "M" + std::to_string(i - 1)) +
         "\"; bd2=\"M" + std::to_string(i) + "\"; \n  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"S" + std::to_string(i) + "\"; type=linear; \n    f0=0; k=6e6; l0=0.1; d=200; q=0; w=0; a=0; \n";
  return t + "with end;\n";
}

// with the "jacobian" setting the run-time forces' own blocks enter the
// Newton matrix: the runs agree with the tree method's run with its
// Jacobians, the springs' iteration converges to the step's solution (a
// hundred times closer to the tree method's run than by their loads alone, in
// no more evaluations), and the three solvers give the same step
TEST_F(ElementByElement, TheForcesBlocksEnterWithTheJacobianSetting) {
  for (const TFixture& f : {TFixture{"stiff row", StiffRow(6), 0.05}, TFixture{"spring chain", SpringChain(6), 0.2},
                            TFixture{"spring slider", SpringSlider(), 0.3}, TFixture{"sprung chain", SprungChain(), 0.3}}) {
    SCOPED_TRACE(f.name);
    const TEnd tree = RunModel(f.text, f.end, imPark, "error=1e-7; jacobian=true;");
    const TEnd loads = RunModel(f.text, f.end, imParallelPark, "error=1e-7; psolutionmethod=cgm; error_cgm=1e-8; jacobian=false;");
    const TEnd blocks = RunModel(f.text, f.end, imParallelPark, "error=1e-7; psolutionmethod=cgm; error_cgm=1e-8; jacobian=true;");
    ASSERT_EQ(tree.status, 0) << Log();
    ASSERT_EQ(loads.status, 0) << Log();
    ASSERT_EQ(blocks.status, 0) << Log();
    const double dx = Largest(tree.origins, blocks.origins);
    std::printf("[ebe] force blocks, %-14s %2d blocks  evaluations %5lld against %5lld by the loads alone  |dr| %.3e m (loads %.3e m)\n",
                f.name, blocks.probe.ForceBlocks, static_cast<long long>(blocks.evaluations),
                static_cast<long long>(loads.evaluations), dx, Largest(tree.origins, loads.origins));
    EXPECT_EQ(loads.probe.ForceBlocks, 0);
    EXPECT_LT(dx, 2e-4);
    EXPECT_LE(blocks.evaluations, loads.evaluations + loads.evaluations / 20);
    // the springs between the bodies and the ground
    const bool springs = f.name != std::string("sprung chain");
    if (springs) {
      EXPECT_GT(blocks.probe.ForceBlocks, 0);
    }
    if (f.name == std::string("stiff row") || f.name == std::string("spring slider")) {
      EXPECT_LT(dx, 0.05 * Largest(tree.origins, loads.origins));
    }
  }
  // the three solvers on a Newton system with the springs' coupling blocks
  OpenWithControlFile(SpringChain(6), "jacobian=true;");
  std::vector<std::vector<double>> x;
  int32_t blocks = 0;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code != 50 || !x.empty() || CurrentTime < 0.02 - 1e-9) return;
    blocks = ebe::Probe(OwnRunData()).ForceBlocks;
    for (int32_t m : {2, 1, 3}) x.push_back(ebe::SolveLastSystem(OwnRunData(), m, 1e-13));
  };
  EXPECT_EQ(Run(0.05, 0.01, imParallelPark), 0) << Log();
  integration::Services().RunEventListener = nullptr;
  EXPECT_GT(blocks, 0);
  ASSERT_EQ(x.size(), 3u);
  double scale = 0.0;
  for (double v : x[0]) scale = std::max(scale, std::fabs(v));
  EXPECT_LE(Largest(x[0], x[1]), 1e-10 * scale) << "CG against Cholesky";
  EXPECT_LE(Largest(x[0], x[2]), 1e-10 * scale) << "BiCG against Cholesky";
  MainObject().FreeObject(OwnRunData());
}

// the numbers do not depend on the number of worker threads (joints and springs on the workers)
TEST_F(ElementByElement, ResultsDoNotDependOnTheThreadCount) {
  const TMachineOfProcessors machine(8);
  // and a creeping tie, whose law has a state of its own
  std::string text = SpringChain(8);
  text.erase(text.rfind("with end;"));
  text += "with bfrc; name=\"Creep\"; bd1=\"L2\"; bd2=\"L5\"; \n  ro1x=0.1; ro1y=0; ro1z=0; ro2x=0.1; ro2y=0; ro2z=0; \n"
          "  with scalarforce; name=\"Creep\"; type=eplast; c=200; c1=20; d=5; d2=0; v1=0; l0=0.3; \nwith end;\n";
  std::vector<double> first;
  for (int32_t n : {1, 2, 4, 8}) {
    SCOPED_TRACE(n);
    // the springs' own blocks in the Newton matrix too
    OpenWithControlFile(text, "usethreads=true; nthreads=" + std::to_string(n) + "; psolutionmethod=cgm; jacobian=true;");
    ebe::TSolverProbe p;
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code == 50) p = ebe::Probe(OwnRunData());
    };
    EXPECT_EQ(Run(0.05, 0.01, imParallelPark), 0) << Log();
    integration::Services().RunEventListener = nullptr;
    EXPECT_EQ(p.Threads, n);
    if (first.empty()) first = p.X;
    else EXPECT_TRUE(first == p.X) << "not the same numbers to the last digit";
    MainObject().FreeObject(OwnRunData());
  }
}

// with the step clock on (a profiler's) every stage of a step and every
// worker's share is timed into the run's statistics; with it off none is
TEST_F(ElementByElement, TheStagesAreTimedWhileTheStepClockIsOn) {
  const TMachineOfProcessors machine(2);
  // long enough a chain that the second worker mostly comes in time for chunks
  const std::string text = SpringChain(128);
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    OpenWithControlFile(text, "usethreads=true; nthreads=2; psolutionmethod=cgm;");
    OwnRunData().Step.SolverStatistics.fill(0.0);
    // the chunks counted and the times kept, read together between two steps
    ebe::TSolverProbe probe;
    std::vector<double> st;
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 50) return;
      probe = ebe::Probe(OwnRunData());
      const auto& all = OwnRunData().Step.SolverStatistics;
      st.assign(all.begin(), all.end());
    };
    StepClockOn = on;
    EXPECT_EQ(Run(0.02, 0.01, imParallelPark), 0) << Log();
    StepClockOn = false;
    integration::Services().RunEventListener = nullptr;
    ASSERT_FALSE(st.empty());
    auto slot = [&](int32_t k) { return st[static_cast<size_t>(k - 1)]; };
    ASSERT_EQ(probe.WorkerChunks.size(), 2u);
    ASSERT_EQ(probe.WorkerTimedChunks.size(), 2u);
    EXPECT_GT(probe.WorkerChunks[0] + probe.WorkerChunks[1], 0);
    // the step and its stages are timed
    double stages = 0.0;
    for (int32_t k : {1900, 1901, 1902, 1903, 1904, 1905}) {
      SCOPED_TRACE(k);
      if (on) EXPECT_GT(slot(k), 0.0);
      else EXPECT_EQ(slot(k), 0.0);
      if (k > 1900) stages += slot(k);
    }
    // the step holds its last iteration's stages
    EXPECT_GE(slot(1900), stages);
    // a worker's slot of a stage kind holds its time in the last stage of
    // that kind it took a chunk of: there is a time exactly where it took one
    // (a worker late for every chunk of a kind, as on a busy machine, has none)
    for (int32_t w = 0; w < 2; ++w) {
      const ebe::TSolverProbe::TTimedChunks& c = probe.WorkerTimedChunks[static_cast<size_t>(w)];
      EXPECT_LE(c.Kinematics + c.Forces + c.Transfer, probe.WorkerChunks[static_cast<size_t>(w)]);
      for (const auto& [base, chunks] : {std::pair<int32_t, int64_t>{1931, c.Kinematics}, {1941, c.Forces}, {1951, c.Transfer}}) {
        SCOPED_TRACE(base + w);
        if (on && chunks > 0) EXPECT_GT(slot(base + w), 0.0);
        else EXPECT_EQ(slot(base + w), 0.0);
      }
    }
    // every kind's stages were dealt out
    EXPECT_GT(probe.WorkerTimedChunks[0].Kinematics + probe.WorkerTimedChunks[1].Kinematics, 0);
    EXPECT_GT(probe.WorkerTimedChunks[0].Forces + probe.WorkerTimedChunks[1].Forces, 0);
    EXPECT_GT(probe.WorkerTimedChunks[0].Transfer + probe.WorkerTimedChunks[1].Transfer, 0);
    // a third worker there is not
    EXPECT_EQ(slot(1933), 0.0);
    MainObject().FreeObject(OwnRunData());
  }
}

// every model of the table (joints with laws, a joint moved in time, general
// joints, own states, contacts) gives the same numbers on one thread and on
// four, the forces' own blocks in too
TEST_F(ElementByElement, EveryModelGivesTheSameNumbersOnFourThreads) {
  const TMachineOfProcessors machine(4);
  for (const TFixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    std::vector<double> x[2];
    for (int k = 0; k < 2; ++k) {
      const TEnd e = RunModel(f.text, 0.05, imParallelPark,
                              std::string("jacobian=true; usethreads=") + (k == 0 ? "false" : "true; nthreads=4") + ";");
      ASSERT_EQ(e.status, 0) << Log();
      EXPECT_EQ(e.probe.Threads, k == 0 ? 1 : 4);
      x[k] = e.probe.X;
      x[k].insert(x[k].end(), e.own.begin(), e.own.end());
    }
    EXPECT_FALSE(x[0].empty());
    EXPECT_TRUE(x[0] == x[1]) << "not the same numbers to the last digit: " << Largest(x[0], x[1]);
  }
}

// a stop request ends the run while the workers are there; a pause lets it go on
// to the same end as a run without one
TEST_F(ElementByElement, StopAndPauseWhileTheWorkersRun) {
  const TMachineOfProcessors machine(4);
  const std::string text = Chain(4);
  auto threaded = [&] { OpenWithControlFile(text, "usethreads=true; nthreads=4;"); };
  // the reference
  threaded();
  std::vector<double> plain;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code == 50) plain = ebe::Probe(OwnRunData()).X;
  };
  EXPECT_EQ(Run(0.05, 0.01, imParallelPark), 0);
  MainObject().FreeObject(OwnRunData());
  // a pause at the fifth step, continued
  threaded();
  int32_t steps = 0, pauses = 0;
  std::vector<double> paused;
  integration::Services().DoPause = [&](bool, char, int32_t, bool&) {
    ++pauses;
    OwnRunData().Values.PauseRequested = false;
    return true;
  };
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code == 140 && ++steps == 5) OwnRunData().Values.PauseRequested = true;
    if (code == 50) paused = ebe::Probe(OwnRunData()).X;
  };
  EXPECT_EQ(Run(0.05, 0.01, imParallelPark), 0);
  EXPECT_EQ(pauses, 1);
  EXPECT_TRUE(paused == plain);
  MainObject().FreeObject(OwnRunData());
  // a stop at the fifth step
  threaded();
  steps = 0;
  integration::Services().DoPause = nullptr;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code == 140 && ++steps == 5) OwnRunData().Values.StopRequested = true;
  };
  Run(0.05, 0.01, imParallelPark);
  EXPECT_LT(reached, 0.05);
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(ebe::SolverOf(OwnRunData()), nullptr) << "the workers end with the run";
  integration::Services().RunEventListener = nullptr;
}

// the parallel forces mode of Park and Gear gives the runs of the serial force evaluation
TEST_F(ElementByElement, ParallelForcesModeEqualsTheSerialRun) {
  const std::string text = SpringChain(8);
  for (int32_t method : {imPark, imGear}) {
    SCOPED_TRACE(method);
    const TEnd serial = RunModel(text, 0.1, method, "parallelforces=false;");
    ebe::TParallelForcesProbe probe;
    ASSERT_TRUE(OpenModel(text)) << Log();
    ReadRunSettings("parallelforces=true; nthreads=4;");
    std::vector<double> q;
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 50) return;
      probe = ebe::ParallelForcesProbe(OwnRunData());
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      q.assign(s->xss[0].begin(), s->xss[0].begin() + s->fSizeCount);
    };
    EXPECT_EQ(Run(0.1, 0.01, method), 0) << Log();
    integration::Services().RunEventListener = nullptr;
    EXPECT_EQ(ebe::ParallelForcesProbe(OwnRunData()).Threads, 0) << "the workers of the forces stop with the run";
    MainObject().FreeObject(OwnRunData());
    EXPECT_GT(probe.Evaluations, 0);
    EXPECT_EQ(probe.Forces, 7);
    EXPECT_EQ(probe.Threads, std::min(4, ProcessorCount));
    ASSERT_EQ(q.size(), serial.q.size());
    double scale = 0.0;
    for (double v : serial.q) scale = std::max(scale, std::fabs(v));
    EXPECT_LE(Largest(q, serial.q), 1e-12 * scale);
    std::printf("[ebe] parallel forces, method %d: |dq| %.3e\n", method, Largest(q, serial.q));
  }
}

// a model above 5000 unknowns runs by the element-by-element method by itself
TEST_F(ElementByElement, AModelAbove5000UnknownsSwitchesToIt) {
  ASSERT_TRUE(OpenModel(SpringRow(840))) << Log();
  int32_t method = -1;
  ebe::TSolverProbe p;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code == 50) method = OwnRunData().State.IntegrationMethod, p = ebe::Probe(OwnRunData());
  };
  EXPECT_EQ(Run(0.002, 0.001, imPark), 0) << Log();
  integration::Services().RunEventListener = nullptr;
  EXPECT_EQ(method, imParallelPark);
  EXPECT_EQ(p.Unknowns, 5040);
  EXPECT_NEAR(reached, 0.002, 1e-12);
  // the first body falls under gravity against its spring: it has moved down
  ASSERT_GT(p.X.size(), 2u);
  EXPECT_LT(p.X[1], 0.0);
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim

namespace qw::testing_sim {
namespace QW_UNIT {

// a model the method does not take is not run: the message names the reason,
// and nothing of the solver is left behind
TEST_F(ElementByElement, AModelItDoesNotTakeIsNamed) {
  struct TCase {
    const char* name;
    std::string text;
    int32_t message;
    const char* names;
  };
  // the rod loop with a constant-velocity joint in the rod's place, at the crank's end
  auto convel = [] {
    const testing_cut::FourBar g;
    double t3 = 0, t4 = 0;
    g.Close(1.0, t3, t4);
    const double px = std::cos(1.0) - 2.0, py = std::sin(1.0);
    const double rx = std::cos(t4) * px + std::sin(t4) * py, ry = -std::sin(t4) * px + std::cos(t4) * py;
    std::string t = RodLoop();
    const size_t at = t.find("with joint2; name=\"Rod\"");
    t.erase(at, t.rfind("with end;") - at);
    const std::string ends = "  ro1x=1; ro1y=0; ro1z=0; ro2x=" + Num(rx) + "; ro2y=" + Num(ry) + "; ro2z=0; \n";
    return t.insert(t.rfind("with end;"), "with joint4; name=\"CV\"; type=convel; bd1=\"Crank\"; bd2=\"Rocker\"; \n" + ends +
                                              "  with convel;\n" + ends + "  e1x=1; e1y=0; e1z=0; e2x=1; e2y=0; e2z=0; \n");
  };
  const std::vector<TCase> cases = {{"a constant-velocity joint", convel(), 6503, "CV"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenModel(c.text)) << Log();
    log.clear();
    // the window's start of a run with the method asked for (a control file
    // read from the menu can ask for it); a start that fails is ended too
    EXPECT_NE(Begin(0.02, 0.01, imParallelPark), 0);
    EXPECT_NE(IntegrEnd(OwnRunData(), 1, false), 0);
    EXPECT_EQ(CurrentTime, 0.0);
    std::string reason = GetResText(c.message);
    if (reason.find("%s") != std::string::npos) reason = FormatOneString(reason, c.names);
    EXPECT_NE(Log().find(reason), std::string::npos) << Log();
    EXPECT_EQ(ebe::SolverOf(OwnRunData()), nullptr);
    MainObject().FreeObject(OwnRunData());
  }
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
