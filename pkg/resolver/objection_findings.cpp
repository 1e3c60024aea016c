#include "pkg/resolver/objection_findings.h"

namespace vorlane::resolver {

using compiler::constraint::Objection;

std::vector<ResolverErrorRef> findings(const std::vector<Objection>& objections, const LocatingFunction& locate) {
  std::vector<ResolverErrorRef> out;
  out.reserve(objections.size());
  for (const Objection& objection : objections) {
    auto finding = std::make_shared<ResolverError>();
    std::tie(finding->Entity, finding->Field) = locate(objection);
    if (!finding->Field.empty()) finding->File = objection.SourceFile();
    std::vector<std::string> rendered = objection.RenderedDetail();
    for (size_t i = 0; i < rendered.size(); ++i) {
      if (i > 0) finding->Message += ", ";
      finding->Message += rendered[i];
    }
    finding->Advice = objection.Advice();
    finding->Err = objection.Sentinel();
    out.push_back(std::move(finding));
  }
  return out;
}

std::vector<ResolverErrorRef> FindingsFromObjections(const std::vector<Objection>& objections,
                                                     const std::string& entity) {
  return findings(objections, [&entity](const Objection& o) { return std::pair(entity, o.Locator()); });
}

std::vector<ResolverErrorRef> FindingsAtTheirOwnDocument(const std::vector<Objection>& objections,
                                                         const std::string& kind, const std::string& fallback) {
  return findings(objections, [&](const Objection& o) {
    return std::pair(DocumentEntity(kind, o.SourceFile(), fallback), o.Locator());
  });
}

std::vector<ResolverErrorRef> findingsAtTheirAuthoringDocument(const std::vector<Objection>& objections,
                                                               const std::string& releaseLabel,
                                                               const std::string& aggregateLabel) {
  return findings(objections, [&](const Objection& o) {
    return std::pair(o.AuthoringDocument() == "release" ? releaseLabel : aggregateLabel, o.Locator());
  });
}

std::vector<ResolverErrorRef> findingsWithNoSubject(const std::vector<Objection>& objections) {
  return findings(objections, [](const Objection&) { return std::pair(std::string(), std::string()); });
}

std::string DocumentEntity(const std::string& kind, const std::string& file, const std::string& fallback) {
  if (file.empty()) return fallback;
  return kind + " " + file;
}

}  // namespace vorlane::resolver
