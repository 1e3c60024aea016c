#include "pkg/validator/recipe.h"

#include <algorithm>

#include "internal/documentview/featurerecipe.h"
#include "internal/documentview/recipe.h"
#include "internal/sourceref/sourceref.h"
#include "pkg/oci/oci.h"
#include "pkg/sourcekind/sourcekind.h"
#include "pkg/sourceresolver/netrc/netrc.h"
#include "pkg/types/entity.h"
#include "pkg/validator/rules.h"
#include "pkg/validator/validator.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::validator {

namespace {

constexpr std::string_view kRecipeKubernetesPrefix = "app.kubernetes.io/";

struct recipeIdentity {
  envelope::Kind kind;
  std::string name;
  std::string version;
};

template <class R>
recipeIdentity recipeIdentityOf(const char* kind, const R& record) {
  return {kind, record.Metadata.Name, record.Metadata.Version};
}

// A rule at a key or at the source field: a CompilerError located at the first objection.
Error recipeFirstKeyedFailure(const std::vector<cf::Objection>& objections, const recipeIdentity& who,
                              const std::string& path, const std::string& rule) {
  return firstLocatedFailure(shapeRuleErrorsFrom(objections, who.kind, who.name, who.version, rule), objections,
                             path);
}

// A rule on the whole document: its first ValidationError as it stands.
Error recipeFirstDocumentFailure(const std::vector<cf::Objection>& objections, const recipeIdentity& who,
                                 const std::string& rule) {
  std::vector<ValidationErrorRef> records = shapeRuleErrorsFrom(objections, who.kind, who.name, who.version, rule);
  return records.empty() ? Error() : records.front()->AsError();
}

Error recipeOnDocument(const cf::DocumentView& view, const std::string& path, const recipeIdentity& who,
                       const documentCheck<cf::DocumentSubject>& check, const std::string& rule) {
  return recipeFirstDocumentFailure(cf::RunOnDocument<cf::DocumentView>(path, view, check), who, rule);
}

Error validateRecipeOutputLabels(const documentview::Recipe& view, const std::string& path,
                                 const recipeIdentity& who) {
  return recipeFirstKeyedFailure(
      cf::RunOnDocumentOutputLabels<cf::DocumentView>(path, "outputLabels", view.RecipeOutputLabelKeys(path), view,
                                                      recipeOutputLabelAvoidsAReservedNamespace()),
      who, path, "output-labels");
}

Error validateRecipeOutputComponentLabels(const documentview::Recipe& view, const std::string& path,
                                          const recipeIdentity& who) {
  std::vector<std::string> keys = view.RecipeOutputComponentLabelKeys(path);
  for (const auto* check : {&recipeOutputLabelAvoidsAReservedNamespace(), &recipePromotedOutputLabelIsNotAlsoLiteral()}) {
    Error err = recipeFirstKeyedFailure(
        cf::RunOnDocumentOutputLabels<cf::DocumentView>(path, "outputComponentLabels", keys, view, *check), who, path,
        "output-component-labels");
    if (err) return err;
  }
  return nullptr;
}

Error validateRecipeSourceEntry(const documentview::Recipe& view, const std::string& path, const recipeIdentity& who) {
  return recipeFirstKeyedFailure(
      cf::RunOnDocumentRecipeSourceField<cf::DocumentView>(path, view, recipeSourceEntryNamesAValue()), who, path, "");
}

// The facts a twin rule reads, for the Recipe or its FeatureRecipe twin.
Flagged<std::string> recipeSourceKind(bool feature, const cf::DocumentView& view, const std::string& path) {
  return feature ? view.FeatureRecipeAuthoredSourceKind(path) : view.RecipeAuthoredSourceKind(path);
}

Flagged<std::string> recipeSourceReference(bool feature, const cf::DocumentView& view, const std::string& path) {
  return feature ? view.FeatureRecipeAuthoredSourceReference(path) : view.RecipeAuthoredSourceReference(path);
}

bool recipeSourceDeclared(bool feature, const cf::DocumentView& view, const std::string& path) {
  return feature ? view.FeatureRecipeSourceDeclared(path) : view.RecipeSourceDeclared(path);
}

}  // namespace

std::vector<cf::Objection> reservedNamespaceObjections(const cf::DocumentOutputLabelSubject& subject,
                                                       const Error& sentinel) {
  const std::string& key = subject.OutputLabelKey();
  const std::string domain = std::string(types::kLabelDomain) + "/";
  if (!key.starts_with(domain) && !key.starts_with(kRecipeKubernetesPrefix)) return {};
  return {subject.RaiseWithAdvice(
      sentinel, Sprintf("key %q in %s uses a reserved namespace (%q and %q are reserved for platform provenance)", key,
                        subject.OutputLabelBlock(), domain, kRecipeKubernetesPrefix))};
}

