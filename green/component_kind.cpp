#include "green/component_kind.h"

#include <algorithm>
#include <string_view>

#include "system/lookup.h"

namespace fl {

namespace {

// Bounds that no real image reaches; past them a header is taken as damaged.
constexpr uint32_t kMaxHeaderOffset = 0x1000000;
constexpr uint16_t kMaxSections = 96;
constexpr uint32_t kMaxNames = 1u << 20;
constexpr size_t kMaxExportBlock = 16u << 20;

constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint32_t kDirExport = 0;
constexpr uint32_t kDirClr = 14;
constexpr uint32_t kClrStrongNameSigned = 0x8;

// A failed check: the reason the file is a plain library.
struct Malformed {
  Text reason;
};

uint16_t U16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}

struct Section {
  uint32_t va = 0, virtual_size = 0, raw_size = 0, raw_offset = 0;
};

struct Directory {
  uint32_t rva = 0, size = 0;
};

class Image {
 public:
  explicit Image(const ReadAt& read) : read_(read) {}

  // Exactly size bytes at offset, or the file is cut short.
  Bytes Need(uint64_t offset, size_t size, TextView what) const {
    Bytes b = read_(offset, size);
    if (b.size() < size) throw Malformed{u"文件被截断（" + Text(what) + u"不完整）"};
    return b;
  }

  ComponentInfo Classify() {
    ComponentInfo info;
    const Bytes head = read_(0, 64);
    if (head.empty()) return Plain(u"空文件");
    if (head.size() >= 4 &&
        std::string_view(reinterpret_cast<const char*>(head.data()), 4) == std::string_view("MSFT"))
      return TypeLibrary(head, 0x54);
    if (head.size() >= 4 &&
        std::string_view(reinterpret_cast<const char*>(head.data()), 4) == std::string_view("SLTG"))
      return TypeLibrary(head, 0x20);
    if (head.size() < 2 || head[0] != 'M' || head[1] != 'Z')
      return Plain(u"不是PE文件，也不是类型库");
    if (head.size() < 64) throw Malformed{u"文件被截断（DOS头不完整）"};
    const uint32_t pe_at = U32(head, 0x3C);
    if (pe_at < 4 || pe_at > kMaxHeaderOffset) throw Malformed{u"PE头的位置不合理"};
    const Bytes pe = Need(pe_at, 24, u"PE头");
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
      return Plain(u"只有DOS头，不是PE文件");
    const uint16_t machine = U16(pe, 4);
    const uint16_t sections = U16(pe, 6);
    const uint16_t optional_size = U16(pe, 20);
    if (sections > kMaxSections) throw Malformed{u"节的数目不合理"};
    const Bytes opt = Need(uint64_t(pe_at) + 24, optional_size, u"可选头");
    if (opt.size() < 2) throw Malformed{u"可选头太短"};
    const uint16_t magic = U16(opt, 0);
    size_t dir_at = 0;
    if (magic == kMagicPe32)
      dir_at = 96;
    else if (magic == kMagicPe32Plus)
      dir_at = 112;
    else
      throw Malformed{u"可选头的类型未知"};
    info.is64 = magic == kMagicPe32Plus;
    is64_ = info.is64;
    const uint16_t want_machine = info.is64 ? kMachineAmd64 : kMachineI386;
    if (machine != want_machine) return Plain(u"不是x86或x64的映像（机器类型不符）");
    if (opt.size() < dir_at) throw Malformed{u"可选头太短"};
    const uint32_t dir_count = U32(opt, dir_at - 4);
    auto dir = [&](uint32_t index) {
      Directory d;
      const size_t at = dir_at + size_t{8} * index;
      if (index < dir_count && at + 8 <= opt.size()) {
        d.rva = U32(opt, at);
        d.size = U32(opt, at + 4);
      }
      return d;
    };
    header_size_ = opt.size() >= 64 ? U32(opt, 60) : 0;
    ReadSections(uint64_t(pe_at) + 24 + optional_size, sections);
    // A file shorter than its sections say is cut short, whatever its headers still hold.
    uint64_t end = 0;
    for (const Section& s : sections_)
      if (s.raw_size != 0) end = std::max(end, uint64_t(s.raw_offset) + s.raw_size);
    if (end != 0) Need(end - 1, 1, u"节的数据");

    const Directory clr = dir(kDirClr);
    if (clr.rva != 0 && clr.size != 0) {
      if (clr.size < 72) throw Malformed{u"CLR头太短"};
      const Bytes cor = Need(Offset(clr.rva, 72, u"CLR头"), 72, u"CLR头");
      info.kind = ComponentKind::Assembly;
      const uint32_t flags = U32(cor, 16);
      const uint32_t sig_rva = U32(cor, 32), sig_size = U32(cor, 36);
      info.strong_named = (flags & kClrStrongNameSigned) != 0 && sig_rva != 0 && sig_size != 0;
      return info;
    }
    if (ExportsDllRegisterServer(dir(kDirExport))) {
      info.kind = ComponentKind::ComServer;
      return info;
    }
    return Plain(u"没有导出DllRegisterServer");
  }

