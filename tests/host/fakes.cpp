#include "tests/host/fakes.h"

#include <algorithm>

#include "system/utf16.h"
#include "tests/host/test_util.h"

namespace fl::test {
namespace {

std::vector<Text> SplitPath(TextView path) {
  std::vector<Text> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == u'\\') {
      if (i > start) parts.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

Text StripSlash(TextView path) {
  Text p(path);
  while (!p.empty() && p.back() == u'\\')
    p.pop_back();
  return p;
}

Text ParentOf(TextView path) {
  const size_t at = path.find_last_of(u'\\');
  return at == TextView::npos ? Text() : Text(path.substr(0, at));
}

class FakeOpenKey : public RegistryKey {
 public:
  FakeOpenKey(FakeKey& key, bool writable) : key_(key), writable_(writable) {}

  Text ReadString(TextView name) override {
    FakeValue* v = key_.FindValue(name);
    if (v == nullptr) return Text();
    // As Windows does for a value of another type.
    if (v->type != kRegSz && v->type != kRegExpandSz)
      throw SystemError(1629, u"Data of this type is not supported.");
    const Text text = DecodeUtf16(v->data);
    return text.substr(0, text.find(u'\0'));
  }
  uint32_t ReadInteger(TextView name) override {
    FakeValue* v = key_.FindValue(name);
    if (v == nullptr || v->type != kRegDword || v->data.size() != 4)
      throw SystemError(2, u"Invalid data type for '" + Text(name) + u"'");
    return uint32_t(v->data[0]) | uint32_t(v->data[1]) << 8 | uint32_t(v->data[2]) << 16 |
           uint32_t(v->data[3]) << 24;
  }
  bool QueryValue(TextView name, uint32_t& type, uint32_t& size) override {
    FakeValue* v = key_.FindValue(name);
    if (v == nullptr) return false;
    type = v->type;
    size = uint32_t(v->data.size());
    return true;
  }
  Bytes ReadBytes(TextView name, uint32_t size) override {
    FakeValue* v = key_.FindValue(name);
    if (v == nullptr || v->data.size() < size) throw SystemError(234, u"More data is available.");
    return Bytes(v->data.begin(), v->data.begin() + size);
  }
  std::vector<Text> ValueNames() override {
    std::vector<Text> out;
    for (const FakeValue& v : key_.values)
      out.push_back(v.name);
    return out;
  }
  std::vector<Text> SubKeyNames() override {
    std::vector<Text> out;
    for (const auto& k : key_.subkeys)
      out.push_back(k->name);
    return out;
  }
  bool HasSubKeys() override { return !key_.subkeys.empty(); }
  void WriteString(TextView name, TextView text) override {
    if (!writable_) throw SystemError(5, u"Access is denied.");
    FakeValue* v = key_.FindValue(name);
    if (v == nullptr) {
      key_.values.push_back(FakeValue{Text(name), kRegSz, {}});
      v = &key_.values.back();
    }
    v->type = kRegSz;
    v->data = Utf16Z(text);
  }
  void WriteValue(TextView name, uint32_t type, const Bytes& data) override {
    if (!writable_) throw SystemError(5, u"Access is denied.");
    FakeValue* v = key_.FindValue(name);
    if (v == nullptr) {
      key_.values.push_back(FakeValue{Text(name), type, {}});
      v = &key_.values.back();
    }
    v->type = type;
    v->data = data;
  }
  bool DeleteValue(TextView name) override {
    if (!writable_) return false;
    auto& vs = key_.values;
    vs.erase(std::remove_if(vs.begin(), vs.end(),
                            [&](const FakeValue& v) { return EqualsNoCase(v.name, name); }),
             vs.end());
    return true;
  }

 private:
  FakeKey& key_;
  bool writable_;
};

const char16_t* RootName(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine:
      return u"HKEY_LOCAL_MACHINE";
    case RegRoot::CurrentUser:
      return u"HKEY_CURRENT_USER";
    case RegRoot::ClassesRoot:
      return u"HKEY_CLASSES_ROOT";
  }
  return u"";
}

}  // namespace

// ---------------------------------------------------------------- registry

FakeValue* FakeKey::FindValue(TextView n) {
  for (FakeValue& v : values)
    if (EqualsNoCase(v.name, n)) return &v;
  return nullptr;
}

FakeKey* FakeKey::FindSubKey(TextView n) {
  for (auto& k : subkeys)
    if (EqualsNoCase(k->name, n)) return k.get();
  return nullptr;
}

FakeKey* FakeRegistry::Find(RegRoot root, TextView path) {
  FakeKey* key = &roots_[int(root)];
  for (const Text& part : SplitPath(path)) {
    key = key->FindSubKey(part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

FakeKey& FakeRegistry::Ensure(RegRoot root, TextView path) {
  FakeKey* key = &roots_[int(root)];
  for (const Text& part : SplitPath(path)) {
    FakeKey* sub = key->FindSubKey(part);
    if (sub == nullptr) {
      key->subkeys.push_back(std::make_unique<FakeKey>());
      sub = key->subkeys.back().get();
      sub->name = part;
    }
    key = sub;
  }
  return *key;
}

std::unique_ptr<RegistryKey> FakeRegistry::Open(RegRoot root, TextView path, RegAccess access) {
  FakeKey* key = Find(root, path);
  if (key == nullptr) return nullptr;
  if (key->denied || (key->read_only && access == RegAccess::Full))
    throw SystemError(5, u"Access is denied.", Text(RootName(root)) + u"\\" + Text(path));
  opened.push_back(Text(RootName(root)) + u"\\" + Text(path));
  return std::make_unique<FakeOpenKey>(*key, access == RegAccess::Full);
}

std::unique_ptr<RegistryKey> FakeRegistry::Create(RegRoot root, TextView path) {
  FakeKey& key = Ensure(root, path);
  if (key.denied || key.read_only) throw SystemError(5, u"Access is denied.");
  return std::make_unique<FakeOpenKey>(key, true);
}

bool FakeRegistry::DeleteTree(RegRoot root, TextView path) {
  const std::vector<Text> parts = SplitPath(path);
  if (parts.empty()) return false;
  for (const Text& kept : undeletable)
    if (EqualsNoCase(kept, Text(RootName(root)) + u"\\" + Text(path))) return false;
  FakeKey* parent = &roots_[int(root)];
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    parent = parent->FindSubKey(parts[i]);
    if (parent == nullptr) return true;
  }
  auto& subs = parent->subkeys;
  subs.erase(std::remove_if(subs.begin(), subs.end(),
                            [&](const auto& k) { return EqualsNoCase(k->name, parts.back()); }),
             subs.end());
  return true;
}

void FakeRegistry::SetRaw(RegRoot root, TextView path, TextView name, uint32_t type, Bytes data) {
  FakeKey& key = Ensure(root, path);
  FakeValue* v = key.FindValue(name);
  if (v == nullptr) {
    key.values.push_back(FakeValue{Text(name), type, {}});
    v = &key.values.back();
  }
  v->type = type;
  v->data = std::move(data);
}

void FakeRegistry::SetString(RegRoot root, TextView path, TextView name, TextView value,
                             uint32_t type) {
  SetRaw(root, path, name, type, Utf16Z(value));
}

void FakeRegistry::SetDword(RegRoot root, TextView path, TextView name, uint32_t value) {
  SetRaw(root, path, name, kRegDword,
         Bytes{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

Text FakeRegistry::GetString(RegRoot root, TextView path, TextView name) {
  auto key = Open(root, path, RegAccess::ReadOnly);
  return key ? key->ReadString(name) : Text();
}

// ---------------------------------------------------------------- files

FakeFileSystem::Entry* FakeFileSystem::FindEntry(TextView path) {
  const Text p = StripSlash(path);
  for (Entry& e : entries_)
    if (EqualsNoCase(e.path, p)) return &e;
  return nullptr;
}

bool FakeFileSystem::Writable(TextView path) const {
  for (const Text& prefix : read_only_prefixes)
    if (path.size() >= prefix.size() && EqualsNoCase(path.substr(0, prefix.size()), prefix))
      return false;
  return true;
}

bool FakeFileSystem::FileExists(TextView path) {
  Entry* e = FindEntry(path);
  return e != nullptr && !e->is_dir && !path.empty() && path.back() != u'\\';
}

bool FakeFileSystem::DirectoryExists(TextView path) {
  Entry* e = FindEntry(path);
  return e != nullptr && e->is_dir;
}

Bytes FakeFileSystem::ReadFile(TextView path) {
  Entry* e = FindEntry(path);
  if (e == nullptr || e->is_dir)
    throw SystemError(
        2, u"Cannot open file \"" + Text(path) + u"\". The system cannot find the file specified.");
  return e->data;
}

void FakeFileSystem::WriteFile(TextView path, const Bytes& data) {
  Changing(path);
  if (!DirectoryExists(ParentOf(path)))
    throw SystemError(3, u"Cannot create file \"" + Text(path) +
                             u"\". The system cannot find the path specified.");
  if (!Writable(path))
    throw SystemError(5, u"Cannot create file \"" + Text(path) + u"\". Access is denied.");
  Entry* e = FindEntry(path);
  if (e != nullptr && e->is_dir) throw SystemError(5, u"Access is denied.");
  // As the real one: a link at the name is neither written through nor replaced.
  if (e != nullptr && e->reparse_point)
    throw SystemError(5, u"拒绝写入“" + Text(path) + u"”：那里是一个链接（重解析点）。");
  if (e == nullptr) {
    entries_.push_back(Entry{StripSlash(path), false, {}, {}, false});
    e = &entries_.back();
  }
  e->data = data;
  if (on_write) on_write(path);
}

void FakeFileSystem::WriteFileWithSecurity(TextView path, const Bytes& data, TextView descriptor) {
  WriteFile(path, data);
  // A new file moved over the name: its own descriptor, with its creator as the owner.
  FindEntry(path)->descriptor = u"O:BA" + Text(descriptor);
}

void FakeFileSystem::WriteSecurity(TextView path, TextView descriptor) {
  Entry* e = FindEntry(path);
  if (e == nullptr) throw SystemError(2, u"The system cannot find the file specified.");
  if (e->reparse_point)
    throw SystemError(1920, u"拒绝更改“" + Text(path) + u"”的权限：那里是一个链接（重解析点）。");
  if (!Writable(path)) throw SystemError(5, u"Access is denied.");
  if (keeps_security_written) e->descriptor = Text(descriptor);
  security_writes.push_back(Text(path) + u" " + Text(descriptor));
}

bool FakeFileSystem::CopyFileTo(TextView from, TextView to, bool fail_if_exists) {
  NoteBreach(from);
  Entry* src = FindEntry(from);
  if (src == nullptr || src->is_dir) return false;
  if (fail_if_exists && FindEntry(to) != nullptr) return false;
  if (!DirectoryExists(ParentOf(to)) || !Writable(to)) return false;
  const Bytes data = src->data;
  // As the real one: a refused write is a failed copy.
  try {
    WriteFile(to, data);
  } catch (const SystemError&) {
    return false;
  }
  return true;
}

bool FakeFileSystem::RemoveFile(TextView path) {
  Changing(path);
  const Text p = StripSlash(path);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!it->is_dir && EqualsNoCase(it->path, p)) {
      if (!Writable(p)) return false;
      entries_.erase(it);
      if (on_delete) on_delete(path);
      return true;
    }
  }
  return false;
}

std::vector<DirEntry> FakeFileSystem::ListDirectory(TextView dir) {
  const Text d = StripSlash(dir);
  NoteBreach(d + u"\\*");
  if (!DirectoryExists(d))
    throw SystemError(3, u"The system cannot find the path specified: " + Text(dir));
  std::vector<DirEntry> out;
  for (const Entry& e : entries_)
    if (EqualsNoCase(ParentOf(e.path), d))
      out.push_back(DirEntry{e.path.substr(d.size() + 1), e.is_dir, e.reparse_point});
  return out;
}

bool FakeFileSystem::MakeDirectory(TextView path) {
  const Text p = StripSlash(path);
  if (DirectoryExists(p)) return true;
  Changing(p);
  if (FindEntry(p) != nullptr || !Writable(p)) return false;
  const Text parent = ParentOf(p);
  if (!parent.empty() && !MakeDirectory(parent)) return false;
  entries_.push_back(Entry{p, true, {}, {}, false});
  if (on_folder_made) on_folder_made(p);
  return true;
}

bool FakeFileSystem::RemoveEmptyDirectory(TextView path) {
  const Text p = StripSlash(path);
  if (!DirectoryExists(p)) return true;
  Changing(p);
  if (!Writable(p)) return false;
  for (const Entry& e : entries_)
    if (EqualsNoCase(ParentOf(e.path), p)) return false;
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (EqualsNoCase(it->path, p)) {
      entries_.erase(it);
      if (on_folder_removed) on_folder_removed(p);
      break;
    }
  return true;
}

bool FakeFileSystem::RenameFile(TextView from, TextView to) {
  Entry* src = FindEntry(from);
  if (src == nullptr || src->is_dir || !Writable(to) || !DirectoryExists(ParentOf(to)))
    return false;
  if (Entry* target = FindEntry(to); target != nullptr && target->is_dir) return false;
  Bytes data = std::move(src->data);
  const Text from_path = src->path;
  entries_.erase(std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& e) { return e.path == from_path; }));
  Entry* dst = FindEntry(to);
  if (dst == nullptr) {
    entries_.push_back(Entry{StripSlash(to), false, {}, {}, false});
    dst = &entries_.back();
  }
  dst->data = std::move(data);
  if (on_write) on_write(to);
  return true;
}

void FakeFileSystem::CreateFolder(TextView path) {
  const Text p = StripSlash(path);
  Entry* e = FindEntry(p);
  if (e != nullptr && e->is_dir) return;
  if (e != nullptr || !Writable(p))
    throw SystemError(5, u"Cannot create folder \"" + p + u"\". Access is denied.");
  AddDirectory(p);
  if (on_write) on_write(p);
}

void FakeFileSystem::NoteBreach(TextView path) {
  for (Text above = ParentOf(path); !above.empty(); above = ParentOf(above)) {
    const Entry* e = FindEntry(above);
    if (e != nullptr && e->reparse_point) {
      breaches.emplace_back(path);
      return;
    }
    if (above.find(u'\\') == Text::npos) return;
  }
}

void FakeFileSystem::Changing(TextView path) {
  if (before_change) before_change(path);
  NoteBreach(path);
}

void FakeFileSystem::MakeLink(TextView path) {
  Entry* e = FindEntry(path);
  if (e == nullptr) {
    AddDirectory(path);
    e = FindEntry(path);
  }
  e->is_dir = true;
  e->reparse_point = true;
}

bool FakeFileSystem::SwapForLink(TextView path) {
  for (const Text& h : *held_folders)
    if (EqualsNoCase(h, StripSlash(path))) return false;
  MakeLink(path);
  return true;
}

namespace {

class FakeHeldFolders : public HeldFolders {
 public:
  explicit FakeHeldFolders(std::shared_ptr<std::vector<Text>> held) : held_(std::move(held)) {}
  ~FakeHeldFolders() override {
    for (const Text& path : mine_)
      for (auto it = held_->begin(); it != held_->end(); ++it)
        if (*it == path) {
          held_->erase(it);
          break;
        }
  }
  void Hold(Text path) {
    held_->push_back(path);
    mine_.push_back(std::move(path));
  }

 private:
  std::shared_ptr<std::vector<Text>> held_;
  std::vector<Text> mine_;
};

}  // namespace

std::unique_ptr<HeldFolders> FakeFileSystem::HoldFolders(TextView root, TextView folder,
                                                         bool create) {
  using Cause = SystemError::Cause;
  const Text r = StripSlash(root), target = StripSlash(folder);
  if (!EqualsNoCase(TextView(target).substr(0, std::min(r.size(), target.size())), r) ||
      (target.size() > r.size() && target[r.size()] != u'\\'))
    throw SystemError(123, u"", folder);
  if (!DirectoryExists(r)) throw SystemError(3, u"", r);
  auto held = std::make_unique<FakeHeldFolders>(held_folders);
  held->Hold(r);
  for (size_t at = r.size(); at < target.size();) {
    const size_t next = std::min(target.find(u'\\', at + 1), target.size());
    const Text path = target.substr(0, next);
    at = next;
    Entry* e = FindEntry(path);
    if (e == nullptr) {
      if (!create) return nullptr;
      if (!MakeDirectory(path)) throw SystemError(5, u"Access is denied.", path);
      e = FindEntry(path);
    }
    if (e->reparse_point) throw SystemError(5, u"", folder, Cause::Link, path);
    if (!e->is_dir) throw SystemError(267, u"", folder, Cause::IsFile, path);
    held->Hold(path);
  }
  return held;
}

PathSecurity FakeFileSystem::ReadSecurity(TextView path) {
  PathSecurity security;
  Entry* e = FindEntry(path);
  if (e == nullptr) return security;
  security.kind = e->is_dir ? PathSecurity::Folder : PathSecurity::File;
  security.reparse_point = e->reparse_point;
  security.descriptor = e->descriptor.empty() ? default_descriptor : e->descriptor;
  return security;
}

bool FakeFileSystem::CreateFolderWithSecurity(TextView path, TextView descriptor) {
  const Text p = StripSlash(path);
  if (FindEntry(p) != nullptr) return false;
  if (!DirectoryExists(ParentOf(p)))
    throw SystemError(3, u"The system cannot find the path specified: " + p);
  if (!Writable(p)) throw SystemError(5, u"Cannot create folder \"" + p + u"\". Access is denied.");
  // What the folder's creator gets as its owner.
  entries_.push_back(Entry{p, true, {}, u"O:BA" + Text(descriptor), false});
  if (on_write) on_write(p);
  return true;
}

namespace {

class FakeHeldFile : public HeldFile {
 public:
  FakeHeldFile(std::shared_ptr<std::vector<Text>> held, Text path)
      : held_(std::move(held)), path_(std::move(path)) {
    held_->push_back(path_);
  }
  ~FakeHeldFile() override {
    for (auto it = held_->begin(); it != held_->end(); ++it)
      if (EqualsNoCase(*it, path_)) {
        held_->erase(it);
        break;
      }
  }

 private:
  std::shared_ptr<std::vector<Text>> held_;
  Text path_;
};

}  // namespace

std::unique_ptr<HeldFile> FakeFileSystem::HoldFile(TextView path, TextView descriptor,
                                                   const Bytes& content, Bytes& holder) {
  for (const Text& h : *held)
    if (EqualsNoCase(h, path)) {
      holder = ReadFile(path);
      return nullptr;
    }
  const bool is_new = FindEntry(path) == nullptr;
  WriteFile(path, content);
  if (is_new) FindEntry(path)->descriptor = u"O:BA" + Text(descriptor);
  return std::make_unique<FakeHeldFile>(held, StripSlash(path));
}

void FakeFileSystem::SetSecurity(TextView path, TextView descriptor, bool reparse_point) {
  Entry* e = FindEntry(path);
  if (e == nullptr) throw std::logic_error("SetSecurity: no such entry");
  e->descriptor = Text(descriptor);
  e->reparse_point = reparse_point;
}

Text FakeFileSystem::SecurityOf(TextView path) {
  Entry* e = FindEntry(path);
  return e == nullptr ? Text() : e->descriptor.empty() ? default_descriptor : e->descriptor;
}

void FakeFileSystem::AddDirectory(TextView path) {
  const Text p = StripSlash(path);
  if (p.empty() || FindEntry(p) != nullptr) return;
  const Text parent = ParentOf(p);
  if (!parent.empty()) AddDirectory(parent);
  entries_.push_back(Entry{p, true, {}, {}, false});
}

void FakeFileSystem::AddFile(TextView path, std::string_view content) {
  AddDirectory(ParentOf(path));
  Entry* e = FindEntry(path);
  if (e == nullptr) {
    entries_.push_back(Entry{StripSlash(path), false, {}, {}, false});
    e = &entries_.back();
  }
  e->data.assign(content.begin(), content.end());
}

std::string FakeFileSystem::Content(TextView path) {
  Entry* e = FindEntry(path);
  return e == nullptr ? std::string() : std::string(e->data.begin(), e->data.end());
}

// ---------------------------------------------------------------- processes

RunResult FakeProcesses::RunAndWait(TextView command_line, TextView working_folder, uint16_t,
                                    bool pump_messages) {
  trace.push_back(u"run " + Text(command_line));
  folders.emplace_back(working_folder);
  pumped.push_back(pump_messages);
  const int32_t code = on_run ? on_run(command_line) : 0;
  if (code == kNotStarted) return RunResult{false, 0, 2};
  return RunResult{true, uint32_t(code), 0};
}

namespace {

class FakeStarted : public StartedProcess {
 public:
  FakeStarted(FakeProcesses& processes, Text command_line)
      : processes_(processes), command_line_(std::move(command_line)) {}
  bool Running(uint32_t) override {
    return processes_.still_running ? processes_.still_running() : true;
  }
  bool End() override {
    processes_.trace.push_back(u"end " + command_line_);
    return processes_.ends;
  }

 private:
  FakeProcesses& processes_;
  Text command_line_;
};

}  // namespace

std::unique_ptr<StartedProcess> FakeProcesses::Start(TextView, TextView command_line,
                                                     TextView working_folder,
                                                     TextView output_file) {
  // The output file comes first: when it cannot be created, nothing starts.
  const bool starts = !on_start || on_start(command_line, output_file);
  trace.push_back(u"start " + Text(command_line));
  folders.emplace_back(working_folder);
  if (!starts) return nullptr;
  return std::make_unique<FakeStarted>(*this, Text(command_line));
}

uint32_t FakeProcesses::StartHidden(TextView application, TextView command_line,
                                    TextView working_dir) {
  starts.push_back({Text(application), Text(command_line), Text(working_dir)});
  if (std::find(unstartable.begin(), unstartable.end(), command_line) != unstartable.end())
    return 0;
  running_.emplace_back(++last_id_, Text(command_line));
  working_dirs_[last_id_] = Text(working_dir);
  most_running = std::max(most_running, running_.size());
  return last_id_;
}

Processes::Ended FakeProcesses::WaitForAny(const std::vector<uint32_t>& ids) {
  for (auto it = running_.rbegin(); it != running_.rend(); ++it) {
    if (std::find(ids.begin(), ids.end(), it->first) == ids.end()) continue;
    const auto [id, command] = *it;
    running_.erase(std::next(it).base());
    const RunResult r = RunAndWait(command, working_dirs_[id], 0, true);
    return {id, r.started ? static_cast<int32_t>(r.exit_code) : -1};
  }
  throw std::logic_error("WaitForAny: nothing started among the ids");
}

Text RegImportLine(TextView file) { return Text(kFakeRegedit) + u" -s \"" + Text(file) + u"\""; }
Text BatchLine(TextView file) { return Text(kFakeCmd) + u" /D /S /C \"\"" + Text(file) + u"\"\""; }
Text CmdLine(TextView command) { return Text(kFakeCmd) + u" /D " + Text(command); }

FakeMachine::FakeMachine() {
  // Every Windows has its shared data folder, its system and fonts folders and the public
  // documents.
  files.AddDirectory(u"C:\\ProgramData");
  files.AddDirectory(u"C:\\Windows\\system32");
  files.AddDirectory(u"C:\\Windows\\Fonts");
  files.AddDirectory(u"C:\\Users\\Public\\Documents");
  files.AddDirectory(kFakeTemp);
  // The .NET 2.0 caspol, whose security policy the RegAsm step switches off.
  files.AddFile(u"C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\caspol.exe");
  // caspol switches security off: its output file is created and written at its start.
  processes.on_start = [this](TextView, TextView output_file) {
    if (!output_file.empty()) files.WriteFile(output_file, Bytes{'o', 'f', 'f'});
    return true;
  };
}

// ---------------------------------------------------------------- shell

bool FakeShell::WriteShellLink(TextView link_path, const ShellLinkData& link) {
  links[Text(link_path)] = link;
  link_order.push_back(Text(link_path));
  return true;
}

bool FakeShell::PickFolder(TextView title, TextView, Text& path) {
  picker_titles.push_back(Text(title));
  path = picked_folder;
  return !picked_folder.empty();
}

VersionQuery FakeShell::FileVersion(TextView path, uint32_t& ms, uint32_t& ls) {
  for (const auto& [p, v] : versions) {
    if (!EqualsNoCase(p, path)) continue;
    ms = v.ms;
    ls = v.ls;
    return v.result;
  }
  return VersionQuery::NoInfo;
}

// ---------------------------------------------------------------- environment

Text FakeEnvironment::Variable(TextView name) {
  for (const auto& [k, v] : vars)
    if (EqualsNoCase(k, name)) return v;
  return Text();
}

Text FakeEnvironment::Expand(TextView text) {
  Text out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(u'%', i);
    const size_t close = open == TextView::npos ? TextView::npos : text.find(u'%', open + 1);
    if (close == TextView::npos) break;
    const Text name(text.substr(open + 1, close - open - 1));
    const Text value = Variable(name);
    out.append(text.substr(i, open - i));
    if (value.empty() && !vars.count(name))
      out.append(text.substr(open, close - open + 1));
    else
      out.append(value);
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
}

// The fake's code page is Latin-1: enough to see what a conversion does to the bytes.
std::string FakeEnvironment::ToAnsi(TextView text) {
  std::string out;
  for (char16_t c : text)
    out.push_back(c < 256 ? char(c) : '?');
  return out;
}

Text FakeEnvironment::FromAnsi(std::string_view bytes) {
  Text out;
  for (char c : bytes)
    out.push_back(char16_t(static_cast<unsigned char>(c)));
  return out;
}

// ---------------------------------------------------------------- user interface

}  // namespace fl::test
