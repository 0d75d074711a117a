// The one writer of registry scripts: values as the lines of a script (the format of
// kRegHeader), and one branch of the live registry in the form the backup files take.
// Every line, continuation lines of hex data included, ends in CR LF once the lines are
// joined with JoinLinesCrLf.
#pragma once

#include <vector>

#include "system/reg_text.h"
#include "system/services.h"

namespace fl {

// The root's name in key lines; every root but HKCR and HKCU is named HKEY_LOCAL_MACHINE.
const char16_t* RegRootName(RegRoot root);

// Bytes 0..last_index as two upper-case hex digits each, separated by separator; a
// backslash + CR LF break after the byte of every index k > 0 divisible by 25, so the first
// line holds 26 bytes. No separator after the last byte; last_index -1 gives "".
Text BytesToRegHex(const uint8_t* buffer, int last_index, TextView separator);
Text BytesToRegHex(const Bytes& buffer, TextView separator);

// The UTF-16LE bytes of the text, a break after every 25th byte, then ",00,00" for the
// terminator on the line of the last data byte.
Text WideTextToRegHex(TextView text, TextView separator);

// Appends the line of one value, "@=" for the default value. REG_SZ, REG_EXPAND_SZ,
// REG_DWORD and REG_BINARY take their own forms. String data that is not text ended by one
// NUL (a NUL inside, an odd length, no terminator) becomes hex(1)/hex(2) with its bytes
// unchanged, as does a REG_SZ holding a line break; a REG_DWORD that is not 4 bytes long
// and every other type become hex(N) with their bytes unchanged, so that nothing is lost
// on the way back.
void AppendValueLine(std::vector<Text>& lines, TextView name, uint32_t type, const Bytes& data);

// "[root\path]", and a value's deletion, "name"=- or @=-.
Text RegKeyLine(RegRoot root, TextView path);
Text RegDeleteValueLine(TextView name);

// Keys and values whose names no registry script can carry (a line break or a NUL in the
// name) are left out of an export; gaps counts them and names the first. Keys that exist
// but could not be opened are left out too, each named in unreadable.
struct ExportGaps {
  size_t count = 0;
  Text first;                    // the key's full name, with " / " and the value's name for a value
  std::vector<Text> unreadable;  // the key's full name and the system's reason
  bool None() const { return count == 0 && unreadable.empty(); }
};

// The name with CR, LF and NUL shown as <CR>, <LF> and <NUL>, for messages.
Text ShownName(TextView name);

// Appends the branch head_key + key below root, depth-first: an empty line,
// the key line, its values in the registry's order, then each subkey whose name does not
// contain "Cache" (case-sensitive), or every subkey with_caches. A missing key adds nothing;
// a key that cannot be opened adds nothing and is named in gaps (without gaps, its
// SystemError goes on); a name no script can carry is left out and counted in gaps. Returns
// 1 whatever happened: the result is the traditional signature's, and callers judge the
// export by its lines and gaps. Registry read errors other than a vanished string propagate.
int TraversingReg(Registry& registry, RegRoot root, TextView key, std::vector<Text>& lines,
                  TextView head_key, ExportGaps* gaps = nullptr, bool with_caches = false);

}  // namespace fl
