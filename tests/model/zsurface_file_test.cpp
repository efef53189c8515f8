// The cell trees of "zsurface.dat": their byte form and the checks that keep
// a broken file from being trusted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/zsurface_file.h"

namespace qw {
namespace {

std::vector<int32_t> Ints(const std::string& bytes) {
  std::vector<int32_t> v;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
    v.push_back(static_cast<int32_t>(u));
  }
  return v;
}

std::string Bytes(const std::vector<int32_t>& v) {
  std::string s;
  for (int32_t x : v)
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((static_cast<uint32_t>(x) >> (8 * k)) & 0xFF));
  return s;
}

TEST(ZSurfaceFile, CellForms) {
  TZSurfaceCell leaf;
  leaf.Elements = {0, 2, 5};
  leaf.Faces = {7, 1, 3};
  std::string bytes;
  WriteZSurfaceCell(leaf, bytes);
  EXPECT_EQ(bytes.size(), 32u);
  EXPECT_EQ(Ints(bytes), (std::vector<int32_t>{3, 0, 2, 5, 7, 1, 3, 0}));

  TZSurfaceCell divided;
  divided.Divisions = 2;
  for (int i = 0; i < 4; ++i) divided.Children.push_back(std::make_unique<TZSurfaceCell>());
  bytes.clear();
  WriteZSurfaceCell(divided, bytes);
  EXPECT_EQ(Ints(bytes), (std::vector<int32_t>{0, 2, 0, 0, 0, 0, 0, 0, 0, 0}));

  // read back: the children cover the quarters of the rectangle, i over x first
  TZSurfaceCell read;
  size_t pos = 0;
  ASSERT_TRUE(ReadZSurfaceCell(bytes, pos, 0, 4, 0, 2, read));
  EXPECT_EQ(pos, bytes.size());
  ASSERT_EQ(read.Children.size(), 4u);
  EXPECT_DOUBLE_EQ(read.Children[1]->XMin, 0.0);
  EXPECT_DOUBLE_EQ(read.Children[1]->YMin, 1.0);
  EXPECT_DOUBLE_EQ(read.Children[2]->XMin, 2.0);
  EXPECT_DOUBLE_EQ(read.Children[3]->YMax, 2.0);
}

TEST(ZSurfaceFile, BrokenTreesAreRefused) {
  const std::vector<std::vector<int32_t>> cases = {
      {},                        // nothing
      {3, 0, 1},                 // pairs beyond the end
      {-1, 0},                   // negative count
      {1, -4, 0, 0},             // negative element index
      {0, 5000},                 // too many divisions
      {0, 2, 0, 0},              // children missing
      {2000000000, 0},           // a count the file cannot hold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    TZSurfaceCell cell;
    size_t pos = 0;
    EXPECT_FALSE(ReadZSurfaceCell(Bytes(c), pos, 0, 1, 0, 1, cell));
  }
  // a tree deeper than the limit
  std::vector<int32_t> deep;
  for (int i = 0; i < 70; ++i) {
    deep.push_back(0);
    deep.push_back(1);
  }
  deep.push_back(0);
  deep.push_back(0);
  TZSurfaceCell cell;
  size_t pos = 0;
  EXPECT_FALSE(ReadZSurfaceCell(Bytes(deep), pos, 0, 1, 0, 1, cell));
}

}  // namespace
}  // namespace qw
