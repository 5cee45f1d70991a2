/*
 * Builds ZIP archives in memory, byte by byte, from entries that may lie about their CRC or size.
 * Each entry goes through store, which picks the payload: the raw data, the data under the
 * traditional cipher with its 12-byte header, or cached deflated zeros. buildZip then writes the
 * local header and payload to one Writer, and the matching central directory record to another.
 * After the last entry the central directory is appended. A classic end record closes it, or, when
 * any entry is ZIP64, a ZIP64 end record, a locator and a classic end record whose fields are all
 * ones.
 */
#include "zip_builder.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>

namespace qor::test {
namespace {

constexpr uint32_t kLocalSignature = 0x04034B50, kCentralSignature = 0x02014B50, kEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50, kZip64LocatorSignature = 0x07064B50;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kEncryptedFlag = 1;
constexpr uint16_t kDosDate1980 = 0x21;
constexpr uint16_t kStoredMethod = 0, kDeflatedMethod = 8;

// The reflected CRC-32 table for polynomial 0xEDB88320, computed once on first use.
const std::array<uint32_t, 256>& crcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// One byte of the table-driven CRC-32 update, without the initial and final inversion. It is
// shared by crc32Of and by the cipher's key schedule.
uint32_t crcStep(uint32_t crc, uint8_t byte) { return crcTable()[(crc ^ byte) & 0xFF] ^ (crc >> 8); }

// The traditional ZIP cipher.
class TraditionalCipher {
 public:
  // The keys start from the three fixed values and are stirred by each password byte in turn.
  explicit TraditionalCipher(const std::string& password) {
    for (char c : password) update(static_cast<uint8_t>(c));
  }
  // The keystream byte comes from key 2 only. The keys then advance with the plain byte, not the
  // cipher byte, so each output depends on every plain byte before it.
  uint8_t encrypt(uint8_t plain) {
    const uint32_t temp = (keys_[2] | 2) & 0xFFFF;
    const auto cipher = static_cast<uint8_t>(plain ^ static_cast<uint8_t>((temp * (temp ^ 1)) >> 8));
    update(plain);
    return cipher;
  }