std::vector<cf::Objection> promotedLabelObjections(const cf::DocumentView& view,
                                                   const cf::DocumentOutputLabelSubject& subject, const Error& sentinel) {
  if (subject.OutputLabelBlock() != "outputComponentLabels") return {};
  std::vector<std::string> literal = view.RecipeOutputLabelKeys(subject.SourceFile());
  if (std::find(literal.begin(), literal.end(), subject.OutputLabelKey()) == literal.end()) return {};
  return {subject.RaiseWithAdvice(
      sentinel, Sprintf("key %q is promoted through %s and also declared literally in %s; keep whichever source the "
                        "label should come from and drop the other",
                        subject.OutputLabelKey(), "outputComponentLabels", "outputLabels"))};
}

std::vector<cf::Objection> sourceEntryObjections(const cf::DocumentView& view,
                                                 const cf::DocumentRecipeSourceFieldSubject& subject,
                                                 const Error& sentinel) {
  const std::string& path = subject.SourceFile();
  if (!view.RecipeSourceEntryWritten(path) || view.RecipeSourceDeclared(path)) return {};
  return {subject.RaiseWithAdvice(
      sentinel, "omit the source field for sourceless mode, or name a non-empty path or URI for sourced mode")};
}

std::vector<cf::Objection> valuesMappingObjections(bool featureRecipe, const cf::DocumentView& view,
                                                   const cf::DocumentSubject& subject, const Error& sentinel) {
  const std::string& path = subject.SourceFile();
  bool mapping = featureRecipe ? view.FeatureRecipeValuesMappingDeclared(path) : view.RecipeValuesMappingDeclared(path);
  if (!mapping || recipeSourceDeclared(featureRecipe, view, path)) return {};
  return {subject.RaiseWithAdvice(
      sentinel,
      "declare a source: pointer alongside valuesMapping (or remove the valuesMapping if no overlay is intended)")};
}

std::vector<cf::Objection> inputKindObjections(const cf::DocumentView& view, const cf::DocumentSubject& subject,
                                               const Error& sentinel) {
  const std::string& path = subject.SourceFile();
  if (view.RecipeSourceDeclared(path) || view.RecipeWorkloadDeclared(path) || view.RecipeArtifactsDeclared(path)) {
    return {};
  }
  return {subject.RaiseWithAdvice(sentinel, "declare one of: source (with valuesMapping), workload, artifacts")};
}

std::string sourceKindAdvice(const std::string& kind) {
  return Sprintf("the source names kind %q; name a kind a source adapter serves (%s), or write the source as a single "
                 "URI whose shape names its kind",
                 kind, strings::Join(sourcekind::ServedKinds(), ", "));
}

std::vector<cf::Objection> sourceKindObjections(bool featureRecipe, const cf::DocumentView& view,
                                                const cf::DocumentSubject& subject, const Error& sentinel) {
  auto [kind, written] = recipeSourceKind(featureRecipe, view, subject.SourceFile());
  if (!written) return {};
  bool served = featureRecipe ? view.FeatureRecipeSourceKindServed(kind) : view.RecipeSourceKindServed(kind);
  if (served) return {};
  return {subject.RaiseWithAdvice(sentinel, sourceKindAdvice(kind))};
}

std::string sourceURLCredentialAdvice(const std::string& host, const std::string& url, bool mapping) {
  const char* field = mapping ? "spec.source.url" : "spec.source";
  if (std::optional<std::string> netrcHost = sourceresolver::netrc::HostFor(url)) {
    return Sprintf("%s names a user or password for host %s; remove it from the URL and write the credential in the "
                   "netrc file instead, as an entry \"machine %s login <user> password <secret>\" (the file NETRC "
                   "names, else .netrc in your home directory, or _netrc in %%USERPROFILE%% on Windows)",
                   field, *netrcHost, *netrcHost);
  }
  return Sprintf("%s names a password for host %s; remove it from the URL, which is written into the lockfile and "
                 "the cache as authored",
                 field, host);
}

std::vector<cf::Objection> sourceURLObjections(bool featureRecipe, const cf::DocumentView& view,
                                               const cf::DocumentSubject& subject, const Error& sentinel) {
  auto [url, mapping] = recipeSourceReference(featureRecipe, view, subject.SourceFile());
  auto [host, carries] = sourceresolver::netrc::URLCredential(url);
  if (!carries) return {};
  return {subject.RaiseWithAdvice(sentinel, sourceURLCredentialAdvice(host, url, mapping))};
}

