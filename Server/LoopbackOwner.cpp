/*
 * Decides when a loopback peer may do without a password. Log-ins and web sessions share one rule,
 * and a presented text that matches the secret is replaced by an empty password.
 */
#include "LoopbackOwner.h"

#include "DbPassword.h"

namespace TolmServer {

LoopbackOwner::LoopbackOwner(std::string secret, bool allowEmptyPasswordFromLoopback)
    : fSecret(secret.size() >= kMinSecretLength ? std::move(secret) : std::string()),
      fAllowEmpty(allowEmptyPasswordFromLoopback) {}

bool LoopbackOwner::proves(bool peerIsLoopback, const std::string& presented) const {
  // Without a secret nobody is proven, whatever is presented.
  return peerIsLoopback && hasSecret() && PasswordHash::sameText(fSecret, presented);
}

LoopbackOwner::Credential LoopbackOwner::credential(bool peerIsLoopback, const std::string& presented,
                                                    bool ownerProven) const {
  Credential c;
  // The password stays empty here, so the secret itself never reaches the account check.
  if (proves(peerIsLoopback, presented)) {
    c.emptyPasswordAllowed = true;
    return c;
  }
  c.password = presented;
  c.emptyPasswordAllowed = trusts(peerIsLoopback, ownerProven);
  return c;
}

bool LoopbackOwner::admitsWebSession(bool peerIsLoopback, bool ownerProven) const {
  return trusts(peerIsLoopback, ownerProven);
}

bool LoopbackOwner::trusts(bool peerIsLoopback, bool ownerProven) const {
  return peerIsLoopback && (ownerProven || fAllowEmpty);
}

}  // namespace TolmServer
