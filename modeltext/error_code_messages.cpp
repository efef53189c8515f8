/*
 * Maps numeric error codes to message numbers, puts a name into the message text and shows the
 * result in a dialog. ShowErrorByCode runs that chain: table lookup, GetResText, FormatOneString,
 * then the dialog chosen by Kind. FormatTwoStrings is separate from the chain and fills texts that
 * take two names.
 */
#include "modeltext/error_code_messages.h"

#include "foundation/messages.h"

namespace qw {

namespace {

struct TCodeMessage {
  int32_t Code, Message;
};

// The codes are not in order (218 stands before 210), so the lookup scans from the front and the
// first match wins. Codes may share a message, as 4 and 58 do.
const TCodeMessage kCodeMessages[] = {
    {1, 189},      {4, 392},      {18, 371},   {19, 369},   {20, 399},   {22, 415},   {39, 388},
    {40, 389},     {41, 378},     {43, 396},   {45, 380},   {46, 370},   {47, 284},   {48, 398},
    {53, 400},     {54, 372},     {55, 373},   {56, 379},   {58, 392},   {59, 393},   {60, 394},
    {61, 395},     {100, 381},    {101, 382},  {102, 383},  {160, 390},  {161, 391},  {162, 277},
    {163, 377},    {164, 376},    {165, 285},  {166, 375},  {167, 462},  {168, 1402}, {201, 360}, {218, 574},
    {210, 275},    {211, 276},    {213, 657},  {214, 658},
    {202, 361},    {203, 362},    {204, 363},  {205, 361},  {206, 364},  {220, 220},  {221, 221},
    {222, 222},    {700, 110317}, {999, 384},  {1000, 816}, {1001, 354}, {1002, 355}, {1003, 356},
    {1004, 357},   {1005, 812},   {1006, 1457}, {2001, 60036},
};

constexpr int32_t kUnknownCodeMessage = 387;

}  // namespace

int32_t ErrorCodeMessageNumber(int32_t Code) {
  for (const auto& e : kCodeMessages)
    if (e.Code == Code) return e.Message;
  return kUnknownCodeMessage;
}

std::string FormatTwoStrings(const std::string& Text, const std::string& A, const std::string& B) {
  std::string r = Text;
  size_t p = r.find("%s");
  if (p == std::string::npos) return r;
  r.replace(p, 2, A);
  // Resuming after A keeps its text out of the search: "%s-%s" with A = "%s" and B = "x" gives
  // "%s-x".
  p = r.find("%s", p + A.size());
  if (p != std::string::npos) r.replace(p, 2, B);
  return r;
}

std::string FormatOneString(const std::string& Text, const std::string& Arg) {
  std::string out;
  out.reserve(Text.size() + Arg.size());
  bool used = false;
  for (size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    // A "%" at the very end has nothing to pair with and is copied.
    if (c != '%' || i + 1 >= Text.size()) {
      out += c;
      continue;
    }
    if (Text[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (!used && Text[i + 1] == 's') {
      // Arg goes straight to the output and is not scanned, so a "%" inside it survives; later
      // placeholders stay as text.
      out += Arg;
      used = true;
      ++i;
    } else if (!used && Text.compare(i + 1, 3, "0:s") == 0) {
      out += Arg;
      used = true;
      i += 3;
    } else {
      out += c;
    }
  }
  return out;
}

bool ShowErrorByCode(int32_t Code, const std::string& Name, int32_t Kind) {
  int32_t number = ErrorCodeMessageNumber(Code);
  // An empty Name is still formatted in for a known code, which removes the placeholder and turns
  // "%%" into "%".
  std::string text = GetResText(number);
  // an unknown code's message takes no name; a known one never shows its placeholder
  if (number != kUnknownCodeMessage) text = FormatOneString(text, Name);
  switch (Kind) {
    case 1: AppMessageDlg(text, mtError, mbOK, true); return false;
    case 2: AppMessageDlg(text, mtInformation, mbOK); return false;
    case 3: return AppMessageDlg(text, mtConfirmation, mbYes | mbNo) == mrYes;
    default: return false;
  }
}

}  // namespace qw
