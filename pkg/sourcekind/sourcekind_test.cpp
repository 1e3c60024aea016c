#include "pkg/sourcekind/sourcekind.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"

namespace vorlane::sourcekind {
namespace {

TEST(SourceKindTest, ServedAndOCIKinds) {
  EXPECT_TRUE(Served("git-repository"));
  EXPECT_FALSE(Served("Git-Repository"));
  EXPECT_FALSE(Served(""));
  EXPECT_EQ(ServedKinds(), (std::vector<std::string>{"bicep-module-oci", "compose-https-fragment", "git-repository",
                                                     "helm-https-chart", "helm-oci-chart", "terraform-module-oci"}));
  for (const std::string& k : ServedKinds()) EXPECT_TRUE(Served(k)) << k;
  EXPECT_EQ(OCIModuleKinds(), (std::vector<std::string>{"bicep-module-oci", "terraform-module-oci"}));
  EXPECT_EQ(OCIArtifactOf("bicep-module-oci"),
            (OCIArtifact{"application/vnd.ms.bicep.module.layer.v1+json", Layout::kDocument, "main.json", false}));
  EXPECT_EQ(OCIArtifactOf("terraform-module-oci"), (OCIArtifact{"archive/zip", Layout::kZipArchive, "", true}));
  EXPECT_EQ(OCIArtifactOf("helm-oci-chart"), std::nullopt);
  for (std::string_view k : {"helm-oci-chart", "bicep-module-oci", "terraform-module-oci"}) EXPECT_TRUE(OCIDistributed(k));
  EXPECT_FALSE(OCIDistributed("helm-https-chart"));
  EXPECT_EQ(errors::ShortCodeOf(ErrOCIModuleSourceMalformed()), "E0379");
  EXPECT_EQ(errors::CodeOf(ErrUnknownKind()), "unknown-source-kind");
  EXPECT_EQ(ErrUnknownKind().Text(), "no source adapter serves the source kind");
}

}  // namespace
}  // namespace vorlane::sourcekind
