#pragma once

// Test support for comparing the YAML layer with the reference program (build/oracles/yaml): a
// batch of requests answered by one run of it, the node-tree dump in its JSON format, a reader of
// that dump back into nodes, and the cases of the YAML test suite.

#include <optional>
#include <string>
#include <vector>

#include "platform/yaml/node.h"

namespace vorlane::yaml::testsupport {

// Requests for the reference, answered together by one run (see tools/oracles/yaml/main.go).
class OracleBatch {
 public:
  // Returns the index of the request's answer.
  size_t Add(const std::string& mode, int indent, const std::string& body);
  // Runs the reference; false when it cannot be run (not built).
  bool Run();
  const std::string& Answer(size_t i) const { return answers_.at(i); }

 private:
  std::string input_;
  size_t count_ = 0;
  std::vector<std::string> answers_;
};

// The documents and the error text in the reference's dump format, byte for byte.
std::string Dump(const std::vector<NodePtr>& documents, const std::string& error);

// The documents of a dump, rebuilt; nothing when the text is no dump.
std::optional<std::vector<NodePtr>> LoadDump(const std::string& text);

// The error text of a dump.
std::string DumpError(const std::string& text);

struct SuiteCase {
  std::string name;  // "2G84/01"
  std::string input;
  bool error = false;  // the suite expects the input to fail
  std::string events;  // test.event
};
// Every case of the YAML test suite (folders with in.yaml, and their numbered subfolders).
std::vector<SuiteCase> SuiteCases();

}  // namespace vorlane::yaml::testsupport
