/*
 * Runs the daemon's server in the test process and talks to it from forked client processes.
 * InProcessDaemon installs the access paths, starts the server and runs its accept loop on a
 * thread. Its constructor returns only once the server's message queue can be opened. ChildClient
 * forks a child that holds Application objects and drives it over two pipes. Each command is a
 * kind byte, a 32-bit argument and a length-prefixed payload, and each answer is one
 * length-prefixed message.
 */
#include "in_process_daemon.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace qor::test {
namespace {

constexpr std::chrono::milliseconds kStartWait{5000};
constexpr int kChildAnswerWaitMs = 15000;

// Loops over short reads; false on end of file or any read error.
bool readAll(int fd, void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Frames a message as its size in 4 native-endian bytes followed by the bytes, which readMessage
// undoes; a 3-byte message travels as 7 bytes.
bool writeMessage(int fd, const Message& message) {
  const auto size = static_cast<uint32_t>(message.size());
  return writeAll(fd, &size, sizeof size) && writeAll(fd, message.data(), message.size());
}

bool readMessage(int fd, Message& message) {
  uint32_t size = 0;
  if (!readAll(fd, &size, sizeof size)) return false;
  message.resize(size);
  return readAll(fd, message.data(), size);
}

// The child's side: one application per client port id, kept until the child ends.
int serveCommands(int commands, int results) {
  // Applications stay here, keyed by client port id, until the parent closes its command pipe and
  // the read fails, which ends the child with status 0.
  std::map<uint32_t, std::unique_ptr<Application>> applications;
  for (;;) {
    char what = 0;
    uint32_t argument = 0;
    Message payload;
    if (!readAll(commands, &what, 1) || !readAll(commands, &argument, sizeof argument) ||
        !readMessage(commands, payload)) {
      return 0;
    }
    Message result;
    // A connect needs exactly the descriptor followed by the queue message size; a second connect
    // with the same port id replaces the earlier application.
    if (what == 'c' && payload.size() == sizeof(Qor_InterfaceInfo_t) + sizeof(uint32_t)) {
      Qor_InterfaceInfo_t info;
      uint32_t queueMessageSize = 0;
      std::memcpy(&info, payload.data(), sizeof info);
      std::memcpy(&queueMessageSize, payload.data() + sizeof info, sizeof queueMessageSize);
      ConnectPortResponse answer{};
      applications[argument] = Application::connect(info, answer, queueMessageSize, argument);
      const auto* bytes = reinterpret_cast<const uint8_t*>(&answer);
      result.assign(bytes, bytes + sizeof answer);
    } else if (what == 'r' && applications[argument]) {
      result = applications[argument]->request(payload).value_or(Message{});
    }
    if (!writeMessage(results, result)) return 0;
  }
}

}  // namespace

InProcessDaemon::InProcessDaemon(std::initializer_list<daemon::PathKind> kinds,
                                 const daemon::Device::Properties& properties)
    : server_(std::make_unique<daemon::Server>(daemon::ServerOptions{})) {
  for (daemon::PathKind kind : kinds) {
    auto path = std::make_unique<FakePath>();
    path->properties = properties;
    // Keeps a raw pointer to each FakePath before the server takes ownership, so path() reaches it
    // while the server lives.
    paths_[kind] = path.get();
    server_->deviceAccess().install(kind, std::move(path));
  }
  serve();
}

InProcessDaemon::InProcessDaemon(daemon::PathKind kind, std::unique_ptr<daemon::AccessPath> path)
    : server_(std::make_unique<daemon::Server>(daemon::ServerOptions{})) {
  server_->deviceAccess().install(kind, std::move(path));
  serve();
}

void InProcessDaemon::serve() {
  server_->start();
  acceptLoop_ = std::thread([this] { server_->waitForClients(); });
  // Polls every 5 ms for up to kStartWait until the server queue opens for writing. On timeout it
  // stops first, because the constructor then throws, no destructor runs, and a still joinable
  // acceptLoop_ would end the program when destroyed.
  const auto deadline = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < deadline) {
    const mqd_t queue = mq_open(QOR_SERVER_QUEUE_NAME, O_WRONLY);
    if (queue != -1) {
      mq_close(queue);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop();
  throw std::runtime_error("the daemon did not create " QOR_SERVER_QUEUE_NAME);
}

InProcessDaemon::~InProcessDaemon() { stop(); }

void InProcessDaemon::stop() {
  server_->stop();
  if (acceptLoop_.joinable()) acceptLoop_.join();
}

ChildClient::ChildClient(std::optional<uid_t> user) {
  int commands[2];
  int results[2];
  if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(results, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The body runs in the forked child, which keeps the read end of commands and the write end of
  // results. It drops the group before the user, since a process that is no longer root cannot
  // change its group; the exit status is 1 when dropping fails.
  process_ = std::make_unique<ChildProcess>([&] {
    close(commands[1]);
    close(results[0]);
    if (user && (setgid(*user) != 0 || setuid(*user) != 0)) return 1;
    return serveCommands(commands[0], results[1]);
  });
  // The parent keeps only its own ends, so closing commands_ in the destructor gives the child end
  // of file.
  close(commands[0]);
  close(results[1]);
  commands_ = commands[1];
  results_ = results[0];
}

ChildClient::~ChildClient() {
  close(commands_);
  close(results_);
}

std::optional<Message> ChildClient::command(char what, uint32_t argument, const Message& payload) {
  if (!writeAll(commands_, &what, 1) || !writeAll(commands_, &argument, sizeof argument) ||
      !writeMessage(commands_, payload)) {
    return std::nullopt;
  }
  pollfd answer{results_, POLLIN, 0};
  Message result;
  // Waits up to kChildAnswerWaitMs for the answer; a timeout, a broken pipe or an empty answer all
  // give nothing.
  if (poll(&answer, 1, kChildAnswerWaitMs) != 1 || !readMessage(results_, result) || result.empty()) {
    return std::nullopt;
  }
  return result;
}

std::optional<ConnectPortResponse> ChildClient::connect(const Qor_InterfaceInfo_t& info, uint32_t clientPortId,
                                                        uint32_t queueMessageSize) {
  Message payload(sizeof info + sizeof queueMessageSize);
  std::memcpy(payload.data(), &info, sizeof info);
  std::memcpy(payload.data() + sizeof info, &queueMessageSize, sizeof queueMessageSize);
  const auto result = command('c', clientPortId, payload);
  // Anything but a full ConnectPortResponse counts as no answer.
  if (!result || result->size() != sizeof(ConnectPortResponse)) return std::nullopt;
  ConnectPortResponse answer;
  std::memcpy(&answer, result->data(), sizeof answer);
  return answer;
}

std::optional<Message> ChildClient::request(const Message& message, uint32_t clientPortId) {
  return command('r', clientPortId, message);
}

}  // namespace qor::test
