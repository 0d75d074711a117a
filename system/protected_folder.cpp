#include "system/protected_folder.h"

namespace fl {
namespace {

struct Alias {
  TextView alias;
  TextView sid;
};

// The well-known aliases of the string form that stand for one SID on every machine.
constexpr Alias kAliases[] = {
    {u"AN", u"S-1-5-7"},      {u"AO", u"S-1-5-32-548"}, {u"AU", u"S-1-5-11"},
    {u"BA", u"S-1-5-32-544"}, {u"BG", u"S-1-5-32-546"}, {u"BO", u"S-1-5-32-551"},
    {u"BU", u"S-1-5-32-545"}, {u"CG", u"S-1-3-1"},      {u"CO", u"S-1-3-0"},
    {u"OW", u"S-1-3-4"},      {u"ED", u"S-1-5-9"},      {u"IU", u"S-1-5-4"},
    {u"LS", u"S-1-5-19"},     {u"NS", u"S-1-5-20"},     {u"NU", u"S-1-5-2"},
    {u"PO", u"S-1-5-32-550"}, {u"PU", u"S-1-5-32-547"}, {u"RC", u"S-1-5-12"},
    {u"RD", u"S-1-5-32-555"}, {u"RE", u"S-1-5-32-552"}, {u"RU", u"S-1-5-32-554"},
    {u"SO", u"S-1-5-32-549"}, {u"SU", u"S-1-5-6"},      {u"SY", u"S-1-5-18"},
    {u"WD", u"S-1-1-0"},      {u"WR", u"S-1-5-33"},     {u"AC", u"S-1-15-2-1"},
    {u"NO", u"S-1-5-32-556"}, {u"MU", u"S-1-5-32-558"}, {u"LU", u"S-1-5-32-559"},
    {u"IS", u"S-1-5-32-568"}, {u"CY", u"S-1-5-32-569"}, {u"ER", u"S-1-5-32-573"},
};

struct Right {
  TextView letters;
  uint32_t mask;
};

constexpr Right kRights[] = {
    {u"GA", 0x10000000}, {u"GR", 0x80000000}, {u"GW", 0x40000000}, {u"GX", 0x20000000},
    {u"RC", 0x00020000}, {u"SD", 0x00010000}, {u"WD", 0x00040000}, {u"WO", 0x00080000},
    {u"RP", 0x00000010}, {u"WP", 0x00000020}, {u"CC", 0x00000001}, {u"DC", 0x00000002},
    {u"LC", 0x00000004}, {u"SW", 0x00000008}, {u"LO", 0x00000080}, {u"DT", 0x00000040},
    {u"CR", 0x00000100}, {u"FA", 0x001F01FF}, {u"FR", 0x00120089}, {u"FW", 0x00120116},
    {u"FX", 0x001200A0}, {u"KA", 0x000F003F}, {u"KR", 0x00020019}, {u"KW", 0x00020006},
    {u"KX", 0x00020019},
};

struct Flag {
  TextView letters;
  uint32_t bit;
};

constexpr Flag kFlags[] = {{u"OI", kAceObjectInherit},
                           {u"CI", kAceContainerInherit},
                           {u"NP", kAceNoPropagate},
                           {u"IO", kAceInheritOnly},
                           {u"ID", kAceInherited},
                           {u"SA", 0x40},
                           {u"FA", 0x80}};

bool IsUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

Text Upper(TextView text) {
  Text out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return out;
}

bool ParseSid(TextView text, Text& sid) {
  const Text t = Upper(text);
  if (t.size() == 2 && IsUpper(t[0]) && IsUpper(t[1])) {
    for (const Alias& a : kAliases)
      if (t == a.alias) {
        sid = Text(a.sid);
        return true;
      }
    sid = t;  // bound to a domain or machine: never one of the trusted SIDs here
    return true;
  }
  if (t.size() < 5 || t.substr(0, 4) != u"S-1-") return false;
  bool digit_before = false;
  for (size_t i = 4; i < t.size(); ++i) {
    if (IsDigit(t[i])) {
      digit_before = true;
    } else if (t[i] == u'-' && digit_before) {
      digit_before = false;
    } else {
      return false;
    }
  }
  if (!digit_before) return false;
  sid = t;
  return true;
}

bool ParseNumber(TextView text, uint32_t& value) {
  uint64_t v = 0;
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    if (text.size() > 10) return false;
    for (char16_t c : text.substr(2)) {
      uint32_t d;
      if (IsDigit(c)) {
        d = c - u'0';
      } else if (c >= u'a' && c <= u'f') {
        d = c - u'a' + 10;
      } else if (c >= u'A' && c <= u'F') {
        d = c - u'A' + 10;
      } else {
        return false;
      }
      v = v * 16 + d;
    }
  } else {
    if (text.empty() || text.size() > 10) return false;
    for (char16_t c : text) {
      if (!IsDigit(c)) return false;
      v = v * 10 + (c - u'0');
    }
    if (v > 0xffffffffu) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

// The bits of a run of two-letter names, each looked up in the table; false for a name it
// does not hold.
template <typename Entry, size_t N>
bool ParseLetterPairs(TextView text, const Entry (&table)[N], uint32_t Entry::*value,
                      uint32_t& bits) {
  bits = 0;
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    const Text pair = Upper(text.substr(i, 2));
    bool known = false;
    for (const Entry& e : table)
      if (pair == e.letters) {
        bits |= e.*value;
        known = true;
      }
    if (!known) return false;
  }
  return true;
}

bool ParseRights(TextView text, uint32_t& mask) {
  if (!text.empty() && IsDigit(text[0])) return ParseNumber(text, mask);
  return ParseLetterPairs(text, kRights, &Right::mask, mask);
}

bool ParseFlags(TextView text, uint32_t& flags) {
  return ParseLetterPairs(text, kFlags, &Flag::bit, flags);
}

// The text of one ACE between its parentheses: type;flags;rights;object;inherited object;SID
// and, for a conditional ACE, a parenthesised condition.
bool ParseAce(TextView body, AceEntry& ace) {
  std::vector<TextView> fields;
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i <= body.size(); ++i) {
    if (i < body.size() && body[i] == u'(') ++depth;
    if (i < body.size() && body[i] == u')') --depth;
    if (i == body.size() || (body[i] == u';' && depth == 0)) {
      fields.push_back(body.substr(start, i - start));
      start = i + 1;
    }
  }
  if (fields.size() != 6 && fields.size() != 7) return false;
  const Text type = Upper(fields[0]);
  if (type == u"A" || type == u"OA" || type == u"XA" || type == u"ZA") {
    ace.kind = AceEntry::Allow;
  } else if (type == u"D" || type == u"OD" || type == u"XD") {
    ace.kind = AceEntry::Deny;
  } else {
    return false;  // an audit, label or unknown kind has no place in a DACL
  }
  if (fields.size() == 7 && (type == u"A" || type == u"D")) return false;
  return ParseFlags(fields[1], ace.flags) && ParseRights(fields[2], ace.mask) &&
         ParseSid(fields[5], ace.sid);
}

bool IsTag(TextView s, size_t i) {
  return i + 1 < s.size() && s[i + 1] == u':' &&
         (s[i] == u'O' || s[i] == u'G' || s[i] == u'D' || s[i] == u'S');
}

// ACE strings from i on, each in balanced parentheses; i ends behind the last.
bool ReadAces(TextView s, size_t& i, std::vector<AceEntry>* out) {
  while (i < s.size() && s[i] == u'(') {
    int depth = 0;
    size_t j = i;
    for (; j < s.size(); ++j) {
      if (s[j] == u'(') ++depth;
      if (s[j] == u')' && --depth == 0) break;
    }
    if (j == s.size()) return false;
    AceEntry ace;
    if (out && !ParseAce(s.substr(i + 1, j - i - 1), ace)) return false;
    if (out) out->push_back(ace);
    i = j + 1;
  }
  return true;
}

bool IsCreatorOrOwnerRights(TextView sid) {
  return sid == u"S-1-3-0" || sid == u"S-1-3-1" || sid == u"S-1-3-4";
}

bool Trusted(TextView sid, TextView user_sid) {
  return sid == kSidSystem || sid == kSidAdministrators ||
         (!user_sid.empty() && EqualsNoCase(sid, user_sid));
}

Text Hex(uint32_t v) { return u"0x" + HexText(v, 8, false); }

// The name a user knows for the accounts that typically appear where they must not.
Text AccountName(TextView sid) {
  struct Known {
    TextView sid, name;
  };
  constexpr Known kKnown[] = {{u"S-1-1-0", u"Everyone"},
                              {u"S-1-5-32-545", u"Users"},
                              {u"S-1-5-11", u"Authenticated Users"},
                              {u"S-1-5-4", u"INTERACTIVE"},
                              {u"S-1-5-7", u"ANONYMOUS LOGON"},
                              {u"S-1-5-32-546", u"Guests"}};
  for (const Known& k : kKnown)
    if (sid == k.sid) return Text(k.name) + u"（" + Text(sid) + u"）";
  return Text(sid);
}

}  // namespace

