#include "asc_writer.hpp"

#include <ctime>

#include "asc_lines.hpp"
#include "trace_library.hpp"

namespace qor::trace {
namespace {

// Text waits in memory up to this size before it goes to the file.
constexpr size_t kPendingLimit = 1 << 16;

// The local time as the C library's ctime gives it: 24 characters and a line feed.
std::string ctimeText() {
  const time_t now = time(nullptr);
  char text[32];
  if (ctime_r(&now, text) == nullptr) return "Thu Jan  1 00:00:00 1970\n";
  return text;
}

}  // namespace

AscWriter::AscWriter(uint32_t flags, std::string fileName, uint64_t startTime, uint32_t maxFileSize,
                     Placement placement)
    : flags_(flags),
      baseName_(std::move(fileName)),
      currentName_(baseName_),
      previousName_(baseName_),
      startTime_(startTime),
      maxFileSize_(maxFileSize),
      placement_(placement) {
  startNewFile();
}

AscWriter::~AscWriter() {
  // A live log is complete when its writer goes; an export that did not finish is none, and the old file stays.
  if (placement_ != Placement::InPlace) return;
  try {
    endFile();
  } catch (const TraceException&) {
    // Already recorded; a destructor reports nothing further.
  }
}

std::string AscWriter::nextFileName() const {
  // Only a "." of the file's own name starts an extension, never one of a directory above it.
  const size_t nameStart = baseName_.rfind('/') == std::string::npos ? 0 : baseName_.rfind('/') + 1;
  const size_t dot = baseName_.rfind('.');
  const std::string number = "_" + std::to_string(fileCount_);
  if (dot == std::string::npos || dot < nameStart) return baseName_ + number;
  return baseName_.substr(0, dot) + number + baseName_.substr(dot);
}

void AscWriter::startNewFile() {
  file_.reset();
  previousName_ = currentName_;
  if (flags_ & kAscSplit) {
    if (fileCount_ != 0) currentName_ = nextFileName();
    ++fileCount_;
  }
  auto file = std::make_unique<FileReplacement>(currentName_, placement_);
  if (const int error = file->error()) throwFileError("error opening file '" + currentName_ + "'", error);
  file_ = std::move(file);
  writeHeader();
  fileBytes_ = pending_.size();
}

void AscWriter::writeHeader() {
  const std::string date = ctimeText();
  pending_ += "date " + date;
  pending_ += flags_ & kAscDecimal ? "base dec  " : "base hex  ";
  pending_ += flags_ & kAscRelativeTimes ? "timestamps relative\n" : "timestamps absolute\n";
  pending_ += "internal events logged\n// version 8.1.0\n";
  if ((flags_ & kAscSplit) && fileCount_ >= 2) {
    pending_ += "// " + secondsText(lastTime_) + " previous log file: " + previousName_ + "\n";
  }
  pending_ += "Begin Triggerblock " + date;
}

void AscWriter::writePending() {
  if (const int error = file_->write(pending_)) {
    // The file ends here: nothing more is written to it, not even the closing line.
    pending_.clear();
    file_.reset();
    throwFileError("could not write file '" + currentName_ + "'", error);
  }
  pending_.clear();
}

void AscWriter::endFile() {
  if (!file_) return;
  pending_ += "End Triggerblock\n";
  writePending();
  // A close can report the last write's failure.
  const std::unique_ptr<FileReplacement> file = std::move(file_);
  if (const int error = file->finish()) throwFileError("could not close file '" + currentName_ + "'", error);
}

void AscWriter::writeEntry(const TraceEntry& entry) {
  if (!file_) return;  // ended by a failed write, already reported
  const bool relativeTimes = flags_ & kAscRelativeTimes;
  const bool fromStart = flags_ & kAscFromStartTime;
  if (fromStart && !relativeTimes && entry.timestamp() < startTime_) return;
  const uint64_t time = entry.timestamp() - (fromStart ? startTime_ : 0);
  const AscLineTimes times{secondsText(relativeTimes ? entry.relativeTimestamp() : time),
                           static_cast<int64_t>(entry.timestamp() - startTime_)};
  const size_t before = pending_.size();
  AscLine line(pending_, flags_ & kAscDecimal);
  appendAscLine(line, entry, times);
  if (pending_.size() != before) lastTime_ = time;
  fileBytes_ += pending_.size() - before;
  if (pending_.size() >= kPendingLimit) writePending();
  if ((flags_ & kAscSplit) && fileBytes_ > maxFileSize_) {
    endFile();
    startNewFile();
  }
}

void AscWriter::finish() { endFile(); }

}  // namespace qor::trace
