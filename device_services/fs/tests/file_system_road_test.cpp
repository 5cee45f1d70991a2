// The file-system functions on the whole road: operations on the device, listings, programs, the checks before
// anything is sent, and a firmware that lies in its answers or loses files, space and programs on the way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "file_operation_records.hpp"
#include "fs_road_support.hpp"
#include "qor_test/file_faults.hpp"
#include "qor_test/files.hpp"

namespace qor::test {
namespace {

using emulator::Bytes;
using emulator::ReceivedFrame;
using emulator::Reply;

constexpr uint32_t kFsInvalidParameter = 0x20C0002;
constexpr uint32_t kFsInvalidResponse = 0x20C0003;
constexpr uint32_t kFsOperationError = 0x20C0004;
constexpr uint32_t kFsBufferTooSmall = 0x20C0006;
constexpr uint32_t kFsWritingFile = 0x20C000A;

using FileSystem = FileSystemFixture;

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A state answer with one field changed.
emulator::FileSystemFirmware::Alteration changeState(size_t offset, uint32_t value) {
  return [offset, value](const ReceivedFrame& frame, Bytes data) -> Reply {
    if (data.size() >= offset + 4) std::memcpy(data.data() + offset, &value, 4);
    return frame.response(data);
  };
}

TEST_F(FileSystem, OperationsChangeTheTreeAndListingsShowIt) {
  files().putFile(1, "/progs/a.bin", Bytes(10, 1), 1111);
  files().putFile(1, "/progs/b.bin", Bytes(20, 2), 2222);
  files().makeDirectory(1, "/progs/lib");
  EXPECT_EQ(Qor_FS_Directory_Create(port_, 0, 0, "/progs/new", kTimeout), 0u) << lastError();
  EXPECT_TRUE(files().hasDirectory(1, "/progs/new"));
  EXPECT_EQ(Qor_FS_File_Copy(port_, 0, 0, "/progs/a.bin", "/progs/new/c.bin", kTimeout), 0u) << lastError();
  EXPECT_EQ(Qor_FS_Rename(port_, 0, 0, "/progs/b.bin", "/progs/d.bin", kTimeout), 0u) << lastError();
  EXPECT_EQ(Qor_FS_File_Move(port_, 0, 0, "/progs/d.bin", "/progs/lib/d.bin", kTimeout), 0u) << lastError();
  EXPECT_EQ(files().file(1, "/progs/new/c.bin"), Bytes(10, 1));
  EXPECT_EQ(files().file(1, "/progs/lib/d.bin"), Bytes(20, 2));
  EXPECT_FALSE(files().file(1, "/progs/b.bin"));

  uint32_t count = 0;
  EXPECT_EQ(Qor_FS_File_GetNumberOfFiles(port_, 0, 0, "/progs", &count), 0u) << lastError();
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(Qor_FS_Directory_GetNumberOfDirectories(port_, 0, 0, "/progs", &count), 0u) << lastError();
  EXPECT_EQ(count, 2u);
  char name[64];
  uint32_t size = sizeof name;
  EXPECT_EQ(Qor_FS_Directory_GetNameByNumber(port_, 0, 0, "/progs", 1, &size, name), 0u) << lastError();
  EXPECT_STREQ(name, "new");
  EXPECT_EQ(size, 3u);

  // The firmware ends the name with a newline; the information query names "<directory>/<name>" once.
  for (const char* directory : {"/progs", "/progs/"}) {
    uint32_t attributes = 0;
    Qor_FS_FileInfo_t info{};
    size = sizeof name;
    EXPECT_EQ(Qor_FS_File_GetInfoByNumber(port_, 0, 0, directory, 0, &attributes, &size, name, &info), 0u)
        << lastError();
    EXPECT_STREQ(name, "a.bin");
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(attributes, 0x20u);
    uint32_t fileSize = 0, stamp = 0;
    std::memcpy(&fileSize, info.bytes, 4);
    std::memcpy(&stamp, info.bytes + 4, 4);
    EXPECT_EQ(fileSize, 10u);
    EXPECT_EQ(stamp, 1111u);
  }
  const auto request = device_->recorder().waitForCommand(0x21, std::chrono::milliseconds(100), 6);
  ASSERT_TRUE(request);
  const auto parameters = request->parameters();
  EXPECT_EQ(std::string(parameters.begin() + 4, parameters.end() - 1), "/progs/a.bin");

  EXPECT_EQ(Qor_FS_File_Delete(port_, 0, 0, "/progs/a.bin", kTimeout), 0u) << lastError();
  EXPECT_EQ(Qor_FS_FileOperation_DeleteFile(port_, "gone", kTimeout), emulator::kFileNotFoundCode);
  EXPECT_EQ(Qor_FS_Directory_Delete(port_, 0, 0, "/progs/lib", kTimeout), emulator::kDirectoryNotEmptyCode);
  EXPECT_EQ(files().openOperations(), 0u);
}

TEST_F(FileSystem, ChecksComeBeforeAnyCommand) {
  const uint32_t userCodePort = open(kUserCodeInterface);
  uint32_t count = 0;
  struct Case {
    const char* what;
    uint32_t code;
    uint32_t result;
  };
  const Case cases[] = {
      {"flags 1", 0x20C0001, Qor_FS_File_Delete(port_, 1, 0, "/x", kTimeout)},
      {"root type 2", kFsInvalidParameter, Qor_FS_File_Delete(port_, 0, 2, "/x", kTimeout)},
      {"firmware root 3", kFsInvalidParameter, Qor_FS_InternalCmds_File_Delete(port_, 0, 3, "/x", kTimeout)},
      {"a user-code port", 0x20C0005, Qor_FS_File_GetNumberOfFiles(userCodePort, 0, 0, "/", &count)},
      {"a handle not open", QOR_ERR_API_INVALID_PORT_HANDLE, Qor_FS_File_Delete(77, 0, 0, "/x", kTimeout)},
      {"no path", kFsInvalidParameter, Qor_FS_File_Delete(port_, 0, 0, nullptr, kTimeout)},
      {"an empty directory", kFsInvalidParameter,
       Qor_FS_InternalCmds_File_GetInfoByNumber(port_, 0, 0, "", 0, &count, &count, nullptr, nullptr)},
      {"operation type 9", kFsInvalidParameter, Qor_FS_Internal_FileOperation_Start(port_, 9, 0, 0, "/x", &count)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.code) << c.what;
  const std::vector<ReceivedFrame> frames = device_->recorder().frames();
  EXPECT_EQ(
      std::count_if(frames.begin(), frames.end(),
                    [](const ReceivedFrame& frame) { return frame.command() == 0x20 || frame.command() == 0x21; }),
      0);
}

// On a port of parameter length 1012 a name field may hold 992 bytes: two paths of 495 characters, not 496.
class SmallModel : public FileSystemFixture {
 protected:
  SmallModel() : FileSystemFixture(kModelOf1012) {}
};

TEST_F(SmallModel, NameFieldsStopAtTheParameterLength) {
  files().putFile(1, std::string(495, 'a'), {});
  EXPECT_EQ(Qor_FS_Rename(port_, 0, 0, std::string(495, 'a').c_str(), std::string(495, 'b').c_str(), kTimeout), 0u)
      << lastError();
  EXPECT_EQ(Qor_FS_Rename(port_, 0, 0, std::string(496, 'b').c_str(), std::string(495, 'c').c_str(), kTimeout),
            kFsInvalidParameter);
  EXPECT_TRUE(mentions(lastError(), "maximum file name size = 992 bytes")) << lastError();
}

TEST_F(FileSystem, ABufferOneByteShortIsRefusedBeforeAnyData) {
  files().putFile(1, "/f", Bytes(100, 9));
  Bytes buffer(100);
  uint32_t size = 100;
  EXPECT_EQ(Qor_FS_InternalCmds_File_ReadData(port_, 0, 1, "/f", &size, buffer.data(), kTimeout), 0u) << lastError();
  size = 99;
  EXPECT_EQ(Qor_FS_InternalCmds_File_ReadData(port_, 0, 1, "/f", &size, buffer.data(), kTimeout), kFsBufferTooSmall);
  EXPECT_TRUE(mentions(lastError(), "file data (100 bytes) > buffer size (99 bytes)")) << lastError();
  EXPECT_EQ(files().requests(file_operation::kRead), 1u) << "only the first call read data";
}

// The read loop trusts neither the device's counts nor its answers: whatever they claim, no byte lands outside the
// caller's buffer, no stale byte is taken for data, and a transfer that stops moving ends.
TEST_F(FileSystem, AReadThatTheDeviceMiscountsFailsWithoutTouchingForeignBytes) {
  files().putFile(1, "/f", Bytes(3000, 5));
  struct Case {
    const char* what;
    uint32_t subFunction;
    emulator::FileSystemFirmware::Alteration alteration;
    uint32_t code;
    bool stalled = false;
  };
  const Case cases[] = {
      {"transferred count inflated past the data", file_operation::kState,
       [](const ReceivedFrame& frame, Bytes data) -> Reply {
         uint32_t transferred = 0;
         std::memcpy(&transferred, data.data() + 24, 4);
         if (transferred != 0) transferred += 100;
         std::memcpy(data.data() + 24, &transferred, 4);
         return frame.response(data);
       },
       kFsInvalidResponse},
      {"file size grown past the buffer", file_operation::kState, changeState(20, 1u << 30), kFsBufferTooSmall},
      {"read answer cut short", file_operation::kRead,
       [](const ReceivedFrame& frame, Bytes data) -> Reply {
         data.resize(data.size() - 10);
         return frame.response(data);
       },
       kFsInvalidResponse},
      {"no data and no progress", file_operation::kState, {}, kFsOperationError, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files().alter(c.subFunction, c.alteration);
    files().stallReads(c.stalled);
    Bytes buffer(3000 + 64, 0xEE);
    uint32_t size = 3000;
    EXPECT_EQ(Qor_FS_Internal_FileOperation_ReadData(port_, 1, "/f", 200, &size, buffer.data()), c.code) << lastError();
    EXPECT_EQ(Bytes(buffer.begin() + 3000, buffer.end()), Bytes(64, 0xEE));
    EXPECT_EQ(files().openOperations(), 0u) << "stopped";
    files().alter(c.subFunction, {});
    files().stallReads(false);
  }
}

// A read answer carries the bytes by which the transferred count grew from its start; what stands behind them is not
// the file's, and only an answer shorter than the increment is refused.
TEST_F(FileSystem, AReadAnswerLongerThanItsIncrementGivesTheIncrement) {
  Bytes data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  files().putFile(1, "/f", data);
  files().alter(file_operation::kRead, [](const ReceivedFrame& frame, Bytes answer) -> Reply {
    answer.insert(answer.end(), 16, 0xAB);
    return frame.response(answer);
  });
  Bytes buffer(3000 + 64, 0xEE);
  uint32_t size = 3000;
  EXPECT_EQ(Qor_FS_Internal_FileOperation_ReadData(port_, 1, "/f", kTimeout, &size, buffer.data()), 0u) << lastError();
  EXPECT_EQ(size, 3000u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3000), data);
  EXPECT_EQ(Bytes(buffer.begin() + 3000, buffer.end()), Bytes(64, 0xEE));
  EXPECT_EQ(files().openOperations(), 0u);
}

TEST_F(FileSystem, DeviceFailuresComeWithTheDevicesCodeAndText) {
  device_->setErrorText(emulator::kFileLockedCode, "file is locked");
  files().putFile(1, "/locked", Bytes(10));
  files().lock(1, "/locked");
  Bytes buffer(10);
  uint32_t size = 10;
  EXPECT_EQ(Qor_FS_InternalCmds_File_ReadData(port_, 0, 1, "/locked", &size, buffer.data(), kTimeout),
            emulator::kFileLockedCode);
  EXPECT_TRUE(mentions(lastError(), "file is locked")) << lastError();

  // A file that disappears while it is read.
  files().putFile(1, "/vanishing", Bytes(5000, 1));
  files().vanishDuringRead(1, "/vanishing", 2000);
  Bytes big(5000);
  size = 5000;
  EXPECT_EQ(Qor_FS_InternalCmds_File_ReadData(port_, 0, 1, "/vanishing", &size, big.data(), kTimeout),
            emulator::kFileNotFoundCode);

  // The device ends an operation while the library waits for it to take data: at once, not after the time-out.
  files().alter(file_operation::kState, changeState(28, 0x0000u));  // type 0, state 0
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Qor_FS_InternalCmds_WriteData(port_, 0, 1, "/w", 5000, 4, "abcd"), kFsOperationError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(mentions(lastError(), "file operation state '0x02' not entered")) << lastError();
  EXPECT_EQ(files().openOperations(), 0u);
}

// A write that runs out of space half-way is a failure that says how far it got, never a success.
TEST_F(FileSystem, AWriteThatRunsOutOfSpaceSaysHowFarItGot) {
  files().setCapacity(10000);
  files().putFile(1, "/old", Bytes(100, 1));
  const Bytes data(20000, 7);
  EXPECT_EQ(Qor_FS_InternalCmds_WriteData(port_, 0, 1, "/old", kTimeout, 20000, data.data()), emulator::kNoSpaceCode);
  EXPECT_TRUE(mentions(lastError(), "file data written up to byte 8152 of 20000")) << lastError();
  EXPECT_EQ(files().file(1, "/old"), Bytes(100, 1)) << "the old file stands";
  EXPECT_EQ(files().openOperations(), 0u);
}

TEST_F(FileSystem, ProgramsReportTheirExitAndSignalsAreFailures) {
  files().putFile(1, "/p", {});
  files().putFile(0, "/p", {});
  struct Case {
    uint32_t waitStatus;
    uint32_t code;
    uint32_t exitCode;
    const char* text;
  };
  const Case cases[] = {
      {0x0300, 0, 3, ""},
      {0x000B, kFsOperationError, 0x000B, "the function terminated because signal '11' was received"},
      {0x137F, kFsOperationError, 0x137F, "the function stopped because signal '19' was received"},
  };
  for (const Case& c : cases) {
    files().setProgram("/p", {c.waitStatus, std::chrono::milliseconds(20), {}});
    uint32_t exitCode = 0xFFFF;
    EXPECT_EQ(Qor_FS_InternalCmds_File_Execute(port_, 0, 1, "/p", kTimeout, 3, "in!", &exitCode), c.code)
        << lastError();
    EXPECT_EQ(exitCode, c.exitCode);
    if (c.code != 0) {
      EXPECT_TRUE(mentions(lastError(), c.text)) << lastError();
    }
  }
  EXPECT_EQ(files().lastInput("/p"), Bytes({'i', 'n', '!'}));
  files().setProgram("/p", {0x0200, std::chrono::milliseconds(0), {}});
  uint32_t status = 0;
  EXPECT_EQ(Qor_FS_FileOperation_ExecuteFile(port_, "/p", kTimeout, 0, nullptr, &status), 0u) << lastError();
  EXPECT_EQ(status, 0x0200u) << "the deprecated call hands on the raw word";
}

TEST_F(FileSystem, ListingAnswersThatEndTooSoonAreRefused) {
  files().makeDirectory(1, "/d/sub");
  files().putFile(1, "/d/f", {});
  char name[32];
  uint32_t size = sizeof name;
  files().alter(
      file_operation::kDirectoryName,
      [](const ReceivedFrame& frame, Bytes data) -> Reply {
        data.pop_back();  // no NUL
        return frame.response(data);
      },
      true);
  EXPECT_EQ(Qor_FS_Directory_GetNameByNumber(port_, 0, 0, "/d", 0, &size, name), kFsInvalidResponse);
  files().alter(
      file_operation::kDirectoryName,
      [](const ReceivedFrame& frame, Bytes data) -> Reply {
        data.resize(2);
        return frame.response(data);
      },
      true);
  size = sizeof name;
  EXPECT_EQ(Qor_FS_Directory_GetNameByNumber(port_, 0, 0, "/d", 0, &size, name), kFsInvalidResponse);
  files().alter(
      file_operation::kFileName,
      [](const ReceivedFrame& frame, Bytes data) -> Reply {
        data.resize(2);
        return frame.response(data);
      },
      true);
  uint32_t attributes = 0;
  size = sizeof name;
  Qor_FS_FileInfo_t info{};
  EXPECT_EQ(Qor_FS_File_GetInfoByNumber(port_, 0, 0, "/d", 0, &attributes, &size, name, &info), kFsInvalidResponse);
}

// A host file whose stream fails only as it closes is not written: /dev/full takes the bytes into the stream's buffer
// and refuses them when they are flushed.
TEST_F(FileSystem, AHostFileThatCannotBeWrittenWholeIsAFailure) {
  files().putFile(1, "/f", Bytes(100, 3));
  EXPECT_EQ(Qor_FS_File_Read(port_, 0, 0, "/f", "/dev/full", kTimeout), kFsWritingFile);
  EXPECT_TRUE(mentions(lastError(), "error writing file content")) << lastError();
  EXPECT_EQ(Qor_FS_File_Read(port_, 0, 0, "/f", "/no/such/directory/f", kTimeout), kFsWritingFile);
  EXPECT_EQ(Qor_FS_File_Save(port_, 0, 0, "/no/such/file", "/g", kTimeout), 0x20C0009u);
  EXPECT_FALSE(files().file(1, "/g")) << "the device is untouched";
}

// Only a regular host file is sent, and that is known at once: a FIFO would keep the call waiting for ever, /dev/zero
// was sent as an empty file, a directory was opened as one.
TEST_F(FileSystem, AHostFileThatIsNoRegularFileIsRefusedAtOnce) {
  const UntakeableFiles untakeable(uint64_t{1} << 32);
  for (const UntakeableFile& file : untakeable.all()) {
    SCOPED_TRACE(file.what);
    const bool huge = file.path.ends_with("huge");
    const std::string text = huge ? "could not obtain file size" : "'" + file.path + "' is no regular file";
    EXPECT_EQ(returnsAtAll(file.what, [&] { return Qor_FS_File_Save(port_, 0, 0, file.path.c_str(), "/c", kTimeout); }),
              kFsOperationError);
    EXPECT_TRUE(mentions(lastError(), text)) << lastError();
    EXPECT_EQ(returnsAtAll(file.what,
                           [&] { return Qor_FS_FileOperation_WriteFile(port_, file.path.c_str(), "/d", kTimeout); }),
              kFsOperationError);
    EXPECT_TRUE(mentions(lastError(), text)) << lastError();
  }
  EXPECT_FALSE(files().file(1, "/c"));
  EXPECT_FALSE(files().file(0, "/d"));
  EXPECT_EQ(files().requests(file_operation::kStart), 0u) << "no operation started";
}

// A read whose host file cannot be written whole (the disk fills after 2 MiB) fails and leaves the old file byte for
// byte, with nothing beside it; the next read that can be written replaces it whole.
TEST_F(FileSystem, AReadThatCannotBeWrittenWholeLeavesTheOldFile) {
  Bytes data(3u << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  files().putFile(1, "/big", data);
  const TemporaryDirectory directory;
  const std::string host = directory.file("download.bin");
  const std::string old(100000, 'o');
  ASSERT_TRUE(writeFile(host, old));
  {
    const FileSizeLimit fullDisk(2u << 20);
    EXPECT_EQ(Qor_FS_File_Read(port_, 0, 0, "/big", host.c_str(), kTimeout), kFsWritingFile);
  }
  EXPECT_TRUE(mentions(lastError(), "error writing file content")) << lastError();
  EXPECT_EQ(readFile(host), old);
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"download.bin"}) << "no temporary file is left";
  // The file in place keeps its mode; a file its writer may not write is not replaced.
  ASSERT_EQ(::chmod(host.c_str(), 0640), 0);
  ASSERT_EQ(Qor_FS_File_Read(port_, 0, 0, "/big", host.c_str(), kTimeout), 0u) << lastError();
  EXPECT_EQ(readFile(host), std::string(data.begin(), data.end()));
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"download.bin"});
  struct stat status {};
  ASSERT_EQ(::stat(host.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  ASSERT_TRUE(writeFile(host, old));
  ASSERT_EQ(::chmod(host.c_str(), 0444), 0);
  EXPECT_EQ(Qor_FS_File_Read(port_, 0, 0, "/big", host.c_str(), kTimeout), kFsWritingFile);
  EXPECT_TRUE(mentions(lastError(), std::strerror(EACCES))) << lastError();
  EXPECT_EQ(readFile(host), old);
}

// A read touches the host file only once the device's data is all in: one the device cuts short leaves a file of two
// names, which is then written in place, as it was under both; a whole read reaches both names.
TEST_F(FileSystem, AReadTheDeviceCutsShortLeavesAFileOfTwoNamesAsItWas) {
  Bytes data(100000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3);
  files().putFile(1, "/big", data);
  const TemporaryDirectory directory;
  const std::string host = directory.file("download.bin");
  const std::string second = directory.file("second.bin");
  ASSERT_TRUE(writeFile(host, "the old text"));
  ASSERT_EQ(::link(host.c_str(), second.c_str()), 0);
  files().alter(file_operation::kRead, [](const ReceivedFrame& frame, Bytes answer) -> Reply {
    answer.resize(answer.size() - 10);
    return frame.response(answer);
  });
  EXPECT_EQ(Qor_FS_File_Read(port_, 0, 0, "/big", host.c_str(), kTimeout), kFsInvalidResponse);
  files().alter(file_operation::kRead, {});
  EXPECT_EQ(readFile(host), "the old text");
  EXPECT_EQ(readFile(second), "the old text");
  ASSERT_EQ(Qor_FS_File_Read(port_, 0, 0, "/big", host.c_str(), kTimeout), 0u) << lastError();
  EXPECT_EQ(readFile(second), std::string(data.begin(), data.end()));
  std::vector<std::string> names = directory.entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"download.bin", "second.bin"}));
}

