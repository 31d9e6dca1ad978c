// What the task-tree providers do with a value typed into a cell.
#include <charconv>
#include <optional>
#include <string>

#include "AppHost.h"
#include "AppMessages.h"
#include "CustomDetails.h"
#include "DbTaskDocument.h"
#include "DurationText.h"
#include "OperationController.h"
#include "PlanningSetters.h"
#include "ProjectModel.h"
#include "ProjectTreeDataProvider.h"
#include "DurationText.h"
#include "Ui/DateFormat.h"
#include "Ui/Variant.h"
#include "WorkingTime.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::DateTime::GDateTime;

namespace {

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The number a duration text starts with; only the part before the first
// "e" counts ("3 weeks" is 3). No number reads as 0.
double leadingNumber(const std::string& text) {
  const std::string part = text.substr(0, text.find_first_of("eE"));
  double value = 0;
  const char* begin = part.data();
  if (!part.empty() && part[0] == '+') ++begin;
  if (std::from_chars(begin, part.data() + part.size(), value, std::chars_format::fixed).ec != std::errc()) return 0;
  return value;
}

void tell(int number, std::initializer_list<std::string> args = {}) {
  // The typed text is an argument of the message, never its format.
  AppLogic::AppHost::current().message(number, AppLogic::appMessage(number, args), AppLogic::BoxKind::Information,
                                       AppLogic::btOk);
}

// The day of a date value, at 0 ms; false when the value is no date.
bool dayOf(const Ui::Variant& value, GDateTime& day) {
  Ui::DateTimeValue v = 0;
  if (value.type() == Ui::Variant::Type::Double) v = *value.toDouble();
  else if (!Ui::tryStrToDateTime(trimmed(value.toString()), v)) return false;
  const GDateTime d(v);
  day = GDateTime::fromParts(d.dayNumber(), 0);
  return true;
}

// Yes-to-all on the check-out prompt for one edit, and a fresh answer to the
// outside-the-project-dates prompt.
class EditAnswers {
public:
  EditAnswers() {
    AppLogic::OperationController::instance().clearProjectRangeAnswer();
    AppLogic::OperationController::instance().enableYesToAll();
  }
  ~EditAnswers() { AppLogic::OperationController::instance().disableYesToAll(); }
};

constexpr std::uint8_t kDays = 2;

}  // namespace

void ProjectTreeDataProvider::runInBlock(const std::function<void()>& body) {
  Vexil::Sync::runTransactBlock(vexilDbgGroup, body);
}

void ProjectTreeDataProvider::setFieldValue(std::uint32_t id, int columnId, const Ui::Variant& value,
                                            std::uintptr_t) {
  const std::string text = trimmed(value.toString());
  if (columnId == 0 && text.empty()) {
    tell(100);
    return;
  }
  if (columnId == 3 && (text.empty() || leadingNumber(text) <= 0)) {
    tell(4, {text});
    return;
  }
  DTRACE_SCOPE();
  DTRACE("setFieldValue(%X,%d)", unsigned(id), columnId);
  const RowKind kind = rowKind(id);
  if (kind == RowKind::Todo || kind == RowKind::Assignment || kind == RowKind::None) return;
  if (kind == RowKind::Document) {
    auto* d = dynamic_cast<TaskDocument*>(findObject(id));
    if (columnId == 0 && d && taskOfRow(id)) runInBlock([&] { d->setName(text.c_str()); });
    return;
  }
  TaskTreeNode* task = findTask(id);
  // Top rows stand for their projects and are never edited in place.
  if (!task || isTopRow(id)) return;
  EditAnswers answers;
  if (columnId == 4 || columnId == 5) {
    GDateTime day;
    if (!dayOf(value, day)) return;
    GDateTime from, to;
    Project* p = projectOfTask(task);
    if (WorkingTime* wt = p ? p->workingTime() : nullptr) wt->findWorkingIntervalForward(day, from, to);
    else from = to = day;
    if ((columnId == 4 && from > task->plannedEnd()) || (columnId == 5 && task->plannedStart() > to)) {
      tell(101);
      return;
    }
    if (columnId == 4) AppLogic::safeSetStartTime(task, day, 0);
    else AppLogic::safeSetEndTime(task, GDateTime::fromParts(day.dayNumber() + 1, 0) - Vexil::DateTime::GTimeDuration::seconds(1), 0);
    return;
  }
  setTaskValue(task, columnId, text);
}

void ProjectTreeDataProvider::setTaskValue(TaskTreeNode* task, int columnId, const std::string& text) {
  switch (columnId) {
    case 0: runInBlock([&] { task->setName(text.c_str()); }); break;
    case 2: runInBlock([&] { task->setRef(text.c_str()); }); break;
    case 3: AppLogic::safeSetPlannedDurationString(task, text); break;
    case 11: {
      // A summed estimate follows its sub-tasks; the cell is read-only.
      if (task->hasFlag(TaskTreeNode::tfSummedEffort)) break;
      // Text that is no duration, a negative one or one too large is refused,
      // not stored as some other effort.
      const std::optional<DurationValue> estimate =
          parseTypedDuration(text, durationUnitsOf(projectOfTask(task)), kDays);
      if (!estimate) {
        tell(222);
        break;
      }
      runInBlock([&] { task->setEstimatedEffort(*estimate); });
      break;
    }
    case 19: {
      if (!customDetailsEditable()) break;
      AccountExtraParamDescr* descr = customDetail(fColumnParam);
      if (!descr) break;
      Vexil::Containers::PolyVar stored;
      switch (descr->type()) {
        case AccountExtraParamDescr::ptString:
        case AccountExtraParamDescr::ptSimpleText: stored = Vexil::Containers::PolyVar(text.c_str()); break;
        case AccountExtraParamDescr::ptPopupList:
        case AccountExtraParamDescr::ptCheckBox: return;
        case 4:
        case 5: {
          Ui::DateTimeValue v = 0;
          if (!Ui::tryStrToDateTime(text, v)) return;
          stored = Vexil::Containers::PolyVar(GDateTime(v));
          break;
        }
        default: {
          // Not a number: refused before any transaction starts.
          double number = 0;
          const char* b = text.data();
          const auto r = std::from_chars(b + (!text.empty() && text[0] == '+'), b + text.size(), number);
          if (r.ec != std::errc() || r.ptr != b + text.size()) throw std::invalid_argument("'" + text + "' is not a valid floating point value");
          stored = Vexil::Containers::PolyVar(number);
        }
      }
      runInBlock([&] { task->detailValues().setValue(descr, stored); });
      break;
    }
    default: break;
  }
}
