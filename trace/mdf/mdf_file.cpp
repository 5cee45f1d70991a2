/*
 * Drives one recording: the constructor builds the header with its file history, a
 * begin-of-recording event and the bus tree; File_Open truncates the current file and marks it
 * unfinalized; Write places every pending block and writes them in position order. Data_Insert
 * hands a record to the buses, then FileIterationHandler checks the size limit whenever something
 * reached the file, and at the limit it closes the file, resets identification block and header,
 * and reopens under the next numbered name. Events hang off the header; bus-scoped ones are also
 * added to their bus. File_Close flushes the buses, adds the end event and finalizes only when
 * every write succeeded.
 */
#include "mdf_file.hpp"

#include <algorithm>
#include <cstring>

#include "structure_blocks.hpp"
#include "text_blocks.hpp"

namespace MDF {
namespace {

constexpr uint8_t kRecordingCause = 4;
constexpr uint32_t kNoBus = 4;
constexpr uint64_t kMinimumSplit = 0x200000;

// The time stamp of a record that a bus took, so at least its head long.
uint64_t Record_Time(std::span<const uint8_t> record) {
  // The time sits in bytes 8 to 15 and is copied byte-wise, so an unaligned record reads as well.
  uint64_t time;
  std::memcpy(&time, record.data() + 8, sizeof time);
  return time;
}

}  // namespace

// Delegates with 0, which would mean no limit, then sets the default limit, so this form starts
// with a limit of 0x7FE00000 bytes.
MdfFile::MdfFile(const std::string& fileName, uint64_t startTime) : MdfFile(fileName, startTime, 0) {
  maxSize_ = kDefaultMaxSize;
}

MdfFile::MdfFile(const std::string& fileName, uint64_t startTime, uint32_t maxSizeKiB)
    : maxSize_(maxSizeKiB == 0 ? 0 : MaxSize_FromKiB(maxSizeKiB)),
      header_(std::make_unique<HDBLOCK>(startTime)),
      buses_(std::make_unique<BusRoot>(header_.get(), *this)) {
  // Only a dot in the file's own name starts an extension.
  const size_t nameStart = fileName.find_last_of('/') == std::string::npos ? 0 : fileName.find_last_of('/') + 1;
  const size_t dot = fileName.find_last_of('.');
  // e.g. "logs/run.2/trace" keeps its whole name because its last dot lies before the file name,
  // while "logs/trace.mf4" becomes "logs/trace".
  baseName_ = dot != std::string::npos && dot >= nameStart ? fileName.substr(0, dot) : fileName;
  header_->Links_SetOwned(HDBLOCK::kLinkFileHistory,
                          std::make_unique<FHBLOCK>(startTime,
                                                    "<FHcomment><TX>created</TX><tool_id>Qor-API Trace DLL</tool_id>"
                                                    "<tool_vendor>HESTOR electronic GmbH</tool_vendor></FHcomment>"));
  beginOfRecording_ =
      header_->Event_Add(std::make_unique<EVBLOCK>("Begin of Recording", EVBLOCK::kRecording, kRecordingCause, 0));
}

MdfFile::~MdfFile() = default;

uint64_t MdfFile::MaxSize_FromKiB(uint32_t maxSizeKiB) {
  // Never below 1: the size is raised to at least 2 MiB and lowered by 2 MiB minus one byte; e.g.
  // 4096 KiB gives 4194304 - 2097151 = 2097153, and anything up to 2048 KiB gives 1.
  return std::max(uint64_t{maxSizeKiB} * 1024, kMinimumSplit) - (kMinimumSplit - 1);
}

void MdfFile::File_SetMaxSize(uint32_t maxSizeKiB) { maxSize_ = MaxSize_FromKiB(maxSizeKiB); }

std::string MdfFile::FileName() const {
  return iteration_ == 0 ? baseName_ + ".mf4" : baseName_ + "_" + std::to_string(iteration_) + ".mf4";
}

bool MdfFile::File_Open(uint64_t time) {
  if (!Open(FileName())) return false;
  if (beginOfRecording_ == nullptr) {
    beginOfRecording_ = header_->Event_Add(std::make_unique<EVBLOCK>("Begin of Recording", EVBLOCK::kRecording,
                                                                     kRecordingCause, header_->RelativeTime(time)));
  }
  UnfinalizedFlags_Write();
  return true;
}

void MdfFile::UnfinalizedFlags_Write() {
  id_.UnfinFlags(is_open() ? static_cast<uint16_t>(standardFlags_ | kCycleCountsPending) : standardFlags_);
}

bool MdfFile::File_FlushData() { return buses_->Write(); }

bool MdfFile::File_Close(uint64_t time) {
  if (!is_open()) return false;
  // The buses are flushed first, so their last data blocks reach the file before the end event and
  // the structure are written.
  bool result = File_FlushData();
  if (beginOfRecording_ != nullptr) {
    header_->Event_Add(std::make_unique<EVBLOCK>("End of Recording", EVBLOCK::kRecording, kRecordingCause,
                                                 header_->RelativeTime(time), beginOfRecording_));
    // Cleared so that the next File_Open adds a begin event for its own file.
    beginOfRecording_ = nullptr;
  }
  Write();
  result = result && good();
  // Only after every write succeeded are the unfinalized flags cleared and Finalize run; otherwise
  // the file is still closed but stays marked unfinalized.
  if (result) {
    id_.UnfinFlags(standardFlags_);
    result = id_.Finalize(*this);
  }
  close();
  return result && good();
}

void MdfFile::Write() {
  if (!is_open()) return;
  // The identification block goes first, at the file's start; placement begins at the next block
  // position behind it.
  id_.Write(*this);
  int64_t position = NextBlockPosition();
  std::vector<Block*> toWrite;
  header_->Block_PlaceAndList(false, &position, &toWrite);
  // Sorted by assigned position, so blocks are written in file order whatever order the placement
  // walk listed them in.
  std::sort(toWrite.begin(), toWrite.end(),
            [](const Block* a, const Block* b) { return a->Block_FilePos() < b->Block_FilePos(); });
  for (Block* block : toWrite) block->Write(*this);
}

void MdfFile::FileInformationHeader(const FileInfo& info) {
  std::string text = "<HDcomment>\n";
  if (!info.comment.empty()) text += "<TX>" + Xml_Escape(info.comment) + "</TX>\n";
  text += "<common_properties>\n";
  const std::pair<const char*, const std::string*> fields[] = {{"author", &info.author},
                                                               {"department", &info.department},
                                                               {"project", &info.project},
                                                               {"subject", &info.subject}};
  for (const auto& [name, value] : fields) {
    if (!value->empty()) text += std::string("<e name=\"") + name + "\">" + Xml_Escape(*value) + "</e>\n";
  }
  text += "</common_properties>\n</HDcomment>";
  header_->Comment_Set(text);
}

bool MdfFile::StartTime_Reset(uint64_t time, bool relativeBaseToo) {
  header_->StartTime_Set(time);
  if (relativeBaseToo) header_->RelativeTime_Set(time);
  return true;
}

void MdfFile::UnfinalizedFlags(uint16_t flags) {
  standardFlags_ = flags;
  UnfinalizedFlags_Write();
}

void MdfFile::UnfinalizedFlags_Custom(uint16_t flags) { id_.UnfinFlags_Custom(flags); }

bool MdfFile::Bus_Add(uint32_t channel, uint8_t busType) { return buses_->Bus_Add(channel, busType) != nullptr; }

uint64_t MdfFile::Bus_Cycles(uint32_t channel, uint8_t busType) const {
  const Bus* bus = buses_->Bus_Get(channel, busType);
  return bus == nullptr ? 0 : bus->CycleCount_Get();
}

uint32_t MdfFile::Bus_Type(uint32_t channel, uint8_t busType) const {
  const Bus* bus = buses_->Bus_Get(channel, busType);
  return bus == nullptr ? kNoBus : bus->BusType_Get();
}

void MdfFile::Bus_Reset() { buses_->Bus_Reset(); }

bool MdfFile::Event_Link(std::unique_ptr<EVBLOCK> created, const Bus* scope) {
  // An event without the parent or range it needs is empty and refused.
  if (created->IsEmpty()) return false;
  // The scope learns of the event before ownership moves into the header, which keeps the event
  // alive so the pointer stays valid.
  if (scope != nullptr) scope->Event_ScopeAdd(created.get());
  return header_->Event_Add(std::move(created)) != nullptr;
}

bool MdfFile::Event(const std::string& name, uint8_t kind, uint8_t cause, uint64_t time) {
  const uint64_t at = header_->RelativeTime(time);
  switch (kind) {
    case 1:
      return Event_Link(std::make_unique<EVBLOCK>("", EVBLOCK::kAcquisitionInterrupt, cause, at), nullptr);
    case 2:
      return Event_Link(std::make_unique<EVBLOCK>(name, EVBLOCK::kMarker, cause, at), nullptr);
    case 4:
      // Start and stop triggers take the begin-of-recording event as parent; when it is null, as
      // between File_Close and File_Open, the event comes out empty and is refused.
      return Event_Link(std::make_unique<EVBLOCK>(name, EVBLOCK::kStartTrigger, cause, at, beginOfRecording_), nullptr);
    case 5:
      return Event_Link(std::make_unique<EVBLOCK>(name, EVBLOCK::kStopTrigger, cause, at, beginOfRecording_), nullptr);
    case 6:
      return Event_Link(std::make_unique<EVBLOCK>(name, EVBLOCK::kTrigger, cause, at), nullptr);
    default:
      return false;
  }
}

bool MdfFile::Event(const std::string& name, uint8_t kind, uint8_t cause, uint64_t time, uint32_t channel,
                    uint8_t busType) {
  const Bus* bus = buses_->Bus_Get(channel, busType);
  if (bus == nullptr) return false;
  const uint64_t at = header_->RelativeTime(time);
  switch (kind) {
    case 1:
      return Event_Link(std::make_unique<EVBLOCK>(name, EVBLOCK::kAcquisitionInterrupt, cause, at, beginOfRecording_),
                        bus);
    case 2:
      return Event_Link(std::make_unique<EVBLOCK>(name, EVBLOCK::kMarker, cause, at), bus);
    case 4: {
      // Only one recording interrupt can be open at a time, across all buses.
      if (openInterrupt_ != nullptr) return false;
      auto begin = std::make_unique<EVBLOCK>(name, EVBLOCK::kRecordingInterrupt, cause, at, beginOfRecording_);
      // The pointer is taken before the event moves into the header, and kept only when linking
      // succeeded.
      EVBLOCK* const opened = begin.get();
      if (!Event_Link(std::move(begin), bus)) return false;
      openInterrupt_ = opened;
      return true;
    }
    case 5: {
      if (openInterrupt_ == nullptr) return false;
      // The end of the range is listed like every other event; the range stays open when it cannot be.
      if (!Event_Link(std::make_unique<EVBLOCK>(name, EVBLOCK::kRecordingInterrupt, cause, at, beginOfRecording_,
                                                openInterrupt_),
                      bus)) {
        return false;
      }
      openInterrupt_ = nullptr;
      return true;
    }
    case 6:
      return Event_Link(std::make_unique<EVBLOCK>(name, EVBLOCK::kTrigger, cause, at), bus);
    default:
      return false;
  }
}

bool MdfFile::Data_Insert(const Qor_Trace_Entry_t& entry) {
  return Data_Insert(std::span(reinterpret_cast<const uint8_t*>(&entry), entry.length));
}

bool MdfFile::Data_Insert(std::span<const uint8_t> record) {
  if (!good() || !buses_->Data_Insert(record)) return false;
  // Only at the first insertion and only with a limit of 1, as MaxSize_FromKiB gives for up to
  // 2048 KiB: the limit becomes four times the file size, e.g. 6000 bytes give 24000.
  if (!firstInsertionDone_ && maxSize_ == 1 && is_open()) maxSize_ = 4 * static_cast<uint64_t>(EndOfFile());
  firstInsertionDone_ = true;
  return FileIterationHandler(Record_Time(record));
}

bool MdfFile::Data_Insert(uint32_t channel, uint8_t busType, std::span<const uint8_t> record) {
  Bus* const bus = buses_->Bus_Get(channel, busType);
  if (!good() || bus == nullptr || !buses_->Data_Insert(bus, record)) return false;
  // At the first insertion a limit already below the file size is moved 1024 bytes past the
  // current end, so the check that follows splits only if the file grew that much.
  if (!firstInsertionDone_ && is_open() && maxSize_ != 0 && maxSize_ < static_cast<uint64_t>(EndOfFile())) {
    maxSize_ = static_cast<uint64_t>(EndOfFile()) + 1024;
  }
  firstInsertionDone_ = true;
  return FileIterationHandler(Record_Time(record));
}

bool MdfFile::FileIterationHandler(uint64_t time) {
  // Only a write since the last check can have changed the file's size, so inserts that merely
  // fill a buffer skip the size query.
  if (!written) return true;
  written = false;
  if (maxSize_ == 0 || static_cast<uint64_t>(EndOfFile()) < maxSize_) return good();
  const bool flushed = File_Close(time);
  // Resetting the header destroys its events, so the open interrupt pointer would dangle; the new
  // file starts without an open interrupt.
  id_.Block_Reset();
  header_->Block_Reset(true);
  openInterrupt_ = nullptr;
  ++iteration_;
  if (!File_Open(time)) return false;
  buses_->Bus_Reset();
  Write();
  // The structure written for the new file does not count as new data for the next check.
  written = false;
  // A failed close of the old file is reported even when the new file opened.
  return flushed && good();
}

}  // namespace MDF
