// User code on the whole road: program files through the device's file-system controller, programs with scripted
// run times and output, the debugger, and message FIFOs read by request and by callback.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "file_operation_records.hpp"
#include "fs_road_support.hpp"
#include "qor_async.h"
#include "qor_test/child_process.hpp"
#include "qor_test/file_faults.hpp"
#include "qor_test/files.hpp"
#include "qor_test/inbox.hpp"
#include "qor_user_code.h"

namespace qor::test {
namespace {

using emulator::Bytes;

// Codes of the user-code library as the tests expect them, matching the UserCodeError numbers in
// their low byte: 3 unknown flag, 2 file error, 6 invalid parameter, and 7, the response-buffer
// code, named here data lost.
constexpr uint32_t kUnknownFlag = 0x20E0003;
constexpr uint32_t kFileTooLong = 0x20E0002;
constexpr uint32_t kInvalidParameter = 0x20E0006;
constexpr uint32_t kDataLost = 0x20E0007;

// True when part occurs anywhere in text; used to check the wording of the last error.
bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class UserCode : public FileSystemFixture {
 protected:
  // Defaults to the 4084 model; SmallUserCode passes the 1012 one to get a smaller parameter
  // length.
  explicit UserCode(uint32_t hostType = kModelOf4084) : FileSystemFixture(hostType) {}
  void SetUp() override {
    FileSystemFixture::SetUp();
    // Opened after the fixture's own setup, so userCode_ is a second port beside port_, which the
    // tests use as the file-system port.
    userCode_ = open(kUserCodeInterface);
  }
  // The emulated user-code firmware, through which tests script programs and inspect what ran.
  emulator::UserCodeFirmware& firmware() { return *services_.userCode; }

  uint32_t userCode_ = QOR_NO_PORT;
};

TEST_F(UserCode, ProgramFilesGoThroughTheFileSystemController) {
  // The host file is written first; Save copies it onto the device, where files() checks the
  // bytes.
  ASSERT_TRUE(writeFile("/tmp/program.bin", "#!program"));
  files().makeDirectory(1, "/progs");
  EXPECT_EQ(Qor_UserCode_File_Save(userCode_, "/tmp/program.bin", "/progs/run"), 0u) << lastError();
  EXPECT_EQ(files().file(1, "/progs/run"), Bytes({'#', '!', 'p', 'r', 'o', 'g', 'r', 'a', 'm'}));
  uint32_t count = 0;
  // Given without a leading slash, which fromRoot adds to make /progs.
  EXPECT_EQ(Qor_UserCode_File_GetNumberOfFiles(userCode_, "progs", &count), 0u) << "'progs' names '/progs'";
  EXPECT_EQ(count, 1u);
  char name[32];
  uint32_t size = sizeof name;
  uint32_t attributes = 0;
  Qor_FS_FileInfo_t info{};
  EXPECT_EQ(Qor_UserCode_File_GetFileInfoByNumber(userCode_, "/progs", 0, &attributes, &size, name, &info), 0u)
      << lastError();
  EXPECT_STREQ(name, "run");
  // An empty directory name lists the root, whose only directory is progs.
  EXPECT_EQ(Qor_UserCode_File_GetNumberOfDirectories(userCode_, "", &count), 0u) << lastError();
  EXPECT_EQ(count, 1u);
  size = sizeof name;
  EXPECT_EQ(Qor_UserCode_File_GetDirectoryNameByNumber(userCode_, "", 0, &size, name), 0u) << lastError();
  EXPECT_STREQ(name, "progs");
  EXPECT_EQ(Qor_UserCode_File_Read(userCode_, "/progs/run", "/tmp/back.bin"), 0u) << lastError();
  EXPECT_EQ(readFile("/tmp/back.bin"), "#!program");
  EXPECT_EQ(Qor_UserCode_File_Delete(userCode_, "/progs/run"), 0u) << lastError();
  EXPECT_FALSE(files().file(1, "/progs/run"));
  // A second delete of the same path fails with the device's file-not-found code, passed on
  // unchanged.
  EXPECT_EQ(Qor_UserCode_File_Delete(userCode_, "/progs/run"), emulator::kFileNotFoundCode);
}

// Program files pass the file system's rules for host files: only a regular file is sent, refused at once otherwise,
// a read-back that cannot be written whole (the disk fills after 64 KiB) leaves the old file as it was, and a file of
// two names is written in place.
TEST_F(UserCode, ProgramFilesAreTakenAndReplacedOnlyWhole) {
  // Every kind of host file that is not regular must be refused with 0x20C0004 and the 'is no
  // regular file' text, and /run must never appear on the device.
  const UntakeableFiles untakeable;
  for (const UntakeableFile& file : untakeable.all()) {
    SCOPED_TRACE(file.what);
    EXPECT_EQ(returnsAtAll(file.what, [&] { return Qor_UserCode_File_Save(userCode_, file.path.c_str(), "/run"); }),
              0x20C0004u);
    EXPECT_TRUE(mentions(lastError(), "is no regular file")) << lastError();
  }
  EXPECT_FALSE(files().file(1, "/run"));

  // 200000 bytes on the device, so the read-back runs past the 64 KiB limit set below.
  files().putFile(1, "/log", Bytes(200000, 'n'));
  const TemporaryDirectory directory;
  const std::string host = directory.file("log");
  ASSERT_TRUE(writeFile(host, "the old log"));
  {
    // The limit holds only inside this block; the later read writes the whole file.
    const FileSizeLimit fullDisk(64 * 1024);
    EXPECT_EQ(Qor_UserCode_File_Read(userCode_, "/log", host.c_str()), 0x20C000Au);
  }
  EXPECT_EQ(readFile(host), "the old log");
  // Only 'log' remains, so the failed read left no other file behind in the directory.
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"log"});