// The protocol describes sizes in 32 bits: a host file of 4 GiB (sparse here) is refused, not cut to its low bits.
TEST_F(FileSystem, AHostFileTooLargeForTheProtocolIsRefused) {
  const char* huge = "/tmp/huge.bin";
  const int descriptor = ::open(huge, O_CREAT | O_TRUNC | O_WRONLY, 0600);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(::ftruncate(descriptor, off_t{1} << 32), 0);
  ::close(descriptor);
  EXPECT_EQ(Qor_FS_File_Save(port_, 0, 0, huge, "/huge", kTimeout), kFsOperationError);
  EXPECT_TRUE(mentions(lastError(), "could not obtain file size")) << lastError();
  EXPECT_FALSE(files().file(1, "/huge"));
  ::unlink(huge);
}

TEST(ExitStatus, EachKindOfEndHasItsText) {
  struct Case {
    uint32_t status;
    const char* text;
  };
  const Case cases[] = {
      {0x0100, "the function exited with return code '1'"},
      {0x000B, "the function terminated because signal '11' was received"},
      {0x137F, "the function stopped because signal '19' was received"},
      {0xFFFF, "the function returned with exit code '0xffff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Qor_FS_Internal_EvaluateExitCode(QOR_NO_PORT, c.status), kFsOperationError);
    EXPECT_TRUE(mentions(lastError(), c.text)) << lastError();
  }
}

}  // namespace
}  // namespace qor::test
