#include "system/pe_image.h"

#include <algorithm>

namespace fl {

namespace {

// Bounds that no real image reaches; past them a header is taken as damaged.
constexpr uint32_t kMaxHeaderOffset = 0x1000000;
constexpr uint16_t kMaxSections = 96;
constexpr uint32_t kMaxNames = 1u << 20;
constexpr size_t kMaxExportBlock = 16u << 20;
// Entries of one level of the resource tree; a real image has a few hundred at most.
constexpr uint32_t kMaxResourceEntries = 4096;
// The longest resource name compared, in characters.
constexpr uint16_t kMaxResourceName = 256;

constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint32_t kDirExport = 0;
constexpr uint32_t kDirResource = 2;
constexpr uint32_t kHighBit = 0x80000000u;

uint16_t U16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}

}  // namespace

ReadAt ReadFromBytes(const Bytes& file) {
  return [&file](uint64_t offset, size_t size) {
    if (offset >= file.size()) return Bytes();
    const size_t from = static_cast<size_t>(offset);
    return Bytes(file.begin() + from, file.begin() + from + std::min(size, file.size() - from));
  };
}

ReadAt ReadFromFile(FileSystem& files, TextView path) {
  return [&files, path = Text(path)](uint64_t offset, size_t size) {
    return files.ReadFilePart(path, offset, size);
  };
}

PeImage::PeImage(const ReadAt& read) : read_(read) {
  const Bytes head = Need(0, 64, u"DOS头");
  if (head[0] != 'M' || head[1] != 'Z') throw PeMalformed{u"不是PE文件"};
  const uint32_t pe_at = U32(head, 0x3C);
  if (pe_at < 4 || pe_at > kMaxHeaderOffset) throw PeMalformed{u"PE头的位置不合理"};
  const Bytes pe = Need(pe_at, 24, u"PE头");
  if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return;
  machine_ = U16(pe, 4);
  const uint16_t sections = U16(pe, 6);
  const uint16_t optional_size = U16(pe, 20);
  if (sections > kMaxSections) throw PeMalformed{u"节的数目不合理"};
  optional_ = Need(uint64_t(pe_at) + 24, optional_size, u"可选头");
  if (optional_.size() < 2) throw PeMalformed{u"可选头太短"};
  const uint16_t magic = U16(optional_, 0);
  if (magic == kMagicPe32)
    dir_at_ = 96;
  else if (magic == kMagicPe32Plus)
    dir_at_ = 112;
  else
    throw PeMalformed{u"可选头的类型未知"};
  is64_ = magic == kMagicPe32Plus;
  is_pe_ = true;
  if (optional_.size() < dir_at_) throw PeMalformed{u"可选头太短"};
  dir_count_ = U32(optional_, dir_at_ - 4);
  header_size_ = optional_.size() >= 64 ? U32(optional_, 60) : 0;
  ReadSections(uint64_t(pe_at) + 24 + optional_size, sections);
  // A file shorter than its sections say is cut short, whatever its headers still hold.
  uint64_t end = 0;
  for (const Section& s : sections_)
    if (s.raw_size != 0) end = std::max(end, uint64_t(s.raw_offset) + s.raw_size);
  if (end != 0) Need(end - 1, 1, u"节的数据");
}

PeDirectory PeImage::Directory(uint32_t index) const {
  PeDirectory d;
  const size_t at = dir_at_ + size_t{8} * index;
  if (index < dir_count_ && at + 8 <= optional_.size()) {
    d.rva = U32(optional_, at);
    d.size = U32(optional_, at + 4);
  }
  return d;
}

Bytes PeImage::Need(uint64_t offset, size_t size, TextView what) const {
  Bytes b = read_(offset, size);
  if (b.size() < size) throw PeMalformed{u"文件被截断（" + Text(what) + u"不完整）"};
  return b;
}

void PeImage::ReadSections(uint64_t at, uint16_t count) {
  const Bytes table = Need(at, size_t(count) * 40, u"节表");
  for (uint16_t i = 0; i < count; ++i) {
    const size_t s = size_t(i) * 40;
    sections_.push_back(
        {U32(table, s + 12), U32(table, s + 8), U32(table, s + 16), U32(table, s + 20)});
  }
}

uint64_t PeImage::Offset(uint32_t rva, uint32_t size, TextView what) const {
  for (const Section& s : sections_) {
    const uint32_t span = std::max(s.virtual_size, s.raw_size);
    if (rva < s.va || rva - s.va >= span) continue;
    const uint64_t inside = rva - s.va;
    if (inside + size > s.raw_size) break;
    return s.raw_offset + inside;
  }
  if (uint64_t(rva) + size <= header_size_) return rva;
  throw PeMalformed{Text(what) + u"指向文件之外"};
}

