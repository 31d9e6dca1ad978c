/*
 * Holds the one installed host and builds message texts and log names from it. A message takes its
 * format from the host, is checked against the built-in text and is then filled by hand, without
 * printf. Callers reach the host through current(), so a replaced host takes effect at the next
 * call.
 */
#include "ModelHost.h"

#include <vector>

#include "PeopleSeam.h"
#include "_OdbStorage.h"
#include "_SyncObject.h"

namespace {

ModelHost& defaultHost() {
  static ModelHost host;
  return host;
}

ModelHost* gHost = nullptr;

// The conversions of a format, in order ("%%" is none).
std::vector<char> conversions(const std::string& format) {
  std::vector<char> found;
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    found.push_back(format[i + 1]);
    ++i;
  }
  return found;
}

}  // namespace

ModelHost& ModelHost::current() { return gHost ? *gHost : defaultHost(); }

void ModelHost::install(ModelHost* host) { gHost = host; }

std::string formatModelMessage(int index, const char* builtIn, std::initializer_list<std::string> args) {
  std::string format = ModelHost::current().messageFormat(index, builtIn);
  // Order counts too: "%d %s" does not match "%s %d", as arguments are filled by position.
  if (conversions(format) != conversions(builtIn)) format = builtIn;
  std::string text;
  auto arg = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char c = format[++i];
      if (c == '%') {
        text += '%';
      } else if (arg != args.end()) {
        // The conversion letter is not looked at. With no arguments left, the conversion yields
        // nothing.
        text += *arg++;
      }
      continue;
    }
    text += format[i];
  }
  return text;
}

std::string actingUserName(Vexil::Odb::OdbStorage* storage) {
  ModelHost& host = ModelHost::current();
  const std::uint32_t id = host.currentAccountId();
  // Each failed step falls through to the profile's name.
  if (storage && id != 0 && PeopleModel::installed())
    if (auto* account = dynamic_cast<Vexil::Sync::SyncObject*>(storage->findObject(id));
        account && PeopleModel::current().isAccount(account))
      if (std::string name = PeopleModel::current().accountUserId(account); !name.empty()) return name;
  return host.userName();
}
