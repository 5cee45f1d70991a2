/*
 * Coordinates one trace. Each channel's receive thread calls receive, which updates the list view
 * and then either queues the round for merging or stores its entries at once. Rounds are queued
 * when more than one channel records and the sort thread runs. Every 50 ms the sort thread moves
 * what the merge queue releases into the entry store and the live ASC writer. stop drains the rest
 * once every channel has stopped.
 */
#include "trace_monitor.hpp"

#include <chrono>
#include <ctime>
#include <exception>
#include <limits>
#include <new>

#include "export/pcapng_writer.hpp"
#include "export/trace_export.hpp"
#include "qor_api.h"

namespace qor::trace {
namespace {

constexpr auto kSortPeriod = std::chrono::milliseconds(50);
constexpr uint64_t kSortStepNs = std::chrono::nanoseconds(kSortPeriod).count();

std::string nameStemNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stem[40];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"  // the stem's two-digit year is its known format
  // The stem uses local time with a two-digit year, and names the store and the default .asc and
  // .mf4 files.
  std::strftime(stem, sizeof stem, "Qor_Trace_%y-%m-%d-%H-%M-%S", &local);
#pragma GCC diagnostic pop
  return stem;
}

}  // namespace

// nameStem_ is declared before store_ and the file names, so it is already set when they are built
// from it.
TraceMonitor::TraceMonitor(uint32_t handle)
    : handle_(handle),
      nameStem_(nameStemNow()),
      store_(nameStem_),
      ascFileName_(nameStem_ + ".asc"),
      mdfFileName_(nameStem_ + ".mf4") {}

TraceMonitor::~TraceMonitor() {
  // Clearing the channels stops their receive threads before the sort thread stops and before any
  // member that receive uses is destroyed.
  std::lock_guard channels(channelsMutex_);
  channels_.clear();
  stopSorting();
}

uint32_t TraceMonitor::freeChannelId(uint32_t userPort) const {
  // The map is ordered, so the walk finds the first gap from 1: used ids {1, 2, 4} give 3, {2, 3}
  // give 1 and {1, 2} give 3.
  uint32_t id = 1;
  for (const auto& [used, channel] : channels_) {
    if (used != id) break;
    if (id == std::numeric_limits<uint32_t>::max() - 1) {
      throw TraceException(userPort, kInvalidConfiguration, "could not set channel number - too many channels");
    }
    ++id;
  }
  return id;
}

uint32_t TraceMonitor::addChannel(uint32_t userPort, uint32_t requestedId) {
  std::lock_guard channels(channelsMutex_);
  const uint32_t id = requestedId != 0 ? requestedId : freeChannelId(userPort);
  if (channels_.contains(id)) {
    throw TraceException(userPort, kInvalidParameter, "channel id " + std::to_string(id) + " already used");
  }
  const ChannelKind* kind = channelKindFor(Qor_GetInterfaceType(userPort));
  if (kind == nullptr) throw TraceException(userPort, kInterfaceTypeNotSupported, "");
  std::unique_ptr<TraceChannel> channel;
  try {
    // Building the channel opens its port and configures the firmware while the channel lock is
    // held.
    channel = std::make_unique<TraceChannel>(*kind, userPort, id, [this](PollRound& round) { receive(round); });
  } catch (const std::bad_alloc&) {
    throw TraceException(kNoPort, kNotEnoughMemory, "could not allocate monitor channel");
  }
  channels_.emplace(id, std::move(channel));
  std::lock_guard store(storeMutex_);
  // The limit is the smallest itemCap of the kinds added: 100000 and then 50000 leaves 50000.
  if (memoryLimit_ == 0 || memoryLimit_ > kind->itemCap) {
    memoryLimit_ = kind->itemCap;
    store_.setMemoryLimit(memoryLimit_);
  }
  return id;
}

void TraceMonitor::removeChannel(uint32_t channelId) {
  std::lock_guard channels(channelsMutex_);
  channels_.erase(channelId);
}

void TraceMonitor::clearChannels() {
  std::lock_guard channels(channelsMutex_);
  channels_.clear();
}

bool TraceMonitor::records(uint32_t userPort) const {
  std::lock_guard channels(channelsMutex_);
  for (const auto& [id, channel] : channels_) {
    if (channel->userPort() == userPort) return true;
  }
  return false;
}

void TraceMonitor::start(uint32_t flags) {
  std::lock_guard channels(channelsMutex_);
  if (started_) return;
  if (channels_.empty()) throw TraceException(kNoPort, kInvalidConfiguration, "no bus interfaces selected");
  {
    std::lock_guard store(storeMutex_);
    if (flags & kStartLiveAsc) {
      std::lock_guard properties(propertiesMutex_);
      liveAsc_ =
          std::make_unique<AscWriter>(kAscSplit, ascFileName_, 0, ascMaxFileSize_, AscWriter::Placement::InPlace);
    }
    store_.setDropOldestHalf(flags & kStartDropOldestHalf);
  }
  started_ = true;
  // With one channel no sort thread runs and receive stores rounds directly. merging_ is set
  // before any channel starts, so with several channels every round goes to the queue.
  if (channels_.size() > 1) {
    merging_ = true;
    sortThread_ = std::thread([this] { sortLoop(); });
  }
  for (auto& [id, channel] : channels_) channel->start();
}

