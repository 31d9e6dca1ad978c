/*
 * Fills the parameters of a task copy from one process-wide table of class ids and gives typed
 * access to the option bytes in the same block. Options must be set after the fill, because the
 * fill clears them first.
 */
#include "TaskCopyParams.h"

#include "ProjectModel.h"
#include "CustomDetails.h"
#include "DatabaseBase.h"
#include "DbAccessRight.h"
#include "DbAccounts.h"
#include "DbTaskDocument.h"
#include "DbTaskLink.h"

// Built on the first call and returned by reference, so ids added by a caller stay for the rest of
// the process.
TaskCopyClasses& taskCopyClasses() {
  static TaskCopyClasses classes{
      {DocRevision::classDescriptor.classId(), TodoElem::classDescriptor.classId(),
       AccessRightList::classDescriptor.classId()},
      {Account::classDescriptor.classId(), AccountExtraParamDescr::classDescriptor.classId()},
      TaskDocument::classDescriptor.classId(),
      MutableSyncBlob::classDescriptor.classId(),
      TaskLink::classDescriptor.classId()};
  return classes;
}

void fillTaskCopyParams(Vexil::Odb::OdbObject::DuplicateParams& params, bool withDocuments, bool withLinks) {
  params.clearFlags();
  // The context points at the block's option bytes, so values written later through copyOptions
  // are reached through it too.
  params.context = params.options;
  const TaskCopyClasses& classes = taskCopyClasses();
  for (const std::uint16_t id : classes.notCopied) params.excludedClasses.insert(id);
  for (const std::uint16_t id : classes.kept) params.sharedClasses.insert(id);
  if (!withDocuments) {
    params.excludedClasses.insert(classes.document);
    params.excludedClasses.insert(classes.content);
  }
  if (!withLinks) params.excludedClasses.insert(classes.link);
}

DuplicateOptions& copyOptions(Vexil::Odb::OdbObject::DuplicateParams& params) {
  // The cast needs the record to fill the option bytes exactly; a change of its size stops the
  // build here.
  static_assert(sizeof(DuplicateOptions) == Vexil::Odb::OdbObject::DuplicateParams::kOptionBytes);
  return *reinterpret_cast<DuplicateOptions*>(params.options);
}
