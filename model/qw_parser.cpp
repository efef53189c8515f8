/*
 * Splits a text held whole in memory into tokens, reading one ahead of the caller. Start settles
 * the encoding and scans the first token; each NextToken then sets FTokenPtr and FSourcePtr around
 * the next one. The conversion methods work on that slice, or on FStringValue for strings, so what
 * they return changes with the next token. TokenComponentIdent and HexToBinary scan on from
 * FSourcePtr themselves. Errors end in ErrorStr, which returns when the hook handled them, so the
 * code after an Error call must cope with going on.
 */
#include "model/qw_parser.h"

#include <istream>
#include <iterator>
#include <ostream>
#include <utility>

#include "foundation/messages.h"
#include "foundation/text_utils.h"

namespace qw {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// letters of the alphabets a model text is written in besides Latin
bool IsForeignLetter(uint32_t cp) {
  if (cp >= 0xC0 && cp <= 0x24F) return cp != 0xD7 && cp != 0xF7;  // Latin with accents
  return (cp >= 0x370 && cp <= 0x3FF) ||   // Greek
         (cp >= 0x400 && cp <= 0x52F) ||   // Cyrillic
         (cp >= 0x531 && cp <= 0x587) ||   // Armenian
         (cp >= 0x5D0 && cp <= 0x5EA) ||   // Hebrew
         (cp >= 0x620 && cp <= 0x64A) ||   // Arabic
         (cp >= 0x3040 && cp <= 0x30FF) || // kana
         (cp >= 0x4E00 && cp <= 0x9FFF) || // CJK
         (cp >= 0xAC00 && cp <= 0xD7A3);   // Hangul
}

}  // namespace

TQWParser::TQWParser(std::istream& Stream, TParserErrorEvent OnError) : FStream(&Stream), FOnError(std::move(OnError)) {
  FOrigin = static_cast<int64_t>(FStream->tellg());
  // tellg gives -1 for a stream that cannot tell its position; offsets then count from 0.
  if (FOrigin < 0) FOrigin = 0;
  // the rest of the stream, read in blocks
  std::string bytes;
  if (std::streambuf* buffer = FStream->rdbuf()) {
    char block[4096];
    // Reading through the buffer sets no end or fail flag on the stream itself.
    for (std::streamsize n; (n = buffer->sgetn(block, sizeof block)) > 0;) bytes.append(block, static_cast<size_t>(n));
  }
  Start(std::move(bytes));
}

TQWParser::TQWParser(std::string_view Text, TParserErrorEvent OnError) : FOnError(std::move(OnError)) {
  Start(std::string(Text));
}

void TQWParser::Start(std::string bytes) {
  size_t skip = 0;
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
    throw EParserError("ANSI or UTF8 encoding expected");
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    skip = 3;
    FEncoding = TParserEncoding::UTF8;
  } else {
    // Without a mark the bytes decide: plain ASCII counts as UTF-8, and one invalid sequence makes
    // the whole text single-byte.
    FEncoding = IsValidUtf8(bytes) ? TParserEncoding::UTF8 : TParserEncoding::Ansi;
  }
  // Keeps SourcePos in stream terms after the mark is erased: a stream taken at 10 with a mark has
  // origin 13, so a token at buffer offset 4 is at 17.
  FOrigin += static_cast<int64_t>(skip);
  if (skip > 0) bytes.erase(0, skip);
  FBuffer = std::move(bytes);
  // the text ends at its first NUL, as the end marker would
  size_t nul = FBuffer.find('\0');
  FSourceEnd = nul == std::string::npos ? FBuffer.size() : nul;
  FBuffer.resize(FSourceEnd);
  // The scan loops can look past the last character without a bounds test: the NUL is no letter,
  // digit or quote, so they stop there.
  FBuffer.push_back('\0');
  NextToken();
}

