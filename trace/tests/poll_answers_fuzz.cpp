// A trace channel's poll answers as the firmware monitors of the four buses may send them, broken in any way: the
// walk reads only the answer's bytes, every record it builds is exactly as long as it says and reads back as a
// stored record, and the list holds only records of the batch.
// Input: byte 0 chooses the bus (bits 0-1), the rest is the answer.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>

#include "poll_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor::trace;
  if (size == 0) return 0;
  const PollRound round = readPollAnswer(data[0] & 3, 7, std::span(data + 1, size - 1));
  std::set<const TraceEntry*> batch;
  for (const auto& [timestamp, entry] : round.batch) {
    const auto record = entry->record();
    if (entry->timestamp() != timestamp || fieldAt<uint32_t>(record, 0) != record.size()) std::abort();
    if (!TraceEntry::fromRecord(record)) std::abort();
    batch.insert(entry.get());
  }
  for (const auto& keys : round.list) {
    if (keys.empty()) std::abort();
    for (const auto& [key, entry] : keys) {
      if (key.first != 7 || !batch.contains(entry.get())) std::abort();
    }
  }
  return 0;
}
