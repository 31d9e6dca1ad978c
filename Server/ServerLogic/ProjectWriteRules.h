// The rights on what a put changes: the same rights the client asks before
// it lets an account edit, so that a connection speaking the protocol
// directly gets no further than the client would. Every class has its rule
// (WriteRuleTable); rights are those before the put (RightsBefore).
//
// A put is judged against the master copy as stored before it. The stored
// objects it names are judged as they are, before any image is read, and
// whose they are (the project, task, to-do or account: WriteSubjects) is
// kept from then on; an image that changes such a link makes a move, judged
// by the rules of both ends or refused where no client command makes it
// (ProjectWriteLinks.cpp). What arrives is judged once the whole put is in
// (a new task's parent or a new project may come later in the same put);
// new objects take their holder from the objects that name them. The same
// rules say which stored objects an account may change at all, which is
// what a write lock needs (WriteLocks).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DurationValue.h"
#include "RightsBefore.h"
#include "RightsRead.h"
#include "WriteSession.h"
#include "WriteSubjects.h"

namespace Vexil::Odb {
class OdbObject;
}
namespace Vexil::Sync {
class SyncBlob;
class SyncObject;
}
class AccessRightList;
class TaskTimesheet;
class TimesheetValueDescr;

namespace TolmServer {

class ProjectWriteRules {
public:
  // Starts a put: forgets what the previous one noted.
  void beginPut();
  // A stored object the put names, before any image is read.
  void noteStored(const WriteSession& session, Vexil::Sync::SyncObject* stored);
  // Once every stored object named is noted, still before any image is
  // read: each judged as stored, a change-log entry's refusal last (the
  // user sees the change refused, not its log entry); on a refusal
  // `objectId` names the object.
  const char* mayReplaceAll(std::uint32_t& objectId);
  // Before an image overwrites `stored`: what the exceptions compare.
  void noteBefore(Vexil::Odb::OdbObject* stored);
  void noteReceived(Vexil::Sync::SyncObject* received, bool isNew);
  // Every received object; on a refusal `objectId` names the object.
  const char* mayFinish(const WriteSession& session, std::uint32_t& objectId);
  // Outside a put: whether the account may change the stored object at all
  // (null), else why not. `again` keeps what the previous calls learnt (the
  // objects of one group, asked in turn).
  const char* mayChangeStored(const WriteSession& session, Vexil::Sync::SyncObject* stored, bool again = false);

  // Where the stored values the rights were read from are noted for the
  // commit (none: not noted).
  void noteRightsReadIn(RightsRead* read) {
    fRead = read;
    fRights.noteReadsIn(read);
  }

  // Whether the sender may change the access list of a project's options
  // or of a task's extra (judged by the rights and links before the put).
  bool mayEditListOf(const WriteSession& session, Vexil::Sync::SyncObject* holder);
  // Whether the sender writes the task (rights before the put).
  bool writesTask(const WriteSession& session, TaskTreeNode* task);
  // The task a to-do belonged to before the put.
  TaskTreeNode* taskBefore(TodoElem* todo);
  // Whether the project's access list named the account before the put.
  bool listedBefore(const WriteSession& session, Project* project, std::uint32_t accountId) const;

private:
  enum class Mode {
    stored,    // a stored object, before any image is read
    received,  // what arrived, once the whole put is in
    lock,      // a stored object outside a put: may it change at all
  };
  // What a stored object names that decides whose it is, as stored.
  struct LinksBefore {
    std::uint32_t holder = 0;  // extra, task's lists, document: its task; options: its project;
                               // assignment: its list; revision: its document; link: its source;
                               // to-do: its task's to-do list
    std::uint32_t other = 0;   // link: its target; to-do: its account
    std::uint32_t assigner = 0, timesheet = 0, notify = 0;  // to-do
    std::uint8_t kind = 0;                                  // to-do
  };
  struct TodoBefore {
    DurationValue planned, toDate, estimated;
    std::vector<std::int32_t> pendingDays;  // as read
  };
  // A to-do's timesheet as stored: its days, each a value or a record's
  // number (both 0: empty).
  struct TimesheetBefore {
    Vexil::DateTime::GDateTime start;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> days;
  };
  struct Totals {
    std::int64_t planned = 0, actual = 0, etc = 0;  // ms
    bool operator==(const Totals&) const = default;
  };
  struct TodoListBefore {
    std::vector<std::uint32_t> entries;
    Totals totals;
    std::int64_t edc = 0;
    std::uint32_t templates = 0;
  };
  struct AccountListBefore {
    std::set<std::uint32_t> active, closed;
    std::uint32_t blob = 0;
  };
  // A timesheet value kind as stored (its group apart).
  struct KindBefore {
    std::uint16_t code = 0;
    std::string name, items;
    std::uint32_t type = 0, list = 0;
    std::uint8_t decimals = 0, flags = 0;
    bool operator==(const KindBefore&) const = default;
  };
  // A task's state and dates as they were before the put.
  struct ExtraBefore {
    std::uint8_t state = 0;
    std::int64_t start = 0, end = 0;  // ms since day 0
  };