bool ParseSecurityDescriptor(TextView s, SecurityDescriptor& out) {
  out = SecurityDescriptor();
  bool owner_seen = false, group_seen = false, dacl_seen = false, sacl_seen = false;
  size_t i = 0;
  while (i < s.size()) {
    if (!IsTag(s, i)) return false;
    const char16_t tag = s[i];
    i += 2;
    if (tag == u'O' || tag == u'G') {
      size_t j = i;
      while (j < s.size() && !IsTag(s, j))
        ++j;
      Text sid;
      if (!ParseSid(s.substr(i, j - i), sid)) return false;
      if (tag == u'O') {
        if (owner_seen) return false;
        owner_seen = true;
        out.owner = sid;
      } else {
        if (group_seen) return false;
        group_seen = true;
      }
      i = j;
      continue;
    }
    bool& seen = tag == u'D' ? dacl_seen : sacl_seen;
    if (seen) return false;
    seen = true;
    size_t j = i;
    while (j < s.size() && s[j] != u'(' && !IsTag(s, j))
      ++j;
    const Text flags = Upper(s.substr(i, j - i));
    bool null_acl = false;
    for (size_t k = 0; k < flags.size();) {
      if (flags.compare(k, 17, u"NO_ACCESS_CONTROL") == 0) {
        null_acl = true;
        k += 17;
      } else if (flags.compare(k, 2, u"AI") == 0 || flags.compare(k, 2, u"AR") == 0) {
        k += 2;
      } else if (flags[k] == u'P') {
        if (tag == u'D') out.protected_ = true;
        k += 1;
      } else {
        return false;
      }
    }
    i = j;
    if (!ReadAces(s, i, tag == u'D' ? &out.dacl : nullptr)) return false;
    if (tag == u'D') {
      if (null_acl && !out.dacl.empty()) return false;
      out.has_dacl = !null_acl;
    }
  }
  return true;
}

