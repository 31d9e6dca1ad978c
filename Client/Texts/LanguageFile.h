// A language file: an ini file with private-profile semantics (names without
// regard to case, trimmed values, a quoted value keeps its blanks). Section
// [DLGMSG] holds the messages by position, one section per form the texts of
// its components by name. The file is UTF-8; a file that is not valid UTF-8
// is read as Latin-1. The client and the monitor each read their own file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform/_ini.h"

namespace Texts {

class LanguageFile {
public:
  LanguageFile() = default;
  // A missing or unreadable file gives an empty language file.
  static LanguageFile load(const std::string& path);
  static LanguageFile fromText(std::string_view text);

  bool empty() const { return fDoc.sections().empty(); }
  // The value of (section, key); false when there is none.
  bool lookup(std::string_view section, std::string_view key, std::string& value) const;
  // The value of (section, key), else the default.
  std::string read(std::string_view section, std::string_view key, std::string_view fallback) const;
  // The section's key names in file order, duplicates included.
  std::vector<std::string> keys(std::string_view section) const;

private:
  Vexil::Platforms::IniDocument fDoc;
};

// The text as UTF-8: unchanged when it is valid UTF-8, else read as Latin-1.
std::string utf8FromLanguageText(std::string_view bytes);

// The first existing file of that name in the data folder, then in the
// program's folder; "" when neither has one.
std::string findLanguageFile(const std::string& dataFolder, const std::string& programFolder,
                             std::string_view fileName);

}  // namespace Texts
