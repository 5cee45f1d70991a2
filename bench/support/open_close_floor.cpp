#include "open_close_floor.hpp"

#include <fcntl.h>
#include <mqueue.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "floor_parts.hpp"
#include "qor_protocol.h"
#include "qor_shared/firmware_records.hpp"
#include "qor_shared/wake_event.hpp"

namespace qor::bench {

void Handoff::give() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  given_.notify_one();
}

bool Handoff::take(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  if (!given_.wait_for(lock, bound, [&] { return pending_; })) return false;
  pending_ = false;
  return true;
}

void Handoff::await() {
  std::unique_lock lock(mutex_);
  given_.wait(lock, [&] { return pending_; });
  pending_ = false;
}

namespace {

using namespace floor;

// The messages of a cycle: a pair's carry their kind and a queue name, an application's begin with a head whose
// first byte is their kind, as long as the daemon's heads (a command's frame follows it). Every pair message is
// answered with the same bytes on the pair; an application's command with the device's answer frame behind a
// response head, its close with a bare response head.
enum CycleMessage : uint8_t { kAnnounce = 1, kApplication, kGoodbye, kCommand, kClose };
constexpr size_t kAnnouncementBytes = 64;
constexpr size_t kAnnouncementHead = 2 + sizeof(uint32_t);  // its kind, the client's process id, its interface
constexpr size_t kRequestHead = 8;
constexpr size_t kResponseHead = 12;
constexpr size_t kMaxParameters = 64;
const char* const kPairReply = "-R";
const char* const kPairRequest = "-W";
const char* const kApplicationResponse = "_response";
const char* const kApplicationRequest = "_request";
// What the open asks the firmware: its identity, as the library asks it.
constexpr uint32_t kIdentityQuery[2] = {0, 5};

std::vector<uint8_t> namingMessage(uint8_t kind, const std::string& name) {
  std::vector<uint8_t> message(1 + name.size(), kind);
  memcpy(message.data() + 1, name.data(), name.size());
  return message;
}

// A pair's announcement: its kind, the client's process id, its interface, the pair's name.
std::vector<uint8_t> announcementOf(const std::string& pair, uint8_t interface) {
  std::vector<uint8_t> message(kAnnouncementHead + pair.size(), kAnnounce);
  const auto pid = static_cast<uint32_t>(getpid());
  memcpy(message.data() + 1, &pid, sizeof pid);
  message[1 + sizeof pid] = interface;
  memcpy(message.data() + kAnnouncementHead, pair.data(), pair.size());
  return message;
}

std::string nameIn(const char* message, ssize_t length) {
  return std::string(message + 1, static_cast<size_t>(length) - 1);
}

// One port of the relay: the connection to its device, kept (as the daemon keeps the device's), its reader, and
// its applications. Its connects and closes exclude each other; its applications' messages take turns.
struct Port {
  int device = -1;
  qor::WakeEvent readerStop;  // wakes the reader from its wait on the device
  std::mutex lifecycle, turn;
  size_t applications = 0;                        // under lifecycle
  std::array<std::atomic<mqd_t>, 255> responses;  // by App byte, -1 when no application has it
  Handoff readerStart, readerRunning, readerEnded;
};

// The relay process: an accept thread, a control and a request thread for each client, and a reader for each port,
// each parked between its works. A step that fails ends the process, and with it every answer that a client waits
// for.
class Relay {
 public:
  Relay(mqd_t announcements, const std::vector<int>& devices, size_t applicationBytes)
      : announcements_(announcements), applicationBytes_(applicationBytes) {
    for (const int device : devices) {
      auto& port = ports_.emplace_back(std::make_unique<Port>());
      if (!port->readerStop.created()) fail();
      port->device = device;
      for (auto& response : port->responses) response = -1;
      std::thread([this, served = port.get()] { readDevice(*served); }).detach();
    }
  }

  // The accept loop, on the calling thread; the process ends with it.
  [[noreturn]] void acceptPairs() {
    char message[kAnnouncementBytes];
    for (;;) {
      const ssize_t n = mq_receive(announcements_, message, sizeof message, nullptr);
      if (n < static_cast<ssize_t>(kAnnouncementHead + 1) || message[0] != kAnnounce) _exit(0);
      uint32_t pid = 0;
      memcpy(&pid, message + 1, sizeof pid);
      const auto interface = static_cast<uint8_t>(message[1 + sizeof pid]);
      if (interface >= ports_.size()) fail();
      Client& client = clientOf(pid);
      client.port = ports_[interface].get();
      client.pairName.assign(message + kAnnouncementHead, static_cast<size_t>(n) - kAnnouncementHead);
      client.pairReply = mq_open((client.pairName + kPairReply).c_str(), O_WRONLY);
      if (client.pairReply == -1 || mq_send(client.pairReply, message, static_cast<size_t>(n), 0) != 0) fail();
      client.pairHandedOver.give();
    }
  }

