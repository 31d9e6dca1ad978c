// Walks one report level (or a level tree) the way the tree walk does and
// keeps what each step gave: the object, the level number and the indent.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ReportFieldValue.h"
#include "ReportIterator.h"
#include "ReportParams.h"

namespace ReportTest {

struct Step {
  RepIterClass::Object* object = nullptr;
  std::int32_t level = 0;
  std::int32_t indent = 0;
};

// The level under one context, configured as the first level (`first`) or
// a nested one, with the run's manual list of its kind (null: none).
inline std::vector<Step> walkLevel(RepIterClass& iterator, RepIterClass::Object* context, std::int32_t base,
                                   bool first = true, const ReportObjectList* manual = nullptr) {
  if (auto* level = dynamic_cast<BaseRepIter*>(&iterator)) level->configure(first, manual);
  std::vector<Step> steps;
  std::unique_ptr<RepIterClass::IterPos> pos(iterator.createIterPos(context, base));
  RepIterClass::Object* object = nullptr;
  std::int32_t level = base;
  while (iterator.next(object, pos.get(), level)) steps.push_back({object, level, iterator.getIndent(pos.get())});
  return steps;
}

// The text a level shows for a field of an object ("" when it has none).
inline std::string fieldText(RepIterClass& iterator, RepIterClass::Object* object, IterRepAttrib kind,
                             std::uint32_t index = 0) {
  ReportValueDescr descr;
  descr.fAttrib = kind;
  descr.fIndex = index;
  PrintableValue value;
  if (!iterator.getFieldValue(object, descr, value)) return {};
  if (!value.fHasText) value.setDurationOrDate(value.fValue, 0);
  return value.text();
}

}  // namespace ReportTest
