// The test client's commands, one table of names. Each family of commands
// has a file of its own (SessionCommands.cpp, AccountCommands.cpp, ...)
// whose add<Family>Commands adds its entries; the list of each file's
// commands and what they answer heads that file. A command is one entry:
//
//   table.add("name", [](SessionState& s, const Words& w) -> std::string {
//     arguments(w, 1);
//     ...
//     return " field=<value>";  // after "OK" and before " msg=<n>"
//   });
//
// A name is added once: a second entry of a name throws when the table is
// built, as the client starts.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace SynchroClient {

struct SessionState;
using Words = std::vector<std::string>;  // the command's name, then its words

// Runs a command: its answer, or throws (ClientSession::run tells which).
using CommandHandler = std::string (*)(SessionState& s, const Words& w);

struct Command {
  CommandHandler run = nullptr;
  // A project window's command: the model's questions answered as the
  // client frame answers them (SessionState::asTheWindow).
  bool inWindow = false;
};

class CommandTable {
public:
  // Throws std::logic_error naming a name already in the table.
  void add(const std::string& name, CommandHandler run);
  void add(std::initializer_list<const char*> names, CommandHandler run);
  void addWindowCommand(const std::string& name, CommandHandler run);
  void addWindowCommand(std::initializer_list<const char*> names, CommandHandler run);
  // Null for a name not in the table.
  const Command* find(const std::string& name) const;
  std::size_t size() const { return fCommands.size(); }

private:
  void insert(const std::string& name, Command command);
  std::map<std::string, Command> fCommands;
};

// The client's table, built on first use.
const CommandTable& sessionCommands();

// The families.
void addSessionCommands(CommandTable& table);
void addReadBackCommands(CommandTable& table);
void addAccountCommands(CommandTable& table);
void addHoldCommands(CommandTable& table);
void addProjectCommands(CommandTable& table);
void addWorkCommands(CommandTable& table);
void addDocumentCommands(CommandTable& table);
void addHostileCommands(CommandTable& table);

// Throws "usage: <command> takes <n>" unless the command has n words.
void arguments(const Words& w, std::size_t n);
// One command line, split in words; a command may run others.
std::string dispatch(SessionState& s, const Words& w);

}  // namespace SynchroClient
