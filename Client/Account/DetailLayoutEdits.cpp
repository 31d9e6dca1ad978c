/*
 * Carries out changes to a detail layout: new details and decorations, replacement, removal and
 * stored geometry. Objects are created in the list's own storage and group, then appended, inside
 * a transaction block. Indexes and number texts are checked before a block opens, so bad input
 * changes nothing. The functions that add or place something use the list without a null check and
 * need a valid one.
 */
#include "DetailLayoutEdits.h"

#include <charconv>
#include <stdexcept>

#include "CustomDetails.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace DetailLayout {

namespace {

constexpr const char* kTypeNames[kDetailTypeCount] = {"String", "Simple Text", "Pop-up List", "Check Box",
                                                      "Pop-up Date Calendar", "Time Picker", "Numeric"};

// The order of the tests matters: row must be known as not negative before the cast, and as below
// the size before at(). A null slot also counts as invalid, so callers can use the descriptor
// directly.
bool validRow(const AccountExtraParamDescrList* list, int row) {
  return list && row >= 0 && static_cast<std::uint32_t>(row) < list->size() && list->at(static_cast<std::uint32_t>(row));
}

// A new detail in the layout's storage and group, every field set.
AccountExtraParamDescr* newDetail(AccountExtraParamDescrList* list, int type, const std::string& name,
                                  const DetailGeometry& g, const std::string& listItems) {
  // The object is allocated in the layout's storage but is not yet in the list. The caller has to
  // append it, within the same transaction block.
  auto* d = new (list->storage()) AccountExtraParamDescr(list->groupId());
  d->setType(static_cast<std::uint8_t>(type));
  d->setName(name.c_str());
  d->setListItems(listItems.c_str());
  d->setWidth(g.width);
  d->setHeight(g.height);
  d->setLeft(g.left);
  d->setTop(g.top);
  d->setLabelLeft(g.labelLeft);
  return d;
}

}  // namespace

const char* defaultTypeName(int type) { return type >= 0 && type < kDetailTypeCount ? kTypeNames[type] : ""; }

int nextTop(const AccountExtraParamDescrList* list) {
  // Starting at 5 with a strict comparison ignores details at 5 or above it on the surface and
  // keeps the first of equal tops. A detail at top 40 with height 21 gives 69. A null or empty
  // list gives 13.
  std::int32_t greatest = 5;
  const AccountExtraParamDescr* lowest = nullptr;
  for (std::uint32_t i = 0; list && i < list->size(); ++i) {
    const AccountExtraParamDescr* d = list->at(i);
    if (d && d->top() > greatest) {
      greatest = d->top();
      lowest = d;
    }
  }
  return lowest ? lowest->top() + lowest->height() + 8 : 5 + 8;
}

std::string newDetailName(std::uint32_t detailCount) { return "Detail" + std::to_string(detailCount + 1); }

std::int32_t toDecimal(std::string_view text) {
  std::string_view s = text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // 64 bits hold the magnitude before the sign is applied: -2147483648 is valid, though 2147483648
  // alone would not fit the result.
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars accepts a minus itself, so without this test "--5" would pass after the first sign
  // is removed. It also rejects a blank after the sign. The end check below rejects trailing text
  // such as "12px".
  const bool digitsOnly = !s.empty() && s.front() >= '0' && s.front() <= '9';
  if (!digitsOnly || error != std::errc() || end != s.data() + s.size())
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX)
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
  return static_cast<std::int32_t>(value);
}

AccountExtraParamDescr* addDetail(AccountExtraParamDescrList* list, std::int32_t top) {
  // Assigned inside the block and returned after it, so the caller gets the object from the last
  // run of the block.
  AccountExtraParamDescr* added = nullptr;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    DetailGeometry g;
    g.left = 100;
    g.top = top;
    g.width = 150;
    g.height = 21;
    g.labelLeft = 10;
    added = newDetail(list, AccountExtraParamDescr::ptString, newDetailName(list->size()), g, "");
    list->append(added);
  });
  return added;
}

void dropLastDetail(AccountExtraParamDescrList* list) {
  if (!list || list->size() == 0) return;
  // Removes whatever is last at this moment, so it must follow its addDetail with no other append
  // in between.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { list->removeAt(list->size() - 1); });
}

