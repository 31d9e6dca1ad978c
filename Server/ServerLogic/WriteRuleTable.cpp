/*
 * Tells which right a change to an object of a class needs, and builds the texts of refusals.
 * classRule finds the row of a class in a constant table, needName gives the phrase for the need
 * in that row, and classRefusal joins a class name and a reason into one text. The three do not
 * call one another; it is for the caller to combine them. The table never changes and is read
 * without a lock, while the texts are collected in a set that has one.
 */
#include "WriteRuleTable.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace TolmServer {

namespace {

using W = WriteNeed;

// Every persistent class derived from SyncObject that the model registers.
const ClassRule kClassRules[] = {
    // The directory, the company's lists, designs, state models, the
    // organisation structure and the roots: the administrator's dialogs.
    {"CommonRoot", W::administrator},
    {"Accounts", W::administrator},
    {"AccountGroup", W::administrator},
    {"AccountExtraParamDescrList", W::administrator},
    {"AccountExtraParamDescr", W::administrator},
    {"ProjectExtraParamDescrList", W::administrator},
    {"CustomDetailDecoration", W::administrator},
    {"AccountParams", W::projectOrAdministrator},
    {"AccountGradeList", W::administrator},
    {"AccountGrade", W::administrator},
    {"EmploymentStatusList", W::administrator},
    {"EmploymentStatus", W::administrator},
    {"TimesheetValueDescrList", W::administrator},
    {"TimesheetValueDescr", W::administrator},
    {"TaskStateModelList", W::administrator},
    {"TaskStateModel", W::administrator},
    {"TaskStateDescr", W::administrator},
    {"DocStateModelList", W::administrator},
    {"DocStateModel", W::administrator},
    {"DocStateDescr", W::administrator},
    {"OrgStructRoot", W::administrator},
    {"OrgStructRootBase", W::administrator},
    {"OrgStructNode", W::administrator},
    {"OrgStructNodeBase", W::administrator},
    {"IterReportDesignList", W::administrator},
    {"IterReportDesign", W::administrator},
    {"IterReportDesignColumns", W::administrator},
    {"IterReportDesignColumn", W::administrator},
    {"IterReportDesignNode", W::administrator},
    {"SummaryReportDesignList", W::administrator},
    {"SummaryReportDesign", W::administrator},
    {"SummaryReportElem", W::administrator},
    {"SummaryReportTextElem", W::administrator},
    {"SummaryReportLabel", W::administrator},
    {"SummaryReportStandardDetail", W::administrator},
    {"SummaryReportCustomDetail", W::administrator},
    {"ClientCertificate", W::administrator},
    {"DBPageHeaderFooter", W::administrator},
    {"DBPageProperties", W::administrator},
    {"DBPaperProperties", W::administrator},
    {"DBTimesheetPageHeaderFooter", W::administrator},
    {"DBTimesheetPageProperties", W::administrator},
    {"DBTodoPageHeaderFooter", W::administrator},
    {"DBTodoPageProperties", W::administrator},
    // Saved views and task templates: the commands a project manager sees.
    {"CustomViewList", W::manageProjects},
    {"TodoCustomViewList", W::manageProjects},
    {"TodoCustomView", W::manageProjects},
    {"ProjectView", W::projectOrManager},
    {"DBTGColumnDescr", W::projectOrManager},
    {"TaskFolder", W::manageProjects},
    {"DocFolder", W::manageProjects},
    {"DocTemplateList", W::manageProjects},
    {"DocTemplate", W::manageProjects},
    {"SyncObjectFolder", W::manageProjects},
    // Where projects are filed.
    {"ProjectList", W::projectFiling},
    {"ProjectFolder", W::projectFiling},
    // The project dialog, options, calendar, formats and page set-up.
    {"Project", W::projectWrite},
    {"ProjectOptions", W::projectWrite},
    {"WorkingTime", W::projectWrite},
    {"TaskAttributes", W::projectWrite},
    {"DBProjectPageHeaderFooter", W::projectWrite},
    {"DBProjectPageProperties", W::projectWrite},
    {"SyncRawLog", W::projectMember},
    {"SyncLogElem", W::projectMember},
    {"SyncLogBlob", W::projectMember},
    // The grid, Gantt, task and document dialogs.
    {"TaskTreeRoot", W::taskWrite},
    {"TaskTreeNode", W::taskWrite},
    {"TaskTreeNodeExtra", W::taskWrite},
    {"TaskTreeNodeList", W::taskWrite},
    {"TaskAssignments", W::taskWrite},
    {"TaskAssignment", W::taskWrite},
    {"TaskTodoList", W::taskWrite},
    {"TaskLink", W::taskWrite},
    {"TaskDocument", W::taskWrite},
    {"TaskDocumentExtra", W::taskWrite},
    {"DocRevision", W::taskWrite},
    {"MutableSyncBlob", W::taskWrite},
    {"TemplateAssignmentList", W::taskWrite},
    {"TemplateAssignment", W::taskWrite},
    {"SyncObjPtrVectorBase", W::taskWrite},
    // The to-do and timesheet views.
    {"TodoElem", W::todo},
    {"TaskTimesheet", W::todo},
    {"TodoNotifyRegisterList", W::todo},
    {"SyncBlob", W::todo},
    {"AccessRightList", W::accessList},
    {"Account", W::account},
    {"AccountTodoList", W::accountRecord},
    {"AccountNotifications", W::accountRecord},
    {"Notification", W::accountRecord},
    {"TodoNotification", W::accountRecord},
    {"SyncGroupId", W::syncGroup},
};

}  // namespace

