/*
 * Runs the benchmark's clients as separate processes of this same program, started with "--client
 * ID" and joined to the controller by two pipes: its standard output carries a single byte saying
 * whether the client is ready, and its standard input is a pipe whose closing tells it to end.
 * readCommandLine runs the client's main when the program starts that way, and otherwise takes
 * "--block-ms". readyClients starts the clients and drops each one that does not report ready;
 * endClients ends them and counts those that did not end well.
 */
#include "client_processes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qor::bench {
namespace {

// A client that lost its controller's input ends within this: it finishes its block at most.
constexpr std::chrono::seconds kEndBound{20};

}  // namespace

std::string selfProgram() {
  char path[4096];
  // readlink writes no terminating zero, so one byte is kept spare and the length gives the
  // string; failure gives an empty path.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Loops over short reads; false on end-of-file or an error.
bool readWhole(int fd, void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  for (size_t done = 0; done < size;) {
    const ssize_t n = read(fd, bytes + done, size - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool writeWhole(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool reportReady(bool ready) {
  const uint8_t byte = ready ? 1 : 0;
  // True only when the byte went out and the client is ready.
  return writeWhole(STDOUT_FILENO, &byte, 1) && ready;
}

ClientProcess::ClientProcess(int id) {
  int toClient[2], fromClient[2];
  // Both pipes are close-on-exec, so the client keeps only what dup2 puts on its standard input
  // and output.
  if (pipe2(toClient, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(fromClient, O_CLOEXEC) != 0) {
    close(toClient[0]);
    close(toClient[1]);
    throw std::runtime_error("pipe failed");
  }
  const std::vector<std::string> words{selfProgram(), "--client", std::to_string(id)};
  process_ = std::make_unique<test::ChildProcess>([&] {
    // dup2 gives the standard descriptors without close-on-exec; every other one of the harness has it.
    dup2(toClient[0], STDIN_FILENO);
    dup2(fromClient[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // execv returns only when it fails; 127 is then the child's result.
    return 127;
  });
  // With the parent's copies of the child's ends closed, closing writer_ gives the client
  // end-of-file, and a client that ends without a byte gives ready() end-of-file.
  close(toClient[0]);
  close(fromClient[1]);
  writer_ = toClient[1];
  reader_ = fromClient[0];
}

ClientProcess::~ClientProcess() {
  end();
  close(reader_);
}

bool ClientProcess::ready() {
  uint8_t ready = 0;
  // A client that fails to exec, or reports 0, is not ready.
  return readWhole(reader_, &ready, 1) && ready == 1;
}

std::optional<int> ClientProcess::end() {
  // Closing only once lets end() run from the destructor again after an explicit call.
  if (writer_ != -1) {
    close(writer_);
    writer_ = -1;
  }
  return process_->wait(kEndBound);
}

BenchCommandLine readCommandLine(int argc, char** argv, int defaultBlockMs, int (*clientMain)(int id)) {
  BenchCommandLine line;
  line.blockMs = defaultBlockMs;
  // clientExitStatus is set only for a "--client" run.
  if (argc == 3 && std::strcmp(argv[1], "--client") == 0) line.clientExitStatus = clientMain(std::atoi(argv[2]));
  if (argc == 3 && std::strcmp(argv[1], "--block-ms") == 0) line.blockMs = std::atoi(argv[2]);
  return line;
}

void prepareController() {
  // With SIGPIPE ignored, a write to a client that has ended fails with an error instead of ending
  // the controller.
  signal(SIGPIPE, SIG_IGN);
  const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  setrlimit(RLIMIT_MSGQUEUE, &unlimited);
}

uint64_t endClients(Clients& clients) {
  uint64_t failed = 0;
  for (auto& client : clients) {
    // An empty result also differs from 0, so it counts as a failure.
    if (client->end() != 0) {
      std::printf("  a client did not end well\n");
      ++failed;
    }
  }
  return failed;
}

Clients readyClients(int count, size_t& notReady) {
  Clients clients;
  for (int id = 0; id < count; ++id) clients.push_back(std::make_unique<ClientProcess>(id));
  // erase_if returns how many were removed; each removed client is destroyed, which ends it.
  notReady = std::erase_if(clients, [](const std::unique_ptr<ClientProcess>& client) { return !client->ready(); });
  return clients;
}

}  // namespace qor::bench
