/*
 * In-memory devices and an access path that the daemon drives in tests. FakePath::open maps a
 * descriptor to a FakeDevice kept per identity. It hands the daemon an OpenedDevice that forwards
 * each call, so the test and the daemon share one FakeDevice through a shared_ptr. Each FakeDevice
 * guards its queues, counters and failure settings with one mutex. Its condition variable wakes
 * blocked reads and the test's waits when frames arrive, writes land, a read failure is set or the
 * device closes. Failures set for an open, a read or a count of writes are used up by the calls
 * that return them.
 */
#include "fake_path.hpp"

#include <algorithm>
#include <cstring>
#include <thread>

namespace qor::test {
namespace {

// How long a read waits for the device, as the real paths do (shorter, for quick tests).
constexpr std::chrono::milliseconds kReadWait{20};
// Returned by each write that failWrites makes fail.
constexpr uint32_t kWriteFailure = 0x1200003;
// Five times kReadWait, so a read loop that keeps running during a listing starts several new
// reads within it.
constexpr std::chrono::milliseconds kListingTime{100};

// The daemon's end of a fake device.
class OpenedDevice : public daemon::Device {
 public:
  // Counts an open on the shared device for the lifetime of this object, and the destructor counts
  // the close, so isOpen and waitClosed follow whether the daemon still holds its Device.
  explicit OpenedDevice(std::shared_ptr<FakeDevice> device) : device_(std::move(device)) { device_->opened(); }
  ~OpenedDevice() override { device_->closed(); }
  daemon::PathStatus write(daemon::Bytes frame) override { return device_->write(frame); }
  daemon::PathStatus read(daemon::Buffer frame, uint32_t& length) override { return device_->read(frame, length); }
  // Monitor setup and stop succeed without effect; readMonitor only drains what emitMonitorData
  // queued.
  daemon::PathStatus initMonitor(uint8_t) override { return {}; }
  daemon::PathStatus readMonitor(daemon::Buffer data, uint32_t& length) override {
    return device_->readMonitor(data, length);
  }
  daemon::PathStatus stopMonitor(uint8_t, uint8_t) override { return {}; }
  daemon::PathStatus fpgaRegisterRead(uint8_t reg, uint32_t& value) override {
    return device_->fpgaRegisterRead(reg, value);
  }
  daemon::PathStatus fpgaRegisterWrite(uint8_t reg, uint32_t value) override {
    return device_->fpgaRegisterWrite(reg, value);
  }
  daemon::PathStatus fpgaDesignVersion(uint32_t& version) override { return device_->fpgaDesignVersion(version); }

 private:
  std::shared_ptr<FakeDevice> device_;
};

// With the Ethernet flag the identity is the four ipAddress bytes taken in memory order, otherwise
// deviceNumber, so descriptors giving equal values share one FakeDevice.
uint32_t identityOf(const Qor_InterfaceInfo_t& descriptor) {
  if ((descriptor.flags & QOR_INTERFACE_FLAG_ETHERNET) == 0) return descriptor.deviceNumber;
  uint32_t address;
  std::memcpy(&address, descriptor.ipAddress, sizeof address);
  return address;
}

}  // namespace

// Queues the frame and wakes a read blocked in its wait; reads return frames in the order they
// were emitted.
void FakeDevice::emit(Frame frame) {
  {
    std::lock_guard lock(mutex_);
    toHost_.push_back(std::move(frame));
  }
  changed_.notify_all();
}

// No notify here, because readMonitor never waits and only polls the queue.
void FakeDevice::emitMonitorData(Frame data) {
  std::lock_guard lock(mutex_);
  monitorData_.push_back(std::move(data));
}

// Replaces any remaining count; each failing write still counts in writeCalls but adds nothing to
// written.
void FakeDevice::failWrites(int count) {
  std::lock_guard lock(mutex_);
  failingWrites_ = count;
}

// Wakes a blocked read so that it returns this failure at once, ahead of any frame already queued.
void FakeDevice::failNextRead(uint32_t code, std::string text) {
  {
    std::lock_guard lock(mutex_);
    readFailure_ = daemon::PathStatus{code, std::move(text)};
  }
  changed_.notify_all();
}

void FakeDevice::provideFpga(uint32_t designVersion) {
  std::lock_guard lock(mutex_);
  designVersion_ = designVersion;
}

// Only registers that fpgaRegisterRead or fpgaRegisterWrite touched are present; others give
// nothing, even after provideFpga.
std::optional<uint32_t> FakeDevice::fpgaRegister(uint8_t reg) const {
  std::lock_guard lock(mutex_);
  const auto found = fpgaRegisters_.find(reg);
  if (found == fpgaRegisters_.end()) return std::nullopt;
  return found->second;
}

std::vector<Frame> FakeDevice::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

// Waits until at least count frames were recorded in total, not count new ones; false on timeout.
bool FakeDevice::waitWritten(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return written_.size() >= count; });
}

