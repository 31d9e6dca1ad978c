/*
 * Registers the list, folder and report-design classes with the object database and defines their
 * copying, setters and display texts. Copying runs down the class chain: each copyFrom or copyTo
 * first calls its base, then transfers the members its own class adds. Setters that assign plain
 * members do so between beginModify and markModified, so the object base sees one bracketed
 * change. The report elements turn a stored label, kind number or descriptor reference into text
 * through displayText, which caption in the header calls.
 */
#include "SharedLists.h"

#include "CustomDetails.h"
#include "_assert.h"

// The second argument names the registered base. The pointer lists and folders give
// SyncObjPtrVectorBase there, although in C++ they derive from the SyncObjPtrVector template.
// IterReportDesignColumn takes the longer form because it also passes its class version, 2, and
// the postUpgrade hook.
ODB_REGISTER_CLASS(ProjectList, MutableSyncObject, 0)
ODB_REGISTER_CLASS(TaskTreeNodeList, SyncObjPtrVectorBase, 0)
ODB_REGISTER_CLASS(TaskFolder, SyncObjPtrVectorBase, 0)
ODB_REGISTER_CLASS(DocTemplateList, SyncObjPtrVectorBase, 0)
ODB_REGISTER_CLASS(DocFolder, SyncObjPtrVectorBase, 0)
ODB_REGISTER_CLASS(SummaryReportElem, SyncObject, 0)
ODB_REGISTER_CLASS(SummaryReportTextElem, SummaryReportElem, 0)
ODB_REGISTER_CLASS(SummaryReportLabel, SummaryReportTextElem, 0)
ODB_REGISTER_CLASS(SummaryReportStandardDetail, SummaryReportTextElem, 0)
ODB_REGISTER_CLASS(SummaryReportCustomDetail, SummaryReportTextElem, 0)
ODB_REGISTER_CLASS_EX(IterReportDesignColumn, "IterReportDesignColumn", "SyncObject",
                      IterReportDesignColumn::kClassVersion, nullptr, &IterReportDesignColumn::postUpgrade, 100, 0)

void ProjectList::copyFrom(OdbObject* source) {
  // The cast below is unchecked, so the source must really be a ProjectList; the same holds for
  // the other copy methods here.
  MutableSyncObject::copyFrom(source);
  fProjects = static_cast<ProjectList*>(source)->fProjects;
}

// Mirror of copyFrom with the roles swapped. A member added to the class has to be added to both,
// or the two directions copy different states.
void ProjectList::copyTo(OdbObject* destination) {
  MutableSyncObject::copyTo(destination);
  static_cast<ProjectList*>(destination)->fProjects = fProjects;
}

void TaskFolder::copyFrom(OdbObject* source) {
  SyncObjPtrVector::copyFrom(source);
  auto* s = static_cast<TaskFolder*>(source);
  fSubFolders = s->fSubFolders;
  fName = s->fName;
}

void TaskFolder::copyTo(OdbObject* destination) {
  SyncObjPtrVector::copyTo(destination);
  auto* d = static_cast<TaskFolder*>(destination);
  d->fSubFolders = fSubFolders;
  d->fName = fName;
}

void DocFolder::copyFrom(OdbObject* source) {
  SyncObjPtrVector::copyFrom(source);
  auto* s = static_cast<DocFolder*>(source);
  fSubFolders = s->fSubFolders;
  fName = s->fName;
}

void DocFolder::copyTo(OdbObject* destination) {
  SyncObjPtrVector::copyTo(destination);
  auto* d = static_cast<DocFolder*>(destination);
  d->fSubFolders = fSubFolders;
  d->fName = fName;
}

void SummaryReportElem::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<SummaryReportElem*>(source);
  // The bound repeats the length of fValues in the header; change both together, here and in
  // copyTo.
  for (int i = 0; i < 4; ++i) fValues[i] = s->fValues[i];
  fShortValue = s->fShortValue;
}

void SummaryReportElem::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<SummaryReportElem*>(destination);
  for (int i = 0; i < 4; ++i) d->fValues[i] = fValues[i];
  d->fShortValue = fShortValue;
}

void SummaryReportLabel::copyFrom(OdbObject* source) {
  // SummaryReportTextElem has no copy methods of its own, so this call reaches
  // SummaryReportElem::copyFrom and brings the geometry and flags along.
  SummaryReportTextElem::copyFrom(source);
  fLabel = static_cast<SummaryReportLabel*>(source)->fLabel;
}

