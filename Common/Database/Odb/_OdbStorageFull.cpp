/*
 * Turns a file's refusal to grow into an exception whose text can be shown to the user. The caller
 * names the files an operation may have grown; the first that refused picks one of two texts, by
 * its reason.
 */
#include "_OdbStorageFull.h"

#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

String::String storageFullText(const String::String& dataPath, const MapFile& file, MapFile::GrowthRefusal why) {
  // Rounds up to whole megabytes: 0x100001 bytes reads as 2 MB, 0x7FF00000 as exactly 2047.
  const unsigned megabytes = unsigned((std::uint64_t(file.getSize()) + (1u << 20) - 1) >> 20);
  String::String text;
  if (why == MapFile::kAtSizeLimit)
    text.format(0,
                "The database %s is full: it has reached %u MB, the largest size its file format allows. Remove "
                "projects and other data you no longer need from it; their room is used again.",
                dataPath.c_str(), megabytes);
  else
    text.format(0,
                "The database %s cannot grow beyond %u MB while other databases this program has open lie next to "
                "it in memory. Close other databases, or restart the program: the next open places the database "
                "with room to grow.",
                dataPath.c_str(), megabytes);
  return text;
}

void throwIfRefusedGrowth(const String::String& dataPath, std::initializer_list<MapFile*> files) {
  for (MapFile* file : files) {
    if (!file) continue;
    // Asking takes the refusal away, so a later call does not blame this file again for the same
    // failure.
    const MapFile::GrowthRefusal why = file->takeGrowthRefusal();
    if (why == MapFile::kGrowthAllowed) continue;
    const String::String text = storageFullText(dataPath, *file, why);
    VTRACE(1, "%s", text.c_str());
    throw OdbStorageFullError(text.c_str());
  }
}

}  // namespace Vexil::Odb
