/*
 * Wraps dlopen and dlsym behind a mutex-guarded handle in NamedLibrary, keeping the latest loader
 * error text for error() to return. LoaderLibrary forwards each LoadedLibrary call to one
 * NamedLibrary, and libraryByName returns it as a unique_ptr. load must succeed before find can
 * return a symbol.
 */
#include "qor_shared/loaded_library.hpp"

#include <dlfcn.h>

#include <cerrno>

namespace qor {
namespace {

// dlerror can return null when no error is pending, so the fallback keeps the result a valid
// string.
std::string loaderError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

class LoaderLibrary final : public LoadedLibrary {
 public:
  explicit LoaderLibrary(const char* fileName) : library_(fileName) {}
  bool load() override { return library_.load(); }
  void* find(const char* name) override { return library_.find(name); }
  void unload() override { library_.unload(); }
  std::string error() const override { return library_.error(); }
  const char* fileName() const override { return library_.fileName(); }

 private:
  NamedLibrary library_;
};

}  // namespace

bool NamedLibrary::load() {
  std::lock_guard lock(mutex_);
  // A second load keeps the existing handle and reports success without reopening.
  if (handle_ != nullptr) return true;
  handle_ = dlopen(fileName_.c_str(), RTLD_NOW);
  if (handle_ == nullptr) {
    const int loaderErrno = errno;  // callers report it beside the text
    error_ = loaderError();
    errno = loaderErrno;
  }
  return handle_ != nullptr;
}

void* NamedLibrary::find(const char* name) {
  std::lock_guard lock(mutex_);
  if (handle_ == nullptr) {
    error_ = "library not loaded";
    return nullptr;
  }
  // Clears any pending error so the text read after a null dlsym belongs to this lookup.
  dlerror();
  void* address = dlsym(handle_, name);
  if (address == nullptr) error_ = loaderError();
  return address;
}

void NamedLibrary::unload() {
  std::lock_guard lock(mutex_);
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

std::string NamedLibrary::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::unique_ptr<LoadedLibrary> libraryByName(const char* fileName) { return std::make_unique<LoaderLibrary>(fileName); }

}  // namespace qor
