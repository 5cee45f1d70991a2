// Opening a card's ring channels and the frame traffic on them.
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "QorPxi95xx_API.h"
#include "card_rings.hpp"
#include "cards.hpp"
#include "driver_access.hpp"
#include "vortaq_abi.h"

using namespace qor::pxi95xx;

namespace {

// Channel 0 carries commands to the card and channel 1 its responses; no frame is shorter than the
// 12-byte header.
constexpr uint32_t kCommandChannel = 0;
constexpr uint32_t kResponseChannel = 1;
constexpr uint32_t kMinimumFrame = 12;

// Gives the descriptor of "DMA0" or "DMA1" in the card's /proc directory, or -1 with errno set by
// open.
int openChannelFile(uint8_t card, uint32_t channel) {
  return open((cardDirectory(card) + "DMA" + std::to_string(channel)).c_str(), O_RDWR | O_CLOEXEC);
}

}  // namespace

extern "C" {

// With no card at all this gives -10, not -20, because checkCard is handed the parameter code
// here.
int32_t QorPxi95xx_OpenBoard(uint8_t card) {
  if (const int32_t code = checkCard(card, QORPXI95XX_ERROR_PARAMETER)) return code;
  CardRecord& record = cardRecord(card);
  // The ring positions live in the channel windows: a card without them cannot carry frames.
  if (record.device < 0 || record.windows == nullptr) return QORPXI95XX_ERROR_NOT_CONNECTED;
  // Cleared so that a failure that leaves errno at 0 still returns a nonzero code, NOT_CONNECTED.
  errno = 0;
  const int command = openChannelFile(card, kCommandChannel);
  // The response file is tried only when the command file opened; if either fails, neither is kept
  // and any earlier files stay as they were.
  const int response = command < 0 ? -1 : openChannelFile(card, kResponseChannel);
  if (response < 0) {
    const int32_t code = errno != 0 ? errno : QORPXI95XX_ERROR_NOT_CONNECTED;
    if (command >= 0) close(command);
    return code;
  }
  // Opening an open board again closes its earlier descriptors before the new ones replace them.
  for (int* file : {&record.commandFile, &record.responseFile}) {
    if (*file >= 0) close(*file);
  }
  record.commandFile = command;
  record.responseFile = response;
  // Each ring's base comes from its channel's SCRATCH0; the cached positions are the ones the host
  // moves: the command write index (SCRATCH2) and the response read index (SCRATCH3).
  record.commandBase = readRegister(record, kCommandChannel, V2_SCRATCH0);
  record.commandWrite = readRegister(record, kCommandChannel, V2_SCRATCH2);
  record.responseBase = readRegister(record, kResponseChannel, V2_SCRATCH0);
  record.responseRead = readRegister(record, kResponseChannel, V2_SCRATCH3);
  // Once they are marked configured, QorPxi95xx_Channel_Config_Dwth, which wants a free channel,
  // refuses the two ring channels.
  record.channels[kCommandChannel].state = QORPXI95XX_CHANNEL_CONFIGURED;
  record.channels[kResponseChannel].state = QORPXI95XX_CHANNEL_CONFIGURED;
  return 0;
}

int32_t QorPxi95xx_CloseBoard(uint8_t card) {
  if (const int32_t code = checkCard(card, QORPXI95XX_ERROR_PARAMETER)) return code;
  CardRecord& record = cardRecord(card);
  if (record.device < 0) return QORPXI95XX_ERROR_NOT_CONNECTED;
  // With both files at -1, WriteCmd, ReadRsp and WaitForRsp refuse the board with -10 until it is
  // opened again.
  for (int* file : {&record.commandFile, &record.responseFile}) {
    if (*file >= 0) close(*file);
    *file = -1;
  }
  return 0;
}

int32_t QorPxi95xx_WriteCmd(uint8_t card, const void* frame, uint32_t length) {
  if (const int32_t code = checkCard(card, QORPXI95XX_ERROR_NO_BOARD)) return code;
  if (frame == nullptr || length < kMinimumFrame) return QORPXI95XX_ERROR_PARAMETER;
  uint16_t declared = 0;
  // The u16 length field sits at bytes 2-3 in host byte order; memcpy reads it at any alignment.
  // Being 16 bits, it never matches a length above 65535.
  std::memcpy(&declared, static_cast<const uint8_t*>(frame) + 2, 2);
  if (declared != length) return QORPXI95XX_ERROR_PARAMETER;
  CardRecord& record = cardRecord(card);
  if (record.commandFile < 0) return QORPXI95XX_ERROR_PARAMETER;
  // Both indices are read from the card's registers on every call; the cached commandWrite is not
  // used here.
  const RingState ring{record.commandBase, readRegister(record, kCommandChannel, V2_SCRATCH3),
                       readRegister(record, kCommandChannel, V2_SCRATCH2)};
  uint32_t write = 0;
  // On a failed or short transfer no register is written, so the card's write index never covers a
  // partial frame.
  if (const int32_t code = writeFrame(record.commandFile, ring, static_cast<const uint8_t*>(frame), length, &write)) {
    return code;
  }
  // The write index is published only after the frame's bytes are in card memory, and the doorbell
  // comes last, so when the interrupt is raised SCRATCH2 already covers the whole frame.
  record.commandWrite = write;
  writeRegister(record, kCommandChannel, V2_SCRATCH2, write);
  writeRegister(record, kCommandChannel, V2_AXI_INT_ASSERT, V2_ASSERT_INT);
  return 0;
}

int32_t QorPxi95xx_ReadRsp(uint8_t card, void* buffer, uint32_t* length) {
  // These checks come before everything else, so a call refused here leaves *length as the caller
  // gave it.
  if (length == nullptr || buffer == nullptr || *length < kMinimumFrame) return QORPXI95XX_ERROR_PARAMETER;
  const uint32_t capacity = *length;
  *length = 0;
  // *length is already 0, so this and every later failure report no frame.
  if (const int32_t code = checkCard(card, QORPXI95XX_ERROR_NO_BOARD)) return code;
  CardRecord& record = cardRecord(card);
  if (record.responseFile < 0) return QORPXI95XX_ERROR_PARAMETER;
  const RingState ring{record.responseBase, readRegister(record, kResponseChannel, V2_SCRATCH3),
                       readRegister(record, kResponseChannel, V2_SCRATCH2)};
  uint32_t read = ring.read;
  const int32_t code = readFrame(record.responseFile, ring, static_cast<uint8_t*>(buffer), capacity, length, &read);
  // The read register moves only when a frame was taken or an inconsistent ring dropped; a frame
  // too large for the buffer leaves it, so a larger buffer can fetch that frame later.
  if (read != ring.read) {
    record.responseRead = read;
    writeRegister(record, kResponseChannel, V2_SCRATCH3, read);
  }
  return code;
}

int32_t QorPxi95xx_WaitForRsp(uint8_t card, uint32_t timeoutMs) {
  if (const int32_t code = checkCard(card, QORPXI95XX_ERROR_NO_BOARD)) return code;
  CardRecord& record = cardRecord(card);
  if (record.commandFile < 0) return QORPXI95XX_ERROR_PARAMETER;
  uint32_t timeout = timeoutMs;
  const int32_t code = driverRequest(record.commandFile, VORTAQ_WAIT_MSG_ANSWER, &timeout);
  // ETIME, the time running out, also gives 0: whether a response waits is learned only from
  // ReadRsp.
  if (code == 0 || code == ETIME) return 0;
  syslog(LOG_WARNING, "%s: IOCTL call failed.  Status=0x%x, Error = 0x%x\n", "QorPxi95xx_WaitForRsp", -1, code);
  return code;
}

}  // extern "C"
