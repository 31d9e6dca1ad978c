// The platform policy: error texts, GUID text, ini files, host resolution,
// path arithmetic, directories, temporary files and the program's own path.
//
// Paths: '\' and '/' are both separators on input; results use '/'. A drive
// ("C:") or share ("//server/share") root is recognised in paths that come
// from Windows data; POSIX paths have an empty root. Nothing here changes the
// process's current directory.
#pragma once

#include <cstdint>

#include "_string.h"

namespace Vexil::Synchro {
template <int Locking>
class CondCriticalSectionObject;
}

namespace Vexil::Platforms {

struct Guid;

class Win32Platform {
public:
  using Str = Vexil::String::String;

  // The system's text for errno (or `error`) with a trailing line break, as
  // the messages that append it expect.
  static Str lastErrorText();
  static Str lastErrorText(int error);

  // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case.
  static Str uuidToString(const Guid& guid);
  // False (guid untouched) when the text is not an id.
  static bool stringToUuid(const Str& text, Guid& guid);

  // Ini files. The file name is taken relative to the current directory.
  // A read value is cut to 1023 characters, like the default.
  static Str readProfileString(const Str& file, const Str& section, const Str& key, const Str& def);
  // Creates the file, section or key when missing; false with errno on failure.
  static bool writeProfileString(const Str& file, const Str& section, const Str& key, const Str& value);
  static bool deleteProfileKey(const Str& file, const Str& section, const Str& key);
  static bool deleteProfileSection(const Str& file, const Str& section);

  // IPv4 address (network byte order) of a dotted address or host name;
  // `address` is 0xFFFFFFFF when neither resolves.
  static void resolveHost(uint32_t& address, const Str& host);

  // `name` made absolute against `base` (itself taken against the current
  // directory), with "." and ".." folded. Throws VexilLibException with the
  // system text when the current directory cannot be read.
  static Str getFullPathName(const Str& name, const Str& base);
  static Str extractFilePath(const Str& path);
  static Str extractFileName(const Str& path);
  static Str extractRoot(const Str& path);
  static Str extractPathWithoutRoot(const Str& path);
  // Case-insensitive order of two texts: 0 equal, negative when a sorts first.
  static int compareNoCase(const Str& a, const Str& b);
  static Str relativePath(const Str& target, const Str& baseDir);
  // `extension` brings its own dot.
  static Str changeFileExt(const Str& path, const Str& extension);
  static Str getModuleFileName();

  // Creates the directory and its missing parents (mode 0700). Throws
  // VexilLibException "Cannot create directory <path>".
  static void forceDirectories(const Str& path);
  // A new empty file "vexXXXXXX.tmp" (mode 0600) in $TMPDIR or /tmp; its full name.
  static Str createTempFile();

  // Serialises changes of the process's current directory. The library itself
  // never changes it (full paths are computed), so only outside code that
  // must chdir takes it.
  static Synchro::CondCriticalSectionObject<1>& directoryLock();
};

// Application-level wrappers.
Win32Platform::Str getModulePath();
Win32Platform::Str getFileDir(const Win32Platform::Str& path);
Win32Platform::Str getFullPath(const Win32Platform::Str& name, const Win32Platform::Str& base);

}  // namespace Vexil::Platforms
