// The 95xx card path in the test process, over the card library linked in and emulated cards below a /proc root of
// the test's own: the probe and its device table with the cards' PCI Express link, opening a card, a command's round
// trip through the rings, the read's wait, the board requests, and the bounds of what comes from the card.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "card_fixture.hpp"
#include "card_path_support.hpp"
#include "linked_pxi95xx_library.hpp"
#include "paths/card_device_table.hpp"
#include "paths/map_pxi95xx.hpp"
#include "paths/pxi95xx_probe.hpp"
#include "qor_error_codes.h"

namespace qor::daemon {
namespace {

using ByteVector = emulator::Bytes;
using emulator::ReceivedFrame;
using emulator::Reply;

// Host interface types under which the path lists the two models; the listing test expects
// communication type 8 for the first and 7 for the second.
constexpr uint32_t kPxie9510 = 81;
constexpr uint32_t kPcie9510 = 78;
// Read buffer given to a port for one frame; every echo in these tests fits in it.
constexpr uint32_t kPortFrameRoom = 4096;
// Command code the emulated device answers by sending back its parameters in a response frame,
// registered in SetUp.
constexpr uint8_t kEcho = 0x42;

// Put in the library's function table in place of QorPxi95xx_WaitForRsp: every wait reports no
// board, which the read must pass on as its error.
int32_t waitFails(uint8_t, uint32_t) { return QORPXI95XX_ERROR_NO_BOARD; }
// Put in place of QorPxi95xx_ReadRsp: the probe's first read fails with a length error, which
// start reports as QOR_ERR_PXI95XX_READ with a "transfer data mismatch" text.
int32_t readFails(uint8_t, void*, uint32_t*) { return QORPXI95XX_ERROR_LENGTH; }

// Files of this process open below the directory.
size_t openFilesBelow(const std::string& directory) {
  size_t count = 0;
  // Each entry of /proc/self/fd is a link to what that descriptor has open, so counting the links
  // into the directory counts this process's open files there.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // A descriptor that has closed meanwhile gives an error and an empty path, and sockets or
    // pipes read as names outside the directory, so neither is counted.
    if (std::filesystem::read_symlink(entry.path(), error).string().starts_with(directory)) ++count;
  }
  return count;
}

// Cards are added before start, because start's probe builds the device table once from the cards
// present; ports are then opened through the started path.
class Pxi95xxPathTest : public pxi95xx::test::CardFixture {
 protected:
  void SetUp() override {
    CardFixture::SetUp();
    // Every echo command gets a response frame with the same parameters, so a round trip can be
    // checked byte for byte.
    device_.onCommand(kEcho, [](const ReceivedFrame& frame) { return Reply(frame.response(frame.parameters())); });
  }
  void TearDown() override {
    // The path and its ports are dropped first, so they let go of the library and the card files
    // before the fixture's own teardown runs.
    path_.reset();
    CardFixture::TearDown();
  }

  // A card of another model, with a firmware of its own.
  emulator::Card95xx& addModel(uint32_t hostType, uint16_t pciDeviceId) {
    // Each model gets an emulated device of its own host type; the card keeps a reference to it,
    // so it lives in devices_.
    devices_.push_back(std::make_unique<emulator::Device>(emulator::DeviceConfig{.hostType = hostType}));
    // The card number follows the cards already added, whether by addCard or addModel, so cards
    // are numbered in the order they were added.
    const auto number = static_cast<uint32_t>(cards_.size());
    cards_.push_back(std::make_unique<emulator::Card95xx>(*devices_.back(), root_, number,
                                                          emulator::Card95xxConfig{.pciDeviceId = pciDeviceId}));
    return *cards_.back();
  }

  PathStatus start() {
    connect();
    auto library = std::make_unique<test::LinkedPxi95xxLibrary>();
    // Non-owning pointer kept so a test can read the library's reference count and swap its
    // functions after the path has taken it over.
    library_ = library.get();
    path_ = makePxi95xxPath(std::move(library));
    return path_->start(settings_);
  }

  // The table asked for under the PXIe type holds the cards of both models, as the listing test
  // shows.
  std::vector<CardDeviceRecord> listed() { return test::listedCards(*path_, kPxie9510); }

  PathStatus open(uint32_t hostType, uint32_t deviceNumber, std::unique_ptr<Device>& device) {
    return test::openCardPort(*path_, hostType, deviceNumber, device);
  }

  PathStatus boardRequest(uint32_t sub, uint32_t value, Device* device, ByteVector& data) {
    // A header with the board request code and a length of 16, then the sub-function and its
    // value.
    BoardRequest95xx request{{QOR_MSG_BOARD_REQUEST_95XX, 0, 0, 0, 16}, sub, value};
    // The buffer is filled with a marker and cut to the length the path reports, so only what the
    // path wrote remains.
    data.assign(1024, 0xEE);
    uint32_t length = 0;
    const PathStatus status = path_->boardRequest(request, device, data, length);
    data.resize(length);
    return status;
  }