TQWParser::~TQWParser() {
  if (!FStream) return;
  try {
    // seekg fails on a stream whose fail flag is set, so the flags go first. The target is the
    // start of the current token, so a token looked at but not used can be read again.
    FStream->clear();
    FStream->seekg(SourcePos());
  } catch (...) {
    // a destructor must not throw: the fault is logged
    LogCaughtException("parser: giving the stream back at its position");
  }
}

void TQWParser::SkipBlanks() {
  while (FSourcePtr < FSourceEnd) {
    unsigned char c = static_cast<unsigned char>(FBuffer[FSourcePtr]);
    if (c > ' ') return;
    // Lines are counted only here, which is enough because no token reaches over a line end.
    if (c == '\n') ++FSourceLine;
    ++FSourcePtr;
  }
}

size_t TQWParser::ForeignLetterLength(size_t i) const {
  if (FEncoding != TParserEncoding::UTF8) return 0;
  auto b = [this](size_t k) { return static_cast<unsigned char>(At(k)); };
  uint32_t cp;
  size_t n;
  unsigned char c = b(i);
  // The lead byte gives the length and the top bits, each following byte six more: C3 A9 gives (3
  // << 6) | 0x29 = 0xE9, an accented letter of length 2. A sequence cut off by the end of the text
  // fails the continuation test and gives 0.
  if ((c & 0xE0) == 0xC0) {
    cp = c & 0x1F;
    n = 2;
  } else if ((c & 0xF0) == 0xE0) {
    cp = c & 0x0F;
    n = 3;
  } else if ((c & 0xF8) == 0xF0) {
    cp = c & 0x07;
    n = 4;
  } else {
    return 0;
  }
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  return IsForeignLetter(cp) ? n : 0;
}

std::string TQWParser::Decode(const std::string& bytes) const {
  return FEncoding == TParserEncoding::Ansi ? Cp1251ToUtf8(bytes) : bytes;
}

