// Device-to-host DMA channels of 95xx cards: the card library pins the buffers and maps the channel's registers,
// the firmware learns the buffers' scatter-gather list through command 0x0E, and the daemon gives the texts of the
// card library's codes and the card's link (board request 0x52).
//
// The buffers stay pinned while the firmware may still write into them: a channel whose firmware did not take back
// its buffers keeps them, and its state says which steps of a reset are still due.
#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "pcie_dma/pcie_dma.hpp"
#include "ports/private_pair.hpp"
#include "qor_api.h"
#include "qor_error_codes.h"
#include "qor_pcie_dma.h"
#include "qor_protocol.h"
#include "qor_shared/card_library.hpp"
#include "qor_shared/host_types.hpp"
#include "startup/error_store.hpp"
#include "startup/exported_call.hpp"

using namespace qor::client;

namespace {

// Deleter of DmaChannelPtr, matching the nothrow new in configure.
void freeChannel(DmaChannel* channel) { delete channel; }

constexpr const char* kCardLibrary = qor::kPxi95xxLibraryName;
constexpr uint8_t kDmaControlBytes = 6;
// The selector word and the four bytes of sub-function, channel and two zeros that sendDmaCommand
// puts before the data. kDmaDataMax keeps a whole command within QOR_RESPONSE_CAPACITY.
constexpr size_t kDmaCommandHead = 8;
constexpr size_t kDmaDataMax = QOR_RESPONSE_CAPACITY - kDmaCommandHead;
// A list chunk starts with three words: 0, the index of its first entry, and its count.
constexpr size_t kListChunkHead = 12;
// Each entry is three words: bus address low, bus address high, and length.
constexpr size_t kListEntrySize = 12;
constexpr uint32_t kBoardReplyRoom = 1040;
// Bounds the scan for the end of a daemon's result text.
constexpr size_t kResultTextMax = 1024;
constexpr const char* kNotInitialized = "PCIe DMA not initialized";
constexpr const char* kNotConfigured = "could not enable pcie dma channel - channel is not configured";

// Collects the values as 32-bit words into a fresh byte vector through appendU32.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> bytes;
  return appendU32(bytes, values);
}

// DMA needs a PCIe or PXIe connection; the callers refuse any other communication type.
bool pcieConnected(const PortState& context) {
  return context.hostCommunicationType == QOR_COMMUNICATION_PCIE ||
         context.hostCommunicationType == QOR_COMMUNICATION_PXIE;
}

// Board request 0x52 on a control pair: 0 with the reply's data, a transport error, or the daemon's code.
uint32_t boardRequest(const PortState& context, uint32_t subFunction, uint32_t value, std::vector<uint8_t>& data) {
  // The header names the port and application of this state and the request's own size; the reply
  // room is kBoardReplyRoom bytes.
  const BoardRequest95xx request{
      {QOR_MSG_BOARD_REQUEST_95XX, context.portIndex, context.applicationIndex, 0, sizeof(BoardRequest95xx)},
      subFunction,
      value};
  std::vector<uint8_t> reply(kBoardReplyRoom);
  size_t received = 0;
  if (uint32_t result =
          controlRequest(&request, sizeof request, reply.data(), static_cast<uint32_t>(reply.size()), &received)) {
    return result;
  }
  ServerResponseHeader head{};
  // A reply shorter than the response header counts as a failed connection.
  if (received < sizeof head) return QOR_ERR_API_COULD_NOT_CONNECT;
  std::memcpy(&head, reply.data(), sizeof head);
  if (head.code != QOR_MSG_BOARD_REQUEST_95XX) return QOR_ERR_API_UNEXPECTED_COMMAND;
  // A non-zero daemon code is returned as it is.
  if (head.error != 0) return head.error;
  // The data are what the length field claims, and never more than arrived.
  const size_t end = std::min<size_t>(head.length, received);
  data.assign(reply.begin() + std::min(end, sizeof(BoardReply95xx)), reply.begin() + end);
  return 0;
}

