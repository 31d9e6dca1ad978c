/*
 * Turns a task's predecessor links into display rows, checks and carries out link changes, and
 * draws the small picture beside a row. Reads walk the task tree and its links directly, while
 * changes run in a transaction block once the checks in applyLink have passed. For a picture,
 * linkRowPicture gathers type, subtasks and colours, and linkPicture joins halves of two base
 * pictures and floods their blue areas. No state is kept between calls.
 */
#include "TaskPredecessorRules.h"

#include <QPoint>
#include <vector>

#include "AppMessages.h"
#include "DbProject.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTimesheet.h"
#include "DbTodo.h"
#include "ProjectViews.h"
#include "WorkingTime.h"
#include "DbTaskLink.h"
#include "DisplayOptions.h"
#include "DurationText.h"
#include "ProjectTreeDataProviderLooks.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace TaskDialogs {

// Messages 85 to 88 have to stay in link type order: type 2 reads message 87.
std::string linkTypeListText(int type) {
  if (type < 0 || type > 3) return {};
  return AppLogic::appMessage(85 + type);
}

std::vector<LinkRow> linkRows(const TaskTreeNode* task) {
  std::vector<LinkRow> rows;
  if (!task) return rows;
  for (std::uint32_t i = 0; i < task->predecessorCount(); ++i) {
    TaskLink* link = TaskLinks::predecessorLink(task, i);
    if (!link) continue;
    const TaskTreeNode* from = link->fromTask();
    // A link without a source task still gets a row, with an empty name.
    rows.push_back({link, from ? from->name().c_str() : std::string(), linkTypeListText(link->linkType()),
                    link->lagText()});
  }
  return rows;
}

namespace {
// A child is pushed before its own subtree, so depth grows by at most one from an entry to the
// next; fillTaskTree relies on that. The starting node itself is not added.
void addSubtree(const TaskTreeNode* node, int depth, std::vector<TreeTask>& out) {
  for (int i = 0; i < node->subNodeCount(); ++i) {
    TaskTreeNode* child = node->subNode(i);
    out.push_back({child, depth});
    addSubtree(child, depth + 1, out);
  }
}
}  // namespace

std::vector<TreeTask> projectTasksInOrder(const TaskTreeNode* task) {
  std::vector<TreeTask> tasks;
  const TaskTreeNode* top = task;
  while (top && top->parent()) top = top->parent();
  if (top) addSubtree(top, 0, tasks);
  return tasks;
}

// With links from A and B, moving link 1 to A finds index 0, a duplicate, while saving link 0
// again with A skips itself and gives -1. The default -1 for `except` matches no index, and a null
// task ends the loop at once.
int linkIndexFrom(const TaskTreeNode* task, const TaskTreeNode* predecessor, int except) {
  for (std::uint32_t i = 0; task && i < task->predecessorCount(); ++i) {
    const TaskLink* link = TaskLinks::predecessorLink(task, i);
    if (link && link->fromTask() == predecessor && int(i) != except) return int(i);
  }
  return -1;
}

LinkChange applyLink(TaskTreeNode* task, int index, TaskTreeNode* predecessor, int type, const std::string& lag) {
  // An edit may not turn a link into a second one from the same task either:
  // the plan would follow both.
  if (linkIndexFrom(task, predecessor, index) >= 0) return LinkChange::Duplicate;
  const DurationTextUnits units = durationUnitsOf(task->getProject());
  // The text is checked here, ahead of the block, because an add hands it on as typed and only a
  // replace parses it, with these same units.
  if (!lag.empty() && !parseTypedLag(lag, units)) return LinkChange::InvalidLag;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    if (index < 0)
      TaskLinks::addPredecessor(task, predecessor, std::uint8_t(type), lag.c_str());
    else
      TaskLinks::replacePredecessor(task, std::uint32_t(index), predecessor, std::uint8_t(type),
                                    parseLagString(lag, units));
  });
  return LinkChange::Done;
}