  // Reads until a frame comes (at most 2 s).
  static ByteVector readFrame(Device& device) {
    ByteVector frame(kPortFrameRoom);
    uint32_t length = 0;
    for (int attempt = 0; attempt < 20 && length == 0; ++attempt) {
      // Each read waits for the card's interrupt and may come back empty without error; the loop
      // ends at the first nonzero length.
      const PathStatus status = device.read(frame, length);
      EXPECT_TRUE(status.ok()) << status.text;
    }
    frame.resize(length);
    return frame;
  }

  static ByteVector command(uint8_t module, ByteVector parameters) {
    // A frame of 12 header bytes and the parameters: byte 10 is the module, byte 11 the command
    // code, byte 8 the frame kind; parameters {7, 8} give a 14-byte frame.
    ByteVector frame = pxi95xx::test::commandFrame(kEcho, 12 + parameters.size());
    frame[10] = module;
    std::copy(parameters.begin(), parameters.end(), frame.begin() + 12);
    return frame;
  }

  // Devices of the cards added by addModel; each such card refers to one of them.
  std::vector<std::unique_ptr<emulator::Device>> devices_;
  PathSettings settings_;
  std::unique_ptr<AccessPath> path_;
  test::LinkedPxi95xxLibrary* library_ = nullptr;
};

// Configuration headers with a capability list, as the board record carries them.
struct LinkCase {
  const char* name;
  std::vector<std::pair<size_t, uint32_t>> dwords;  // offset, value
  // Expected bytes: maximum speed code, maximum width, current speed code, current width; the
  // first case shows 5 and 0 as what a header without a usable capability gives.
  std::array<uint8_t, 4> link;
};

TEST(Pxi95xxLinkInformation, ComesFromThePciExpressCapabilityAndSurvivesBrokenLists) {
  // Second case traced: 0x34 points at 0x40, whose capability 0x01 links on to 0x50, the express
  // capability (0x10); 0x5C = 0x83 gives speed 3 and width 8, the upper half of 0x60 = 0x42 gives
  // speed 2 and width 4. A capability linking to itself or lying at 0xFC, with its registers past
  // the 256 bytes, gives the default.
  const LinkCase cases[] = {
      {"no capability list", {}, {5, 0, 5, 0}},
      {"express capability second in the list",
       {{0x34, 0x40}, {0x40, 0x5001}, {0x50, 0x10}, {0x5C, 0x83}, {0x60, 0x42u << 16}},
       {3, 8, 2, 4}},
      {"unknown speed codes", {{0x34, 0x40}, {0x40, 0x10}, {0x4C, 0x40}, {0x50, 0x17u << 16}}, {5, 4, 5, 1}},
      {"a list that loops", {{0x34, 0x40}, {0x40, 0x4005}}, {5, 0, 5, 0}},
      {"a capability at the header's end", {{0x34, 0xFC}, {0xFC, 0x10}}, {5, 0, 5, 0}},
  };
  for (const LinkCase& test : cases) {
    std::vector<uint8_t> header(256);
    // All other bytes stay zero, so a case without dwords has a capability pointer of 0 and no
    // list.
    for (auto [offset, value] : test.dwords) std::memcpy(header.data() + offset, &value, 4);
    uint8_t link[4];
    pxi95xxLinkInformation(header, link);
    EXPECT_EQ(std::to_array(link), test.link) << test.name;
  }
}

TEST_F(Pxi95xxPathTest, CardsAreListedByModelWithTheirLink) {
  emulator::Card95xx& first = addCard();  // PXIe 9510, PCI device 0x9512
  addModel(kPcie9510, 0x9510);
  addCard();
  // The first card's PCI Express capability: 8 GT/s x8 at most, running at 5 GT/s x4.
  first.setConfigDword(0x34, 0x40);
  // The capability at 0x40 has id 0x10 and no next; link capabilities 0x83 and the link status in
  // the upper half of 0x50 give the expected {3, 8, 2, 4}.
  first.setConfigDword(0x40, 0x10);
  first.setConfigDword(0x4C, 0x83);
  first.setConfigDword(0x50, 0x42u << 16);
  ASSERT_TRUE(start().ok());
  // Records follow the order the cards were added; the device number counts within a model, so the
  // second PXIe card, third overall, has number 2.
  const auto records = listed();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].hostInterfaceType, kPxie9510);
  EXPECT_EQ(records[0].communicationType, 8u);  // PXIe
  EXPECT_EQ(records[0].deviceNumber, 1u);
  EXPECT_EQ(records[0].card, 0);
  EXPECT_EQ(records[0].deviceIdentifier, emulator::Card95xxConfig{}.serialNumber);
  // The record's path-specific bytes are the four link bytes followed by zeros.
  EXPECT_EQ(std::to_array(records[0].pathSpecific), (std::array<uint8_t, 7>{3, 8, 2, 4, 0, 0, 0}));
  EXPECT_EQ(records[1].hostInterfaceType, kPcie9510);
  EXPECT_EQ(records[1].communicationType, 7u);  // PCIe
  EXPECT_EQ(records[1].deviceNumber, 1u);
  EXPECT_EQ(records[1].card, 1);
  // The PCIe card has no capability list and gets the default link.
  EXPECT_EQ(std::to_array(records[1].pathSpecific), (std::array<uint8_t, 7>{5, 0, 5, 0, 0, 0, 0}));
  EXPECT_EQ(records[2].hostInterfaceType, kPxie9510);
  EXPECT_EQ(records[2].deviceNumber, 2u);
  EXPECT_EQ(records[2].card, 2);
  EXPECT_EQ(records[2].position, 2u);
}

