// Uploading an image to the frame generator: bytes per second of Qor_Lvds_FrameGenerator_SaveFile (reading the bitmap
// file, checking it, sending it in chunks of the port's parameter length, each awaiting its acknowledge) on the model
// with 1,000-byte chunks and on a second-generation model, against the floor of the same frames on the same road: the
// identical chunk records, built beforehand, sent with the core's Qor_Command through the daemon to the same emulated
// generator, which stores them alike. Floor and upload alternate in blocks of one run; every upload's stored file is
// compared with the bitmap, and a wrong one is counted, never hidden. Runs inside qor_sandbox; figures from a Release
// build.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alternating_blocks.hpp"
#include "bench_support.hpp"
#include "emulated_interfaces.hpp"
#include "lvds_generator_records.hpp"
#include "qor_api.h"
#include "qor_emulator/frame.hpp"
#include "qor_emulator/lvds/lvds_generator_firmware.hpp"
#include "qor_lvds.h"
#include "qor_shared/host_types.hpp"
#include "qor_test/daemon_process.hpp"
#include "qor_test/files.hpp"

namespace {

using namespace qor::bench;
using qor::emulator::Bytes;
using qor::emulator::RecordBytes;
namespace gen = qor::lvds_generator;

constexpr uint8_t kLvdsFirmwareCode = 18;
constexpr int kBlocks = 11;
constexpr uint8_t kUploadFile = 1;
constexpr uint8_t kFloorFile = 2;
// Chunks per block and side: on each model a block then takes a similar while, long enough that the machine's other
// work evens out within it (a block of the second generation's few large chunks would otherwise last milliseconds).
constexpr size_t kChunksPerBlock = 4000;

struct Model {
  uint32_t hostType;
  uint32_t parameterLength = 0;
  EmulatedInterface interface;
  std::unique_ptr<qor::emulator::LvdsGeneratorFirmware> generator;
};

// A 24-bit bitmap file in the library's layout, rows of predictable bytes.
Bytes bitmapFile(uint32_t width, uint32_t height) {
  const uint32_t stride = (24 * width + 31) / 32 * 4;
  const uint32_t size = stride * height;
  Bytes file = RecordBytes()
                   .u8('B')
                   .u8('M')
                   .u16(0)
                   .u32(size + 56)
                   .u32(0)
                   .u32(56)
                   .u32(40)
                   .u32(width)
                   .u32(height)
                   .u16(1)
                   .u16(24)
                   .u32(0)
                   .u32(size)
                   .zeros(16);
  file.resize(file.size() + size);
  fillPattern(std::span(file).subspan(56), width * 7 + height);
  return file;
}

// The chunk records that the upload sends for this file, as the floor sends them.
std::vector<Bytes> chunkRecords(const Bytes& file, uint8_t number, uint32_t parameterLength) {
  const uint32_t piece = parameterLength - sizeof(gen::SaveChunkHead);
  std::vector<Bytes> records;
  for (uint32_t offset = 0; offset < file.size(); offset += piece) {
    const uint32_t length = std::min<uint32_t>(piece, static_cast<uint32_t>(file.size()) - offset);
    Bytes record =
        RecordBytes().u8(number).u8(offset == 0 ? 0 : 1).u16(0).u32(static_cast<uint32_t>(file.size())).u32(length);
    record.insert(record.end(), file.begin() + offset, file.begin() + offset + length);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

int main() {
  std::vector<std::unique_ptr<Model>> models;
  int index = 0;
  for (uint32_t hostType : {39u, 55u}) {
    auto model = std::make_unique<Model>();
    model->hostType = hostType;
    model->parameterLength = qor::sizeGroupOf(hostType)->maxParameterLength;
    const InterfaceKind kind{hostType, qor::findHostType(hostType)->firmwareDeviceCodes[0], kLvdsFirmwareCode};
    model->interface = startInterface(index++, kind);
    model->generator = std::make_unique<qor::emulator::LvdsGeneratorFirmware>(*model->interface.device);
    models.push_back(std::move(model));
  }
  qor::test::DaemonProcess daemon(QORAPID_PROGRAM);
  qor::test::connectLibraryToDaemon();
  for (auto& model : models) {
    if (!openInterface(model->interface)) return 1;
  }

  struct Image {
    const char* name;
    uint32_t width, height;
  } images[] = {{"640x480", 640, 480}, {"1920x1080", 1920, 1080}};
  std::printf(
      "Generator upload: Qor_Lvds_FrameGenerator_SaveFile against the same chunk records sent with Qor_Command\n"
      "on the same road (library, daemon, TCP, the same emulated generator); %d blocks, alternating; rates in "
      "MB/s,\nthe uploads per block (xN), the ratio per block with its median and range\n",
      kBlocks);
  uint64_t failures = 0;
  for (const Image& image : images) {
    const Bytes file = bitmapFile(image.width, image.height);
    const std::string path = std::string("/tmp/upload_") + image.name + ".bmp";
    if (!qor::test::writeFile(path, std::string(file.begin(), file.end()))) return 1;
    for (auto& model : models) {
      const uint32_t port = model->interface.port;
      const std::vector<Bytes> records = chunkRecords(file, kFloorFile, model->parameterLength);
      const size_t uploadsPerBlock = std::max<size_t>(1, kChunksPerBlock / records.size());
      const auto floor = [&] {
        bool sent = true;
        for (const Bytes& record : records) {
          sent = Qor_Command(port, gen::kSaveChunkCommand, record.data(), static_cast<uint32_t>(record.size())) == 0 &&
                 sent;
        }
        return sent && model->generator->file(kFloorFile) == file;
      };
      const auto upload = [&] {
        if (Qor_Lvds_FrameGenerator_SaveFile(port, kUploadFile, path.c_str()) != 0) {
          std::printf("  failed: %s\n", Qor_GetLastErrorDescription());
          return false;
        }
        return model->generator->file(kUploadFile) == file;
      };
      const lvds::BlockFigures figures =
          lvds::alternateBlocks(kBlocks, static_cast<int>(uploadsPerBlock), floor, upload, {daemon.pid()});
      failures += figures.failures;
      const double megabytes = static_cast<double>(file.size()) / 1e6;
      std::printf(
          "  model %2u  %-9s %8zu bytes  %5zu chunks of %5u  x%3zu   floor %7.2f MB/s   upload %7.2f MB/s   "
          "ratio %5.3f (%5.3f to %5.3f)\n",
          model->hostType, image.name, file.size(), records.size(),
          model->parameterLength - static_cast<uint32_t>(sizeof(gen::SaveChunkHead)), uploadsPerBlock,
          figures.floorRate.median * megabytes, figures.productRate.median * megabytes, figures.ratio.median,
          figures.ratio.low, figures.ratio.high);
    }
  }
  std::printf("  failures %llu\n", static_cast<unsigned long long>(failures));
  // Closed before the daemon stops: its stop signals the ports' process.
  for (auto& model : models) Qor_CloseInterface(model->interface.port);
  return failures == 0 ? 0 : 1;
}
