// User code on the whole road: program files through the device's file-system controller, programs with scripted
// run times and output, the debugger, and message FIFOs read by request and by callback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "fs_road_support.hpp"
#include "qor_async.h"
#include "qor_test/file_faults.hpp"
#include "qor_test/files.hpp"
#include "qor_test/inbox.hpp"
#include "qor_user_code.h"

namespace qor::test {
namespace {

using emulator::Bytes;

constexpr uint32_t kUnknownFlag = 0x20E0003;
constexpr uint32_t kFileTooLong = 0x20E0002;
constexpr uint32_t kInvalidParameter = 0x20E0006;
constexpr uint32_t kDataLost = 0x20E0007;

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class UserCode : public FileSystemFixture {
 protected:
  explicit UserCode(uint32_t hostType = kModelOf4084) : FileSystemFixture(hostType) {}
  void SetUp() override {
    FileSystemFixture::SetUp();
    userCode_ = open(kUserCodeInterface);
  }
  emulator::UserCodeFirmware& firmware() { return *services_.userCode; }

  uint32_t userCode_ = QOR_NO_PORT;
};

TEST_F(UserCode, ProgramFilesGoThroughTheFileSystemController) {
  ASSERT_TRUE(writeFile("/tmp/program.bin", "#!program"));
  files().makeDirectory(1, "/progs");
  EXPECT_EQ(Qor_UserCode_File_Save(userCode_, "/tmp/program.bin", "/progs/run"), 0u) << lastError();
  EXPECT_EQ(files().file(1, "/progs/run"), Bytes({'#', '!', 'p', 'r', 'o', 'g', 'r', 'a', 'm'}));
  uint32_t count = 0;
  EXPECT_EQ(Qor_UserCode_File_GetNumberOfFiles(userCode_, "progs", &count), 0u) << "'progs' names '/progs'";
  EXPECT_EQ(count, 1u);
  char name[32];
  uint32_t size = sizeof name;
  uint32_t attributes = 0;
  Qor_FS_FileInfo_t info{};
  EXPECT_EQ(Qor_UserCode_File_GetFileInfoByNumber(userCode_, "/progs", 0, &attributes, &size, name, &info), 0u)
      << lastError();
  EXPECT_STREQ(name, "run");
  EXPECT_EQ(Qor_UserCode_File_GetNumberOfDirectories(userCode_, "", &count), 0u) << lastError();
  EXPECT_EQ(count, 1u);
  size = sizeof name;
  EXPECT_EQ(Qor_UserCode_File_GetDirectoryNameByNumber(userCode_, "", 0, &size, name), 0u) << lastError();
  EXPECT_STREQ(name, "progs");
  EXPECT_EQ(Qor_UserCode_File_Read(userCode_, "/progs/run", "/tmp/back.bin"), 0u) << lastError();
  EXPECT_EQ(readFile("/tmp/back.bin"), "#!program");
  EXPECT_EQ(Qor_UserCode_File_Delete(userCode_, "/progs/run"), 0u) << lastError();
  EXPECT_FALSE(files().file(1, "/progs/run"));
  EXPECT_EQ(Qor_UserCode_File_Delete(userCode_, "/progs/run"), emulator::kFileNotFoundCode);
}

// Program files pass the file system's rules for host files: only a regular file is sent, refused at once otherwise,
// and a read-back that cannot be written whole (the disk fills after 64 KiB) leaves the old file as it was.
TEST_F(UserCode, ProgramFilesAreTakenAndReplacedOnlyWhole) {
  const UntakeableFiles untakeable;
  for (const UntakeableFile& file : untakeable.all()) {
    SCOPED_TRACE(file.what);
    EXPECT_EQ(returnsAtAll(file.what, [&] { return Qor_UserCode_File_Save(userCode_, file.path.c_str(), "/run"); }),
              0x20C0004u);
    EXPECT_TRUE(mentions(lastError(), "is no regular file")) << lastError();
  }
  EXPECT_FALSE(files().file(1, "/run"));

  files().putFile(1, "/log", Bytes(200000, 'n'));
  const TemporaryDirectory directory;
  const std::string host = directory.file("log");
  ASSERT_TRUE(writeFile(host, "the old log"));
  {
    const FileSizeLimit fullDisk(64 * 1024);
    EXPECT_EQ(Qor_UserCode_File_Read(userCode_, "/log", host.c_str()), 0x20C000Au);
  }
  EXPECT_EQ(readFile(host), "the old log");
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"log"});
}

