// Any script: the parser ends with 0 or a code, and what it accepted names only the archive's items.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qor::flasher::UpdateArchive archive = [] {
    qor::flasher::UpdateArchive items;
    items.items().push_back({"a.bin", {1, 2, 3}});
    items.items().push_back({"info.txt", {}});
    return items;
  }();
  qor::flasher::UpdateScript script;
  const uint32_t code =
      qor::flasher::parseUpdateScript(std::string_view(reinterpret_cast<const char*>(data), size), archive, script);
  if (code != 0) return 0;
  for (const auto& action : script.actions) {
    const auto* item = action.item;
    const bool known = item == nullptr || item == &archive.items()[0] || item == &archive.items()[1];
    if (!known) std::abort();
  }
  return 0;
}
