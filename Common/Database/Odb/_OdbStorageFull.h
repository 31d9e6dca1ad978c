// A database whose files cannot grow: the data file at the size its format
// allows, or with the address range after it taken by other databases. The
// error's text names the database and what to do; every program shows it
// as it stands.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "_MapFile.h"
#include "_OdbException.h"

namespace Vexil::Odb {

// Object offsets are id-map entries below 2^31; a whole slot short of it.
constexpr std::uint32_t kMaxDataFileSize = 0x7FF00000u;
// The room to grow a data file's placement leaves it against an id map's:
// an object takes far more bytes of the data file than of its id map.
constexpr std::uint8_t kDataFileGrowthWeight = 8;

class OdbStorageFullError : public OdbExceptionBase {
public:
  using OdbExceptionBase::OdbExceptionBase;
};

// The words for a file of the database `dataPath` that could not grow.
String::String storageFullText(const String::String& dataPath, const MapFile& file, MapFile::GrowthRefusal why);
// Throws OdbStorageFullError when one of the files (null ones skipped)
// refused to grow since it was last asked; the refusals are cleared.
void throwIfRefusedGrowth(const String::String& dataPath, std::initializer_list<MapFile*> files);

}  // namespace Vexil::Odb
