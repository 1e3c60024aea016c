#pragma once

// DSSE envelopes (their pre-authentication encoding) and the in-toto statements they carry.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::sigstore {

inline constexpr std::string_view kInTotoPayloadType = "application/vnd.in-toto+json";
inline constexpr size_t kMaxStatementSubjects = 1024;
inline constexpr size_t kMaxSubjectDigests = 32;

// "DSSEv1 <len(type)> <type> <len(body)> <body>".
Bytes PAE(std::string_view payloadType, std::span<const uint8_t> payload);

struct StatementSubject {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Digest;  // algorithm name to hex, as written
};

struct Statement {
  std::string Type;
  std::string PredicateType;
  std::vector<StatementSubject> Subjects;
};

// Reads an in-toto statement (its type, predicate type and subjects; the predicate is not read).
// Caps: 1024 subjects, 32 digests each.
Result<Statement> ParseStatement(std::span<const uint8_t> payload);

}  // namespace vorlane::sigstore
