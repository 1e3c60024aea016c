#pragma once

// bcrypt password hashes as golang.org/x/crypto/bcrypt writes and checks them ("$2a$", a two-digit
// cost, 22 characters of salt, 31 of hash), and the htpasswd line of the template library.

#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::crypto {

inline constexpr int kBcryptMinCost = 4;
inline constexpr int kBcryptMaxCost = 31;
inline constexpr int kBcryptDefaultCost = 10;

// A hash with a fresh random salt. A cost below the minimum means the default; one above the
// maximum fails. Only the first 72 bytes of the password count, as in bcrypt itself.
Result<std::string> BcryptHash(std::string_view password, int cost = kBcryptDefaultCost);
// Empty when hash is the bcrypt hash of password; otherwise the reference's errors (mismatch,
// too short, bad prefix, version too new, bad cost).
Error BcryptCompare(std::string_view hash, std::string_view password);
// The mismatch condition of BcryptCompare.
const Error& ErrMismatchedHashAndPassword();

// "<user>:<bcrypt hash of password>"; a user name holding ":" fails with "invalid username: <user>".
Result<std::string> Htpasswd(std::string_view user, std::string_view password);

}  // namespace vorlane::crypto
