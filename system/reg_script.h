// The one reader of registry-script text: every line with the meaning the registry editor
// gives it, or a refusal where that meaning is not certain. Its users add only their own
// policy (which keys they accept, what they do with the values).
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "system/reg_text.h"
#include "system/services.h"

namespace fl {

enum class RegScriptFormat { None, Version5, Regedit4 };

// One key line or one value (with the continuation lines of its hex data).
struct RegScriptEntry {
  enum Kind { Key, DeleteKey, Value, DeleteValue } kind = Key;
  size_t line = 0;       // 1-based number of its first line
  size_t last_line = 0;  // of its last line
  // Where it stands in the text: from the start of its first line to the end of its last
  // one (without the break); a value's data from behind its type ("dword:", "hex:",
  // "hex(N):"; the opening quote of a string) to its last digit or closing quote.
  size_t begin = 0, end = 0;
  size_t data_begin = 0, data_end = 0;
  // The key: as named (root and path, without a final backslash), its root when it is one
  // the program writes to, and the path below the root.
  Text key;
  bool known_root = false;
  RegRoot root = RegRoot::LocalMachine;
  Text path;
  // Values: the name (empty for @), the type and the bytes the editor writes.
  Text name;
  uint32_t type = 0;
  Bytes data;
  bool quoted = false;  // data written as a quoted string, whose text is in string
  Text string;
};

// Where the editor's reading is not certain, or it would pass the line over.
struct RegScriptRefusal {
  size_t line = 0;  // 1-based; 0: no refusal
  Text found;       // the line, without the blanks around it
  Text expected;    // what would have been read, in words
};

struct RegScript {
  RegScriptFormat format = RegScriptFormat::None;
  size_t header_line = 0;
  std::vector<RegScriptEntry> entries;  // in order, up to a refused line
  RegScriptRefusal refusal;
  bool Refused() const { return refusal.line != 0; }
};

// What a reading keeps of the entries it reads. Every line is read alike, whatever is
// kept; a reader that needs few entries of a large text keeps only those and is spared the
// copies of the rest.
struct RegScriptKeep {
  bool keys = true;           // key lines
  bool deletions = true;      // [-key] and "name"=-
  bool quoted_values = true;  // values written as a quoted string
  bool dword_values = true;   // values written as dword:
  bool hex_values = true;     // values written as hex: or hex(N):
  bool entry_keys = true;     // each entry's key, known_root, root and path (else left unset)
};

// Reads the text up to its first refused line. Lines end at CR LF, CR or LF; blanks are
// spaces and tabs. The first non-blank line is the header (kRegHeader or kRegedit4Header);
// blank lines and lines beginning with ';' or '#' are passed over; a key line is
// [root\path] or [-root\path] (one final backslash aside); a value line is "name" or @,
// '=', then a quoted string, -, dword:, hex: or hex(N):, blanks allowed around '=' and
// after dword:, a comment after ';' at its end, hex data continued behind ",\". Refused:
// any other line, a value before the first key or after a deletion, a NUL, an escape other
// than \\ and \" (the editors do not agree on them), a key line with a second ']' or
// doubled backslashes, an unknown root.
RegScript ReadRegScript(TextView text, RegScriptKeep keep = {});

// The refusal as it stands in a message: "第N行无法识别：<line>".
Text RefusalText(const RegScriptRefusal& refusal);

// The text with the lines of every quoted string value for which edit gives a text replaced
// by one line setting the value to that text; other lines stay as they are. Refused lines
// and what follows them are left alone.
Text EditStringValues(TextView text,
                      const std::function<std::optional<Text>(const RegScriptEntry&)>& edit);

// What EditEntries does with one key or value entry.
struct RegEntryEdit {
  enum Kind { Keep, Drop, SetString } kind = Keep;
  Text value;  // SetString: the new text of a quoted string value
};
// The text with each key or value entry kept, dropped (its lines; a dropped key also the
// blank lines after it) or, for a quoted string value, set to a text on one line. Refused
// lines and what follows them are left alone.
Text EditEntries(TextView text, const std::function<RegEntryEdit(const RegScriptEntry&)>& edit);

// The same for every quoted string value of this name (letter case ignored) that keep
// accepts: it is set to value.
Text SetStringValues(TextView text, TextView name, TextView value,
                     bool (*keep)(const RegScriptEntry&) = nullptr);

}  // namespace fl
