// The blob scheme of format-1 data files and its conversion to the cube of
// _OdbBlobManager.h (OdbBlobManager::upgradeBlobScheme and its steps).
//
// The old scheme: a square of folders numbered shell by shell, folder i at
// (x, y) with b = floor(sqrt(i + 0.5)), c = i - b^2, (b, c) when c <= b else
// (c - b - 1, b); its path BLOBS/<letters of x>/<letters of y>; a file in it
// named by the two letters of n - 1, n = 1..w, is the blob (x, y, n). The
// new tree is built in BLOBTEMP, then BLOBS becomes OLDBLOBS and BLOBTEMP
// becomes BLOBS. An OLDBLOBS left by an interrupted upgrade is put back
// first, so the next open starts over.
#pragma once

#include <cstdint>

#include "_string.h"

namespace Vexil::Odb::OldBlobScheme {

// The square coordinates of old folder i.
void folderCoordinates(std::uint32_t i, std::uint32_t& x, std::uint32_t& y);
// "XY/ZW" of folder (x, y) below the blobs folder.
String::String folderName(std::uint32_t x, std::uint32_t y);
// The number n (1..256) of an old blob file name: exactly two letters A to
// P in either case; 0 for any other name.
std::uint32_t blobFileNumber(const char* name);

}  // namespace Vexil::Odb::OldBlobScheme
