/*
 * Reads a time-history file whole into memory, decodes its header entries into fields and shares
 * the 16-bit samples out among the channels. ParseAll runs ReadHeader and then ReadData over the
 * same bytes, while ParseHeader stops after the header. ReadHeader cuts the records into entries
 * and hands them to ParseHeaderRecord, where the CHANNELS entry creates the channels that later
 * entries fill. ReadData depends on what the header left behind: the block count tells where the
 * samples start, and the frame and group sizes tell how they are laid out. Problems with the file
 * surface as EQWError with a numbered message text.
 */
#include "results/rpc_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "platform/files.h"

namespace qw {

namespace {

// One record holds 512 / 128 = 4 entries of a 32-byte key and a 96-byte value; in the data section
// it holds 256 samples of 2 bytes.
constexpr size_t kRpcRecord = 512;
constexpr size_t kRpcEntry = 128;
constexpr size_t kRpcKeyField = 32;
// more channels than any rig records; a larger count is a broken header
constexpr int32_t kRpcMaxChannels = 4096;

// The rows stand in the order of TConvSIType, because ConvSIRow uses the enum value as the index.
// A new conversion needs its row at the matching place and a larger ConvSITypeCount. Example: a
// length of 10 in becomes 10 * 0.0254 = 0.254 m.
const TConvSIRow kConvRows[ConvSITypeCount] = {
    {"", 1474, 1.0},      {"*", 1475, 1.0},      {"N", 1476, 4.448222},
    {"m", 1477, 0.0254}, {"Nm", 1478, 0.11298}, {"rad", 1479, 0.017453292519943295},
};

// message Id with its "%s" places filled in order
std::string RpcText(int32_t Id, std::initializer_list<std::string> args) {
  std::string t = GetResText(Id);
  for (const std::string& a : args) {
    const size_t at = t.find("%s");
    // Arguments beyond the places in the text are dropped; places beyond the arguments stay as
    // "%s".
    if (at == std::string::npos) break;
    t.replace(at, 2, a);
  }
  return t;
}

[[noreturn]] void RpcFail(const std::string& file, const std::string& why) {
  throw EQWError(RpcText(5300, {file, why}));
}

// a text field: up to its first zero byte or its end, blanks trimmed
std::string RpcField(const char* p, size_t n) {
  // The length limit matters: a key that fills its 32 bytes has no closing zero, and its value
  // follows directly.
  size_t len = 0;
  while (len < n && p[len] != '\0') ++len;
  return Trim(std::string_view(p, len));
}

int32_t RpcInt(const std::string& keyword, const std::string& value) {
  int v = 0;
  // The message names only the keyword and the raw value; ReadHeader catches it and adds the file
  // name.
  if (!TryStrToInt(Trim(value), v)) throw EQWError(RpcText(5301, {keyword, value}));
  return v;
}

double RpcNumber(const std::string& keyword, const std::string& value) {
  double v = 0;
  if (!TryStrToFloat(Trim(value), v)) throw EQWError(RpcText(5301, {keyword, value}));
  return v;
}

}  // namespace

const TConvSIRow& ConvSIRow(TConvSIType t) {
  const int i = static_cast<int>(t);
  // An index outside the table falls back to row 0, NoConv, so the returned reference is valid for
  // any t.
  return kConvRows[i >= 0 && i < ConvSITypeCount ? i : 0];
}

std::string ConvSIDescription(TConvSIType t) { return GetResText(ConvSIRow(t).Message); }

TRPCChannel::TRPCChannel() : FSIComment(ConvSIDescription(NoConv)) {}

void TRPCChannel::SetConvSIType(TConvSIType t) {
  FConvSIType = t;
  const TConvSIRow& row = ConvSIRow(t);
  FSIMultiplier = row.Multiplier;
  FSIUnit = row.SIUnit;
  FSIComment = GetResText(row.Message);
}

void TRPCChannel::SetSIType() {
  // Trimming and lower case let " LBF " match "lbf".
  const std::string u = LowerCase(Trim(FUnitDescription));
  auto any = [&u](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (u == n) return true;
    return false;
  };
  // each test in turn: the last match wins
  TConvSIType t = FConvSIType;
  if (any({"lbf", "lbs", "lbf.", "lbs.", "pound-force"})) t = LBFtoN;
  if (any({"inch", "inches", "in", "in.", "ins.", "ins"})) t = INCtoM;
  if (any({"lbs-in", "lbf-in", "in.-lb", "ins.-lb", "inch-pounds", "pounds-inch"})) t = INLBtoNM;
  if (any({"deg.", "degrees"})) t = DEGtoRAD;
  // Nothing is written when the conversion stays the same, so a multiplier or comment set by hand
  // for it survives.
  if (t != FConvSIType) SetConvSIType(t);
}

TRPCChannel* TChannelList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  return fItems[static_cast<size_t>(Index)].get();
}

