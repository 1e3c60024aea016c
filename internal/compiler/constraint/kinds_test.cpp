#include "internal/compiler/constraint/kinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "internal/compiler/constraint/constraint_internal.h"
#include "pkg/errors/errors.h"

namespace vorlane::compiler::constraint {
namespace {

const errors::Identity& kindProbe() {
  static const errors::Identity id =
      errors::Register("test-constraint-kind-probe", "the subject was probed", "E9604", "", 1, "");
  return id;
}

// One SUBJECT_KIND row of framework.def as written.
struct kindRow {
  std::string name, record, marker, form;
  std::vector<std::pair<std::string, std::string>> accessors;
  std::vector<std::string> arguments;
};

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The text split at the commas outside parentheses.
std::vector<std::string> splitTopLevel(const std::string& text) {
  std::vector<std::string> parts;
  std::string cur;
  int depth = 0;
  for (char ch : text) {
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    if (ch == ',' && depth == 0) {
      parts.push_back(trim(cur));
      cur.clear();
      continue;
    }
    cur += ch;
  }
  if (!trim(cur).empty() || !parts.empty()) parts.push_back(trim(cur));
  return parts;
}

// "(a, b)" without its parentheses.
std::string inner(const std::string& text) {
  std::string t = trim(text);
  EXPECT_TRUE(t.size() >= 2 && t.front() == '(' && t.back() == ')') << t;
  return t.substr(1, t.size() - 2);
}

std::vector<kindRow> readRows() {
  std::ifstream in(std::string(VORLANE_SOURCE_DIR) + "/internal/compiler/constraint/framework.def");
  EXPECT_TRUE(in) << "framework.def is readable";
  std::string text, line;
  while (std::getline(in, line)) {
    if (size_t c = line.find("//"); c != std::string::npos) line.resize(c);
    text += line + "\n";
  }
  std::vector<kindRow> rows;
  const std::string opener = "SUBJECT_KIND(";
  for (size_t at = text.find(opener); at != std::string::npos; at = text.find(opener, at)) {
    size_t start = at + opener.size(), end = start;
    for (int depth = 1; depth > 0; ++end) {
      if (text[end] == '(') ++depth;
      if (text[end] == ')') --depth;
    }
    std::vector<std::string> cols = splitTopLevel(text.substr(start, end - 1 - start));
    at = end;
    EXPECT_EQ(cols.size(), 6u) << text.substr(start, end - start);
    if (cols.size() != 6) continue;
    kindRow row{cols[0], cols[1], cols[2], cols[4], {}, {}};
    for (const std::string& pair : splitTopLevel(inner(cols[3]))) {
      std::vector<std::string> p = splitTopLevel(inner(pair));
      EXPECT_EQ(p.size(), 2u) << pair;
      if (p.size() == 2) row.accessors.emplace_back(p[0], p[1]);
    }
    row.arguments = splitTopLevel(inner(cols[5]));
    rows.push_back(std::move(row));
  }
  return rows;
}

bool takesDocument(const std::string& form) { return form != "plain"; }

TEST(KindsTest, RegistryFollowsTheList) {
  std::vector<kindRow> rows = readRows();
  std::vector<subjectKindEntry> kinds = subjectKindRegistry();
  ASSERT_EQ(rows.size(), 47u);
  ASSERT_EQ(kinds.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const kindRow& row = rows[i];
    const subjectKindEntry& kind = kinds[i];
    EXPECT_EQ(kind.name, row.name);
    EXPECT_EQ(kind.record, row.record);
    EXPECT_EQ(kind.marker, row.marker);
    EXPECT_EQ(kind.form, row.form);
    std::string lowered = row.name;
    lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
    EXPECT_EQ(row.record, lowered) << "the record is the interface with a small first letter";
    ASSERT_EQ(kind.accessors.size(), row.accessors.size()) << row.name;
    for (size_t a = 0; a < row.accessors.size(); ++a) {
      EXPECT_EQ(kind.accessors[a].name, row.accessors[a].first) << row.name;
      EXPECT_EQ(kind.accessors[a].field, row.accessors[a].second) << row.name;
      if (a > 0) {
        EXPECT_LT(row.accessors[a - 1].first, row.accessors[a].first) << row.name << ": slot order";
      }
    }
    // The fixed argument lists name exactly the record's fields (the delivery form's document
    // word is its own leading argument).
    if (takesDocument(row.form)) {
      std::vector<std::string> fields, arguments = row.arguments;
      for (const auto& [name, field] : row.accessors) {
        if (!(row.form == "delivery" && field == "document")) fields.push_back(field);
      }
      std::sort(fields.begin(), fields.end());
      std::sort(arguments.begin(), arguments.end());
      EXPECT_EQ(arguments, fields) << row.name;
    }
    EXPECT_EQ(static_cast<bool>(kind.makePlain), row.form == "plain" || row.form == "plain_and_written_in") << row.name;
  }
}

TEST(KindsTest, EveryKindAgreesWithTheList) {
  std::vector<kindRow> rows = readRows();
  std::vector<subjectKindEntry> kinds = subjectKindRegistry();
  ASSERT_EQ(kinds.size(), rows.size());
  const std::string word = "release";
  for (size_t i = 0; i < rows.size(); ++i) {
    const kindRow& row = rows[i];
    const subjectKindEntry& kind = kinds[i];
    std::vector<std::string> values;
    for (const auto& [name, field] : row.accessors) values.push_back(row.name + "-" + field);
    const std::string file = row.name + ".yaml";
    std::shared_ptr<const Subject> subject = kind.make(file, {"spec", "at", row.name}, word, values);
    ASSERT_NE(subject, nullptr) << row.name;

    for (size_t a = 0; a < row.accessors.size(); ++a) {
      std::string want = values[a];
      if (row.form == "delivery" && row.accessors[a].second == "document") want = word;
      EXPECT_EQ(kind.accessors[a].read(*subject), want) << row.name << "." << row.accessors[a].first;
    }
    EXPECT_EQ(subject->Locator(), ".spec.at." + row.name) << row.name;
    EXPECT_EQ(subject->SourceFile(), file) << row.name;

    Objection o = subject->RaiseAt(kindProbe(), "deeper.key", {"v"});
    EXPECT_EQ(o.Locator(), ".spec.at." + row.name + ".deeper.key") << row.name;
    EXPECT_EQ(o.SourceFile(), file) << row.name;
    EXPECT_EQ(o.AuthoringDocument(), takesDocument(row.form) ? word : "")
        << row.name << ": only the constructors that take the word record it";

    for (const subjectKindEntry& other : kinds) {
      EXPECT_EQ(other.isKind(*subject), other.name == kind.name) << row.name << " as " << other.name;
    }

    if (kind.makePlain) {
      std::shared_ptr<const Subject> plain = kind.makePlain(file, {"spec", "at", row.name}, values);
      EXPECT_EQ(plain->Raise(kindProbe(), {"v"}).AuthoringDocument(), "") << row.name;
      if (takesDocument(row.form)) {
        // The traversals pass the empty word when no attachment site is recorded.
        std::shared_ptr<const Subject> unrecorded = kind.make(file, {"spec", "at", row.name}, "", values);
        EXPECT_EQ(unrecorded->Raise(kindProbe(), {"v"}), plain->Raise(kindProbe(), {"v"})) << row.name;
        EXPECT_EQ(unrecorded->Locator(), plain->Locator()) << row.name;
        for (const kindAccessor& a : kind.accessors) EXPECT_EQ(a.read(*unrecorded), a.read(*plain)) << row.name;
      }
    }
  }
}

TEST(KindsTest, AgreeingFieldsDoNotMakeOneKindAnother) {
  std::shared_ptr<const NodeArtifactSubject> artifact =
      newNodeArtifactSubject("r.yaml", {"spec", "artifacts", "logs"}, "logs", "web");
  std::shared_ptr<const Subject> asSubject = artifact;
  EXPECT_EQ(std::dynamic_pointer_cast<const NodeArtifactsEntrySubject>(asSubject), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<const NodeArtifactSubject>(asSubject), nullptr);
  EXPECT_EQ(artifact->ArtifactName(), "logs");
  EXPECT_EQ(artifact->NodeID(), "web");
}

TEST(KindsTest, DocumentWordAsCoordinateOrAsProvenance) {
  auto placement =
      newBoundaryPlacementSubject("rel.yaml", {"spec", "boundaries", "eu"}, "release", "eu", "named-component", "web");
  EXPECT_EQ(placement->AuthoringDocumentKind(), "release");
  EXPECT_EQ(placement->Raise(kindProbe()).AuthoringDocument(), "") << "its provenance records no document";

  auto delivery = newInjectDeliverySubject("rel.yaml", "release", "spec.inject.env", "env", {"spec", "inject"});
  EXPECT_EQ(delivery->AuthoringDocumentKind(), "release");
  EXPECT_EQ(delivery->Raise(kindProbe()).AuthoringDocument(), "release");
  EXPECT_EQ(delivery->InjectBlockPath(), "spec.inject.env");
  EXPECT_EQ(delivery->MechanismName(), "env");

  auto attachment = newNodeAttachmentSubjectWrittenIn("aggregate", "agg.yaml", "web", "cache",
                                                      {"spec", "components", "web", "features", "cache"});
  EXPECT_EQ(attachment->NodeID(), "web");
  EXPECT_EQ(attachment->AttachmentName(), "cache");
  EXPECT_EQ(attachment->Raise(kindProbe()).AuthoringDocument(), "aggregate");

  auto edge = newEdgeSubjectWrittenIn("release", "rel.yaml", "web", "db", "main", {"spec", "components", "web"});
  EXPECT_EQ(edge->NodeID(), "web");
  EXPECT_EQ(edge->SocketName(), "db");
  EXPECT_EQ(edge->AliasName(), "main");

  auto drawn = newOriginatedConnectionSubjectWrittenIn("aggregate", "agg.yaml", "web", "attachment", "cache", "db",
                                                       "main", "shop.db", {});
  EXPECT_EQ(drawn->NodeID(), "web");
  EXPECT_EQ(drawn->OriginKind(), "attachment");
  EXPECT_EQ(drawn->OriginAttachment(), "cache");
  EXPECT_EQ(drawn->SocketName(), "db");
  EXPECT_EQ(drawn->AliasName(), "main");
  EXPECT_EQ(drawn->TargetNodeID(), "shop.db");
}

TEST(KindsTest, WholeDocumentSubjectStaysAtItsFile) {
  auto document = newDocumentSubject("recipe.yaml", {});
  Objection o = document->RaiseAt(kindProbe(), "spec.source");
  EXPECT_EQ(o.Locator(), "");
  EXPECT_EQ(o.SourceFile(), "recipe.yaml");
  EXPECT_EQ(o.Detail(), std::vector<std::string>{"spec.source"});
}

TEST(KindsTest, TheSegmentsAreTheSubjectsOwn) {
  std::vector<std::string> segments = {"spec", "parameters", "replicas"};
  auto parameter = newDocumentParameterSubject("agg.yaml", segments, "replicas");
  segments[2] = "changed";
  EXPECT_EQ(parameter->RaiseAt(kindProbe(), "min").Locator(), ".spec.parameters.replicas.min");
}

}  // namespace
}  // namespace vorlane::compiler::constraint
