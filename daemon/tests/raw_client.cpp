/*
 * A test client that talks to the daemon over POSIX message queues byte by byte. It builds raw
 * request and frame messages and reads the headers and error text of the replies. Pair creates a
 * private read/write queue pair, announces it on the server queue and waits for the
 * acknowledgement. Application::connect uses a temporary Pair to send the connect request and
 * close the connection. It then opens the two per-application queues named from the reply.
 */
#include "raw_client.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "qor_shared/deadline.hpp"
#include "qor_shared/protocol.hpp"

namespace qor::test {
namespace {

// Copies the object representation of a trivially laid out record, padding included, into a new
// message of exactly sizeof record bytes.
template <class Record>
Message bytesOf(const Record& record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  return Message(bytes, bytes + sizeof record);
}

// The record followed by data, the data copied byte by byte: GCC 12 misreads a bulk copy or insert behind an
// exactly-sized record as an overflow in optimised builds.
template <class Record>
Message bytesOf(const Record& record, std::span<const uint8_t> data) {
  // The buffer is sized once for record plus data, so neither copy below reallocates.
  Message message(sizeof record + data.size());
  std::memcpy(message.data(), &record, sizeof record);
  for (size_t i = 0; i < data.size(); ++i) message[sizeof record + i] = data[i];
  return message;
}

mqd_t createQueue(const std::string& name, long messageSize, int access) {
  // Removes any stale queue of the same name first, so the O_EXCL open below does not fail with
  // EEXIST after an earlier run left it behind.
  mq_unlink(name.c_str());
  mq_attr attributes{};
  attributes.mq_maxmsg = QOR_QUEUE_MAX_MESSAGES;
  attributes.mq_msgsize = messageSize;
  return mq_open(name.c_str(), O_CREAT | O_EXCL | access, 0600, &attributes);
}

}  // namespace

// Sizes the buffer to the queue's mq_msgsize, because mq_receive rejects a buffer smaller than
// that, then shrinks it to the bytes actually received.
std::optional<Message> receiveFrom(mqd_t queue, milliseconds timeout) {
  mq_attr attributes{};
  if (mq_getattr(queue, &attributes) != 0) return std::nullopt;
  Message message(static_cast<size_t>(attributes.mq_msgsize));
  // The deadline is absolute, so retrying after EINTR reuses it and the total wait never exceeds
  // timeout.
  const timespec deadline = realtimeDeadline(static_cast<uint64_t>(timeout.count()));
  ssize_t received;
  do {
    received = mq_timedreceive(queue, reinterpret_cast<char*>(message.data()), message.size(), nullptr, &deadline);
  } while (received < 0 && errno == EINTR);
  if (received < 0) return std::nullopt;
  message.resize(static_cast<size_t>(received));
  return message;
}

bool sendTo(mqd_t queue, std::span<const uint8_t> message, milliseconds timeout) {
  const timespec deadline = realtimeDeadline(static_cast<uint64_t>(timeout.count()));
  // Every message is sent with priority 0, so the queue keeps them in FIFO order.
  return mq_timedsend(queue, reinterpret_cast<const char*>(message.data()), message.size(), 0, &deadline) == 0;
}

Message bareRequest(uint8_t code, uint8_t port, uint8_t application) {
  return bytesOf(ServerRequestHeader{code, port, application, 0, QOR_BARE_REQUEST_LENGTH});
}

Message valueRequest(uint8_t code, uint32_t value) {
  return bytesOf(ControlValueRequest{{code, 0, 0, 0, sizeof(ControlValueRequest)}, value});
}

// The struct is value-initialised so unset fields are zero; only the first
// QOR_DRIVER_INFO_REQUEST_LENGTH bytes are sent, whatever sizeof(DriverInfoRequest) is.
Message driverInfoRequest(uint32_t hostType, uint32_t capacity) {
  DriverInfoRequest request{};
  request.header = ServerRequestHeader{QOR_MSG_DRIVER_INFO, 0, 0, 0, QOR_DRIVER_INFO_REQUEST_LENGTH};
  request.hostInterfaceType = hostType;
  request.capacity = capacity;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&request);
  return Message(bytes, bytes + QOR_DRIVER_INFO_REQUEST_LENGTH);
}

Message connectRequest(const Qor_InterfaceInfo_t& info, uint32_t pid, uint32_t clientPortId,
                       uint32_t queueMessageSize) {
  ConnectPortRequest request{};
  request.header = ServerRequestHeader{QOR_MSG_CONNECT_PORT, 0, 0, 0, sizeof request};
  request.info = info;
  request.processId = pid;
  request.clientPortId = clientPortId;
  // Derived from the queue size: with the default 4108 the daemon is told 4084.
  request.maxParameterLength = queueMessageSize - 24;
  request.queueMessageSize = queueMessageSize;
  return bytesOf(request);
}

