// The rules of the views' shared actions that need no window: which actions
// a selected row enables, the Edit caption, the objects Check In and Check
// Out visit, the e-mail address about a task, and the steps "Approve..."
// applies to an element.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DurationValue.h"
#include "_datetime.h"

struct DurationTextUnits;

class TodoElem;

namespace TodoViews {

// What the enabling depends on, read from the selected row (kind -1: none).
struct SharedRowFacts {
  int rowKind = -1;
  bool hasChildren = false;
  bool expanded = false;
  // The logged-in account's rights.
  bool loggedIn = false;
  bool canViewDocuments = false;
  bool canViewGanttChart = false;
  bool writeRight = false;  // the write right on the row's task
  // The logged-in account is the view's shown account / the element's account.
  bool currentIsShown = false;
  bool currentIsElementAccount = false;
  // The row's document (document rows) or the element's task (element rows).
  bool checkedOutByMe = false;
  bool checkedOutByAnyone = false;
  // The element.
  bool awaitsApproval = false;
  bool taskClosed = false;
  int assignType = 0;
  bool archived = false;
};

struct SharedActionStates {
  bool edit = false;  // also History
  bool checkIn = false;
  bool checkOut = false;
  bool expand = false;
  bool collapse = false;
  bool remove = false;
  bool archive = false;
  bool unarchive = false;
  bool showGantt = false;
  bool email = false;
  bool attach = false;
  bool approve = false;
};

SharedActionStates sharedActionStates(const SharedRowFacts& row);

// The Edit action's message number (228 "&Edit Document", else 227) and image.
struct EditCaption {
  int message;
  int image;
};
EditCaption editCaption(bool checkedOutByMe);

// The objects Check In and Check Out visit, in order: a document row its
// document; an element row its task, and when recursive (and there is a
// task) the task's documents, then the element's attached documents.
std::vector<std::uint32_t> checkInOutObjects(int rowKind, std::uint32_t documentId, std::uint32_t taskId,
                                             const std::vector<std::uint32_t>& taskDocuments,
                                             const std::vector<std::uint32_t>& attachedDocuments, bool recursive);

// "mailto:?subject=<project> - <task>", the subject percent-encoded so that
// no name adds fields or lines to the message.
std::string taskMailAddress(const std::string& projectName, const std::string& taskName);

// What the approver ticked in "Approve ".
struct EffortApprovalChoice {
  bool edc = false;
  Vexil::DateTime::GDateTime edcDate;
  bool booked = false;
  bool etc = false;
  std::string etcText;
  // The ETC the dialog showed, and its text: an unedited text approves this
  // value exactly (the text is rounded to two decimals of its unit).
  std::optional<DurationValue> etcShown;
  std::string etcShownText;
  bool status = false;
  // The state the request asked for when the dialog showed it.
  std::uint8_t requestedState = 0;
};

// The approval read and checked before anything is stored: the ETC text
// as a duration in the task's project (days for a bare number). None when
// the ETC is ticked and its text does not start with a number (the caller
// says message 222 and stores nothing).
struct EffortApproval {
  EffortApprovalChoice choice;
  DurationValue etc;
};
std::optional<EffortApproval> prepareEffortApproval(const TodoElem& element, const EffortApprovalChoice& choice);
// The ETC an approval proposes: the to-do's, or 0 where bookings took it
// below 0 (no approval stores a negative estimate).
DurationValue proposedEtc(const DurationValue& etc);
// Why the approval dialog stays open: nothing ticked, or a ticked ETC that
// is no duration (a negative one included); empty when it may close.
enum class EffortApprovalProblem { none, nothingTicked, invalidEtc };
EffortApprovalProblem effortApprovalProblem(const EffortApprovalChoice& choice, const DurationTextUnits& units);
// In this order: the EDC set and approved, the booked effort approved, the
// ETC proposed and approved, the requested state made the task's state and
// the request cleared. Inside the caller's client transaction block.
// False, with nothing stored, when the state change is approved but its
// request no longer stands as shown (settled or withdrawn meanwhile).
bool applyEffortApproval(TodoElem& element, const EffortApproval& approval);

}  // namespace TodoViews
