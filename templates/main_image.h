// The main registry image: the built-in BDS+, or an image captured from an installed IDE
// (fernlight.exe /capture) and left in the program folder's Extra\ConfigOrg, which then
// takes its place. The preparation treats both alike (PrepareMainImage).
#pragma once

#include <vector>

#include "system/services.h"
#include "templates/prepare.h"

namespace fl {

// Where a captured image of the version is written and looked for, below the program folder.
Text CapturedImageFile(const VersionInfo& version = GreenedVersion());

// The keys every image is written below, and the version key.
inline constexpr TextView kImageRootKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero";
Text ImageVersionKey(const VersionInfo& version = GreenedVersion());

// What the file's bytes lack of what greening relies on, one line each; empty when the
// image can be used: UTF-16LE with its mark, the header line, CR LF line breaks, nothing but
// key and value lines, every key below kImageRootKey (none removed), the version key with
// RootDir in the default-location form, the RegOwner line and an empty RegCompany, and
// InstalledUpdates with an empty "Main Product Update".
std::vector<Text> MainImageProblems(const Bytes& file,
                                    const VersionInfo& version = GreenedVersion());

// The text of a file that MainImageProblems accepts (without its mark).
Text DecodeMainImage(const Bytes& file);

struct MainImage {
  Text source;  // the captured file's path; empty for the built-in BDS+
  Text text;    // the captured text; empty for the built-in BDS+
  bool Captured() const { return !source.empty(); }
  // How the run log names the image.
  Text Describe() const;
};

// Prepares a captured image into bds_add (and names it in main_image), as InitRegBDS
// prepares the built-in one; the built-in image leaves the texts as InitReg made them.
void UseMainImage(const MainImage& image, TextView reg_path, bool is64, PreparedRegTexts& texts,
                  const VersionInfo& version = GreenedVersion());

// Takes the captured image when the program folder holds one. A file that cannot be used is
// refused with an error message naming what it lacks; then the result is false and nothing
// has changed.
bool ChooseMainImage(FileSystem& files, UserInterface& ui, TextView program_folder,
                     MainImage& image, const VersionInfo& version = GreenedVersion());

}  // namespace fl
