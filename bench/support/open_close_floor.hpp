// The floor of opens, commands and closes: the product's hops and hand-offs between threads, each done the minimal way,
// in the product's process layout, with the product's emulated device at the end of the TCP hop.
//
// A relay process stands for the daemon: it serves the floors of every client, with a port for each interface that the
// clients of that interface share, as the daemon's applications share a port. Its accept thread answers a client's
// announcement of a pair and hands the pair to the client's control thread (as the daemon's accept loop hands a pair to
// a control thread). Asked on the pair for an application, the control thread takes the port (connects and closes of a
// port exclude each other), hands the application to the client's request thread, which makes the application's two
// queues and says so (as the daemon's connect waits for the request thread it starts), answers, and, for the port's
// first application, hands the port to the reader thread and waits until it runs (as the connect starts the hardware
// thread); then it takes the pair's goodbye. The request thread passes each command's firmware frame, its turn taken,
// over the TCP connection that the relay keeps to the device (as the daemon keeps the device's); the reader thread
// sends each answer to the application its App byte names. A close takes the turn and the port; the port's last
// application stops the reader and waits for it (as the daemon stops the hardware thread); then the request thread
// answers and removes the queues.
//
// A client's floor opens as the library does: it makes a pair, names it on the relay's queue, asks for an application,
// opens the application's queues, hands the port to its receiving thread and waits until it runs (as the open waits for
// its response thread), says goodbye on the pair, removes the pair and asks the device who it is. It receives the
// answers to its commands itself (as the library's caller does while it waits). Its close asks on the application's
// queues and hands the response queue to the receiving thread, which takes the answer and says it has ended (as the
// response thread takes the daemon's reply to a close). Every hand-off is a wake of a thread that is parked or waits
// for it, as the product's threads are.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"

namespace qor::bench {

// One thread tells another that waits for it: a wake of a waiting thread, the hand-off of work to a parked thread
// or a thread's report that it runs or has ended.
class Handoff {
 public:
  void give();
  // Takes what was given, waiting at most bound; false when nothing came.
  bool take(std::chrono::milliseconds bound);
  // Takes what was given, however long it takes: a parked thread's wait for its next work.
  void await();

 private:
  std::mutex mutex_;
  std::condition_variable given_;
  bool pending_ = false;
};

// The relay process, forked by the benchmark's controller before its clients start, with a port for each device
// (interface i at devices[i]); it lives as long as the object.
class OpenCloseFloorRelay {
 public:
  OpenCloseFloorRelay(const std::vector<FloorDevice>& devices, size_t applicationQueueBytes);
  ~OpenCloseFloorRelay();
  OpenCloseFloorRelay(const OpenCloseFloorRelay&) = delete;
  OpenCloseFloorRelay& operator=(const OpenCloseFloorRelay&) = delete;

  pid_t pid() const { return relay_; }
  // The relay's queue of announcements, which the clients of the process controller find by this name.
  static std::string queueName(pid_t controller);

 private:
  std::string queueName_;
  int announcements_ = -1;
  pid_t relay_ = -1;
};

// A client's side of the floor, on the relay's port of interface; the device answers echoCommand by echoing.
class OpenCloseFloor {
 public:
  OpenCloseFloor(const std::string& relayQueue, int interface, size_t applicationQueueBytes, uint8_t echoCommand);
  ~OpenCloseFloor();
  OpenCloseFloor(const OpenCloseFloor&) = delete;
  OpenCloseFloor& operator=(const OpenCloseFloor&) = delete;

  // False when the relay's queue could not be opened.
  bool reachable() const { return announcements_ != -1; }

  bool open();
  // A command whose parameters carry serial, answered by the device's echo.
  bool command(uint64_t serial);
  bool close();

 private:
  // One command to the device: its frame out on the request queue, the data of its response (in answer_) back;
  // nothing when no response to it came.
  std::optional<std::span<const uint8_t>> commandRound(uint8_t command, std::span<const uint8_t> parameters);
  bool exchange(int sendOn, int receiveOn, std::span<const uint8_t> request);
  void receive();

  std::string pairName_, applicationName_;
  uint8_t interface_;
  size_t applicationBytes_;
  uint8_t echoCommand_;
  std::vector<uint8_t> message_;
  std::vector<char> answer_;
  int announcements_ = -1, request_ = -1, response_ = -1;  // queue descriptors

  // The receiving thread, parked between the ports it serves.
  Handoff receiverStart_, receiverRunning_, closeAnswerAwaited_, receiverEnded_;
  bool receiving_ = false;      // the open port is handed to the receiving thread
  bool closeAnswered_ = false;  // by the receiving thread, before it says it has ended
  bool quit_ = false;
  std::thread receiver_;
};

}  // namespace qor::bench
