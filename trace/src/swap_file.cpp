/*
 * Keeps records that left memory in a file of raw records laid back to back, and reads them back
 * one checked record at a time. SwapFile keeps records_ and bytes_ in step with the file's
 * content, so append can cut the file back to bytes_ when a write fails. reader hands out a
 * separate read-only descriptor limited to the records_ count at that moment. clear puts a new
 * empty file under the same name, so readers opened before keep the data they were given.
 */
#include "swap_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "trace_library.hpp"

namespace qor::trace {
namespace {

// Other traces of this or another process may have taken the plain name within the same second.
constexpr unsigned kNameAttempts = 1000;
// Appends go out in pieces of about this size.
constexpr size_t kAppendChunk = 1 << 20;

// The stem is resolved once, when the store is made, so later changes of the current directory do
// not move the file. If getcwd fails, the relative path is kept as it is.
std::string absolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == nullptr) return path;
  return std::string(directory) + "/" + path;
}

void throwCorrupt(const char* what) {
  throw TraceException(kNoPort, kFileError, std::string("corrupt swap file: ") + what);
}

}  // namespace

// A read of 0 bytes while bytes are still wanted means the file ends inside a record.
void SwapReader::readExactly(uint8_t* into, size_t count) {
  while (count > 0) {
    const ssize_t got = read(file_.get(), into, count);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throwFileError("could not read the swap file", errno);
    if (got == 0) throwCorrupt("it ends inside a record");
    into += got;
    count -= static_cast<size_t>(got);
  }
}

// The length is the record's first u32 and counts itself. It is checked before any allocation, and
// remaining_ drops only once the length is valid.
uint32_t SwapReader::readLength() {
  if (remaining_ == 0) throwCorrupt("no further record");
  uint32_t length = 0;
  readExactly(reinterpret_cast<uint8_t*>(&length), sizeof length);
  if (length < offsets::kHead || length > QOR_TRACE_ENTRY_MAX_LENGTH) throwCorrupt("a record length is out of range");
  --remaining_;
  return length;
}

void SwapReader::skip(uint64_t count) {
  for (uint64_t index = 0; index < count; ++index) {
    const uint32_t length = readLength();
    // The length's own 4 bytes are already read, so a 40-byte record needs a seek of 36.
    if (lseek(file_.get(), length - sizeof length, SEEK_CUR) < 0)
      throwFileError("could not seek in the swap file", errno);
  }
}

SharedEntry SwapReader::next() {
  const uint32_t length = readLength();
  std::vector<uint8_t> record(length);
  // The length already read is put back in front, so fromRecord sees the whole record as it was in
  // memory.
  std::memcpy(record.data(), &length, sizeof length);
  readExactly(record.data() + sizeof length, length - sizeof length);
  SharedEntry entry = TraceEntry::fromRecord(record);
  if (!entry) throwCorrupt("a record does not hold together");
  return entry;
}

SwapFile::SwapFile(const std::string& stem) : stem_(absolutePath(stem)) {}

SwapFile::~SwapFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

void SwapFile::create() {
  // With O_EXCL a name that exists is never reused: attempt 0 tries stem.bin, then stem_1.bin
  // through stem_999.bin are tried. Any error other than EEXIST stops the loop at once.
  for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string path = stem_ + (attempt == 0 ? "" : "_" + std::to_string(attempt)) + ".bin";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      file_ = FileDescriptor(fd);
      path_ = std::move(path);
      return;
    }
    if (errno != EEXIST) throwFileError("error opening swap file '" + path + "'", errno);
  }
  throwFileError("error opening swap file '" + stem_ + ".bin'", EEXIST);
}

void SwapFile::append(const std::deque<SharedEntry>& entries) {
  if (entries.empty()) return;
  if (!file_.isOpen()) create();
  std::vector<uint8_t> chunk;
  // A flush follows any insert that crosses the limit, so the chunk never goes past kAppendChunk
  // by more than one record.
  chunk.reserve(kAppendChunk + QOR_TRACE_ENTRY_MAX_LENGTH);
  uint64_t written = 0;
  const auto flush = [&] {
    if (const int error = file_.writeAll(chunk.data(), chunk.size())) {
      // No half record stays behind: the count and the file agree.
      if (ftruncate(file_.get(), static_cast<off_t>(bytes_)) != 0) {
        throwFileError("could not write the swap file '" + path_ + "' nor cut it back", error);
      }
      throwFileError("could not write the swap file '" + path_ + "'", error);
    }
    written += chunk.size();
    chunk.clear();
  };
  for (const SharedEntry& entry : entries) {
    chunk.insert(chunk.end(), entry->record().begin(), entry->record().end());
    if (chunk.size() >= kAppendChunk) flush();
  }
  flush();
  // The counts change only after the last flush has succeeded.
  bytes_ += written;
  records_ += entries.size();
}

void SwapFile::clear() {
  records_ = 0;
  bytes_ = 0;
  if (path_.empty()) return;
  // An empty file of the same mode takes the name at once; readers made before hold the old one, which lives on
  // until they let go of it. Where no such file can be made, the name is given up and the next append makes one.
  std::string temporary = path_ + ".XXXXXX";
  // The temporary name lies in the swap file's own directory, so rename replaces the file in a
  // single step. mkostemp creates the file with mode 0600, which is why the old file's mode is
  // copied first.
  const int fd = mkostemp(temporary.data(), O_APPEND | O_CLOEXEC);
  struct stat status {};
  if (fd >= 0 && fstat(file_.get(), &status) == 0 && fchmod(fd, status.st_mode & 07777) == 0 &&
      rename(temporary.c_str(), path_.c_str()) == 0) {
    file_ = FileDescriptor(fd);
    return;
  }
  if (fd >= 0) {
    close(fd);
    unlink(temporary.c_str());
  }
  // The name is given up: since file_ is closed, the next append calls create again.
  unlink(path_.c_str());
  file_.reset();
  path_.clear();
}

SwapReader SwapFile::reader() const {
  // With no records, no file is opened and the path may be empty.
  if (records_ == 0) return {};
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throwFileError("error opening swap file '" + path_ + "'", errno);
  return SwapReader(FileDescriptor(fd), records_);
}

}  // namespace qor::trace