char TQWParser::NextToken() {
  SkipBlanks();
  size_t p = FSourcePtr;
  FTokenPtr = p;
  FFloatType = 0;
  char result;
  const char c = At(p);
  auto symbolChar = [&](size_t i) -> size_t {
    char ch = At(i);
    if (IsAsciiLetter(ch) || IsDigit(ch) || ch == '_') return 1;
    return ForeignLetterLength(i);
  };
  if (p >= FSourceEnd) {
    // FSourcePtr stays at the end, so further calls give toEOF again.
    result = toEOF;
  } else if (IsAsciiLetter(c) || c == '_' || ForeignLetterLength(p) > 0) {
    // a symbol
    size_t n;
    while (p < FSourceEnd && (n = symbolChar(p)) > 0) p += n;
    result = toSymbol;
  } else if (c == '\'' || c == '#') {
    // quoted parts and character codes, with nothing between them
    FStringValue.clear();
    bool wide = false;
    for (;;) {
      char ch = At(p);
      if (ch == '#' && p < FSourceEnd) {
        ++p;
        uint32_t code = 0;
        while (IsDigit(At(p))) {
          // Stops adding once the code is out of range, so a long run of digits cannot overflow,
          // while the digits are still consumed.
          if (code <= 0x10FFFF) code = code * 10 + static_cast<uint32_t>(At(p) - '0');
          ++p;
        }
        if (code > 0x10FFFF) {
          FSourcePtr = p;
          Error("Invalid string constant");
          code = 0xFFFD;
        }
        if (code > 127) wide = true;
        AppendUtf8(FStringValue, code);
      } else if (ch == '\'' && p < FSourceEnd) {
        ++p;
        // UTF-8 text goes straight into the value; single-byte text is decoded per part
        const bool decode = FEncoding == TParserEncoding::Ansi;
        // Character codes are already UTF-8 in FStringValue, so only the quoted bytes may pass
        // through Decode; converting the whole value would change the codes a second time.
        std::string part;
        std::string& into = decode ? part : FStringValue;
        for (;;) {
          // the run up to the next quote or line end, at once
          size_t run = p;
          while (run < FSourceEnd) {
            const char r = FBuffer[run];
            if (r == '\'' || r == '\r' || r == '\n') break;
            if (static_cast<unsigned char>(r) > 127) wide = true;
            ++run;
          }
          into.append(FBuffer, p, run - p);
          p = run;
          char q = At(p);
          if (p >= FSourceEnd || q == '\r' || q == '\n') {
            FSourcePtr = p;
            Error("Invalid string constant");
            // With a handled error the token keeps what was read up to the line end.
            break;
          }
          if (q == '\'') {
            ++p;
            // A doubled quote stands for one: 'a''b' gives a'b. After a single quote the outer
            // loop looks for a part that follows directly, so 'a'#66 gives aB.
            if (At(p) != '\'') break;
          }
          if (static_cast<unsigned char>(q) > 127) wide = true;
          into += q;
          ++p;
        }
        if (decode) FStringValue += Decode(part);
      } else {
        break;
      }
    }
    result = wide ? toWString : toString;
  } else if (c == '$') {
    ++p;
    while (IsHexDigit(At(p))) ++p;
    result = toInteger;
  } else if (c == '-' || IsDigit(c)) {
    ++p;
    while (IsDigit(At(p))) ++p;
    result = toInteger;
    // Takes signs anywhere, so 1.5e-3 is one token, but so is 3-1 written without blanks; whether
    // the text is a number shows only in TokenFloat.
    while (IsDigit(At(p)) || At(p) == '.' || At(p) == 'e' || At(p) == 'E' || At(p) == '+' || At(p) == '-') {
      ++p;
      result = toFloat;
    }
    const char t = At(p);
    if (t == 'c' || t == 'C' || t == 'd' || t == 'D' || t == 's' || t == 'S' || t == 'f' || t == 'F') {
      result = toFloat;
      FFloatType = t;
      ++p;
    }
  } else {
    // Cannot be mistaken for one of the kinds 0 to 5, since SkipBlanks has passed over the
    // characters with those codes.
    result = c;
    ++p;
  }
  FSourcePtr = p;
  FToken = result;
  return result;
}

std::string TQWParser::TokenString() const {
  if (FToken == toString || FToken == toWString) return FStringValue;
  if (FTokenPtr >= FSourcePtr) return {};
  return Decode(FBuffer.substr(FTokenPtr, FSourcePtr - FTokenPtr));
}

std::string TQWParser::TokenWideString() const { return TokenString(); }

int64_t TQWParser::TokenInt() const {
  const std::string s = TokenString();
  int64_t v = 0;
  bool ok = !s.empty();
  if (ok && s[0] == '$') {
    // At most 16 digits after the "$", which fill all 64 bits: $FFFFFFFFFFFFFFFF gives -1.
    ok = s.size() > 1 && s.size() <= 17;
    uint64_t u = 0;
    for (size_t i = 1; ok && i < s.size(); ++i) {
      if (!IsHexDigit(s[i])) ok = false;
      else u = (u << 4) | static_cast<uint64_t>(HexValue(s[i]));
    }
    v = static_cast<int64_t>(u);
  } else if (ok) {
    size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    ok = i < s.size();
    uint64_t u = 0;
    for (; ok && i < s.size(); ++i) {
      // Tests before multiplying that u * 10 + digit stays within 2^63. With u =
      // 922337203685477580 a digit 8 passes and a 9 is refused; the value 2^63 itself is then
      // accepted only with a minus sign.
      if (!IsDigit(s[i]) || u > (UINT64_C(9223372036854775808) - static_cast<uint64_t>(s[i] - '0')) / 10) ok = false;
      else u = u * 10 + static_cast<uint64_t>(s[i] - '0');
    }
    if (ok && s[0] == '-') v = u == UINT64_C(9223372036854775808) ? INT64_MIN : -static_cast<int64_t>(u);
    else if (ok && u > static_cast<uint64_t>(INT64_MAX)) ok = false;
    else v = static_cast<int64_t>(u);
  }
  if (!ok) throw EParserError("'" + s + "' is not a valid integer value");
  return v;
}

