// The start-up order the build derives, held to the include graph it was derived from: the program
// runs each package's Init after the Init of every package it includes, however indirectly.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "internal/startup/startup.h"
#include "platform/base/strings.h"

namespace vorlane::startup {
namespace {

// The include graph as the build wrote it: "<package>: <included directories>" lines, and an
// "init <package>" line for each package with start-up work.
struct IncludeGraph {
  std::map<std::string, std::vector<std::string>> Includes;
  std::set<std::string> Inits;
};

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

IncludeGraph parseGraph(const std::string& text) {
  IncludeGraph g;
  for (const std::string& line : strings::Split(text, "\n")) {
    if (line.starts_with("init ")) {
      g.Inits.insert(line.substr(5));
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
      g.Includes[line.substr(0, colon)] = strings::Fields(line.substr(colon + 1));
    }
  }
  return g;
}

std::vector<std::string> parseOrder(const std::string& text) {
  std::vector<std::string> order;
  for (const std::string& line : strings::Split(text, "\n")) {
    if (!line.empty()) order.push_back(line);
  }
  return order;
}

// Every fault of <order> against <g>: an Init running before that of a package it includes, or a
// package with start-up work that never runs.
std::vector<std::string> orderFaults(const IncludeGraph& g, const std::vector<std::string>& order) {
  std::vector<std::string> faults;
  std::set<std::string> ran;
  for (const std::string& p : order) {
    std::set<std::string> seen;
    std::vector<std::string> queue = {p};
    while (!queue.empty()) {
      std::string at = queue.back();
      queue.pop_back();
      auto it = g.Includes.find(at);
      if (it == g.Includes.end()) continue;
      for (const std::string& d : it->second) {
        if (!seen.insert(d).second) continue;
        queue.push_back(d);
        if (g.Inits.contains(d) && !ran.contains(d)) faults.push_back(p + " runs before " + d);
      }
    }
    ran.insert(p);
  }
  for (const std::string& p : g.Inits) {
    if (!ran.contains(p)) faults.push_back(p + " never runs");
  }
  return faults;
}

TEST(StartupOrder, TheCheckFindsEachFault) {
  const IncludeGraph g = parseGraph("pkg/a: pkg/b platform/base\npkg/b: pkg/c\npkg/c: \ninit pkg/a\ninit pkg/c\n");
  struct Case {
    std::vector<std::string> Order;
    std::vector<std::string> Faults;
  };
  const Case cases[] = {
      {{"pkg/c", "pkg/a"}, {}},
      {{"pkg/a", "pkg/c"}, {"pkg/a runs before pkg/c"}},  // through pkg/b, which has no Init
      {{"pkg/c"}, {"pkg/a never runs"}},
  };
  for (const Case& c : cases) EXPECT_EQ(orderFaults(g, c.Order), c.Faults) << strings::Join(c.Order, " ");
}

TEST(StartupOrder, TheProgramRunsEachInitAfterThoseOfWhatItIncludes) {
  const std::string dir = std::string(VORLANE_BINARY_DIR) + "/startup/";
  const IncludeGraph g = parseGraph(readText(dir + "graph.txt"));
  const std::vector<std::string> program = parseOrder(readText(dir + "vorlane.order"));
  ASSERT_FALSE(g.Inits.empty()) << "no start-up graph in " << dir;
  ASSERT_FALSE(program.empty()) << "no start-up order of the program in " << dir;
  EXPECT_EQ(orderFaults(g, program), std::vector<std::string>{});

  // This binary links the whole system, as the program does, and runs the same steps.
  std::vector<std::string> here;
  for (const Step& step : Steps()) here.emplace_back(step.Package);
  EXPECT_EQ(here, program);
}

}  // namespace
}  // namespace vorlane::startup
