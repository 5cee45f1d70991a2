#include "qor_test/peak_memory.hpp"

#include <fstream>
#include <stdexcept>
#include <string>

namespace qor::test {
namespace {

// A field of /proc/self/status in bytes ("VmHWM:   1234 kB").
uint64_t statusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name + ":")) return std::stoull(line.substr(name.size() + 1)) * 1024;
  }
  throw std::runtime_error("no " + name + " in /proc/self/status");
}

}  // namespace

PeakMemory::PeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";  // the high-water mark back to the resident size
  clear.close();
  if (!clear) throw std::runtime_error("cannot reset the resident high-water mark");
  start_ = statusField("VmRSS");
}

uint64_t PeakMemory::grown() const {
  const uint64_t peak = statusField("VmHWM");
  return peak > start_ ? peak - start_ : 0;
}

}  // namespace qor::test
