// The server build's upgrades of custom details: values of the first
// layout get their descriptors, values of details that are gone are
// dropped, numbers kept as integers become floating point, and older
// descriptor lists get the page layout and numbering of current ones.
#ifdef VEXIL_SERVER_BUILD

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbRoot.h"
#include "_OdbStorage.h"

using Vexil::Odb::OdbObject;

namespace {

#pragma pack(push, 1)
// A value of the first layout: its text and 8 value bytes, no descriptor.
struct FirstLayoutValue {
  Vexil::Odb::OdbString text;
  std::uint8_t value[8];
};
#pragma pack(pop)
static_assert(sizeof(FirstLayoutValue) == 12);

struct OldValue {
  std::string text;
  std::uint8_t value[8];
};

AccountExtraParamDescrList* userDetailDescriptors(Vexil::Odb::OdbStorage* store) {
  CommonRoot* common = DatabaseRoot::commonOf(store);
  auto* directory = common ? dynamic_cast<Accounts*>(common->accounts()) : nullptr;
  return directory ? directory->extraParamDescrs() : nullptr;
}

// Takes the first-layout values out of the vector (its array and their
// texts are freed) and leaves it empty.
std::vector<OldValue> takeFirstLayoutValues(DbCustomDetails& details) {
  auto& layout = Vexil::Odb::OdbVectorDetail::layoutOf<AccountExtraParam>(details);
  auto* old = static_cast<FirstLayoutValue*>(layout.fData.getRaw());
  std::vector<OldValue> values;
  for (std::uint32_t i = 0; old && i < layout.fSize; ++i) {
    OldValue v;
    v.text = old[i].text.c_str() ? old[i].text.c_str() : "";
    std::memcpy(v.value, old[i].value, sizeof v.value);
    values.push_back(std::move(v));
    std::destroy_at(&old[i].text);
  }
  if (old) Vexil::Odb::Transfer::freeRaw(old);
  layout.fData.setRaw(nullptr);
  layout.fCapacity = 0;
  layout.fSize = 0;
  return values;
}

}  // namespace

void AccountParams::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* params = static_cast<AccountParams*>(object);
  DbCustomDetails& details = params->fDetails;
  if (storedVersion == 1) {
    // Old values name their descriptor by position in the user-detail list.
    AccountExtraParamDescrList* descrs = userDetailDescriptors(params->storage());
    const std::vector<OldValue> values = takeFirstLayoutValues(details);
    for (std::uint32_t i = 0; i < values.size(); ++i) {
      details.pushBack(AccountExtraParam{});
      AccountExtraParam& entry = details.at(details.size() - 1);
      entry.text = values[i].text.c_str();
      std::memcpy(entry.value, values[i].value, sizeof entry.value);
      if (descrs && i < descrs->size()) entry.descriptor = descrs->at(i);
    }
  }
  if (storedVersion == 1 || storedVersion == 2) {
    details.removeUnboundValues();
    details.convertNumericValues();
  }
}

void AccountExtraParamDescrList::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* list = static_cast<AccountExtraParamDescrList*>(object);
  if (storedVersion <= 2) list->setDefaultLayout();
  if (storedVersion <= 3) list->fDecorations.clear();
  if (storedVersion <= 4) {
    list->fLayoutWidth = kDefaultLayoutWidth;
    list->fLayoutHeight = kDefaultLayoutHeight;
  }
  if (storedVersion <= 5)
    for (std::uint32_t i = 0; i < list->size(); ++i)
      if (AccountExtraParamDescr* descr = list->at(i)) {
        descr->beginModify();
        descr->fDetailId = ++list->fValue;
        descr->markModified();
      }
}

#endif  // VEXIL_SERVER_BUILD