TEST_F(UserCode, ProgramsStartStopAndStartByThemselves) {
  files().putFile(1, "/a", {});
  files().putFile(1, "/b", {});
  files().setProgram("/b", {0, std::chrono::milliseconds(50), {}});
  EXPECT_EQ(Qor_UserCode_File_Start(userCode_, "/a"), 0u) << lastError();
  EXPECT_EQ(Qor_UserCode_File_Start(userCode_, "/b"), 0u) << lastError();
  EXPECT_EQ(firmware().running(), (std::vector<std::string>{"/a", "/b"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(firmware().running(), std::vector<std::string>{"/a"}) << "/b ran its time";
  EXPECT_EQ(Qor_UserCode_File_Start(userCode_, "/missing"), emulator::kFileNotFoundCode);
  EXPECT_EQ(Qor_UserCode_File_Stop(userCode_, "/a"), 0u) << lastError();
  EXPECT_TRUE(firmware().running().empty());

  EXPECT_EQ(Qor_UserCode_File_AutoPlay_Enable(userCode_, 2, "/a"), kUnknownFlag);
  EXPECT_EQ(Qor_UserCode_File_AutoPlay_Enable(userCode_, 1, "/a"), 0u) << lastError();
  EXPECT_EQ(firmware().autoStart(), "/a");
  EXPECT_EQ(Qor_UserCode_File_AutoPlay_Disable(userCode_), 0u) << lastError();
  EXPECT_FALSE(firmware().autoStart());

  EXPECT_EQ(Qor_UserCode_Debugger_Start(userCode_, 0x1234), 0u) << lastError();
  EXPECT_EQ(firmware().debuggerParameter(), 0x1234);
  EXPECT_EQ(Qor_UserCode_Debugger_Stop(userCode_), 0u) << lastError();
  EXPECT_FALSE(firmware().debuggerParameter());

  Qor_UserCode_File_Start(userCode_, "/a");
  firmware().refuseStopAll(0xE8);
  EXPECT_EQ(Qor_UserCode_File_StopAll(userCode_), 0xE8u);
  firmware().refuseStopAll(0);
  EXPECT_EQ(Qor_UserCode_File_StopAll(userCode_), 0u) << lastError();
  EXPECT_TRUE(firmware().running().empty());
  EXPECT_EQ(Qor_UserCode_File_Start(port_, "/a"), 0x20E0001u) << "a file-system port is no user-code port";
}

// What a running program writes reaches the host by request; a message too long for the buffer is reported lost.
TEST_F(UserCode, MessagesPassBothWays) {
  uint32_t out = 0;
  ASSERT_EQ(Qor_UserCode_MsgFifo_Fifo_CreateByName(userCode_, 0, "stdout", 512, &out), 0u) << lastError();
  ASSERT_EQ(Qor_UserCode_MsgFifo_Fifo_CreateById(userCode_, 1, 7), 0u) << lastError();
  EXPECT_EQ(Qor_UserCode_MsgFifo_Msg_Write(userCode_, 0, 7, 5, "hello"), 0u) << lastError();
  EXPECT_EQ(firmware().messagesFromHost(7), std::vector<Bytes>{Bytes({'h', 'e', 'l', 'l', 'o'})});
  EXPECT_EQ(Qor_UserCode_MsgFifo_Msg_Write(userCode_, 0, 7, 4084 - 15, Bytes(4084).data()), kInvalidParameter);
  EXPECT_TRUE(mentions(lastError(), "maximum data length = 4068 bytes")) << lastError();

  files().putFile(1, "/talker", {});
  files().setProgram("/talker", {0, std::chrono::milliseconds(10), Bytes(100, 'x')});
  ASSERT_EQ(Qor_UserCode_File_Start(userCode_, "/talker"), 0u) << lastError();
  uint32_t value = 0;
  EXPECT_EQ(Qor_UserCode_MsgFifo_Property_GetById(userCode_, out, 0, &value), 0u) << lastError();
  EXPECT_EQ(value, 1u) << "one message waits";
  EXPECT_EQ(Qor_UserCode_MsgFifo_Property_GetById(userCode_, out, 3, &value), kInvalidParameter);

  Bytes buffer(64, 0);
  uint32_t size = 64;
  uint32_t flags = 0xFF;
  EXPECT_EQ(Qor_UserCode_MsgFifo_Msg_Read(userCode_, 0, out, &flags, &size, buffer.data()), kDataLost);
  EXPECT_TRUE(mentions(lastError(), "response buffer (64 bytes) < response data (100 bytes)")) << lastError();
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(flags & 1u, 0u);
  EXPECT_EQ(buffer, Bytes(64, 'x'));

  firmware().programWrites(out, Bytes(3, 'y'), 3);
  size = 64;
  EXPECT_EQ(Qor_UserCode_MsgFifo_Msg_Read(userCode_, 0, out, &flags, &size, buffer.data()), 0u) << lastError();
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(flags, 3u);
  EXPECT_EQ(Qor_UserCode_MsgFifo_Fifo_Delete(userCode_, 0, 7), 0u) << lastError();
  EXPECT_FALSE(firmware().hasFifo(7));
}

// A message whose length runs past the answer is refused: no byte beyond what came is handed on.
TEST_F(UserCode, AMessageLongerThanItsAnswerIsRefused) {
  device_->expect(0x22, emulator::words({4, 9, 0})).answer(emulator::words({4, 9, 0, 50}, Bytes(10, 'z')));
  Bytes buffer(64, 0);
  uint32_t size = 64;
  uint32_t flags = 0;
  EXPECT_EQ(Qor_UserCode_MsgFifo_Msg_Read(userCode_, 0, 9, &flags, &size, buffer.data()), kInvalidParameter);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(buffer, Bytes(64, 0));
}

struct Received {
  static Inbox inbox;
  static void callback(uint32_t, uint32_t fifo, uint32_t flags, uint32_t length, const uint8_t* data) {
    inbox.put(std::to_string(fifo) + ":" + std::to_string(flags) + ":" + std::string(data, data + length));
  }
};
Inbox Received::inbox;

// Switching one FIFO's callback off leaves the other FIFO's callback working, and asynchronous communication that
// the application switched on stays on.
TEST_F(UserCode, CallbacksOfOneFifoOutliveTheOthers) {
  ASSERT_EQ(Qor_UserCode_MsgFifo_Fifo_CreateById(userCode_, 0, 1), 0u);
  ASSERT_EQ(Qor_UserCode_MsgFifo_Fifo_CreateById(userCode_, 0, 2), 0u);
  ASSERT_EQ(Qor_UserCode_MsgFifo_Msg_Read_Callback_Enable(userCode_, 1, Received::callback), 0u) << lastError();
  ASSERT_EQ(Qor_UserCode_MsgFifo_Msg_Read_Callback_Enable(userCode_, 2, Received::callback), 0u) << lastError();
  EXPECT_TRUE(Qor_AsyncCommunication_IsEnabled(userCode_));
  ASSERT_EQ(Qor_UserCode_MsgFifo_Msg_Read_Callback_Disable(userCode_, 1), 0u) << lastError();
  EXPECT_TRUE(Qor_AsyncCommunication_IsEnabled(userCode_));
  firmware().programWrites(2, Bytes({'o', 'k'}), 2);
  ASSERT_TRUE(Received::inbox.waitFor(1));
  EXPECT_EQ(Received::inbox.entries.front(), "2:2:ok");
  ASSERT_EQ(Qor_UserCode_MsgFifo_Msg_Read_Callback_Disable(userCode_, 2), 0u) << lastError();
  EXPECT_FALSE(Qor_AsyncCommunication_IsEnabled(userCode_)) << "switched off with the last callback it was on for";

  ASSERT_EQ(Qor_AsyncCommunication_Enable(userCode_, nullptr), 0u);
  ASSERT_EQ(Qor_UserCode_MsgFifo_Msg_Read_Callback_Enable(userCode_, 1, Received::callback), 0u) << lastError();
  ASSERT_EQ(Qor_UserCode_MsgFifo_Msg_Read_Callback_Disable(userCode_, 1), 0u) << lastError();
  EXPECT_TRUE(Qor_AsyncCommunication_IsEnabled(userCode_)) << "the application's switch is its own";
}

// On a port of parameter length 1012 a program's name may have 1007 characters; for the automatic start 1003.
class SmallUserCode : public UserCode {
 protected:
  SmallUserCode() : UserCode(kModelOf1012) {}
};

TEST_F(SmallUserCode, NamesStopAtTheRecord) {
  files().putFile(1, std::string(1007, 'p'), {});
  EXPECT_EQ(Qor_UserCode_File_Start(userCode_, std::string(1007, 'p').c_str()), 0u) << lastError();
  EXPECT_EQ(Qor_UserCode_File_Start(userCode_, std::string(1008, 'p').c_str()), kFileTooLong);
  EXPECT_EQ(Qor_UserCode_File_AutoPlay_Enable(userCode_, 1, std::string(1003, 'p').c_str()), 0u) << lastError();
  EXPECT_EQ(Qor_UserCode_File_AutoPlay_Enable(userCode_, 1, std::string(1004, 'p').c_str()), kFileTooLong);
}

// A device without a file-system controller.
class UserCodeAlone : public InterfaceFixture {
 protected:
  UserCodeAlone() : InterfaceFixture({kModelOf4084, {{kUserCodeFirmwareCode, 1}}}) {}
};

TEST_F(UserCodeAlone, FileFunctionsNameTheMissingController) {
  const uint32_t port = open(1);
  uint32_t count = 0;
  EXPECT_EQ(Qor_UserCode_File_GetNumberOfFiles(port, "/", &count), 0x20E0004u);
  EXPECT_TRUE(mentions(lastError(), "interface type '0x0c' is not present")) << lastError();
}

}  // namespace
}  // namespace qor::test
