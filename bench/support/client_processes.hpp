// Client processes of the benchmarks that run many library processes at once: each is the benchmark's own program
// run again with "--client ID", so that the library loads in a process of its own. The controller writes records of
// a fixed size to the client's standard input and reads records of a fixed size from its standard output.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor_test/child_process.hpp"

namespace qor::bench {

// This process's program, to run it again as a client.
std::string selfProgram();

// Reads or writes size bytes whole; false at the end of the stream or on an error.
bool readWhole(int fd, void* data, size_t size);
bool writeWhole(int fd, const void* data, size_t size);

// In a client: tells the controller whether it is ready to take part (it ends when not).
bool reportReady(bool ready);

class ClientProcess {
 public:
  explicit ClientProcess(int id);
  // Waits for the client to end before it goes, so that the processes it started end with it.
  ~ClientProcess();
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  template <class Record>
  bool ask(const Record& record) {
    return writeWhole(writer_, &record, sizeof record);
  }
  template <class Record>
  bool answer(Record& record) {
    return readWhole(reader_, &record, sizeof record);
  }
  // True once the client has reported that it is ready.
  bool ready();
  // Closes the client's input, which ends it, and waits a bounded time: its exit status, or nothing.
  std::optional<int> end();

 private:
  std::unique_ptr<test::ChildProcess> process_;
  int writer_ = -1;
  int reader_ = -1;
};

using Clients = std::vector<std::unique_ptr<ClientProcess>>;

// The command line of a benchmark whose clients are processes: "--client ID" runs this process as client ID and
// gives clientMain's exit status; otherwise the block length ("--block-ms M", or defaultBlockMs) for the controller.
struct BenchCommandLine {
  std::optional<int> clientExitStatus;
  int blockMs = 0;
};
BenchCommandLine readCommandLine(int argc, char** argv, int defaultBlockMs, int (*clientMain)(int id));

// Prepares the controller's process: a client that dies does not end it, and every client's queues (which count
// against one user's queue memory) get as much of it as the system gives.
void prepareController();

// Ends every client and tells each that did not end well on standard output; their number.
uint64_t endClients(Clients& clients);

// Starts clients 0 to count - 1 and keeps those that report ready; the others, which end, are counted in notReady.
Clients readyClients(int count, size_t& notReady);

// One block of phase on every client: each client's Result goes to totals.take, and the block's time, the longest
// client's seconds, is added to totals.seconds. False when a client did not answer.
template <class Result, class Phase, class Totals>
bool runBlock(Clients& clients, const Phase& phase, Totals& totals) {
  for (auto& client : clients) {
    if (!client->ask(phase)) return false;
  }
  double longest = 0;
  for (auto& client : clients) {
    Result result;
    if (!client->answer(result)) return false;
    totals.take(result);
    longest = std::max(longest, result.seconds);
  }
  totals.seconds += longest;
  return true;
}

}  // namespace qor::bench
