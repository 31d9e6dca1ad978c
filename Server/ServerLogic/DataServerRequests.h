// What the request-family files of the data protocol's handler open with:
// the trace group they all log under and the names they use unqualified.
// Included once by each of those .cpp files, after their other headers.
// No include guard on purpose: when the build compiles several sources as
// one unit, each source renames its trace group (vexilDbgGroup) and so must
// define its own.

#include "_debug.h"

#include "DataServerLogic.h"
#include "DataServerReplies.h"

namespace TolmServer {

namespace {
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("DataServerLogic", 0);
}  // namespace

using Vexil::Odb::ObjectSocketStream;
using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Platforms::Guid;
using Vexil::Sync::SyncGroupId;
using Vexil::Sync::SyncObject;
using Vexil::Sync::SyncServerManager;
using Vexil::Sync::SyncTimeStamp;
using Vexil::Sync::SyncTimeStampSet;
using namespace DataReplies;

}  // namespace TolmServer
