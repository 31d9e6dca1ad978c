// The monitor's pictures, drawn rather than stored: the row images of its
// lists (by the image numbers the main window uses), the program picture and
// the splash picture.
#pragma once

#include <QIcon>
#include <QImage>

namespace Monitor {

// Row image n: 0 started, 1 stopped, 2 paused, 3 to 5 the same greyed, 8 not
// listening; in the Users list 1 is a user, in the activity tree 3 a service
// and 4 an activity, in the Systems list 0 the backup and 1 the integrity row.
QIcon rowIcon(int n);
QIcon userIcon();
QIcon serviceNodeIcon();
QIcon activityIcon();
QIcon systemsIcon(int n);
QIcon helpIcon();
QImage programPicture(int size);
QImage splashPicture();

}  // namespace Monitor
