#pragma once

// Header fields: keys matched without regard to letter case (kept in Go's canonical form,
// "Content-Type"), each with one or more values in the order they came.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::http {

// "content-type" -> "Content-Type"; a key with a space or a byte no token may hold is kept as is.
std::string CanonicalHeaderKey(std::string_view key);

class Header {
 public:
  void Add(std::string_view key, std::string value);
  void Set(std::string_view key, std::string value);
  // The first value, or "".
  std::string Get(std::string_view key) const;
  const std::vector<std::string>* Values(std::string_view key) const;
  bool Has(std::string_view key) const;
  void Del(std::string_view key);
  bool empty() const { return m_.empty(); }
  // Keys in sorted order with their values.
  const std::map<std::string, std::vector<std::string>, std::less<>>& All() const { return m_; }

  friend bool operator==(const Header&, const Header&) = default;

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> m_;
};

}  // namespace vorlane::http
