// One client of the two-client synchronisation test: its own profile
// storage, the process's synchronisation controller and a frame that
// answers every dialog by itself. Each command line answers one line:
// "OK ...", "ERR ...", "OFFLINE ..." (the client chose to work off-line)
// or "ABORT ..." (a dialog was cancelled). "msg=<n>" names the message the
// frame showed last, or the number of the error that ended the command.
//
//   login <login> <password>   connects and logs in ("account=<id>")
//   fetch                      the initial database or a refresh
//                              ("first=1" when the common root was new)
//   add-account <login> <pw>   a new account that may log in ("id=<id>")
//   add-project <name> <task>  a local project with one task, added to the
//                              server, the task checked in
//                              ("project=<id> task=<id>")
//   grant <project or task> <account> <right>
//   set-account <account> <0|1> <0|1>  may manage / create projects
//   add-task <parent> <name> [unfiled|held]  a sub-task, the parent
//                              checked out and in (unfiled: the check-out
//                              undone; held: the parent left checked out)
//                              ("task=<id>")
//   add-todo <task> <account>  a work assignment and its to-do ("todo=<id>")
//   plan-as-new <task>         the planned dates the real client gives a new
//                              task (tasks made here have none)
//   approve-plan <task>        out of Planning: its to-dos enter to-do lists
//   set-estimate <todo> <days> the to-do's estimated effort
//   add-kind <name>            a timesheet value kind of time ("kind=<code>")
//   set-option <project> <text> the project's outline-number separator
//   export-ids <yyyy-mm-dd>    this account's week as CSV: the ID column
//                              of each line ("ids=[ <id> ...]")
//   remove-project <project>   takes it out of its folder and deletes it
//   add-document <task> [<text>]  a file document of the task holding the
//                              text, checked in ("document=<id> extra=<id>
//                              content=<id>")
//   add-views <project>        a company's saved view and the project's
//                              default view, a column each, and a to-do
//                              list view ("company=<id> project=<id>
//                              companyColumn=<id> projectColumn=<id>
//                              todo=<id>")
//   add-notification <account> [<todo>]  a notification in the account's
//                              list ("notification=<id>")
//   add-decoration             a label on the accounts' details layout
//                              ("decoration=<id> list=<id>")
//   add-file-document <task> <name> <text>  a file document <name>.txt
//                              holding the text and a line end, as the real
//                              client stores a file ("document=<id>")
//   revise-document <doc> <text>  new content, the old kept as a revision
//                              ("revisions=<count>")
//   add-org-unit <name>        a unit under the organisation structure's
//                              root ("unit=<id> templates=<id>
//                              taskTemplates=<id>")
//   add-template <doc> <folder>  the document saved as a template
//                              ("template=<id>")
//   save-template <task> <folder>  the task as a template, with its
//                              assignments ("template=<id> assignments=<id>
//                              assignment=<id>")
//   insert-template <template task> <task>  the template copied under the
//                              task, as Insert Task From Template ("task=<id>")
//   copy-project <project>     a new project copied from it, as New Project
//                              from a template; import-project <project>:
//                              exported to a file and imported; either added
//                              to the server ("project=<id>")
//   adopt <task> <sub-task>    (hostile) the sub-task in the task's list, its
//                              own parent unchanged
//   add-group <name>           a group of no rights ("group=<id>")
//   add-designs                a table and a summary report design
//                              ("table=<id> summary=<id>")
//   show <id>                  a task, to-do, task's to-do list, task's
//                              extra, account, project, folder (its
//                              entries), document (its file, line ends as
//                              \n) or document template (its content) as
//                              the server has it, in one line of fields
//   move-task <task> up|down   Move Up / Move Down among its siblings
//   copy-task <task or document> <target>  Copy, then Paste onto the
//                              target ("copy=<id>")
//   remove-document <doc>, move-document <doc> up|down
//   remove-link <successor>    its first predecessor link deleted
//   remove-assignment <task> <account>  the assignment and its to-dos
//   delete-todo <todo>         the to-do row removed in the project window
//   approve-day <todo> <yyyy-mm-dd>  the day approved, as an approver does
//                              (the window's commands answer the model's
//                              questions as the client frame does)
//   checkout <id> | checkin <id> | undo <id>
//   force-checkin <id>         an administrator's check-in of another's hold
//   set-name <id> <text>       the checked-out task's new name, committed
//   read <id>                  the object as the server has it
//                              ("name=<text> holder=<account id>")
//   refresh-project <project>  Refresh Project from Server
//   local-name <id>            the task's name in this profile, unfetched
//   local-todos <todo> ...     each to-do in this profile, unfetched
//                              ("todos=[ <id>:<planned>:<estimated>:<booked>
//                              ...]" in minutes, "<id>:-" when not held)
//   days <account>             the account's to-dos as the server has them,
//                              each with its booked minutes and timesheet
//                              days ("days=[ <todo>:<booked>:<yyyy-mm-dd>=
//                              <minutes>,...]")
//   clock                      the machine's monotonic time ("t=<us>"), to
//                              order the answers of several clients
//   held <id>                  whether this profile holds the object ("held=1")
//   rename-together <id> <name> <id> <name>  two held tasks renamed in one
//                              transaction
//   last-notice                the text of the client's last message of its
//                              own ("text=<text>")
//   password <new>             the logged-in account's new password
//   online                     back on-line after working off-line
//   disconnect                 closes the link, the client stays on-line
//
// Hostile puts, as a peer speaking the protocol could send them:
//   parts <id>                 ids a project, task, account, document
//                              or to-do holds
//   disable <account>          disabled, without the log-in right
//   find <class>               server ids of the profile's objects of a class
//   touch <id>                 the object sent back unchanged
//   swap-ref <id> <old> <new>  a reference of the object re-aimed (new 0: none)
//   force-checkin-swap <id> <old> <new>  the same in a forced check-in
//   repoint <id> <old>|#<n> <new>  the first reference to <old> (or the
//                              n-th), an own field or a list entry, names
//                              <new> (0: none)
//   refs <id>                  what its fields and lists name, in image
//                              order ("class=<class> ids=<id>:<class>,...")
//   add-entry <holder> <n> <entry>  the entry appended to the holder's n-th
//                              list of ids, not sent itself
//   new-template-list <task's to-do list>  a new, empty template
//                              assignment list in place of its own ("list=<id>")
//   hold-as <id> <holder>      the object sent checked out in the holder's name
//   release <id>               the object sent with its check-out flag
//                              cleared, holder and value kept
//   join-group <account> <group name>, leave-group <account> <group name>
//   list-approval <account> <id>  any object into the account's approvals
//   approval-list <account>    the ids of that list as the server has it
//   password-kind <account>    "hash", "empty" or "other" as received
//   put-twice <id>             one put naming and sending the object twice
//                              ("status=<hex> [reason=<text>]")
//   put-unsent <named> <sent> <copied>  a put naming <named> and <sent>
//                              that sends <sent> and a new copy of <copied>
//   try-put create <id>        a new copy of the object under a new id
//   try-put remove <id> <holder>  the holder without its reference to it
//   try-put grant <list> <account> <right>  the access list alone, the
//                              account's entry set
//                              (both answer as put-twice and are given up)
//   together <command> ; <command> ...  the changing commands sent as
//                              one put
//   raw-entries <list> <account>:<right>,...  the list's entries as given
//                              (an account may come twice), no account told
//   detach <holder> <object>   the holder without its reference, sent
//   clear-day <timesheet> <yyyy-mm-dd>, add-planned <task's to-do list>
//                              <minutes>: a day cleared, a total raised
//   set-day <todo> <yyyy-mm-dd> <minutes>  the day's time written into the
//                              to-do's timesheet (made when it has none),
//                              its pending days left as they were
//   set-record <todo> <yyyy-mm-dd> <minutes>  the day's first value
//                              rewritten where it is kept (a record of the
//                              account's record table for a day of several
//                              kinds), nothing else
//   project-on-list <list>     a new project, filed nowhere, whose options
//                              take the stored list, with the sender's
//                              entry 2 added to the list
//   try-lock group|object|fetch|put <id>  request 133, 132, 128 with its
//                              lock flag, or a put listing the group and
//                              changing the sender's own account, given up
//                              at once ("status=<hex> [reason=<text>]")
//   hold-lock group|object <id>  request 133 or 132, its transaction left
//                              open on the server ("status=<hex> [reason=<text>]")
//   certificate <login>        request 153 on the logged-in connection
//                              ("status=<hex> [id=<certificate>]")
//
// Ids are the server's, hexadecimal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace SynchroClient {

class ClientSession {
public:
  ClientSession(const std::string& folder, const std::string& host, std::uint16_t port);
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  std::string run(const std::string& line);
  // The "login" command (also for an empty password).
  std::string login(const std::string& login, const std::string& password);
  // Logs out and closes the profile; safe after a lost server.
  void close();

private:
  struct State;
  std::string dispatch(const std::vector<std::string>& words);
  std::unique_ptr<State> fState;
};

}  // namespace SynchroClient
