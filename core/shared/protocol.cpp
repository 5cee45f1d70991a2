/*
 * Encodes and decodes the messages that pass between clients and the daemon, and the frames that
 * pass to and from controller firmware. Each encoder writes a header record and then the body into
 * the caller's buffer. It returns the number of bytes written, or 0 when they do not fit. Each
 * parser checks the received header's length against the bytes that arrived and returns views into
 * those bytes, so a parsed result is valid only while the input buffer lives. An FPGA request must
 * reach a minimum length that depends on its sub-function before its fields are read.
 */
#include "qor_shared/protocol.hpp"

#include <algorithm>

namespace qor::protocol {

ServerResponseHeader responseHeader(uint8_t code, uint32_t length, uint32_t error) {
  // The three zero bytes fill the gap between the one-byte code and the 32-bit length.
  return ServerResponseHeader{code, {0, 0, 0}, length, error};
}

ServerResponseHeader bareReply(uint8_t code, uint32_t error) {
  return responseHeader(code, QOR_BARE_REPLY_LENGTH, error);
}

size_t encodeResponse(Buffer out, uint8_t code, uint32_t error, Bytes body) {
  constexpr size_t kHead = sizeof(ServerResponseHeader);
  const size_t length = kHead + body.size();
  // The total must fit the header's 32-bit length field as well as the buffer.
  if (out.size() < length || length > UINT32_MAX) return 0;
  // The body goes first: it may lie anywhere in out, the header's bytes included.
  if (!body.empty() && body.data() != out.data() + kHead) std::memmove(out.data() + kHead, body.data(), body.size());
  // The header is written only after the move, because a body that overlaps the header bytes would
  // otherwise be overwritten before it was copied.
  writeRecord(out, responseHeader(code, static_cast<uint32_t>(length), error));
  return length;
}

size_t encodeLastServerError(Buffer out, uint32_t code, std::string_view text) {
  constexpr size_t kHead = sizeof(ServerResponseHeader);
  if (out.size() < kHead + 1) return 0;
  // The text is cut so that it and its terminating NUL fit what remains of out after the header.
  text = text.substr(0, out.size() - kHead - 1);
  const size_t length = kHead + text.size() + 1;
  writeRecord(out, responseHeader(QOR_MSG_LAST_SERVER_ERROR, static_cast<uint32_t>(length), code));
  std::memcpy(out.data() + kHead, text.data(), text.size());
  out[length - 1] = 0;
  return length;
}

std::optional<Request> parseRequest(Bytes received) {
  auto header = readRecord<ServerRequestHeader>(received);
  // A request's length must equal the bytes received exactly, while a response below may be
  // followed by trailing bytes.
  if (!header || header->length != received.size()) return std::nullopt;
  return Request{*header, received.subspan(sizeof(ServerRequestHeader))};
}

std::optional<Response> parseResponse(Bytes received) {
  auto header = readRecord<ServerResponseHeader>(received);
  // The length counts the header, so any value below the header size is rejected, and bytes past
  // the length are ignored.
  if (!header || header->length < sizeof(ServerResponseHeader) || header->length > received.size()) return std::nullopt;
  return Response{*header,
                  received.subspan(sizeof(ServerResponseHeader), header->length - sizeof(ServerResponseHeader))};
}

std::optional<Frame> parseFrame(Bytes received) {
  auto header = readRecord<FirmwareMessageHeader>(received);
  if (!header || header->marker != QOR_FRAME_MARKER || header->length < QOR_FRAME_HEADER_SIZE ||
      header->length > received.size()) {
    return std::nullopt;
  }
  // The frame is cut to its declared length, and its data start right after the frame header.
  Bytes frame = received.first(header->length);
  return Frame{*header, frame, frame.subspan(QOR_FRAME_HEADER_SIZE)};
}

bool Frame::isNegativeAcknowledge() const {
  // An acknowledge is negative only when its data begin with a nonzero 32-bit code.
  return header.type == QOR_FRAME_ACKNOWLEDGE && negativeAcknowledgeCode() != 0;
}

uint32_t Frame::negativeAcknowledgeCode() const {
  uint32_t code = 0;
  // Data shorter than four bytes read as code 0, so such an acknowledge counts as positive.
  if (data.size() >= sizeof code) std::memcpy(&code, data.data(), sizeof code);
  return code;
}

std::string_view Frame::negativeAcknowledgeText() const {
  // The text offset is given from the start of the whole frame and is rebased here to the start of
  // the data.
  constexpr size_t kTextOffset = QOR_NACK_TEXT_OFFSET - QOR_FRAME_HEADER_SIZE;
  if (data.size() <= kTextOffset) return {};
  std::string_view text(reinterpret_cast<const char*>(data.data()) + kTextOffset, data.size() - kTextOffset);
  // The text ends at its first NUL, or at the end of the data if there is none.
  return text.substr(0, text.find('\0'));
}

// Returns 0 for an unknown sub-function, and parseFpgaRequest rejects that value.
size_t fpgaRequestMinimumLength(uint32_t subFunction) {
  switch (subFunction) {
    case QOR_FPGA_READ_REGISTER:
      return QOR_FPGA_READ_REGISTER_LENGTH;
    case QOR_FPGA_WRITE_REGISTER:
      return sizeof(FpgaRegisterRequest);
    case QOR_FPGA_READ_FIFO:
    case QOR_FPGA_WRITE_FIFO:
    case QOR_FPGA_READ_DESIGN_VERSION:
    case QOR_FPGA_RECONFIGURATION:
      return sizeof(FpgaRequest);
    case QOR_FPGA_RELAYS_SET:
    case QOR_FPGA_RELAYS_RESET:
      return QOR_FPGA_RELAY_BYTES_OFFSET;
    case QOR_FPGA_RELAYS_SET_DIRECT:
    case QOR_FPGA_RELAYS_GET_STATE:
      return QOR_FPGA_RELAY_DIRECT_BYTES_OFFSET;
    default:
      return 0;
  }
}

std::optional<FpgaAccess> parseFpgaRequest(Bytes message) {
  const auto head = readRecord<FpgaRequest>(message);
  if (!head) return std::nullopt;
  const size_t minimum = fpgaRequestMinimumLength(head->subFunction);
  if (minimum == 0 || message.size() < minimum) return std::nullopt;
  // The data view always starts after the FpgaRequest head, whatever the sub-function.
  FpgaAccess access{head->subFunction, 0, 0, message.subspan(sizeof(FpgaRequest))};
  if (head->subFunction == QOR_FPGA_READ_REGISTER || head->subFunction == QOR_FPGA_WRITE_REGISTER) {
    access.registerNumber = message[offsetof(FpgaRegisterRequest, registerNumber)];
  }
  if (head->subFunction == QOR_FPGA_WRITE_REGISTER) {
    // The minimum-length check has already required sizeof(FpgaRegisterRequest) bytes for this
    // sub-function, so the record is present.
    access.value = readRecord<FpgaRegisterRequest>(message)->value;
  }
  return access;
}

size_t encodeClientConnect(Buffer out, std::string_view baseName) {
  const size_t length = sizeof(ClientConnectRequest) + baseName.size() + 1;
  if (out.size() < length) return 0;
  // The length counts the header, the name and its trailing NUL.
  writeRecord(out, ClientConnectRequest{QOR_MSG_CLIENT_CONNECT, static_cast<uint32_t>(length)});
  std::memcpy(out.data() + sizeof(ClientConnectRequest), baseName.data(), baseName.size());
  out[length - 1] = 0;
  return length;
}

size_t encodeErrorReport(Buffer out, uint32_t code, std::string_view text) {
  constexpr size_t kHead = sizeof(ServerResponseHeader);
  if (out.size() < kHead) return 0;
  // Anything from an embedded NUL onward is dropped.
  text = text.substr(0, text.find('\0'));
  // A text that does not fit the receiver's queue is cut rather than lost with the whole report.
  if (!text.empty() && kHead + text.size() + 1 > out.size()) text = text.substr(0, out.size() - kHead - 1);
  // An empty text sends only the header, with no NUL byte after it.
  const size_t length = text.empty() ? kHead : kHead + text.size() + 1;
  writeRecord(out, responseHeader(QOR_MSG_ERROR_REPORT, static_cast<uint32_t>(length), code));
  if (!text.empty()) {
    std::memcpy(out.data() + kHead, text.data(), text.size());
    out[length - 1] = 0;
  }
  return length;
}

size_t encodeFirmwareFrameMessage(Buffer out, uint8_t portIndex, uint8_t applicationIndex, Bytes frame) {
  constexpr size_t kHead = sizeof(ServerRequestHeader);
  const size_t length = kHead + frame.size();
  if (out.size() < length || length > UINT32_MAX) return 0;
  // As in encodeResponse, the frame is moved into place before the header is written, because the
  // two may overlap.
  if (!frame.empty() && frame.data() != out.data() + kHead)
    std::memmove(out.data() + kHead, frame.data(), frame.size());
  writeRecord(
      out, ServerRequestHeader{QOR_MSG_FIRMWARE_FRAME, portIndex, applicationIndex, 0, static_cast<uint32_t>(length)});
  return length;
}

size_t encodeFirmwareTraffic(Buffer out, Bytes frame) {
  return encodeResponse(out, QOR_MSG_FIRMWARE_TRAFFIC, 0, frame);
}

size_t encodeMonitorData(Buffer out, Bytes data) { return encodeResponse(out, QOR_MSG_MONITOR_DATA, 0, data); }

FirmwareMessageHeader commandHeader(uint8_t requestKind, uint8_t controller, uint8_t interfaceNumber,
                                    uint8_t application, uint8_t module, uint8_t command, uint16_t parameterLength) {
  // The frame's length field counts the frame header plus the parameters, matching the check in
  // parseFrame.
  return FirmwareMessageHeader{QOR_FRAME_MARKER,
                               requestKind,
                               static_cast<uint16_t>(QOR_FRAME_HEADER_SIZE + parameterLength),
                               controller,
                               interfaceNumber,
                               0,
                               0,
                               QOR_FRAME_COMMAND,
                               application,
                               module,
                               command};
}

}  // namespace qor::protocol