  const char* judge(const WriteSession& session, Vexil::Sync::SyncObject* object, const WriteSubject& s, bool isNew,
                    Mode mode);
  const char* judgeTaskRecord(const WriteSession& session, Vexil::Sync::SyncObject* object, TaskTreeNode* task,
                              bool isNew, Mode mode);
  const char* judgeTodo(const WriteSession& session, Vexil::Sync::SyncObject* object, const WriteSubject& s,
                        bool isNew, Mode mode);
  const char* judgeAccountRecord(const WriteSession& session, Vexil::Sync::SyncObject* object,
                                 const WriteSubject& s, bool isNew, Mode mode);
  const char* judgeFolder(const WriteSession& session, Vexil::Sync::SyncObject* folder);

  // ---- links and lists (ProjectWriteLinks.cpp) ----
  void noteLinks(Vexil::Sync::SyncObject* stored);
  // A list new in the put is held by the options or extra naming it.
  void noteNewListHolder(Vexil::Sync::SyncObject* received);
  const char* judgeLinks(const WriteSession& session, Vexil::Sync::SyncObject* object, bool isNew);
  // Each own link field against the stored one, by its rule (LinkFieldTable);
  // each entry a list of records takes, by its holder as stored (ListKindTable).
  const char* judgeLinkFields(Vexil::Sync::SyncObject* object, bool isNew);
  const char* judgeListEntries(Vexil::Sync::SyncObject* object, bool isNew);
  // A task's sub-tasks name it as their parent; a changed parent is a move
  // judged by both ends.
  const char* judgeTree(const WriteSession& session, TaskTreeNode* task, bool isNew);
  const char* judgeListHolder(const WriteSession& session, Vexil::Sync::SyncObject* holder, std::uint32_t before,
                              std::uint32_t after, bool isNew, const char* className);
  bool mayChangeRecordsOf(const WriteSession& session, TodoElem* todo, std::uint32_t record);
  const char* judgeList(const WriteSession& session, Vexil::Sync::SyncObject* list, bool isNew);
  // The options or extra that stored the list before the put; null if none.
  Vexil::Sync::SyncObject* storedListHolder(const WriteSession& session, AccessRightList* list);
  Vexil::Sync::SyncObject* taskOfHolderBefore(Vexil::Sync::SyncObject* holder);

  // ---- records a member may change (ProjectWriteRecords.cpp) ----
  // What her own to-do may change without a write right on its task: no
  // approval (to-date, pending days taken away), nothing of its planning.
  const char* ownTodoChange(TodoElem* todo) const;

  // ---- a member's bookings (ProjectWriteBookings.cpp) ----
  // Her own to-do's timesheet: every day it changes waits for approval
  // after the put, and no approved day changes.
  const char* ownTimesheetChange(TaskTimesheet* sheet, TodoElem* todo) const;
  // Her own to-do's timesheet as stored, let go by the put: refused when a
  // day of it was approved.
  const char* timesheetDropped(std::uint32_t sheetId, TodoElem* todo) const;
  // The sender's own to-do of the put that names a timesheet new in it.
  TodoElem* ownTodoNaming(const WriteSession& session, TaskTimesheet* sheet) const;
  static TimesheetBefore sheetAsItIs(TaskTimesheet* sheet);
  // The days that read pending, as the views read them (TodoElem::isTimesheetDayPending).
  static std::vector<std::int32_t> pendingAsRead(TodoElem* todo);
  std::set<std::int32_t> pendingBefore(TodoElem* todo) const;
  // The values of each approved day of several kinds, by the number of the
  // first record of its chain in the account's record table.
  using RecordChains = std::map<std::uint32_t, std::vector<std::pair<std::uint16_t, std::uint32_t>>>;
  // The sender's record table as stored before the put.
  std::uint32_t ownRecordTableBefore(const WriteSession& session) const;
  // The chains her days approved before the put start with, of her to-dos
  // (her list's and any other naming her account) whose task she does not
  // write.
  std::set<std::uint32_t> approvedChainHeads(const WriteSession& session);
  // None when the table cannot be read.
  static std::optional<RecordChains> readChains(Vexil::Sync::SyncBlob* blob, const std::set<std::uint32_t>& heads);
  // Her record table as stored, before its image overwrites it.
  void noteBookingRecords(Vexil::Sync::SyncBlob* stored);
  // A put that carries her record table or her to-do list leaves every
  // approved day's records reading as before.
  const char* judgeBookingRecords(const WriteSession& session, std::uint32_t& objectId);
  // A booking of the sender's own to-do on a day before its task's actual
  // start moves that start back; nothing else of the task changes.
  bool isOwnBookingStart(Vexil::Sync::SyncObject* object);
  // A member's first booking of a value kind marks it used (so that it is
  // no longer removed or retyped under her values): the put writes values
  // of that kind into her own to-do's timesheet or records, and nothing
  // else of the kind changes.
  bool isOwnBookingKindMark(Vexil::Sync::SyncObject* object) const;
  // The kinds of the values the put writes into the timesheets of her own
  // to-dos it carries: each day it changes, and each day kept in her
  // records when it carries them too.
  std::set<std::uint16_t> kindsBooked(const WriteSession& session) const;
  static KindBefore kindAsItIs(const TimesheetValueDescr* kind);
  // The totals of a task's to-do list the sender does not write change by
  // exactly what the put changes below it: its sub-tasks' lists and the
  // to-dos it lists; its entries stay.
  bool totalsAddUp(Vexil::Sync::SyncObject* object);
  void addUpChanges(const WriteSession& session);
  // Another account's to-do list: only to-dos of tasks the sender writes
  // come and go.
  const char* judgeOtherTodoList(const WriteSession& session, Vexil::Sync::SyncObject* object, Account* owner);
  // The sender has a to-do of her own on the task, or on one below it.
  bool ownsTodoAtOrBelow(const WriteSession& session, TaskTreeNode* task, bool below);
  // The sender takes part in some project: a right, a to-do, or the right
  // to create projects (what the changes of other accounts' records need).
  static bool takesPart(const Account* account);
  // Her to-do list names a to-do: she books.
  static bool hasOwnTodos(const Account* account);

