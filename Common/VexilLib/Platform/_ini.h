// Ini files with Windows private-profile semantics: sections and keys match
// without regard to case, lines starting with ';' are comments, names and
// values are trimmed and a value in matching quotes loses them. Edits keep
// every other line of the file (comments, blank lines, order, line ends) and
// saving replaces the file atomically.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Vexil::Platforms {

class IniDocument {
public:
  IniDocument() = default;
  static IniDocument fromText(std::string_view text);

  // A missing file loads as an empty document and answers true; false when
  // the file exists but cannot be read (errno tells why).
  bool load(const char* path);
  // Writes a temporary file beside the target and renames it over the target.
  // A new file gets mode 0600, an existing one keeps its mode. False with
  // errno set on failure; the old file is then untouched.
  bool save(const char* path) const;
  std::string text() const;

  // The value of the first matching key in the first matching section.
  bool read(std::string_view section, std::string_view key, std::string& value) const;
  // Sets the value, creating the section or key when missing. Refuses (false,
  // nothing changed) names and values that would break the line structure:
  // line breaks anywhere, ']' in a section name, '=' in a key, an empty name.
  bool write(std::string_view section, std::string_view key, std::string_view value);
  bool removeKey(std::string_view section, std::string_view key);
  bool removeSection(std::string_view section);

  bool hasSection(std::string_view section) const;
  std::vector<std::string> sections() const;
  // Keys of the first matching section, in file order, as spelled in the file.
  std::vector<std::string> keys(std::string_view section) const;

private:
  static constexpr size_t npos = static_cast<size_t>(-1);
  size_t findSection(std::string_view section) const;
  size_t sectionEnd(size_t header) const;
  size_t findKey(size_t header, std::string_view key) const;

  std::vector<std::string> fLines;  // without their line ends
  bool fCrLf = false;               // the file's own line end, kept on save
  bool fBom = false;                // a UTF-8 byte-order mark in front, kept on save
};

}  // namespace Vexil::Platforms
