// The design-time pictures of the shared image lists, drawn by code: person
// templates (grey pictures whose mid-grey takes a colour, and masks that are
// dark where it does) in three sizes, the report images, the level image set
// and the to-do and timesheet images. Every picture has a light top-left
// corner, its transparent colour.
#pragma once

#include <vector>

class QImage;

namespace IconArtwork {

// Pictures of variants 0, 1, 2 (plain, assigned, disabled), then their masks.
std::vector<QImage> smallPersonTemplates();  // 18 x 16, 6 images
std::vector<QImage> largePersonTemplates();  // 32 x 32, 3 pictures and one mask
std::vector<QImage> widePersonTemplates();   // 22 x 16, 6 images
std::vector<QImage> reportImages();          // 18 x 16, 9 images
// 18 x 16, 29 images; 17 to 23 are the level images, mid-grey where the
// level colour goes.
std::vector<QImage> levelImageSet();
std::vector<QImage> todoTimesheetImages();  // 16 x 16, 28 images
// 18 x 16, 28 images: the project tree's row pictures by their fixed indexes
// (0-1 project, 2-5 task with sub-tasks closed and open, 6-9 task with
// detail rows, 10-11 plain task, 12-13 document, each pair without and with
// a check-out mark; 14-19 empty; 20 document open in its program; 21-22 an
// empty and a ticked check box), then the five column-menu pictures (hide,
// move right, move left, options, sort).
std::vector<QImage> projectRowImages();

}  // namespace IconArtwork
