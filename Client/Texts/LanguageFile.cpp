/*
 * Finds a language file, reads it whole and answers lookups from the ini document parsed out of
 * it. A load passes the bytes through readWholeFile, converts them to UTF-8 and only then parses
 * them, so the values handed out are UTF-8 whatever the file's encoding. A failed read ends in an
 * empty LanguageFile rather than an error, and lookups then give false or the caller's fallback.
 */
#include "LanguageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Texts {

namespace {

// Language files are small; a bigger file is not one.
constexpr off_t kMaxLanguageFile = 16 * 1024 * 1024;

// On false the buffer may already be resized and partly filled, so the caller must not use it.
bool readWholeFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The check runs on the open descriptor, so it concerns the same file that is read below even if
  // the path is replaced meanwhile. An empty regular file passes and gives empty bytes.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxLanguageFile;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      // A signal may interrupt the read before any byte arrives; that is no failure, and the read
      // is repeated.
      if (n < 0 && errno == EINTR) continue;
      // End of file before the size from fstat means the file shrank while being read, and a
      // partial text is refused.
      if (n <= 0) ok = false;
      else done += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    char32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      // C0 and C1 could only start overlong forms, so leaving them out of the range makes a later
      // check of two-byte values needless.
      extra = 1, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, code = c & 0x07;
    } else {
      return false;
    }
    // The last byte of the sequence sits at i + extra and must lie inside the text: E2 at index 0
    // of a two-byte text needs index 2 and fails.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: C3 9C starts with 3 and becomes 3 * 64 + 1C, which is
      // U+00DC.
      code = code << 6 | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string utf8FromLanguageText(std::string_view bytes) {
  // The choice is made for the whole text. One invalid sequence turns every byte into a Latin-1
  // character, including those that would form valid UTF-8 elsewhere in the file.
  if (validUtf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      text += ch;
    } else {
      // Latin-1 codes equal the Unicode code points, so two bytes are enough: FC becomes C3 BC.
      // The shift binds tighter than the or.
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

LanguageFile LanguageFile::load(const std::string& path) {
  std::string bytes;
  if (path.empty() || !readWholeFile(path, bytes)) return {};
  return fromText(bytes);
}

LanguageFile LanguageFile::fromText(std::string_view text) {
  LanguageFile file;
  file.fDoc = Vexil::Platforms::IniDocument::fromText(utf8FromLanguageText(text));
  return file;
}

bool LanguageFile::lookup(std::string_view section, std::string_view key, std::string& value) const {
  return fDoc.read(section, key, value);
}

std::string LanguageFile::read(std::string_view section, std::string_view key, std::string_view fallback) const {
  std::string value;
  if (fDoc.read(section, key, value)) return value;
  return std::string(fallback);
}

std::vector<std::string> LanguageFile::keys(std::string_view section) const { return fDoc.keys(section); }

std::string findLanguageFile(const std::string& dataFolder, const std::string& programFolder,
                             std::string_view fileName) {
  for (const std::string* folder : {&dataFolder, &programFolder}) {
    // Besides having nothing to search, an empty folder name would make the back() call below
    // undefined.
    if (folder->empty()) continue;
    std::string path = *folder;
    if (path.back() != '/') path += '/';
    path += fileName;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return {};
}

}  // namespace Texts
