/*
 * Serves a local Unix socket for emulated USB devices. Each connection carries one request and
 * gets one reply, and a request names a plugged-in controller by driver type and index. Tests plug
 * in devices that have one sink per controller, FPGA registers and a monitor queue. Bytes written
 * to a controller's FIFO go to its firmware, whose replies collect in the sink until the host
 * reads them. start opens the socket and an accept thread that serves each connection on its own
 * thread. stop wakes that thread and joins all of them.
 */
#include "qor_emulator/usb/usb_front_end.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "qor_emulator/lvds/fpga_model.hpp"
#include "qor_usb_emulator_link.hpp"
#include "qor_usb_platform.h"
#include "socket_support.hpp"

namespace qor::emulator {

namespace link = usb::link;

// Pieces of bytes the host reads one at a time, waiting a bounded time for the next.
class PieceQueue {
 public:
  void push(Bytes piece) {
    std::lock_guard lock(mutex_);
    pieces_.push_back(std::move(piece));
    arrived_.notify_all();
  }

  // The oldest piece, waiting at most timeout; empty when none came. With a room, at most that many bytes of it:
  // the rest stays first.
  Bytes take(std::chrono::milliseconds timeout, size_t room = 0) {
    std::unique_lock lock(mutex_);
    // An empty piece pushed by a test looks the same as a timeout.
    if (!arrived_.wait_for(lock, timeout, [&] { return !pieces_.empty(); })) return {};
    Bytes& oldest = pieces_.front();
    // Room 0 means no limit. With room 3, a 5-byte piece gives 3 bytes now and leaves 2 as the
    // oldest piece.
    if (room != 0 && oldest.size() > room) {
      Bytes first(oldest.begin(), oldest.begin() + static_cast<ptrdiff_t>(room));
      oldest.erase(oldest.begin(), oldest.begin() + static_cast<ptrdiff_t>(room));
      return first;
    }
    Bytes piece = std::move(oldest);
    pieces_.pop_front();
    return piece;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Bytes> pieces_;
};

// What a controller's firmware sends to the host, until the host reads it. A cut has no meaning on USB.
class UsbControllerSink final : public FrameSink {
 public:
  explicit UsbControllerSink(uint64_t id) : id_(id) {}

  uint64_t id() const override { return id_; }
  bool isOpen() const override { return true; }
  // Plays the reply on the calling thread, so each wait holds up the sender for its duration. Each
  // sent frame is queued whole.
  void play(const Reply& reply) override {
    for (const auto& step : reply.steps()) {
      if (step.kind == Reply::Step::Kind::Wait) std::this_thread::sleep_for(step.duration);
      if (step.kind == Reply::Step::Kind::Send) frames_.push(step.bytes);
    }
  }

  PieceQueue& frames() { return frames_; }

 private:
  const uint64_t id_;
  PieceQueue frames_;
};

struct UsbFrontEnd::PluggedDevice {
  UsbDeviceConfig config;
  std::vector<std::shared_ptr<UsbControllerSink>> sinks;  // one per controller
  std::map<uint8_t, uint32_t> registers;
  UsbDownloadOutcome outcome = UsbDownloadOutcome::Done;
  std::optional<std::pair<std::chrono::steady_clock::time_point, uint32_t>> lateVersion;  // when, and which
  std::shared_ptr<PieceQueue> monitor = std::make_shared<PieceQueue>();