// Records a card library code as 0x200000D, with the daemon's text of it when the daemon gives one.
uint32_t cardLibraryFailed(PortRef& ref, int32_t code) {
  std::vector<uint8_t> text;
  // The code's text is asked of the daemon; if that request fails, the error is recorded without
  // text.
  if (boardRequest(ref.state(), QOR_PCIE_BOARD_RESULT_TEXT, static_cast<uint32_t>(code), text) == 0) {
    // The text ends at its first zero byte or after kResultTextMax bytes, so a reply without a
    // terminator still gives a bounded string.
    const auto end = std::find(text.begin(), text.begin() + std::min(text.size(), kResultTextMax), uint8_t{0});
    const std::string described(text.begin(), end);
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_CONFIGURATION,
                                   "could not configure PCIe DMA channel - driver call returned %i - %s", code,
                                   described.c_str());
  }
  return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_CONFIGURATION,
                                 "could not configure PCIe DMA channel - driver call returned %i", code);
}

// Loads the card library and binds its functions into channel: 0 or 0x2000102, the library unloaded again.
uint32_t loadCardLibrary(PortRef& ref, DmaChannel& channel) {
  // Not the daemon's polymorphic seam: the load-failure path runs without a free descriptor, where the sanitizer
  // cannot check a virtual call's object.
  qor::NamedLibrary& library = channel.library.emplace(kCardLibrary);
  if (!library.load()) {
    // errno is taken at once, before other calls can change it.
    const int error = errno;
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INIT_FAILED, "could not load %s - %s", kCardLibrary,
                                   strerror(error));
  }
  DmaCardFunctions& functions = channel.functions;
  // Each symbol's address is written straight into its pointer in channel.functions.
  const std::pair<const char*, void**> names[] = {
      {"QorPxi95xx_Channel_Config_Dwth", reinterpret_cast<void**>(&functions.configure)},
      {"QorPxi95xx_Channel_Reset", reinterpret_cast<void**>(&functions.reset)},
      {"QorPxi95xx_Channel_Enable", reinterpret_cast<void**>(&functions.enable)},
      {"QorPxi95xx_Channel_Disable", reinterpret_cast<void**>(&functions.disable)},
      {"QorPxi95xx_Dwth_SgList_Get", reinterpret_cast<void**>(&functions.scatterGatherList)},
      {"QorPxi95xx_MapDmaChScratchpad", reinterpret_cast<void**>(&functions.mapScratchpad)},
      {"QorPxi95xx_UnMapDmaChScratchpad", reinterpret_cast<void**>(&functions.unmapScratchpad)},
  };
  // The first missing symbol stops the binding: the loader's text goes to syslog and into the
  // recorded error.
  for (const auto& [name, function] : names) {
    *function = library.find(name);
    if (*function != nullptr) continue;
    const std::string text = library.error();
    syslog(LOG_ERR, "%s:%d : Error %s on 'dlsym'\n", __FILE__, __LINE__, text.c_str());
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INIT_FAILED, "could not load function %s in DLL %s - %s",
                                   name, kCardLibrary, text.c_str());
  }
  return 0;
}

// Undoes a configuration that failed after the card library pinned the buffers. A buffer the firmware may still
// write into (its reset failed) stays pinned, and the channel with it, for a later reset.
void unwindConfiguration(PortRef& ref, PcieDma& dma, DmaChannelPtr channel, bool firmwareHasList) {
  // The firmware reset is sent only when the firmware was given the list. If it fails, the channel
  // moves into dma.channel with bufferPinned and its scratchpad still set, so the next
  // resetChannel repeats the card-side steps.
  if (firmwareHasList && sendDmaCommand(ref, QOR_PCIE_DMA_SELECT_CHANNEL, QOR_PCIE_DMA_RESET, channel->channel) != 0) {
    syslog(LOG_ERR, "PCIe DMA channel %u of card %u: the firmware kept its buffers, which stay pinned\n",
           channel->channel, channel->card);
    dma.channel = std::move(channel);
    return;
  }
  // Otherwise the registers are unmapped and the pinning released; the channel is freed when the
  // parameter leaves scope.
  if (channel->scratchpad != nullptr) channel->functions.unmapScratchpad(channel->card, channel->channel);
  channel->functions.reset(channel->card, channel->channel);
}

