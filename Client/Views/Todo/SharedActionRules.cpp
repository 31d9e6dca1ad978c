/*
 * Decides, from plain facts about a selected to-do row, which actions are enabled, which ids a
 * check-in or check-out visits, what mail link is offered and how an approval is carried out, with
 * no window involved. An approval takes three steps: effortApprovalProblem judges the ticked
 * choice, prepareEffortApproval turns it into values, and applyEffortApproval writes them to the
 * element. The first two share one rule, that an ETC text left as shown stands for the value
 * shown, so they must change together. Only the last step changes the element.
 */
#include "SharedActionRules.h"

#include <QUrl>

#include "DbTask.h"
#include "DbTodo.h"
#include "DurationText.h"
#include "ProjectModel.h"

namespace TodoViews {

namespace {

// Kind 0 is an element row and kind 2 a document attached to an element; -1 means no row and fails
// here too.
bool isDocumentRow(int kind) { return kind == 1 || kind == 2; }

}  // namespace

SharedActionStates sharedActionStates(const SharedRowFacts& row) {
  SharedActionStates s;
  // Without a row everything stays off, including email, which is otherwise on for any row.
  if (row.rowKind < 0) return s;
  const bool element = row.rowKind == 0;
  const bool attached = row.rowKind == 2;
  s.edit = isDocumentRow(row.rowKind) && row.canViewDocuments;
  if (element) {
    // A row with children keeps both actions on whatever the checkout of its own task, since a
    // recursive run also visits documents.
    s.checkIn = row.hasChildren || row.checkedOutByMe;
    s.checkOut = row.hasChildren || !row.checkedOutByAnyone;
  } else {
    s.checkIn = row.checkedOutByMe;
    s.checkOut = !row.checkedOutByAnyone;
  }
  s.expand = row.hasChildren && !row.expanded;
  s.collapse = row.hasChildren && row.expanded;
  // An attachment is detached by its element's account or a writer of the
  // task, not by anyone who can see the list.
  s.remove = attached ? row.loggedIn && (row.currentIsElementAccount || row.writeRight) : row.writeRight;
  // Archive and unarchive exclude each other, because the first needs a row that is not archived
  // and the second one that is.
  s.archive = !row.awaitsApproval && row.taskClosed && row.assignType == 0 && !row.archived;
  s.unarchive = row.archived;
  s.showGantt = row.canViewGanttChart;
  s.email = true;
  s.attach = element && row.currentIsShown && !row.archived;
  // Kind 1 can never be approved, while an attached document (kind 2) can, given the write right.
  s.approve = row.rowKind != 1 && row.writeRight;
  return s;
}

EditCaption editCaption(bool checkedOutByMe) { return checkedOutByMe ? EditCaption{228, 1} : EditCaption{227, 16}; }

std::vector<std::uint32_t> checkInOutObjects(int rowKind, std::uint32_t documentId, std::uint32_t taskId,
                                             const std::vector<std::uint32_t>& taskDocuments,
                                             const std::vector<std::uint32_t>& attachedDocuments, bool recursive) {
  // An id of 0 means no document and gives an empty list, so callers never visit object 0.
  if (isDocumentRow(rowKind)) return documentId ? std::vector<std::uint32_t>{documentId} : std::vector<std::uint32_t>{};
  if (rowKind != 0 || !taskId) return {};
  std::vector<std::uint32_t> out{taskId};
  if (recursive) {
    out.insert(out.end(), taskDocuments.begin(), taskDocuments.end());
    out.insert(out.end(), attachedDocuments.begin(), attachedDocuments.end());
  }
  return out;
}

std::string taskMailAddress(const std::string& projectName, const std::string& taskName) {
  // Project "A&B" with task "Plan" gives the subject A%26B%20-%20Plan.
  const QByteArray subject = QUrl::toPercentEncoding(QString::fromStdString(projectName + " - " + taskName));
  return "mailto:?subject=" + subject.toStdString();
}

std::optional<EffortApproval> prepareEffortApproval(const TodoElem& element, const EffortApprovalChoice& choice) {
  EffortApproval approval{choice, {}};
  // An unedited text skips the parser; proposedEtc still clamps the value, so a shown -3 h is
  // approved as 0.
  if (choice.etc && choice.etcShown && choice.etcText == choice.etcShownText) {
    approval.etc = proposedEtc(*choice.etcShown);
  } else if (choice.etc) {
    TaskTreeNode* task = element.getTask();
    const std::optional<DurationValue> etc =
        parseTypedDuration(choice.etcText, durationUnitsOf(task ? task->getProject() : nullptr), duDays);
    // Returning here is harmless to the element, as nothing has been written to it yet.
    if (!etc) return std::nullopt;
    approval.etc = *etc;
  }
  return approval;
}

DurationValue proposedEtc(const DurationValue& etc) {
  DurationValue proposed = etc;
  if (etc.getDuration().toMilliseconds() < 0) proposed.setDuration(Vexil::DateTime::GTimeDuration());
  return proposed;
}

EffortApprovalProblem effortApprovalProblem(const EffortApprovalChoice& choice, const DurationTextUnits& units) {
  if (!choice.edc && !choice.booked && !choice.etc && !choice.status) return EffortApprovalProblem::nothingTicked;
  const bool etcAsShown = choice.etcShown && choice.etcText == choice.etcShownText;
  if (choice.etc && !etcAsShown && !parseTypedDuration(choice.etcText, units, duDays))
    return EffortApprovalProblem::invalidEtc;
  return EffortApprovalProblem::none;
}

bool applyEffortApproval(TodoElem& element, const EffortApproval& approval) {
  const EffortApprovalChoice& c = approval.choice;
  // This test must stay ahead of every setter: it is what makes a false result mean that nothing
  // was stored.
  if (c.status && !(element.isApprovalRequested() && element.requestedState() == c.requestedState)) return false;
  if (c.edc) {
    element.setEstimatedCompletion(c.edcDate);
    element.approveEDC();
  }
  if (c.booked) element.approveBookedEffort();
  if (c.etc) {
    // The value goes in before it is accepted, so that the acceptance covers the approver's figure
    // and not the element's earlier one.
    element.setETC(approval.etc);
    element.acceptETC();
  }
  if (c.status) {
    // The requested state is read before the next line clears the request. An element without a
    // task only has its request cleared.
    if (TaskTreeNode* task = element.getTask()) task->setProgressState(element.requestedState(), false);
    element.setStateChangePending(false);
  }
  return true;
}

}  // namespace TodoViews
