// The main image fitted to the folder at hand: a package, expert or tool entry whose file the
// folder lacks is left out (the IDE would complain of each at every start), and a package
// listed is described by its own DESCRIPTION resource. The built-in image and a captured one
// are fitted alike, after their preparation.
#pragma once

#include <optional>
#include <vector>

#include "system/pe_image.h"
#include "system/services.h"

namespace fl {

// The longest description written, in characters; a longer one is cut there.
inline constexpr size_t kMaxPackageDescription = 256;

// The package's own description: the text of its DESCRIPTION resource (RCDATA, UTF-16) up
// to its first NUL, on one line, at most kMaxPackageDescription characters, without the
// blanks around it. None when the file is no image, is damaged or carries none.
std::optional<Text> PackageDescription(const ReadAt& read);

struct PackageFit {
  Text text;
  // Each entry left out, as the log names it: its key and its file.
  std::vector<Text> left_out;
};

// Fits the prepared image text to the program folder: the values of Known IDE Packages (and
// its subkeys), Known Packages and Experts and the entries of Transfer whose file lies in
// the folder ($(BDS)\..., or a path below the folder) but is missing there are left out;
// each package kept takes its own description where it has one. Files outside the folder
// are not judged. A file that cannot be read keeps the list's text.
PackageFit FitPackagesToFolder(TextView text, TextView program_folder, FileSystem& files);

// The message's line for the entries left out; empty when none was.
Text LeftOutSummary(const PackageFit& fit);

}  // namespace fl