// Tells the firmware the buffers: geometry, the list's length, the list in chunks, its end and the settings.
uint32_t describeBuffers(PortRef& ref, const DmaChannel& channel, const Qor_PcieDma_ChannelConfig_t& config,
                         uint32_t size16, const std::vector<QorPxi95xxSgEntry_t>& list) {
  const uint8_t number = channel.channel;
  // Geometry words: 0, the buffer count, the buffer size as given, and the size rounded up to 16.
  if (uint32_t result = sendDmaCommand(ref, QOR_PCIE_DMA_SELECT_CHANNEL, QOR_PCIE_DMA_GEOMETRY, number,
                                       words({0, config.bufferCount, config.bufferSize, size16}))) {
    return result;
  }
  const auto entries = static_cast<uint32_t>(list.size());
  if (uint32_t result =
          sendDmaCommand(ref, QOR_PCIE_DMA_SELECT_CHANNEL, QOR_PCIE_DMA_LIST_LENGTH, number, words({0, entries}))) {
    return result;
  }
  // The floor of 20 plus one entry keeps the subtraction below from wrapping and leaves room for
  // at least one entry per chunk. Example: maxParameterLength 1000 gives 980 / 12 = 81 entries per
  // chunk when kDmaDataMax allows that many, so 200 entries go as chunks of 81, 81 and 38.
  const uint32_t parameterRoom = std::max<uint32_t>(ref.state().maxParameterLength, 20 + kListEntrySize);
  const auto perChunk = static_cast<uint32_t>(
      std::min((parameterRoom - 20) / kListEntrySize, (kDmaDataMax - kListChunkHead) / kListEntrySize));
  for (uint32_t first = 0; first < entries; first += perChunk) {
    const uint32_t count = std::min(perChunk, entries - first);
    std::vector<uint8_t> chunk = words({0, first, count});
    for (uint32_t i = first; i < first + count; ++i) {
      // The 64-bit bus address goes low word first; the length is cut to 32 bits.
      appendU32(chunk, {static_cast<uint32_t>(list[i].busAddress), static_cast<uint32_t>(list[i].busAddress >> 32),
                        static_cast<uint32_t>(list[i].length)});
    }
    if (uint32_t result = sendDmaCommand(ref, QOR_PCIE_DMA_SELECT_CHANNEL, QOR_PCIE_DMA_LIST_CHUNK, number, chunk)) {
      return result;
    }
  }
  // The end of the list comes next, then the four settings words.
  if (uint32_t result = sendDmaCommand(ref, QOR_PCIE_DMA_SELECT_CHANNEL, QOR_PCIE_DMA_LIST_END, number, words({0}))) {
    return result;
  }
  return sendDmaCommand(ref, QOR_PCIE_DMA_SELECT_CHANNEL, QOR_PCIE_DMA_SETTINGS, number,
                        words({0, config.settings[0], config.settings[1], config.settings[2], config.settings[3]}));
}