 private:
  // What the threads of one client process share; each field is read by the thread it is handed to.
  struct Client {
    uint8_t slot = 0;  // the App byte of its frames
    Port* port = nullptr;
    std::string pairName, applicationName;
    mqd_t pairReply = -1;
    mqd_t request = -1, response = -1;
    Handoff pairHandedOver, applicationAsked, queuesMade;
  };

  [[noreturn]] static void fail() { _exit(1); }

  // The client's threads, started at its first announcement and parked between its opens.
  Client& clientOf(uint32_t pid) {
    auto& client = clients_[pid];
    if (!client) {
      if (clients_.size() > std::tuple_size_v<decltype(Port::responses)>) fail();
      client = std::make_unique<Client>();
      client->slot = static_cast<uint8_t>(clients_.size() - 1);
      Client* served = client.get();
      std::thread([this, served] { serveControl(*served); }).detach();
      std::thread([this, served] { serveRequests(*served); }).detach();
    }
    return *client;
  }

  void serveControl(Client& client) {
    char message[QOR_PRIVATE_PAIR_MESSAGE_SIZE];
    for (;;) {
      client.pairHandedOver.await();
      Port& port = *client.port;
      const mqd_t reply = client.pairReply;
      const mqd_t requests = mq_open((client.pairName + kPairRequest).c_str(), O_RDONLY);
      ssize_t n = requests == -1 ? -1 : mq_receive(requests, message, sizeof message, nullptr);
      if (n < 2 || message[0] != kApplication) fail();
      {
        const std::lock_guard connect(port.lifecycle);
        client.applicationName = nameIn(message, n);
        client.applicationAsked.give();
        if (!client.queuesMade.take(kAnswerBound)) fail();
        port.responses[client.slot] = client.response;
        mq_send(reply, message, static_cast<size_t>(n), 0);
        if (port.applications++ == 0) {
          port.readerStart.give();
          if (!port.readerRunning.take(kAnswerBound)) fail();
        }
      }
      n = mq_receive(requests, message, sizeof message, nullptr);
      if (n < 1 || message[0] != kGoodbye) fail();
      mq_send(reply, message, static_cast<size_t>(n), 0);
      mq_close(requests);
      mq_close(reply);
    }
  }

  void serveRequests(Client& client) {
    std::vector<char> message(applicationBytes_);
    for (;;) {
      client.applicationAsked.await();
      Port& port = *client.port;
      const std::string name = client.applicationName;
      client.response = createQueue(name + kApplicationResponse, applicationBytes_, O_WRONLY);
      client.request = createQueue(name + kApplicationRequest, applicationBytes_, O_RDONLY);
      if (client.response == -1 || client.request == -1) fail();
      client.queuesMade.give();
      for (;;) {
        const ssize_t n = mq_receive(client.request, message.data(), message.size(), nullptr);
        if (n < static_cast<ssize_t>(kRequestHead)) fail();
        const std::lock_guard turn(port.turn);
        if (message[0] == kClose) {
          close(client);
          break;
        }
        auto* frame = reinterpret_cast<uint8_t*>(message.data()) + kRequestHead;
        frame[offsetof(FirmwareMessageHeader, App)] = client.slot;
        if (!sendAll(port.device, frame, static_cast<size_t>(n) - kRequestHead)) fail();
      }
      mq_close(client.request);
      mq_close(client.response);
      mq_unlink((name + kApplicationRequest).c_str());
      mq_unlink((name + kApplicationResponse).c_str());
    }
  }

  // The application leaves its port; the port's last application stops the reader and waits for it.
  static void close(Client& client) {
    Port& port = *client.port;
    {
      const std::lock_guard leave(port.lifecycle);
      port.responses[client.slot] = -1;
      if (--port.applications == 0) {
        port.readerStop.signal();
        if (!port.readerEnded.take(kAnswerBound)) fail();
      }
    }
    const char closed[kResponseHead] = {kClose};
    mq_send(client.response, closed, sizeof closed, 0);
  }

