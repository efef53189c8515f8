#pragma once
// Token scanner of small embedded texts (quoted point lists, curve texts):
// symbols, numbers with an optional type letter, quoted strings with
// character codes, hexadecimal integers and single characters. It reads the
// whole stream at once and gives the unread rest back when it goes.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "foundation/qw_exception.h"

namespace qw {

class TQWParser;

// the scanner's error: "<message> on line <n>"
class EParserError : public EQWError {
 public:
  using EQWError::EQWError;
};

// error hook: (parser, message, handled); a handled error is not raised
using TParserErrorEvent = std::function<void(TQWParser& Parser, const std::string& Message, bool& Handled)>;

// token kinds; any other value is the code of a single-character token
constexpr char toEOF = 0;
constexpr char toSymbol = 1;
constexpr char toString = 2;
constexpr char toInteger = 3;
constexpr char toFloat = 4;
constexpr char toWString = 5;

enum class TParserEncoding { Ansi, UTF8 };

class TQWParser {
 public:
  // Create(stream, onError): reads the stream from its position to its end;
  // a UTF-8 byte-order mark is skipped, text that is not valid UTF-8 is
  // single-byte (Windows-1251); a UTF-16 mark is refused ("ANSI or UTF8
  // encoding expected"). Reads the first token.
  explicit TQWParser(std::istream& Stream, TParserErrorEvent OnError = nullptr);
  // the same over a text in memory (no stream to seek back)
  explicit TQWParser(std::string_view Text, TParserErrorEvent OnError = nullptr);
  // seeks the stream back to the start of the current token
  ~TQWParser();
  TQWParser(const TQWParser&) = delete;
  TQWParser& operator=(const TQWParser&) = delete;

  // reads the next token; its kind
  char NextToken();
  char Token() const { return FToken; }
  // the token's text; for a string token its unquoted value (UTF-8)
  std::string TokenString() const;
  // the value of a string token (toString, toWString) without a copy; valid up to the next token
  const std::string& StringTokenValue() const { return FStringValue; }
  std::string TokenWideString() const;
  // the token as a 64-bit integer ("$" hexadecimal too); EParserError when it is none
  int64_t TokenInt() const;
  // the token without its type letter as a Double ("." separator)
  double TokenFloat() const;
  // the type letter of a float token (as written), or 0
  char FloatType() const { return FFloatType; }
  // a symbol equal to Text, letter case ignored
  bool TokenSymbolIs(const std::string& Text) const;
  // a symbol and the ".name" parts that follow it, whole
  std::string TokenComponentIdent();

  // errors when the current token is not of that kind or symbol
  void CheckToken(char T);
  void CheckTokenSymbol(const std::string& Text);
  // hexadecimal byte pairs up to a "}" into Stream
  void HexToBinary(std::ostream& Stream);

  // stream position of the current token
  int64_t SourcePos() const;
  int32_t SourceLine() const { return FSourceLine; }
  TParserEncoding Encoding() const { return FEncoding; }

  // report a scanning error (through the hook, else raised)
  void Error(const std::string& Text);
  void ErrorFmt(const std::string& Format, const std::string& Arg);
  void ErrorStr(const std::string& Text);

 private:
  std::istream* FStream = nullptr;  // null for a text in memory
  int64_t FOrigin = 0;       // stream position of the buffer's first byte
  std::string FBuffer;       // the text, a NUL after its end
  size_t FSourcePtr = 0;     // scan position
  size_t FSourceEnd = 0;     // end of the text
  size_t FTokenPtr = 0;      // start of the current token
  int32_t FSourceLine = 1;
  char FToken = toEOF;
  char FFloatType = 0;
  std::string FStringValue;  // the value of a string token (UTF-8)
  TParserErrorEvent FOnError;
  TParserEncoding FEncoding = TParserEncoding::UTF8;

  char At(size_t i) const { return i < FBuffer.size() ? FBuffer[i] : '\0'; }
  void SkipBlanks();
  // a letter of another alphabet at i (UTF-8 text): its byte length, else 0
  size_t ForeignLetterLength(size_t i) const;
  std::string Decode(const std::string& bytes) const;
  // takes the text (after a byte-order mark check) and reads the first token
  void Start(std::string bytes);
};

}  // namespace qw
