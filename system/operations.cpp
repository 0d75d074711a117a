#include "system/operations.h"

#include "system/helpers.h"

namespace fl {

void SaveUnicodeText(FileSystem& files, TextView path, TextView text) {
  if (text.empty()) return;
  Bytes bytes;
  bytes.reserve(2 + 2 * (text.size() + 2));
  bytes.push_back(0xFF);
  bytes.push_back(0xFE);
  auto put = [&bytes](char16_t c) {
    bytes.push_back(uint8_t(c & 0xFF));
    bytes.push_back(uint8_t(c >> 8));
  };
  for (char16_t c : text)
    put(c);
  put(u'\r');
  put(u'\n');
  files.WriteFile(path, bytes);
}

Text LoadUnicodeText(FileSystem& files, TextView path) {
  const Bytes bytes = files.ReadFile(path);
  size_t start = 0;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) start = 2;
  Text text;
  text.reserve((bytes.size() - start) / 2);
  for (size_t i = start; i + 1 < bytes.size(); i += 2)
    text.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
  return JoinLinesCrLf(SplitLines(text));
}

Text TextAround(TextView text, TextView separator, bool after) {
  const size_t at = text.find(separator);
  if (at == TextView::npos || separator.empty()) return Text();
  return after ? Text(text.substr(at + separator.size())) : Text(text.substr(0, at));
}

bool MatchesMask(TextView name, TextView mask) {
  // Iterative wildcard match with one backtrack point for the last star.
  size_t n = 0, m = 0, star = TextView::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == u'?' || AsciiLower(mask[m]) == AsciiLower(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == u'*') {
      star = m++;
      resume = n;
    } else if (star != TextView::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*')
    ++m;
  return m == mask.size();
}

namespace {

Text FindUnder(FileSystem& files, const Text& dir, TextView mask) {
  for (const DirEntry& entry : files.ListDirectory(dir)) {
    Text full = dir + entry.name;
    if (entry.is_directory) {
      Text found = FindUnder(files, full + u"\\", mask);
      if (!found.empty()) return found;
    } else if (MatchesMask(entry.name, mask)) {
      return full;
    }
  }
  return Text();
}

}  // namespace

Text FindFirstFileUnder(FileSystem& files, TextView dir, TextView mask) {
  Text root = Trim(dir);
  if (root.empty() || root.back() != u'\\') root += u'\\';
  return FindUnder(files, root, mask);
}

void ApplyRegText(const ProgramContext& ctx, TextView reg_text) {
  // An empty text would leave temp.reg as it was and import that again.
  if (reg_text.empty()) return;
  SaveUnicodeText(ctx.sv.files, ctx.FPath + u"\\temp.reg", reg_text);
  ctx.sv.processes.RunAndWait(u"regedit -s temp.reg", kSwHide, false);
}

void WriteBatchFile(const ProgramContext& ctx, TextView path, TextView batch_text) {
  std::string bytes;
  for (const Text& line : SplitLines(batch_text)) {
    bytes += ctx.sv.env.ToAnsi(line);
    bytes += "\r\n";
  }
  ctx.sv.files.WriteFile(path, Bytes(bytes.begin(), bytes.end()));
}

void RunBatchText(const ProgramContext& ctx, TextView batch_text) {
  WriteBatchFile(ctx, ctx.FPath + u"\\temp.bat", batch_text);
  ctx.sv.processes.RunAndWait(u"temp.bat", kSwHide, false);
}

void ImportRegFile(const ProgramContext& ctx, TextView path) {
  ctx.sv.processes.RunAndWait(u"regedit -s \"" + Text(path) + u"\"", kSwHide, false);
}

void RunWithSecurityOff(const ProgramContext& ctx, const std::function<void()>& step) {
  ctx.sv.processes.EnableDebugPrivilege(true);
  const Text bat = ctx.FPath + u"\\security.bat";
  WriteBatchFile(ctx, bat, ctx.FBatHeader + u"\"%dotNetPath%\\caspol.exe\" -security off");
  ctx.sv.processes.ShellOpen(bat, kSwHide);
  ctx.sv.processes.Sleep(1);
  // caspol keeps security off only while it runs; stop it and its batch however the step
  // ends.
  struct Restore {
    const ProgramContext& ctx;
    const Text& bat;
    ~Restore() {
      ctx.sv.processes.KillProcessByName(u"caspol.exe");
      // While the command interpreter still holds the batch, it goes when that lets go.
      ctx.sv.files.RemoveFile(bat);
    }
  } restore{ctx, bat};
  step();
}

}  // namespace fl