TRPCChannel* TChannelList::Add() {
  // Each channel is its own heap object, so pointers handed out earlier stay good when the vector
  // grows; Clear ends them.
  fItems.push_back(std::make_unique<TRPCChannel>());
  return fItems.back().get();
}

TRPCChannel* TRPCData::ChannelOf(const std::string& Keyword, const char* Key) {
  // the channel number is the integer after the "_" behind the key
  const size_t at = Keyword.find(Key);
  // The search starts at the "CHAN" that closes the key, to pass over underscores inside it. In
  // "LOWER_LIMIT.CHAN_2" the key is 16 long, so it starts at 16 - 4 = 12 and finds the "_" at 16,
  // leaving "2"; from the start it would stop at the "_" of "LOWER_LIMIT".
  const size_t us = Keyword.find('_', at + std::strlen(Key) - 4);
  int n = 0;
  if (us == std::string::npos || !TryStrToInt(Keyword.substr(us + 1), n))
    throw EQWError(RpcText(5301, {Keyword, Keyword}));
  // Channel numbers count from 1. Before CHANNELS has been read the count is 0, so an entry for a
  // channel fails here.
  if (n < 1 || n > FChannelCount || n > Channels.Count()) throw EQWError(RpcText(5302, {Keyword}));
  return Channels.GetItem(n - 1);
}

// General keywords must match exactly, while those of a channel are searched for inside the
// keyword, since a number follows them. Unknown keywords are passed over, and an unknown word as
// the value of an enum field leaves that field as it was.
void TRPCData::ParseHeaderRecord(const std::string& Keyword, const std::string& Value) {
  const std::string& k = Keyword;
  const std::string& v = Value;
  auto has = [&k](const char* s) { return k.find(s) != std::string::npos; };
  if (k == "FORMAT") {
    // The raw text is kept as well, because ReadData looks in it for "BIG_END", which
    // RPCFileFormat cannot express.
    fFormatText = v;
    if (v == "BINARY") RPCFileFormat = TRPCFileFormat::Binary;
    else if (v == "ASCII") RPCFileFormat = TRPCFileFormat::ASCII;
  } else if (k == "NUM_PARAMS") {
    fRecordCount = RpcInt(k, v);
  } else if (k == "FILE_TYPE") {
    // The names follow the order of TRPCFileType, as the index is cast to it.
    static const char* names[] = {"TIME_HISTORY", "CONFIGURATION", "MATRIX", "FATIGUE", "ROAD_SURFACE", "SPECTRAL", "START"};
    for (int i = 0; i < 7; ++i)
      if (v == names[i]) fFileType = static_cast<TRPCFileType>(i);
  } else if (k == "DATE") {
    FDate = v;
  } else if (k == "OPERATION") {
    FOperation = v;
  } else if (k == "BYPASS_FILTER") {
    FByPassFilter = RpcInt(k, v) != 0;
  } else if (k == "CHANNELS") {
    const int32_t n = RpcInt(k, v);
    // Checked before the loop below, which would otherwise create as many channels as a broken
    // header asks for.
    if (n < 0 || n > kRpcMaxChannels) throw EQWError(RpcText(5303, {v}));
    FChannelCount = n;
    while (Channels.Count() < FChannelCount) {
      TRPCChannel* c = Channels.Add();
      // Covers a DELTA_T that came before CHANNELS; the DELTA_T branch covers the other order.
      if (FDelta_T > 0) c->FDelta_t = FDelta_T;
    }
  } else if (k == "DATA_TYPE") {
    if (v == "SHORT_INTEGER") FDataType = TRPCDataType::SHORT_INTEGER;
    else if (v == "FLOATING_POINT") FDataType = TRPCDataType::FLOATING_POINT;
  } else if (k == "DELTA_T") {
    FDelta_T = RpcNumber(k, v);
    for (int32_t i = 0; i < FChannelCount && i < Channels.Count(); ++i) Channels.GetItem(i)->FDelta_t = FDelta_T;
  } else if (has("PARENT")) {
    FParentFile = v;
  } else if (k == "FRAMES") {
    FFrameCount = RpcInt(k, v);
    // Tells a count stated by the file from the default of 2, which ReadData must not take as a
    // promise.
    fFramesGiven = true;
  } else if (k == "HALF_FRAMES") {
    FHalfFrames = RpcInt(k, v) != 0;
  } else if (k == "INT_FULL_SCALE") {
    FIntFullScale = RpcInt(k, v);
  } else if (k == "PARTITIONS") {
    FPartiotions = RpcInt(k, v);
  } else if (k == "PTS_PER_FRAME") {
    FPTSPerFrame = RpcInt(k, v);
  } else if (k == "PTS_PER_GROUP") {
    FPTSPerGroup = RpcInt(k, v);
  } else if (k == "REPEATS") {
    FRepeats = RpcInt(k, v);
  } else if (k == "TIME_TYPE") {
    // In the order of TRPCTimeType, for the same cast.
    static const char* names[] = {"DRIVE", "RESPONSE", "MULT_DRIVE", "MULT_RESP", "CONFIG_DRIVE", "CONFIG_RESP", "PEAK_PICK"};
    for (int i = 0; i < 7; ++i)
      if (v == names[i]) FTimeType = static_cast<TRPCTimeType>(i);
  } else if (has("DESC.CHAN")) {
    ChannelOf(k, "DESC.CHAN")->FDescription = v;
  } else if (has("LOWER_LIMIT.CHAN")) {
    ChannelOf(k, "LOWER_LIMIT.CHAN")->FLowerLimit = RpcNumber(k, v);
  } else if (has("MAP.CHAN")) {
    ChannelOf(k, "MAP.CHAN")->FMap = RpcInt(k, v);
  } else if (has("PART.CHAN")) {
    ChannelOf(k, "PART.CHAN")->FFirstChannel = RpcInt(k, v);
  } else if (has("PART.NCHAN")) {
    ChannelOf(k, "PART.NCHAN")->FNChannel = RpcInt(k, v);
  } else if (has("SCALE.CHAN")) {
    ChannelOf(k, "SCALE.CHAN")->FScale = RpcNumber(k, v);
  } else if (has("UNITS.CHAN")) {
    ChannelOf(k, "UNITS.CHAN")->FUnitDescription = v;
  } else if (has("UPPER_LIMIT.CHAN")) {
    ChannelOf(k, "UPPER_LIMIT.CHAN")->FUpperLimit = RpcNumber(k, v);
  }
}

