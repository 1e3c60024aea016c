// Provenance, the locator rule and the raise operations every subject shares.

#include "internal/compiler/constraint/constraint_internal.h"
#include "platform/base/strings.h"

namespace vorlane::compiler::constraint {

std::string authoredLocator(const std::vector<std::string>& segments) {
  std::string out;
  for (const std::string& segment : segments) {
    if (segment.empty()) continue;
    // A key holding a dot cannot be written in a dotted locator; name the place above it.
    if (segment.find('.') != std::string::npos) break;
    out += '.';
    out += segment;
  }
  return out;
}

provenance::provenance(std::string file, std::vector<std::string> segments, std::string document)
    : file_(std::move(file)),
      segments_(std::move(segments)),
      locator_(authoredLocator(segments_)),
      document_(std::move(document)) {}

provenance newProvenance(std::string file, std::vector<std::string> segments) {
  return provenance(std::move(file), std::move(segments), std::string());
}

provenance newProvenanceIn(std::string document, std::string file, std::vector<std::string> segments) {
  return provenance(std::move(file), std::move(segments), std::move(document));
}

namespace {

std::vector<DetailValue> uncaptioned(const std::vector<std::string>& values) {
  std::vector<DetailValue> details;
  details.reserve(values.size());
  for (const std::string& v : values) details.push_back(Captioned(std::string(), v));
  return details;
}

}  // namespace

Objection provenance::Raise(const Error& sentinel, const std::vector<std::string>& values) const {
  return Objection(sentinel, file_, locator_, uncaptioned(values), document_, std::string());
}

Objection provenance::RaiseWith(const Error& sentinel, const std::vector<DetailValue>& details) const {
  return Objection(sentinel, file_, locator_, std::vector<DetailValue>(details.begin(), details.end()), document_,
                   std::string());
}

Objection provenance::RaiseWithAdvice(const Error& sentinel, std::string_view advice,
                                      const std::vector<DetailValue>& details) const {
  return Objection(sentinel, file_, locator_, std::vector<DetailValue>(details.begin(), details.end()), document_,
                   std::string(advice));
}

Objection provenance::RaiseAt(const Error& sentinel, std::string_view subPath,
                              const std::vector<std::string>& values) const {
  return RaiseAtWith(sentinel, subPath, uncaptioned(values));
}

Objection provenance::RaiseAtWith(const Error& sentinel, std::string_view subPath,
                                  const std::vector<DetailValue>& details) const {
  std::vector<DetailValue> all;
  all.reserve(details.size() + 1);
  all.push_back(Captioned(std::string(), std::string(subPath)));
  all.insert(all.end(), details.begin(), details.end());
  // A whole-document subject stays at its file: a sub-path never makes up a place of its own.
  std::string locator;
  if (!locator_.empty()) {
    std::vector<std::string> extended = segments_;
    for (std::string& part : strings::Split(subPath, ".")) extended.push_back(std::move(part));
    locator = authoredLocator(extended);
  }
  return Objection(sentinel, file_, std::move(locator), std::move(all), document_, std::string());
}

}  // namespace vorlane::compiler::constraint
