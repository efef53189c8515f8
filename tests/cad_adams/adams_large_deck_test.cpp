// Large and hostile ADAMS decks: thousands of parts with and without view
// names (every part there, the standard names unique, the command file's
// images on the markers it names), a statement beyond the bound of one
// statement (skipped with a line in the log, the rest of the deck read), and
// shell files named relative to the deck.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cad/adams_import.h"
#include "cad/services.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_object.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/mbs_object.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

using adams::TAdamsImport;

class AdamsLargeDeck : public ModelRunTest {
 protected:
  TQWMBSObject& Import(const std::string& adm, const std::string& cmd = "") {
    std::string error;
    model = im->Import(adm, cmd, error);
    EXPECT_FALSE(model.empty()) << error;
    return *im->QWObject;
  }
  std::string LogText() const {
    std::string s;
    for (const std::string& l : im->Log) s += l + "\n";
    return s;
  }
  std::unique_ptr<TAdamsImport> im = std::make_unique<TAdamsImport>();
  std::string model;
};

// the ground and n parts with a marker each, named or not; an unnamed part
// before them takes "Body"
std::string ManyParts(int32_t n, bool named) {
  std::string t = "ADAMS/View model name: chain\n!\nPART/1, GROUND\nMARKER/1, PART = 1\n";
  for (int32_t i = 2; i <= n + 1; ++i) {
    const std::string p = std::to_string(i);
    if (named) t += "!adams_view_name='link_" + p + "'\n";
    t += "PART/" + p + ", QG = " + std::to_string(i) + ", 0, 0, MASS = 1\n";
    if (named) t += "!adams_view_name='cm_" + p + "'\n";
    t += "MARKER/" + std::to_string(10 * i) + ", PART = " + p + ", QP = 0.5, 0, 0\n";
  }
  return t + "END\n";
}

TEST_F(AdamsLargeDeck, ThousandsOfUnnamedPartsTakeUniqueStandardNames) {
  constexpr int32_t n = 3000;
  TQWMBSObject& m = Import(ManyParts(n, false));
  ASSERT_EQ(m.BodyList.Count(), n + 1);
  std::set<std::string> names;
  for (int32_t i = 0; i < m.BodyList.Count(); ++i) {
    TBody* b = m.BodyList[i];
    names.insert(LowerCase(b->GetName()));
    // the ground first, "Body", then Body1, Body2, ... in the deck's order
    EXPECT_EQ(b->GetName(), i == 0 ? std::string("Body") : "Body" + std::to_string(i));
    EXPECT_EQ(b->QWTag, i + 1);
    // its marker on it
    TQW3dOrientedPoint* marker = im->FindMarkerById(i == 0 ? 1 : 10 * (i + 1));
    ASSERT_NE(marker, nullptr) << b->GetName();
    EXPECT_EQ(marker->ParentBody(), b);
  }
  EXPECT_EQ(names.size(), size_t(n + 1));
  EXPECT_TRUE(im->Log.empty()) << LogText();
}

TEST_F(AdamsLargeDeck, ThousandsOfNamedPartsGetTheirImagesFromTheCommandFile) {
  constexpr int32_t n = 3000;
  std::string cmd = "model create model_name = chain\n";
  for (int32_t i = 2; i <= n + 1; ++i) {
    const std::string p = std::to_string(i);
    cmd += "geometry create shape cylinder  &\n   cylinder_name = .chain.link_" + p +
           ".cyl  &\n   center_marker = .chain.link_" + p + ".cm_" + p + "  &\n   length = 0.1  &\n   radius = 0.01\n";
  }
  TQWMBSObject& m = Import(ManyParts(n, true), cmd);
  ASSERT_EQ(m.BodyList.Count(), n + 1);
  EXPECT_TRUE(im->Log.empty()) << LogText().substr(0, 2000);
  // each part's own image, one cylinder on its marker
  for (int32_t i = 1; i < m.BodyList.Count(); ++i) {
    TBody* b = m.BodyList[i];
    EXPECT_EQ(b->GetName(), "link_" + std::to_string(i + 1));
    const int32_t go = b->fGoIndex;
    ASSERT_TRUE(go >= 0 && go < m.GOList.Count()) << b->GetName();
    EXPECT_EQ(m.GOList.GetItem(go)->GetName(), b->GetName());
    EXPECT_EQ(m.GOList.GetItem(go)->ElementCount(), 1);
  }
}

