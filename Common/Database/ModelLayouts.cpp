// The image offsets of the shared lists and saved views: storage and wire
// format, the same in the client and the server build. Each is the
// wire offset + 4 (the 64-bit table pointer).
#include <cstddef>

#include "CustomDetails.h"
#include "ProjectViews.h"
#include "SharedLists.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The asserts sit inside a struct because a class can name a struct as its friend and so open
// private fields to offsetof. Nothing here runs: a field added, resized or moved ahead of a
// checked one stops the build. To get the stored position take off 4, so fName at 32 is byte 28 of
// the image.
struct SharedListsLayout {
  static_assert(offsetof(AccountExtraParamDescr, fName) == 32);
  static_assert(offsetof(AccountExtraParamDescr, fWidth) == 36);
  static_assert(offsetof(AccountExtraParamDescr, fType) == 40);
  // No padding is allowed: fType takes one byte at 40, so the next fields start at 41, 45, 49, 53
  // and 57. Default alignment would round 4-byte integers up to multiples of four.
  static_assert(offsetof(AccountExtraParamDescr, fListItems) == 41);
  static_assert(offsetof(AccountExtraParamDescr, fHeight) == 45);
  static_assert(offsetof(AccountExtraParamDescr, fLeft) == 49);
  static_assert(offsetof(AccountExtraParamDescr, fTop) == 53);
  static_assert(offsetof(AccountExtraParamDescr, fLabelLeft) == 57);
  static_assert(offsetof(AccountExtraParamDescr, fDeleted) == 61);
  static_assert(offsetof(AccountExtraParamDescr, fDetailId) == 62);

  static_assert(offsetof(AccountExtraParamDescrList, fDecorations) == 45);
  // The decorations take 12 bytes, 45 to 56, so a change in the size of their container shows up
  // here.
  static_assert(offsetof(AccountExtraParamDescrList, fLayoutWidth) == 57);
  static_assert(offsetof(AccountExtraParamDescrList, fLayoutHeight) == 61);
  static_assert(offsetof(AccountExtraParamDescrList, fValue) == 65);

  static_assert(offsetof(CustomDetailDecoration, fKind) == 32);
  static_assert(offsetof(CustomDetailDecoration, fLeft) == 33);
  static_assert(offsetof(CustomDetailDecoration, fTop) == 37);
  static_assert(offsetof(CustomDetailDecoration, fWidth) == 41);
  static_assert(offsetof(CustomDetailDecoration, fHeight) == 45);
  static_assert(offsetof(CustomDetailDecoration, fCaption) == 49);
  static_assert(offsetof(CustomDetailDecoration, fFlags) == 53);

  static_assert(offsetof(ProjectList, fProjects) == 32);
  // Both folder kinds keep the same positions, 12 bytes of subfolders and then the name.
  static_assert(offsetof(TaskFolder, fSubFolders) == 45 && offsetof(TaskFolder, fName) == 57);
  static_assert(offsetof(DocFolder, fSubFolders) == 45 && offsetof(DocFolder, fName) == 57);

  static_assert(offsetof(SummaryReportElem, fValues) == 32);
  static_assert(offsetof(SummaryReportElem, fShortValue) == 48);
  // This kind and the two below start their own field at 50, directly behind the two bytes of
  // fShortValue at 48.
  static_assert(offsetof(SummaryReportLabel, fLabel) == 50);
  static_assert(offsetof(SummaryReportStandardDetail, fDetailKind) == 50);
  static_assert(offsetof(SummaryReportCustomDetail, fDescr) == 50);

  static_assert(offsetof(IterReportDesignColumn, fFirst) == 32);
  // Two-byte and four-byte fields alternate here without gaps: 32 + 2 = 34, then 34 + 4 = 38.
  static_assert(offsetof(IterReportDesignColumn, fFirstText) == 34);
  static_assert(offsetof(IterReportDesignColumn, fSecond) == 38);
  static_assert(offsetof(IterReportDesignColumn, fByte) == 40);
  static_assert(offsetof(IterReportDesignColumn, fLong) == 41);
  static_assert(offsetof(IterReportDesignColumn, fSecondText) == 45);

};

struct ProjectViewsLayout {
  static_assert(offsetof(ProjectView, fName) == 32);
  static_assert(offsetof(ProjectView, fShowProjectTasks) == 36);
  // The one-byte switch at 36 pushes the flags to 37; the Gantt pair repeats the pattern at 41 and
  // 42.
  static_assert(offsetof(ProjectView, fTreeGridFlags) == 37);
  static_assert(offsetof(ProjectView, fShowGantt) == 41);
  static_assert(offsetof(ProjectView, fGanttFlags) == 42);
  static_assert(offsetof(ProjectView, fColumnCount) == 46);
  // The count has its own four bytes at 46, ahead of the columns, which fill 50 to 61.
  static_assert(offsetof(ProjectView, fColumns) == 50);
  static_assert(offsetof(ProjectView, fViewType) == 62);
  static_assert(offsetof(ProjectView, fReserved) == 63);

  static_assert(offsetof(DBTGColumnDescr, fColumnId) == 32);
  static_assert(offsetof(DBTGColumnDescr, fWidth) == 36);
  static_assert(offsetof(DBTGColumnDescr, fCaption) == 40);
  static_assert(offsetof(DBTGColumnDescr, fFlags) == 44);
  static_assert(offsetof(DBTGColumnDescr, fCustomDetail) == 45);

  static_assert(offsetof(TodoCustomView, fSortColumn) == 32);
  static_assert(offsetof(TodoCustomView, fTaskFilter) == 34);
  // Two fields of two bytes each come first, so the columns start at 36 and their 12 bytes end
  // where fName begins.
  static_assert(offsetof(TodoCustomView, fColumns) == 36);
  static_assert(offsetof(TodoCustomView, fName) == 48);
  static_assert(offsetof(TodoCustomView, fOptions) == 52);

  static_assert(offsetof(TodoCustomViewList, fViews) == 32);

  // A plain element: offsets are the wire offsets themselves.
  static_assert(offsetof(DBCombiGridColState, columnId) == 0);
  static_assert(offsetof(DBCombiGridColState, width) == 2);
  static_assert(offsetof(DBCombiGridColState, sortMark) == 4);
  // sortMark is a single byte at 4, so the caption lies unaligned at 5 and fills four bytes up to
  // readOnly.
  static_assert(offsetof(DBCombiGridColState, caption) == 5);
  static_assert(offsetof(DBCombiGridColState, readOnly) == 9);
  static_assert(offsetof(DBCombiGridColState, options) == 10);
  static_assert(offsetof(DBCombiGridColState, reserved) == 11);
};

#pragma GCC diagnostic pop
