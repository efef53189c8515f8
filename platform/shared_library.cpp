/*
 * Wraps the dynamic loader's dlopen, dlsym, dlinfo and dlclose, and adds a file hash that reads
 * the file itself and needs no handle.
 */
#include "platform/shared_library.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <dlfcn.h>
#include <link.h>

namespace qw::platform {

void* OpenSharedLibrary(const std::string& path, std::string* error) {
  // Clears an earlier loader message, so that the text fetched after a failure belongs to this
  // call.
  dlerror();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle && error) {
    const char* why = dlerror();
    *error = why ? why : "";
  }
  return handle;
}

void* SharedLibrarySymbol(void* handle, const char* name) {
  if (!handle || !name) return nullptr;
  dlerror();
  return ::dlsym(handle, name);
}

std::string SharedLibraryFile(void* handle) {
  struct link_map* lm = nullptr;
  if (handle && ::dlinfo(handle, RTLD_DI_LINKMAP, &lm) == 0 && lm && lm->l_name && *lm->l_name)
    return lm->l_name;
  return {};
}

void CloseSharedLibrary(void* handle) {
  if (handle) ::dlclose(handle);
}

std::string SharedLibraryFileHash(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // A read that fails midway also gives an empty string, not the hash of the part read.
  if (!hash.addData(&file)) return {};
  return hash.result().toHex().toStdString();
}

}  // namespace qw::platform