double TQWParser::TokenFloat() const {
  std::string s = TokenString();
  // NextToken left the type letter in the slice: 12s converts as 12.
  if (FFloatType != 0 && !s.empty()) s.pop_back();
  double v = 0;
  if (!TryStrToFloat(s, v)) throw EParserError("'" + s + "' is not a valid floating point value");
  return v;
}

bool TQWParser::TokenSymbolIs(const std::string& Text) const {
  return FToken == toSymbol && SameText(Text, TokenString());
}

std::string TQWParser::TokenComponentIdent() {
  CheckToken(toSymbol);
  size_t p = FSourcePtr;
  while (At(p) == '.') {
    ++p;
    if (!(IsAsciiLetter(At(p)) || At(p) == '_' || ForeignLetterLength(p) > 0)) {
      FSourcePtr = p;
      Error("Identifier expected");
      return TokenString();
    }
    while (p < FSourceEnd) {
      size_t n = IsAsciiLetter(At(p)) || IsDigit(At(p)) || At(p) == '_' ? 1 : ForeignLetterLength(p);
      if (n == 0) break;
      p += n;
    }
  }
  // Moving the end of the slice makes TokenString return the whole dotted name, and the next token
  // starts after it.
  FSourcePtr = p;
  return TokenString();
}

void TQWParser::CheckToken(char T) {
  // The kinds must match exactly: a string with a character above 127 is toWString and does not
  // pass as toString.
  if (FToken == T) return;
  switch (T) {
    case toSymbol: Error("Identifier expected"); break;
    case toString:
    case toWString: Error("String expected"); break;
    case toInteger:
    case toFloat: Error("Number expected"); break;
    default: ErrorFmt("''%s'' expected", std::string(1, T)); break;
  }
}

void TQWParser::CheckTokenSymbol(const std::string& Text) {
  if (!TokenSymbolIs(Text)) ErrorFmt("%s expected", Text);
}

// Reads from just behind the current token, so that token should be the opening brace. From {0A
// ff} it writes the bytes 10 and 255, and the closing brace becomes the current token.
void TQWParser::HexToBinary(std::ostream& Stream) {
  SkipBlanks();
  while (At(FSourcePtr) != '}') {
    size_t count = 0;
    while (IsHexDigit(At(FSourcePtr)) && IsHexDigit(At(FSourcePtr + 1))) {
      Stream.put(static_cast<char>(HexValue(At(FSourcePtr)) * 16 + HexValue(At(FSourcePtr + 1))));
      FSourcePtr += 2;
      ++count;
    }
    // No pair at this place means a stray character, a single digit or the end of the text;
    // without this exit the loop would never end.
    if (count == 0) {
      Error("Invalid binary value");
      return;  // handled by the hook: nothing more can be read
    }
    SkipBlanks();
  }
  NextToken();
}

int64_t TQWParser::SourcePos() const { return FOrigin + static_cast<int64_t>(FTokenPtr); }

void TQWParser::Error(const std::string& Text) { ErrorStr(Text); }

void TQWParser::ErrorFmt(const std::string& Format, const std::string& Arg) {
  std::string s = Format;
  size_t p = s.find("%s");
  if (p != std::string::npos) s.replace(p, 2, Arg);
  ErrorStr(s);
}

void TQWParser::ErrorStr(const std::string& Text) {
  bool handled = false;
  // The hook can already be called while the constructor reads the first token.
  if (FOnError) FOnError(*this, Text, handled);
  if (!handled) throw EParserError(Text + " on line " + IntToStr(FSourceLine));
}

}  // namespace qw