 private:
  void update(uint8_t plain) {
    keys_[0] = crcStep(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = crcStep(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
  }
  std::array<uint32_t, 3> keys_{0x12345678, 0x23456789, 0x34567890};
};

// Appends little-endian integers and raw bytes. The chained returns let a whole header be written
// in one expression.
class Writer {
 public:
  Writer& u16(uint16_t v) { return bytes(v, 2); }
  Writer& u32(uint32_t v) { return bytes(v, 4); }
  Writer& u64(uint64_t v) { return bytes(v, 8); }
  Writer& append(const ZipBytes& data) {
    out_.insert(out_.end(), data.begin(), data.end());
    return *this;
  }
  Writer& append(const std::string& text) {
    out_.insert(out_.end(), text.begin(), text.end());
    return *this;
  }
  uint64_t size() const { return out_.size(); }
  ZipBytes take() { return std::move(out_); }

 private:
  Writer& bytes(uint64_t v, int count) {
    for (int i = 0; i < count; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  ZipBytes out_;
};

struct Stored {
  ZipBytes payload;  // as stored: with the cipher's header when encrypted
  uint32_t crc;
  // The uncompressed size written to the headers, which may differ from the payload's real length.
  uint64_t size;
  uint16_t flags;
  uint16_t method = kStoredMethod;
};

struct Deflated {
  ZipBytes payload;
  uint32_t crc;
};

// count zero bytes, deflated piece by piece: the archive holds about a thousandth of what they inflate to.
Deflated deflateZeros(uint64_t count) {
  // One mebibyte of zeros is reused as the input for every piece, so memory stays bounded whatever
  // the count.
  static const ZipBytes zeros(1 << 20);
  z_stream stream{};
  // Negative window bits give raw deflate without a zlib header or trailer, which is what ZIP's
  // method 8 holds.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  ZipBytes payload;
  std::array<uint8_t, 1 << 16> out{};
  uLong crc = crc32(0, nullptr, 0);
  for (uint64_t left = count;;) {
    const auto piece = static_cast<uInt>(std::min<uint64_t>(left, zeros.size()));
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = piece;
    crc = crc32(crc, zeros.data(), piece);
    left -= piece;
    // Z_FINISH is passed only with the last piece; until then deflate may hold output back.
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      stream.next_out = out.data();
      stream.avail_out = out.size();
      status = deflate(&stream, flush);
      payload.insert(payload.end(), out.data(), out.data() + (out.size() - stream.avail_out));
    } while (stream.avail_out == 0);
    // The stream can end only after Z_FINISH. A count of 0 still runs once, with an empty piece,
    // and finishes.
    if (status == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  return {std::move(payload), static_cast<uint32_t>(crc)};
}

Stored store(const ZipEntry& entry) {
  if (entry.deflatedZeros != 0) {
    // Deflating a gigabyte takes seconds: each count once.
    static std::map<uint64_t, Deflated> deflated;
    auto known = deflated.find(entry.deflatedZeros);
    // Payloads are cached per count in a function-local map, so a count used by several tests is
    // deflated only once per process.
    if (known == deflated.end()) known = deflated.emplace(entry.deflatedZeros, deflateZeros(entry.deflatedZeros)).first;
    const auto& [payload, crc] = known->second;
    // The CRC and size still honour the entry's overrides, so an item of zeros can lie as well.
    return {payload, entry.crc.value_or(crc), entry.size.value_or(entry.deflatedZeros), 0, kDeflatedMethod};
  }
  Stored stored{entry.data, entry.crc.value_or(crc32Of(entry.data)), entry.size.value_or(entry.data.size()), 0};
  if (entry.password) {
    TraditionalCipher cipher(*entry.password);
    ZipBytes payload;
    // The 12-byte encryption header: 11 fixed filler bytes, then the top byte of the data's real
    // CRC, not of an overridden one. A reader compares that byte after decrypting the header.
    for (int i = 0; i < 11; ++i) payload.push_back(cipher.encrypt(static_cast<uint8_t>(0x5A + i)));
    payload.push_back(cipher.encrypt(static_cast<uint8_t>(crc32Of(entry.data) >> 24)));  // the password check
    // The payload is therefore 12 bytes longer than the data, and that length is written as the
    // compressed size.
    for (uint8_t byte : entry.data) payload.push_back(cipher.encrypt(byte));
    stored.payload = std::move(payload);
    stored.flags = kEncryptedFlag;
  }
  return stored;
}

}  // namespace

// CRC-32 that starts from all ones and inverts at the end; an empty input gives 0.
uint32_t crc32Of(const ZipBytes& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t byte : data) crc = crcStep(crc, byte);
  return ~crc;
}

ZipBytes buildZip(const std::vector<ZipEntry>& entries) {
  Writer archive, central;
  bool anyZip64 = false;
  for (const ZipEntry& entry : entries) {
    const Stored stored = store(entry);
    const uint64_t offset = archive.size();
    // Version 45 when the entry is ZIP64, 20 otherwise.
    const uint16_t version = entry.zip64 ? 45 : 20;
    // The fields the local and central headers share, from version needed through the name's
    // length. The central header writes its version-made-by before calling this.
    auto head = [&](Writer& w) {
      w.u16(version).u16(stored.flags).u16(stored.method).u16(0).u16(kDosDate1980).u32(stored.crc);
      if (entry.zip64) {
        // In ZIP64 both sizes are all ones, and the real values go into the extra field.
        w.u32(0xFFFFFFFF).u32(0xFFFFFFFF);
      } else {
        w.u32(static_cast<uint32_t>(stored.payload.size())).u32(static_cast<uint32_t>(stored.size));
      }
      w.u16(static_cast<uint16_t>(entry.name.size()));
    };
    archive.u32(kLocalSignature);
    head(archive);
    // Extra length 20: a 2-byte id, a 2-byte length and two 8-byte sizes, the uncompressed one
    // first.
    archive.u16(entry.zip64 ? 20 : 0).append(entry.name);
    if (entry.zip64) archive.u16(kZip64ExtraId).u16(16).u64(stored.size).u64(stored.payload.size());
    archive.append(stored.payload);

    central.u32(kCentralSignature).u16(version);
    head(central);
    // Extra length 28 also carries the 8-byte offset. The external attributes mark a name ending
    // in '/' as a directory with 0x10.
    central.u16(entry.zip64 ? 28 : 0).u16(0).u16(0).u16(0).u32(entry.name.ends_with('/') ? 0x10 : 0);
    central.u32(entry.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(offset)).append(entry.name);
    if (entry.zip64) central.u16(kZip64ExtraId).u16(24).u64(stored.size).u64(stored.payload.size()).u64(offset);
    anyZip64 = anyZip64 || entry.zip64;
  }
  const uint64_t centralOffset = archive.size();
  const ZipBytes directory = central.take();
  archive.append(directory);
  const auto count = static_cast<uint16_t>(entries.size());
  if (anyZip64) {
    const uint64_t zip64End = archive.size();
    // 44 is the ZIP64 end record's size counted after its signature and this size field.
    archive.u32(kZip64EndSignature).u64(44).u16(45).u16(45).u32(0).u32(0);
    archive.u64(entries.size()).u64(entries.size()).u64(directory.size()).u64(centralOffset);
    // The locator names disk 0, the offset of the ZIP64 end record, and one disk in total.
    archive.u32(kZip64LocatorSignature).u32(0).u64(zip64End).u32(1);
    // In the classic end record that follows, the counts, size and offset are all ones, which
    // sends the reader to the ZIP64 record.
    archive.u32(kEndSignature).u16(0).u16(0).u16(0xFFFF).u16(0xFFFF).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u16(0);
  } else {
    archive.u32(kEndSignature).u16(0).u16(0).u16(count).u16(count);
    archive.u32(static_cast<uint32_t>(directory.size())).u32(static_cast<uint32_t>(centralOffset)).u16(0);
  }
  return archive.take();
}

bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  const ZipBytes bytes = buildZip(entries);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // flush returns the stream, whose bool is false if opening or writing failed.
  return static_cast<bool>(file.flush());
}

}  // namespace qor::test