  const std::string second = directory.file("second");
  // A hard link gives the host file a second name; after a successful read that name shows the new
  // bytes, so the file was rewritten in place rather than replaced by a new one.
  ASSERT_EQ(::link(host.c_str(), second.c_str()), 0);
  ASSERT_EQ(Qor_UserCode_File_Read(userCode_, "/log", host.c_str()), 0u) << lastError();
  EXPECT_EQ(readFile(second), std::string(200000, 'n'));
}

TEST_F(UserCode, ProgramsStartStopAndStartByThemselves) {
  files().putFile(1, "/a", {});
  files().putFile(1, "/b", {});
  // /b is scripted to end after 50 ms; /a has no script and still runs at the next check.
  files().setProgram("/b", {0, std::chrono::milliseconds(50), {}});
  EXPECT_EQ(Qor_UserCode_File_Start(userCode_, "/a"), 0u) << lastError();
  EXPECT_EQ(Qor_UserCode_File_Start(userCode_, "/b"), 0u) << lastError();
  EXPECT_EQ(firmware().running(), (std::vector<std::string>{"/a", "/b"}));
  // 80 ms is past /b's 50 ms, and nothing has stopped /a yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(firmware().running(), std::vector<std::string>{"/a"}) << "/b ran its time";
  EXPECT_EQ(Qor_UserCode_File_Start(userCode_, "/missing"), emulator::kFileNotFoundCode);
  EXPECT_EQ(Qor_UserCode_File_Stop(userCode_, "/a"), 0u) << lastError();
  EXPECT_TRUE(firmware().running().empty());

  // Flags 2 is above 1 and refused with the unknown-flag code.
  EXPECT_EQ(Qor_UserCode_File_AutoPlay_Enable(userCode_, 2, "/a"), kUnknownFlag);
  EXPECT_EQ(Qor_UserCode_File_AutoPlay_Enable(userCode_, 1, "/a"), 0u) << lastError();
  // With flags 1 the firmware records /a as its automatic start; Disable then clears it.
  EXPECT_EQ(firmware().autoStart(), "/a");
  EXPECT_EQ(Qor_UserCode_File_AutoPlay_Disable(userCode_), 0u) << lastError();
  EXPECT_FALSE(firmware().autoStart());

  EXPECT_EQ(Qor_UserCode_Debugger_Start(userCode_, 0x1234), 0u) << lastError();
  // The 16-bit parameter reaches the firmware as given.
  EXPECT_EQ(firmware().debuggerParameter(), 0x1234);
  EXPECT_EQ(Qor_UserCode_Debugger_Stop(userCode_), 0u) << lastError();
  EXPECT_FALSE(firmware().debuggerParameter());

  Qor_UserCode_File_Start(userCode_, "/a");
  // The firmware refuses stop-all with 0xE8, and that code reaches the caller as it is; 0 restores
  // normal answers.
  firmware().refuseStopAll(0xE8);
  EXPECT_EQ(Qor_UserCode_File_StopAll(userCode_), 0xE8u);
  firmware().refuseStopAll(0);
  EXPECT_EQ(Qor_UserCode_File_StopAll(userCode_), 0u) << lastError();
  EXPECT_TRUE(firmware().running().empty());
  // port_ is the file-system port, so checkUserCode refuses it with wrong interface type,
  // 0x20E0001.
  EXPECT_EQ(Qor_UserCode_File_Start(port_, "/a"), 0x20E0001u) << "a file-system port is no user-code port";
}