  // The account's own right to manage or to create projects.
  bool accountMay(const WriteSession& session, RightsRead::Field right);
  WriteSubjects& subjects(const WriteSession& session);
  std::uint32_t projectRight(const WriteSession& session, Project* project) const;
  bool isNewId(std::uint32_t id) const { return fRights.isNew(id); }
  // Sent back as stored (its image noted before).
  bool unchangedImage(Vexil::Sync::SyncObject* object) const;
  void judgeStoredPass(bool logPass, std::uint32_t& objectId, const char*& refusal);

  std::optional<WriteSession> fSession;
  RightsRead* fRead = nullptr;
  RightsBefore fRights;
  std::optional<WriteSubjects> fSubjects;
  std::vector<Vexil::Sync::SyncObject*> fStored;  // named, in the order named
  std::map<std::uint32_t, bool> fReceived;        // id -> new
  std::map<std::uint32_t, LinksBefore> fLinks;
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> fOwnLinksBefore;   // offset, id
  std::map<std::uint32_t, std::set<std::pair<std::uint32_t, std::uint32_t>>> fListLinksBefore;  // list, id
  std::map<std::uint32_t, TodoBefore> fTodos;
  std::map<std::uint32_t, TimesheetBefore> fTimesheets;
  // Her approved days' records as stored, noted when her record table
  // comes with the put.
  bool fRecordsNoted = false;
  std::set<std::uint32_t> fChainHeads;
  std::optional<RecordChains> fChainsBefore;
  std::map<std::uint32_t, ExtraBefore> fExtras;
  std::map<std::uint32_t, KindBefore> fKinds;
  std::map<std::uint32_t, std::uint32_t> fGroups;  // named object -> its group before
  std::map<std::uint32_t, TodoListBefore> fTodoLists;
  std::map<std::uint32_t, AccountListBefore> fAccountLists;
  std::map<std::uint32_t, std::set<std::uint32_t>> fNotesBefore;    // account notifications -> entries before
  std::map<std::uint32_t, std::vector<std::uint32_t>> fSubFolders;  // folder -> its sub-folders before
  std::map<std::uint32_t, Vexil::Sync::SyncObject*> fListHolders;   // access list -> its holder
  std::map<std::uint32_t, std::vector<std::uint8_t>> fImages;       // project options -> image before
  std::set<std::uint32_t> fNewProjects;
  std::set<std::uint32_t> fFiledBefore;  // projects in the folders the put changes
  // Worked out once per put, at its end.
  std::map<std::uint32_t, Totals> fBelowTask;  // task -> what changed in its sub-tasks' lists
  std::map<std::uint32_t, Totals> fInList;     // task's to-do list -> what its to-dos changed
  std::map<std::uint32_t, std::vector<TodoElem*>> fOwnTodosByTask;
  bool fCarriesOwnTodo = false;
  std::set<std::uint16_t> fBookedKinds;
  Project* fPutProject = nullptr;  // the project of the put's first change that is no log entry
};

}  // namespace TolmServer
