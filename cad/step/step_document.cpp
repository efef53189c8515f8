/*
 * Opens STEP files by running a separate reader program and decoding the answer it leaves in a
 * temporary file. OpenDoc checks the name and the file, runs the reader under a time limit, and
 * sorts the outcome: a refusal gives null, a failed reader an exception, and a good answer a
 * document. Documents read are kept in order by the application, chained through Next, and the
 * newest becomes the active one.
 */
#include "cad/step/step_document.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cad/step/answer/step_answer.h"
#include "foundation/messages.h"
#include "foundation/registry_paths.h"
#include "modeltext/error_code_messages.h"
#include "platform/files.h"
#include "platform/process.h"

namespace qw::sw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTimeLimitSetting =
    "HKEY_CURRENT_USER\\Software\\Quillwave Software\\QW\\QWBrio7.0\\StepReaderTimeLimit";
constexpr int32_t kDefaultTimeLimit = 120;
// One day. In milliseconds that is 86,400,000, which still fits the int32_t product in OpenDoc.
constexpr int32_t kLongestTimeLimit = 24 * 3600;
// Message 959 wraps the reason; the others are the reasons put into it.
constexpr int32_t kMsgReadFailed = 959, kMsgReaderFault = 979, kMsgReaderTimeOut = 980, kMsgReaderExit = 981,
                  kMsgReaderNotStarted = 983, kMsgAnswerDamaged = 985;

// a fresh empty file of this read for the reader's answer, removed at the end
class TAnswerFile {
 public:
  TAnswerFile() {
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    std::string name = (dir / "qw_step_XXXXXX").string();
    // mkstemp creates the file and writes its unique name over the X's, so the name must be a
    // writable string. The file has to exist before the run, since the reader opens it without
    // creating it.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return;
    ::close(fd);
    // Set only once the file exists: an empty path tells OpenDoc of the failure and the destructor
    // that there is nothing to remove.
    fPath = std::move(name);
  }
  ~TAnswerFile() {
    if (!fPath.empty()) ::unlink(fPath.c_str());
  }
  // A copy would remove the same file a second time, or while the other still needs it.
  TAnswerFile(const TAnswerFile&) = delete;
  TAnswerFile& operator=(const TAnswerFile&) = delete;
  const std::string& Path() const { return fPath; }

 private:
  std::string fPath;
};

std::string DefaultReaderProgram() {
  const fs::path self = platform::ExecutablePath();
  return (self.parent_path() / "qw_step_reader").string();
}

}  // namespace

struct TStepApplication::TImpl {
  // Owns the documents. Held by pointer, they keep their address when the vector grows, which
  // Active, Next and the callers rely on.
  std::vector<std::unique_ptr<TStepAnswerDocument>> Documents;
  IDocument* Active = nullptr;
};

TStepApplication::TStepApplication() : fImpl(std::make_unique<TImpl>()) {}
// Defined here and not in the header, because unique_ptr needs the complete TImpl to delete it.
TStepApplication::~TStepApplication() = default;

IDocument* TStepApplication::GetFirstDocument() {
  return fImpl->Documents.empty() ? nullptr : fImpl->Documents.front().get();
}

// An unknown title leaves the active document as it was; of several with the same title the last
// one opened wins.
void TStepApplication::ActivateDoc(const std::string& title) {
  for (auto& d : fImpl->Documents)
    if (d->GetTitle() == title) fImpl->Active = d.get();
}

IDocument* TStepApplication::ActiveDoc() { return fImpl->Active; }

bool TStepApplication::IsStepFile(const std::string& fileName) {
  std::string ext = fs::path(fileName).extension().string();
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
  // outside ASCII can be.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".stp" || ext == ".step";
}

int32_t TStepApplication::TimeLimitSeconds() {
  const int32_t limit = RegReadInteger(kTimeLimitSetting, kDefaultTimeLimit);
  // A setting of 0 or below falls back to 120 and 100000 is cut to 86400.
  return limit > 0 ? std::min(limit, kLongestTimeLimit) : kDefaultTimeLimit;
}

IDocument* TStepApplication::OpenDoc(const std::string& fileName, int32_t) {
  LastError.clear();
  if (!IsStepFile(fileName)) {
    LastError = "not a STEP file";
    return nullptr;
  }
  std::error_code ec;
  if (!fs::is_regular_file(fileName, ec)) {
    LastError = "no such file";
    return nullptr;
  }
  // the reader failed: said, nothing of the file taken
  auto fail = [this](const std::string& reason) {
    // LastError gets the bare reason, the exception the full message. It does not return, and the
    // steps below count on that.
    LastError = reason;
    throw TCadServerError(FormatOneString(GetResText(kMsgReadFailed), reason));
  };
  // the reader runs in the folder of its program: the file by its full path
  const std::string file = fs::absolute(fileName, ec).string();
  const std::string program = ReaderProgram.empty() ? DefaultReaderProgram() : ReaderProgram;
  // Lives to the end of OpenDoc, so the file is removed on a throw as well as on a return.
  const TAnswerFile answer;
  if (answer.Path().empty()) fail(FormatOneString(GetResText(kMsgReaderNotStarted), program));
  const int32_t limit = TimeLimitSeconds();
  const platform::ProcessResult run = platform::RunProcess(program, {file, answer.Path()}, "", limit * 1000);
  if (!run.started) fail(FormatOneString(GetResText(kMsgReaderNotStarted), program));
  if (run.timedOut) fail(FormatOneString(GetResText(kMsgReaderTimeOut), std::to_string(limit)));
  if (run.crashed) fail(GetResText(kMsgReaderFault));
  // A file without readable STEP data is no failure of this kind: the reader then exits with 0 and
  // writes a refusal as its answer.
  if (run.exitCode != 0) fail(FormatOneString(GetResText(kMsgReaderExit), std::to_string(run.exitCode)));
  std::string bytes;
  if (!platform::ReadWholeFile(answer.Path(), bytes)) fail(GetResText(kMsgAnswerDamaged));
  TStepAnswer read;
  try {
    read = ReadStepAnswer(bytes);
  } catch (const TStepAnswerError&) {
    fail(GetResText(kMsgAnswerDamaged));
  }
  if (!read.Document) {
    LastError = read.Refusal;
    return nullptr;
  }
  // The link must be set before the push: back() is still the previous document, and read.Document
  // is empty once moved. The move keeps the document's address, so Next stays right.
  if (!fImpl->Documents.empty()) fImpl->Documents.back()->Next = read.Document.get();
  fImpl->Documents.push_back(std::move(read.Document));
  fImpl->Active = fImpl->Documents.back().get();
  return fImpl->Active;
}

}  // namespace qw::sw