// What a running program writes reaches the host by request; a message too long for the buffer is reported lost.
TEST_F(UserCode, MessagesPassBothWays) {
  uint32_t out = 0;
  ASSERT_EQ(Qor_UserCode_MsgFifo_Fifo_CreateByName(userCode_, 0, "stdout", 512, &out), 0u) << lastError();
  ASSERT_EQ(Qor_UserCode_MsgFifo_Fifo_CreateById(userCode_, 1, 7), 0u) << lastError();
  EXPECT_EQ(Qor_UserCode_MsgFifo_Msg_Write(userCode_, 0, 7, 5, "hello"), 0u) << lastError();
  EXPECT_EQ(firmware().messagesFromHost(7), std::vector<Bytes>{Bytes({'h', 'e', 'l', 'l', 'o'})});
  // 4084 - 15 = 4069 bytes, one more than the 4068 that the error text names as the maximum on
  // this model.
  EXPECT_EQ(Qor_UserCode_MsgFifo_Msg_Write(userCode_, 0, 7, 4084 - 15, Bytes(4084).data()), kInvalidParameter);
  EXPECT_TRUE(mentions(lastError(), "maximum data length = 4068 bytes")) << lastError();

  files().putFile(1, "/talker", {});
  // /talker is scripted to write 100 'x' bytes, so one message waits in out.
  files().setProgram("/talker", {0, std::chrono::milliseconds(10), Bytes(100, 'x')});
  ASSERT_EQ(Qor_UserCode_File_Start(userCode_, "/talker"), 0u) << lastError();
  uint32_t value = 0;
  EXPECT_EQ(Qor_UserCode_MsgFifo_Property_GetById(userCode_, out, 0, &value), 0u) << lastError();
  EXPECT_EQ(value, 1u) << "one message waits";
  // Property 3 is refused with invalid parameter.
  EXPECT_EQ(Qor_UserCode_MsgFifo_Property_GetById(userCode_, out, 3, &value), kInvalidParameter);

  Bytes buffer(64, 0);
  uint32_t size = 64;
  // flags starts at 0xFF so the test can see the read clear bit 0.
  uint32_t flags = 0xFF;
  // 100 bytes into a 64-byte buffer: the call fails with the data-lost code, writes the first 64
  // bytes, reports size 0 and leaves flag bit 0 clear.
  EXPECT_EQ(Qor_UserCode_MsgFifo_Msg_Read(userCode_, 0, out, &flags, &size, buffer.data()), kDataLost);
  EXPECT_TRUE(mentions(lastError(), "response buffer (64 bytes) < response data (100 bytes)")) << lastError();
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(flags & 1u, 0u);
  EXPECT_EQ(buffer, Bytes(64, 'x'));

  // A 3-byte message fits, giving size 3 and flags 3.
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
  // The answer's fourth word is 50 while only ten 'z' bytes follow it, a length that runs past the
  // answer's end.
  device_->expect(0x22, emulator::words({4, 9, 0})).answer(emulator::words({4, 9, 0, 50}, Bytes(10, 'z')));
  Bytes buffer(64, 0);
  uint32_t size = 64;
  uint32_t flags = 0;
  EXPECT_EQ(Qor_UserCode_MsgFifo_Msg_Read(userCode_, 0, 9, &flags, &size, buffer.data()), kInvalidParameter);
  // Size 0 and an untouched buffer show that not even the 10 bytes that did come were copied.
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(buffer, Bytes(64, 0));
}

