// The TCP front end as the daemon's Ethernet access path meets it: probe and lasting connection, built-in and
// scripted answers, faults, and several connections at once. Every case runs in a network namespace of its own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>

#include "qor_emulator/device.hpp"
#include "qor_emulator/device_services/device_restart.hpp"
#include "qor_emulator/tcp_front_end.hpp"

namespace {

using namespace qor::emulator;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The front end in every case listens on this address and port, and every Client connects to them.
constexpr char kAddress[] = "127.0.0.2";
constexpr uint16_t kPort = 5000;

// A host side with bounded waits only.
class Client {
 public:
  // Connects to the device; fd() < 0 with the error kept when the connection failed.
  Client() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Zero-initialising the whole struct leaves sin_zero cleared; the port and address are stored
    // in network byte order by htons and inet_pton.
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(kPort);
    inet_pton(AF_INET, kAddress, &peer.sin_addr);
    // errno is copied before close, which could overwrite it. If socket() itself failed, connect
    // fails on the -1 descriptor and that errno is kept instead.
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
      error_ = errno;
      close(fd_);
      fd_ = -1;
    }
  }
  // A failed connect and hangUp both leave fd_ at -1, so the destructor never closes a descriptor
  // twice.
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  // Copying is deleted because two copies would close the same descriptor.
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  int fd() const { return fd_; }
  int error() const { return error_; }
  // Closes without reading, so the device sees the host vanish, possibly in the middle of a frame.
  void hangUp() {
    close(fd_);
    fd_ = -1;
  }

  // MSG_NOSIGNAL turns a send on a connection the device has closed into an error return instead
  // of SIGPIPE ending the test process. A short send fails the assertion; ASSERT_EQ in a void
  // function returns only from this helper, not from the test.
  void send(const Bytes& bytes) const {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  // What arrives: waits up to 5 s for `expected` bytes, then takes more until the device closes or nothing
  // came for 300 ms.
  struct Received {
    // Everything read, in arrival order, across all recv calls.
    Bytes bytes;
    // Set when recv returned 0 (orderly close) or an error such as a reset.
    bool closed = false;
    // Stamped when the first chunk arrives; stays default when nothing came.
    Clock::time_point firstAt{};
  };
  // Each poll waits either until the shared 5 s deadline, while fewer than expected bytes are in,
  // or 300 ms once they are. For example, with expected 20 and an answer at 10 ms, the first poll
  // returns after 10 ms with 20 bytes, then a 300 ms poll finds nothing and the call returns them
  // with closed false. With expected 0, it is a single 300 ms idle window.
  Received receive(size_t expected = 0) const {
    Received received;
    const auto patience = Clock::now() + 5s;
    for (;;) {
      // Rounding up keeps 0.4 ms of remaining patience as a 1 ms wait rather than 0, which would
      // end the loop early.
      const auto wait = received.bytes.size() < expected
                            ? std::chrono::ceil<std::chrono::milliseconds>(patience - Clock::now())
                            : 300ms;
      pollfd polled{fd_, POLLIN, 0};
      // A past deadline, a poll timeout and a poll error all end the wait with what has been read
      // so far.
      if (wait.count() <= 0 || poll(&polled, 1, static_cast<int>(wait.count())) <= 0) return received;
      uint8_t buffer[4096];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        received.closed = true;
        return received;
      }
      // Only the first chunk sets firstAt, so the Delay fault can measure when the answer started.
      if (received.bytes.empty()) received.firstAt = Clock::now();
      received.bytes.insert(received.bytes.end(), buffer, buffer + n);
    }
  }
  // True when the device closes within 5 s.
  bool closes() const { return receive(SIZE_MAX).closed; }

 private:
  // -1 after a failed connect or hangUp.
  int fd_;
  // errno from a failed connect; 0 otherwise.
  int error_ = 0;
};

// Bytes 2 and 3 hold the frame's total length in little-endian order (16 here), and byte 11 holds
// the command code 0x0C. No handler is registered for 0x0C, so the device answers it on its own.
const Bytes kSerialQuery{'#', 2, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0x0C, 5, 0, 0, 0};
// The answer repeats the query's header with length 20 and byte 8 set to 1. The four data bytes
// 0x39, 0x30, 0, 0 are 12345 in little-endian order, the fixture's serialNumber.
const Bytes kSerialAnswer{'#', 2, 20, 0, 1, 0, 0, 0, 1, 0, 0, 0x0C, 5, 0, 0, 0, 0x39, 0x30, 0, 0};

