// The mark of a greened folder: a value in HKLM, which no ordinary user can write, naming
// the record of the prior state that belongs to the folder and the record's SHA-256. A
// record is trusted only when the mark and the record agree.
#pragma once

#include "record/prior_state.h"

namespace fl {

// In the registry's 32-bit view, so on 64-bit Windows under
// HKLM\SOFTWARE\WOW6432Node\Fernlight\Greened. One value per program folder, named by it.
inline constexpr TextView kMarkKey = u"SOFTWARE\\Fernlight\\Greened";

struct GreenMark {
  // The record's file name in the records folder; empty when the folder was greened
  // without a record that can be trusted (by an earlier version, or over a lost one).
  Text record;
  Text sha256;  // of the record file's bytes, 64 hex digits
  Text version;
  Text time;  // "2026-12-24 08:00:00", local time
};

// The value's data: REG_MULTI_SZ lines "record=...", "sha256=...", "version=...", "time=...".
Bytes MarkData(const GreenMark& mark);
// False when the data is not a mark's; unknown lines are passed over.
bool ParseMarkData(const Bytes& data, GreenMark& mark);
Text MarkTime(const LocalTime& t);

// False when the folder has no mark. A value there that is no mark reads as a mark without
// a record: the folder was greened, what belongs to it is unknown.
bool ReadMark(Registry& registry, TextView folder, GreenMark& mark);
// Throws SystemError when it cannot be written.
void WriteMark(Registry& registry, TextView folder, const GreenMark& mark);
// True when no mark of the folder is left; the last mark takes its empty keys along.
bool RemoveMark(Registry& registry, TextView folder);

// What a record found through the mark is worth.
enum class RecordTrust {
  Trusted,  // its SHA-256 is the mark's, it is whole and of this folder
  None,     // the mark names no record
  Missing,  // the mark names one that is not there
  Altered,  // its bytes are not those the mark holds the digest of
  Foreign,  // the bytes agree but it is no record of this folder
};

// Judges the bytes found under the mark's record name (null: no such file); state is
// filled when Trusted.
RecordTrust JudgeRecord(const GreenMark& mark, const Bytes* bytes, TextView folder,
                        PriorState& state);

}  // namespace fl
