/*
 * Buffers records for a data group or a channel and writes them as DT, SD or DZ blocks, listed by
 * DL blocks with an HL in front when compressing. A DLBLOCK owns one current data block: Insert
 * fills its buffer, and when a record no longer fits, Write lists the block in the DL by rewriting
 * the DL in place, writes the block and empties it for reuse. Once a DL lists its maximum, a new
 * DL starts at the file's end and the previous DL's next link is patched to point at it.
 */
#include "data_blocks.hpp"

#include <zlib.h>

#include <algorithm>

namespace MDF {
namespace {

constexpr uint32_t kOwnerIsDataGroup = 2;
constexpr uint32_t kOwnerIsChannel = 5;
// Room left behind a new DL block so that it grows in place up to its maximum number of data blocks.
constexpr int64_t kGrowthPerBlock = 32;

std::unique_ptr<DataBlock> DataBlock_Get(const Block* owner, bool compress) {
  // A null owner, or any owner that is not a data group, yields signal-data blocks; a DZ block
  // keeps this choice for its inflated kind and its plain fallback.
  const bool signalData = owner == nullptr || owner->Block_Type() != DG;
  if (compress) return std::make_unique<DZBLOCK>(signalData);
  if (signalData) return std::make_unique<SDBLOCK>();
  return std::make_unique<DTBLOCK>();
}

}  // namespace

bool DataBlockDynamic::Insert(std::span<const uint8_t> bytes) {
  // Summed in 64 bits, and the last 48 bytes always stay free, so a record longer than 2 MiB minus
  // 48 bytes never fits, not even into an empty buffer.
  if (uint64_t{buffer_.size()} + bytes.size() + kReserve > kCapacity) return false;
  const size_t needed = buffer_.size() + bytes.size();
  if (needed > buffer_.capacity()) {
    buffer_.reserve(std::min<size_t>(kCapacity, std::max(2 * buffer_.capacity(), needed)));
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return true;
}

void DataBlock::Block_Reset(bool deep, BlockSet& visited) {
  Data_Length_Set(0);
  Reset();
  Block::Block_Reset(deep, visited);
}

int64_t DataBlock::Section_Write(FileStream& stream, std::span<const uint8_t> head, std::span<const uint8_t> body) {
  // Block::Write lays out header and links with this length and returns where the data section
  // starts; on 0 the section is not written and the buffer is kept.
  Data_Length_Set(static_cast<uint32_t>(head.size() + body.size()));
  const int64_t dataSection = Block::Write(stream);
  if (dataSection == 0) return 0;
  stream.Seek(dataSection);
  stream.Bytes_Write(head);
  stream.Bytes_Write(body);
  Reset();
  return stream.Position();
}

int64_t DataBlock::Write(FileStream& stream) {
  if (!stream.is_open()) return 0;
  return Section_Write(stream, {}, Buffered());
}

DZBLOCK::DZBLOCK(bool signalData) : DataBlock(DZ, "DZ"), signalData_(signalData) {}

void DZBLOCK::Block_Reset(bool deep, BlockSet& visited) {
  Block_Kind_Set(DZ, "DZ");
  DataBlock::Block_Reset(deep, visited);
}

int64_t DZBLOCK::Write(FileStream& stream) {
  if (!stream.is_open()) return IsEmpty() ? stream.Position() : 0;
  if (IsEmpty()) return stream.Position();
  if (Block_FilePos() == 0) Block_FilePos_Set(stream.NextBlockPosition());
  const std::span<const uint8_t> original = Buffered();
  // Compressed into a buffer of its own, large enough for any input, so the original stays whole when zlib fails.
  compressed_.resize(compressBound(original.size()));
  uLongf compressedLength = compressed_.size();
  const int result =
      compress2(compressed_.data(), &compressedLength, original.data(), original.size(), kCompressionLevel);
  // On a fallback the block goes out as a plain DT or SD; DZBLOCK::Block_Reset turns it back into
  // DZ before the next block.
  if (result != Z_OK || compressedLength >= original.size()) {
    Block_Kind_Set(signalData_ ? SD : DT, signalData_ ? "SD" : "DT");
    return Section_Write(stream, {}, original);
  }
  ByteWriter head(24);
  // The 24-byte DZ head: the inflated kind's two letters, two zero bytes, a zero 32-bit parameter,
  // then the original and the compressed length.
  head.Chars(signalData_ ? "SD" : "DT").Put(uint8_t{0}).Put(uint8_t{0}).Put(uint32_t{0});
  head.Put(uint64_t{original.size()}).Put(uint64_t{compressedLength});
  return Section_Write(stream, head.Bytes(), std::span(compressed_.data(), compressedLength));
}

void HLBLOCK::Data_Put(ByteWriter& data) const { data.Put(uint16_t{0}).Put(uint8_t{0}).Zeros(5); }

// Starts with two links, the next DL and the first data block, and 16 data bytes for one offset;
// the owner's link index is 2 for a data group and 5 otherwise, and a maximum of 0 counts as 1.
DLBLOCK::DLBLOCK(Block* owner, uint16_t maximumBlocks, bool compress, FileStream& stream)
    : Block(DL, "DL", 2),
      owner_(owner),
      ownerLinkIndex_(owner != nullptr && owner->Block_Type() == DG ? kOwnerIsDataGroup : kOwnerIsChannel),
      maximumBlocks_(maximumBlocks == 0 ? 1 : maximumBlocks),
      current_(DataBlock_Get(owner, compress)),
      stream_(&stream) {
  Data_Length_Set(16);
  Links_Set(1, current_.get());
  if (compress) {
    headerList_ = std::make_unique<HLBLOCK>();
    headerList_->Links_Set(0, this);
  }
}

bool DLBLOCK::Insert(std::span<const uint8_t> bytes) {
  // A failed Insert means a full buffer, so the block is written and emptied and the record goes
  // into the fresh buffer; a record too long for an empty buffer fails either way.
  if (current_->Insert(bytes)) return true;
  if (!Write()) return false;
  return current_->Insert(bytes);
}

int64_t DLBLOCK::Write(FileStream&) { return Write() ? Block_FilePos() : 0; }

bool DLBLOCK::Write() {
  if (!stream_->is_open() || current_->IsEmpty() || !stream_->good()) return false;
  // count_ exceeds the maximum once that many blocks are listed. The running offset survives
  // Extend_List's reset and becomes the new DL's first offset; e.g. blocks of 1000, 1200 and 900
  // bytes give 3100.
  if (count_ > maximumBlocks_) {
    const uint64_t runningOffset = runningOffset_;
    Extend_List();
    runningOffset_ = runningOffset;
    offsets_ = {runningOffset_};
  }
  if (!(Block_Written() ? Write_Changed() : Write_First())) return false;
  runningOffset_ += current_->DataBytes();
  offsets_.push_back(runningOffset_);
  current_->Write(*stream_);
  Data_Length_Set(Data_Length() + 8);
  ++count_;
  blockCountInFile_ = count_;
  current_->Block_Reset(false);
  return stream_->good();
}

void DLBLOCK::Offsets_Write() {
  ByteWriter data(8 + 8 * offsets_.size());
  data.Put(uint32_t{0}).Put(blockCountInFile_);
  for (uint64_t offset : offsets_) data.Put(offset);
  stream_->Bytes_Write(data.Bytes());
}

bool DLBLOCK::Write_First() {
  FileStream& stream = *stream_;
  const int64_t end = stream.NextBlockPosition();
  // tellOwner is set only for the chain's first DL; a DL placed by Extend_List skips both branches
  // and is linked from the previous DL instead.
  bool tellOwner = false;
  if (headerList_ != nullptr && headerList_->Block_FilePos() == 0) {
    // The header list goes first; its placement walk gives this DL its place right behind it.
    headerList_->Links_Set(0, this);
    int64_t position = end;
    headerList_->Block_PlaceAndList(false, &position, nullptr);
    headerList_->Write(stream);
    tellOwner = true;
  } else if (headerList_ == nullptr && Block_FilePos() == 0) {
    Block_FilePos_Set(end);
    tellOwner = true;
  }
  Data_Length_Set(static_cast<uint32_t>(8 + 8 * offsets_.size()));
  if (current_->Block_FilePos() == 0) {
    const int64_t room = static_cast<int64_t>(Block_Length()) + (maximumBlocks_ - 1) * kGrowthPerBlock;
    current_->Block_FilePos_Set(CalcStartPos(Block_FilePos() + room));
  }
  Links_Set(1, current_.get());
  Block::Write(stream);
  Offsets_Write();
  // Zero-fills the file up to the data block's place, so the reserved room really exists before
  // anything is written behind it.
  stream.ExtendFile(current_->Block_FilePos());
  if (tellOwner && owner_ != nullptr) {
    owner_->Links_Set(ownerLinkIndex_, headerList_ != nullptr ? static_cast<Block*>(headerList_.get()) : this);
    owner_->Write(stream);
  } else if (previousNextLink_ != 0) {
    stream.Seek(previousNextLink_);
    stream.Bytes_Write(ByteWriter(8).Put(static_cast<uint64_t>(Block_FilePos())).Bytes());
  }
  return stream.good();
}

bool DLBLOCK::Write_Changed() {
  FileStream& stream = *stream_;
  const int64_t end = stream.NextBlockPosition();
  // The links are the next DL plus count_ data blocks, the new one included; e.g. count_ 2 gives 3
  // links and a length of 24 + 24 + 24 = 72 bytes.
  const uint64_t linkCount = uint64_t{count_} + 1;
  ByteWriter header(kBlockHeaderLength);
  header.Chars("##DL").Put(uint32_t{0}).Put(kBlockHeaderLength + 8 * linkCount + Data_Length()).Put(linkCount);
  stream.Seek(Block_FilePos());
  stream.Bytes_Write(header.Bytes());
  current_->Block_FilePos_Set(end);
  // The new block's link sits at index count_, and writing it leaves the stream exactly where the
  // offsets start.
  stream.Seek(Block_FilePos() + kBlockHeaderLength + 8 * count_);
  stream.Bytes_Write(ByteWriter(8).Put(static_cast<uint64_t>(current_->Block_FilePos())).Bytes());
  Offsets_Write();
  return stream.good();
}

void DLBLOCK::Extend_List() {
  previousNextLink_ = Block_FilePos() + kBlockHeaderLength;
  Block_Reset(false);
  offsets_.clear();
  Block_FilePos_Set(stream_->NextBlockPosition());
}

void DLBLOCK::Block_Reset(bool deep, BlockSet& visited) {
  Block::Block_Reset(deep, visited);
  count_ = 1;
  blockCountInFile_ = 1;
  runningOffset_ = 0;
  offsets_ = {0};
  Data_Length_Set(16);
  // A shallow reset keeps the owner's link and previousNextLink_, which Extend_List sets just
  // before resetting.
  if (!deep) return;
  previousNextLink_ = 0;
  if (owner_ != nullptr) owner_->Links_Set(ownerLinkIndex_, nullptr);
  if (headerList_ != nullptr) headerList_->Block_Reset(false);
}

}  // namespace MDF