// Members are built in declaration order, so the Device exists before the TcpFrontEnd that is
// given it, and it is destroyed after it. Nothing listens until a test calls start().
class TcpFrontEndTest : public testing::Test {
 protected:
  Device device{DeviceConfig{.serialNumber = 12345, .hostType = 58}};
  TcpFrontEnd tcp{device, kAddress, kPort};
};

TEST_F(TcpFrontEndTest, ServesProbeAndLastingConnectionLikeTheDaemonOpens) {
  // Command 0x42 is answered with the single data byte 0xEE; the answers checked below end with
  // it.
  device.onCommand(0x42, [](const ReceivedFrame& f) { return f.response(Bytes{0xEE}, 1); });
  tcp.start();
  { Client probe; }  // connected and closed at once
  // The probe took connection 1, so every frame from this client is recorded under connection 2.
  Client lasting;
  ASSERT_GE(lasting.fd(), 0);

  lasting.send(kSerialQuery);
  EXPECT_EQ(lasting.receive(kSerialAnswer.size()).bytes, kSerialAnswer);
  // A 20-byte frame with code 0xFF in byte 11; its answer is 52 bytes, checked below.
  const Bytes identity{'#', 2, 20, 0, 1, 0, 0, 0, 0, 3, 0, 0xFF, 0, 0, 0, 0, 5, 0, 0, 0};
  lasting.send(identity);
  const auto answer = lasting.receive(52).bytes;
  ASSERT_EQ(answer.size(), 52u);
  // The answer's header matches the request except for the new length of 52 in byte 2 and 1 in
  // byte 8.
  EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 12), (Bytes{'#', 2, 52, 0, 1, 0, 0, 0, 1, 3, 0, 0xFF}));
  // Offset 40 is 12 header bytes plus 28 data bytes; fixture host type 58 yields 61 there.
  EXPECT_EQ(answer[12 + 28], 61);  // the host type's device code
  // Two frames in one segment are two commands.
  Bytes two{'#', 2, 13, 0, 0, 1, 0, 0, 0, 4, 2, 0x42, 0x77};
  two.insert(two.end(), two.begin(), two.end());
  // Both 13-byte frames go out in one send, so the front end has to split them by their length
  // fields, not by read boundaries.
  lasting.send(two);
  // Each answer is its 13-byte request with byte 2 set to 14, byte 8 set to 1 and 0xEE appended,
  // giving 28 bytes in all.
  EXPECT_EQ(lasting.receive(28).bytes, (Bytes{'#', 2, 14, 0, 0, 1, 0, 0, 1, 4, 2, 0x42, 0x77, 0xEE,  //
                                              '#', 2, 14, 0, 0, 1, 0, 0, 1, 4, 2, 0x42, 0x77, 0xEE}));

  EXPECT_EQ(tcp.acceptedConnections(), 2u);
  // Recorded in order: the serial query, the identity frame and the two 0x42 frames. The probe
  // sent nothing.
  const auto frames = device.recorder().frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(Bytes(frames[0].bytes().begin(), frames[0].bytes().end()), kSerialQuery);
  EXPECT_EQ(Bytes(frames[1].bytes().begin(), frames[1].bytes().end()), identity);
  for (const auto& frame : frames) EXPECT_EQ(frame.connection(), 2u);
}

// One scripted fault: how the handler replies, the exact bytes the host must see, whether the
// device must close, and the least time from sending to the first byte.
struct FaultCase {
  const char* name;
  std::function<Reply(const ReceivedFrame&)> reply;
  Bytes expected;
  bool closed;
  std::chrono::milliseconds notBefore{0};
};

// Gives googletest the case name to print instead of a raw dump of the struct.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class Faults : public testing::TestWithParam<FaultCase> {};

// The command {'#', 2, 13, 0, 0, 0, 0, 0, 0, 6, 0, 0x42, 1}; its response with data {1, 2, 3, 4, 5, 6, 7, 8}:
const Bytes kResponse{'#', 2, 20, 0, 0, 0, 0, 0, 1, 6, 0, 0x42, 1, 2, 3, 4, 5, 6, 7, 8};
// For the command sent in the test this yields exactly kResponse.
Bytes responseTo(const ReceivedFrame& frame) { return frame.response(Bytes{2, 3, 4, 5, 6, 7, 8}, 1); }