uint32_t checkConfiguration(uint32_t port, const Qor_PcieDma_ChannelConfig_t* config, const uint64_t* addresses) {
  if (config == nullptr || addresses == nullptr) {
    return Qor_ErrorHandler(port, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  }
  // Any flag bit is refused, with an empty text.
  if (config->flags != 0) return Qor_ErrorHandler(port, QOR_ERR_API_UNKNOWN_FLAG, "%s", "");
  if (std::any_of(std::begin(config->reserved), std::end(config->reserved), [](uint8_t byte) { return byte != 0; })) {
    return Qor_ErrorHandler(port, QOR_ERR_API_INVALID_PARAMETER, "reserved bytes have to be zero");
  }
  return 0;
}

// Configures the channel; the channel section is held and the port has no channel.
uint32_t configure(PortRef& ref, PcieDma& dma, const Qor_PcieDma_ChannelConfig_t& config, uint64_t* addresses) {
  // nothrow, so that a failed allocation returns an error code here instead of throwing out to
  // failedCall.
  DmaChannelPtr channel(new (std::nothrow) DmaChannel, freeChannel);
  if (!channel) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_NOT_ENOUGH_MEMORY, "could not allocate PCIe DMA info");
  }
  // Nothing is pinned yet, so a library failure only frees the channel.
  if (uint32_t result = loadCardLibrary(ref, *channel)) return result;
  // deviceNumber counts from 1 (the caller refuses 0); the card index counts from 0.
  channel->card = static_cast<uint8_t>(ref.state().descriptor.deviceNumber - 1);
  channel->channel = config.channel;
  // 64-bit: a wrapped length would pin less than the addresses below span.
  const uint64_t size16 = (uint64_t{config.bufferSize} + 15) & ~uint64_t{15};
  uint32_t pages = 0;
  void* base = nullptr;
  const DmaCardFunctions& card = channel->functions;
  // The product is 64-bit because size16 is. The library pins count × size16 bytes and gives back
  // the page count and the base address.
  if (int32_t code = card.configure(channel->card, channel->channel, config.bufferCount * size16, &pages, &base)) {
    return cardLibraryFailed(ref, code);
  }
  // From here on, every error path goes through unwindConfiguration, which decides whether the
  // buffers can be released.
  channel->bufferPinned = true;
  std::vector<QorPxi95xxSgEntry_t> list;
  try {
    // The bad_alloc is caught here so that the pinned buffers are released before the error
    // returns, instead of being left behind a thrown exception.
    list.resize(pages);
  } catch (const std::bad_alloc&) {
    unwindConfiguration(ref, dma, std::move(channel), false);
    return storeError(&ref.entry(), QOR_ERR_API_NOT_ENOUGH_MEMORY, "");
  }
  // The library is told the room of pages entries and writes back how many it filled.
  uint32_t entries = pages;
  int32_t code = card.scatterGatherList(channel->card, channel->channel, &entries, list.data());
  if (code == 0 && entries > pages) code = QORPXI95XX_ERROR_LENGTH;  // never more than the room it was given
  uint64_t scratchpad = 0;
  if (code == 0) code = card.mapScratchpad(channel->card, channel->channel, &scratchpad);
  if (code != 0) {
    // false: the firmware has not been given the list yet, so no firmware reset is needed.
    unwindConfiguration(ref, dma, std::move(channel), false);
    return cardLibraryFailed(ref, code);
  }
  channel->scratchpad = reinterpret_cast<volatile uint32_t*>(scratchpad);
  // Drops the entries the library did not fill.
  list.resize(entries);
  if (uint32_t result = describeBuffers(ref, *channel, config, static_cast<uint32_t>(size16), list)) {
    unwindConfiguration(ref, dma, std::move(channel), true);
    return result;
  }
  const auto first = reinterpret_cast<uintptr_t>(base);
  // The caller's array needs bufferCount slots. Example: base 0x1000, size16 112 (0x70) and three
  // buffers give 0x1000, 0x1070 and 0x10E0.
  for (uint32_t i = 0; i < config.bufferCount; ++i) addresses[i] = first + i * size16;
  // configured is set last, so configuredChannel refuses the channel until every step has
  // succeeded.
  channel->configured = true;
  dma.channel = std::move(channel);
  return 0;
}

// Resets the port's channel step by step (channel section held); each step done is recorded, so that a failing
// step leaves the channel as far as it got and a later reset goes on from there.
uint32_t resetChannel(PortRef& ref, PcieDma& dma) {
  DmaChannel* channel = dma.channel.get();
  // A port without a channel has nothing to reset and succeeds.
  if (channel == nullptr) return 0;
  const DmaCardFunctions& card = channel->functions;
  // The disable steps run on every reset; the scratchpad and pinning steps are skipped once their
  // fields say they are done.
  if (int32_t code = card.disable(channel->card, channel->channel)) return cardLibraryFailed(ref, code);
  channel->enabled = false;
  if (uint32_t result = sendDmaCommand(ref, QOR_PCIE_DMA_SELECT_CHANNEL, QOR_PCIE_DMA_DISABLE, channel->channel)) {
    return result;
  }
  if (channel->scratchpad != nullptr) {
    if (int32_t code = card.unmapScratchpad(channel->card, channel->channel)) return cardLibraryFailed(ref, code);
    channel->scratchpad = nullptr;
  }
  if (channel->bufferPinned) {
    if (int32_t code = card.reset(channel->card, channel->channel)) return cardLibraryFailed(ref, code);
    channel->bufferPinned = false;
  }
  // configured is cleared before the firmware reset, so a failure there leaves the channel in
  // place but refused by configuredChannel. The next reset starts again from the disable steps.
  channel->configured = false;
  if (uint32_t result = sendDmaCommand(ref, QOR_PCIE_DMA_SELECT_CHANNEL, QOR_PCIE_DMA_RESET, channel->channel)) {
    return result;
  }
  // The channel is freed only after every step has succeeded.
  dma.channel.reset();
  return 0;
}

