/*
 * Builds new summary designs and decides which list buttons apply. createDesign appends a design
 * and has addDefaultLayout fill it through newElement. Neither checks rights, so a caller has to
 * call requireDesignRights itself.
 */
#include "SummaryDesignListLogic.h"

#include "AccessRights.h"
#include "CustomDetails.h"
#include "DbAccounts.h"
#include "DbReport.h"
#include "SharedLists.h"
#include "_OdbStorage.h"
#include "_exceptions.h"

namespace SummaryDesigns {

void requireDesignRights() {
  const Account* account = AppLogic::AccessRights::instance().account();
  // No logged-in account is refused like one without the right.
  if (!account || !account->isSystemAdministrator())
    throw Vexil::Exceptions::UserException("Only a System Administrator can change the report designs.");
}

namespace {

template <class Element>
Element* newElement(SummaryReportDesign& design, std::int32_t left, std::int32_t top, std::int32_t width,
                    std::int32_t height) {
  // Allocated in the design's storage; it joins the design only when the caller passes it to
  // addElement.
  auto* element = new (design.storage()) Element(design.elementGroup());
  element->setGeometry(left, top, width, height);
  element->setFlags(std::uint16_t(element->flags() | 1));
  return element;
}

}  // namespace

void addDefaultLayout(SummaryReportDesign& design, const AccountExtraParamDescrList* descriptors) {
  for (std::uint16_t k = 0; k < 5; ++k) {
    // Rows start at 10, 40, 70, 100 and 130; the last ends at 150, hence the shift of 150 for
    // custom details below.
    const std::int32_t top = 10 + 30 * k;
    auto* detail = newElement<SummaryReportStandardDetail>(design, 140, top, 120, 20);
    detail->setDetailKind(k);
    design.addElement(detail);
    auto* label = newElement<SummaryReportLabel>(design, 10, top, 120, 20);
    // The caption comes from the detail, so its kind must be set first.
    label->setLabel(detail->displayText().c_str());
    design.addElement(label);
  }
  if (!descriptors) return;
  for (std::uint32_t i = 0; i < descriptors->size(); ++i) {
    auto* descr = dynamic_cast<AccountExtraParamDescr*>(descriptors->at(i));
    if (!descr || descr->isDeleted()) continue;
    auto* detail = newElement<SummaryReportCustomDetail>(design, descr->left(), descr->top() + 150, descr->width(),
                                                         descr->height());
    detail->setDescriptor(descr);
    design.addElement(detail);
    auto* label = newElement<SummaryReportLabel>(design, descr->labelLeft(), descr->top() + 150, 100, 20);
    label->setLabel(descr->getName().c_str());
    design.addElement(label);
  }
}

SummaryReportDesign* createDesign(SummaryReportDesignList& list, const AccountExtraParamDescrList* descriptors,
                                  const std::string& titleBase) {
  auto* design = new (list.storage()) SummaryReportDesign(list.groupId());
  // Appended before titling, so the size counts the new design: the first one gets number 1.
  list.append(design);
  design->setTitle((titleBase + std::to_string(list.size())).c_str());
  addDefaultLayout(*design, descriptors);
  return design;
}

ButtonStates buttonStates(int selected, int count) {
  ButtonStates s;
  if (selected < 0 || selected >= count) return s;
  s.edit = s.remove = true;
  // A single entry (selected 0, count 1) can move neither way.
  s.moveUp = selected > 0;
  s.moveDown = selected < count - 1;
  return s;
}

}  // namespace SummaryDesigns
