// RPC III time-history files, written here from the format's public
// description (128-byte keyword entries, four to a 512-byte record; the
// data in groups, channel after channel, of 16-bit little-endian integers)
// and read back channel by channel; broken files load nothing and say why.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "results/rpc_data.h"
#include "tests/common/test_util.h"

namespace qw {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// the header records: FORMAT, the record count, NUM_PARAMS, then the rest
std::string RpcHeader(const std::string& format, Entries rest, const std::string& blocksOverride = "") {
  // The second and third values depend on how many entries there are, so they stay empty until
  // rest has been appended. Their places 1 and 2 are fixed, and the code below fills them by
  // index.
  Entries all = {{"FORMAT", format}, {"NUM_HEADER_BLOCKS", ""}, {"NUM_PARAMS", ""}};
  all.insert(all.end(), rest.begin(), rest.end());
  // Rounds up to whole records. Channels(2, ...) gives 22 entries, with the three leading ones 25,
  // so (25 + 3) / 4 = 7 records or 3584 bytes.
  const size_t blocks = (all.size() + 3) / 4;
  // An override changes just the written number; the header keeps its true length, which lets a
  // test promise records that are not there.
  all[1].second = blocksOverride.empty() ? std::to_string(blocks) : blocksOverride;
  all[2].second = std::to_string(all.size());
  // Zero bytes fill the unused entries of the last record and the space behind each keyword and
  // value.
  std::string out(blocks * 512, '\0');
  for (size_t i = 0; i < all.size(); ++i) {
    // Entry i starts at i * 128 with its value 32 bytes in: entry 5 has its keyword at 640 and its
    // value at 672. Replacing as many bytes as are written keeps the length. A keyword must fit in
    // 32 bytes and a value in 96, or it would run into the next field.
    out.replace(i * 128, all[i].first.size(), all[i].first);
    out.replace(i * 128 + 32, all[i].second.size(), all[i].second);
  }
  return out;
}

// samples[c][k] of channel c in groups of framesInGroup frames of ptsPerFrame
std::string RpcData(const std::vector<std::vector<int16_t>>& samples, size_t ptsPerGroup) {
  std::string out;
  // The first channel sets the length for all of them; a shorter channel is filled up with zeros.
  const size_t n = samples.empty() ? 0 : samples[0].size();
  // Every group is written at full size. 1280 samples in groups of 512 give groups at 0, 512 and
  // 1024, so the last one ends with 256 zeros per channel. ptsPerGroup must be above zero, or g
  // would never advance.
  for (size_t g = 0; g < n; g += ptsPerGroup)
    for (const auto& ch : samples)
      for (size_t k = g; k < g + ptsPerGroup; ++k) {
        // The unsigned copy keeps the bit pattern of a negative sample: -2 becomes 0xFFFE and is
        // written as FE, FF, low byte first on any host.
        const uint16_t u = static_cast<uint16_t>(k < ch.size() ? ch[k] : 0);
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
      }
  return out;
}

// a header's entries with a second channel count after them
Entries Twice(Entries e, const std::string& count) {
  // The repeat goes to the very end, so the reader meets it after the first count has been used by
  // the channel entries.
  e.push_back({"CHANNELS", count});
  return e;
}

class RpcFile : public ::testing::Test {
 protected:
  void SetUp() override { LoadResFile(test::BinFolder() + "/qw.rsc"); }
  // Returns the full path for the reader. A test that needs two files side by side must pass a
  // second name, since the default is the same at each call.
  std::string Write(const std::string& bytes, const std::string& name = "t.rsp") {
    const std::string f = dir.File(name);
    test::WriteFile(f, bytes);
    return f;
  }
  // the usual header of c channels
  static Entries Channels(int c, int frames, int ptsFrame, int ptsGroup, const std::string& dataType = "SHORT_INTEGER") {
    // CHANNELS has to stand before the entries that name a channel; the reader refuses a header
    // with the reverse order.
    Entries e = {{"FILE_TYPE", "TIME_HISTORY"}, {"TIME_TYPE", "RESPONSE"}, {"DELTA_T", "0.002"},
                 {"CHANNELS", std::to_string(c)}, {"DATA_TYPE", dataType}, {"FRAMES", std::to_string(frames)},
                 {"PTS_PER_FRAME", std::to_string(ptsFrame)}, {"PTS_PER_GROUP", std::to_string(ptsGroup)},
                 {"INT_FULL_SCALE", "32752"}, {"REPEATS", "1"}};
    // The units repeat after four channels. Channel 1 is in lbf, which the conversion test below
    // relies on.
    const char* units[] = {"lbf", "Inches", "mm", "deg."};
    for (int i = 1; i <= c; ++i) {
      const std::string n = std::to_string(i);
      e.push_back({"DESC.CHAN_" + n, "Channel " + n});
      e.push_back({"UNITS.CHAN_" + n, units[(i - 1) % 4]});
      // Channel 1 has a scale of its own, so values stored with the wrong channel show up in the
      // comparison.
      e.push_back({"SCALE.CHAN_" + n, i == 1 ? "0.5" : "0.001"});
      e.push_back({"LOWER_LIMIT.CHAN_" + n, "-1.5"});
      e.push_back({"UPPER_LIMIT.CHAN_" + n, "2.5"});
      e.push_back({"MAP.CHAN_" + n, n});
    }
    return e;
  }
  // Channel i starts at -32768 + 1000 i and climbs by 37 per sample, wrapping inside the 16-bit
  // range: in channel 0 sample 1771 is 32759 and sample 1772 is -32740. The offset between
  // channels reveals swapped channels, the slope a shifted or lost sample.
  static std::vector<std::vector<int16_t>> Ramp(int c, size_t n) {
    std::vector<std::vector<int16_t>> s(static_cast<size_t>(c));
    for (int i = 0; i < c; ++i)
      for (size_t k = 0; k < n; ++k) s[static_cast<size_t>(i)].push_back(static_cast<int16_t>((static_cast<long>(k) * 37 + i * 1000) % 65536 - 32768));
    return s;
  }
  test::TempDir dir{"qwrpc"};
};

TEST_F(RpcFile, ChannelsReadBackWithTheirHeaderAndSamples) {
  struct Case {
    int channels, frames, ptsFrame, ptsGroup;
  };
  // one frame per group; 1024-point frames in groups of two (8 records per
  // channel and group); the last group padded behind the promised frames
  for (const Case c : {Case{2, 3, 256, 256}, Case{3, 4, 1024, 2048}, Case{1, 5, 256, 512}}) {
    SCOPED_TRACE(c.ptsFrame);
    // Samples per channel that the header promises. In the third case that is 5 * 256 = 1280,
    // while the file holds three groups of 512, so the reader has to drop the last 256.
    const size_t n = static_cast<size_t>(c.frames) * static_cast<size_t>(c.ptsFrame);
    const auto samples = Ramp(c.channels, n);
    const std::string f = Write(RpcHeader("BINARY_IEEE_LITTLE_END", Channels(c.channels, c.frames, c.ptsFrame, c.ptsGroup)) +
                                RpcData(samples, static_cast<size_t>(c.ptsGroup)));
    TRPCData d(f);
    std::vector<int32_t> progress;
    // The callback must be in place before ParseAll, which does the reporting.
    d.OnProgress = [&progress](int32_t p) { progress.push_back(p); };
    ASSERT_NO_THROW(d.ParseAll());
    EXPECT_EQ(d.FChannelCount, c.channels);
    EXPECT_EQ(d.fFileType, TRPCFileType::Time_History);
    EXPECT_EQ(d.FTimeType, TRPCTimeType::RESPONSE);
    // The three cases give 256 / 256 = 1, 2048 / 1024 = 2 and 512 / 256 = 2 frames per group.
    EXPECT_EQ(d.FFramesInGroup, c.ptsGroup / c.ptsFrame);
    ASSERT_EQ(d.Channels.Count(), c.channels);
    for (int i = 0; i < c.channels; ++i) {
      const TRPCChannel* ch = d.Channels.GetItem(i);
      EXPECT_EQ(ch->FDescription, "Channel " + std::to_string(i + 1));
      EXPECT_DOUBLE_EQ(ch->FDelta_t, 0.002);
      EXPECT_DOUBLE_EQ(ch->FScale, i == 0 ? 0.5 : 0.001);
      EXPECT_DOUBLE_EQ(ch->FLowerLimit, -1.5);
      EXPECT_DOUBLE_EQ(ch->FUpperLimit, 2.5);
      EXPECT_EQ(ch->FMap, i + 1);
      // SIYArray holds the integers as they stand in the file: channel 1 compares equal although
      // its FScale is 0.5.
      EXPECT_EQ(ch->SIYArray, samples[static_cast<size_t>(i)]);
    }
    ASSERT_FALSE(progress.empty());
    // A complete read ends its reports at 50, not at 100.
    EXPECT_EQ(progress.back(), 50);
  }
}

TEST_F(RpcFile, HeaderKeywordsAndChannelOrder) {
  // DELTA_T before CHANNELS: channels made later take it; a header of one
  // record only; units pick their conversions
  const std::string f = Write(RpcHeader("BINARY", {{"DELTA_T", "0.01"}, {"CHANNELS", "2"}, {"UNITS.CHAN_1", "Inches"},
                                                   {"UNITS.CHAN_2", "mm"}, {"DATE", "01-Jan-2020"}}));
  // The eight entries fill two records exactly and no samples follow: ParseHeader works without
  // data and without the frame and group sizes.
  TRPCData d(f);
  ASSERT_NO_THROW(d.ParseHeader());
  EXPECT_EQ(d.fBlockCount, 2);
  EXPECT_EQ(d.FDate, "01-Jan-2020");
  ASSERT_EQ(d.Channels.Count(), 2);
  EXPECT_DOUBLE_EQ(d.Channels.GetItem(1)->FDelta_t, 0.01);
  // SetSIType turns the unit text read from the header into a conversion; "Inches" gives the
  // factor 0.0254 and the unit m, while "mm" gets no conversion.
  d.Channels.GetItem(0)->SetSIType();
  d.Channels.GetItem(1)->SetSIType();
  EXPECT_EQ(d.Channels.GetItem(0)->FConvSIType, INCtoM);
  EXPECT_DOUBLE_EQ(d.Channels.GetItem(0)->FSIMultiplier, 0.0254);
  EXPECT_EQ(d.Channels.GetItem(0)->FSIUnit, "m");
  EXPECT_EQ(d.Channels.GetItem(1)->FConvSIType, NoConv);

  // Three leading entries and CHANNELS make four, which is one full record: (4 + 3) / 4 = 1.
  const std::string one = Write(RpcHeader("BINARY", {{"CHANNELS", "1"}}), "one.rsp");
  TRPCData d1(one);
  ASSERT_NO_THROW(d1.ParseHeader());
  EXPECT_EQ(d1.fBlockCount, 1);
}

// A caller may read the header, let the user choose conversions and then load the data. ParseAll
// must therefore keep the choices made on the channels that ParseHeader created.
TEST_F(RpcFile, ConversionsChosenAfterTheHeaderStayForTheData) {
  const auto samples = Ramp(2, 256);
  const std::string f = Write(RpcHeader("BINARY", Channels(2, 1, 256, 256)) + RpcData(samples, 256));
  TRPCData d(f);
  d.ParseHeader();
  d.Channels.GetItem(0)->SetSIType();
  d.Channels.GetItem(1)->SetConvSIType(UserConv);
  d.Channels.GetItem(1)->FSIMultiplier = 2.5;
  d.ParseAll();
  EXPECT_EQ(d.Channels.GetItem(0)->FConvSIType, LBFtoN);
  EXPECT_DOUBLE_EQ(d.Channels.GetItem(0)->FSIMultiplier, 4.448222);
  EXPECT_DOUBLE_EQ(d.Channels.GetItem(1)->FSIMultiplier, 2.5);
  // The factor 2.5 is kept beside the samples and not multiplied into them.
  EXPECT_EQ(d.Channels.GetItem(1)->SIYArray, samples[1]);
  // read twice: the samples are not doubled
  d.ParseAll();
  EXPECT_EQ(d.Channels.GetItem(0)->SIYArray.size(), 256u);
}

TEST_F(RpcFile, UnitsChooseTheirConversions) {
  const std::pair<const char*, TConvSIType> cases[] = {
      {"lbf", LBFtoN}, {"LBS.", LBFtoN}, {"pound-force", LBFtoN}, {"in", INCtoM}, {"Inches", INCtoM},
      {"lbf-in", INLBtoNM}, {"inch-pounds", INLBtoNM}, {"degrees", DEGtoRAD}, {"mm", NoConv}, {"N", NoConv}};
  for (const auto& [unit, want] : cases) {
    // A new channel for each unit, because an unknown unit leaves the earlier conversion standing
    // and would hide a wrong result.
    TRPCChannel c;
    c.FUnitDescription = unit;
    c.SetSIType();
    EXPECT_EQ(c.FConvSIType, want) << unit;
    // The factor is compared with the table row of the expected type, so type and factor cannot
    // drift apart.
    EXPECT_DOUBLE_EQ(c.FSIMultiplier, ConvSIRow(want).Multiplier) << unit;
  }
  // an unknown unit keeps the conversion the channel has
  TRPCChannel c;
  c.SetConvSIType(UserConv);
  c.FUnitDescription = "kN";
  c.SetSIType();
  EXPECT_EQ(c.FConvSIType, UserConv);
}

// Each case must raise EQWError with the file's name and the fragment in why, and leave every
// channel without samples.
TEST_F(RpcFile, BrokenFilesLoadNothingAndSayWhy) {
  const auto samples = Ramp(2, 512);
  // Two channels of 512 samples in groups of 256 make two groups of 1024 bytes, 2048 bytes in all.
  const std::string good = RpcData(samples, 256);
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;
  };
  // Most cases spoil one thing in a readable file. A header of 7 records and the data make 5632
  // bytes, so 40 records (20480 bytes) cannot fit. Cutting 100 bytes leaves the first group whole
  // and the second one short. Four promised frames meet data for two.
  const Case cases[] = {
      {"short header", std::string(300, '\0'), "shorter than one header record"},
      {"no record count", RpcHeader("BINARY", Channels(2, 2, 256, 256), "x") + good, "number of header records"},
      {"record count beyond the file", RpcHeader("BINARY", Channels(2, 2, 256, 256), "40") + good, "number of header records"},
      {"short data", RpcHeader("BINARY", Channels(2, 2, 256, 256)) + good.substr(0, good.size() - 100), "ends inside a group"},
      {"fewer frames than promised", RpcHeader("BINARY", Channels(2, 4, 256, 256)) + good, "promises 4 frames"},
      {"zero frame size", RpcHeader("BINARY", Channels(2, 2, 0, 256)) + good, "PTS_PER_FRAME=0"},
      {"odd frame size", RpcHeader("BINARY", Channels(2, 2, 100, 100)) + good, "PTS_PER_FRAME=100"},
      {"zero group size", RpcHeader("BINARY", Channels(2, 2, 256, 0)) + good, "PTS_PER_GROUP=0"},
      {"group below frame", RpcHeader("BINARY", Channels(2, 2, 512, 256)) + good, "PTS_PER_GROUP=256"},
      {"big-endian", RpcHeader("BINARY_IEEE_BIG_END", Channels(2, 2, 256, 256)) + good, "BIG_END"},
      {"ascii", RpcHeader("ASCII", Channels(2, 2, 256, 256)) + good, "ASCII"},
      {"floating point", RpcHeader("BINARY", Channels(2, 2, 256, 256, "FLOATING_POINT")) + good, "floating-point"},
      {"channel before CHANNELS", RpcHeader("BINARY", {{"DESC.CHAN_1", "a"}, {"CHANNELS", "1"}}) + good, "names a channel"},
      {"channel beyond CHANNELS", RpcHeader("BINARY", {{"CHANNELS", "1"}, {"SCALE.CHAN_2", "1"}}) + good, "names a channel"},
      {"scale no number", RpcHeader("BINARY", {{"CHANNELS", "1"}, {"SCALE.CHAN_1", "big"}}) + good, "not a number"},
      {"channel count huge", RpcHeader("BINARY", {{"CHANNELS", "100000000"}}) + good, "out of range"},
      {"channel count negative", RpcHeader("BINARY", {{"CHANNELS", "-3"}}) + good, "out of range"},
      {"channel count twice", RpcHeader("BINARY", Twice(Channels(4, 1, 256, 256), "0")) + good, "CHANNELS is given more than once"},
      {"channel count twice, the same", RpcHeader("BINARY", Twice(Channels(2, 2, 256, 256), "2")) + good, "more than once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRPCData d(Write(c.bytes, "bad.rsp"));
    try {
      d.ParseAll();
      // Notes the failure and goes on, so the remaining cases still run.
      ADD_FAILURE() << "read without error";
    } catch (const EQWError& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find("bad.rsp"), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.why), std::string::npos) << msg;
    }
    // Channels may already exist when the data fail, but they must be empty, even where a whole
    // group came before the fault.
    for (int i = 0; i < d.Channels.Count(); ++i) EXPECT_TRUE(d.Channels.GetItem(i)->SIYArray.empty());
  }
  // Construction does not open the file with an error; a missing file is reported by ParseHeader.
  TRPCData missing(dir.File("none.rsp"));
  EXPECT_THROW(missing.ParseHeader(), EQWError);
}

// A count of zero is accepted, unlike -3 above. The header gives no frame or group size, and the
// 1024 bytes behind it are left alone.
TEST_F(RpcFile, NoChannelsReadsNoData) {
  TRPCData d(Write(RpcHeader("BINARY", {{"CHANNELS", "0"}}) + std::string(1024, '\1')));
  ASSERT_NO_THROW(d.ParseAll());
  EXPECT_EQ(d.Channels.Count(), 0);
}

}  // namespace
}  // namespace qw