namespace {

// The check of CheckFolderSecurity and CheckWriters, with who is trusted.
template <typename TrustedAccount>
FolderCheck CheckSecurity(const PathSecurity& security, bool folders_only,
                          const TrustedAccount& trusted) {
  FolderCheck check;
  if (security.kind == PathSecurity::Missing) {
    check.verdict = FolderVerdict::Missing;
    return check;
  }
  if (security.reparse_point) {
    check.verdict = FolderVerdict::ReparsePoint;
    return check;
  }
  if (folders_only && security.kind == PathSecurity::File) {
    check.verdict = FolderVerdict::NotAFolder;
    return check;
  }
  SecurityDescriptor sd;
  if (!ParseSecurityDescriptor(security.descriptor, sd) || sd.owner.empty()) {
    check.verdict = FolderVerdict::Unreadable;
    return check;
  }
  if (!trusted(sd.owner)) {
    check.verdict = FolderVerdict::ForeignOwner;
    check.sid = sd.owner;
    return check;
  }
  if (!sd.has_dacl) {
    check.verdict = FolderVerdict::OthersMayWrite;
    check.sid = u"S-1-1-0";
    check.mask = 0x10000000;
    return check;
  }
  for (const AceEntry& ace : sd.dacl) {
    if (ace.kind != AceEntry::Allow || (ace.mask & kWriteRights) == 0) continue;
    if (trusted(ace.sid) || IsCreatorOrOwnerRights(ace.sid)) continue;
    check.verdict = FolderVerdict::OthersMayWrite;
    check.sid = ace.sid;
    check.mask = ace.mask;
    return check;
  }
  return check;
}

Text AceFlagsText(uint32_t flags) {
  Text out;
  for (const Flag& f : kFlags)
    if (flags & f.bit) out += f.letters;
  return out;
}

}  // namespace

FolderCheck CheckFolderSecurity(const PathSecurity& security, TextView user_sid) {
  return CheckSecurity(security, true, [user_sid](TextView sid) { return Trusted(sid, user_sid); });
}

FolderCheck CheckWriters(const PathSecurity& security) {
  return CheckSecurity(security, false, [](TextView sid) {
    return sid == kSidSystem || sid == kSidAdministrators || sid == kSidTrustedInstaller;
  });
}

Text DescriptorText(const SecurityDescriptor& sd) {
  Text out;
  if (!sd.owner.empty()) out = u"O:" + sd.owner;
  out += u"D:";
  if (!sd.has_dacl) return out + u"NO_ACCESS_CONTROL";
  if (sd.protected_) out += u"P";
  out += u"AI";
  for (const AceEntry& ace : sd.dacl)
    out += Text(ace.kind == AceEntry::Allow ? u"(A;" : u"(D;") + AceFlagsText(ace.flags) + u";" +
           Hex(ace.mask) + u";;;" + ace.sid + u")";
  return out;
}