  // A pending late version becomes the register value on the first read at or after its time.
  // Until then, reads return whatever the register holds.
  uint32_t designVersion() {
    if (lateVersion && std::chrono::steady_clock::now() >= lateVersion->first) {
      registers[kDesignVersionRegister] = lateVersion->second;
      lateVersion.reset();
    }
    return registers[kDesignVersionRegister];
  }
};

namespace {

constexpr int kBacklog = 16;
constexpr uint64_t kFirstSinkId = 0x05B0000;

// A reply is the link header, carrying the code, value and data length, followed by the data.
std::vector<uint8_t> replyOf(uint32_t code, uint32_t value = 0, std::span<const uint8_t> data = {}) {
  const link::Reply reply{code, value, static_cast<uint32_t>(data.size()), 0};
  std::vector<uint8_t> bytes(sizeof reply + data.size());
  memcpy(bytes.data(), &reply, sizeof reply);
  std::copy(data.begin(), data.end(), bytes.begin() + sizeof reply);
  return bytes;
}

// The version a downloaded file carries: the number between its last '_' and ".CFD".
uint32_t fileVersion(const std::string& path) {
  // strtoul stops at the first non-digit, so "design_42.CFD" gives 42. A path with no '_', or no
  // digits after it, gives 0.
  const size_t underscore = path.rfind('_');
  if (underscore == std::string::npos) return 0;
  return static_cast<uint32_t>(strtoul(path.c_str() + underscore + 1, nullptr, 10));
}

}  // namespace

UsbFrontEnd::UsbFrontEnd(std::string socketPath)
    : socketPath_(std::move(socketPath)), stop_(std::make_unique<Wakeup>()) {}

UsbFrontEnd::~UsbFrontEnd() { stop(); }

int UsbFrontEnd::plugIn(UsbDeviceConfig config) {
  std::lock_guard lock(mutex_);
  auto device = std::make_unique<PluggedDevice>();
  const int handle = nextHandle_++;
  for (size_t i = 0; i < config.controllers.size(); ++i) {
    // Sink ids are kFirstSinkId + handle * 16 + controller, so handle 2, controller 1 gives
    // 0x05B0021. Ids stay distinct while every device has at most 16 controllers.
    device->sinks.push_back(std::make_shared<UsbControllerSink>(kFirstSinkId + handle * 16 + i));
  }
  device->registers[kDesignVersionRegister] = config.designVersion;
  // New controllers join the listing at once, so find sees them before the next driver-info
  // request.
  for (size_t slot = 0; slot < config.controllers.size(); ++slot) listed_.push_back({handle, config.driverType, slot});
  device->config = std::move(config);
  devices_[handle] = std::move(device);
  return handle;
}

void UsbFrontEnd::unplug(int handle) {
  std::lock_guard lock(mutex_);
  // The listing is left as is. Its entries for this handle make find return no device, answered as
  // removed, until a driver-info request relists.
  devices_.erase(handle);
}

uint32_t UsbFrontEnd::fpgaRegister(int handle, uint8_t reg) const {
  std::lock_guard lock(mutex_);
  const auto device = devices_.find(handle);
  if (device == devices_.end()) return 0;
  const auto value = device->second->registers.find(reg);
  return value == device->second->registers.end() ? 0 : value->second;
}

void UsbFrontEnd::setFpgaRegister(int handle, uint8_t reg, uint32_t value) {
  std::lock_guard lock(mutex_);
  if (const auto device = devices_.find(handle); device != devices_.end()) device->second->registers[reg] = value;
}

std::vector<std::string> UsbFrontEnd::downloads() const {
  std::lock_guard lock(mutex_);
  return downloads_;
}

std::vector<std::string> UsbFrontEnd::reconfigurations() const {
  std::lock_guard lock(mutex_);
  return reconfigurations_;
}

void UsbFrontEnd::setDownloadOutcome(int handle, UsbDownloadOutcome outcome) {
  std::lock_guard lock(mutex_);
  if (const auto device = devices_.find(handle); device != devices_.end()) device->second->outcome = outcome;
}

void UsbFrontEnd::playMonitor(int handle, const std::vector<Bytes>& reads) {
  std::shared_ptr<PieceQueue> monitor;
  {
    std::lock_guard lock(mutex_);
    const auto device = devices_.find(handle);
    if (device == devices_.end()) return;
    monitor = device->second->monitor;
  }
  // The queue is filled after the lock is released; the shared pointer keeps it valid even if the
  // device is unplugged meanwhile.
  for (const Bytes& read : reads) monitor->push(read);
}

void UsbFrontEnd::start() {
  if (listener_.joinable()) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath_.size() >= sizeof address.sun_path) throw std::invalid_argument("socket path too long");
  memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
  // Removes any existing file at the path, which would otherwise make bind fail.
  unlink(socketPath_.c_str());
  // SEQPACKET keeps message boundaries, so one recv in serve gets exactly one request.
  UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) throwSystemError("socket");
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) throwSystemError("bind");
  // The daemon that calls the stand-in may run as another user.
  chmod(socketPath_.c_str(), 0666);
  if (listen(fd.get(), kBacklog) != 0) throwSystemError("listen");
  stop_->clear();
  stopping_ = false;
  // The descriptor passes to listenFd_ only after every step succeeded; on a throw, UniqueFd
  // closes it.
  listenFd_ = fd.release();
  listener_ = std::thread([this] { acceptLoop(); });
}

void UsbFrontEnd::stop() {
  if (!listener_.joinable()) return;
  // Raising the wakeup ends the accept loop's poll early. The listener is joined before the socket
  // is closed.
  stop_->raise();
  listener_.join();
  close(listenFd_);
  listenFd_ = -1;
  std::vector<Call> calls;
  {
    std::lock_guard lock(mutex_);
    // Connection threads are joined outside the lock because answering a request takes mutex_.
    stopping_ = true;
    calls.swap(calls_);
  }
  for (auto& call : calls) call.thread.join();
  unlink(socketPath_.c_str());
}

