// The client's own pictures, drawn at run time: the program's sign, the
// log-in keys and the splash screen.
#pragma once

#include <QImage>

QImage programPicture(int size);
QImage loginPicture(int size);
QImage splashPicture(int width, int height);
