#pragma once

// Status codes and their standard texts, as Go's net/http names them.

#include <string>

namespace vorlane::http {

inline constexpr int kStatusOK = 200;
inline constexpr int kStatusMovedPermanently = 301;
inline constexpr int kStatusFound = 302;
inline constexpr int kStatusSeeOther = 303;
inline constexpr int kStatusTemporaryRedirect = 307;
inline constexpr int kStatusPermanentRedirect = 308;

// "Not Found" for 404; "" for a code without a standard text.
std::string StatusText(int code);

}  // namespace vorlane::http
