// The retired short codes. A retired number is never handed to another condition, so a short code
// quoted from an old report never leads somewhere else; each note is published beside the code.

#include <array>

#include "pkg/errors/errors_internal.h"
#include "platform/base/strconv.h"

namespace vorlane::errors {

namespace {

constexpr std::array kRetired = std::to_array<retirement>({
    {"E0002",
     "It named a catalog lookup that fails while the graph's static contracts are checked — a fault in the compiler rather than in an authored document — and the condition raised when a build resolves a component type the catalog it reads then holds no entry for reports that state now, and its code is `E0154`."},
    {"E0134",
     "It named a publishable entity whose directory was not named after the version the entity declares; a publication does not judge a directory's name, and the condition raised when an entity shares its directory with another entity where its kind has a directory of its own is `E0303`."},
    {"E0157",
     "It named an Aggregate key — a component, feature, subsystem or nested-module instance name — that did not match the authored-name pattern. Every one of those key surfaces is constrained to that same spelling by the Aggregate schema, which refuses the document while validating its envelope and reports the offending key with a line and column; that condition's code is `E0215`."},
    {"E0159",
     "It named a target reference whose dot-separated segments did not all match the instance-name pattern, and no build reported it before the condition was withdrawn."},
    {"E0166",
     "It named the file a Release's `parameters: { $import: … }` points at when that file could not be read or its bytes did not parse; a file that yields no document is one condition wherever the path was written, and its code is `E0175`."},
    {"E0203",
     "It named a FeatureRecipe on the `eval` capability that declared a source, a values overlay, a workload or artifacts; that capability was withdrawn, and nothing reports this state now."},
    {"E0206",
     "It named a Recipe on the `eval` capability that declared a source, a workload, artifacts or a values overlay; that capability was withdrawn, and a Recipe declaring none of those is refused on every capability under `E0210`."},
    {"E0217",
     "It named a schema-validation failure that could not be reported against a particular field, and no build reported it before the condition was withdrawn."},
    {"E0219",
     "It named a cyclic `extends` chain, reported by a chain walk separate from the schema merge's combining step; a single chain walk reports every cyclic chain, and its code is `E0202`."},
    {"E0230",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0231",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0232",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0233",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0234",
     "It named a Recipe source that is an empty string, reported while rendering through the compose provider; one condition covering every provider reports that now, and its code is `E0251`."},
    {"E0235",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0236",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0237",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0238",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0239",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0240",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0241",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0242",
     "It named a Recipe source that is an empty string, reported while rendering through the Helm provider; one condition covering every provider reports that now, and its code is `E0251`."},
    {"E0243",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0244",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0245",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0249",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0258",
     "The condition this number named was withdrawn, and no build reports it."},
    {"E0322",
     "It named a value a Feature attached to a boundary computed for a component's environment under a key another attachment had already delivered. A Feature attached to a boundary delivers into a component only through its FeatureRecipe's injectMapping, and a mapping writing a key another attachment delivered is reported under `E0318`."},
});

}  // namespace

std::span<const retirement> retiredShortCodes() { return kRetired; }

retiredIndexMap indexRetirements(std::span<const retirement> rows) {
  retiredIndexMap index;
  for (const retirement& row : rows) {
    std::string quoted = strconv::Quote(row.shortCode);
    if (!wellFormedShortCode(row.shortCode)) {
      Fatal("errors: the retirement record declares the malformed short code " + quoted +
            "; a short code is the letter E followed by exactly four decimal digits, and a value of another "
            "shape matches no registration, so the number it was meant to keep retired is free again");
    }
    if (trimSpace(row.note).empty()) {
      Fatal("errors: the retirement record declares the short code " + quoted +
            " with no note; the note is published beside the code a reader quotes, so an empty one publishes a "
            "retired number and tells that reader nothing");
    }
    if (row.note.find_first_of("\r\n") != std::string_view::npos) {
      Fatal("errors: the retirement record's note for short code " + quoted +
            " spans more than one line, which ends the list item it publishes into and spills the rest onto "
            "the page as prose; write the note as a single sentence");
    }
    if (index.contains(row.shortCode)) {
      Fatal("errors: the retirement record declares the short code " + quoted +
            " twice, so a lookup keyed on it has two answers and takes whichever was written second");
    }
    index.emplace(std::string(row.shortCode), std::string(row.note));
  }
  return index;
}

}  // namespace vorlane::errors
