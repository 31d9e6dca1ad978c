/*
 * Decides how a detail editor's size boxes and choice list react to a type, and writes the edited
 * fields into a descriptor. Texts pass through DetailLayout::toDecimal and choices through the
 * comma text functions. The descriptor is changed inside one transaction block, after the
 * conversions that can throw.
 */
#include "DetailItemRules.h"

#include "CommaText.h"
#include "CustomDetails.h"
#include "DetailLayoutEdits.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace DetailItem {

TypePresentation presentationOf(int type) {
  TypePresentation p;
  p.choicesVisible = type == AccountExtraParamDescr::ptPopupList;
  // A check box has a fixed size, so both texts are set and both boxes disabled. Simple Text gets
  // no text at all, which leaves the height already typed.
  if (type == AccountExtraParamDescr::ptCheckBox) {
    p.widthText = "15";
    p.heightText = "15";
  } else if (type != AccountExtraParamDescr::ptSimpleText) {
    p.heightText = "21";
  }
  p.heightEnabled = type == AccountExtraParamDescr::ptSimpleText;
  p.widthEnabled = type != AccountExtraParamDescr::ptCheckBox;
  return p;
}

bool needsTypeWarning(bool editing, int originalType, int newType) {
  if (!editing || originalType == newType) return false;
  const auto oneOrMultiLine = [](int t) {
    return t == AccountExtraParamDescr::ptString || t == AccountExtraParamDescr::ptSimpleText;
  };
  // String to Simple Text passes without a warning; String to Numeric asks.
  return !(oneOrMultiLine(originalType) && oneOrMultiLine(newType));
}

std::vector<std::string> choicesOf(const AccountExtraParamDescr* descr) {
  if (!descr) return {};
  return splitCommaText(descr->listItems().c_str());
}

void writeDetail(AccountExtraParamDescr* descr, const Fields& fields) {
  if (!descr) return;
  const std::int32_t width = DetailLayout::toDecimal(fields.width);
  const std::int32_t height = DetailLayout::toDecimal(fields.height);
  const std::int32_t top = DetailLayout::toDecimal(fields.top);
  const std::int32_t left = DetailLayout::toDecimal(fields.left);
  const std::string items = joinCommaText(fields.choices);
  // The block just copies values prepared above, so running it again gives the same result.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    descr->setType(static_cast<std::uint8_t>(fields.type));
    descr->setWidth(width);
    descr->setHeight(height);
    descr->setTop(top);
    descr->setLeft(left);
    descr->setName(fields.name.c_str());
    descr->setListItems(items.c_str());
  });
}

}  // namespace DetailItem
