/*
 * Holds the stored report designs, of an iterating and a summary kind, with the lists that keep
 * them, and rewrites the references inside formula texts. Each design sits in the sync group its
 * caller names, while its parts get a separate group made by the design's constructor. For the
 * iterating kind the columns object carries that group id and the root node is moved into it; a
 * summary design keeps the group object itself and puts each added element there. Plain fields are
 * written between beginModify and markModified, and upgrade hooks give older stored objects the
 * defaults that constructors give new ones. Formula conversion works on strings alone and leaves
 * the choice of new indexes to a callback.
 */
#include "DbReport.h"

#include <cstddef>
#include <cstdio>

#include "DbAccounts.h"
#include "_OdbStorage.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncGroupId;
using Vexil::Sync::SyncObject;

// The classes with a postUpgrade hook register it beside their kClassVersion. The hook receives
// the version an object was stored under, so a new stored field needs both a higher version and a
// step for the older ones.
ODB_REGISTER_CLASS(IterReportDesignList, SyncObject, 0)
ODB_REGISTER_CLASS_EX(IterReportDesign, "IterReportDesign", "SyncObject", IterReportDesign::kClassVersion, nullptr,
                      &IterReportDesign::postUpgrade, 100, 0)
ODB_REGISTER_CLASS_EX(IterReportDesignColumns, "IterReportDesignColumns", "SyncObject",
                      IterReportDesignColumns::kClassVersion, nullptr, &IterReportDesignColumns::postUpgrade, 100, 0)
ODB_REGISTER_CLASS_EX(IterReportDesignNode, "IterReportDesignNode", "SyncObject", IterReportDesignNode::kClassVersion,
                      nullptr, &IterReportDesignNode::postUpgrade, 100, 0)
ODB_REGISTER_CLASS(SummaryReportDesignList, SyncObject, 0)
ODB_REGISTER_CLASS_EX(SummaryReportDesign, "SummaryReportDesign", "SyncObject", SummaryReportDesign::kClassVersion,
                      nullptr, &SummaryReportDesign::postUpgrade, 100, 0)

namespace {
// Shared by the constructors and the upgrade hooks, so upgraded and new objects start with the
// same colour.
constexpr std::int32_t kWhite = 0xFFFFFF;

// A group is itself a stored object, and its object id serves as the group id handed to other
// objects.
std::uint32_t newGroup(OdbStorage* storage) { return (new (storage) SyncGroupId())->getId(); }

}  // namespace

// ---- IterReportDesignList ----

// The group is made first: one object is finished before the next starts.
IterReportDesignList* IterReportDesignList::create(OdbStorage* storage) {
  const std::uint32_t g = newGroup(storage);
  return new (storage) IterReportDesignList(g);
}

// The source is cast without a check, so it must be of the same class. The base part is copied
// first; copyTo mirrors this in the other direction, and a new field has to be added to both.
void IterReportDesignList::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  fDesigns = static_cast<IterReportDesignList*>(source)->fDesigns;
}

void IterReportDesignList::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  static_cast<IterReportDesignList*>(destination)->fDesigns = fDesigns;
}

// Resolves the entry by its id. An id of 0 gives null without a lookup, and the dynamic_cast also
// gives null when the object found is of another class, so callers must test the result.
IterReportDesign* IterReportDesignList::at(std::uint32_t index) const {
  const std::uint32_t id = fDesigns.idAt(index);
  return id ? dynamic_cast<IterReportDesign*>(storage()->findObject(id)) : nullptr;
}

// ---- IterReportDesignColumns ----

IterReportDesignColumns::IterReportDesignColumns(std::uint32_t g) : SyncObject(g) {
  beginModify();
  fHeaderFont.setDefaultGuiFont();
  fHeaderColor = kWhite;
  markModified();
}

void IterReportDesignColumns::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<IterReportDesignColumns*>(source);
  fColumns = s->fColumns;
  fHeaderFont = s->fHeaderFont;
  fHeaderColor = s->fHeaderColor;
}

void IterReportDesignColumns::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<IterReportDesignColumns*>(destination);
  d->fColumns = fColumns;
  d->fHeaderFont = fHeaderFont;
  d->fHeaderColor = fHeaderColor;
}

