/*
 * Asks the firmware for the text of one of its error codes and reads the answer. The answer begins
 * with an ErrorTextHead; the text follows it.
 */
#include "qor_kit/firmware_error_text.hpp"

#include <algorithm>

#include "qor_shared/firmware_records.hpp"

namespace qor::kit {

// Shorter answers, including the empty one left by a failed exchange, are incomplete.
bool FirmwareErrorText::complete() const { return answer.size() >= sizeof(firmware::ErrorTextHead); }

std::span<const uint8_t> FirmwareErrorText::bytes() const {
  return AnswerReader(answer).rest(sizeof(firmware::ErrorTextHead));
}

std::string FirmwareErrorText::text() const {
  const std::span<const uint8_t> all = bytes();
  // The text ends at the first NUL, or at the end of the answer when there is none.
  return std::string(all.begin(), std::find(all.begin(), all.end(), uint8_t{0}));
}

uint32_t askFirmwareErrorText(const Call& call, uint32_t firmwareCode, FirmwareErrorText& text) {
  RecordWriter record(sizeof(firmware::ErrorTextQuery));
  // The query record is sized exactly to the query, so it cannot overflow.
  record.record(firmware::ErrorTextQuery{firmwareCode});
  return call.exchange(firmware::kErrorTextCommand, 0, record, text.answer);
}

}  // namespace qor::kit