TEST_F(Pxi95xxPathTest, ACardWithoutAUsableAnswerFailsTheProbeAndIsLeftClosed) {
  addCard();
  connect();
  // Counted before start, so only the files the probe opens are compared.
  const size_t filesBefore = openFilesBelow(root_);
  auto library = std::make_unique<test::LinkedPxi95xxLibrary>();
  library->functions["QorPxi95xx_ReadRsp"] = reinterpret_cast<void*>(&readFails);
  library_ = library.get();
  path_ = makePxi95xxPath(std::move(library));
  const PathStatus status = path_->start(settings_);
  EXPECT_EQ(status.code, QOR_ERR_PXI95XX_READ);
  EXPECT_NE(status.text.find("transfer data mismatch"), std::string::npos) << status.text;
  EXPECT_TRUE(listed().empty());
  // A failed probe gives the library back completely.
  EXPECT_EQ(library_->references, 0);
  EXPECT_EQ(openFilesBelow(root_), filesBefore);  // the card's channel files were closed again
}

TEST_F(Pxi95xxPathTest, WithoutLibraryOrCardsTheDaemonStartsWithAnEmptyTable) {
  // Even a start that finds nothing holds no reference afterwards.
  ASSERT_TRUE(start().ok());  // no card: the library reports no board
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(library_->references, 0);

  // The first path is dropped before a second one is built over a library that cannot be loaded.
  path_.reset();
  auto missing = std::make_unique<test::LinkedPxi95xxLibrary>();
  missing->loadable = false;
  path_ = makePxi95xxPath(std::move(missing));
  EXPECT_TRUE(path_->start(settings_).ok());
  EXPECT_TRUE(listed().empty());
  std::unique_ptr<Device> device;
  // Without a loaded library there is no card to open, and the open reports the device as not
  // connected.
  EXPECT_EQ(open(kPxie9510, 1, device).code, QOR_ERR_SERVER_DEVICE_NOT_CONNECTED);
}

TEST_F(Pxi95xxPathTest, APortCarriesACommandRoundTripAndGivesTheLibraryBackAtItsClose) {
  addCard();
  ASSERT_TRUE(start().ok());
  std::unique_ptr<Device> device;
  ASSERT_TRUE(open(kPxie9510, 1, device).ok());
  EXPECT_EQ(device->properties.module, 0);
  EXPECT_EQ(device->properties.deviceIdentifier, emulator::Card95xxConfig{}.serialNumber);
  EXPECT_FALSE(device->properties.flushAfterOpen);
  // One reference for the started path, which found a card, and one for the open port; closing the
  // port brings it back to 1.
  EXPECT_EQ(library_->references, 2);

  const ByteVector parameters{1, 2, 3, 4, 5};
  ASSERT_TRUE(device->write(command(0, parameters)).ok());
  ByteVector frame = readFrame(*device);
  // 12 header bytes plus the 5 parameters.
  ASSERT_EQ(frame.size(), 12u + parameters.size());
  EXPECT_EQ(frame[8], QOR_FRAME_RESPONSE);
  EXPECT_EQ(frame[11], kEcho);
  EXPECT_EQ(ByteVector(frame.begin() + 12, frame.end()), parameters);

  // Nothing more: the read waits for the interrupt and comes back empty, without error.
  frame.resize(kPortFrameRoom);
  uint32_t length = 0;
  EXPECT_TRUE(device->read(frame, length).ok());
  EXPECT_EQ(length, 0u);

  device.reset();
  EXPECT_EQ(library_->references, 1);
}