void IterReportDesignColumns::setHeaderFont(const LogFontDescription& font) {
  beginModify();
  fHeaderFont.setLogFont(font);
  markModified();
}

void IterReportDesignColumns::setHeaderColor(std::int32_t color) {
  beginModify();
  fHeaderColor = color;
  markModified();
}

// Both builds: older sets get the header style a new set has.
void IterReportDesignColumns::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* columns = static_cast<IterReportDesignColumns*>(object);
  if (storedVersion == 0) columns->fHeaderFont.setDefaultGuiFont();
  if (storedVersion <= 1) columns->fHeaderColor = kWhite;
}

// ---- IterReportDesignNode ----

IterReportDesignNode::IterReportDesignNode() {
  beginModify();
  fIteratorIndex = 0;
  fFont.setDefaultGuiFont();
  fColor = kWhite;
  markModified();
}

void IterReportDesignNode::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<IterReportDesignNode*>(source);
  fIteratorIndex = s->fIteratorIndex;
  fChildren = s->fChildren;
  fFont = s->fFont;
  fColor = s->fColor;
}

void IterReportDesignNode::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<IterReportDesignNode*>(destination);
  d->fIteratorIndex = fIteratorIndex;
  d->fChildren = fChildren;
  d->fFont = fFont;
  d->fColor = fColor;
}

void IterReportDesignNode::setIteratorIndex(std::int16_t index) {
  beginModify();
  fIteratorIndex = index;
  markModified();
}

void IterReportDesignNode::setFont(const LogFontDescription& font) {
  beginModify();
  fFont.setLogFont(font);
  markModified();
}

void IterReportDesignNode::setColor(std::int32_t color) {
  beginModify();
  fColor = color;
  markModified();
}

// Moves this node first and then recurses into its children, skipping null entries. The recursion
// ends only if the children form a true tree without cycles. The trace stands before setGroupId
// because it prints the old group id.
void IterReportDesignNode::moveTreeToGroup(std::uint32_t g) {
  VTRACE(1, "DB: changing IterReportDesignNode %X groupId from %X to %X", unsigned(getId()), unsigned(groupId()),
         unsigned(g));
  setGroupId(g);
  for (std::uint32_t i = 0; i < fChildren.size(); ++i)
    if (IterReportDesignNode* child = fChildren.at(i)) child->moveTreeToGroup(g);
}

void IterReportDesignNode::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion != 0) return;
  auto* node = static_cast<IterReportDesignNode*>(object);
  node->fFont.setDefaultGuiFont();
  node->fColor = kWhite;
}

// ---- IterReportDesign ----

IterReportDesign::IterReportDesign(std::uint32_t g) : SyncObject(g) {
  beginModify();
  fTimeFrame = tfNone;
  fReserved = 0;
  fTotalFont.setDefaultGuiFont();
  fTotalColor = kWhite;
  // A new design shows its total row until setShowTotalRow turns it off.
  fShowTotalRow = 1;
  // The group first: an object must be made before the next one starts.
  const std::uint32_t partsGroup = newGroup(storage());
  // The columns do not join the design's own group g. Their group is also the one setRootNode
  // reads later, so the columns object must exist before a root node is set.
  fColumns = new (storage()) IterReportDesignColumns(partsGroup);
  markModified();
}

void IterReportDesign::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<IterReportDesign*>(source);
  fTitle = s->fTitle;
  fDescription = s->fDescription;
  fColumns = s->fColumns;
  fRootNode = s->fRootNode;
  fTimeFrame = s->fTimeFrame;
  fReserved = s->fReserved;
  fTotalFont = s->fTotalFont;
  fTotalColor = s->fTotalColor;
  fShowTotalRow = s->fShowTotalRow;
  fAccessGroup = s->fAccessGroup;
}

