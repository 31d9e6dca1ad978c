// One client of the end-to-end test: its own client storage bound to the
// synchronisation layer, a data connection to the server, and the line
// commands the test drives it with. Each command answers one line: "OK"
// with its result, or "ERR <text>".
//
//   root                 the common root's id (request 154)
//   fetch [<id>]         the changed objects of the held groups, and the
//                        object (with its whole group) when named; answers
//                        "pieces=<n> ids=<id,...>": the blob pieces and the
//                        objects received
//   begin                opens a transaction that spans the next commands
//   set <id> <text>      the blob object's content becomes the text
//   fill <id> <size> <seed>  the content becomes a generated pattern
//   poke <id> <offset> <text>  writes the text into the content at offset
//   put                  sends the open transaction's changes, no commit
//   commit | rollback    ends the open transaction
//   get <id>             "text=<content>"
//   sum <id>             "size=<n> hash=<16 hex digits>" of the content
//
// Ids are hexadecimal. Without "begin", every changing command is a
// transaction of its own, committed on the server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vexil::Odb {
class OdbStorage;
}

namespace Transport {
class ServerConnection;
}

namespace E2EClient {

// The pattern "fill" writes: byte i of a content made with `seed`.
inline std::uint8_t patternByte(std::uint32_t i, std::uint32_t seed) {
  return std::uint8_t((i * 131u + (i >> 12) * 7u + seed) & 0xFF);
}

// 64-bit FNV-1a, the hash "sum" answers.
inline std::uint64_t contentHash(const std::uint8_t* data, std::size_t n, std::uint64_t h = 0xcbf29ce484222325ull) {
  for (std::size_t i = 0; i < n; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
  return h;
}

class ClientSession {
public:
  ClientSession();
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // Opens the client storage in `folder`, connects and logs in; the
  // answer line ("READY <account id>" or "ERR <text>").
  std::string open(const std::string& folder, const std::string& host, std::uint16_t port, const std::string& login,
                   const std::string& password, bool& ok);
  // One command line; its answer line.
  std::string run(const std::string& line);
  // Rolls back what is open and closes the storage; safe after a lost server.
  void close();

private:
  std::string dispatch(const std::vector<std::string>& words);

  std::unique_ptr<Vexil::Odb::OdbStorage> fStorage;
  std::unique_ptr<Transport::ServerConnection> fConnection;
};

}  // namespace E2EClient
