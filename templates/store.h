// The template store. A read-only table of 47 named texts, embedded from
// templates/data, looked up by whole name without regard to ASCII letter case.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system/error.h"
#include "system/text.h"
#include "system/versions.h"

namespace fl {

// One entry of the stored order: the template name and its file in templates/data.
struct TemplateCatalogEntry {
  TextView name;
  const char* file;
};

// The 47 templates in stored order.
std::span<const TemplateCatalogEntry> TemplateCatalog();

class TemplateStore {
 public:
  // The built-in table, from the embedded data files.
  TemplateStore();

  // A store with other contents, for tests: (name, 8-bit text) pairs in stored order, the
  // templates of that version.
  static TemplateStore FromTexts(const std::vector<std::pair<Text, std::string>>& records,
                                 const VersionInfo& version = GreenedVersion());

  // The version whose keys, folders and names the templates are written for.
  const VersionInfo& Version() const { return *version_; }

  // The first record whose whole name equals `name` ignoring ASCII case.
  // Found: `value` is its text widened to UTF-16. Not found: false, `value` cleared.
  bool FindTemplate(TextView name, Text& value) const;

  // The text; a name no record has throws Error (a step that needs it cannot do its work,
  // and an empty text would apply as if it had).
  Text Get(TextView name) const;

  size_t Count() const { return records_.size(); }
  const Text& Name(size_t index) const { return records_[index].name; }
  // The stored 8-bit bytes of a record, unchanged.
  std::string_view Bytes(size_t index) const { return records_[index].bytes; }

 private:
  struct Record {
    Text name;
    std::string_view bytes;
  };
  std::vector<Record> records_;
  std::shared_ptr<std::vector<std::string>> owned_;  // texts of FromTexts
  const VersionInfo* version_ = &GreenedVersion();
};

}  // namespace fl