Message frameRequest(uint8_t application, uint8_t command, std::span<const uint8_t> parameters, uint8_t marker) {
  FirmwareMessageHeader header = protocol::commandHeader(QOR_REQUEST_NO_ACKNOWLEDGE, 1, 1, application, 0, command,
                                                         static_cast<uint16_t>(parameters.size()));
  // The marker is overwritten after commandHeader so tests can send frames with a wrong start
  // byte.
  header.marker = marker;
  Message frame = bytesOf(header, parameters);
  // Room for the server request header in front of the frame; encodeFirmwareFrameMessage fills
  // both from offset 0.
  Message message(sizeof(ServerRequestHeader) + frame.size());
  protocol::encodeFirmwareFrameMessage(message, 0, application, frame);
  return message;
}

Message deviceFrame(uint8_t application, uint8_t command, std::span<const uint8_t> data) {
  FirmwareMessageHeader header = protocol::commandHeader(QOR_REQUEST_NO_ACKNOWLEDGE, 1, 1, application, 0, command,
                                                         static_cast<uint16_t>(data.size()));
  header.type = QOR_FRAME_RESPONSE;
  return bytesOf(header, data);
}

ServerResponseHeader headerOf(const Message& message) {
  ServerResponseHeader header{};
  // Copies at most the message's size, so a short reply leaves the remaining header fields zero
  // instead of reading past the end.
  std::memcpy(&header, message.data(), std::min(message.size(), sizeof header));
  return header;
}

std::string reportText(const Message& message) {
  // A reply of header size or less carries no text and yields an empty string.
  if (message.size() <= sizeof(ServerResponseHeader)) return {};
  const auto* text = reinterpret_cast<const char*>(message.data() + sizeof(ServerResponseHeader));
  // strnlen bounds the scan to the payload, so text without a NUL ends at the message end.
  return std::string(text, strnlen(text, message.size() - sizeof(ServerResponseHeader)));
}

Qor_InterfaceInfo_t descriptor(uint32_t hostType, uint8_t controller, uint8_t interfaceNumber, uint32_t deviceNumber,
                               uint16_t flags, uint32_t address) {
  Qor_InterfaceInfo_t info{};
  info.hostInterfaceType = hostType;
  info.controllerNumber = controller;
  info.interfaceNumber = interfaceNumber;
  info.deviceNumber = deviceNumber;
  info.flags = flags;
  // An address of 0 means no address: the flag is set and the four bytes copied, in host byte
  // order, only for a nonzero value.
  if (address != 0) {
    info.flags |= QOR_INTERFACE_FLAG_BINARY_IPV4;
    std::memcpy(info.ipAddress, &address, sizeof address);
  }
  return info;
}

std::unique_ptr<Pair> Pair::create(const std::string& baseName, long replyMessageSize) {
  auto pair = std::unique_ptr<Pair>(new Pair);
  // baseName_ is set before the queues are opened so the destructor can unlink them even when
  // creation fails below.
  pair->baseName_ = baseName;
  pair->reader_ = createQueue(baseName + QOR_PRIVATE_PAIR_READ_SUFFIX, replyMessageSize, O_RDONLY);
  pair->writer_ = createQueue(baseName + QOR_PRIVATE_PAIR_WRITE_SUFFIX, QOR_PRIVATE_PAIR_MESSAGE_SIZE, O_WRONLY);
  // When either open fails the half-built pair is destroyed here, which closes the queue that did
  // open and unlinks both names.
  if (pair->reader_ == -1 || pair->writer_ == -1) return nullptr;
  return pair;
}

std::unique_ptr<Pair> Pair::announce(const std::string& baseName, milliseconds timeout, long replyMessageSize) {
  auto pair = create(baseName, replyMessageSize);
  const mqd_t server = mq_open(QOR_SERVER_QUEUE_NAME, O_WRONLY);
  if (!pair || server == -1) return nullptr;
  Message announcement(QOR_SERVER_QUEUE_MESSAGE_SIZE);
  // The buffer starts at the server queue's message size and is cut to the length
  // encodeClientConnect returns.
  announcement.resize(protocol::encodeClientConnect(announcement, baseName));
  const bool sent = sendTo(server, announcement);
  mq_close(server);
  const auto answer = sent ? pair->receive(timeout) : std::nullopt;
  // Only a reply of exactly ClientConnectReply size whose first byte is QOR_MSG_CLIENT_CONNECT
  // counts as the acknowledgement.
  if (!answer || answer->size() != sizeof(ClientConnectReply) || (*answer)[0] != QOR_MSG_CLIENT_CONNECT) return nullptr;
  return pair;
}

