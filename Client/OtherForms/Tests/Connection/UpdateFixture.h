// A program folder of its own, a release key pair made for the test, and a
// server reply to request 11 built byte by byte, read through a channel
// that fails where the reply ends.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ClientUpdate.h"
#include "_exceptions.h"

namespace ConnectionTest {

// The server's side of the connection from memory: what the client writes is collected in
// `written`, and its reads are served from `reply` in order.
class ReplyChannel final : public ClientUpdate::Channel {
public:
  void write(const void* data, std::uint32_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    written.insert(written.end(), p, p + n);
  }
  void read(void* data, std::uint32_t n) override {
    // `at` moves only after this check and so stays within the size, which keeps the unsigned
    // subtraction from wrapping. With 5 bytes and `at` at 3, a read of 4 finds 2 left and throws
    // without moving `at`.
    if (reply.size() - at < n) throw Vexil::Exceptions::ExceptionBase("Disconnected");
    std::copy(reply.begin() + at, reply.begin() + at + n, static_cast<std::uint8_t*>(data));
    at += n;
  }
  std::vector<std::uint8_t> written;
  std::vector<std::uint8_t> reply;
  std::size_t at = 0;
};

struct SentFile {
  std::string name;
  std::string content;
};

// Two key pairs are made per test. download() is given the public half of `key`; a set signed with
// `other` is thus signed by a key the client was not given. TearDown deletes the folder and frees
// both.
class UpdateFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // A writable array, because mkdtemp() replaces the X characters in place with the name it
    // created.
    char pattern[] = "/tmp/conn-update-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folders.programFolder = pattern;
    key = makeKey();
    other = makeKey();
  }
  void TearDown() override {
    std::filesystem::remove_all(folders.programFolder);
    EVP_PKEY_free(key);
    EVP_PKEY_free(other);
  }

  // The caller owns the key and has to free it with EVP_PKEY_free().
  static EVP_PKEY* makeKey() {
    EVP_PKEY* k = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &k);
    EVP_PKEY_CTX_free(ctx);
    return k;
  }
  // The raw public key of Ed25519 is 32 bytes long.
  static std::vector<std::uint8_t> publicOf(EVP_PKEY* k) {
    std::vector<std::uint8_t> out(32);
    std::size_t length = out.size();
    EVP_PKEY_get_raw_public_key(k, out.data(), &length);
    return out;
  }
  static std::string sign(EVP_PKEY* k, const std::string& text) {
    unsigned char sig[64];
    std::size_t length = sizeof sig;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // No digest is named: Ed25519 does its own hashing, and OpenSSL wants null here and the whole
    // text in one call.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, k);
    EVP_DigestSign(ctx, sig, &length, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    EVP_MD_CTX_free(ctx);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // High half first, so the byte 0xA3 becomes "a3" and the 64 bytes become 128 digits.
    for (std::size_t i = 0; i < length; ++i) (out += digits[sig[i] >> 4]) += digits[sig[i] & 15];
    return out;
  }
  static std::string sha256(const std::string& data) {
    unsigned char md[32];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : md) (out += digits[c >> 4]) += digits[c & 15];
    return out;
  }
  // The files with a manifest for `build` signed by `signer` (null: none).
  static std::vector<SentFile> signedSet(std::vector<SentFile> files, EVP_PKEY* signer,
                                         std::uint32_t build = ClientUpdate::kBuild + 1) {
    // Without a signer the set goes out as it is, with no manifest at all.
    if (!signer) return files;
    std::string manifest = "build " + std::to_string(build) + "\n";
    for (const SentFile& f : files)
      manifest += sha256(f.content) + " " + std::to_string(f.content.size()) + " " + f.name + "\n";
    // sign() runs before the line is appended, so the signature covers the build line and the file
    // lines but not itself. Any change to the text above needs a new signature.
    manifest += "signature " + sign(signer, manifest) + "\n";
    files.push_back({ClientUpdate::kManifestName, manifest});
    return files;
  }

  // Lowest byte first: 258 becomes 02 01 00 00.
  static void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  }
  // The layout is a 1, the number of files, then per file the name length, name, content length
  // and content. One file "a" holding "bc" takes 1 + 4 + 4 + 1 + 4 + 2 = 16 bytes.
  static ReplyChannel reply(const std::vector<SentFile>& files) {
    ReplyChannel c;
    c.reply.push_back(1);
    put32(c.reply, std::uint32_t(files.size()));
    for (const SentFile& f : files) {
      put32(c.reply, std::uint32_t(f.name.size()));
      c.reply.insert(c.reply.end(), f.name.begin(), f.name.end());
      put32(c.reply, std::uint32_t(f.content.size()));
      c.reply.insert(c.reply.end(), f.content.begin(), f.content.end());
    }
    return c;
  }

  ClientUpdate::Outcome download(ReplyChannel& channel) {
    ClientUpdate::Progress progress;
    progress.piece = [this](std::uint32_t k) { pieces.push_back(k); };
    return ClientUpdate::download(channel, folders, progress, publicOf(key));
  }
  // A file that is not there also gives an empty string; updateFolderEntries() tells the two
  // apart.
  std::string updated(const std::string& name) const {
    std::ifstream in(folders.updateFolder() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> updateFolderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folders.updateFolder()))
      names.push_back(e.path().filename().string());
    // The directory is read in no fixed order, so the names are sorted before tests compare them.
    std::sort(names.begin(), names.end());
    return names;
  }

  ClientUpdate::Folders folders;
  EVP_PKEY* key = nullptr;
  EVP_PKEY* other = nullptr;
  std::vector<std::uint32_t> pieces;
};

}  // namespace ConnectionTest
