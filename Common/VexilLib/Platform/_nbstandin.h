// The NetBIOS connection type on a system without a NetBIOS address family:
// sequenced-packet Unix-domain sockets. A NetBIOS name (15 characters and a
// number byte) maps to a socket file in a private runtime folder, so that
// programs of one user on one machine reach each other by name.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstdint>
#include <string>

namespace Vexil::Platforms::NetBios {

inline constexpr int kNameLength = 15;  // name characters; the 16th byte is the number

// The 16-byte NetBIOS name: the first 15 characters of text, NUL-padded,
// then the number.
void makeName(const char* text, std::uint8_t number, unsigned char name[16]);

// "$XDG_RUNTIME_DIR/tolm-nb", else "/tmp/tolm-nb-<uid>"; created mode 0700
// when missing. False (errno set) when it cannot be made or is not a
// directory of this user closed to everyone else.
bool runtimeFolder(std::string& folder);

// The socket file's name (no folder) of a NetBIOS name: the name bytes up to
// the first NUL, bytes other than letters, digits, '-' and '_' written as
// "%XX", then "." and the number as two hex digits.
std::string socketFileName(const unsigned char name[16]);

// The socket address of a name; false (errno set) when the runtime folder is
// unusable or the path is too long.
bool socketAddress(const unsigned char name[16], sockaddr_un& address, socklen_t& length);

// A new sequenced-packet socket of the stand-in family (close-on-exec); -1
// with errno on failure.
int createSocket();

// The listening end of a name; one per name and machine.
class NBListener {
public:
  NBListener() = default;
  ~NBListener() { stop(); }
  NBListener(const NBListener&) = delete;
  NBListener& operator=(const NBListener&) = delete;

  // Binds the name's socket file and listens, holding a lock on "<file>.lock"
  // while it listens. A file left by a program that ended is replaced; false
  // with EADDRINUSE while another listener holds the name, else false with
  // the system's errno.
  bool listen(const unsigned char name[16], int backlog = SOMAXCONN);
  // The accepted connection's socket (close-on-exec); -1 on failure, -2 when
  // none came within the time (negative: wait as long as it takes).
  int accept(int milliseconds = -1);
  // Closes the socket, removes its file and releases the name.
  void stop();

  bool isListening() const { return fSocket >= 0; }
  int handle() const { return fSocket; }
  const std::string& path() const { return fPath; }

private:
  int fSocket = -1;
  int fLock = -1;
  std::string fPath;
};

}  // namespace Vexil::Platforms::NetBios
