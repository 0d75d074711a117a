// Which bds.exe versions greening writes keys for: those of the version's row from its lowest
// file version on, with the same first part (RAD Studio 11.2 and every later 11.x). The
// versions are compared as four numbers.
#pragma once

#include <array>
#include <cstdint>

#include "system/text.h"
#include "system/versions.h"

namespace fl {

using VersionParts = std::array<uint32_t, 4>;

// The four parts of "a.b.c.d", each a decimal number of up to five digits and at most
// 65535, as a file version holds them. False for anything else (empty, "-1", two parts).
bool ParseFileVersion(TextView text, VersionParts& parts);

enum class BdsVersionFit { Supported, TooOld, TooNew, Unreadable };
BdsVersionFit CheckBdsVersion(TextView version, const VersionInfo& row = GreenedVersion());

// The "Main Product Update" text of a supported version; empty when none is known for it.
Text UpdateLevelText(TextView version, const VersionInfo& row = GreenedVersion());

// The refusal for a version CheckBdsVersion does not accept: what bin\bds.exe is and what
// is supported.
Text UnsupportedVersionMessage(TextView version, const VersionInfo& row = GreenedVersion());

}  // namespace fl