// Each case builds its own Device so the case's handler is registered before the front end starts.
TEST_P(Faults, HostSeesExactlyWhatTheReplySays) {
  Device device{DeviceConfig{.serialNumber = 1, .hostType = 58}};
  device.onCommand(0x42, GetParam().reply);
  TcpFrontEnd tcp(device, kAddress, kPort);
  tcp.start();
  Client client;
  ASSERT_GE(client.fd(), 0);
  // Taken before the send, so notBefore covers the whole round trip.
  const auto sent = Clock::now();
  client.send(Bytes{'#', 2, 13, 0, 0, 0, 0, 0, 0, 6, 0, 0x42, 1});
  // For Silence the expected size is 0, so this waits only a 300 ms idle window.
  const auto received = client.receive(GetParam().expected.size());
  EXPECT_EQ(received.bytes, GetParam().expected);
  EXPECT_EQ(received.closed, GetParam().closed);
  // firstAt is meaningful only when something arrived.
  if (!received.bytes.empty()) {
    EXPECT_GE(received.firstAt - sent, GetParam().notBefore);
  }
  // A cut must also remove the connection from the front end's own count.
  EXPECT_EQ(tcp.openConnections(), GetParam().closed ? 0u : 1u);
}

// The name generator labels each case by FaultCase::name, which therefore has to be a valid
// googletest parameter name. LengthBelowHeader shows that a length field of 8, below the 12-byte
// header, still reaches the host unchanged over a connection that stays open.
INSTANTIATE_TEST_SUITE_P(
    TcpFrontEnd, Faults,
    testing::Values(FaultCase{"Response", responseTo, kResponse, false},
                    FaultCase{"Silence", [](const ReceivedFrame&) { return Reply(); }, {}, false},
                    FaultCase{"Delay", [](const ReceivedFrame& f) { return Reply().wait(150ms).send(responseTo(f)); },
                              kResponse, false, 150ms},
                    FaultCase{"CutBetweenFrames", [](const ReceivedFrame& f) { return Reply(responseTo(f)).cut(); },
                              kResponse, true},
                    FaultCase{"CutInsideHeader",
                              [](const ReceivedFrame& f) { return Reply(firstBytes(responseTo(f), 6)).cut(); },
                              firstBytes(kResponse, 6), true},
                    FaultCase{"CutInsideBody",
                              [](const ReceivedFrame& f) { return Reply(firstBytes(responseTo(f), 15)).cut(); },
                              firstBytes(kResponse, 15), true},
                    FaultCase{"LengthBelowHeader", [](const ReceivedFrame& f) { return withLength(responseTo(f), 8); },
                              withLength(kResponse, 8), false},
                    FaultCase{"LengthBeyondBytesThenCut",
                              [](const ReceivedFrame& f) { return Reply(withLength(responseTo(f), 100)).cut(); },
                              withLength(kResponse, 100), true},
                    FaultCase{"NegativeAcknowledge",
                              [](const ReceivedFrame& f) { return f.negativeAcknowledge(0x1F, "busy"); },
                              {'#', 2, 21, 0, 0, 0, 0, 0, 2, 6, 0, 0x42, 0x1F, 0, 0, 0, 'b', 'u', 's', 'y', 0},
                              false}),
    [](const testing::TestParamInfo<FaultCase>& test) { return std::string(test.param.name); });

TEST_F(TcpFrontEndTest, RefusesWhileTheListenerIsClosed) {
  tcp.start();
  // Set after start(), so the refusal applies to a listener that is already running. The temporary
  // Client's error is read before it is destroyed.
  tcp.refuseConnections(true);
  EXPECT_EQ(Client().error(), ECONNREFUSED);
  tcp.refuseConnections(false);
  Client client;
  ASSERT_GE(client.fd(), 0);
  client.send(kSerialQuery);
  EXPECT_EQ(client.receive(kSerialAnswer.size()).bytes, kSerialAnswer);
}

// setBlackHole comes before start(). The connection is accepted yet nothing is read, so the
// recorder stays empty and no answer or close arrives. stop() must still return within 1 s while
// that unread connection is open.
TEST_F(TcpFrontEndTest, BlackHoleAcceptsButNeverReads) {
  tcp.setBlackHole(true);
  tcp.start();
  Client client;
  ASSERT_GE(client.fd(), 0);
  client.send(kSerialQuery);
  const auto received = client.receive();
  EXPECT_TRUE(received.bytes.empty());
  EXPECT_FALSE(received.closed);
  EXPECT_EQ(device.recorder().count(), 0u);
  const auto start = Clock::now();
  tcp.stop();
  EXPECT_LT(Clock::now() - start, 1s);
}