void IterReportDesign::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<IterReportDesign*>(destination);
  d->fTitle = fTitle;
  d->fDescription = fDescription;
  d->fColumns = fColumns;
  d->fRootNode = fRootNode;
  d->fTimeFrame = fTimeFrame;
  d->fReserved = fReserved;
  d->fTotalFont = fTotalFont;
  d->fTotalColor = fTotalColor;
  d->fShowTotalRow = fShowTotalRow;
  d->fAccessGroup = fAccessGroup;
}

void IterReportDesign::setTitle(const char* text) {
  beginModify();
  // A null text is stored as an empty one, since assigning a null pointer to a string is not
  // relied on here.
  fTitle = text ? text : "";
  markModified();
}

void IterReportDesign::setDescription(const char* text) {
  beginModify();
  fDescription = text ? text : "";
  markModified();
}

// Null clears the root. Otherwise the node joins the columns' group, which needs fColumns to be
// set. Only the node itself changes group here; its children are reached through moveTreeToGroup.
void IterReportDesign::setRootNode(IterReportDesignNode* node) {
  fRootNode = node;
  if (node) node->setGroupId(fColumns->groupId());
}

void IterReportDesign::setTimeFrame(std::uint8_t frame) {
  beginModify();
  fTimeFrame = frame;
  markModified();
}

void IterReportDesign::setTotalFont(const LogFontDescription& font) {
  beginModify();
  fTotalFont.setLogFont(font);
  markModified();
}

void IterReportDesign::setTotalColor(std::int32_t color) {
  beginModify();
  fTotalColor = color;
  markModified();
}

void IterReportDesign::setShowTotalRow(bool on) {
  beginModify();
  // The field is a number in the stored image, so the flag is written as exactly 1 or 0.
  fShowTotalRow = on ? 1 : 0;
  markModified();
}

void IterReportDesign::setAccessGroup(AccountGroup* group) { fAccessGroup = group; }

// Without an access group the design is listed for everyone, even for a null account. With one,
// the account must be given and belong to that group.
bool IterReportDesign::isListedFor(const Account* account) const {
  const AccountGroup* group = fAccessGroup.get();
  if (!group) return true;
  return account && account->isInGroup(group);
}

// ---- SummaryReportDesignList ----

// The group is made first: one object is finished before the next starts.
SummaryReportDesignList* SummaryReportDesignList::create(OdbStorage* storage) {
  const std::uint32_t g = newGroup(storage);
  return new (storage) SummaryReportDesignList(g);
}

void SummaryReportDesignList::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  fDesigns = static_cast<SummaryReportDesignList*>(source)->fDesigns;
}

void SummaryReportDesignList::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  static_cast<SummaryReportDesignList*>(destination)->fDesigns = fDesigns;
}

SummaryReportDesign* SummaryReportDesignList::at(std::uint32_t index) const {
  const std::uint32_t id = fDesigns.idAt(index);
  return id ? dynamic_cast<SummaryReportDesign*>(storage()->findObject(id)) : nullptr;
}

// ---- SummaryReportDesign ----

SummaryReportDesign::SummaryReportDesign(std::uint32_t g) : SyncObject(g) {
  beginModify();
  // The group object is kept rather than just its id, because there may be no element yet from
  // which the id could be read.
  fElementGroup = new (storage()) SyncGroupId();
  markModified();
}

void SummaryReportDesign::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<SummaryReportDesign*>(source);
  fTitle = s->fTitle;
  fDescription = s->fDescription;
  fElements = s->fElements;
  fElementGroup = s->fElementGroup;
}

void SummaryReportDesign::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<SummaryReportDesign*>(destination);
  d->fTitle = fTitle;
  d->fDescription = fDescription;
  d->fElements = fElements;
  d->fElementGroup = fElementGroup;
}

void SummaryReportDesign::setTitle(const char* text) {
  beginModify();
  fTitle = text ? text : "";
  markModified();
}

void SummaryReportDesign::setDescription(const char* text) {
  beginModify();
  fDescription = text ? text : "";
  markModified();
}

// The element must not be null: after it is appended, its group is changed to the design's element
// group, whatever group it was created in.
void SummaryReportDesign::addElement(SummaryReportElem* element) {
  beginModify();
  fElements.append(element, false);
  markModified();
  element->setGroupId(fElementGroup.getId());
}

