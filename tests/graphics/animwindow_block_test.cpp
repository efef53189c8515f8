// The "with animwindow;" block of a model text: read and written by the
// model whether or not a window shows it, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/animwindow_block.h"
#include "model/bodies/body.h"
#include "model/mbs_object.h"

namespace qw {
namespace {

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// a block as the window writes it, by hand
const std::vector<std::string> kBlock = {
    "with animwindow;",
    "  left=10; top=20; ",
    "  width=300; height=200; ",
    "  axesvisible=false; ",
    "  gridtype=2;",
    "  bgcolor=12632256;",
    "  scalev=1;   scalea=10;   scaleang=0.1; ",
    "  scaleom=1;   scalee=10;   scalef=100;   scalem=250; ",
    "  arrowl=0.2;   arrowr=0.05;   vectorr=0.025; ",
    "  a11=1; a12=0; a13=0; ",
    "  a21=0; a22=0.5; a23=-0.866025403784439; ",
    "  a31=0; a32=0.866025403784439; a33=0.5; ",
    "  perspective=ortho; clipleft=1.5;",
    "  tpx=0.25; tpy=-1; tpz=0; ",
};

std::string ModelText(bool withBlock) {
  TQWMBSObject model(nullptr);
  auto body = std::make_unique<TBody>(&model);
  body->SetName("B1");
  model.BodyList.Add(std::move(body));
  std::vector<std::string> first;
  model.Save(first);
  // the text as a read model writes it
  TQWMBSObject read(nullptr);
  read.ReadFromString(Join(first));
  std::vector<std::string> lines;
  read.Save(lines);
  if (withBlock) lines.insert(lines.end() - 1, kBlock.begin(), kBlock.end());
  return Join(lines);
}

TEST(AnimWindowBlock, ModelTextKeepsTheBlockByteForByte) {
  const std::string text = ModelText(true);
  TQWMBSObject model(nullptr);
  ASSERT_TRUE(model.ReadFromString(text));
  auto* block = dynamic_cast<TAWindowBlock*>(model.AWindowBlock.get());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->Width, 300);
  EXPECT_FALSE(block->AxesVisible);
  EXPECT_TRUE(block->Ortho);
  EXPECT_EQ(block->ClipLeft, 1.5);
  EXPECT_EQ(block->VectorScales.ScaleM, 250.0);
  EXPECT_EQ(block->AViewR(2, 3), -0.866025403784439);
  EXPECT_EQ(model.SaveToString(), text);
  // a model without a block writes none
  TQWMBSObject plain(nullptr);
  ASSERT_TRUE(plain.ReadFromString(ModelText(false)));
  EXPECT_EQ(plain.AWindowBlock, nullptr);
  EXPECT_EQ(plain.SaveToString(), ModelText(false));
}

// a block before other blocks no longer ends the reading there
TEST(AnimWindowBlock, BlocksAfterItAreRead) {
  std::vector<std::string> lines = kBlock;
  lines.insert(lines.begin(), "with main; version=70 ;");
  lines.push_back("with body; name=\"After\";");
  lines.push_back("with end;");
  TQWMBSObject model(nullptr);
  EXPECT_TRUE(model.ReadFromString(Join(lines)));
  ASSERT_EQ(model.BodyList.Count(), 1);
  EXPECT_EQ(model.BodyList[0]->GetName(), "After");
  EXPECT_NE(model.AWindowBlock, nullptr);
}

TEST(AnimWindowBlock, KeysReadAsTheWindowReadsThem) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> statements;
    std::function<void(const TAWindowBlock&)> check;
  };
  const std::vector<Case> cases = {
      // only the exact "false" hides the axes; only the exact "true" keeps smoothing
      {{{"axesvisible", "False"}}, [](const TAWindowBlock& b) { EXPECT_TRUE(b.AxesVisible); }},
      {{{"axesvisible", "false"}}, [](const TAWindowBlock& b) { EXPECT_FALSE(b.AxesVisible); }},
      {{{"smoothing", "TRUE"}}, [](const TAWindowBlock& b) { EXPECT_FALSE(b.Smoothing); }},
      // either projection key selects the orthographic view whatever its value
      {{{"perspective", "perspective"}}, [](const TAWindowBlock& b) { EXPECT_TRUE(b.Ortho); }},
      {{{"persvective", ""}}, [](const TAWindowBlock& b) { EXPECT_TRUE(b.Ortho); }},
      // the switch resets the target, so a target written before it is lost
      {{{"tpx", "3"}, {"perspective", "ortho"}, {"clipleft", "-4"}},
       [](const TAWindowBlock& b) {
         EXPECT_EQ(b.TargetPnt.x, 0.0);
         EXPECT_EQ(b.ClipLeft, 4.0);
       }},
      {{{"glgraphics", "anything"}}, [](const TAWindowBlock& b) { EXPECT_FALSE(b.Ortho); }},
  };
  for (const Case& c : cases) {
    TAWindowBlock block;
    int32_t err = 0;
    for (const auto& [k, v] : c.statements) EXPECT_TRUE(block.ReadParameter(k, v, err)) << k;
    EXPECT_EQ(err, 0);
    c.check(block);
  }
  TAWindowBlock block;
  int32_t err = 0;
  EXPECT_FALSE(block.ReadParameter("zoom", "1", err));
  EXPECT_TRUE(block.ReadParameter("gridtype", "x", err));
  EXPECT_NE(err, 0);
}

TEST(AnimWindowBlock, PerspectiveWritesNoProjectionKeys) {
  TAWindowBlock block;
  std::vector<std::string> lines;
  block.Save(lines);
  for (const std::string& l : lines) {
    EXPECT_EQ(l.find("perspective"), std::string::npos);
    EXPECT_EQ(l.find("clipleft"), std::string::npos);
    EXPECT_EQ(l.find("axesvisible"), std::string::npos);
    EXPECT_EQ(l.find("smoothing"), std::string::npos);
  }
  EXPECT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[5], "  scalev=1;   scalea=10;   scaleang=0.1; ");
  EXPECT_EQ(lines.back(), "  tpx=0; tpy=0; tpz=0; ");
}

}  // namespace
}  // namespace qw
