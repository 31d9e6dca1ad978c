// The static web file service: answers "GET " requests with the files of
// one folder. Only files inside that folder are served (symbolic links
// included): the resolved path must lie below the folder's resolved path.
#pragma once

#include <cstddef>
#include <string>

namespace TolmServer {

class ServerSocketThread;

// Collects request text and hands out the path of each complete request line.
class WwwRequestReader {
public:
  static constexpr std::size_t kLimit = 10000;

  void append(const char* data, std::size_t n) { fText.append(data, n); }
  // The path of the next complete request line ("GET <path> ..." up to CR LF).
  bool next(std::string& path);
  // More text than the buffer holds without a complete request line.
  bool overflowed() const { return fText.size() > kLimit; }

private:
  std::string fText;
  bool fInRequest = false;
};

// The file that a request path names below `root`, as a resolved path;
// empty when it does not exist, is no regular file or lies outside `root`.
std::string resolveWwwFile(const std::string& root, const std::string& requestPath);

// The WWW service's connection handler over the files of `root`.
void wwwConnectionThread(ServerSocketThread& thread, const std::string& root);

}  // namespace TolmServer
