/*
 * Turns a password into one self-describing text and checks a given password against a stored one.
 * hash draws a salt, derives the key and writes the iteration count, salt and key into the text;
 * verify reads them back through parse and derives again with the stored count and salt, so texts
 * made with different counts keep verifying. A text without the prefix goes to sameText instead.
 */
#include "DbPassword.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

#include "_exceptions.h"

namespace PasswordHash {

namespace {

// sizeof counts the closing zero, so the code uses sizeof kPrefix - 1, which is 15 characters.
const char kPrefix[] = "$pbkdf2-sha256$";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// Bounds a stored count: a hostile or broken text must not stall a log-in.
constexpr std::uint32_t kMaxIterations = 10000000;

std::string toHex(const unsigned char* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// Reads two digits per byte, so "0f" gives 15, and takes upper case too. An empty text succeeds
// with no bytes; callers that need some must check.
bool fromHex(const std::string& text, std::vector<unsigned char>& bytes) {
  if (text.size() % 2) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    // from_chars stops quietly at the first bad character, so "1g" would pass as 1 without the
    // test of the end pointer.
    if (r.ec != std::errc() || r.ptr != text.data() + i + 2) return false;
    bytes.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

bool derive(const std::string& plain, const unsigned char* salt, std::size_t saltLength, std::uint32_t iterations,
            unsigned char* out, std::size_t outLength) {
  return PKCS5_PBKDF2_HMAC(plain.data(), static_cast<int>(plain.size()), salt, static_cast<int>(saltLength),
                           static_cast<int>(iterations), EVP_sha256(), static_cast<int>(outLength), out) == 1;
}

struct Parsed {
  std::uint32_t iterations = 0;
  std::vector<unsigned char> salt;
  std::vector<unsigned char> hash;
};

bool parse(const std::string& stored, Parsed& p) {
  if (stored.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return false;
  const std::size_t a = sizeof kPrefix - 1;
  const std::size_t b = stored.find('$', a);
  if (b == std::string::npos) return false;
  const std::size_t c = stored.find('$', b + 1);
  if (c == std::string::npos) return false;
  const auto r = std::from_chars(stored.data() + a, stored.data() + b, p.iterations);
  if (r.ec != std::errc() || r.ptr != stored.data() + b) return false;
  if (p.iterations == 0 || p.iterations > kMaxIterations) return false;
  // verify compares kHashBytes bytes of this vector, so a shorter or longer hash must be refused
  // here. A further '$' in the text fails as a bad hex digit.
  return fromHex(stored.substr(b + 1, c - b - 1), p.salt) && !p.salt.empty() &&
         fromHex(stored.substr(c + 1), p.hash) && p.hash.size() == kHashBytes;
}

}  // namespace

// The count is not checked here, but parse accepts only 1 to kMaxIterations, so a text made
// outside that range would not verify.
std::string hash(const std::string& plain, std::uint32_t iterations) {
  unsigned char salt[kSaltBytes];
  unsigned char out[kHashBytes];
  if (RAND_bytes(salt, sizeof salt) != 1) throw Vexil::Exceptions::ExceptionBase("Could not create a password salt");
  if (!derive(plain, salt, sizeof salt, iterations, out, sizeof out))
    throw Vexil::Exceptions::ExceptionBase("Could not hash the password");
  std::string text = kPrefix;
  text += std::to_string(iterations);
  text += '$';
  text += toHex(salt, sizeof salt);
  text += '$';
  text += toHex(out, sizeof out);
  OPENSSL_cleanse(out, sizeof out);
  return text;
}

bool isHash(const std::string& stored) { return stored.compare(0, sizeof kPrefix - 1, kPrefix) == 0; }

bool sameText(const std::string& stored, const std::string& given) {
  unsigned char a[EVP_MAX_MD_SIZE];
  unsigned char b[EVP_MAX_MD_SIZE];
  unsigned int aLength = 0;
  unsigned int bLength = 0;
  if (EVP_Digest(stored.data(), stored.size(), a, &aLength, EVP_sha256(), nullptr) != 1 ||
      EVP_Digest(given.data(), given.size(), b, &bLength, EVP_sha256(), nullptr) != 1 || aLength != bLength)
    return false;
  const bool same = CRYPTO_memcmp(a, b, aLength) == 0;
  OPENSSL_cleanse(a, sizeof a);
  OPENSSL_cleanse(b, sizeof b);
  return same;
}

bool verify(const std::string& stored, const std::string& given) {
  if (!isHash(stored)) return sameText(stored, given);
  Parsed p;
  // A text with the prefix that does not parse fails outright and never falls back to the plain
  // comparison, so the stored text itself does not work as the password.
  if (!parse(stored, p)) return false;
  unsigned char out[kHashBytes];
  if (!derive(given, p.salt.data(), p.salt.size(), p.iterations, out, sizeof out)) return false;
  const bool same = CRYPTO_memcmp(out, p.hash.data(), kHashBytes) == 0;
  OPENSSL_cleanse(out, sizeof out);
  return same;
}

}  // namespace PasswordHash
