/*
 * Answers numbered messages from a replaceable list, with the built-in table behind it. Loading
 * builds a complete new list from a language file and swaps it in; lookups take an entry of the
 * list or fall through to the table. ClientMessageHost gives the model the same lookup, so text
 * formatted there is translated too. One mutex guards both the list and the installed message
 * sink.
 */
#include "Messages.h"

#include <mutex>
#include <vector>

#include "LanguageFile.h"
#include "MessageTable.h"
#include "_debug.h"

namespace Texts {

namespace {

std::mutex gLock;
std::vector<std::string> gMessages;  // entry i replaces built-in message i
PlainMessageSink gPlainSink;

// The conversions of a format in order, as the model's formatter counts them.
std::string conversionsOf(std::string_view format) {
  std::string found;
  // Only the character after the percent sign counts: "%s of %d" gives "sd". "%%" gives "%" and is
  // stepped over as a pair, and a lone percent sign at the end is ignored.
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    found += format[i + 1];
    ++i;
  }
  return found;
}

void logLine(const std::string& text) {
  Vexil::Debug::DebugTracer& tracer = Vexil::Debug::currentTracer();
  tracer.location(__FILE__, __LINE__);
  tracer.message("%s", text.c_str());
  tracer.endLine();
}

}  // namespace

void loadMessages(const LanguageFile& file) {
  std::vector<std::string> messages;
  const std::vector<std::string> keys = file.keys("DLGMSG");
  for (std::size_t i = 0; i < keys.size() && i < std::size_t(kMessageCount); ++i) {
    std::string text = file.read("DLGMSG", keys[i], "...");
    const char* builtIn = builtInMessage(int(i));
    // Kind, number and order must all agree, since the arguments are matched to the conversions by
    // position.
    if (conversionsOf(text) != conversionsOf(builtIn)) {
      logLine("Language file: message " + std::to_string(i) + " does not fit the built-in text \"" + builtIn +
              "\"; the built-in text is used");
      // The built-in text takes the place in the list; leaving the entry out would shift all later
      // messages by one.
      text = builtIn;
    }
    messages.push_back(std::move(text));
  }
  // The list is finished before the lock is taken, so other threads wait only for the move and see
  // either the old list or the new one.
  std::lock_guard guard(gLock);
  gMessages = std::move(messages);
}

void loadMessages(const std::string& languageFilePath) { loadMessages(LanguageFile::load(languageFilePath)); }

void clearMessages() {
  std::lock_guard guard(gLock);
  gMessages.clear();
}

std::string getMessage(int n) {
  if (n < 0 || n >= kMessageCount) return {};
  {
    std::lock_guard guard(gLock);
    // The copy is made while the lock is held, because a reload may free the stored string right
    // afterwards.
    if (std::size_t(n) < gMessages.size()) return gMessages[std::size_t(n)];
  }
  return builtInMessage(n);
}

std::string formatMessage(int n, std::initializer_list<std::string> args) {
  if (n < 0 || n >= kMessageCount) return {};
  return formatModelMessage(n, builtInMessage(n), args);
}

std::string ClientMessageHost::messageFormat(int index, const char* builtIn) const {
  if (index < 0 || index >= kMessageCount) return builtIn ? builtIn : "";
  return getMessage(index);
}

void setPlainMessageSink(PlainMessageSink sink) {
  std::lock_guard guard(gLock);
  gPlainSink = std::move(sink);
}

void showPlainMessage(std::string_view text) {
  PlainMessageSink sink;
  {
    // The sink is copied here and called without the lock. A sink that calls getMessage would
    // otherwise block on the mutex its own thread holds.
    std::lock_guard guard(gLock);
    sink = gPlainSink;
  }
  if (sink) {
    sink(text);
    return;
  }
  logLine("Message: " + std::string(text));
}

}  // namespace Texts