  // Frames from the port's device, each sent to the application that its App byte names, behind a response head;
  // bytes of a frame not yet whole are kept.
  static void readDevice(Port& port) {
    std::vector<uint8_t> stream(2 * (QOR_FRAME_MAX_LENGTH + 1));
    std::vector<uint8_t> answer(kResponseHead + QOR_FRAME_MAX_LENGTH);
    answer[0] = kCommand;
    size_t held = 0;
    for (;;) {
      port.readerStart.await();
      port.readerRunning.give();
      for (;;) {
        const qor::Readiness ready = qor::awaitReadable(port.device, port.readerStop, -1);
        if (ready == qor::Readiness::Failed) fail();
        if (ready == qor::Readiness::Woken) {
          port.readerStop.consume();
          break;
        }
        const ssize_t n = recv(port.device, stream.data() + held, stream.size() - held, 0);
        if (n <= 0) fail();
        held += static_cast<size_t>(n);
        while (held >= QOR_FRAME_HEADER_SIZE && held >= frameLength(stream.data())) {
          const size_t length = frameLength(stream.data());
          if (length < QOR_FRAME_HEADER_SIZE) fail();
          const mqd_t response = port.responses[stream[offsetof(FirmwareMessageHeader, App)]];
          memcpy(answer.data() + kResponseHead, stream.data(), length);
          if (response != -1)
            mq_send(response, reinterpret_cast<const char*>(answer.data()), kResponseHead + length, 0);
          memmove(stream.data(), stream.data() + length, held - length);
          held -= length;
        }
      }
      port.readerEnded.give();
    }
  }

  const mqd_t announcements_;
  const size_t applicationBytes_;
  std::vector<std::unique_ptr<Port>> ports_;             // by interface
  std::map<uint32_t, std::unique_ptr<Client>> clients_;  // by process id; the accept thread's
};

}  // namespace

std::string OpenCloseFloorRelay::queueName(pid_t controller) {
  return "/qor_bench_floor_" + std::to_string(controller);
}

OpenCloseFloorRelay::OpenCloseFloorRelay(const std::vector<FloorDevice>& devices, size_t applicationQueueBytes)
    : queueName_(queueName(getpid())) {
  announcements_ = openQueue(queueName_, kAnnouncementBytes);
  std::vector<int> connections;
  for (const FloorDevice& device : devices) {
    connections.push_back(connectTo(device));
  }
  relay_ = fork();
  if (relay_ == 0) {
    endWithParent();
    Relay relay(announcements_, connections, applicationQueueBytes);
    relay.acceptPairs();
  }
  for (const int connection : connections) {
    if (connection >= 0) ::close(connection);
  }
}

OpenCloseFloorRelay::~OpenCloseFloorRelay() {
  reap(relay_);
  mq_close(announcements_);
  mq_unlink(queueName_.c_str());
}

OpenCloseFloor::OpenCloseFloor(const std::string& relayQueue, int interface, size_t applicationQueueBytes,
                               uint8_t echoCommand)
    : pairName_(uniqueQueueName()),
      applicationName_(uniqueQueueName()),
      interface_(static_cast<uint8_t>(interface)),
      applicationBytes_(applicationQueueBytes),
      echoCommand_(echoCommand),
      message_(kRequestHead + QOR_FRAME_HEADER_SIZE + kMaxParameters),
      answer_(applicationQueueBytes),
      announcements_(mq_open(relayQueue.c_str(), O_WRONLY)) {
  receiver_ = std::thread([this] { receive(); });
}

OpenCloseFloor::~OpenCloseFloor() {
  if (request_ != -1) close();
  quit_ = true;
  receiverStart_.give();
  receiver_.join();
  if (announcements_ != -1) mq_close(announcements_);
}

void OpenCloseFloor::receive() {
  std::vector<char> answer(applicationBytes_);
  for (;;) {
    receiverStart_.await();
    if (quit_) return;
    receiverRunning_.give();
    closeAnswerAwaited_.await();
    const timespec bound = realtimeIn(kAnswerBound);
    const ssize_t n = mq_timedreceive(response_, answer.data(), answer.size(), nullptr, &bound);
    closeAnswered_ = n == static_cast<ssize_t>(kResponseHead) && answer[0] == kClose;
    mq_close(response_);
    receiverEnded_.give();
  }
}