void deleteLink(TaskTreeNode* task, int index) {
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { TaskLinks::destroyPredecessor(task, std::uint32_t(index)); });
}

// ---- link pictures ----

namespace {

constexpr QRgb kClear = 0x00000000;
constexpr QRgb kInk = 0xFF000000;
// QRgb holds blue in its lowest byte, so this is the colour that kLinkFillSurface writes as
// 0xFF0000.
constexpr QRgb kSurface = 0xFF0000FF;  // pure blue

QRgb argbOf(Ui::Color c) {
  // qRgb sets alpha to 255, so a filled surface is opaque whatever the colour.
  c = Ui::resolveColor(c);
  return qRgb(Ui::redOf(c), Ui::greenOf(c), Ui::blueOf(c));
}

// Draws into an image it does not own, which must outlive it. Line ends are inclusive and nothing
// is clipped, so coordinates have to stay within 23 by 16.
class Pixels {
public:
  explicit Pixels(QImage& image) : fImage(image) {}
  void set(int x, int y) { fImage.setPixel(x, y, kInk); }
  void hLine(int x0, int x1, int y) {
    for (int x = x0; x <= x1; ++x) set(x, y);
  }
  void vLine(int x, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) set(x, y);
  }
  // An outlined bar whose inside is the blue surface.
  void bar(int left, int top, int right, int bottom) {
    hLine(left, right, top);
    hLine(left, right, bottom);
    vLine(left, top, bottom);
    vLine(right, top, bottom);
    // The strict bounds spare the outline: bar(1, 1, 9, 5) turns columns 2 to 8 of rows 2 to 4
    // blue. The closed outline is what later stops floodFill.
    for (int y = top + 1; y < bottom; ++y)
      for (int x = left + 1; x < right; ++x) fImage.setPixel(x, y, kSurface);
  }
  // A summary bar: flatter, with a point down at each end.
  void summary(int left, int top, int right, int bottom) {
    bar(left, top, right, bottom);
    vLine(left, bottom + 1, bottom + 2);
    vLine(right, bottom + 1, bottom + 2);
    set(left + 1, bottom + 1);
    set(right - 1, bottom + 1);
  }

private:
  QImage& fImage;
};

// Arrow heads: filled triangles with the tip on the successor's bar.
void headRight(Pixels& p, int tipX, int y) {
  // Tip 10 on row 11 gives column 10 one pixel, column 9 three and column 8 five.
  for (int i = 0; i < 3; ++i) p.vLine(tipX - i, y - i, y + i);
}
void headLeft(Pixels& p, int tipX, int y) {
  for (int i = 0; i < 3; ++i) p.vLine(tipX + i, y - i, y + i);
}
void headDown(Pixels& p, int x, int tipY) {
  for (int i = 0; i < 3; ++i) p.hLine(x - i, x + i, tipY - i);
}

// The predecessor's bar spans columns 1 to 9, the successor's 11 to 18; the
// arrows run around them, the same in the plain and the summary pictures, so
// that upper and lower halves of either join.
void drawArrow(Pixels& p, int type) {
  // The caller passes index % 4, so the default branch stands for type 3.
  switch (type) {
    case 0:  // start to start
      p.vLine(0, 3, 11);
      p.hLine(0, 7, 11);
      headRight(p, 10, 11);
      break;
    case 1:  // start to end
      p.vLine(0, 3, 15);
      p.hLine(0, 22, 15);
      p.vLine(22, 11, 15);
      headLeft(p, 19, 11);
      break;
    case 2:  // end to start
      p.hLine(10, 12, 3);
      p.vLine(12, 3, 8);
      headDown(p, 12, 8);
      break;
    default:  // end to end
      p.hLine(10, 22, 3);
      p.vLine(22, 3, 11);
      headLeft(p, 19, 11);
      break;
  }
}