void TraceMonitor::stop() {
  std::lock_guard channels(channelsMutex_);
  std::exception_ptr failure;
  // Every channel is stopped even after a failure; the last failure is kept and rethrown after the
  // cleanup below.
  for (auto& [id, channel] : channels_) {
    try {
      channel->stop();
    } catch (const TraceException&) {
      failure = std::current_exception();
    }
  }
  started_ = false;
  // All receive threads have ended by now, so the drain below sees every round.
  stopSorting();
  {
    std::lock_guard store(storeMutex_);
    {
      std::lock_guard merge(mergeMutex_);
      this->store(merge_.drain());
    }
    try {
      if (liveAsc_) liveAsc_->finish();
    } catch (const TraceException&) {
      failure = std::current_exception();
    }
    liveAsc_.reset();
    store_.setDropOldestHalf(false);
  }
  if (failure) std::rethrow_exception(failure);
}

void TraceMonitor::stopSorting() {
  {
    std::lock_guard wait(sortWaitMutex_);
    // merging_ is set under the wait mutex so the sort thread cannot check it and then miss the
    // notify.
    merging_ = false;
  }
  sortWake_.notify_all();
  if (sortThread_.joinable()) sortThread_.join();
}

void TraceMonitor::sortLoop() try {
  for (;;) {
    {
      std::unique_lock wait(sortWaitMutex_);
      // wait_for returns true once merging_ is false, which ends the loop; otherwise the 50 ms
      // have passed.
      if (sortWake_.wait_for(wait, kSortPeriod, [this] { return !merging_; })) return;
    }
    std::lock_guard store(storeMutex_);
    std::lock_guard merge(mergeMutex_);
    this->store(merge_.release(kSortStepNs));
  }
} catch (...) {
  kTrace.failedCall(kNoPort);  // what still waits is stored at the stop
}

void TraceMonitor::store(const std::vector<SharedEntry>& entries) {
  if (entries.empty()) return;
  for (const SharedEntry& entry : entries) {
    store_.store(entry);
    // A live writer that fails is reset, so the remaining entries of this and later rounds go only
    // to the store.
    if (!liveAsc_) continue;
    try {
      liveAsc_->writeEntry(*entry);
    } catch (const TraceException&) {
      liveAsc_.reset();  // recorded; the trace goes on without its live file
    }
  }
  try {
    store_.checkMemory();
  } catch (const TraceException&) {
    // recorded; the records stay in memory and the next round tries the swap again
  }
}

void TraceMonitor::receive(PollRound& round) {
  if (!round.list.empty()) {
    std::lock_guard list(listMutex_);
    for (const auto& occurrence : round.list) list_.update(occurrence);
  }
  if (merging_) {
    std::lock_guard merge(mergeMutex_);
    merge_.add(round.batch);
    return;
  }
  std::vector<SharedEntry> entries;
  entries.reserve(round.batch.size());
  for (auto& [timestamp, entry] : round.batch) entries.push_back(entry);
  std::lock_guard store(storeMutex_);
  this->store(entries);
}

void TraceMonitor::getItems(uint32_t start, uint32_t& count, uint32_t& size, uint8_t* buffer) {
  std::lock_guard store(storeMutex_);
  store_.getItems(start, count, size, buffer);
}

void TraceMonitor::getListItems(uint32_t start, uint32_t& count, uint32_t& size, uint8_t* buffer) {
  std::lock_guard list(listMutex_);
  list_.getItems(start, count, size, buffer);
}

void TraceMonitor::exportToAsc(uint32_t flags, const std::string& fileName, uint64_t startTime, uint32_t maxFileSize) {
  // Only the snapshot is taken under the store lock; the file is written after the lock is
  // released, so recording goes on meanwhile.
  TraceSnapshot snapshot = [&] {
    std::lock_guard store(storeMutex_);
    return store_.snapshot();
  }();
  trace::exportToAsc(snapshot, flags, fileName, startTime, maxFileSize);
}

void TraceMonitor::exportToPcapng(uint32_t flags, const std::string& fileName, uint64_t startTime) {
  TraceSnapshot snapshot = [&] {
    std::lock_guard store(storeMutex_);
    return store_.snapshot();
  }();
  trace::exportToPcapng(snapshot, flags, fileName, startTime);
}

void TraceMonitor::discardTrace() {
  std::lock_guard store(storeMutex_);
  std::lock_guard merge(mergeMutex_);
  // Both the store and the merge queue are cleared, so no queued entry of the discarded trace is
  // stored later.
  store_.flush();
  merge_.clear();
}

}  // namespace qor::trace