void SummaryReportLabel::copyTo(OdbObject* destination) {
  SummaryReportTextElem::copyTo(destination);
  static_cast<SummaryReportLabel*>(destination)->fLabel = fLabel;
}

void SummaryReportLabel::setLabel(const char* text) {
  beginModify();
  // A null text is stored as an empty label.
  fLabel = text ? text : "";
  markModified();
}

void SummaryReportStandardDetail::copyFrom(OdbObject* source) {
  SummaryReportTextElem::copyFrom(source);
  fDetailKind = static_cast<SummaryReportStandardDetail*>(source)->fDetailKind;
}

void SummaryReportStandardDetail::copyTo(OdbObject* destination) {
  SummaryReportTextElem::copyTo(destination);
  static_cast<SummaryReportStandardDetail*>(destination)->fDetailKind = fDetailKind;
}

void SummaryReportCustomDetail::copyFrom(OdbObject* source) {
  SummaryReportTextElem::copyFrom(source);
  fDescr = static_cast<SummaryReportCustomDetail*>(source)->fDescr;
}

void SummaryReportCustomDetail::copyTo(OdbObject* destination) {
  SummaryReportTextElem::copyTo(destination);
  static_cast<SummaryReportCustomDetail*>(destination)->fDescr = fDescr;
}

Vexil::String::String SummaryReportCustomDetail::displayText() const {
  // Id 0 means that no descriptor is set. The test must come before the dereference, and such an
  // element shows an empty text.
  if (fDescr.getId() == 0) return Vexil::String::String();
  return (*fDescr).getName();
}

void SummaryReportCustomDetail::setDescriptor(AccountExtraParamDescr* descr) { fDescr = descr; }

// Both texts first, then the plain values in image order.
void IterReportDesignColumn::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<IterReportDesignColumn*>(source);
  fFirstText = s->fFirstText;
  fSecondText = s->fSecondText;
  fFirst = s->fFirst;
  fSecond = s->fSecond;
  fByte = s->fByte;
  fLong = s->fLong;
}

void IterReportDesignColumn::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<IterReportDesignColumn*>(destination);
  d->fFirstText = fFirstText;
  d->fSecondText = fSecondText;
  d->fFirst = fFirst;
  d->fSecond = fSecond;
  d->fByte = fByte;
  d->fLong = fLong;
}

// The signed numbers are kept as unsigned bit patterns and cast back by the getters: a left of -5
// is stored as 0xFFFFFFFB and left() gives -5 again.
void SummaryReportElem::setGeometry(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  beginModify();
  fValues[0] = std::uint32_t(left);
  fValues[1] = std::uint32_t(top);
  fValues[2] = std::uint32_t(width);
  fValues[3] = std::uint32_t(height);
  markModified();
}

// Replaces all 16 bits, so a caller that wants to keep bit 0 has to pass it again.
void SummaryReportElem::setFlags(std::uint16_t flags) {
  beginModify();
  fShortValue = flags;
  markModified();
}

void SummaryReportStandardDetail::setDetailKind(std::uint16_t detail) {
  beginModify();
  fDetailKind = detail;
  markModified();
}

Vexil::String::String SummaryReportStandardDetail::displayText() const {
  // Indexed by the Detail enum, so the order must match it: sdWorkingDay is 3 and gives "Working
  // Day Duration". A new kind needs a name here and a higher limit in the assertion.
  static const char* const kNames[] = {"Project Name", "Start Time", "End Time", "Working Day Duration",
                                       "Working Week Duration"};
  VEXIL_ASSERT(fDetailKind < 5, "Internal error. Contact developer.");
  return kNames[fDetailKind];
}

// Fills all six members within one modification; null texts become empty. Flags of 0x05, for
// example, mean kTotalColumn plus duration format 1 (5 >> 2), which is dfDecimalHours. A
// fieldIndex of -1 is stored as 0xFFFFFFFF and comes back as -1 from fieldIndex().
void IterReportDesignColumn::set(std::uint16_t kind, const char* caption, std::uint16_t width, std::uint8_t flags,
                                 std::int32_t fieldIndex, const char* formula) {
  beginModify();
  fFirst = kind;
  fFirstText = caption ? caption : "";
  fSecond = width;
  fByte = flags;
  fLong = std::uint32_t(fieldIndex);
  fSecondText = formula ? formula : "";
  markModified();
}

void linkSharedListClasses() {}
