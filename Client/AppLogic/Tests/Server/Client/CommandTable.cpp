#include <stdexcept>
#include <utility>

#include "SessionCommands.h"

namespace SynchroClient {

void CommandTable::insert(const std::string& name, Command command) {
  // Two entries of one name: one of them would never run.
  if (!fCommands.emplace(name, command).second)
    throw std::logic_error("test client command registered twice: " + name);
}

void CommandTable::add(const std::string& name, CommandHandler run) { insert(name, {run, false}); }

void CommandTable::add(std::initializer_list<const char*> names, CommandHandler run) {
  for (const char* name : names) add(name, run);
}

void CommandTable::addWindowCommand(const std::string& name, CommandHandler run) { insert(name, {run, true}); }

void CommandTable::addWindowCommand(std::initializer_list<const char*> names, CommandHandler run) {
  for (const char* name : names) addWindowCommand(name, run);
}

const Command* CommandTable::find(const std::string& name) const {
  const auto found = fCommands.find(name);
  return found == fCommands.end() ? nullptr : &found->second;
}

const CommandTable& sessionCommands() {
  static const CommandTable table = [] {
    CommandTable built;
    addSessionCommands(built);
    addReadBackCommands(built);
    addAccountCommands(built);
    addHoldCommands(built);
    addProjectCommands(built);
    addWorkCommands(built);
    addDocumentCommands(built);
    addHostileCommands(built);
    return built;
  }();
  return table;
}

void arguments(const Words& w, std::size_t n) {
  if (w.size() != n + 1) throw std::runtime_error("usage: " + w[0] + " takes " + std::to_string(n));
}

}  // namespace SynchroClient