TEST_F(Pxi95xxPathTest, TwoPortsOnOneCardShareItsOpeningUntilTheLastCloses) {
  addCard();
  ASSERT_TRUE(start().ok());
  std::unique_ptr<Device> first;
  std::unique_ptr<Device> second;
  ASSERT_TRUE(open(kPxie9510, 1, first).ok());
  ASSERT_TRUE(first->write(command(0, {7, 8})).ok());
  // The second open leaves the rings as they are: the answer to the first port's command still comes.
  ASSERT_TRUE(open(kPxie9510, 1, second).ok());
  // The first port is closed before its answer is read; the second still holds the card open, so
  // the answer stays in the ring.
  first.reset();
  // 12 header bytes plus the two parameters of the first port's command.
  EXPECT_EQ(readFrame(*second).size(), 14u);
  ASSERT_TRUE(second->write(command(0, {9})).ok());
  EXPECT_EQ(readFrame(*second).size(), 13u);
}

TEST_F(Pxi95xxPathTest, AResponseLargerThanThePortsBufferIsAnErrorAndNothingBeyondItIsWritten) {
  emulator::Card95xx& card = addCard();
  ASSERT_TRUE(start().ok());
  std::unique_ptr<Device> device;
  ASSERT_TRUE(open(kPxie9510, 1, device).ok());
  // A 600-byte response is put straight into the card's ring, while the port is offered only the
  // first 256 bytes of a 1024-byte buffer.
  ByteVector response = pxi95xx::test::commandFrame(kEcho, 600);
  response[8] = QOR_FRAME_RESPONSE;
  ASSERT_TRUE(card.writeResponse(response));
  ByteVector room(1024, 0xAA);
  uint32_t length = 0;
  const PathStatus status = device->read(Buffer(room.data(), 256), length);
  EXPECT_EQ(status.code, QOR_ERR_PXI95XX_READ);
  EXPECT_EQ(length, 0u);
  // The 768 bytes past the offered room keep their marker.
  EXPECT_EQ(ByteVector(room.begin() + 256, room.end()), ByteVector(768, 0xAA));
}

TEST_F(Pxi95xxPathTest, AFailingInterruptWaitEndsThePortInsteadOfReadingNothing) {
  addCard();
  ASSERT_TRUE(start().ok());
  // The first open binds the library again: its wait now fails as for a card that has gone.
  library_->functions["QorPxi95xx_WaitForRsp"] = reinterpret_cast<void*>(&waitFails);
  std::unique_ptr<Device> device;
  ASSERT_TRUE(open(kPxie9510, 1, device).ok());
  ByteVector frame(kPortFrameRoom);
  uint32_t length = 0;
  // The read waits before it reads, so the failing wait surfaces here as an error instead of an
  // empty frame.
  const PathStatus status = device->read(frame, length);
  EXPECT_EQ(status.code, QOR_ERR_PXI95XX_READ);
  EXPECT_NE(status.text.find("no board found"), std::string::npos) << status.text;
  EXPECT_EQ(length, 0u);
}

TEST_F(Pxi95xxPathTest, BoardRequestsGiveResultTextsAndThePortsLink) {
  addCard();
  ASSERT_TRUE(start().ok());
  ByteVector data;
  // Sub-function 0 turns a result code into its text, without terminator: 24 characters here.
  ASSERT_TRUE(boardRequest(0, static_cast<uint32_t>(-30), nullptr, data).ok());
  EXPECT_EQ(data.size(), 24u);
  EXPECT_EQ(std::string(data.begin(), data.end()), "memory allocation failed");
  // A positive code gets the system's text for that error number.
  ASSERT_TRUE(boardRequest(0, 2, nullptr, data).ok());
  EXPECT_EQ(std::string(data.begin(), data.end()), std::strerror(2));
  ASSERT_TRUE(boardRequest(0, static_cast<uint32_t>(-7), nullptr, data).ok());
  EXPECT_EQ(std::string(data.begin(), data.end()), "unknown error");

  // Sub-function 1 needs a port; without one the device is not connected.
  EXPECT_EQ(boardRequest(1, 0, nullptr, data).code, QOR_ERR_SERVER_DEVICE_NOT_CONNECTED);
  std::unique_ptr<Device> device;
  ASSERT_TRUE(open(kPxie9510, 1, device).ok());
  ASSERT_TRUE(boardRequest(1, 0, device.get(), data).ok());
  // The port's card has no capability list: the default link {5, 0, 5, 0}, padded with zeros to 20
  // bytes.
  EXPECT_EQ(data, (ByteVector{5, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(boardRequest(2, 0, device.get(), data).code, QOR_ERR_PXI95XX_UNKNOWN_SUBFUNCTION);
}

}  // namespace
}  // namespace qor::daemon