// The element group stays, so elements added afterwards get the same group id as the earlier ones.
void SummaryReportDesign::clearElements() {
  beginModify();
  fElements.clear();
  markModified();
}

// ---- formulas ----

std::string formulaReference(std::uint32_t kind, std::uint32_t index) {
  char text[32];
  std::snprintf(text, sizeof text, "#[%X,%X]", unsigned(kind), unsigned(index));
  return text;
}

namespace {

// Upper- or lower-case hexadecimal digits up to `stop`; false when none or
// another character comes first.
bool readHex(const std::string& text, std::size_t& pos, char stop, std::uint32_t& value) {
  const std::size_t start = pos;
  std::uint64_t v = 0;
  while (pos < text.size() && text[pos] != stop) {
    const char c = text[pos];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    v = v * 16 + std::uint64_t(d);
    // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
    // cannot overflow 64 bits.
    if (v > 0xFFFFFFFFu) return false;
    ++pos;
  }
  // Rejects an empty number, as in "#[,5]", and a text that ends before the stop character.
  if (pos == start || pos >= text.size()) return false;
  value = std::uint32_t(v);
  ++pos;  // the stop character
  return true;
}

}  // namespace

// Copies the formula and replaces the index of each complete reference by what mapIndex returns;
// the kind stays. If mapIndex turns 10 into 12 for kind 1, "#[1,A]+5" becomes "#[1,C]+5".
// Converted references come out in formulaReference's form, so lower-case digits and leading zeros
// disappear.
std::optional<std::string> convertFormulaReferences(
    const std::string& formula,
    const std::function<std::optional<std::uint32_t>(std::uint32_t kind, std::uint32_t index)>& mapIndex) {
  std::string out;
  std::size_t pos = 0;
  while (pos < formula.size()) {
    if (formula[pos] != '#') {
      out += formula[pos++];
      continue;
    }
    // A trial position: pos moves past the reference only once both numbers have been read.
    // Otherwise just the '#' is copied and scanning resumes right behind it, so in "#[1,#[1,2]"
    // the second, complete reference is still found.
    std::size_t p = pos + 1;
    std::uint32_t kind = 0, index = 0;
    if (p < formula.size() && formula[p] == '[' && readHex(formula, ++p, ',', kind) &&
        readHex(formula, p, ']', index)) {
      const std::optional<std::uint32_t> mapped = mapIndex(kind, index);
      // One index that cannot be mapped voids the whole result, so no half-converted formula is
      // returned.
      if (!mapped) return std::nullopt;
      out += formulaReference(kind, *mapped);
      pos = p;
      continue;
    }
    // No complete reference starts here: the text stays as it is.
    out += formula[pos++];
  }
  return out;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Compile-time checks that the fields stay at the byte offsets of the stored image; inserting,
// resizing or reordering a field breaks the build here. The image is packed: in IterReportDesign
// the total font runs from 50 to 82, the colour takes 4 bytes to 86, the flag one, and the access
// group follows at the odd offset 87.
struct ReportLayout {
  static_assert(offsetof(IterReportDesignList, fDesigns) == 32);
  static_assert(offsetof(IterReportDesign, fTitle) == 32 && offsetof(IterReportDesign, fColumns) == 40 &&
                offsetof(IterReportDesign, fTimeFrame) == 48 && offsetof(IterReportDesign, fTotalFont) == 50 &&
                offsetof(IterReportDesign, fTotalColor) == 82 && offsetof(IterReportDesign, fShowTotalRow) == 86 &&
                offsetof(IterReportDesign, fAccessGroup) == 87);
  static_assert(offsetof(IterReportDesignColumns, fHeaderFont) == 44 &&
                offsetof(IterReportDesignColumns, fHeaderColor) == 76);
  static_assert(offsetof(IterReportDesignNode, fChildren) == 34 && offsetof(IterReportDesignNode, fFont) == 46 &&
                offsetof(IterReportDesignNode, fColor) == 78);
  static_assert(offsetof(SummaryReportDesign, fElements) == 40 && offsetof(SummaryReportDesign, fElementGroup) == 52);
};
#pragma GCC diagnostic pop
