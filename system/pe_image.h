// A bounded reader of PE images: headers, sections, the export names and the resource
// tree, read through a ReadAt; the file is read, never loaded. Every read is bounded and
// checked against what came back: a file cut short, or with headers that point outside it,
// is refused with the reason (PeMalformed), never read past.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "system/services.h"
#include "system/utf16.h"

namespace fl {

// Up to size bytes of the file from offset on; fewer at its end, none past it.
using ReadAt = std::function<Bytes(uint64_t offset, size_t size)>;

ReadAt ReadFromBytes(const Bytes& file);
// The file through the seam; the ReadAt throws SystemError when it cannot be read.
ReadAt ReadFromFile(FileSystem& files, TextView path);

// A damaged image: the reason, in the log's words.
struct PeMalformed {
  Text reason;
};

struct PeDirectory {
  uint32_t rva = 0, size = 0;
};

class PeImage {
 public:
  // Reads the DOS and PE headers and the section table; throws PeMalformed. A file that
  // begins with "MZ" but has no PE header is not a PE image (IsPe false), not damaged.
  explicit PeImage(const ReadAt& read);

  bool IsPe() const { return is_pe_; }
  bool Is64() const { return is64_; }
  uint16_t Machine() const { return machine_; }
  // The data directory at index; empty past the directory count.
  PeDirectory Directory(uint32_t index) const;

  // Exactly size bytes at offset, or PeMalformed naming what.
  Bytes Need(uint64_t offset, size_t size, TextView what) const;
  // The file offset of size bytes at rva, which must lie in one section's file data.
  uint64_t Offset(uint32_t rva, uint32_t size, TextView what) const;

  // Whether the export name table holds the name.
  bool Exports(std::string_view name) const;

  // The data of the resource of that type (a numeric type) and name (compared without
  // case, as the resource compiler stores names in upper case), first language; at most
  // max_size bytes of it. None when the image has no such resource.
  std::optional<Bytes> Resource(uint16_t type, TextView name, size_t max_size) const;

 private:
  void ReadSections(uint64_t at, uint16_t count);

  const ReadAt& read_;
  bool is_pe_ = false;
  bool is64_ = false;
  uint16_t machine_ = 0;
  Bytes optional_;
  size_t dir_at_ = 0;
  uint32_t dir_count_ = 0;
  struct Section {
    uint32_t va = 0, virtual_size = 0, raw_size = 0, raw_offset = 0;
  };
  std::vector<Section> sections_;
  uint32_t header_size_ = 0;
};

inline constexpr uint16_t kPeResourceRcData = 10;

}  // namespace fl
