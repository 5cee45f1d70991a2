/*
 * Measures the floors: the cost of bare process hops (POSIX message queues, loopback TCP, a signal
 * to another process) that the product's figures are set against. RoundTripFloor forks a relay and
 * an echo process when it is built; round() sends a queue message to the relay, whose main thread
 * passes the frame over TCP to the echo process, and whose second thread reframes what comes back
 * onto the return queue. The one-way floors spawn the peer program, whose main is floorPeerMain,
 * and start their clocks only once the peer signals that it is ready. Helpers for files, byte
 * patterns, /proc counters and printing the reports follow.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <mqueue.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench_support.hpp"
#include "floor_parts.hpp"
#include "qor_protocol.h"
#include "qor_shared/protocol.hpp"

namespace qor::bench {

namespace floor {
namespace {

// Raised on each name made, so names from one process differ; the pid in the name keeps them apart
// from other processes.
int gQueueCounter = 0;

// Returns (mqd_t)-1 when mq_open fails.
mqd_t makeQueue(const std::string& name, size_t messageSize, int flags) {
  mq_attr attributes{};
  attributes.mq_maxmsg = QOR_QUEUE_MAX_MESSAGES;  // as deep as the application's queues
  attributes.mq_msgsize = static_cast<long>(messageSize);
  return mq_open(name.c_str(), flags, 0600, &attributes);
}

}  // namespace

// For example, the third name made by process 4242 is "/qor_bench_4242_2".
std::string uniqueQueueName() {
  return "/qor_bench_" + std::to_string(getpid()) + "_" + std::to_string(gQueueCounter++);
}

// A queue left behind under this name is removed first: mq_open with O_CREAT ignores the
// attributes when the queue already exists, so an old queue would keep its old depth and message
// size.
mqd_t openQueue(const std::string& name, size_t messageSize) {
  mq_unlink(name.c_str());
  return makeQueue(name, messageSize, O_CREAT | O_RDWR);
}

// With O_EXCL this fails when the name already exists; access supplies the direction, such as
// O_RDONLY.
mqd_t createQueue(const std::string& name, size_t messageSize, int access) {
  return makeQueue(name, messageSize, O_CREAT | O_EXCL | access);
}

// recv may return fewer bytes than asked, so it loops. False on a closed peer, an error or an
// SO_RCVTIMEO timeout; bytes read before that stay in out.
bool readAll(int fd, uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = recv(fd, out + done, size - done, 0);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE.
bool sendAll(int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// mq_timedreceive takes an absolute deadline on CLOCK_REALTIME, not a span.
timespec realtimeIn(std::chrono::seconds span) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec += span.count();
  return now;
}

// Pids of -1 from a failed spawn and of 0 are skipped. The waitpid collects the killed child so no
// zombie remains.
void reap(pid_t child) {
  if (child <= 0) return;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// A parent killed before it could reap the process takes the process with it.
void endWithParent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

// Returns the length field the header carries, which callers use as the whole frame's byte count.
size_t writeCommandHeader(uint8_t* frame, uint8_t command, size_t parameterBytes) {
  const FirmwareMessageHeader header =
      protocol::commandHeader(QOR_REQUEST_NO_ACKNOWLEDGE, 1, 1, 0, 0, command, static_cast<uint16_t>(parameterBytes));
  memcpy(frame, &header, sizeof header);
  return header.length;
}

// Copied out by memcpy because a header inside the relay's stream buffer can sit at any alignment.
size_t frameLength(const uint8_t* header) {
  uint16_t length = 0;
  memcpy(&length, header + offsetof(FirmwareMessageHeader, length), sizeof length);
  return length;
}

}  // namespace floor

using namespace floor;

namespace {

// A listening socket on loopback and a connection to it; the listener is left to be accepted by the peer process.
struct LoopbackPair {
  int listener = -1;
  int client = -1;
  // The address is all zero apart from its family and host, so bind takes port 0 and the kernel
  // picks a free port; getsockname reads that port back for connect. A backlog of 1 lets the
  // connect finish before the peer accepts.
  LoopbackPair() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    listen(listener, 1);
    client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
};

// The peer's side of the pair: accepted, with TCP_NODELAY as the daemon and the devices use it.
int acceptPeer(int listener) {
  // Only one connection is expected, so the listener is closed once it is accepted.
  const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  const int on = 1;
  setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  close(listener);
  return peer;
}

// Bounds every wait for a peer to start: the queue's first message, the TCP start byte and the
// ready pipe.
constexpr std::chrono::seconds kPeerStartBound{10};

// The other process of a floor hop runs a program of its own: a fork would mark every page of this process
// copy-on-write, and the product measured next here would pay a page fault for each page it writes (its frame
// buffers, its rings). The spawn shares no pages. Every descriptor of the harness is close-on-exec; the one in
// passed (-1: none) is handed on under its number. -1 when it failed.
pid_t spawnPeer(std::vector<std::string> words, int passed = -1) {
  // The peer program's path becomes argv[0] and the path posix_spawn runs.
  words.insert(words.begin(), QOR_BENCH_FLOOR_PEER);
  std::vector<char*> argv;
  // The pointers point into words, which outlives the posix_spawn call.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A descriptor duplicated onto itself loses its close-on-exec flag in the spawned program.
  if (passed != -1) posix_spawn_file_actions_adddup2(&actions, passed, passed);
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting errno, so only zero means started.
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// The echo process of a floor: it accepts the pair's connection and sends back what comes; it ends with it. The
// listener is closed here afterwards.
pid_t startEcho(const LoopbackPair& pair) {
  const pid_t echo = fork();
  if (echo == 0) {
    endWithParent();
    // The child drops its copy of the client end, leaving the relay as the only other holder.
    close(pair.client);
    const int peer = acceptPeer(pair.listener);
    std::vector<uint8_t> buffer(65536);
    for (;;) {
      const ssize_t n = recv(peer, buffer.data(), buffer.size(), 0);
      // _exit skips destructors and atexit handlers copied from the parent.
      if (n <= 0 || !sendAll(peer, buffer.data(), static_cast<size_t>(n))) _exit(0);
    }
  }
  // The child keeps its own copy of the listener until acceptPeer closes it.
  close(pair.listener);
  return echo;
}

}  // namespace

// Returns -1 when any step fails, including an address that is not dotted IPv4.
int floor::connectTo(const FloorDevice& device) {
  const int tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(device.port);
  const int on = 1;
  if (tcp < 0 || inet_pton(AF_INET, device.address.c_str(), &address.sin_addr) != 1 ||
      setsockopt(tcp, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
      connect(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (tcp >= 0) close(tcp);
    return -1;
  }
  return tcp;
}

namespace {

// Bytes ahead of the frame in a request message; round() leaves them as zero bytes.
constexpr size_t kRequestHeader = 8;
// Bytes ahead of the frame in an answer message; the relay leaves them as zero bytes.
constexpr size_t kResponseHeader = 12;

// The relay's reader: whole frames from the TCP stream, each sent back on the queue behind a response header.
void relayAnswers(int tcp, mqd_t back, size_t maxFrame) {
  // After the inner loop fewer than maxFrame bytes stay held, so each recv has room for at least
  // maxFrame + 65536 bytes.
  std::vector<uint8_t> stream(2 * maxFrame + 65536);
  std::vector<uint8_t> message(kResponseHeader + maxFrame);
  size_t held = 0;
  for (;;) {
    const ssize_t n = recv(tcp, stream.data() + held, stream.size() - held, 0);
    if (n <= 0) return;
    held += static_cast<size_t>(n);
    // A frame's length is read only once its header is whole. For example, with a maxFrame of
    // 1036, two 112-byte frames arriving together as 224 bytes go out as two messages and held
    // returns to 0.
    while (held >= QOR_FRAME_HEADER_SIZE && held >= frameLength(stream.data())) {
      const size_t length = frameLength(stream.data());
      // A length shorter than the header would never shrink held, and one above maxFrame would not
      // fit a message; either ends the reader.
      if (length < QOR_FRAME_HEADER_SIZE || length > maxFrame) return;
      memcpy(message.data() + kResponseHeader, stream.data(), length);
      mq_send(back, reinterpret_cast<const char*>(message.data()), kResponseHeader + length, 0);
      // The rest of the stream is moved to the front so the next frame starts at offset 0.
      memmove(stream.data(), stream.data() + length, held - length);
      held -= length;
    }
  }
}

}  // namespace

RoundTripFloor::RoundTripFloor(size_t maxPayload)
    : thereName_(uniqueQueueName()),
      backName_(uniqueQueueName()),
      out_(kResponseHeader + QOR_FRAME_HEADER_SIZE + maxPayload),
      in_(out_.size()) {
  // With payload 100, a frame is QOR_FRAME_HEADER_SIZE + 100 bytes; the queues take that frame
  // plus 8 and plus 12 bytes.
  const size_t maxFrame = QOR_FRAME_HEADER_SIZE + maxPayload;
  there_ = openQueue(thereName_, kRequestHeader + maxFrame);
  back_ = openQueue(backName_, kResponseHeader + maxFrame);
  // The echo is forked while the listener is open, and the relay after startEcho has closed the
  // listener, so only the relay inherits the client end.
  LoopbackPair pair;
  echo_ = startEcho(pair);
  const int tcp = pair.client;
  relay_ = fork();
  if (relay_ == 0) {
    endWithParent();
    // The answers thread reads TCP while the main thread forwards requests, so the two directions
    // never wait on each other.
    std::thread answers(relayAnswers, tcp, back_, maxFrame);
    std::vector<char> request(kRequestHeader + maxFrame);
    for (;;) {
      const ssize_t n = mq_receive(there_, request.data(), request.size(), nullptr);
      // An error (-1) or a message too short to hold a frame header ends the relay.
      if (n < static_cast<ssize_t>(kRequestHeader + QOR_FRAME_HEADER_SIZE)) break;
      if (!sendAll(tcp, reinterpret_cast<const uint8_t*>(request.data()) + kRequestHeader,
                   static_cast<size_t>(n) - kRequestHeader)) {
        break;
      }
    }
    _exit(0);
  }
  // Afterwards only the relay holds the client end.
  if (tcp >= 0) close(tcp);
}

// The relay and echo are killed and reaped before their queues are closed and unlinked.
RoundTripFloor::~RoundTripFloor() {
  reap(relay_);
  reap(echo_);
  mq_close(there_);
  mq_close(back_);
  mq_unlink(thereName_.c_str());
  mq_unlink(backName_.c_str());
}

bool RoundTripFloor::round(size_t payload, uint64_t serial) {
  // Command 0; the frame starts after the request gap so the queue message can be sent from out_
  // in one piece.
  const size_t frame = writeCommandHeader(out_.data() + kRequestHeader, 0, payload);
  fillPattern({out_.data() + kRequestHeader + QOR_FRAME_HEADER_SIZE, payload}, serial);
  // mq_send blocks while the queue is full; the mq_receive below blocks until an answer comes.
  if (mq_send(there_, reinterpret_cast<const char*>(out_.data()), kRequestHeader + frame, 0) != 0) return false;
  const ssize_t n = mq_receive(back_, reinterpret_cast<char*>(in_.data()), in_.size(), nullptr);
  // The answer must be the frame plus the response gap, exactly, and carry this serial's pattern;
  // an answer from another round fails the pattern.
  return n == static_cast<ssize_t>(kResponseHeader + frame) &&
         hasPattern({in_.data() + kResponseHeader + QOR_FRAME_HEADER_SIZE, payload}, serial);
}

double queueSeconds(size_t messageSize, size_t messages) {
  const std::string name = uniqueQueueName();
  const mqd_t queue = openQueue(name, messageSize);
  std::vector<char> buffer(messageSize);
  // The sender is given the queue's name, the message size and the count.
  const pid_t sender = spawnPeer({"queue-sender", name, std::to_string(messageSize), std::to_string(messages)});
  // Timed from the sender's empty first message: the start of its program is no part of the hop.
  const timespec bound = realtimeIn(kPeerStartBound);
  // Without a spawned sender, or without its first message within the bound, started is false and
  // no messages are timed.
  const bool started = sender > 0 && mq_timedreceive(queue, buffer.data(), buffer.size(), nullptr, &bound) == 0;
  const auto start = Clock::now();
  // Takes exactly the count of messages the sender sends after its empty first one.
  for (size_t i = 0; started && i < messages; ++i) mq_receive(queue, buffer.data(), buffer.size(), nullptr);
  const double taken = seconds(Clock::now() - start);
  // Only a sender that never started is killed; waitpid then reaps it, or waits for a sender that
  // ends by itself.
  if (!started) reap(sender);
  if (sender > 0) waitpid(sender, nullptr, 0);
  mq_close(queue);
  mq_unlink(name.c_str());
  return taken;
}

double tcpSeconds(size_t bytes, size_t pieceSize) {
  LoopbackPair pair;
  // The listener goes to the sink under its own number, which the sink is told as a word.
  const pid_t sink = spawnPeer({"tcp-sink", std::to_string(pair.listener), std::to_string(bytes)}, pair.listener);
  // The parent's copy is closed; the sink alone accepts.
  close(pair.listener);
  // Timed from the sink's first byte: it has accepted and reads from now on.
  const timeval bound{std::chrono::duration_cast<std::chrono::seconds>(kPeerStartBound).count(), 0};
  // SO_RCVTIMEO bounds both reads of a single byte: the start byte and the byte that closes the
  // count.
  setsockopt(pair.client, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  uint8_t signal = 0;
  const bool started = sink > 0 && readAll(pair.client, &signal, 1);
  std::vector<uint8_t> piece(pieceSize);
  const auto start = Clock::now();
  // The piece stays zero bytes; only the count of bytes matters. For example, 10 bytes in pieces
  // of 4 go as 4, 4 and 2.
  for (size_t sent = 0; started && sent < bytes;) {
    const size_t now = std::min(piece.size(), bytes - sent);
    if (!sendAll(pair.client, piece.data(), now)) break;
    sent += now;
  }
  if (started) readAll(pair.client, &signal, 1);  // the sink has taken every byte
  const double taken = seconds(Clock::now() - start);
  // Closing ends a sink that stopped early, which then exits.
  close(pair.client);
  if (!started) reap(sink);
  if (sink > 0) waitpid(sink, nullptr, 0);
  return taken;
}

double terminationSeconds() {
  int ready[2];
  // Without a pipe nothing is timed and 0 is returned.
  if (pipe2(ready, O_CLOEXEC) != 0) return 0;
  const pid_t peer = spawnPeer({"await-sigterm", std::to_string(ready[1])}, ready[1]);
  // With the parent's write end closed, a peer that ends before writing gives end-of-file instead
  // of a wait for the full bound.
  close(ready[1]);
  // A pidfd turns readable when the peer ends, so the end is seen by poll without collecting the
  // peer.
  const int ended = peer > 0 ? static_cast<int>(syscall(SYS_pidfd_open, peer, 0)) : -1;
  // The peer waits for the signal from the byte it writes on.
  uint8_t signal = 0;
  // poll takes milliseconds: 10 seconds become 10000.
  pollfd readable{ready[0], POLLIN, 0};
  const bool started = ended >= 0 && poll(&readable, 1, static_cast<int>(kPeerStartBound.count()) * 1000) == 1 &&
                       read(ready[0], &signal, 1) == 1;
  close(ready[0]);
  double taken = 0;
  if (started) {
    const auto start = Clock::now();
    // The clock runs from sending SIGTERM to the pidfd turning readable.
    kill(peer, SIGTERM);
    pollfd exited{ended, POLLIN, 0};
    poll(&exited, 1, -1);
    taken = seconds(Clock::now() - start);
  }
  if (ended >= 0) close(ended);
  if (!started) reap(peer);
  // Collects the peer, killed or ended by itself, so none is left a zombie.
  if (peer > 0) waitpid(peer, nullptr, 0);
  return taken;
}

int floorPeerMain(int argc, char** argv) {
  // The command is chosen by the first word and the count of words together; any other form prints
  // the usage and returns 2.
  const std::vector<std::string> words(argv + 1, argv + argc);
  if (words.size() == 2 && words[0] == "await-sigterm") {
    sigset_t awaited;
    sigemptyset(&awaited);
    sigaddset(&awaited, SIGTERM);
    // SIGTERM is blocked before the ready byte is written, so a signal sent right after it stays
    // pending for sigwait and is not lost or acted on by default.
    sigprocmask(SIG_BLOCK, &awaited, nullptr);
    const uint8_t ready = 1;
    if (write(std::stoi(words[1]), &ready, 1) != 1) return 1;
    int number = 0;
    sigwait(&awaited, &number);
    return 0;
  }
  if (words.size() == 4 && words[0] == "queue-sender") {
    // The queue must already exist, as queueSeconds creates it; the sender only writes.
    const mqd_t queue = mq_open(words[1].c_str(), O_WRONLY);
    if (queue == -1) return 1;
    std::vector<char> buffer(std::stoul(words[2]));
    // An empty message is the start signal; the timed messages follow at the full size, which must
    // not exceed the queue's message size.
    mq_send(queue, buffer.data(), 0, 0);
    for (size_t i = 0, messages = std::stoul(words[3]); i < messages; ++i) {
      mq_send(queue, buffer.data(), buffer.size(), 0);
    }
    return 0;
  }
  if (words.size() == 3 && words[0] == "tcp-sink") {
    // The inherited listener's number comes as a word.
    const int peer = acceptPeer(std::stoi(words[1]));
    const size_t bytes = std::stoul(words[2]);
    const uint8_t signal = 1;
    // The first byte tells the controller the sink has accepted and reads from now on.
    if (!sendAll(peer, &signal, 1)) return 1;
    std::vector<uint8_t> buffer(1 << 16);
    for (size_t received = 0; received < bytes;) {
      const ssize_t n = recv(peer, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      received += static_cast<size_t>(n);
    }
    // The second byte tells the controller every byte arrived, or that the stream ended first.
    return sendAll(peer, &signal, 1) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: %s queue-sender NAME SIZE COUNT | tcp-sink LISTENER BYTES | await-sigterm READY\n",
               argv[0]);
  return 2;
}

// O_TRUNC empties a file of that name. A write returning 0 or -1 stops the loop; the file is
// closed either way, and a failing close also gives false.
bool writePlainFile(const std::string& name, std::span<const uint8_t> bytes, size_t pieceSize) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool whole = true;
  for (size_t done = 0; whole && done < bytes.size();) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, std::min(pieceSize, bytes.size() - done));
    whole = wrote > 0;
    if (whole) done += static_cast<size_t>(wrote);
  }
  return ::close(fd) == 0 && whole;
}

// An error on the size gives an empty vector; a file that cannot be opened, or that holds fewer
// bytes than its size said, makes the read fail and gives empty too.
std::vector<uint8_t> fileContent(const std::string& name) {
  std::error_code error;
  const auto size = std::filesystem::file_size(name, error);
  std::vector<uint8_t> bytes(error ? 0 : size);
  std::ifstream file(name, std::ios::binary);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return {};
  return bytes;
}

void fillPattern(std::span<uint8_t> data, uint64_t serial) {
  // Each byte depends on the serial and its index, kept to its low 8 bits; 7 is odd, so 256
  // consecutive bytes of one serial take every byte value once, and data shifted by a byte no
  // longer matches.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(serial * 131 + i * 7 + (serial >> 8));
}

bool hasPattern(std::span<const uint8_t> data, uint64_t serial) {
  for (size_t i = 0; i < data.size(); ++i) {
    // Must stay the same formula as fillPattern's. An empty span always matches.
    if (data[i] != static_cast<uint8_t>(serial * 131 + i * 7 + (serial >> 8))) return false;
  }
  return true;
}

// The two hops are timed one after another, each alone. TCP carries frameBytes × frames bytes in
// pieces of one frame; the queue carries the same frames as messages of queueHead + frameBytes.
double streamFloorSeconds(size_t queueHead, size_t frameBytes, size_t frames) {
  return std::max(queueSeconds(queueHead + frameBytes, frames), tcpSeconds(frameBytes * frames, frameBytes));
}

double monitorFloorSeconds(size_t frameBytes, size_t frames) {
  // The same 12 bytes as the relay's response gap.
  constexpr size_t kResponseHead = 12;
  return streamFloorSeconds(kResponseHead, frameBytes, frames);
}

ProcessCounters processCounters(std::span<const pid_t> processes) {
  ProcessCounters counters;
  for (const pid_t pid : processes) {
    std::error_code error;
    // A process that has ended gives an error and an empty range, so it adds nothing.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      std::ifstream schedule(task.path() / "schedstat");
      uint64_t runNs = 0;
      // The first field of schedstat is the task's time on a processor in nanoseconds.
      if (schedule >> runNs) counters.cpuSeconds += static_cast<double>(runNs) / 1e9;
      std::ifstream status(task.path() / "status");
      for (std::string line; std::getline(status, line);) {
        // The check is for the prefix at position 0, so the line of nonvoluntary switches, whose
        // name only contains these words, is not counted.
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
          counters.wakeUps += std::stoull(line.substr(line.find(':') + 1));
      }
    }
  }
  return counters;
}

void printAlternatedRounds(const AlternatedRounds& rounds, const char* floorLabel, const char* productLabel) {
  std::printf("  %-30s median %8.1f us   p99 %8.1f us   failures %llu\n", floorLabel, rounds.floor.median,
              rounds.floor.p99, static_cast<unsigned long long>(rounds.floorFailures));
  std::printf("  %-30s median %8.1f us   p99 %8.1f us   failures %llu\n", productLabel, rounds.product.median,
              rounds.product.p99, static_cast<unsigned long long>(rounds.productFailures));
  // Each ratio is product over floor, so above 1 means the product is slower.
  std::printf("  %-30s median %8.2f x    p99 %8.2f x\n", "ratio to floor", rounds.product.median / rounds.floor.median,
              rounds.product.p99 / rounds.floor.p99);
}

void printRoundTrips(const RoundTripFigures& figures, const char* floorLabel, const char* productLabel) {
  const auto printRun = [&](const char* title, const AlternatedRounds& rounds) {
    std::printf(" %s\n", title);
    printAlternatedRounds(rounds, floorLabel, productLabel);
    std::printf(
        "  %-30s floor %8.1f us   product %8.1f us   %5.2f x   (wake-ups per round: floor %.2f, product "
        "%.2f)\n",
        "processor time per round", rounds.floorCost.cpuMicroseconds, rounds.productCost.cpuMicroseconds,
        rounds.productCost.cpuMicroseconds / rounds.floorCost.cpuMicroseconds, rounds.floorCost.wakeUps,
        rounds.productCost.wakeUps);
  };
  // The unpinned run is printed before the pinned one, in the order compareRoundTrips takes them.
  printRun("wall clock, as the machine runs them (a shared machine swings this ratio widely):", figures.unpinned);
  char pinned[96];
  // snprintf cuts the title to fit the 96 bytes.
  std::snprintf(pinned, sizeof pinned, "every process of both sides pinned to processor %d:", figures.processor);
  printRun(pinned, figures.pinned);
}

}  // namespace qor::bench