 private:
  ComponentInfo Plain(TextView reason) const {
    ComponentInfo info;
    info.is64 = is64_;
    info.reason = Text(reason);
    return info;
  }

  ComponentInfo TypeLibrary(const Bytes& head, size_t header) const {
    if (head.size() < std::min<size_t>(header, 64))
      throw Malformed{u"文件被截断（类型库头不完整）"};
    if (header > 64) Need(0, header, u"类型库头");
    // The MSFT form names its own version after the signature.
    if (header == 0x54 && U32(head, 4) != 0x00010002) throw Malformed{u"类型库头的版本未知"};
    ComponentInfo info;
    info.kind = ComponentKind::TypeLibrary;
    return info;
  }

  void ReadSections(uint64_t at, uint16_t count) {
    const Bytes table = Need(at, size_t(count) * 40, u"节表");
    for (uint16_t i = 0; i < count; ++i) {
      const size_t s = size_t(i) * 40;
      sections_.push_back(
          {U32(table, s + 12), U32(table, s + 8), U32(table, s + 16), U32(table, s + 20)});
    }
  }

  // The file offset of size bytes at rva, which must lie in one section's file data.
  uint64_t Offset(uint32_t rva, uint32_t size, TextView what) const {
    for (const Section& s : sections_) {
      const uint32_t span = std::max(s.virtual_size, s.raw_size);
      if (rva < s.va || rva - s.va >= span) continue;
      const uint64_t inside = rva - s.va;
      if (inside + size > s.raw_size) break;
      return s.raw_offset + inside;
    }
    if (uint64_t(rva) + size <= header_size_) return rva;
    throw Malformed{Text(what) + u"指向文件之外"};
  }

  bool ExportsDllRegisterServer(const Directory& exports) {
    if (exports.rva == 0 || exports.size == 0) return false;
    const Bytes dir = Need(Offset(exports.rva, 40, u"导出表"), 40, u"导出表");
    const uint32_t names = U32(dir, 24);
    const uint32_t names_rva = U32(dir, 32);
    if (names == 0) return false;
    if (names > kMaxNames) throw Malformed{u"导出名称的数目不合理"};
    const Bytes table =
        Need(Offset(names_rva, names * 4, u"导出名称表"), size_t(names) * 4, u"导出名称表");
    // The names usually lie within the export block: read it once.
    Bytes block;
    uint64_t block_at = 0;
    if (exports.size <= kMaxExportBlock) {
      block_at = Offset(exports.rva, 40, u"导出表");
      block = read_(block_at, exports.size);
    }
    static constexpr std::string_view kName("DllRegisterServer");
    for (uint32_t i = 0; i < names; ++i) {
      const uint32_t rva = U32(table, size_t(i) * 4);
      Bytes name;
      if (rva >= exports.rva && uint64_t(rva - exports.rva) + kName.size() + 1 <= block.size()) {
        const size_t at = rva - exports.rva;
        name.assign(block.begin() + at, block.begin() + at + kName.size() + 1);
      } else {
        name = read_(Offset(rva, 1, u"导出名称"), kName.size() + 1);
      }
      if (name.size() == kName.size() + 1 && name.back() == 0 &&
          std::equal(kName.begin(), kName.end(), name.begin()))
        return true;
    }
    return false;
  }

  const ReadAt& read_;
  std::vector<Section> sections_;
  uint32_t header_size_ = 0;
  bool is64_ = false;
};

}  // namespace

ComponentInfo ClassifyComponent(const ReadAt& read) {
  try {
    return Image(read).Classify();
  } catch (const Malformed& m) {
    ComponentInfo info;
    info.reason = m.reason;
    return info;
  }
}

ComponentInfo ClassifyComponent(const Bytes& file) {
  return ClassifyComponent([&file](uint64_t offset, size_t size) {
    if (offset >= file.size()) return Bytes();
    const size_t from = static_cast<size_t>(offset);
    return Bytes(file.begin() + from, file.begin() + from + std::min(size, file.size() - from));
  });
}

ComponentInfo ClassifyComponentFile(FileSystem& files, TextView path) {
  return ClassifyComponent(
      [&](uint64_t offset, size_t size) { return files.ReadFilePart(path, offset, size); });
}

// A plain library, the one kind without a row, takes the fallback.
constexpr std::pair<ComponentKind, TextView> kKindNames[] = {
    {ComponentKind::Assembly, u"程序集"},
    {ComponentKind::ComServer, u"COM服务器"},
    {ComponentKind::TypeLibrary, u"类型库"},
};

TextView KindName(ComponentKind kind) { return Lookup(kKindNames, kind, u"普通库"); }

Text Describe(const ComponentInfo& info) {
  Text out(KindName(info.kind));
  if (info.kind == ComponentKind::Assembly)
    out += Text(info.is64 ? u"（64位" : u"（32位") + (info.strong_named ? u"，强名称）" : u"）");
  else if (info.kind == ComponentKind::ComServer)
    out += info.is64 ? u"（64位）" : u"（32位）";
  else if (info.kind == ComponentKind::PlainLibrary && !info.reason.empty())
    out += u"（" + info.reason + u"）";
  return out;
}

}  // namespace fl
