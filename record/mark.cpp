#include "record/mark.h"

#include "record/record_file.h"
#include "system/sha256.h"

namespace fl {

namespace {

constexpr TextView kFields[] = {u"record=", u"sha256=", u"version=", u"time="};

}  // namespace

Bytes MarkData(const GreenMark& mark) {
  const Text* values[] = {&mark.record, &mark.sha256, &mark.version, &mark.time};
  Bytes data;
  for (size_t i = 0; i < 4; ++i) {
    AppendUtf16(data, Text(kFields[i]) + *values[i]);
    data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), {0, 0});
  return data;
}

bool ParseMarkData(const Bytes& data, GreenMark& mark) {
  mark = GreenMark();
  const Text text = DecodeUtf16(data);
  Text* values[] = {&mark.record, &mark.sha256, &mark.version, &mark.time};
  bool seen[4] = {};
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find(u'\0', from);
    if (end == Text::npos) end = text.size();
    const TextView line = TextView(text).substr(from, end - from);
    for (size_t i = 0; i < 4; ++i)
      if (StartsWith(line, kFields[i]) && !seen[i]) {
        *values[i] = Text(line.substr(kFields[i].size()));
        seen[i] = true;
      }
    from = end + 1;
  }
  // A record name is a plain file name, so that the mark cannot lead out of the folder.
  if (mark.record.find_first_of(u"\\/:") != Text::npos || mark.record == u"." ||
      mark.record == u"..")
    return false;
  return seen[0] && seen[1];
}

Text MarkTime(const LocalTime& t) { return DateTimeText(t); }

bool ReadMark(Registry& registry, TextView folder, GreenMark& mark) {
  mark = GreenMark();
  auto key = registry.Open(RegRoot::LocalMachine, kMarkKey, RegAccess::ReadOnly);
  if (!key) return false;
  uint32_t type = 0, size = 0;
  if (!key->QueryValue(folder, type, size)) return false;
  if (type != kRegMultiSz || !ParseMarkData(key->ReadBytes(folder, size), mark)) mark = GreenMark();
  return true;
}

void WriteMark(Registry& registry, TextView folder, const GreenMark& mark) {
  registry.Create(RegRoot::LocalMachine, kMarkKey)->WriteValue(folder, kRegMultiSz, MarkData(mark));
}

bool RemoveMark(Registry& registry, TextView folder) {
  auto key = registry.Open(RegRoot::LocalMachine, kMarkKey, RegAccess::Full);
  if (!key) return true;
  if (!key->DeleteValue(folder)) return false;
  // The last mark takes its keys along, so that a machine given back holds nothing of ours.
  const bool empty = key->ValueNames().empty() && !key->HasSubKeys();
  key.reset();
  if (!empty) return true;
  if (!registry.DeleteTree(RegRoot::LocalMachine, kMarkKey)) return false;
  const TextView parent = kMarkKey.substr(0, kMarkKey.rfind(u'\\'));
  auto up = registry.Open(RegRoot::LocalMachine, parent, RegAccess::ReadOnly);
  if (up && up->ValueNames().empty() && !up->HasSubKeys()) {
    up.reset();
    return registry.DeleteTree(RegRoot::LocalMachine, parent);
  }
  return true;
}

RecordTrust JudgeRecord(const GreenMark& mark, const Bytes* bytes, TextView folder,
                        PriorState& state) {
  if (mark.record.empty()) return RecordTrust::None;
  if (bytes == nullptr) return RecordTrust::Missing;
  if (!EqualsNoCase(Sha256Hex(Sha256(*bytes)), mark.sha256)) return RecordTrust::Altered;
  PriorState parsed;
  if (!ParseState(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                  parsed) ||
      !EqualsNoCase(parsed.folder, folder))
    return RecordTrust::Foreign;
  state = std::move(parsed);
  return RecordTrust::Trusted;
}

}  // namespace fl
