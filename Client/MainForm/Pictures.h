// The client's own pictures, drawn at run time: the program's sign, the
// log-in keys and the splash screen.
#pragma once

#include <QImage>

QImage programPicture(int size);
QImage loginPicture(int size);
QImage splashPicture(int width, int height);

// Tool-bar pictures the platform's style has none for.
enum class ToolPicture { Cut, Copy, Paste, Cascade, TileHorizontal, TileVertical };
QImage toolPicture(ToolPicture kind, int size);
