#include "platform/crypto/bcrypt.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <cstring>

#include "platform/base/fmt.h"
#include "platform/crypto/random.h"

namespace vorlane::crypto {

// The computation is libxcrypt's "$2b$" bcrypt, which is what the Go package computes for every
// minor version; the Go package writes its hashes as "$2a$".

namespace {

constexpr size_t kSaltLen = 22;
constexpr size_t kHashLen = 31;
constexpr size_t kMinHashSize = 59;

// crypt over a "$2b$NN$<salt>" setting; the full "$2b$NN$<salt><hash>" line.
Result<std::string> compute(std::string_view password, const std::string& setting) {
  if (password.find('\0') != std::string_view::npos) {
    return std::unexpected(New("crypto/bcrypt: password holds a NUL byte"));
  }
  std::string pw(password);
  crypt_data data{};
  const char* out = crypt_rn(pw.c_str(), setting.c_str(), &data, sizeof data);
  OPENSSL_cleanse(pw.data(), pw.size());
  std::string line = out != nullptr && out[0] == '$' ? std::string(out) : std::string();
  OPENSSL_cleanse(&data, sizeof data);
  if (line.size() != 7 + kSaltLen + kHashLen) {
    return std::unexpected(New("crypto/bcrypt: hashing failed"));
  }
  return line;
}

std::string costText(int cost) { return Sprintf("%02d", cost); }

}  // namespace

const Error& ErrMismatchedHashAndPassword() {
  static const Error kErr = New("crypto/bcrypt: hashedPassword is not the hash of the given password");
  return kErr;
}

Result<std::string> BcryptHash(std::string_view password, int cost) {
  if (cost < kBcryptMinCost) cost = kBcryptDefaultCost;
  if (cost > kBcryptMaxCost) {
    return std::unexpected(Errorf("crypto/bcrypt: cost %d is outside allowed range (%d,%d)", cost, kBcryptMinCost,
                                  kBcryptMaxCost));
  }
  auto random = RandomBytes(16);
  if (!random) return std::unexpected(random.error());
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), reinterpret_cast<const char*>(random->data()),
                       static_cast<int>(random->size()), setting, sizeof setting) == nullptr) {
    return std::unexpected(New("crypto/bcrypt: cannot make a salt"));
  }
  auto line = compute(password, setting);
  if (!line) return line;
  line->replace(0, 4, "$2a$");
  return line;
}

Error BcryptCompare(std::string_view hash, std::string_view password) {
  if (hash.size() < kMinHashSize) return New("crypto/bcrypt: hashedSecret too short to be a bcrypted password");
  if (hash[0] != '$') return Errorf("crypto/bcrypt: bcrypt hashes must start with '$', but hashedSecret started with '%c'", hash[0]);
  if (hash[1] > '2') return Errorf("crypto/bcrypt: bcrypt algorithm version '%c' requested is newer than current version '2'", hash[1]);
  size_t at = hash[2] != '$' ? 4 : 3;
  // Two decimal digits and a "$".
  std::string_view costPart = hash.substr(at, 2);
  int cost = 0;
  for (char c : costPart) {
    if (c < '0' || c > '9') return New("crypto/bcrypt: hashedSecret holds an invalid cost");
    cost = cost * 10 + (c - '0');
  }
  if (cost < kBcryptMinCost || cost > kBcryptMaxCost) {
    return Errorf("crypto/bcrypt: cost %d is outside allowed range (%d,%d)", cost, kBcryptMinCost, kBcryptMaxCost);
  }
  at += 3;
  if (hash.size() < at + kSaltLen + kHashLen) {
    return New("crypto/bcrypt: hashedSecret too short to be a bcrypted password");
  }
  std::string_view salt = hash.substr(at, kSaltLen);
  std::string_view want = hash.substr(at + kSaltLen, kHashLen);
  auto line = compute(password, "$2b$" + costText(cost) + "$" + std::string(salt));
  if (!line) return line.error();
  std::string_view got = std::string_view(*line).substr(line->size() - kHashLen);
  if (CRYPTO_memcmp(got.data(), want.data(), kHashLen) != 0) return ErrMismatchedHashAndPassword();
  return nullptr;
}

Result<std::string> Htpasswd(std::string_view user, std::string_view password) {
  if (user.find(':') != std::string_view::npos) {
    return std::unexpected(New("invalid username: " + std::string(user)));
  }
  auto hash = BcryptHash(password);
  if (!hash) return std::unexpected(hash.error());
  return std::string(user) + ":" + *hash;
}

}  // namespace vorlane::crypto