Pair::~Pair() {
  if (reader_ != -1) mq_close(reader_);
  if (writer_ != -1) mq_close(writer_);
  // Unlinks both names unconditionally, so the queues vanish from the system even if a descriptor
  // was never opened.
  mq_unlink((baseName_ + QOR_PRIVATE_PAIR_READ_SUFFIX).c_str());
  mq_unlink((baseName_ + QOR_PRIVATE_PAIR_WRITE_SUFFIX).c_str());
}

bool Pair::send(std::span<const uint8_t> message) { return sendTo(writer_, message); }

std::optional<Message> Pair::receive(milliseconds timeout) { return receiveFrom(reader_, timeout); }

std::optional<Message> Pair::request(std::span<const uint8_t> message, milliseconds timeout) {
  // When the send fails no receive is attempted, so a failed send never waits out the timeout.
  if (!send(message)) return std::nullopt;
  return receive(timeout);
}

std::string controlPairName() {
  char name[64];
  // snprintf truncates at 63 characters, so a longer format result yields a shortened name.
  snprintf(name, sizeof name, QOR_CONTROL_PAIR_NAME_FORMAT, QOR_SERVER_QUEUE_NAME, static_cast<int>(getpid()));
  return name;
}

std::pair<uint32_t, std::string> lastServerError() {
  auto pair = Pair::announce(controlPairName());
  // On failure the error is 0 and the text says which step failed.
  if (!pair) return {0, "no pair"};
  const auto answer = pair->request(bareRequest(QOR_MSG_LAST_SERVER_ERROR));
  if (!answer) return {0, "no answer"};
  return {headerOf(*answer).error, reportText(*answer)};
}

std::unique_ptr<Application> Application::connect(const Qor_InterfaceInfo_t& info, ConnectPortResponse& answer,
                                                  uint32_t queueMessageSize, uint32_t clientPortId) {
  // Reset first so the caller sees a zeroed response on every early return.
  answer = ConnectPortResponse{};
  char baseName[96];
  snprintf(baseName, sizeof baseName, QOR_OPEN_PAIR_NAME_FORMAT, QOR_SERVER_QUEUE_NAME, static_cast<int>(getpid()),
           info.controllerNumber, info.interfaceNumber, info.deviceNumber);
  auto pair = Pair::announce(baseName);
  if (!pair) return nullptr;
  const auto reply =
      pair->request(connectRequest(info, static_cast<uint32_t>(getpid()), clientPortId, queueMessageSize));
  // A reply whose size differs from ConnectPortResponse is treated as no reply.
  if (!reply || reply->size() != sizeof answer) return nullptr;
  std::memcpy(&answer, reply->data(), sizeof answer);
  // The close request is sent before the error check, so the pair's connection is ended on success
  // and on refusal alike; the pair itself is unlinked when it goes out of scope.
  pair->send(bytesOf(
      CloseClientConnectionRequest{{QOR_MSG_CLOSE_CLIENT_CONNECTION, 0, 0, 0, 12}, static_cast<uint32_t>(getpid())}));
  if (answer.header.error != 0) return nullptr;
  auto app = std::unique_ptr<Application>(new Application);
  app->answer_ = answer;
  char name[96];
  snprintf(name, sizeof name, QOR_APPLICATION_QUEUE_NAME_FORMAT, static_cast<unsigned>(getpid()), clientPortId,
           static_cast<unsigned>(answer.applicationIndex), QOR_APPLICATION_REQUEST_QUEUE);
  // Opened without O_CREAT, so both application queues must already exist under the name built
  // from pid, clientPortId and the returned application index.
  app->request_ = mq_open(name, O_WRONLY);
  snprintf(name, sizeof name, QOR_APPLICATION_QUEUE_NAME_FORMAT, static_cast<unsigned>(getpid()), clientPortId,
           static_cast<unsigned>(answer.applicationIndex), QOR_APPLICATION_RESPONSE_QUEUE);
  app->response_ = mq_open(name, O_RDONLY);
  if (app->request_ == -1 || app->response_ == -1) return nullptr;
  return app;
}

Application::~Application() {
  if (request_ != -1) mq_close(request_);
  if (response_ != -1) mq_close(response_);
}

bool Application::send(std::span<const uint8_t> message) { return sendTo(request_, message); }

std::optional<Message> Application::receive(milliseconds timeout) { return receiveFrom(response_, timeout); }

// Like Pair::request, but it reads from the application's response queue, which also carries
// frames and reports not caused by this message.
std::optional<Message> Application::request(std::span<const uint8_t> message, milliseconds timeout) {
  if (!send(message)) return std::nullopt;
  return receive(timeout);
}

}  // namespace qor::test