void TRPCData::ReadHeader(const std::string& bytes) {
  if (bytes.size() < kRpcRecord) RpcFail(fFileName, GetResText(5304));
  // record 1, entry 2: the number of header records, whatever its keyword
  const std::string blocks = RpcField(bytes.data() + kRpcEntry + kRpcKeyField, kRpcEntry - kRpcKeyField);
  int n = 0;
  // The count may not exceed the whole records present: 5120 bytes allow at most 10. This keeps
  // the entry loop below inside the buffer and the data start in ReadData at or before its end.
  if (!TryStrToInt(blocks, n) || n < 1 || static_cast<size_t>(n) > bytes.size() / kRpcRecord)
    RpcFail(fFileName, RpcText(5305, {blocks}));
  fBlockCount = n;
  try {
    // the channel count is given once: a second one would leave channels without data
    bool channelsGiven = false;
    for (size_t r = 0; r < static_cast<size_t>(fBlockCount); ++r)
      for (size_t e = 0; e < kRpcRecord / kRpcEntry; ++e) {
        // This entry is the block count, already read above.
        if (r == 0 && e == 1) continue;
        const char* p = bytes.data() + r * kRpcRecord + e * kRpcEntry;
        const std::string key = RpcField(p, kRpcKeyField);
        // Unused places in a record have an empty key.
        if (key.empty()) continue;
        if (key == "CHANNELS") {
          if (channelsGiven) throw EQWError(RpcText(5312, {key}));
          channelsGiven = true;
        }
        ParseHeaderRecord(key, RpcField(p + kRpcKeyField, kRpcEntry - kRpcKeyField));
      }
  } catch (const EQWError& e) {
    // Adds the file name, which the parsing functions do not know.
    RpcFail(fFileName, e.what());
  }
}

void TRPCData::ParseHeader() {
  std::string bytes;
  if (!platform::ReadWholeFile(fFileName, bytes)) RpcFail(fFileName, GetResText(5306));
  ReadHeader(bytes);
}

void TRPCData::AddIntBlockToChannel(int32_t Index, const uint8_t* Record) {
  // Samples are appended, so the records of a channel must come in time order. Record must point
  // to 512 readable bytes.
  std::vector<int16_t>& a = Channels.GetItem(Index)->SIYArray;
  a.reserve(a.size() + kRpcRecord / 2);
  // Low byte first, then read as signed: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives -1.
  for (size_t i = 0; i < kRpcRecord; i += 2)
    a.push_back(static_cast<int16_t>(static_cast<uint16_t>(Record[i] | (Record[i + 1] << 8))));
}

