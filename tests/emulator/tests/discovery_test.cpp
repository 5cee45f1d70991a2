// Discovery as the daemon does it, from a plain UDP socket inside the test's own network namespace.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>

#include "qor_emulator/discovery_responder.hpp"

namespace {

using namespace qor::emulator;

// Sender address of each answer, and its text.
using Answers = std::map<std::string, std::string>;

// Sends `request` to `destination`:1234 as the daemon does (broadcast allowed) and collects answers for 500 ms.
Answers discover(const char* destination, std::string_view request = kDiscoveryRequest) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kDiscoveryPort);
  // The destination is taken as dotted text. The port is always kDiscoveryPort, so each case
  // differs only in the address it sends to.
  inet_pton(AF_INET, destination, &to.sin_addr);
  EXPECT_EQ(sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(request.size()));
  Answers answers;
  pollfd polled{fd, POLLIN, 0};
  // Each poll waits up to 500 ms from scratch. Every answer that arrives starts a new wait, so
  // collection ends only after a 500 ms gap with nothing new, not 500 ms after sending.
  while (poll(&polled, 1, 500) > 0) {
    // One byte more than recvfrom may write. The answer string is built from n, not from the
    // terminator, so embedded NUL bytes in an answer are kept.
    char text[1025] = {};
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t n = recvfrom(fd, text, sizeof text - 1, 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (n < 0) break;
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    // Answers are keyed by sender address, so the map comparison does not depend on arrival order.
    // A second answer from the same address would replace the first rather than add to it.
    answers[address] = std::string(text, static_cast<size_t>(n));
  }
  close(fd);
  return answers;
}

// The first device's answer: port 5000 from its TCP front end and serial 11 in decimal. mac,
// subNetMask and defaultGateway, which its config leaves unset, appear as 00000000, ff000000 and
// 00000000.
const std::string kFirstAnswer =
    "Hestor electronic device discovery response\nport=5000\nmac=00000000\nserial=11\ntarget=61\n"
    "subNetMask=ff000000\ndefaultGateway=00000000\n";
// The second device's answer shows how the fields are formatted: serial 0xFFFFFFFF is printed in
// decimal as 4294967295, while mac 0x0A0B0C0D, netmask and gateway are printed as eight lowercase
// hex digits.
const std::string kSecondAnswer =
    "Hestor electronic device discovery response\nport=5001\nmac=0a0b0c0d\nserial=4294967295\ntarget=75\n"
    "subNetMask=ffffff00\ndefaultGateway=7f000001\n";

struct DestinationCase {
  const char* name;
  const char* destination;
  Answers expected;
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const DestinationCase& c, std::ostream* out) { *out << c.name; }

class Discovery : public testing::TestWithParam<DestinationCase> {};

TEST_P(Discovery, DevicesAnswerFromTheirOwnAddresses) {
  Device first(DeviceConfig{.serialNumber = 11, .hostType = 58});
  Device second(DeviceConfig{
      .serialNumber = 0xFFFFFFFF, .hostType = 77, .mac = 0x0A0B0C0D, .netmask = 0xFFFFFF00, .gateway = 0x7F000001});
  TcpFrontEnd firstTcp(first, "127.0.0.2", 5000);
  TcpFrontEnd secondTcp(second, "127.0.0.3", 5001);
  DiscoveryResponder responder;
  responder.add(firstTcp);
  responder.add(secondTcp);
  // This entry has no device behind it. It answers with the given text exactly as written, which
  // the expected maps repeat verbatim.
  responder.add("127.0.0.4", "Hestor electronic device discovery response port=7");
  responder.start();

  EXPECT_EQ(discover(GetParam().destination), GetParam().expected);
  // Exactly one request is counted in every case, even when three entries answer it. So the count
  // is per request received, not per answer sent.
  EXPECT_EQ(responder.requestsReceived(), 1u);
}

// The adapter 127.0.0.1 with netmask 255.0.0.0 broadcasts to 127.255.255.255; with 255.255.255.255 it sends to
// 127.0.0.1; a request to one device's address is that device's alone.
INSTANTIATE_TEST_SUITE_P(
    DiscoveryResponder, Discovery,
    testing::Values(DestinationCase{"Broadcast",
                                    "127.255.255.255",
                                    {{"127.0.0.2", kFirstAnswer},
                                     {"127.0.0.3", kSecondAnswer},
                                     {"127.0.0.4", "Hestor electronic device discovery response port=7"}}},
                    DestinationCase{"AdapterAddress",
                                    "127.0.0.1",
                                    {{"127.0.0.2", kFirstAnswer},
                                     {"127.0.0.3", kSecondAnswer},
                                     {"127.0.0.4", "Hestor electronic device discovery response port=7"}}},
                    DestinationCase{"OneDevice", "127.0.0.3", {{"127.0.0.3", kSecondAnswer}}}),
    [](const testing::TestParamInfo<DestinationCase>& test) { return std::string(test.param.name); });

TEST(DiscoveryResponder, AnswersOnlyTheExactRequest) {
  Device device(DeviceConfig{.serialNumber = 11, .hostType = 58});
  TcpFrontEnd tcp(device, "127.0.0.2", 5000);
  DiscoveryResponder responder;
  responder.add(tcp);
  responder.start();
  // A trailing NUL byte and a missing first byte are each enough to get no answer and leave the
  // counter at 0. Each of these calls still waits out its 500 ms.
  EXPECT_TRUE(discover("127.255.255.255", std::string(kDiscoveryRequest) + '\0').empty());
  EXPECT_TRUE(discover("127.255.255.255", kDiscoveryRequest.substr(1)).empty());
  EXPECT_EQ(responder.requestsReceived(), 0u);
  // Registering an address outside loopback is refused with invalid_argument.
  EXPECT_THROW(responder.add("10.0.0.1", "beyond loopback"), std::invalid_argument);
}

}  // namespace