AccountExtraParamDescr* replaceDetail(AccountExtraParamDescrList* list, int row) {
  if (!validRow(list, row)) return nullptr;
  AccountExtraParamDescr* copy = nullptr;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    const AccountExtraParamDescr* old = list->at(static_cast<std::uint32_t>(row));
    DetailGeometry g;
    g.left = old->left();
    g.top = old->top();
    g.width = old->width();
    g.height = old->height();
    g.labelLeft = old->labelLeft();
    copy = newDetail(list, old->type(), old->getName().c_str(), g, old->listItems().c_str());
    // Appending first keeps row valid, since the copy goes behind it, and the old detail is still
    // there while its values are read. With three details and row 1, the copy lands at index 3 and
    // ends at 2 after the removal.
    list->append(copy);
    list->removeAt(static_cast<std::uint32_t>(row));
  });
  return copy;
}

void removeDetail(AccountExtraParamDescrList* list, int row) {
  // The index is checked outside the block, so a bad row opens no transaction.
  if (!validRow(list, row)) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { list->removeAt(static_cast<std::uint32_t>(row)); });
}

void setLayoutSize(AccountExtraParamDescrList* list, std::string_view widthText, std::string_view heightText) {
  if (!list) return;
  const std::int32_t width = toDecimal(widthText);
  const std::int32_t height = toDecimal(heightText);
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    list->setLayoutWidth(width);
    list->setLayoutHeight(height);
  });
}

AccountExtraParamDescr* placeDetail(AccountExtraParamDescrList* list, int type, std::int32_t left, std::int32_t top) {
  AccountExtraParamDescr* placed = nullptr;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    DetailGeometry g;
    g.left = left;
    g.top = top;
    g.labelLeft = left - 50;
    // The heights 15 and 21 match the texts DetailItem::presentationOf puts into the editor's
    // boxes; change them together.
    if (type == AccountExtraParamDescr::ptCheckBox) {
      g.width = g.height = 15;
    } else {
      g.width = 150;
      g.height = type == AccountExtraParamDescr::ptSimpleText ? 50 : 21;
    }
    placed = newDetail(list, type, newDetailName(list->size()), g, "");
    list->append(placed);
  });
  return placed;
}

CustomDetailDecoration* placeDecoration(AccountExtraParamDescrList* list, int tool, std::int32_t left,
                                        std::int32_t top) {
  CustomDetailDecoration* placed = nullptr;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    auto* d = new (list->storage()) CustomDetailDecoration(list->groupId());
    const bool line = tool == kLineTool;
    d->setWidth(150);
    d->setHeight(line ? 2 : 21);
    d->setVertical(false);
    // The count is taken before the append and includes lines: with one line already placed, the
    // first label is "Label1". The temporary string lives until setCaption returns.
    d->setCaption(line ? "" : ("Label" + std::to_string(list->decorations().size())).c_str());
    // Maps tool 7 to kind 0 and 8 to kind 1. A smaller tool number would wrap around in the
    // unsigned byte, so pass one of these two.
    d->setKind(static_cast<std::uint8_t>(tool - kLineTool));
    d->setLeft(left);
    d->setTop(top);
    list->decorations().append(d, true);
    placed = d;
  });
  return placed;
}

void storeDecoration(AccountExtraParamDescrList* list, int index, const DecorationGeometry& g) {
  if (!list || index < 0 || static_cast<std::uint32_t>(index) >= list->decorations().size()) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    auto* d = static_cast<CustomDetailDecoration*>(list->decorations().at(static_cast<std::uint32_t>(index)));
    // This return leaves the lambda, not the function; the block then ends without a change.
    if (!d) return;
    d->setLeft(g.left);
    d->setTop(g.top);
    d->setWidth(g.width);
    d->setHeight(g.height);
    // The direction is stored for lines alone; g.vertical is ignored for a text label. Width and
    // height are taken as given, so the caller passes them already swapped for a turned line.
    if (d->kind() == CustomDetailDecoration::dkLine) d->setVertical(g.vertical);
    d->setCaption(g.text.c_str());
  });
}

void storeDetailGeometry(AccountExtraParamDescrList* list, int row, const DetailGeometry& g) {
  if (!validRow(list, row)) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // No null test is needed after validRow. All five values are overwritten, so g must be filled
    // completely: a labelLeft left at its default would move the caption to 0.
    AccountExtraParamDescr* d = list->at(static_cast<std::uint32_t>(row));
    d->setLeft(g.left);
    d->setWidth(g.width);
    d->setHeight(g.height);
    d->setTop(g.top);
    d->setLabelLeft(g.labelLeft);
  });
}

void removeDecoration(AccountExtraParamDescrList* list, int index) {
  if (!list || index < 0 || static_cast<std::uint32_t>(index) >= list->decorations().size()) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup,
                                [&] { list->decorations().removeAt(static_cast<std::uint32_t>(index), true); });
}

}  // namespace DetailLayout
