// The STEP road through the reader's process: any bytes as a STEP file
// either open a document, whose every answer can then be asked (triangles
// in nines, curves with the parameters of their kind), or end in a message;
// a reader that faults or runs past its time limit on them never takes this
// process with it. The time limit is short here, below the fuzzer's own.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cad/solidworks_interface.h"
#include "cad/step/step_document.h"
#include "platform/settings_store.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// the settings of this process in a folder of its own, removed at its end
struct TSettingsHome {
  std::string path;
  TSettingsHome() {
    namespace fs = std::filesystem;
    path = (fs::temp_directory_path() / ("qwfuzzstep." + std::to_string(getpid()))).string();
    fs::create_directories(path);
    setenv("QW_CONFIG_HOME", path.c_str(), 1);
  }
  ~TSettingsHome() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// every answer of the document; a failing call is the server's failure
void AskEverything(qw::sw::IDocument& doc) {
  using namespace qw::sw;
  auto body = [](IBody& b) {
    try {
      const TDoubles m = b.MassProperties(7800);
      if (m && m->size() != 12) std::abort();
    } catch (const TCadServerError&) {
    }
    for (IFace* f = b.FirstFace(); f; f = f->NextFace()) {
      try {
        const std::optional<std::vector<float>> t = f->Triangles();
        if (t && t->size() % 9) std::abort();
      } catch (const TCadServerError&) {
      }
      try {
        for (IEdge* e : f->Edges()) {
          if (!e) continue;
          try {
            const TDoubles p = e->Parameters();
            if (p && p->size() != 11) std::abort();
            e->SameSenseAs(f);
            if (ICurve* c = e->GetCurve()) {
              if (c->IsCircle() && c->CircleParams() && c->CircleParams()->size() != 7) std::abort();
              if (c->IsEllipse() && c->EllipseParams() && c->EllipseParams()->size() != 11) std::abort();
              if (c->IsBspline() && c->BsplineParams() && c->BsplineParams()->size() < 2) std::abort();
            }
          } catch (const TCadServerError&) {
          }
        }
      } catch (const TCadServerError&) {
      }
    }
  };
  auto bodies = [&](const std::optional<std::vector<IBody*>>& list) {
    if (list)
      for (IBody* b : *list)
        if (b) body(*b);
  };
  bodies(doc.Bodies());
  std::vector<IComponent2*> todo{doc.RootComponent()};
  while (!todo.empty()) {
    IComponent2* c = todo.back();
    todo.pop_back();
    if (!c) continue;
    try {
      const TDoubles t = c->Transform();
      if (t && t->size() != 13) std::abort();
    } catch (const TCadServerError&) {
    }
    bodies(c->Bodies());
    for (IComponent2* child : c->GetChildren()) todo.push_back(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TSettingsHome home;
  qw::platform::SettingsWriteString(qw::platform::SettingsRoot::CurrentUser,
                                    "Software\\Quillwave Software\\QW\\QWBrio7.0", "StepReaderTimeLimit", "3");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qw::fuzz::QuietStart();
  const std::string file = qw::fuzz::ScratchFolder() + "/input.step";
  qw::fuzz::WriteBytes(file, qw::fuzz::AsText(data, size));
  qw::sw::TStepApplication app;
  qw::sw::IDocument* doc = nullptr;
  try {
    doc = app.OpenDoc(file, 1);
  } catch (const qw::sw::TCadServerError& e) {
    // the reader broke on it: said, and nothing opened
    if (std::string(e.what()).empty() || app.LastError.empty() || app.ActiveDoc()) std::abort();
    return 0;
  }
  if (!doc) {
    if (app.LastError.empty()) std::abort();
    return 0;
  }
  AskEverything(*doc);
  return 0;
}
