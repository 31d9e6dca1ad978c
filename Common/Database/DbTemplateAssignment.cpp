// The assignments a task template keeps; apart from the document
// templates, so a build without blob streams holds them too.
#include <cstddef>

#include "DbTemplate.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;

ODB_REGISTER_CLASS(TemplateAssignment, SyncObject, 0)

#define MODEL_ENTRY_TRACE(label) \
  DTRACE_SCOPE();                \
  DTRACE(label "(this=%p, id=%X)", static_cast<const void*>(this), unsigned(getId()))

// ---- TemplateAssignment ----

TemplateAssignment::TemplateAssignment(std::uint32_t g, Account* account, std::uint8_t type,
                                       const DurationValue& effort, const char* notes, bool keepAccount)
    : SyncObject(g) {
  MODEL_ENTRY_TRACE("TemplateAssignment::TemplateAssignment");
  beginModify();
  fEffort = effort;
  fNotes = notes ? notes : "";
  fType = type;
  // The groups below are read from the argument and not from fAccount, so they are recorded even
  // when the account itself is not kept. A null account leaves both the link and the group list
  // empty.
  if (keepAccount) fAccount = account;
  if (account)
    for (std::uint32_t i = 0; i < account->groupCount(); ++i) fGroups.append(account->groupAt(i));
  markModified();
}

// Has to name the same fields as copyTo; one missing from either would be lost when copying in
// that direction.
void TemplateAssignment::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<TemplateAssignment*>(source);
  fAccount = s->fAccount;
  fGroups = s->fGroups;
  fEffort = s->fEffort;
  fNotes = s->fNotes;
  fType = s->fType;
}

void TemplateAssignment::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<TemplateAssignment*>(destination);
  d->fAccount = fAccount;
  d->fGroups = fGroups;
  d->fEffort = fEffort;
  d->fNotes = fNotes;
  d->fType = fType;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Pins the packed layout at build time: the account link takes 4 bytes from 32, the groups 12 from
// 36, the effort 12 from 48 and the notes 4 from 60. The type byte at 64 completes the 65 bytes
// checked in the header.
struct TemplateAssignmentLayout {
  static_assert(offsetof(TemplateAssignment, fAccount) == 32 && offsetof(TemplateAssignment, fGroups) == 36 &&
                offsetof(TemplateAssignment, fEffort) == 48 && offsetof(TemplateAssignment, fNotes) == 60 &&
                offsetof(TemplateAssignment, fType) == 64);
};
#pragma GCC diagnostic pop