void UsbFrontEnd::announce() const {
  // mkdir's result is ignored, so an existing directory is accepted. A failed write of the
  // settings throws.
  mkdir("/etc/hxusb", 0755);
  std::ofstream settings(link::kSettingsPath, std::ios::trunc);
  settings << link::kSocketKey << socketPath_ << "\n";
  if (!settings.flush()) throw std::runtime_error("cannot write the stand-in's settings");
}

void UsbFrontEnd::acceptLoop() {
  while (!stop_->raised()) {
    pollfd polled[2] = {{listenFd_, POLLIN, 0}, {stop_->fd(), POLLIN, 0}};
    // Timeouts, errors and a raised stop all go back to the loop condition, which ends the loop
    // once stop is raised.
    if (poll(polled, 2, kPollBoundMs) <= 0 || polled[1].revents != 0) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    if (stopping_) {
      close(fd);
      continue;
    }
    // Finished connection threads are joined each time a new connection arrives.
    reapCalls();
    auto done = std::make_shared<std::atomic<bool>>(false);
    calls_.push_back({std::thread([this, fd, done] {
                        serve(fd);
                        *done = true;
                      }),
                      done});
  }
}

void UsbFrontEnd::reapCalls() {
  for (auto call = calls_.begin(); call != calls_.end();) {
    if (!*call->done) {
      ++call;
      continue;
    }
    call->thread.join();
    call = calls_.erase(call);
  }
}

