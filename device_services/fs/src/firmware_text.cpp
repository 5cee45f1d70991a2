#include "firmware_text.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace qor::fs {
namespace {

constexpr uint8_t kErrorTextCommand = 0xFD;
constexpr size_t kTextOffset = 4;

}  // namespace

uint32_t failWithFirmwareText(const kit::Call& call, uint32_t firmwareCode) {
  kit::RecordWriter record(4);
  record.u32(firmwareCode);
  std::vector<uint8_t> answer;
  std::string text;
  if (call.exchange(kErrorTextCommand, 0, record, answer) == 0) {
    const std::span<const uint8_t> rest = kit::AnswerReader(answer).rest(kTextOffset);
    text.assign(rest.begin(), std::find(rest.begin(), rest.end(), uint8_t{0}));
  }
  return call.fail(firmwareCode, "%s", text.c_str());
}

}  // namespace qor::fs
