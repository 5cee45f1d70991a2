/*
 * Sends or reads MOST monitor settings with the settings command. Sending discards the answer, and
 * reading builds the 4-byte selector request and fills the caller's answer buffer.
 */
#include "monitor_records.hpp"

namespace qor::most {

uint32_t sendMonitorSetting(const kit::Call& call, const kit::RecordWriter& record) {
  std::vector<uint8_t> answer;
  return call.exchange(monitor::kSettingsCommand, 1, record, answer);
}

uint32_t readMonitorSetting(const kit::Call& call, monitor::Selector selector, std::vector<uint8_t>& answer) {
  kit::RecordWriter record(4);
  record.u8(selector).u8(0).u16(0);
  return call.exchange(monitor::kSettingsCommand, 1, record, answer);
}

}  // namespace qor::most