// the progress hook stops the import between two statements: nothing of it
// is left, the reason is the stop; the next import of the same reader runs
TEST_F(AdamsLargeDeck, ImportStoppedThroughTheProgressHookLeavesNoModel) {
  constexpr int32_t n = 3000;
  const std::string deck = ManyParts(n, false);
  std::vector<int32_t> seen;
  struct TUnhook {
    ~TUnhook() { CadServices().AdamsImportProgress = nullptr; }
  } unhook;
  CadServices().AdamsImportProgress = [&](int32_t p) {
    seen.push_back(p);
    return p < 10;
  };
  std::string error;
  EXPECT_TRUE(im->Import(deck, "", error).empty());
  EXPECT_TRUE(im->Stopped);
  EXPECT_EQ(error, GetResText(4145));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(im->QWObject, nullptr);
  // asked no more once it said stop
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 10);
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](int32_t p) { return p >= 10; }), 1);
  // the same reader again, to its end, the progress rising to 100
  seen.clear();
  CadServices().AdamsImportProgress = [&](int32_t p) {
    seen.push_back(p);
    return true;
  };
  TQWMBSObject& m = Import(deck);
  EXPECT_FALSE(im->Stopped);
  EXPECT_EQ(m.BodyList.Count(), n + 1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 100);
  EXPECT_GE(*std::min_element(seen.begin(), seen.end()), 0);
}

TEST_F(AdamsLargeDeck, StatementBeyondTheBoundIsSkippedWithALineInTheLog) {
  // one line of a part beyond 4 MB, and a part whose continuation lines pass
  // the bound together; the parts after them are read
  std::string line = "PART/2, MASS = 1";
  while (line.size() <= adams::kMaxStatementLength) line += ", MASS = 1";
  std::string joined = "PART/3, MASS = 1\n";
  for (std::string chunk(1 << 20, ' '); joined.size() <= adams::kMaxStatementLength;) joined += "," + chunk + "\n";
  TQWMBSObject& m = Import("PART/1, GROUND\n" + line + "\n" + joined + "PART/4, MASS = 2\n");
  std::vector<int32_t> tags;
  for (TBody* b : m.BodyList) tags.push_back(b->QWTag);
  EXPECT_EQ(tags, (std::vector<int32_t>{1, 4}));
  ASSERT_EQ(im->Log.size(), 2u) << LogText().substr(0, 2000);
  EXPECT_NE(im->Log[0].find("Line 2:"), std::string::npos) << im->Log[0];
  EXPECT_NE(im->Log[0].find("PART/2"), std::string::npos) << im->Log[0];
  EXPECT_NE(im->Log[0].find("4 MB"), std::string::npos) << im->Log[0];
  EXPECT_NE(im->Log[1].find("Line 3:"), std::string::npos) << im->Log[1];
  EXPECT_NE(im->Log[1].find("PART/3"), std::string::npos) << im->Log[1];
  // no continuation line of the skipped statement is read as a statement of its own
  EXPECT_EQ(m.BodyList.Last()->GetMassBody(), "2");
}

TEST_F(AdamsLargeDeck, NamedArgumentsBeyondTheBoundAreCutOffWithALineInTheLog) {
  // 2000 named arguments are read, the mass after them is not
  std::string part = "PART/2";
  for (size_t k = 0; k < adams::kMaxArguments; ++k) part += ", CM = 5";
  TQWMBSObject& m = Import("PART/1, GROUND\n" + part + ", MASS = 7\n");
  ASSERT_EQ(m.BodyList.Count(), 2);
  EXPECT_NE(m.BodyList[1]->GetMassBody(), "7");
  ASSERT_EQ(im->Log.size(), 1u) << LogText();
  EXPECT_NE(im->Log[0].find("Line 2:"), std::string::npos) << im->Log[0];
  EXPECT_NE(im->Log[0].find("PART/2"), std::string::npos) << im->Log[0];
  EXPECT_NE(im->Log[0].find("2000"), std::string::npos) << im->Log[0];
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
