// Capture: the registry image of an installed RAD Studio 11, written as the main template
// BDS+ is written (keys below HKLM\SOFTWARE\WOW6432Node\Embarcadero, every reference to the
// installation and shared data folders in its default-location form), so that greening an
// unpacked copy can use it in place of the built-in image.
#pragma once

#include <vector>

#include "system/outcome.h"
#include "system/services.h"

namespace fl {

// A folder of this machine and the default-location form the image names it by.
struct FolderForm {
  Text real;
  Text default_form;
};

// The machine's folders that the image names: the installation folder (program_folder), the package
// catalogue, Android packages included, below the public documents, the public documents,
// ProgramData, Borland Shared and the JDK folder, longest first.
std::vector<FolderForm> MachineFolderForms(Environment& env, TextView program_folder);

// Every whole-folder occurrence of a real folder (ignoring case) in its default-location
// form, in one pass; Android SDK and NDK package folders of the catalogue get the names of
// the build the program knows.
Text ToDefaultLocations(TextView text, const std::vector<FolderForm>& folders);

// What the image written holds.
struct CaptureCounts {
  size_t keys = 0, values = 0;
};

// The whole of "fernlight.exe /capture": checks that the program folder is the RootDir of an
// installed RAD Studio 11 and not one this program greened (its mark, or a version key with
// no key beyond the built-in image's), writes the image to program_folder\Extra\ConfigOrg and says
// how many keys and values it holds in the outcome's message (counts them, too, when given
// counts): completed, the file its one file written. Refuses otherwise, writing nothing,
// the message saying why. Read and write errors propagate.
Outcome CaptureInstalledImage(Services& sv, CaptureCounts* counts = nullptr);

}  // namespace fl