Text SecuredFolderDescriptor() {
  return u"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
}

Text InheritingDescriptor() { return u"O:BAD:AI"; }

bool KeepingDescriptor(TextView current, Text& out) {
  SecurityDescriptor sd;
  if (!ParseSecurityDescriptor(current, sd) || sd.owner.empty() || !sd.has_dacl) return false;
  sd.protected_ = true;
  for (AceEntry& ace : sd.dacl)
    ace.flags &= ~kAceInherited;
  out = DescriptorText(sd);
  return true;
}

bool RestoringDescriptor(TextView recorded, Text& out) {
  SecurityDescriptor sd;
  if (!ParseSecurityDescriptor(recorded, sd) || sd.owner.empty() || !sd.has_dacl) return false;
  std::vector<AceEntry> own;
  for (AceEntry ace : sd.dacl) {
    if (!sd.protected_ && (ace.flags & kAceInherited)) continue;
    ace.flags &= ~kAceInherited;
    own.push_back(ace);
  }
  sd.dacl = std::move(own);
  out = DescriptorText(sd);
  return true;
}

Text ProtectedFolderDescriptor(TextView user_sid) {
  Text d = u"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  if (!user_sid.empty()) d += u"(A;;0x1200a9;;;" + Text(user_sid) + u")";
  return d;
}

Text ProtectedFileDescriptor(TextView user_sid) {
  Text d = u"D:PAI(A;;FA;;;SY)(A;;FA;;;BA)";
  if (!user_sid.empty()) d += u"(A;;FR;;;" + Text(user_sid) + u")";
  return d;
}

Text AdminOnlyFileDescriptor() { return u"D:PAI(A;;FA;;;SY)(A;;FA;;;BA)"; }

Text FolderVerdictMessage(TextView path, const FolderCheck& check) {
  const Text name = u"“" + Text(path) + u"”";
  const TextView use =
      u"本程序在这里保存绿化前的记录、日志和运行锁，只能使用只有管理员和SYSTEM能写入的文件夹。";
  const TextView fix = u"请管理员查明它的来历，删除或移走后再试。";
  switch (check.verdict) {
    case FolderVerdict::Sound:
    case FolderVerdict::Missing:
      return Text();
    case FolderVerdict::NotAFolder:
      return name + u"是一个文件，不是文件夹。" + Text(use) + Text(fix);
    case FolderVerdict::ReparsePoint:
      return name + u"是一个链接（重解析点），不是普通文件夹，本程序不跟随它。" + Text(use) +
             Text(fix);
    case FolderVerdict::Unreadable:
      return u"无法完整读取文件夹" + name + u"的安全设置，本程序不使用它。" + Text(use) + Text(fix);
    case FolderVerdict::ForeignOwner:
      return u"文件夹" + name + u"的所有者是" + AccountName(check.sid) +
             u"，不是Administrators、SYSTEM或当前用户，可能是别的用户建立的，本程序不使用它。" +
             Text(use) + Text(fix);
    case FolderVerdict::OthersMayWrite:
      return u"文件夹" + name + u"允许" + AccountName(check.sid) + u"写入（权限" + Hex(check.mask) +
             u"），本程序不使用它。" + Text(use) + Text(fix);
  }
  return Text();
}

Text ProtectedFolder(FileSystem& files, Environment& env) {
  const Text base = env.ProgramDataFolder();
  if (base.empty()) throw SystemError(203, u"The system could not find the ProgramData folder.");
  Text path = base + u"\\" + Text(kProtectedFolderName);
  const Text user = env.UserSid();
  PathSecurity security = files.ReadSecurity(path);
  if (security.kind == PathSecurity::Missing) {
    // Made by someone else in between: then the check below judges theirs.
    files.CreateFolderWithSecurity(path, ProtectedFolderDescriptor(user));
    security = files.ReadSecurity(path);
  }
  const FolderCheck check = CheckFolderSecurity(security, user);
  if (check.verdict != FolderVerdict::Sound)
    throw ProtectedFolderError(FolderVerdictMessage(path, check));
  return path;
}

Text ExistingProtectedFolder(FileSystem& files, Environment& env) {
  const Text base = env.ProgramDataFolder();
  if (base.empty()) return Text();
  const Text path = base + u"\\" + Text(kProtectedFolderName);
  try {
    const PathSecurity security = files.ReadSecurity(path);
    if (security.kind == PathSecurity::Missing) return Text();
    return CheckFolderSecurity(security, env.UserSid()).verdict == FolderVerdict::Sound ? path
                                                                                        : Text();
  } catch (const SystemError&) {
    return Text();
  }
}

}  // namespace fl
