/*
 * Looks up message texts by number, first in a list loaded from a language file and then in the
 * built-in table. Loading fills one list shared by the whole program, without locking; until then
 * the built-in texts serve. formatMessage() builds on the same lookup but checks a loaded text
 * against the built-in one before filling it.
 */
#include "MonitorMessages.h"

#include <array>

#include "LanguageFile.h"

namespace Monitor {

namespace {

// The blanks around messages 0 to 7 belong to the texts.
constexpr std::array<const char*, kMessageCount> kBuiltIn = {
    " Cannot login to server ",
    " Are you sure you want to stop Tolm Server?",
    " Are you sure you want to stop Service for setting new port?",
    " Are you sure you want to stop Service?",
    " Cannot stop server !",
    " Cannot stop service !",
    " Tolm:Server is successfully stopped. Tolm:Monitor will also terminate now.",
    " Are you sure you want to delete auto backup item?",
    "Started",
    "Stopped",
    "Pause",
    "Weekly Backup on %s %s",
    "Daily Backup on %s",
    "Periodic Backup every %s minutes",
    "Auto Backup",
    "Integrity Check",
    "You must stop Tolm server before restoring",
    "File name missing",
    "Cannot run Tolm:Server",
    "File \"%s\" is not valid backup file",
    "Backup complete",
    "Backup failure!",
    "Are you sure you want to disable database integrity active checking?",
    "A port is a number from 0 to 65535.",
};

std::vector<std::string>& messageList() {
  static std::vector<std::string> list;
  return list;
}

// The conversions of a format in order ('s' for "%s"); "%%" is none.
std::string conversions(const std::string& format) {
  // "Weekly Backup on %s %s" gives "ss". A lone percent sign at the very end isn't counted, and
  // formatMessage() copies it as it stands.
  std::string found;
  for (std::size_t i = 0; i + 1 < format.size(); ++i)
    if (format[i] == '%') found += format[++i] == '%' ? "" : std::string(1, format[i]);
  return found;
}

}  // namespace

const char* builtInMessage(int n) { return n >= 0 && n < kMessageCount ? kBuiltIn[std::size_t(n)] : ""; }

void loadMessages(const Texts::LanguageFile& file) {
  std::vector<std::string>& list = messageList();
  // Position is the message number, so a second load must start from an empty list instead of
  // appending.
  list.clear();
  for (const std::string& key : file.keys("DLGMSG")) list.push_back(file.read("DLGMSG", key, "..."));
}

void loadMessages(const std::string& path) { loadMessages(Texts::LanguageFile::load(path)); }

std::string getMessage(int n) {
  const std::vector<std::string>& list = messageList();
  // With ten keys loaded, messages 0 to 9 come from the file and 10 onwards from the table. An
  // empty entry still counts as present.
  if (n >= 0 && std::size_t(n) < list.size()) return list[std::size_t(n)];
  return builtInMessage(n);
}

std::string formatMessage(int n, std::initializer_list<std::string> args) {
  std::string format = getMessage(n);
  const std::string builtIn = builtInMessage(n);
  // A loaded "Backup %s" for message 11 yields "s" against "ss", so the built-in text replaces it.
  if (conversions(format) != conversions(builtIn)) format = builtIn;
  if (conversions(format).find_first_not_of('s') != std::string::npos) return format;
  std::string out;
  // Message 13 with "30" becomes "Periodic Backup every 30 minutes". A "%s" without an argument
  // left is dropped, and surplus arguments are ignored.
  auto arg = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    const char c = format[++i];
    if (c == '%') out += '%';
    else if (arg != args.end()) out += *arg++;
  }
  return out;
}

}  // namespace Monitor
