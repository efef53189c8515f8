#pragma once
// Time-history files of the RPC III format (road-simulation and fatigue test
// rigs), read only: the header of keyword entries in 512-byte records, the
// channels with their units and scale factors, and the data section of
// 16-bit integer samples stored in groups of frames.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qw {

enum class TRPCFileFormat { Binary, ASCII };
enum class TRPCFileType { Time_History, Configuration, Matrix, Fatigue, Road_Surface, Spectral, Start };
enum class TRPCDataType { SHORT_INTEGER, FLOATING_POINT };
enum class TRPCTimeType { DRIVE, RESPONSE, MULT_DRIVE, MULT_RESP, CONFIG_DRIVE, CONFIG_RESP, PEAK_PICK };

// the unit conversions a channel may get on import
enum TConvSIType { NoConv, UserConv, LBFtoN, INCtoM, INLBtoNM, DEGtoRAD };
constexpr int32_t ConvSITypeCount = 6;

struct TConvSIRow {
  const char* SIUnit;
  int32_t Message;  // the description's message number
  double Multiplier;
};
// the row of a conversion (the global table)
const TConvSIRow& ConvSIRow(TConvSIType t);
// the description text of a conversion
std::string ConvSIDescription(TConvSIType t);

class TRPCChannel {
 public:
  TRPCChannel();
  double FDelta_t = 0;
  std::string FDescription;
  double FLowerLimit = -1.0;
  int32_t FMap = 0;
  int32_t FFirstChannel = 0;
  int32_t FNChannel = 0;
  double FScale = 1.0;
  std::string FUnitDescription;
  double FUpperLimit = 1.0;
  std::string FSIUnit;
  TConvSIType FConvSIType = NoConv;
  double FSIMultiplier = 1.0;
  std::string FSIComment;
  std::vector<int16_t> SIYArray;
  std::vector<double> FPYArray;

  // the conversion chosen from the unit text; an unknown unit keeps it
  void SetSIType();
  // the conversion with its SI unit, multiplier and description
  void SetConvSIType(TConvSIType t);
};

class TChannelList {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // the channel at Index (from 0); EListError outside
  TRPCChannel* GetItem(int32_t Index) const;
  TRPCChannel* Add();
  void Clear() { fItems.clear(); }

 private:
  std::vector<std::unique_ptr<TRPCChannel>> fItems;
};

class TRPCData {
 public:
  TRPCData() = default;
  explicit TRPCData(std::string FileName) : fFileName(std::move(FileName)) {}

  TRPCFileFormat RPCFileFormat = TRPCFileFormat::Binary;
  std::string fFileName;
  int32_t fBlockCount = 0;
  int32_t fRecordCount = 0;
  TRPCFileType fFileType = TRPCFileType::Time_History;
  std::string FDate;
  std::string FOperation;
  bool FByPassFilter = false;
  int32_t FChannelCount = 0;
  TRPCDataType FDataType = TRPCDataType::SHORT_INTEGER;
  double FDelta_T = 0;
  std::string FParentFile;
  int32_t FFrameCount = 2;
  bool FHalfFrames = false;
  int32_t FIntFullScale = 32752;
  int32_t FPartiotions = 1;
  int32_t FPTSPerFrame = 256;
  int32_t FPTSPerGroup = 1;
  int32_t FRepeats = 0;
  TRPCTimeType FTimeType = TRPCTimeType::DRIVE;
  int32_t FFramesInGroup = 0;
  bool FSIConversion = false;
  TChannelList Channels;

  // told the percentage read while the data section is read (0..50)
  std::function<void(int32_t Percent)> OnProgress;

  // the header's entries handed to ParseHeaderRecord; EQWError when the
  // file cannot be read or its header is broken
  void ParseHeader();
  // the header again, then the samples of every channel; on any error the
  // channels hold no samples and EQWError tells why
  void ParseAll();
  // one header entry
  void ParseHeaderRecord(const std::string& Keyword, const std::string& Value);
  // the 256 samples of one 512-byte record appended to channel Index
  void AddIntBlockToChannel(int32_t Index, const uint8_t* Record);

 private:
  void ReadHeader(const std::string& bytes);
  void ReadData(const std::string& bytes);
  TRPCChannel* ChannelOf(const std::string& Keyword, const char* Key);
  std::string fFormatText;
  bool fFramesGiven = false;
};

}  // namespace qw
