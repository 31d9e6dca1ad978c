// The server end of the cross-build object stream test, built against the
// server variant of the object database. On the socket at the descriptor
// given as its argument it receives objects into a server storage, commits
// them, and sends them back from that storage, followed by the text of the
// graph as the server storage holds it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Stream/ContainerObjects.h"
#include "Tests/Support/TempDir.h"
#include "_OdbSocketStream.h"
#include "_OdbStorage.h"
#include "_OdbStream.h"
#include "_nettrans.h"

using namespace StreamTest;

int main(int argc, char** argv) {
  // A hung exchange ends the peer, and its closed socket ends the test's wait.
  ::alarm(120);
  if (argc != 2) return 2;
  Vexil::Testing::TempDir dir("tolm-stream-peer");
  try {
    Vexil::Net::TCPDataSocket socket(new Vexil::Net::SocksSocketConnection(std::atoi(argv[1]), nullptr, "client"));
    OdbStorage storage(Vexil::String::String(dir.path("store").c_str()), 5000000, false, 8);
    if (!storage.open()) return 4;
    storage.beginTransaction();
    ObjectSocketStream stream(&socket, &storage);
    const std::vector<OdbObject*> objects = receiveObjects(stream, &storage);
    if (storage.commit() != 1) return 5;
    sendObjects(stream, objects);
    writeString(stream, Vexil::String::String(describeGraph(objects)));
    socket.flush();
    storage.close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stream peer: %s\n", e.what());
    return 3;
  } catch (...) {
    return 3;
  }
  return 0;
}