int FakeDevice::writeCalls() const {
  std::lock_guard lock(mutex_);
  return writeCalls_;
}

int FakeDevice::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

int FakeDevice::opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

int FakeDevice::closes() const {
  std::lock_guard lock(mutex_);
  return closes_;
}

bool FakeDevice::isOpen() const {
  std::lock_guard lock(mutex_);
  return opens_ > closes_;
}

bool FakeDevice::waitClosed(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // True once every open was matched by a close; the wake comes from closed, so a device never
  // opened counts as closed at once.
  return changed_.wait_for(lock, timeout, [&] { return opens_ == closes_; });
}

// No notify, since nothing waits for opens to rise.
void FakeDevice::opened() {
  std::lock_guard lock(mutex_);
  ++opens_;
}

void FakeDevice::closed() {
  {
    std::lock_guard lock(mutex_);
    ++closes_;
  }
  changed_.notify_all();
}

daemon::PathStatus FakeDevice::write(daemon::Bytes frame) {
  {
    std::lock_guard lock(mutex_);
    ++writeCalls_;
    if (failingWrites_ > 0) {
      --failingWrites_;
      return daemon::pathError(kWriteFailure, "fake write failed");
    }
    // Copies the bytes into written_, so later changes to the daemon's buffer do not reach the
    // record.
    written_.emplace_back(frame.begin(), frame.end());
  }
  changed_.notify_all();
  return {};
}

// Counts the call, then waits up to kReadWait for a frame or a set failure; on timeout it succeeds
// with length 0, as an idle device would. A failure is returned once and wins over queued frames.
// A frame longer than the buffer is cut: a 10-byte frame read into 4 bytes gives length 4, and the
// other 6 bytes are dropped.
daemon::PathStatus FakeDevice::read(daemon::Buffer frame, uint32_t& length) {
  std::unique_lock lock(mutex_);
  ++reads_;
  // Set before waiting so every early return reports no data.
  length = 0;
  changed_.wait_for(lock, kReadWait, [&] { return !toHost_.empty() || readFailure_; });
  if (readFailure_) {
    const daemon::PathStatus failure = *readFailure_;
    readFailure_.reset();
    return failure;
  }
  if (toHost_.empty()) return {};
  const Frame next = std::move(toHost_.front());
  toHost_.pop_front();
  length = static_cast<uint32_t>(std::min(next.size(), frame.size()));
  std::memcpy(frame.data(), next.data(), length);
  return {};
}

// Same cut rule as read, but it never waits: an empty queue gives length 0 at once.
daemon::PathStatus FakeDevice::readMonitor(daemon::Buffer data, uint32_t& length) {
  std::lock_guard lock(mutex_);
  length = 0;
  if (monitorData_.empty()) return {};
  const Frame next = std::move(monitorData_.front());
  monitorData_.pop_front();
  length = static_cast<uint32_t>(std::min(next.size(), data.size()));
  std::memcpy(data.data(), next.data(), length);
  return {};
}

daemon::PathStatus FakeDevice::fpgaRegisterRead(uint8_t reg, uint32_t& value) {
  std::lock_guard lock(mutex_);
  // Without provideFpga all three FPGA calls fail as not available. A read creates a register with
  // value 0, which fpgaRegister then reports.
  if (!designVersion_) return daemon::functionNotAvailable();
  value = fpgaRegisters_[reg];
  return {};
}

