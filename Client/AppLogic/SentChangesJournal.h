// This client's own changes that the server took, kept in the profile: the
// object, what the change was in words the member knows (hours of a task on
// a day, a check-in, changes to a named task, document, project or report
// design) and the stamp the server gave it. After the server is restored
// from a backup, the restored server's version of each object tells which
// of them it no longer has. One short line is appended per commit; the file
// keeps the newest entries only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TodoElem;
namespace Vexil::Odb {
class OdbStorage;
}
namespace Vexil::DateTime {
class GDateTime;
}

namespace AppLogic {

class SentChangesJournal {
public:
  struct Entry {
    std::uint32_t masterId = 0;
    std::uint64_t stamp = 0;
    std::string what;
  };
  static constexpr std::size_t kMaxEntries = 256;

  static SentChangesJournal& instance();

  // The journal of the profile whose data file is `dataFile`, read in.
  void open(const std::string& dataFile);
  void close();

  // What the running transaction's change of the object (its id in the
  // profile) is, said better than the object's kind and name say it: the
  // days of a booking, a check-in. Noted again by a block run again.
  void describe(std::uint32_t objectId, const std::string& what);
  // A day of the to-do's hours changed, gathered with the others into one
  // description.
  void describeHours(TodoElem* todo, const Vexil::DateTime::GDateTime& day);
  // The transaction was rolled back: its descriptions go with it.
  void dropDescriptions() {
    fDescribed.clear();
    fHours.clear();
  }
  // The committed transaction sent these objects (sentChanges): each one
  // the member would know by a name is kept.
  void noteCommitted(Vexil::Odb::OdbStorage& storage);

  // Keeps the entries, after those already kept (noteCommitted's end).
  void record(const std::vector<Entry>& added);

  const std::vector<Entry>& entries() const { return fEntries; }
  // Forgets every entry (they were weighed against a restored server).
  void clear();

  // How an object of the profile is named to its member ("" for objects
  // she does not know by a name).
  static std::string nameOf(Vexil::Odb::OdbStorage& storage, std::uint32_t objectId);

private:
  void rewrite();

  std::string fPath;
  std::vector<Entry> fEntries;
  std::map<std::uint32_t, std::string> fDescribed;
  struct Hours {
    std::string taskName;
    std::vector<std::string> days;
  };
  std::map<std::uint32_t, Hours> fHours;
};

}  // namespace AppLogic