struct Received {
  // Static, so the plain function callback, which carries no object, can reach it.
  static Inbox inbox;
  static void callback(uint32_t, uint32_t fifo, uint32_t flags, uint32_t length, const uint8_t* data) {
    // Each message becomes 'fifo:flags:data', for example '2:2:ok' for the two bytes 'ok' written
    // to FIFO 2 below.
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
  // Enabling a FIFO callback switches asynchronous communication on for the port.
  EXPECT_TRUE(Qor_AsyncCommunication_IsEnabled(userCode_));
  ASSERT_EQ(Qor_UserCode_MsgFifo_Msg_Read_Callback_Disable(userCode_, 1), 0u) << lastError();
  // Still on, since FIFO 2's callback still needs it.
  EXPECT_TRUE(Qor_AsyncCommunication_IsEnabled(userCode_));
  firmware().programWrites(2, Bytes({'o', 'k'}), 2);
  ASSERT_TRUE(Received::inbox.waitFor(1));
  EXPECT_EQ(Received::inbox.entries.front(), "2:2:ok");
  ASSERT_EQ(Qor_UserCode_MsgFifo_Msg_Read_Callback_Disable(userCode_, 2), 0u) << lastError();
  EXPECT_FALSE(Qor_AsyncCommunication_IsEnabled(userCode_)) << "switched off with the last callback it was on for";

  // Here the application switches it on itself, so disabling a callback afterwards must leave it
  // on.
  ASSERT_EQ(Qor_AsyncCommunication_Enable(userCode_, nullptr), 0u);
  ASSERT_EQ(Qor_UserCode_MsgFifo_Msg_Read_Callback_Enable(userCode_, 1, Received::callback), 0u) << lastError();
  ASSERT_EQ(Qor_UserCode_MsgFifo_Msg_Read_Callback_Disable(userCode_, 1), 0u) << lastError();
  EXPECT_TRUE(Qor_AsyncCommunication_IsEnabled(userCode_)) << "the application's switch is its own";
}

// Switches FIFO callbacks of one port as two threads of an application may: one switches the callback of FIFO main
// on and off, rounds times; the other meanwhile creates FIFOs, switches their callbacks on and off and deletes them.
// Every call that fails is told to failed.
using FailedCall = std::function<void(const char* call, uint32_t code)>;
void switchFromTwoThreads(uint32_t port, uint32_t main, int rounds, const FailedCall& failed) {
  // Only nonzero codes are reported.
  const auto check = [&](const char* call, uint32_t code) {
    if (code != 0) failed(call, code);
  };
  std::atomic<bool> done{false};
  std::thread churner([&] {
    // The churner starts at id 1000 and takes a new id every round, so it reuses no id while it
    // runs.
    for (uint32_t fifo = 1000; !done; ++fifo) {
      check("create", Qor_UserCode_MsgFifo_Fifo_CreateById(port, 0, fifo));
      check("enable", Qor_UserCode_MsgFifo_Msg_Read_Callback_Enable(port, fifo, Received::callback));
      check("disable", Qor_UserCode_MsgFifo_Msg_Read_Callback_Disable(port, fifo));
      check("delete", Qor_UserCode_MsgFifo_Fifo_Delete(port, 0, fifo));
    }
  });
  // The main thread's rounds set how long the churner runs: it stops at its next check of done
  // after the last round.
  for (int round = 0; round < rounds; ++round) {
    check("enable main", Qor_UserCode_MsgFifo_Msg_Read_Callback_Enable(port, main, Received::callback));
    check("disable main", Qor_UserCode_MsgFifo_Msg_Read_Callback_Disable(port, main));
  }
  done = true;
  // Joined before returning, since the churner holds references to this function's locals.
  churner.join();
}

// Every switch succeeds, asynchronous communication ends off, the callbacks still work afterwards, and the daemon
// is still there.
TEST_F(UserCode, CallbacksSwitchedFromTwoThreadsOfOnePortEachTakeTheirTurn) {
  uint32_t main = 0;
  ASSERT_EQ(Qor_UserCode_MsgFifo_Fifo_CreateByName(userCode_, 0, "main", 512, &main), 0u) << lastError();
  std::mutex failuresLock;
  std::vector<std::string> failures;
  // 300 rounds; failures may arrive from both threads at once, hence the lock.
  switchFromTwoThreads(userCode_, main, 300, [&](const char* call, uint32_t code) {
    std::lock_guard lock(failuresLock);
    failures.push_back(std::string(call) + " " + std::to_string(code) + ": " + lastError());
  });
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
  // Every enable was paired with a disable, so asynchronous communication must end off.
  EXPECT_FALSE(Qor_AsyncCommunication_IsEnabled(userCode_));

  // The inbox is static and shared with earlier tests, so it is emptied before this test counts on
  // it.
  Received::inbox.entries.clear();
  ASSERT_EQ(Qor_UserCode_MsgFifo_Msg_Read_Callback_Enable(userCode_, main, Received::callback), 0u) << lastError();
  firmware().programWrites(main, Bytes({'o', 'k'}), 2);
  ASSERT_TRUE(Received::inbox.waitFor(1));
  EXPECT_EQ(Received::inbox.entries.front(), std::to_string(main) + ":2:ok");
  EXPECT_EQ(Qor_UserCode_MsgFifo_Msg_Read_Callback_Disable(userCode_, main), 0u) << lastError();
  EXPECT_TRUE(daemon_->running());
}

// The device with both controllers and no port open: clients of their own come and go.
class UserCodeClients : public InterfaceFixture {
 protected:
  // Unlike UserCode, no port is opened in setup; each client opens its own.
  UserCodeClients() : InterfaceFixture(deviceServicesModel(kModelOf4084)) {}
  void SetUp() override {
    InterfaceFixture::SetUp();
    // Attaches both the file-system and the user-code controllers to the emulated device.
    services_ = emulator::attachDeviceServices(*device_, kFileSystemInterface, kUserCodeInterface);
  }
  emulator::DeviceServices services_;
};

// A client killed while two of its threads switch FIFO callbacks, at several points of that, leaves the daemon
// serving the next client.
TEST_F(UserCodeClients, TheDaemonServesOnAfterAClientDiedSwitchingCallbacks) {
  using std::chrono::milliseconds;
  // The client is killed at three points of its switching: after 50, 200 and 500 ms.
  for (const milliseconds switching : {milliseconds(50), milliseconds(200), milliseconds(500)}) {
    ChildProcess client([] {
      const Qor_InterfaceInfo_t info =
          ethernetDescriptor(kDeviceAddress, kDevicePort, kUserCodeInterface, kModelOf4084);
      uint32_t port = QOR_NO_PORT;
      uint32_t main = 0;
      // Exit codes 1 and 2 tell which step failed in the child.
      if (Qor_OpenInterface(&info, &port) != 0) return 1;
      if (Qor_UserCode_MsgFifo_Fifo_CreateByName(port, 0, "main", 512, &main) != 0) return 2;
      // Rounds without end, so the child stops only when killed.
      switchFromTwoThreads(port, main, std::numeric_limits<int>::max(), [](const char*, uint32_t) {});
      return 0;
    });
    // A wait that returns true here would mean the child ended before the kill.
    EXPECT_FALSE(client.wait(switching)) << "the client ended by itself";
    client.kill(SIGKILL);
    // Up to 10 s for the killed child to be reaped.
    ASSERT_TRUE(client.wait(std::chrono::seconds(10)));
    ASSERT_TRUE(daemon_->running()) << "killed after " << switching.count() << " ms";
  }
  // After all three kills a fresh client port must still be served.
  const uint32_t port = open(kUserCodeInterface);
  EXPECT_EQ(Qor_UserCode_MsgFifo_Fifo_CreateById(port, 0, 5), 0u) << lastError();
}

// A transfer whose device the daemon loses while the transfer waits for an answer (the answer breaks off inside its
// body, and the daemon disconnects the device's ports) ends at once with 0x100000A, not after its long time-out.
TEST_F(UserCode, TransfersWaitingWhenTheDaemonLosesTheDeviceEndAtOnce) {
  using emulator::FileSystemFirmware;
  using emulator::ReceivedFrame;
  using emulator::Reply;
  // Far above the one second the test allows, so a call that waited for its time-out would fail
  // the timing check.
  constexpr uint32_t kLongTimeoutMs = 60000;
  ASSERT_TRUE(writeFile("/tmp/host.bin", std::string(64 * 1024, 'h')));
  struct Case {
    const char* what;
    uint32_t subFunction;  // of the file operation whose answer breaks off
    std::function<uint32_t(uint32_t fs, uint32_t userCode)> call;
  };
  const Case cases[] = {
      {"a file read", file_operation::kRead,
       [](uint32_t fs, uint32_t) {
         return Qor_FS_File_Read(fs, 0, 0, "/device.bin", "/tmp/back.bin", kLongTimeoutMs);
       }},
      {"a file save", file_operation::kWrite,
       [](uint32_t fs, uint32_t) { return Qor_FS_File_Save(fs, 0, 0, "/tmp/host.bin", "/saved.bin", kLongTimeoutMs); }},
      {"a program read", file_operation::kRead,
       [](uint32_t, uint32_t userCode) { return Qor_UserCode_File_Read(userCode, "/device.bin", "/tmp/back.bin"); }},
      {"a program save", file_operation::kWrite,
       [](uint32_t, uint32_t userCode) { return Qor_UserCode_File_Save(userCode, "/tmp/host.bin", "/saved.bin"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The device file is put in place afresh for each case.
    files().putFile(1, "/device.bin", Bytes(64 * 1024, 'd'));
    files().alter(c.subFunction, [](const ReceivedFrame& request, Bytes answer) {
      // The answer is cut to its first 13 bytes, sent after 200 ms, and then the connection is
      // cut, so the daemon loses the device in the middle of the answer.
      const Bytes brokenOff = emulator::firstBytes(request.response(answer), 13);
      return Reply().wait(std::chrono::milliseconds(200)).send(brokenOff).cut();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.call(port_, userCode_), QOR_ERR_SERVER_DEVICE_NOT_CONNECTED) << lastError();
    // Under 1 s, while the file-system calls here could wait up to 60 s and the user-code calls up
    // to 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Removes the alteration so the next case starts with normal answers.
    files().alter(c.subFunction, {});
    // The daemon disconnected both ports along with the device, so both are closed and opened
    // anew.
    Qor_CloseInterface(port_);
    Qor_CloseInterface(userCode_);
    port_ = open(kFileSystemInterface);
    userCode_ = open(kUserCodeInterface);
  }
}

// On a port of parameter length 1012 a program's name may have 1007 characters; for the automatic start 1003.
class SmallUserCode : public UserCode {
 protected:
  // The 1012 model, with a port parameter length of 1012 bytes.
  SmallUserCode() : UserCode(kModelOf1012) {}
};

TEST_F(SmallUserCode, NamesStopAtTheRecord) {
  files().putFile(1, std::string(1007, 'p'), {});
  // 1007 characters plus NUL make 1008 bytes, exactly what is left after the 4-byte sub-function
  // word; 1008 characters are one too many.
  EXPECT_EQ(Qor_UserCode_File_Start(userCode_, std::string(1007, 'p').c_str()), 0u) << lastError();
  EXPECT_EQ(Qor_UserCode_File_Start(userCode_, std::string(1008, 'p').c_str()), kFileTooLong);
  // With the 4-byte flag word as well only 1004 bytes are left: 1003 characters fit, 1004 do not.
  EXPECT_EQ(Qor_UserCode_File_AutoPlay_Enable(userCode_, 1, std::string(1003, 'p').c_str()), 0u) << lastError();
  EXPECT_EQ(Qor_UserCode_File_AutoPlay_Enable(userCode_, 1, std::string(1004, 'p').c_str()), kFileTooLong);
}

// A device without a file-system controller.
class UserCodeAlone : public InterfaceFixture {
 protected:
  // Only the user-code firmware is present, so the search in onFileSystem finds no file-system
  // interface.
  UserCodeAlone() : InterfaceFixture({kModelOf4084, {{kUserCodeFirmwareCode, 1}}}) {}
};

TEST_F(UserCodeAlone, FileFunctionsNameTheMissingController) {
  const uint32_t port = open(1);
  uint32_t count = 0;
  // The configuration-error code, 0x20E0004, with the file-system type printed in the message.
  EXPECT_EQ(Qor_UserCode_File_GetNumberOfFiles(port, "/", &count), 0x20E0004u);
  EXPECT_TRUE(mentions(lastError(), "interface type '0x0c' is not present")) << lastError();
}

}  // namespace
}  // namespace qor::test