std::vector<std::string> ociModuleSourceFaults(
    const std::string& url, bool takesModuleSubdir,
    const std::function<std::pair<std::string, bool>(const std::string&)>& field) {
  std::vector<std::string> faults;
  if (!sourceresolver::netrc::URLCredential(url).second) {
    if (Error refusal = oci::RepositoryOnly(url)) {
      faults.push_back(Sprintf(
          "the source's url %s; write url: oci://<registry>/<repository> and put the tag or digest under version:",
          refusal.Text()));
    }
  }
  auto [version, versioned] = field("version");
  if (versioned && !version.empty()) {
    if (version.find("{{") == std::string::npos) {
      if (Error refusal = oci::TagOrDigest(version)) {
        faults.push_back(Sprintf("the source writes version: %q, which %s; write version: <tag or sha256 manifest "
                                 "digest>",
                                 version, refusal.Text()));
      }
    }
  } else {
    faults.push_back("the source writes no version; write version: <tag or sha256 manifest digest>");
  }
  if (field("chart").second) faults.push_back("the source writes chart:, which an OCI module has no use for; remove chart:");
  if (field("ref").second) {
    faults.push_back("the source writes ref:, which an OCI module has no use for; remove ref: and name the artifact "
                     "with version:");
  }
  if (field("module_subdir").second && !takesModuleSubdir) {
    faults.push_back("the source writes module_subdir:, which this kind does not take; remove module_subdir:");
  }
  return faults;
}

std::vector<cf::Objection> ociModuleSourceObjections(bool featureRecipe, const cf::DocumentView& view,
                                                     const cf::DocumentSubject& subject, const Error& sentinel) {
  const std::string& path = subject.SourceFile();
  auto [kind, written] = recipeSourceKind(featureRecipe, view, path);
  if (!written) return {};
  auto [takesSubdir, ociModule] =
      featureRecipe ? view.FeatureRecipeSourceKindOciModule(kind) : view.RecipeSourceKindOciModule(kind);
  if (!ociModule) return {};
  auto [url, mapping] = recipeSourceReference(featureRecipe, view, path);
  if (!mapping || sourceref::IsLocalURL(url)) return {};
  auto field = [&](const std::string& name) {
    return featureRecipe ? view.FeatureRecipeAuthoredSourceField(path, name) : view.RecipeAuthoredSourceField(path, name);
  };
  std::vector<cf::Objection> out;
  for (const std::string& fault : ociModuleSourceFaults(url, takesSubdir, field)) {
    out.push_back(subject.RaiseWithAdvice(sentinel, fault));
  }
  return out;
}

Error ValidateRecipe(const types::Recipe* recipe, const std::string& path) {
  if (recipe == nullptr) return nullptr;
  const documentview::Recipe view = documentview::NewRecipe(path, *recipe);
  const recipeIdentity who = recipeIdentityOf("Recipe", *recipe);
  if (Error err = validateRecipeOutputLabels(view, path, who)) return err;
  if (Error err = validateRecipeOutputComponentLabels(view, path, who)) return err;
  if (Error err = validateRecipeSourceEntry(view, path, who)) return err;
  if (Error err = recipeOnDocument(view, path, who, recipeValuesMappingHasASource(), "values-mapping")) return err;
  if (Error err = recipeOnDocument(view, path, who, recipeDeclaresAnInputKind(), "input-kinds")) return err;
  if (Error err = recipeOnDocument(view, path, who, recipeSourceKindHasAnAdapter(), "source-kind")) return err;
  if (Error err = recipeOnDocument(view, path, who, recipeSourceURLCarriesNoCredential(), "source-url")) return err;
  return recipeOnDocument(view, path, who, recipeOCIModuleSourceNamesOneArtifact(), "oci-module-source");
}

Error ValidateFeatureRecipe(const types::FeatureRecipe* featureRecipe, const std::string& path) {
  if (featureRecipe == nullptr) return nullptr;
  const documentview::FeatureRecipe view = documentview::NewFeatureRecipe(path, *featureRecipe);
  const recipeIdentity who = recipeIdentityOf("FeatureRecipe", *featureRecipe);
  if (Error err = recipeOnDocument(view, path, who, featureRecipeValuesMappingHasASource(), "values-mapping")) {
    return err;
  }
  if (Error err = recipeOnDocument(view, path, who, featureRecipeSourceKindHasAnAdapter(), "source-kind")) return err;
  if (Error err = recipeOnDocument(view, path, who, featureRecipeSourceURLCarriesNoCredential(), "source-url")) {
    return err;
  }
  return recipeOnDocument(view, path, who, featureRecipeOCIModuleSourceNamesOneArtifact(), "oci-module-source");
}

}  // namespace vorlane::validator