void TRPCData::ReadData(const std::string& bytes) {
  // only little-endian 16-bit integers are read
  if (FDataType != TRPCDataType::SHORT_INTEGER) RpcFail(fFileName, GetResText(5307));
  if (RPCFileFormat == TRPCFileFormat::ASCII || fFormatText.find("BIG_END") != std::string::npos)
    RpcFail(fFileName, RpcText(5308, {fFormatText}));
  const int32_t channels = std::min(FChannelCount, Channels.Count());
  // Without channels there is nothing to read, and groupBytes would be 0 as a divisor below.
  if (channels == 0) return;
  // a group must read whole records, so that every pass advances
  if (FPTSPerFrame <= 0 || FPTSPerFrame % 256 != 0) RpcFail(fFileName, RpcText(5309, {"PTS_PER_FRAME", IntToStr(FPTSPerFrame)}));
  // The default group size of 1 does not pass, so a file with channels has to state PTS_PER_GROUP.
  if (FPTSPerGroup <= 0 || FPTSPerGroup % FPTSPerFrame != 0)
    RpcFail(fFileName, RpcText(5309, {"PTS_PER_GROUP", IntToStr(FPTSPerGroup)}));
  if (fFramesGiven && FFrameCount < 0) RpcFail(fFileName, RpcText(5309, {"FRAMES", IntToStr(FFrameCount)}));
  FFramesInGroup = FPTSPerGroup / FPTSPerFrame;
  const size_t recordsPerFrame = static_cast<size_t>(FPTSPerFrame) / 256;
  // Example: 2 channels with 1024 points per frame and 2048 per group give 2 frames per group and
  // 4 records per frame, so a group takes 2 * 2 * 4 * 512 = 8192 bytes.
  const size_t groupBytes = static_cast<size_t>(channels) * static_cast<size_t>(FFramesInGroup) * recordsPerFrame * kRpcRecord;
  size_t pos = static_cast<size_t>(fBlockCount) * kRpcRecord;
  const size_t size = bytes.size();
  const size_t dataBytes = size - pos;
  // Only whole groups are accepted, which lets the read loop below end exactly at size.
  if (dataBytes % groupBytes != 0) RpcFail(fFileName, RpcText(5310, {IntToStr(static_cast<long long>(dataBytes % groupBytes))}));
  // the frames the header promises must be there; the rest of the last
  // group is padding
  if (fFramesGiven) {
    const size_t groups = dataBytes / groupBytes;
    // Rounded up: 5 frames at 2 per group need (5 + 2 - 1) / 2 = 3 groups.
    const size_t needed = (static_cast<size_t>(FFrameCount) + static_cast<size_t>(FFramesInGroup) - 1) / static_cast<size_t>(FFramesInGroup);
    if (groups < needed) RpcFail(fFileName, RpcText(5311, {IntToStr(FFrameCount), IntToStr(static_cast<long long>(groups * static_cast<size_t>(FFramesInGroup)))}));
  }
  for (int32_t c = 0; c < channels; ++c)
    Channels.GetItem(c)->SIYArray.reserve(dataBytes / static_cast<size_t>(channels) / 2);
  // Within a group all records of the first channel come first, then all of the second, and so on;
  // the samples are not interleaved.
  while (pos < size) {
    for (int32_t c = 0; c < channels; ++c) {
      for (size_t r = 0; r < static_cast<size_t>(FFramesInGroup) * recordsPerFrame; ++r) {
        AddIntBlockToChannel(c, reinterpret_cast<const uint8_t*>(bytes.data() + pos));
        pos += kRpcRecord;
      }
      // pos counts the header too, so the figure does not start from 0; it ends at 50.
      if (OnProgress) OnProgress(static_cast<int32_t>(std::nearbyint(static_cast<double>(pos) / static_cast<double>(size) * 50)));
    }
  }
  if (fFramesGiven) {
    // Cuts the padding frames: 5 promised frames of 1024 points keep 5120 of the 6144 samples that
    // 3 groups of 2 frames brought. Without a FRAMES entry everything read stays.
    const size_t samples = static_cast<size_t>(FFrameCount) * static_cast<size_t>(FPTSPerFrame);
    for (int32_t c = 0; c < channels; ++c) {
      std::vector<int16_t>& a = Channels.GetItem(c)->SIYArray;
      if (a.size() > samples) a.resize(samples);
    }
  }
}

void TRPCData::ParseAll() {
  std::string bytes;
  if (!platform::ReadWholeFile(fFileName, bytes)) RpcFail(fFileName, GetResText(5306));
  // Needed before a second reading, since AddIntBlockToChannel appends to what is there.
  for (int32_t c = 0; c < Channels.Count(); ++c) Channels.GetItem(c)->SIYArray.clear();
  try {
    ReadHeader(bytes);
    ReadData(bytes);
  } catch (...) {
    // nothing half-read stays
    for (int32_t c = 0; c < Channels.Count(); ++c) {
      Channels.GetItem(c)->SIYArray.clear();
      // clear() alone keeps the capacity, which ReadData may have reserved for the whole data
      // section.
      Channels.GetItem(c)->SIYArray.shrink_to_fit();
    }
    throw;
  }
}

}  // namespace qw