uint32_t closePortChannel(Qor_PortInfo_t& entry) {
  // The port number is the entry's index in PortInfo; a port that cannot be acquired has nothing
  // to reset.
  PortRef ref = PortRef::acquire(static_cast<uint32_t>(&entry - PortInfo));
  if (!ref) return 0;
  PcieDma& dma = pcieDmaState(ref.entry());
  // The channel section is held across the whole reset.
  qor::SectionLock lock(dma.section);
  return resetChannel(ref, dma);
}

// The channel's registers: the caller's call on the port's configured channel.
template <class Access>
uint32_t withScratchpad(uint32_t port, Access access) {
  return onConfiguredChannel(port, kNotConfigured, [&](PortRef&, DmaChannel& channel) {
    // The caller's access receives the channel's mapped register block.
    access(channel.scratchpad);
    return 0u;
  });
}

}  // namespace

namespace qor::client {

uint32_t sendDmaCommand(PortRef& ref, uint32_t selector, uint8_t subFunction, uint8_t channel,
                        std::span<const uint8_t> data) {
  // Checked before anything is built, so an oversized list chunk or settings block never reaches
  // the exchange.
  if (data.size() > kDmaDataMax) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_COMMAND_LENGTH,
                                   "invalid command length for internal pcie dma configuration");
  }
  // Layout: selector word, sub-function, channel, two zero bytes, then the data.
  std::vector<uint8_t> command = words({selector});
  command.insert(command.end(), {subFunction, channel, 0, 0});
  command.insert(command.end(), data.begin(), data.end());
  // The answer is discarded; only the exchange's code is returned.
  std::vector<uint8_t> answer(QOR_RESPONSE_CAPACITY);
  uint32_t size = QOR_RESPONSE_CAPACITY;
  return Qor_CommandWithResponseEx(ref.handle(), 0, QOR_PCIE_DMA_COMMAND, kDmaControlBytes, command.data(),
                                   static_cast<uint32_t>(command.size()), answer.data(), &size);
}

// A port without a channel gets kNotInitialized, and a channel not yet configured gets the
// caller's own text. Both record QOR_ERR_API_NOT_INITIALIZED.
uint32_t configuredChannel(PortRef& ref, const char* notConfiguredText, DmaChannel*& channel) {
  channel = pcieDmaState(ref.entry()).channel.get();
  if (channel == nullptr) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_NOT_INITIALIZED, "%s", kNotInitialized);
  }
  if (!channel->configured) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_NOT_INITIALIZED, "%s", notConfiguredText);
  }
  return 0;
}

// closePortChannel runs before the disconnect, while DMA commands can still reach the firmware.
Teardown pcieDmaTeardown() { return {.beforeDisconnect = closePortChannel, .afterTraffic = nullptr}; }

}  // namespace qor::client