void UsbFrontEnd::serve(int fd) {
  UniqueFd owned(fd);
  pollfd polled{fd, POLLIN, 0};
  // A peer that sends nothing within the poll bound, or less than a request header, gets no reply.
  if (poll(&polled, 1, kPollBoundMs) <= 0) return;
  std::vector<uint8_t> request(sizeof(link::Request) + link::kMaxData);
  const ssize_t length = recv(fd, request.data(), request.size(), 0);
  if (length < static_cast<ssize_t>(sizeof(link::Request))) return;
  request.resize(static_cast<size_t>(length));
  const std::vector<uint8_t> reply = answer(request);
  // MSG_NOSIGNAL stops a peer that has already closed from raising SIGPIPE.
  send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

// The index counts from 1 among listed controllers of that driver type, in listing order. With
// types A, B, A listed, type A index 2 is the third entry; index 0 never matches.
UsbFrontEnd::Address UsbFrontEnd::find(uint32_t deviceType, uint32_t index) {
  uint32_t seen = 0;
  for (const Listed& controller : listed_) {
    if (controller.driverType != deviceType || ++seen != index) continue;
    const auto device = devices_.find(controller.handle);
    return device == devices_.end() ? Address{} : Address{device->second.get(), controller.slot};
  }
  return {};
}

void UsbFrontEnd::relist() {
  listed_.clear();
  for (const auto& [handle, device] : devices_) {
    for (size_t slot = 0; slot < device->config.controllers.size(); ++slot) {
      listed_.push_back({handle, device->config.driverType, slot});
    }
  }
}

std::vector<uint8_t> UsbFrontEnd::readPiece(uint32_t deviceType, uint32_t index, uint32_t timeoutMs, bool monitor,
                                            uint32_t room) {
  std::shared_ptr<PieceQueue> queue;  // outlives an unplug during the wait
  {
    std::lock_guard lock(mutex_);
    const Address address = find(deviceType, index);
    if (address.device == nullptr) return replyOf(QOR_USB_DEVICE_REMOVED);
    const std::shared_ptr<UsbControllerSink>& sink = address.device->sinks[address.slot];
    // For a FIFO read, an aliasing pointer shares ownership of the sink while pointing at its
    // queue, so the wait outside the lock survives an unplug.
    queue = monitor ? address.device->monitor : std::shared_ptr<PieceQueue>(sink, &sink->frames());
  }
  const Bytes piece =
      queue->take(std::chrono::milliseconds(std::min(timeoutMs, link::kMaxWaitMs)), std::min(room, link::kMaxData));
  return replyOf(0, 0, piece);
}

std::vector<uint8_t> UsbFrontEnd::download(PluggedDevice& device, const std::string& path) {
  downloads_.push_back(path);
  // Runs with mutex_ held by answer. LoadedByAnother reports the download as in progress and shows
  // version 0 until kLateVersionDelay has passed, then the file's version. FirmwareError returns
  // code 0 with the error as value and keeps the old version.
  switch (device.outcome) {
    case UsbDownloadOutcome::Done:
      break;
    case UsbDownloadOutcome::LoadedByAnother:
      device.registers[kDesignVersionRegister] = 0;
      device.lateVersion.emplace(std::chrono::steady_clock::now() + kLateVersionDelay, fileVersion(path));
      return replyOf(kDownloadInProgress);
    case UsbDownloadOutcome::FirmwareError:
      return replyOf(0, kDownloadFirmwareError);
  }
  device.registers[kDesignVersionRegister] = fileVersion(path);
  return replyOf(0, 0);
}

std::vector<uint8_t> UsbFrontEnd::reconfigure(const std::string& path) {
  // Only loadable files are recorded.
  if (!designFileLoadable(path)) return replyOf(kReconfigurationInvalidFile);
  reconfigurations_.push_back(path);
  return replyOf(0);
}

std::vector<uint8_t> UsbFrontEnd::answer(const std::vector<uint8_t>& bytes) {
  link::Request request;
  // serve guarantees at least a request header, and the length field must equal the number of
  // bytes after it.
  memcpy(&request, bytes.data(), sizeof request);
  const std::span<const uint8_t> data(bytes.data() + sizeof request, bytes.size() - sizeof request);
  if (request.length != data.size()) return replyOf(QOR_USB_INVALID_LENGTH);
  const auto operation = static_cast<link::Operation>(request.operation);

  // Reads are handled before mutex_ is taken because they can block for the whole wait.
  if (operation == link::Operation::ReadFifo || operation == link::Operation::ReadMonitor) {
    const bool monitor = operation == link::Operation::ReadMonitor;
    return readPiece(request.deviceType, request.index, request.timeoutMs, monitor, monitor ? request.argument : 0);
  }

  std::unique_lock lock(mutex_);
  if (operation == link::Operation::DriverInfo) {
    // A driver-info request rebuilds the listing from the current devices, dropping unplugged
    // ones.
    relist();
    std::vector<uint8_t> entries;
    uint32_t count = 0;
    for (const auto& [handle, device] : devices_) {
      for (const UsbController& controller : device->config.controllers) {
        const QorUSB_DriverInfo_Entry_t entry{controller.serialNumber, 0, device->config.driverType, 0};
        const auto* raw = reinterpret_cast<const uint8_t*>(&entry);
        entries.insert(entries.end(), raw, raw + sizeof entry);
        ++count;
      }
    }
    // Entries past kMaxData are cut off, while the value still counts every controller.
    if (entries.size() > link::kMaxData) entries.resize(link::kMaxData);
    return replyOf(0, count, entries);
  }

  const Address address = find(request.deviceType, request.index);
  if (address.device == nullptr) return replyOf(QOR_USB_DEVICE_REMOVED);
  auto& registers = address.device->registers;
  switch (operation) {
    case link::Operation::WriteFifo: {
      Device* firmware = address.device->config.controllers[address.slot].firmware;
      const std::shared_ptr<FrameSink> sink = address.device->sinks[address.slot];
      // The lock is released before the firmware runs, since its replies are played into the sink
      // on this thread and may sleep.
      lock.unlock();
      if (firmware != nullptr) firmware->receive(data, sink);
      return replyOf(0);
    }
    case link::Operation::XilinxRead: {
      // The register number is the low byte of the argument; an unset register reads 0 because
      // operator[] inserts it.
      const auto reg = static_cast<uint8_t>(request.argument);
      return replyOf(0, reg == kDesignVersionRegister ? address.device->designVersion() : registers[reg]);
    }
    case link::Operation::XilinxWrite: {
      uint32_t value = 0;
      if (data.size() != sizeof value) return replyOf(QOR_USB_INVALID_LENGTH);
      memcpy(&value, data.data(), sizeof value);
      registers[static_cast<uint8_t>(request.argument)] = value;
      return replyOf(0);
    }
    case link::Operation::XilinxVersion:
      return replyOf(0, address.device->designVersion());
    case link::Operation::XilinxDownload:
      return download(*address.device, std::string(data.begin(), data.end()));
    case link::Operation::FpgaReconfiguration:
      return reconfigure(std::string(data.begin(), data.end()));
    case link::Operation::DriverInfo:
    case link::Operation::ReadFifo:
    case link::Operation::ReadMonitor:
    case link::Operation::EnumerationStatus:
      break;  // the adapter's, not a device's
  }
  return replyOf(QOR_USB_UNKNOWN_IOCTRL);
}

}  // namespace qor::emulator
