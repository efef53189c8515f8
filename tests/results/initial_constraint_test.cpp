// Initial constraints: the block "with iconstraint;" with the destination's
// and the source's descriptors written and read back in order, a block with
// one descriptor, and the value set at the start of a run on a double
// pendulum; a destination outside the model is refused with a message and
// changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/initial_constraint.h"
#include "simulation/run_files.h"
#include "tests/simulation/run_fixture.h"

namespace qw::testing_sim {
namespace {

// a coordinate (loctype 0) or velocity (1) of a subsystem
struct Var {
  std::string name;
  // Subsystem and coordinate numbers count from 1: the cases below expect index 0 to be refused
  // just like an index past the end.
  int32_t isubs, nr, loctype;
};
// The caller owns the returned descriptor. TInitialConstraint takes a raw pointer and keeps its
// own copy, so the descriptor may be destroyed right after the setter returns.
std::unique_ptr<TVariableInfo> Coordinate(const Var& d) {
  auto v = std::make_unique<TVariableInfo>();
  // The type stays 0 for velocities too; only v_loctype tells them from coordinates.
  v->v_type = 0;
  v->v_ident = d.name;
  v->v_isubs = d.isubs;
  v->v_nr = d.nr;
  v->v_loctype = d.loctype;
  return v;
}
std::unique_ptr<TVariableInfo> Coordinate(const std::string& name, int32_t isubs, int32_t nr, int32_t loctype) {
  return Coordinate(Var{name, isubs, nr, loctype});
}

class InitialConstraints : public RunFixture {
 protected:
  // The saved block serves as the measure of equality: two constraints count as the same when they
  // write the same lines.
  std::vector<std::string> Saved(TInitialConstraint& c) {
    std::vector<std::string> lines;
    c.Save(lines);
    return lines;
  }
};

TEST_F(InitialConstraints, BlocksRoundTripInOrder) {
  test::TempDir dir;
  TOOList<TInitialConstraint> list;
  const auto q2 = Coordinate("q2", 1, 2, 0), w1 = Coordinate("w1", 1, 1, 1);
  auto c = std::make_unique<TInitialConstraint>();
  c->SetDestVariable(q2.get());
  c->SetSourceVariable(w1.get());
  // the descriptors are copies: the caller's stay its own
  EXPECT_NE(c->DestVariable(), q2.get());
  // The move leaves c null, so the check on its descriptor has to come before this line.
  list.Add(std::move(c));
  auto one = std::make_unique<TInitialConstraint>();
  one->SetDestVariable(w1.get());
  list.Add(std::move(one));
  ASSERT_TRUE(WriteInitialConstraints(list, false, {dir.path, "M"}));
  const std::string path = dir.File("M.ict");

  TOOList<TInitialConstraint> again;
  ASSERT_TRUE(ReadInitialConstraints(again, path, true, 0, {dir.path, "M"})) << Log();
  // Stops the test on a wrong count, because the lines below index again[0] and again[1].
  ASSERT_EQ(again.Count(), 2);
  for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(Saved(*list[i]), Saved(*again[i])) << i;
  ASSERT_NE(again[0]->DestVariable(), nullptr);
  ASSERT_NE(again[0]->SourceVariable(), nullptr);
  EXPECT_EQ(again[0]->DestVariable()->v_ident, "q2");
  EXPECT_EQ(again[0]->SourceVariable()->v_ident, "w1");
  EXPECT_EQ(again[0]->SourceVariable()->v_loctype, 1);
  // one descriptor: a destination without a source
  EXPECT_NE(again[1]->DestVariable(), nullptr);
  EXPECT_EQ(again[1]->SourceVariable(), nullptr);
  // Without a source there is no value to take, so SetValue reports false.
  EXPECT_FALSE(again[1]->SetValue());
}

TEST_F(InitialConstraints, DestStatementIsAcceptedAndIgnored) {
  TInitialConstraint c;
  int32_t err = 0;
  EXPECT_TRUE(c.ReadParameter("dest", "anything", err));
  // Only the return value tells the two apart: "dest" is consumed without creating a descriptor,
  // while "source" is not recognised at all.
  EXPECT_FALSE(c.ReadParameter("source", "x", err));
  EXPECT_EQ(c.DestVariable(), nullptr);
}

TEST_F(InitialConstraints, PrefixOffsetAndSubsystem) {
  TInitialConstraint c;
  const auto q2 = Coordinate("q2", 1, 2, 0), w1 = Coordinate("w1", 1, 1, 1);
  c.SetDestVariable(q2.get());
  c.SetSourceVariable(w1.get());
  c.AddPrefix("Sub");
  EXPECT_EQ(c.DestVariable()->v_ident, "Sub.q2");
  EXPECT_EQ(c.SourceVariable()->v_ident, "Sub.w1");
  // The offset is added to both indices, whether coordinate or velocity: 2 + 3 = 5 and 1 + 3 = 4.
  c.CorrectCoordIndex(3);
  EXPECT_EQ(c.DestVariable()->v_nr, 5);
  EXPECT_EQ(c.SourceVariable()->v_nr, 4);
  // Unlike the index offset, the subsystem number is not added: 1 becomes 2, not 3.
  c.CorrectSubs(2);
  EXPECT_EQ(c.DestVariable()->v_isubs, 2);
  EXPECT_EQ(c.SourceVariable()->v_isubs, 2);
}

TEST_F(InitialConstraints, ValueIsSetAtTheStartAndOutOfRangeIsRefused) {
  Open();
  State(Eigen::Vector2d(0.4, -0.9), Eigen::Vector2d(1.5, 2.5), Eigen::Vector2d(0.0, 0.0));
  struct Case {
    const char* what;
    Var dest, source;
    bool applied;
    // Compared exactly below, since an applied value is carried over without arithmetic.
    double q1, q2, v1, v2;  // the state afterwards
  };
  // The model has one subsystem with two coordinates, so index 3 and subsystem 2 are each one past
  // the end. In the first case q2 goes from -0.9 to w1's 1.5 and the rest stays; a refused case
  // must leave all four starting values.
  const Case cases[] = {
      {"coordinate from a velocity", Var{"q2", 1, 2, 0}, Var{"w1", 1, 1, 1}, true, 0.4, 1.5, 1.5, 2.5},
      {"velocity from a coordinate", Var{"w1", 1, 1, 1}, Var{"q2", 1, 2, 0}, true, 0.4, -0.9, -0.9, 2.5},
      {"index beyond the coordinates", Var{"q3", 1, 3, 0}, Var{"w1", 1, 1, 1}, false, 0.4, -0.9, 1.5, 2.5},
      {"index 0", Var{"q0", 1, 0, 0}, Var{"w1", 1, 1, 1}, false, 0.4, -0.9, 1.5, 2.5},
      {"subsystem beyond the model", Var{"q1", 2, 1, 0}, Var{"w1", 1, 1, 1}, false, 0.4, -0.9, 1.5, 2.5},
      {"an acceleration", Var{"a1", 1, 1, 2}, Var{"w1", 1, 1, 1}, false, 0.4, -0.9, 1.5, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An applied case changes the state, so it is set again each time: otherwise the second case
    // would read q2 as 1.5, left by the first, instead of -0.9.
    State(Eigen::Vector2d(0.4, -0.9), Eigen::Vector2d(1.5, 2.5), Eigen::Vector2d(0.0, 0.0));
    // Lets the count at the end of the loop see this case's messages only.
    log.clear();
    TOOList<TInitialConstraint> list;
    auto ic = std::make_unique<TInitialConstraint>();
    ic->SetDestVariable(Coordinate(c.dest).get());
    ic->SetSourceVariable(Coordinate(c.source).get());
    list.Add(std::move(ic));
    // With a single constraint in the list the result is 1 when it was applied and 0 when it was
    // refused.
    EXPECT_EQ(c.applied ? 1 : 0, SetInitialConstraints(list));
    EXPECT_EQ(c.q1, subsystem->X(1));
    EXPECT_EQ(c.q2, subsystem->X(2));
    EXPECT_EQ(c.v1, subsystem->V(1));
    EXPECT_EQ(c.v2, subsystem->V(2));
    // a refusal names the destination
    EXPECT_EQ(c.applied ? 0 : 1, Count(c.dest.name)) << Log();
  }
}

}  // namespace
}  // namespace qw::testing_sim