void floodFill(QImage& image, int x0, int y0, QRgb with) {
  const QRgb target = image.pixel(x0, y0);
  // Without this return the loop would not end, since repainted pixels would still match the
  // target.
  if (target == with) return;
  std::vector<QPoint> todo{{x0, y0}};
  while (!todo.empty()) {
    const QPoint p = todo.back();
    todo.pop_back();
    // The bounds test has to come before the pixel read, as neighbours are pushed unchecked. A
    // pixel pushed twice is dropped the second time because its colour has changed.
    if (!image.rect().contains(p) || image.pixel(p) != target) continue;
    image.setPixel(p, with);
    todo.insert(todo.end(), {{p.x() + 1, p.y()}, {p.x() - 1, p.y()}, {p.x(), p.y() + 1}, {p.x(), p.y() - 1}});
  }
}

}  // namespace

QImage linkBasePicture(int index) {
  QImage image(kLinkPictureWidth, kLinkPictureHeight, QImage::Format_ARGB32);
  image.fill(kClear);
  if (index < 0 || index > 7) return image;
  Pixels p(image);
  if (index < 4) {
    p.bar(1, 1, 9, 5);
    p.bar(11, 9, 18, 13);
  } else {
    p.summary(1, 1, 9, 4);
    p.summary(11, 9, 18, 12);
  }
  // Index 6 draws summary bars with the arrow of type 2.
  drawArrow(p, index % 4);
  return image;
}

QImage linkPicture(int type, bool predecessorHasSubtasks, bool taskHasSubtasks, Ui::Color predecessorColour,
                   Ui::Color taskColour) {
  type = type >= 0 && type <= 3 ? type : 2;
  QImage image = linkBasePicture(type);
  const int half = kLinkPictureHeight / 2;
  if (predecessorHasSubtasks || taskHasSubtasks) {
    const QImage summary = linkBasePicture(type + 4);
    // Rows 0 to 7 follow the predecessor and rows 8 to 15 the successor, so a summary predecessor
    // with a plain successor mixes both pictures. The arrow pixels are equal in the two, which
    // keeps it whole across the seam.
    for (int y = 0; y < kLinkPictureHeight; ++y)
      if (y < half ? predecessorHasSubtasks : taskHasSubtasks)
        for (int x = 0; x < kLinkPictureWidth; ++x) image.setPixel(x, y, summary.pixel(x, y));
  }
  // The successor's surface is still blue when the predecessor's colour is.
  if (image.pixel(7, 3) == kSurface) floodFill(image, 7, 3, argbOf(predecessorColour));
  // Both seeds lie inside the plain and the flatter summary bar: here row 11 is within rows 10 to
  // 12 or 10 to 11.
  if (image.pixel(15, 11) == kSurface) floodFill(image, 15, 11, argbOf(taskColour));
  return image;
}

Ui::Color taskStatusColour(const TaskTreeNode* task, const Vexil::DateTime::GDateTime& now,
                           const DisplayOptions* options) {
  const int cls = task ? progressColourClass(task, now) : 0;
  // Options with too few colours fall back for the missing classes: with five entries, class 5
  // takes the built-in colour.
  if (options && std::uint32_t(cls) < options->ganttStateColours().size())
    return options->ganttStateColours()[std::uint32_t(cls)];
  return DisplayOptions::kGanttStateDefaults[cls];
}

QImage linkRowPicture(const TaskLink* link, const Vexil::DateTime::GDateTime& now, const DisplayOptions* options) {
  const TaskTreeNode* from = link ? link->fromTask() : nullptr;
  const TaskTreeNode* to = link ? link->toTask() : nullptr;
  // A null link is drawn as type 2 between plain tasks, both in the colour of class 0.
  return linkPicture(link ? link->linkType() : 2, from && from->subNodeCount() > 0, to && to->subNodeCount() > 0,
                     taskStatusColour(from, now, options), taskStatusColour(to, now, options));
}

}  // namespace TaskDialogs
