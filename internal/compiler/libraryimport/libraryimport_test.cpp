#include "internal/compiler/libraryimport/libraryimport.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"
#include "pkg/refcycle/refcycle.h"

namespace vorlane::compiler::libraryimport {
namespace libraryimport_test {

MappingLibraries mappings() {
  MappingLibraries libs;
  types::MappingLibrary a;
  a.Spec.Mappings.Set("plain", types::MappingEntry{"replicas: {{ .values.n }}\n"});
  a.Spec.Mappings.Set("toB", types::MappingEntry{"  $import: B#/mappings/back\nignored: line\n"});
  a.Spec.Mappings.Set("chained", types::MappingEntry{"$import: B#/mappings/leaf"});
  libs.emplace("A", a);
  types::MappingLibrary b;
  b.Spec.Mappings.Set("back", types::MappingEntry{"$import: A#/mappings/toB"});
  b.Spec.Mappings.Set("leaf", types::MappingEntry{"leaf: true"});
  libs.emplace("B", b);
  return libs;
}

ArtifactLibraries artifacts() {
  ArtifactLibraries libs;
  types::ArtifactLibrary l;
  types::ArtifactLibraryEntry ok;
  ok.Files.Set("b.yaml", "b: 1");
  ok.Files.Set("a.yaml", "$import:");
  l.Spec.Artifacts.Set("ok", ok);
  types::ArtifactLibraryEntry nested;
  nested.Files.Set("one.yaml", "x: 1");
  nested.Files.Set("two.yaml", "\n $import: Other#/artifacts/x");
  l.Spec.Artifacts.Set("nested", nested);
  libs.emplace("Files", l);
  return libs;
}

TEST(LibraryImport, SplitRefAndFieldRoot) {
  struct {
    std::string ref, lib, entry;
    bool ok;
  } splits[] = {
      {"Lib#/mappings/e", "Lib", "e", true},
      {"Lib:1.2.3#/mappings/e", "Lib", "e", true},
      {"Lib#/mappings/", "", "", false},
      {":1.0#/mappings/e", "", "", false},
      {"#/mappings/e", "", "", false},
      {"oci://r/Lib#/mappings/e", "", "", false},
      {"Lib#/artifacts/e", "", "", false},
      {"Lib", "", "", false},
  };
  for (const auto& c : splits) {
    SplitResult s = SplitRef(c.ref, kMappingsPath);
    EXPECT_EQ(s.Ok, c.ok) << c.ref;
    EXPECT_EQ(s.Library, c.lib) << c.ref;
    EXPECT_EQ(s.Entry, c.entry) << c.ref;
  }
  struct {
    std::string text, ref;
    bool ok;
  } roots[] = {{"$import: A#/mappings/x", "A#/mappings/x", true},
               {"  \n$import:   A#/mappings/x  \nmore", "A#/mappings/x", true},
               {"$import:", "", false},
               {"$import:   \nA#/mappings/x", "", false},
               {"x: $import: A", "", false}};
  for (const auto& c : roots) {
    FieldRoot f = FieldRootTarget(c.text);
    EXPECT_EQ(f.Ok, c.ok) << c.text;
    EXPECT_EQ(f.Ref, c.ref) << c.text;
  }
}

TEST(LibraryImport, LookupsAnswerFlags) {
  const MappingLibraries libs = mappings();
  MappingEntryLookup l = LookUpMappingEntry("A:9#/mappings/plain", libs);
  EXPECT_TRUE(l.Parsed && l.LibraryFound && l.EntryFound && !l.AtSeparator);
  EXPECT_EQ(l.Body, "replicas: {{ .values.n }}\n");
  l = LookUpMappingEntry("A#/mappings/absent", libs);
  EXPECT_TRUE(l.LibraryFound);
  EXPECT_FALSE(l.EntryFound);
  l = LookUpMappingEntry("A@1#/mappings/plain", libs);
  EXPECT_TRUE(l.Parsed && l.AtSeparator);
  EXPECT_FALSE(l.LibraryFound);
  l = LookUpMappingEntry("garbage", libs);
  EXPECT_FALSE(l.Parsed || l.AtSeparator || l.LibraryFound || l.EntryFound);
  EXPECT_TRUE(l.Library.empty() && l.Entry.empty());
  ArtifactBundleLookup a = LookUpArtifactBundle("Files#/artifacts/ok", artifacts());
  EXPECT_TRUE(a.EntryFound);
  EXPECT_EQ(a.Files.Keys(), (std::vector<std::string>{"b.yaml", "a.yaml"}));
}

TEST(LibraryImport, MappingImports) {
  const MappingLibraries libs = mappings();
  EXPECT_EQ(*Mapping("A:1.0.0#/mappings/plain", libs), "replicas: {{ .values.n }}\n");
  EXPECT_EQ(*Mapping("A#/mappings/chained", libs), "leaf: true");
  struct {
    std::string ref;
    const errors::Identity* cond;
    std::string text;
  } cases[] = {
      {"A@1.0.0#/mappings/plain", &ErrMappingImportShape(),
       R"(valuesMapping $import: is not a bare-name mapping-library reference (<Library>#/mappings/<entry>): )"
       R"(version separator is ':', not '@' — use "A:1.0.0#/mappings/plain")"},
      {"oci://registry.example/A#/mappings/plain", &ErrHostInLibraryImport(),
       R"(library $import: carries a registry host; reference the library by bare-name identity: "oci://registry.example/A#/mappings/plain")"},
      {"#/mappings/plain", &ErrMappingImportShape(),
       R"(valuesMapping $import: is not a bare-name mapping-library reference (<Library>#/mappings/<entry>): "#/mappings/plain")"},
      {"A#/artifacts/plain", &ErrMappingImportShape(),
       R"(valuesMapping $import: is not a bare-name mapping-library reference (<Library>#/mappings/<entry>): "A#/artifacts/plain")"},
      {"A#/mappings/", &ErrMappingImportShape(),
       R"(valuesMapping $import: is not a bare-name mapping-library reference (<Library>#/mappings/<entry>): "A#/mappings/")"},
      {":2#/mappings/plain", &ErrMappingImportShape(),
       R"(valuesMapping $import: is not a bare-name mapping-library reference (<Library>#/mappings/<entry>): ":2#/mappings/plain")"},
      {"Z#/mappings/plain", &ErrMappingLibraryNotFound(),
       R"(mapping-library import references a MappingLibrary not present in the catalog: MappingLibrary "Z" (entry "plain"))"},
      {"A#/mappings/none", &ErrMappingEntryNotFound(),
       R"(mapping-library import references an entry not present in the MappingLibrary: entry "none" in MappingLibrary "A")"},
      {"A#/mappings/toB", &refcycle::ErrReferenceCycle(),
       "circular reference expansion: A#/mappings/toB -> B#/mappings/back -> A#/mappings/toB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    auto r = Mapping(c.ref, libs);
    ASSERT_FALSE(r);
    EXPECT_TRUE(Is(r.error(), *c.cond));
    EXPECT_EQ(r.error().Text(), c.text);
  }
  EXPECT_EQ(errors::ShortCodeOf(Mapping("A@1#/mappings/plain", libs).error()), "E0045");
  EXPECT_EQ(errors::ShortCodeOf(Mapping("A#/mappings/toB", libs).error()), "E0146");
}

TEST(LibraryImport, ArtifactImports) {
  const ArtifactLibraries libs = artifacts();
  auto ok = Artifact("Files:3#/artifacts/ok", libs);
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(ok->Names, (std::vector<std::string>{"b.yaml", "a.yaml"}));
  EXPECT_EQ(ok->Files.at("a.yaml"), "$import:");
  struct {
    std::string ref;
    const errors::Identity* cond;
    std::string text;
  } cases[] = {
      {"Files#/artifacts/nested", &ErrArtifactImportShape(),
       R"(artifacts $import: is not a bare-name artifact-library reference (<Library>#/artifacts/<entry>): bundle "nested" )"
       R"(file "two.yaml" body is a field-root $import: (nested library import inside a bundle file is not supported; )"
       R"(compose at the consumption site))"},
      {"Files@2#/artifacts/ok", &ErrArtifactImportShape(),
       R"(artifacts $import: is not a bare-name artifact-library reference (<Library>#/artifacts/<entry>): )"
       R"(version separator is ':', not '@' — use "Files:2#/artifacts/ok")"},
      {"oci://h/Files#/artifacts/ok", &ErrHostInLibraryImport(),
       R"(library $import: carries a registry host; reference the library by bare-name identity: "oci://h/Files#/artifacts/ok")"},
      {"#/artifacts/ok", &ErrArtifactImportShape(),
       R"(artifacts $import: is not a bare-name artifact-library reference (<Library>#/artifacts/<entry>): "#/artifacts/ok")"},
      {"Nope#/artifacts/ok", &ErrArtifactLibraryNotFound(),
       R"(artifact-library import references an ArtifactLibrary not present in the catalog: ArtifactLibrary "Nope" (bundle "ok"))"},
      {"Files#/artifacts/gone", &ErrArtifactLibraryEntryNotFound(),
       R"(artifact-library import references a bundle not present in the ArtifactLibrary: bundle "gone" in ArtifactLibrary "Files")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    auto r = Artifact(c.ref, libs);
    ASSERT_FALSE(r);
    EXPECT_TRUE(Is(r.error(), *c.cond));
    EXPECT_EQ(r.error().Text(), c.text);
  }
  EXPECT_EQ(BundleNestedImportFiles({"a", "missing", "b"}, {{"a", "$import: X#/artifacts/y"}, {"b", "$import: Z#/artifacts/q"}}),
            (std::vector<std::string>{"a", "b"}));
}

}  // namespace libraryimport_test
}  // namespace vorlane::compiler::libraryimport
