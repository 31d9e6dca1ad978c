// Who may log in with an empty password, or open a web session, from this
// machine. A loopback address is not an identity: every account of the
// machine and anything relayed through it (a forwarded port, a local proxy)
// shares it. The owner of a client's private server proves who it is with
// the secret the client wrote into the server's settings file (mode 0600,
// in a 0700 folder) at this start; a server started by hand has no secret
// and trusts this machine only when "Allow Empty Password From Loopback" is
// on. A peer on another machine never logs in with an empty password.
#pragma once

#include <cstddef>
#include <string>

namespace TolmServer {

class LoopbackOwner {
public:
  // A secret shorter than this is no secret: it is ignored (and logged).
  static constexpr std::size_t kMinSecretLength = 32;

  // Trusts nobody.
  LoopbackOwner() = default;
  LoopbackOwner(std::string secret, bool allowEmptyPasswordFromLoopback);

  bool hasSecret() const { return !fSecret.empty(); }
  bool allowsEmptyPasswordFromLoopback() const { return fAllowEmpty; }

  // True when a peer on this machine presents the owner's secret
  // (compared in constant time).
  bool proves(bool peerIsLoopback, const std::string& presented) const;

  // What a log-in checks the account's password with. The owner's secret
  // stands for the empty password; an empty password is good only for the
  // owner, or from this machine when the setting is on.
  struct Credential {
    std::string password;
    bool emptyPasswordAllowed = false;
  };
  Credential credential(bool peerIsLoopback, const std::string& presented, bool ownerProven = false) const;

  // A web session carries no credentials: the same rule as an empty password.
  bool admitsWebSession(bool peerIsLoopback, bool ownerProven) const;

private:
  // A peer that needs no password: the proven owner, or this machine when
  // the setting says so.
  bool trusts(bool peerIsLoopback, bool ownerProven) const;

  std::string fSecret;
  bool fAllowEmpty = false;
};

}  // namespace TolmServer