daemon::PathStatus FakeDevice::fpgaRegisterWrite(uint8_t reg, uint32_t value) {
  std::lock_guard lock(mutex_);
  if (!designVersion_) return daemon::functionNotAvailable();
  fpgaRegisters_[reg] = value;
  return {};
}

daemon::PathStatus FakeDevice::fpgaDesignVersion(uint32_t& version) {
  std::lock_guard lock(mutex_);
  if (!designVersion_) return daemon::functionNotAvailable();
  version = *designVersion_;
  return {};
}

// Creates the device on first use, by the test or by open, so a test can set up a device before
// the daemon opens it and both get the same object.
std::shared_ptr<FakeDevice> FakePath::device(uint32_t identity) {
  std::lock_guard lock(mutex_);
  auto& device = devices_[identity];
  if (!device) device = std::make_shared<FakeDevice>();
  return device;
}

void FakePath::refuseNextOpen(uint32_t code, std::string text) {
  std::lock_guard lock(mutex_);
  openFailure_ = daemon::PathStatus{code, std::move(text)};
}

void FakePath::setDriverInfo(std::vector<uint8_t> data) {
  std::lock_guard lock(mutex_);
  driverInfo_ = std::move(data);
}

int FakePath::opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

bool FakePath::readWhileListing() const {
  std::lock_guard lock(mutex_);
  return readWhileListing_;
}

std::vector<BoardRequest95xx> FakePath::boardRequests() const {
  std::lock_guard lock(mutex_);
  return boardRequests_;
}

// A set open failure is used up here and still counts in opens, but no OpenedDevice is made, so
// the device's own open count stays unchanged.
daemon::PathStatus FakePath::open(const Qor_InterfaceInfo_t& descriptor, std::unique_ptr<daemon::Device>& opened) {
  {
    std::lock_guard lock(mutex_);
    ++opens_;
    if (openFailure_) {
      const daemon::PathStatus failure = *openFailure_;
      openFailure_.reset();
      return failure;
    }
  }
  // The lock was released first because device() locks the same non-recursive mutex.
  opened = std::make_unique<OpenedDevice>(device(identityOf(descriptor)));
  // Each opened device gets the path's properties as they are at the time of the open.
  opened->properties = properties;
  return {};
}

// Holds the path mutex for the whole listing, so opens wait for it. Device reads take only their
// device's mutex and can still run. readWhileListing records whether any read count rose during
// the sleep, and it is set before the size check.
daemon::PathStatus FakePath::driverInfo(uint32_t, daemon::Buffer out, uint32_t& written, daemon::Bytes) {
  std::lock_guard lock(mutex_);
  // Listing takes a while; the devices' reads must rest meanwhile when the daemon suspends them.
  const auto totalReads = [&] {
    int total = 0;
    for (const auto& [identity, device] : devices_) total += device->reads();
    return total;
  };
  const int before = totalReads();
  std::this_thread::sleep_for(kListingTime);
  readWhileListing_ = totalReads() != before;
  // Data larger than out fails with this code and writes nothing into out.
  if (driverInfo_.size() > out.size()) return daemon::PathStatus{0x1000009, {}};
  if (!driverInfo_.empty()) std::memcpy(out.data(), driverInfo_.data(), driverInfo_.size());
  written = static_cast<uint32_t>(driverInfo_.size());
  return {};
}

daemon::PathStatus FakePath::boardRequest(const BoardRequest95xx& request, daemon::Device*, daemon::Buffer out,
                                          uint32_t& length) {
  std::lock_guard lock(mutex_);
  boardRequests_.push_back(request);
  // Echoes the request's value as the answer, cut to the buffer: a 2-byte buffer gets the first 2
  // bytes of value in memory order.
  length = static_cast<uint32_t>(std::min(out.size(), sizeof request.value));
  std::memcpy(out.data(), &request.value, length);
  return {};
}

}  // namespace qor::test
