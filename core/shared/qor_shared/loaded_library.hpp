// A library loaded by name at run time whose functions are bound by name (the card and USB platform libraries).
// NamedLibrary is the one owner of its loader handle and gives the handle back when it goes; LoadedLibrary is the
// seam through which the daemon's card and USB paths take one, so that their tests can hand them functions of the
// test process instead.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace qor {

class NamedLibrary {
 public:
  explicit NamedLibrary(const char* fileName) : fileName_(fileName) {}
  ~NamedLibrary() { unload(); }
  NamedLibrary(const NamedLibrary&) = delete;
  NamedLibrary& operator=(const NamedLibrary&) = delete;

  // Loads the library with every symbol bound now; false with error() set when it cannot be loaded (errno as the
  // loader left it). Loading an already loaded library only takes another reference.
  bool load();
  // The address of a function of the loaded library; nullptr with error() set when it has none by that name.
  void* find(const char* name);
  // Gives back the reference load() took; the library may stay mapped.
  void unload();
  std::string error() const;
  const char* fileName() const { return fileName_.c_str(); }

 private:
  const std::string fileName_;
  mutable std::mutex mutex_;
  void* handle_ = nullptr;
  std::string error_;
};

class LoadedLibrary {
 public:
  virtual ~LoadedLibrary() = default;
  // As NamedLibrary's.
  virtual bool load() = 0;
  virtual void* find(const char* name) = 0;
  virtual void unload() = 0;
  virtual std::string error() const = 0;
  virtual const char* fileName() const = 0;
};

// The library of this file name, found as the dynamic loader finds it.
std::unique_ptr<LoadedLibrary> libraryByName(const char* fileName);

// Binds a function of the library to a pointer of its type; false when the library has no such function.
template <class Function>
bool bindFunction(LoadedLibrary& library, const char* name, Function*& function) {
  function = reinterpret_cast<Function*>(library.find(name));
  return function != nullptr;
}

}  // namespace qor
