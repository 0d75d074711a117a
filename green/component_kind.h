// What kind of component a listed file is, read from its own headers (never from its name)
// by the bounded reader of PE images (system/pe_image) and of type libraries: the file is
// read, never loaded.
#pragma once

#include <cstdint>

#include "system/pe_image.h"
#include "system/services.h"

namespace fl {

enum class ComponentKind { Assembly, ComServer, TypeLibrary, PlainLibrary };

struct ComponentInfo {
  ComponentKind kind = ComponentKind::PlainLibrary;
  // Assemblies and COM servers: a 64-bit image. An assembly for any processor is not.
  bool is64 = false;
  // Assemblies: signed with a strong name (a delay-signed one is not).
  bool strong_named = false;
  // Plain libraries: why the file is one (no entry point, not a PE image, cut short...).
  Text reason;
};

// Every read is bounded and checked against what came back: a file cut short or with
// headers that point outside it is a plain library with the reason, never an error.
ComponentInfo ClassifyComponent(const ReadAt& read);
ComponentInfo ClassifyComponent(const Bytes& file);
// The file through the seam; throws SystemError when it cannot be read.
ComponentInfo ClassifyComponentFile(FileSystem& files, TextView path);

// "程序集", "COM服务器", "类型库", "普通库".
TextView KindName(ComponentKind kind);
// The kind with its bitness and strong name, as the log names it: "程序集（64位，强名称）".
Text Describe(const ComponentInfo& info);

}  // namespace fl
