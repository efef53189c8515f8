// The kind table, the check that an element's record is of its kind, the
// 1-based containers' index rule and the emptying of the graphics services.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <utility>

#include "foundation/one_based.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "graphics/services.h"
#include "model/symbolic_position.h"

namespace qw {
namespace {

// Each number is taken to its record and back, then to its word and back, so two kinds sharing a
// word, or a record reporting a neighbour's number, fail at the kind concerned.
TEST(KindTable, EveryKindHasItsRecordAndWord) {
  for (int32_t k = 0; k < ge::KindCount; ++k) {
    SCOPED_TRACE(k);
    std::unique_ptr<TGrInpRec> r = NewKindRecord(k);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Kind(), k);
    const std::string word = GrElementKindName(k);
    EXPECT_FALSE(word.empty());
    EXPECT_EQ(GrElementKindOfWord(word), k);
    EXPECT_EQ(GrElementKindOfWord(LowerCase(word)), k);
  }
  // Looking up is lenient where creating is not: an unknown word gives NONE and a number past the
  // table gives an empty name, while NewKindRecord throws for the same number.
  EXPECT_EQ(GrElementKindOfWord("HELIX"), ge::NONE);
  EXPECT_EQ(GrElementKindName(ge::KindCount), "");
}

TEST(KindTable, AnImpossibleKindFailsLoudly) {
  for (int32_t k : {ge::KindCount, -2, 1000}) {
    SCOPED_TRACE(k);
    EXPECT_THROW(NewKindRecord(k), EQWError);
    TGraphicElement e(nullptr);
    EXPECT_THROW(e.SetGrElementType(k), EQWError);
    // The refused kind must be rejected before anything is stored, so the fresh element still
    // reads NONE after the throw.
    EXPECT_EQ(e.GetGrElementType(), ge::NONE);
  }
  // a record of another kind than the element's is a fault, not a quiet "unknown"
  TGraphicElement e(nullptr);
  e.SetGrElementType(ge::BAR);
  // Writing the field directly bypasses SetGrElementType, so the element now claims CYLINDER while
  // it still holds the record made for BAR.
  e.fGrElementType = ge::CYLINDER;
  int32_t code = 0;
  EXPECT_THROW(e.ReadParameter("npc", "10", code), EQWError);
  std::vector<std::string> lines;
  EXPECT_THROW(e.Save(lines), EQWError);
}

TEST(OneBased, IndicesOutsideTheRangeThrow) {
  TOneBased<int32_t> a;
  a.Resize(3);
  a(1) = 5;
  a(3) = 7;
  EXPECT_EQ(a.v, (std::vector<int32_t>{5, 0, 7}));
  // Valid indices are 1 to 3. INT32_MIN is included because subtracting 1 from it overflows, so
  // the range has to be tested before the index is shifted to base 0.
  for (int32_t i : {0, -1, 4, INT32_MIN}) {
    SCOPED_TRACE(i);
    EXPECT_THROW(a(i), std::out_of_range);
    EXPECT_THROW(std::as_const(a)(i), std::out_of_range);
  }
  // A negative size empties the container instead of throwing, after which even index 1 is out of
  // range.
  a.Resize(-4);
  EXPECT_TRUE(a.Empty());
  EXPECT_THROW(a(1), std::out_of_range);

  // the fixed triples follow the same rule
  CoorStr s;
  s(3) = "z";
  EXPECT_EQ(s.s[2], "z");
  EXPECT_THROW(s(4), std::out_of_range);
  TPositionAxes axes;
  EXPECT_THROW(axes(0), std::out_of_range);
  Vec3Integer f{{1, 2, 3}};
  EXPECT_EQ(f(3), 3);
  EXPECT_THROW(f(0), std::out_of_range);
  EXPECT_THROW(f(4), std::out_of_range);
}

TEST(GraphicsServices, ResetEmptiesEveryHook) {
  TGraphicsServices& s = GraphicsServices();
  // The stubs do nothing useful: a hook that holds any callable tests as true, and that is all the
  // checks after the reset look at.
  s.FaceClass = s.EdgeClass = [](TReadWriteElement*) { return std::unique_ptr<TReadWriteElement>(); };
  s.ComputeEdgePoints = [](TReadWriteElement&, double) {};
  s.CopyEdge = [](const TReadWriteElement&) { return std::unique_ptr<TReadWriteElement>(); };
  s.EdgeHasParameters = [](const TReadWriteElement&) { return true; };
  s.ZFunctionLookup = [](TQWCustomObject*, const std::string&) { return TZFunction(); };
  graphics::ResetServices();
  EXPECT_FALSE(s.FaceClass || s.EdgeClass || s.ComputeEdgePoints || s.CopyEdge || s.EdgeHasParameters);
  EXPECT_FALSE(s.ZFunctionLookup);
}

}  // namespace
}  // namespace qw