bool OpenCloseFloor::exchange(int sendOn, int receiveOn, std::span<const uint8_t> request) {
  if (mq_send(sendOn, reinterpret_cast<const char*>(request.data()), request.size(), 0) != 0) return false;
  const timespec bound = realtimeIn(kAnswerBound);
  const ssize_t n = mq_timedreceive(receiveOn, answer_.data(), answer_.size(), nullptr, &bound);
  return n == static_cast<ssize_t>(request.size()) && memcmp(answer_.data(), request.data(), request.size()) == 0;
}

bool OpenCloseFloor::open() {
  const mqd_t reply = createQueue(pairName_ + kPairReply, QOR_PRIVATE_PAIR_MESSAGE_SIZE, O_RDONLY);
  const mqd_t requests = createQueue(pairName_ + kPairRequest, QOR_PRIVATE_PAIR_MESSAGE_SIZE, O_WRONLY);
  bool whole = reply != -1 && requests != -1 && exchange(announcements_, reply, announcementOf(pairName_, interface_));
  whole = whole && exchange(requests, reply, namingMessage(kApplication, applicationName_));
  if (whole) {
    response_ = mq_open((applicationName_ + kApplicationResponse).c_str(), O_RDONLY);
    request_ = mq_open((applicationName_ + kApplicationRequest).c_str(), O_WRONLY);
    whole = response_ != -1 && request_ != -1;
  }
  if (whole) {
    receiverStart_.give();
    receiving_ = true;
    // The pair's last message is not waited for: the relay answers it into a pair that is going.
    const uint8_t goodbye[] = {kGoodbye};
    whole = receiverRunning_.take(kAnswerBound) &&
            mq_send(requests, reinterpret_cast<const char*>(goodbye), sizeof goodbye, 0) == 0;
  }
  mq_close(reply);
  mq_close(requests);
  mq_unlink((pairName_ + kPairReply).c_str());
  mq_unlink((pairName_ + kPairRequest).c_str());
  // As the open asks the firmware who it is.
  const auto* query = reinterpret_cast<const uint8_t*>(kIdentityQuery);
  return whole && commandRound(firmware::kIdentityCommand, {query, sizeof kIdentityQuery}).has_value();
}

std::optional<std::span<const uint8_t>> OpenCloseFloor::commandRound(uint8_t command,
                                                                     std::span<const uint8_t> parameters) {
  if (parameters.size() > kMaxParameters) return std::nullopt;
  message_[0] = kCommand;
  const size_t frame = writeCommandHeader(message_.data() + kRequestHead, command, parameters.size());
  memcpy(message_.data() + kRequestHead + QOR_FRAME_HEADER_SIZE, parameters.data(), parameters.size());
  if (mq_send(request_, reinterpret_cast<const char*>(message_.data()), kRequestHead + frame, 0) != 0)
    return std::nullopt;
  const timespec bound = realtimeIn(kAnswerBound);
  const ssize_t n = mq_timedreceive(response_, answer_.data(), answer_.size(), nullptr, &bound);
  if (n < static_cast<ssize_t>(kResponseHead + QOR_FRAME_HEADER_SIZE) || answer_[0] != kCommand) return std::nullopt;
  const auto* answer = reinterpret_cast<const uint8_t*>(answer_.data()) + kResponseHead;
  FirmwareMessageHeader header;
  memcpy(&header, answer, sizeof header);
  const size_t length = static_cast<size_t>(n) - kResponseHead;
  if (frameLength(answer) != length || header.type != QOR_FRAME_RESPONSE || header.command != command) {
    return std::nullopt;
  }
  return std::span<const uint8_t>(answer + QOR_FRAME_HEADER_SIZE, length - QOR_FRAME_HEADER_SIZE);
}

bool OpenCloseFloor::command(uint64_t serial) {
  uint8_t parameters[8];
  fillPattern(parameters, serial);
  const auto answer = commandRound(echoCommand_, parameters);
  return answer && answer->size() == sizeof parameters && hasPattern(*answer, serial);
}

bool OpenCloseFloor::close() {
  bool answered = false;
  if (receiving_) {
    const char request[kRequestHead] = {kClose};
    const bool asked = mq_send(request_, request, sizeof request, 0) == 0;
    closeAnswerAwaited_.give();
    answered = asked && receiverEnded_.take(kAnswerBound) && closeAnswered_;
  } else if (response_ != -1) {
    mq_close(response_);
  }
  mq_close(request_);
  request_ = response_ = -1;
  receiving_ = false;
  return answered;
}

}  // namespace qor::bench
