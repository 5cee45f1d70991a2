// Playing an I2C register file: lines per second of Qor_Lvds_I2C_Write_Register_From_File (reading and parsing the
// file, the data mode asked and set for the while, then per line a register write started and its completion asked
// for) into the emulated data channel of the generator model, against the floor of the same frames on the same road:
// each line's start and poll records, built beforehand, exchanged with the core's Qor_CommandWithResponseEx through
// the daemon to the same emulated data channel. Floor and playback alternate in blocks of one run; every playback's
// count and writes are checked, a wrong one counted, never hidden. Runs inside qor_sandbox; figures from a Release
// build.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alternating_blocks.hpp"
#include "bench_support.hpp"
#include "emulated_interfaces.hpp"
#include "lvds_data_records.hpp"
#include "qor_api.h"
#include "qor_emulator/frame.hpp"
#include "qor_emulator/lvds/lvds_data_channel.hpp"
#include "qor_lvds.h"
#include "qor_shared/host_types.hpp"
#include "qor_test/daemon_process.hpp"
#include "qor_test/files.hpp"

namespace {

using namespace qor::bench;
using qor::emulator::Bytes;
using qor::emulator::RecordBytes;
namespace data = qor::lvds_data;

constexpr uint8_t kLvdsFirmwareCode = 18;
constexpr uint32_t kGeneratorModel = 39;
constexpr int kBlocks = 11;
constexpr uint32_t kLines = 2000;
constexpr char kPath[] = "/tmp/registers.txt";

}  // namespace

int main() {
  const InterfaceKind kind{kGeneratorModel, qor::findHostType(kGeneratorModel)->firmwareDeviceCodes[0],
                           kLvdsFirmwareCode};
  EmulatedInterface interface = startInterface(0, kind);
  qor::emulator::LvdsDataChannel channel(*interface.device);
  channel.setProperty(QOR_LVDS_DATA_PROPERTY_DATA_MODE, {1});
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  if (!openInterface(interface)) return 1;
  const uint32_t port = interface.port;

  // Two-byte writes to consecutive registers, with a comment line now and then as real files have them.
  std::string text;
  std::vector<Bytes> starts;
  for (uint32_t line = 0; line < kLines; ++line) {
    char buffer[64];
    if (line % 50 == 0) text += "# block " + std::to_string(line / 50) + "\n";
    const uint16_t value = static_cast<uint16_t>(line * 31);
    std::snprintf(buffer, sizeof buffer, "0x50, 0x%04X, 0x%04X, 0, 1, 0, 0\n", line, value);
    text += buffer;
    starts.push_back(RecordBytes().u32(data::kRegisterWrite).u32(5).u16(line).u8(0x50).u8(2).u16(value));
  }
  if (!qor::test::writeFile(kPath, text)) return 1;
  const Bytes poll = RecordBytes().u32(data::kRegisterPoll);
  Bytes answer(QOR_RESPONSE_CAPACITY);
  // The answer's size: 0 after a failure.
  const auto exchange = [&](const Bytes& record) {
    uint32_t size = static_cast<uint32_t>(answer.size());
    const uint32_t code = Qor_CommandWithResponseEx(port, 0, data::kCommand, 1, record.data(),
                                                    static_cast<uint32_t>(record.size()), answer.data(), &size);
    return code == 0 ? size : 0;
  };

  const auto floor = [&] {
    bool done = true;
    for (const Bytes& record : starts) {
      done = exchange(record) != 0 && exchange(poll) >= sizeof(data::PollAnswer) &&
             answer[offsetof(data::PollAnswer, done)] != 0 && done;
    }
    return done;
  };
  const auto playback = [&] {
    const size_t before = channel.registerWrites().size();
    uint32_t count = 0;
    if (Qor_Lvds_I2C_Write_Register_From_File(port, 1, kPath, &count) != 0) {
      std::printf("  failed: %s\n", Qor_GetLastErrorDescription());
      return false;
    }
    const auto writes = channel.registerWrites();
    return count == kLines && writes.size() == before + kLines &&
           writes.back() == qor::emulator::LvdsDataChannel::RegisterWrite{
                                5, 0x50, kLines - 1, {uint8_t((kLines - 1) * 31), uint8_t(((kLines - 1) * 31) >> 8)}};
  };
  const lvds::BlockFigures figures = lvds::alternateBlocks(kBlocks, 1, floor, playback, {daemon.pid()});
  std::printf(
      "I2C register file playback: %u lines of two-byte register writes on the generator model (parameter "
      "length %u),\nagainst the same start and poll records with Qor_CommandWithResponseEx on the same road; "
      "%d blocks, alternating\n",
      kLines, qor::sizeGroupOf(kGeneratorModel)->maxParameterLength, kBlocks);
  std::printf(
      "  floor %8.0f lines/s   playback %8.0f lines/s (%8.0f to %8.0f)   ratio %5.3f (%5.3f to %5.3f)   "
      "failures %llu\n",
      figures.floorRate.median * kLines, figures.productRate.median * kLines, figures.productRate.low * kLines,
      figures.productRate.high * kLines, figures.ratio.median, figures.ratio.low, figures.ratio.high,
      static_cast<unsigned long long>(figures.failures));
  // Closed before the daemon stops: its stop signals the port's process.
  Qor_CloseInterface(port);
  return figures.failures == 0 ? 0 : 1;
}