// Only the exact name matches, and no ancestor is tried: a class does not take over the row of its
// base, which is why OrgStructNode and OrgStructNodeBase each have one. "TaskLink" gives the row
// with taskWrite, "tasklink" gives null. A caller has to handle null, the answer for a class
// without a row, and must not pass null itself, as strcmp reads the name. The row returned is part
// of the static table, so the pointer stays good and is not to be freed.
const ClassRule* classRule(const char* className) {
  // Read from the top, so the first row of a name decides; a second row for the same class further
  // down would have no effect.
  for (const ClassRule& rule : kClassRules)
    if (std::strcmp(rule.className, className) == 0) return &rule;
  return nullptr;
}

// Some of these are whole reasons, others ("project filing", "account", "group") merely name the
// rule. All are literals, so the pointer may be kept.
const char* needName(WriteNeed need) {
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a need is added without a phrase.
  switch (need) {
    case W::administrator: return "only an administrator";
    case W::manageProjects: return "only a project manager";
    case W::projectOrAdministrator: return "only an administrator or a writer of its project";
    case W::projectOrManager: return "only a project manager or a writer of its project";
    case W::projectFiling: return "project filing";
    case W::projectWrite: return "no write right on the project";
    case W::projectMember: return "no right on the project";
    case W::taskWrite: return "no write right on the task";
    case W::todo: return "not the account's own to-do and no write right on its task";
    case W::accessList: return "no write right on the list's holder";
    case W::account: return "account";
    case W::accountRecord: return "another account's records";
    case W::syncGroup: return "group";
  }
  // Reached only by a value without a case. An empty text, unlike null, can still be joined by
  // classRefusal.
  return "";
}

// Callers pass refusals around as plain pointers and keep them beyond the call, as the write
// policy does until the end of a put, so the text must outlive this function. "Account" with "sent
// twice in one put" gives "Account: sent twice in one put".
const char* classRefusal(const char* className, const char* why) {
  static std::mutex lock;
  // Nothing is erased, and a set leaves its strings in place as it grows, so pointers handed out
  // earlier stay good. Each different text stays for the life of the process: reasons should be
  // fixed phrases, as one carrying an id would add a text per id.
  static std::set<std::string> texts;
  std::lock_guard<std::mutex> guard(lock);
  // For a text already present, insert gives the existing entry, so equal refusals share one
  // pointer.
  return texts.insert(std::string(className) + ": " + why).first->c_str();
}

}  // namespace TolmServer
