// An account's to-do lists: the active to-dos in the order they were added
// (owned) and the closed ones in the order of their key, the planned start
// of their task (not owned). On top: a running index over both, a merging
// iterator with filters and bounds, the to-dos of a timesheet week, totals
// of timesheet values, and a transient grouping of the to-dos by project.
//
// To-dos (TodoElem) and their tasks belong to the projects-and-tasks half;
// they are held here as synchronised objects and read through TaskModel.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_SyncObject.h"
#include "_datetime.h"
#include "_polyvar.h"

// The question of a timesheet total; an empty set stands for all.
struct TimesheetValueQuery {
  Vexil::DateTime::GDateTime from;
  Vexil::DateTime::GDateTime to;
  std::uint8_t option = 0;
  std::set<std::uint32_t> projects;  // object ids
  std::set<std::uint32_t> accounts;
  std::set<std::uint32_t> orgNodes;
};

// The to-dos of one project of an account (transient).
class ProjectTodos {
public:
  std::vector<std::uint32_t> todos;  // object ids, in grouping order
  Vexil::Containers::PolyVar sumTimesheetValues(Vexil::Odb::OdbStorage* storage, const TimesheetValueQuery& query,
                                                std::uint16_t valueId) const;
};

// The key of a closed to-do (its task's planned start), through TaskModel.
struct TodoKeyOf {
  static Vexil::DateTime::GDateTime key(const Vexil::Sync::SyncObject& todo);
  static int compare(const Vexil::Sync::SyncObject& todo, const Vexil::DateTime::GDateTime& key);
};

#pragma pack(push, 1)

class AccountTodoList : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(AccountTodoList)

public:
  using Todo = Vexil::Sync::SyncObject;

  // The per-project grouping and the set of the to-dos' projects.
  class TRANSIENT_FIELDS : public Vexil::Odb::OdbObject::TRANSIENT_FIELDS {
  public:
    std::map<std::uint32_t, ProjectTodos> byProject;  // project id -> to-dos
    std::set<std::uint32_t> projects;
  };

  // Iteration modes: bit 0 active to-dos whose task's to-do category is not
  // "Active Invisible", bit 1 those whose category is, bit 2 closed to-dos;
  // exactly 7 takes every to-do.
  class Iterator {
  public:
    Iterator() = default;
    // From = end = (0, 0): no bounds.
    void begin(AccountTodoList* list, int mode);
    // Stops after the last to-do whose key is not later than `end` (an end
    // of (0, 0) is none).
    void begin(AccountTodoList* list, int mode, const Vexil::DateTime::GDateTime& from,
               const Vexil::DateTime::GDateTime& end);
    bool isValid() const { return currentActive >= 0 || currentArchived >= 0; }
    Todo* current() const;
    void next();

  private:
    friend class AccountTodoList;
    void endCheck();

    AccountTodoList* accountTodoList = nullptr;
    int mode = 0;
    Vexil::DateTime::GDateTime endDate;
    std::vector<Todo*> snapshot;
    std::int32_t currentActive = -1;
    std::int32_t currentArchived = -1;
    bool onSnapshot = false;
  };

  // In a new sync group of its own, in `storage`.
  static AccountTodoList* create(Vexil::Odb::OdbStorage* storage);
  explicit AccountTodoList(std::uint32_t g);
  explicit AccountTodoList(Vexil::Odb::OdbVtblTag tag)
      : SyncObject(tag), fActive(tag), fArchivedTodos(tag), fRecordBlob(tag) {}
  // Deletes the active to-dos (owned), not the closed ones.
  ~AccountTodoList() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // Closed entries first, then active ones.
  std::uint32_t count() const { return fArchivedTodos.size() + fActive.size(); }
  Todo* at(std::uint32_t index) const;
  std::uint32_t activeCount() const { return fActive.size(); }
  std::uint32_t closedCount() const { return fArchivedTodos.size(); }
  void add(Todo* todo);
  void removeAt(std::uint32_t index);
  // Not deleting the to-do; false when it is in neither list.
  bool remove(Todo* todo);
  // Deletes every to-do (closed, then active, each from the last).
  void deleteAll();
  void makeClose(Todo* todo);
  void makeActive(Todo* todo);
  void getTodosInPeriod(std::int32_t startDay, std::vector<Todo*>& out);
  Vexil::Containers::PolyVar sumTimesheetValues(const TimesheetValueQuery& query, std::uint16_t valueId);
  TRANSIENT_FIELDS& transientFields();
  // The timesheet record blob (a SyncBlob once the synchronised blobs exist).
  std::uint32_t recordBlobId() const { return fRecordBlob.getId(); }
  Vexil::Sync::SyncObject* timesheetBlob() const { return fRecordBlob.get(); }
  // The client's timesheet logic gives a list made without one its blob.
  void setTimesheetBlob(Vexil::Sync::SyncObject* blob);
  // The first free record of the timesheet record table (0: none).
  std::uint32_t freeRecordHead() const { return fReserved; }
  void setFreeRecordHead(std::uint32_t recordNo);

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct TodoListLayout;
  // Lower bound of the key in the closed list.
  std::uint32_t find(const Vexil::DateTime::GDateTime& key) const;
  // The closed entry of the to-do: the keyed run first, then every entry
  // (a task whose planned start moved after its to-do was closed); -1.
  std::int32_t findClosed(const Todo* todo) const;
  std::int32_t findActive(const Todo* todo) const;
  void insertClosed(Todo* todo);
  void advance(Iterator& iter);

  Vexil::Odb::OdbPtrVector<Todo, 1> fActive;
  Vexil::Odb::OdbObjPtrSortedVector<Todo, Vexil::DateTime::GDateTime, TodoKeyOf> fArchivedTodos;
  Vexil::Odb::OdbObjPtr<Vexil::Sync::SyncObject, 0> fRecordBlob;
  std::uint32_t fReserved;
};

#pragma pack(pop)

static_assert(sizeof(AccountTodoList) == 66, "62-byte image + 4");
