// Password hashes as the password text of an account holds them:
// "$pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and hash in lower-case
// hex), salted PBKDF2 with SHA-256. Any other text is a legacy plain
// password. Nothing here logs or traces a password.
#pragma once

#include <cstdint>
#include <string>

namespace PasswordHash {

constexpr std::uint32_t kDefaultIterations = 100000;

// A fresh salt each time; throws Vexil::Exceptions::ExceptionBase when the
// random source or the hash fails.
std::string hash(const std::string& plain, std::uint32_t iterations = kDefaultIterations);
// True for a text in the hash form (whatever its numbers).
bool isHash(const std::string& stored);
// Hash texts are verified in constant time; a malformed hash text never
// matches; a legacy plain text matches only the same bytes, also compared
// in constant time.
bool verify(const std::string& stored, const std::string& given);
// True for the same bytes. The time taken tells neither where the texts
// differ nor how long the stored one is: both are digested first.
bool sameText(const std::string& stored, const std::string& given);

}  // namespace PasswordHash
