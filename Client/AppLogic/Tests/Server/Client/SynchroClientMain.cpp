// The two-client test's client process: tolm_synchro_client <folder> <host>
// <port> <login> <password>. Its first line answers the log-in with the
// login and password given here; then one line for each command line on
// standard input (SynchroClientSession.h) until "quit" or the end of its
// input.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "SynchroClientSession.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cout << "ERR usage: tolm_synchro_client <folder> <host> <port> <login> <password>" << std::endl;
    return 2;
  }
  const int port = std::atoi(argv[3]);
  if (port <= 0 || port > 0xFFFF) {
    std::cout << "ERR bad port " << argv[3] << std::endl;
    return 2;
  }
  std::unique_ptr<SynchroClient::ClientSession> session;
  try {
    session = std::make_unique<SynchroClient::ClientSession>(argv[1], argv[2], std::uint16_t(port));
  } catch (const std::exception& e) {
    std::cout << "ERR " << e.what() << std::endl;
    return 2;
  }
  std::cout << session->login(argv[4], argv[5]) << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "quit") break;
    std::cout << session->run(line) << std::endl;
  }
  session->close();
  return 0;
}