bool PeImage::Exports(std::string_view wanted) const {
  const PeDirectory exports = Directory(kDirExport);
  if (exports.rva == 0 || exports.size == 0) return false;
  const Bytes dir = Need(Offset(exports.rva, 40, u"导出表"), 40, u"导出表");
  const uint32_t names = U32(dir, 24);
  const uint32_t names_rva = U32(dir, 32);
  if (names == 0) return false;
  if (names > kMaxNames) throw PeMalformed{u"导出名称的数目不合理"};
  const Bytes table =
      Need(Offset(names_rva, names * 4, u"导出名称表"), size_t(names) * 4, u"导出名称表");
  // The names usually lie within the export block: read it once.
  Bytes block;
  if (exports.size <= kMaxExportBlock)
    block = read_(Offset(exports.rva, 40, u"导出表"), exports.size);
  for (uint32_t i = 0; i < names; ++i) {
    const uint32_t rva = U32(table, size_t(i) * 4);
    Bytes name;
    if (rva >= exports.rva && uint64_t(rva - exports.rva) + wanted.size() + 1 <= block.size()) {
      const size_t at = rva - exports.rva;
      name.assign(block.begin() + at, block.begin() + at + wanted.size() + 1);
    } else {
      name = read_(Offset(rva, 1, u"导出名称"), wanted.size() + 1);
    }
    if (name.size() == wanted.size() + 1 && name.back() == 0 &&
        std::equal(wanted.begin(), wanted.end(), name.begin()))
      return true;
  }
  return false;
}

std::optional<Bytes> PeImage::Resource(uint16_t type, TextView name, size_t max_size) const {
  const PeDirectory res = Directory(kDirResource);
  if (!is_pe_ || res.rva == 0 || res.size == 0) return std::nullopt;
  // Every offset in the tree is relative to its start and must stay inside the directory.
  auto tree = [&](uint32_t at, uint32_t size, TextView what) {
    if (uint64_t(at) + size > res.size || uint64_t(res.rva) + at + size > UINT32_MAX)
      throw PeMalformed{Text(what) + u"指向资源目录之外"};
    return Need(Offset(res.rva + at, size, what), size, what);
  };
  // One level: its entries as (name or id word, target word).
  auto level = [&](uint32_t at) {
    const Bytes head = tree(at, 16, u"资源目录");
    const uint32_t count = uint32_t(U16(head, 12)) + U16(head, 14);
    if (count > kMaxResourceEntries) throw PeMalformed{u"资源条目的数目不合理"};
    const Bytes entries = tree(at + 16, count * 8, u"资源条目");
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t i = 0; i < count; ++i)
      out.emplace_back(U32(entries, size_t{i} * 8), U32(entries, size_t{i} * 8 + 4));
    return out;
  };
  auto subdirectory = [&](uint32_t target) -> std::optional<uint32_t> {
    if ((target & kHighBit) == 0) return std::nullopt;  // data where a level should be
    return target & ~kHighBit;
  };
  auto named = [&](uint32_t word) {
    if ((word & kHighBit) == 0) return false;
    const uint32_t at = word & ~kHighBit;
    const uint16_t length = U16(tree(at, 2, u"资源名称"), 0);
    if (length != name.size() || length > kMaxResourceName) return false;
    const Text stored = DecodeUtf16(tree(at + 2, uint32_t(length) * 2, u"资源名称"));
    return EqualsNoCase(stored, name);
  };

  std::optional<uint32_t> names_at;
  for (const auto& [id, target] : level(0))
    if ((id & kHighBit) == 0 && id == type) names_at = subdirectory(target);
  if (!names_at) return std::nullopt;
  std::optional<uint32_t> languages_at;
  for (const auto& [word, target] : level(*names_at))
    if (named(word)) {
      languages_at = subdirectory(target);
      break;
    }
  if (!languages_at) return std::nullopt;
  const auto languages = level(*languages_at);
  if (languages.empty() || (languages[0].second & kHighBit) != 0) return std::nullopt;
  const Bytes entry = tree(languages[0].second, 16, u"资源数据项");
  const uint32_t data_rva = U32(entry, 0);
  const uint32_t size = std::min<uint64_t>(U32(entry, 4), max_size);
  return Need(Offset(data_rva, size, u"资源数据"), size, u"资源数据");
}

}  // namespace fl
