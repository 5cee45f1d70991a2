// An object that lasts until the process ends: made in place, never destroyed.
//
// For the state that closing a port reaches. The core library closes the ports still open when it is unloaded; at
// the end of a program that is after the exit handlers have destroyed the static objects made since the program
// started (function-local statics, those of libraries loaded at run time) and after each library that uses the core
// has destroyed its own. What the close reaches, in the core and in the clean-up callbacks of the libraries, is
// therefore kept in a Lasting: it is trivially destructible, so no exit handler touches it, and what it holds stays
// reachable, so leak checkers do not count it.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace qor {

template <class T>
class Lasting {
 public:
  template <class... Args>
  explicit Lasting(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }
  Lasting(const Lasting&) = delete;
  Lasting& operator=(const Lasting&) = delete;

  T& operator*() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  const T& operator*() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }

 private:
  alignas(T) std::byte storage_[sizeof(T)];
};

}  // namespace qor
