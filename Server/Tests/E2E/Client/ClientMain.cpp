// The end-to-end test's client process: tolm_e2e_client <folder> <host>
// <port> <login> <password>. After the first answer line ("READY ..." or
// "ERR ...") it reads one command per line from standard input and answers
// one line each on standard output (ClientSession.h); it ends at "quit" or
// at the end of its input.
#include <cstdlib>
#include <iostream>
#include <string>

#include "ClientSession.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cout << "ERR usage: tolm_e2e_client <folder> <host> <port> <login> <password>" << std::endl;
    return 2;
  }
  const int port = std::atoi(argv[3]);
  if (port <= 0 || port > 0xFFFF) {
    std::cout << "ERR bad port " << argv[3] << std::endl;
    return 2;
  }
  E2EClient::ClientSession session;
  bool ok = false;
  std::cout << session.open(argv[1], argv[2], std::uint16_t(port), argv[4], argv[5], ok) << std::endl;
  if (!ok) return 1;
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "quit") break;
    std::cout << session.run(line) << std::endl;
  }
  session.close();
  return 0;
}