TEST_F(TcpFrontEndTest, CutBetweenFramesThenReconnect) {
  tcp.start();
  Client first;
  first.send(kSerialQuery);
  EXPECT_EQ(first.receive(kSerialAnswer.size()).bytes, kSerialAnswer);
  // closes() waits up to 5 s for the device's end of the connection.
  tcp.cutConnections();
  EXPECT_TRUE(first.closes());

  Client second;
  second.send(kSerialQuery);
  EXPECT_EQ(second.receive(kSerialAnswer.size()).bytes, kSerialAnswer);
  const auto frames = device.recorder().frames();
  ASSERT_EQ(frames.size(), 2u);
  // Connections are numbered from 1 in the order the front end accepts them.
  EXPECT_EQ(frames[0].connection(), 1u);
  EXPECT_EQ(frames[1].connection(), 2u);
  EXPECT_EQ(tcp.openConnections(), 1u);
}

// Only badLength (length 11, below the 12-byte header) and badMarker ('$' in place of '#') count
// as malformed and are closed. halfHeader's five bytes followed by a hang-up add nothing to
// malformedFrames, and the recorder holds good's query alone.
TEST_F(TcpFrontEndTest, BrokenHostsDisturbNoOtherConnection) {
  tcp.start();
  Client good;
  Client halfHeader;
  Client badLength;
  Client badMarker;
  halfHeader.send(Bytes{'#', 2, 16, 0, 1});
  badLength.send(Bytes{'#', 2, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0x42});
  badMarker.send(Bytes{'$', 2, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0x42});
  EXPECT_TRUE(badLength.closes());
  EXPECT_TRUE(badMarker.closes());
  halfHeader.hangUp();

  good.send(kSerialQuery);
  EXPECT_EQ(good.receive(kSerialAnswer.size()).bytes, kSerialAnswer);
  EXPECT_EQ(device.malformedFrames(), 2u);
  EXPECT_EQ(device.recorder().count(), 1u);
}

TEST_F(TcpFrontEndTest, UnsolicitedFrameReachesTheApplicationsConnection) {
  tcp.start();
  Client other;
  Client carrying;
  carrying.send(Bytes{'#', 2, 12, 0, 1, 2, 0, 0, 0, 3, 4, 0x42});
  // Both frames must reach the device before the unsolicited send, so the waits on the recorder
  // come first.
  ASSERT_TRUE(device.recorder().waitFor(0, 5s));
  other.send(Bytes{'#', 2, 12, 0, 0, 0, 0, 0, 0, 7, 0, 0x42});
  ASSERT_TRUE(device.recorder().waitFor(1, 5s));

  // The target 3 matches byte 9 of carrying's frame (other's holds 7). The frame reuses carrying's
  // bytes 4–5 and 9–10, with byte 8 set to 1 and code 0x23, and other hears nothing within 300 ms.
  ASSERT_TRUE(device.sendToApplication(3, 0x23, Bytes{9}));
  EXPECT_EQ(carrying.receive(13).bytes, (Bytes{'#', 2, 13, 0, 1, 2, 0, 0, 1, 3, 4, 0x23, 9}));
  EXPECT_TRUE(other.receive().bytes.empty());
}

// A restart, as an update's program ends with one: the answer it follows leaves and its connection closes behind
// it, every other connection is cut, new ones are refused while the device is down and taken again after.
TEST_F(TcpFrontEndTest, ARestartCutsEveryConnectionAndRefusesNewOnesWhileTheDeviceIsDown) {
  // The handler wraps the normal reply in restart.behind, so the answer is sent before the cut.
  DeviceRestart restart(tcp);
  device.onCommand(0x42, [&](const ReceivedFrame& f) { return restart.behind(Reply(responseTo(f)), 2s); });
  tcp.start();
  Client other, asking;
  ASSERT_GE(other.fd(), 0);
  ASSERT_GE(asking.fd(), 0);
  asking.send(Bytes{'#', 2, 13, 0, 0, 0, 0, 0, 0, 6, 0, 0x42, 1});
  const auto received = asking.receive(kResponse.size());
  EXPECT_EQ(received.bytes, kResponse);
  EXPECT_TRUE(received.closed);
  EXPECT_TRUE(other.closes());
  // Checked right after the cuts, while the device is still down.
  EXPECT_EQ(Client().error(), ECONNREFUSED);
  EXPECT_EQ(restart.restarts(), 1u);

  // Bounded wait for the device to come back; a new connection is then served as before.
  ASSERT_TRUE(restart.waitUntilUp(5s));
  Client again;
  ASSERT_GE(again.fd(), 0);
  again.send(kSerialQuery);
  EXPECT_EQ(again.receive(kSerialAnswer.size()).bytes, kSerialAnswer);
}

}  // namespace