extern "C" {

bool Qor_PcieDma_IsAvailable(uint32_t port) try {
  PortRef ref = PortRef::acquire(port);
  // An invalid port, or one not connected through PCIe or PXIe, reports false rather than an
  // error.
  if (!ref || !pcieConnected(ref.state())) return false;
  const qor::HostType* host = qor::findHostType(ref.state().descriptor.hostInterfaceType);
  return host != nullptr && host->daemon.path == qor::DevicePath::Cards95xx;
} catch (...) {
  return failedCall(port, false);
}

uint32_t Qor_PcieDma_Channel_Config_Dwth(uint32_t port, const Qor_PcieDma_ChannelConfig_t* config,
                                         uint64_t* addresses) try {
  // Pointers, flags and reserved bytes are checked before the port is acquired.
  if (uint32_t result = checkConfiguration(port, config, addresses)) return result;
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  PortState& context = ref.state();
  if (!pcieConnected(context)) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_OPERATION_NOT_ALLOWED,
                                   "you need to to be connected via PCIe to use DMA");
  }
  // The card index is one byte, and the buffers one region.
  if (context.descriptor.deviceNumber == 0 || context.descriptor.deviceNumber > QORPXI95XX_CARD_COUNT_MAX) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER, "invalid device number %u",
                                   context.descriptor.deviceNumber);
  }
  if (config->bufferCount == 0 || config->bufferSize == 0) {
    return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_PARAMETER,
                                   "number and size of the buffers must not be 0");
  }
  PcieDma& dma = pcieDmaState(ref.entry());
  qor::SectionLock lock(dma.section);
  // A channel that could not be reset keeps its buffers: it is not overwritten.
  if (uint32_t result = resetChannel(ref, dma)) return result;
  // configure is reached only after the old channel has been fully reset and removed.
  return configure(ref, dma, *config, addresses);
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_PcieDma_Channel_Enable(uint32_t port) try {
  return onConfiguredChannel(port, kNotConfigured, [](PortRef& ref, DmaChannel& channel) {
    // The card side is enabled first. If the firmware then refuses, the card side is disabled
    // again, and enabled is set only when both have succeeded.
    if (int32_t code = channel.functions.enable(channel.card, channel.channel)) return cardLibraryFailed(ref, code);
    if (uint32_t result = sendDmaCommand(ref, QOR_PCIE_DMA_SELECT_CHANNEL, QOR_PCIE_DMA_ENABLE, channel.channel)) {
      channel.functions.disable(channel.card, channel.channel);
      return result;
    }
    channel.enabled = true;
    return 0u;
  });
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_PcieDma_Channel_Disable(uint32_t port) try {
  return onPortDma(port, [](PortRef& ref, PcieDma& dma) {
    DmaChannel* channel = dma.channel.get();
    if (channel == nullptr) return 0u;
    // Disable runs in the reverse order of enable: firmware first, then card. A port without a
    // channel succeeds.
    if (uint32_t result = sendDmaCommand(ref, QOR_PCIE_DMA_SELECT_CHANNEL, QOR_PCIE_DMA_DISABLE, channel->channel)) {
      return result;
    }
    if (int32_t code = channel->functions.disable(channel->card, channel->channel)) return cardLibraryFailed(ref, code);
    channel->enabled = false;
    return 0u;
  });
} catch (...) {
  return failedCall(port);
}

// resetChannel itself, the same reset that the teardown and the reconfiguration use.
uint32_t Qor_PcieDma_Channel_Reset(uint32_t port) try { return onPortDma(port, resetChannel); } catch (...) {
  return failedCall(port);
}

uint32_t Qor_PcieDma_Channel_Get(uint32_t port, uint8_t* channel) try {
  if (channel == nullptr) return Qor_ErrorHandler(port, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  return onConfiguredChannel(port, "pcie dma channel is not initialized", [channel](PortRef&, DmaChannel& configured) {
    *channel = configured.channel;
    return 0u;
  });
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_PcieDma_Channel_WriteLimit_Set(uint32_t port, uint32_t limit) try {
  // Word 1 of the mapped registers takes the limit; word 0 gives the position read below.
  return withScratchpad(port, [limit](volatile uint32_t* scratchpad) { scratchpad[1] = limit; });
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_PcieDma_Channel_WritePosition_Get(uint32_t port, uint32_t* position) try {
  if (position == nullptr) return Qor_ErrorHandler(port, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  return withScratchpad(port, [position](volatile uint32_t* scratchpad) { *position = scratchpad[0]; });
} catch (...) {
  return failedCall(port);
}

uint32_t Qor_PcieDma_GetBusData(uint32_t port, uint8_t data[4]) try {
  if (data == nullptr) return Qor_ErrorHandler(port, QOR_ERR_API_INVALID_PARAMETER, "invalid pointer");
  PortRef ref = checkedPort(port);
  if (!ref) return QOR_ERR_API_INVALID_PORT_HANDLE;
  std::vector<uint8_t> link;
  if (uint32_t result = boardRequest(ref.state(), QOR_PCIE_BOARD_LINK_DATA, 0, link)) return result;
  // Fewer than 4 bytes of link data are refused; only the first 4 are copied.
  if (link.size() < 4) return Qor_Client_ErrorHandler(&ref.entry(), QOR_ERR_API_INVALID_COMMAND_LENGTH, "%s", "");
  std::memcpy(data, link.data(), 4);
  return 0;
} catch (...) {
  return failedCall(port);
}

}  // extern "C"
