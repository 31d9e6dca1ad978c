// The test client's command table: one entry per name.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "SessionCommands.h"

namespace SynchroClient {
namespace {

std::string first(SessionState&, const Words&) { return " first"; }
std::string second(SessionState&, const Words&) { return " second"; }

// The message of what `add` throws, empty when it throws nothing.
template <typename Add>
std::string refusal(Add add) {
  try {
    add();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return {};
}

TEST(CommandTable, ASecondEntryOfANameIsRefusedNamingIt) {
  struct Case {
    const char* what;
    void (*secondEntry)(CommandTable&);
  };
  const Case cases[] = {
      {"plain", [](CommandTable& t) { t.add("book", second); }},
      {"in a list", [](CommandTable& t) { t.add({"unlist", "book"}, second); }},
      {"as a window command", [](CommandTable& t) { t.addWindowCommand("book", second); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandTable table;
    table.add("book", first);
    EXPECT_EQ(refusal([&] { c.secondEntry(table); }), "test client command registered twice: book");
    // The first entry stays the one that runs.
    ASSERT_NE(table.find("book"), nullptr);
    EXPECT_EQ(table.find("book")->run, &first);
  }
}

TEST(CommandTable, NamesOfOneListAreEachAddedOnce) {
  CommandTable table;
  EXPECT_EQ(refusal([&] { table.add({"hold-group", "hold-group"}, first); }),
            "test client command registered twice: hold-group");
}

// Every family's entries together: a name two families share stops the
// client as it starts.
TEST(CommandTable, TheClientsTableHoldsEachNameOnce) {
  EXPECT_EQ(refusal([] { sessionCommands(); }), "");
  const CommandTable& table = sessionCommands();
  for (const char* name : {"login", "fetch", "show", "together", "book", "try-lock", "add-document", "checkout",
                           "force-checkin", "undo", "import-project"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(table.find(name), nullptr);
    EXPECT_FALSE(table.find(name)->inWindow);
  }
  for (const char* name : {"remove-task", "move-task", "copy-task", "remove-document", "move-document",
                           "remove-link", "remove-assignment", "delete-todo"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(table.find(name), nullptr);
    EXPECT_TRUE(table.find(name)->inWindow);
  }
  EXPECT_EQ(table.find("no-such-command"), nullptr);
}

}  // namespace
}  // namespace SynchroClient
