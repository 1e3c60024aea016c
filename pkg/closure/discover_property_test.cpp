// A differential property test of library selection and discovery. Small random library graphs
// on the schema and mapping axes (versions with loose spellings, bodies that name other libraries
// at versions, entity consumers, libraries held by an earlier closure) go through AugmentClosure,
// and the outcome is compared with a reference written here from the rules alone: passes over the
// newly chosen versions' bodies for the labels, the requests and the conflict text; a sticky
// fixed point ("scan the bodies of every version chosen so far, take the highest requested within
// one major") for the versions; and a plain reachability over the final versions' bodies for the
// consumers. On a failure the seed and the shrunk graph are printed.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>
#include <sstream>

#include "pkg/closure/augment.h"
#include "pkg/closure/conditions.h"
#include "pkg/closure/source_double_test.h"

namespace vorlane::closure {
namespace {

struct propRef {
  std::string lib, version, frag;
};
struct propVersion {
  std::string version;
  std::vector<std::vector<propRef>> bodies;
};
struct propLib {
  std::string name;
  std::vector<propVersion> versions;  // the first answers a bare request
};
struct propConsumer {
  std::string kind, uri;
  std::vector<propRef> refs;
};
struct propHeld {
  std::string lib, version;
  std::map<std::string, std::set<std::string>> consumers;
};
struct propAxis {
  const LibraryAxis* axis = nullptr;
  std::vector<propLib> libs;
  std::vector<propConsumer> consumers;
  std::vector<propHeld> held;
};
struct propGraph {
  uint32_t seed = 0;
  std::array<propAxis, 2> axes;  // schema, mapping
};

const propLib* propFind(const propAxis& ax, const std::string& name) {
  for (const propLib& l : ax.libs) {
    if (l.name == name) return &l;
  }
  return nullptr;
}

const std::vector<std::vector<propRef>>& propBodies(const propAxis& ax, const std::string& lib, const std::string& v) {
  static const std::vector<std::vector<propRef>> none;
  const propLib* l = propFind(ax, lib);
  if (l == nullptr) return none;
  for (const propVersion& pv : l->versions) {
    if (pv.version == v) return pv.bodies;
  }
  return none;
}

std::string propRefText(const propRef& r) { return r.lib + (r.version.empty() ? "" : ":" + r.version) + r.frag; }

std::string propPrint(const propGraph& g) {
  std::ostringstream o;
  o << "seed " << g.seed << "\n";
  for (const propAxis& ax : g.axes) {
    o << ax.axis->Axis << ":\n";
    for (const propLib& l : ax.libs) {
      for (const propVersion& v : l.versions) {
        o << "  " << l.name << ":" << v.version << " bodies";
        for (const auto& body : v.bodies) {
          o << " [";
          for (const propRef& r : body) o << " " << propRefText(r);
          o << " ]";
        }
        o << "\n";
      }
    }
    for (const propConsumer& c : ax.consumers) {
      o << "  consumer " << c.kind << " " << c.uri << ":";
      for (const propRef& r : c.refs) o << " " << propRefText(r);
      o << "\n";
    }
    for (const propHeld& h : ax.held) {
      o << "  held " << h.lib << ":" << h.version << " by";
      for (const auto& [uri, frags] : h.consumers) o << " " << uri;
      o << "\n";
    }
  }
  return o.str();
}

// --- the generator ---

const std::vector<std::string> kPropSpellings = {"1.0", "1.0.0", "1.1.0", "1.2", "1.2.0", "1.10.0", "2.0.0"};

propGraph propGenerate(uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&rng](size_t n) { return size_t(rng() % n); };
  propGraph g;
  g.seed = seed;
  for (size_t a = 0; a < 2; ++a) {
    propAxis& ax = g.axes[a];
    ax.axis = &LibraryAxisNamed(a == 0 ? "SchemaLibraries" : "MappingLibraries");
    const std::string prefix = a == 0 ? "s" : "m";
    const size_t nlibs = 2 + pick(3);
    for (size_t l = 0; l < nlibs; ++l) {
      propLib lib{prefix + char('a' + l), {}};
      std::vector<std::string> pool = kPropSpellings;
      std::shuffle(pool.begin(), pool.end(), rng);
      const size_t nver = 1 + pick(3);
      for (size_t v = 0; v < nver; ++v) lib.versions.push_back({pool[v], {}});
      ax.libs.push_back(std::move(lib));
    }
    // References to distinct libraries, at one of their versions or (rarely) none.
    auto refs = [&](size_t most) {
      std::vector<size_t> order(ax.libs.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), rng);
      std::vector<propRef> out;
      const size_t n = std::min(most, order.size());
      for (size_t i = 0; i < n; ++i) {
        const propLib& t = ax.libs[order[i]];
        std::string version = pick(8) == 0 ? "" : t.versions[pick(t.versions.size())].version;
        out.push_back({t.name, version, "#" + std::string(ax.axis->FragmentPrefix) + "e" + std::to_string(pick(3))});
      }
      return out;
    };
    for (propLib& lib : ax.libs) {
      for (propVersion& v : lib.versions) {
        std::vector<propRef> all = refs(pick(3));
        if (a == 0) {  // one or two schema entries sharing the references
          v.bodies.resize(1 + pick(2));
          for (size_t i = 0; i < all.size(); ++i) v.bodies[i % v.bodies.size()].push_back(all[i]);
        } else {  // one import per body, and sometimes a body that imports nothing
          for (propRef& r : all) v.bodies.push_back({r});
          if (pick(3) == 0) v.bodies.push_back({});
        }
      }
    }
    const std::array<std::string, 2> kinds = a == 0 ? std::array<std::string, 2>{"component", "feature"}
                                                    : std::array<std::string, 2>{"recipe", "feature_recipe"};
    const std::array<std::vector<std::string>, 2> names =
        a == 0 ? std::array<std::vector<std::string>, 2>{{{"c0", "c1", "c2"}, {"c0", "f1"}}}
               : std::array<std::vector<std::string>, 2>{{{"r0", "r1", "r2"}, {"r0", "fr1"}}};
    std::set<std::pair<std::string, std::string>> taken;
    const size_t nconsumers = 1 + pick(4);
    for (size_t i = 0; i < nconsumers; ++i) {
      const size_t k = pick(2);
      const std::string& name = names[k][pick(names[k].size())];
      if (!taken.insert({kinds[k], name}).second) continue;
      ax.consumers.push_back({kinds[k], name, refs(a == 0 ? 1 + pick(3) : 1)});
    }
    const size_t nheld = pick(3);
    for (size_t i = 0; i < nheld && i < ax.libs.size(); ++i) {
      const propLib& l = ax.libs[i];
      propHeld h{l.name, l.versions[pick(l.versions.size())].version, {}};
      const std::array<std::string, 3> uris = {a == 0 ? "c0" : "r0", "h1", "h2"};
      for (size_t j = 0, n = 1 + pick(2); j < n; ++j) {
        h.consumers[uris[pick(uris.size())]].insert("#" + std::string(ax.axis->FragmentPrefix) + "held");
      }
      ax.held.push_back(std::move(h));
    }
  }
  return g;
}

// --- the reference ---

// Leading digits of each dot part as a number, a missing part 0 (the generator's versions are small).
int propCompare(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& v) {
    std::vector<uint64_t> out;
    std::istringstream in(v);
    std::string part;
    while (std::getline(in, part, '.')) {
      uint64_t n = 0;
      for (char ch : part) {
        if (ch < '0' || ch > '9') break;
        n = n * 10 + uint64_t(ch - '0');
      }
      out.push_back(n);
    }
    return out;
  };
  std::vector<uint64_t> pa = parts(a), pb = parts(b);
  pa.resize(std::max(pa.size(), pb.size()));
  pb.resize(pa.size());
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

bool propBetter(const std::string& cand, const std::string& chosen) {
  const int c = propCompare(cand, chosen);
  if (c != 0) return c > 0;
  const auto dots = [](const std::string& v) { return std::count(v.begin(), v.end(), '.'); };
  return dots(cand) != dots(chosen) ? dots(cand) > dots(chosen) : cand < chosen;
}

std::string propMajor(const std::string& v) { return v.substr(0, v.find('.')); }

struct propChoice {
  std::string version, digest, path;
  std::map<std::string, std::set<std::string>> consumers;
  friend bool operator==(const propChoice&, const propChoice&) = default;
};
struct propOutcome {
  std::map<std::string, propChoice> libs;
  std::vector<std::string> requests;
  std::string error;
};

std::map<std::string, propChoice> propHeldList(const propAxis& ax) {
  std::map<std::string, propChoice> out;
  for (const propHeld& h : ax.held) out[h.lib] = {h.version, "sha256:held-" + h.lib + "@" + h.version, "tier-2-cache", h.consumers};
  return out;
}

propOutcome propReference(const propAxis& ax) {
  propOutcome out;
  out.libs = propHeldList(ax);
  const std::string axisKind(ax.axis->Kind);
  std::vector<propConsumer> frontier = ax.consumers;
  std::set<std::string> examined;
  while (!frontier.empty()) {
    std::map<std::string, std::map<std::pair<std::string, std::string>, std::string>> req;
    std::map<std::string, std::map<std::string, std::set<std::string>>> cons;
    for (const auto& [name, ch] : out.libs) {
      req[name];
      cons[name];
      for (const auto& [uri, frags] : ch.consumers) {
        req[name][{"", uri}] = ch.version;
        cons[name][uri].insert(frags.begin(), frags.end());
      }
    }
    for (const propConsumer& u : frontier) {
      for (const propRef& r : u.refs) {
        auto& m = req[r.lib];
        if (!r.version.empty()) {
          m[{u.kind, u.uri}] = r.version;
        } else {
          m.emplace(std::make_pair(u.kind, u.uri), "");
        }
        cons[r.lib][u.uri].insert(r.frag);
      }
    }
    std::map<std::string, propChoice> next;
    for (const auto& [name, m] : req) {
      std::map<std::string, int> perURI;
      for (const auto& [id, v] : m) ++perURI[id.second];
      std::vector<std::pair<std::string, std::string>> labelled;
      for (const auto& [id, v] : m) {
        labelled.push_back({perURI[id.second] > 1 && !id.first.empty() ? id.second + " (" + id.first + ")" : id.second, v});
      }
      std::sort(labelled.begin(), labelled.end());
      std::string chosen, listed;
      for (const auto& [label, v] : labelled) {
        if (v.empty()) continue;
        listed += (listed.empty() ? "" : "; ") + label + " wants " + v;
        if (chosen.empty()) {
          chosen = v;
        } else if (propMajor(v) != propMajor(chosen)) {
          out.error = "resolve: consumers of one library require versions in incompatible majors: library \"" + name +
                      "\" has consumers requiring incompatible majors: " + listed;
          return out;
        } else if (propBetter(v, chosen)) {
          chosen = v;
        }
      }
      propChoice ch;
      ch.consumers = cons[name];
      auto held = out.libs.find(name);
      if (held != out.libs.end() && !chosen.empty() && held->second.version == chosen) {
        ch.version = held->second.version;
        ch.digest = held->second.digest;
        ch.path = held->second.path;
      } else {
        out.requests.push_back(chosen.empty() ? name : name + ":" + chosen);
        ch.version = chosen.empty() ? propFind(ax, name)->versions[0].version : chosen;
        ch.digest = "sha256:" + name + "@" + ch.version;
        ch.path = "tier-1-catalog";
      }
      next[name] = std::move(ch);
    }
    out.libs = std::move(next);
    frontier.clear();
    for (const auto& [name, ch] : out.libs) {
      if (!examined.insert(name + ":" + ch.version).second) continue;
      for (const auto& body : propBodies(ax, name, ch.version)) frontier.push_back({axisKind, name, body});
    }
  }
  if (examined.empty()) return out;
  // Settlement: the list as it was, the given consumers, then the final versions' bodies of
  // every library they reach.
  std::map<std::string, std::map<std::string, std::set<std::string>>> settled;
  for (const propHeld& h : ax.held) settled[h.lib] = h.consumers;
  for (const propConsumer& c : ax.consumers) {
    for (const propRef& r : c.refs) settled[r.lib][c.uri].insert(r.frag);
  }
  std::set<std::string> visited;
  for (bool grew = true; grew;) {
    grew = false;
    std::vector<std::string> names;
    for (const auto& [name, c] : settled) names.push_back(name);
    for (const std::string& name : names) {
      if (!visited.insert(name).second) continue;
      grew = true;
      for (const auto& body : propBodies(ax, name, out.libs.at(name).version)) {
        for (const propRef& r : body) settled[r.lib][name].insert(r.frag);
      }
    }
  }
  std::map<std::string, propChoice> result;
  for (auto& [name, consumers] : settled) {
    result[name] = out.libs.at(name);
    result[name].consumers = std::move(consumers);
  }
  out.libs = std::move(result);
  return out;
}

// The versions as a sticky fixed point, or "conflict": each round asks for what is chosen already,
// what the consumers name and what the bodies of every version chosen in an earlier round name.
std::map<std::string, std::string> propFixedPoint(const propAxis& ax, bool& conflict) {
  std::map<std::string, std::string> chosen;
  for (const propHeld& h : ax.held) chosen[h.lib] = h.version;
  std::set<std::pair<std::string, std::string>> ever;
  conflict = false;
  if (ax.consumers.empty()) return chosen;  // no consumers: nothing is discovered
  for (;;) {
    std::map<std::string, std::vector<std::string>> asked;
    for (const auto& [lib, v] : chosen) asked[lib].push_back(v);
    for (const propConsumer& c : ax.consumers) {
      for (const propRef& r : c.refs) asked[r.lib].push_back(r.version);
    }
    for (const auto& [lib, v] : ever) {
      for (const auto& body : propBodies(ax, lib, v)) {
        for (const propRef& r : body) asked[r.lib].push_back(r.version);
      }
    }
    std::map<std::string, std::string> next;
    for (const auto& [lib, versions] : asked) {
      std::string best;
      for (const std::string& v : versions) {
        if (v.empty()) continue;
        if (!best.empty() && propMajor(v) != propMajor(best)) {
          conflict = true;
          return chosen;
        }
        if (best.empty() || propBetter(v, best)) best = v;
      }
      next[lib] = best.empty() ? propFind(ax, lib)->versions[0].version : best;
    }
    const size_t seen = ever.size();
    for (const auto& [lib, v] : next) ever.insert({lib, v});
    if (next == chosen && ever.size() == seen) return chosen;
    chosen = std::move(next);
  }
}

// --- the system under test ---

bool propCanonical(const Closure& c) {
  Closure sorted = c;
  canonicaliseClosure(sorted);
  return sorted == c;
}

// Finds every library at the version it names, a bare name at its first version; logs requests
// and whether the closure was in canonical order at each.
class propLookup : public Lookup {
 public:
  propLookup(const propGraph& g, const Closure& c) : g_(g), c_(c) {}
  std::array<std::vector<std::string>, 2> requests;
  bool disorder = false;

  Result<Resolution> ResolveAggregate(const os::Context&, std::string_view) override { return Resolution{}; }
  Result<Resolution> ResolveCatalogEntity(const os::Context&, std::string_view, std::string_view) override {
    return Resolution{};
  }
  Result<Resolution> ResolvePlugin(const os::Context&, std::string_view, std::string_view) override {
    return Resolution{};
  }
  Result<LibraryResolution> ResolveLibrary(const os::Context&, const LibraryAxis& axis, std::string_view request) override {
    const size_t a = axis.Axis == "SchemaLibraries" ? 0 : 1;
    requests[a].push_back(std::string(request));
    if (!propCanonical(c_)) disorder = true;
    const size_t colon = request.find(':');
    const std::string name(request.substr(0, colon));
    LibraryResolution out;
    const propLib* lib = propFind(g_.axes[a], name);
    if (lib == nullptr) {
      out.NotFound = true;
      return out;
    }
    out.ResolvedVersion = colon == std::string_view::npos ? lib->versions[0].version : std::string(request.substr(colon + 1));
    out.Digest = "sha256:" + name + "@" + out.ResolvedVersion;
    out.ResolutionPath = "tier-1-catalog";
    return out;
  }

 private:
  const propGraph& g_;
  const Closure& c_;
};

std::string propSchemaText(const std::vector<propRef>& refs) {
  if (refs.empty()) return "{type: object}";
  std::string out = "{";
  for (size_t i = 0; i < refs.size(); ++i) out += Sprintf("%sp%d: {$ref: %q}", i ? ", " : "", int(i), propRefText(refs[i]));
  return out + "}";
}

std::map<std::string, propChoice> propListOf(const std::vector<ResolvedLibrary>& list) {
  std::map<std::string, propChoice> out;
  for (const ResolvedLibrary& l : list) {
    propChoice& ch = out[l.URI];
    ch.version = l.ResolvedVersion;
    ch.digest = l.Digest;
    ch.path = l.ResolutionPath;
    for (const LibraryConsumer& c : l.Consumers) ch.consumers[c.ConsumerURI].insert(c.Fragments.begin(), c.Fragments.end());
  }
  return out;
}

std::string propShow(const std::map<std::string, propChoice>& libs) {
  std::ostringstream o;
  for (const auto& [name, ch] : libs) {
    o << "    " << name << ":" << ch.version << " " << ch.digest << " " << ch.path << " <-";
    for (const auto& [uri, frags] : ch.consumers) {
      o << " " << uri << "{";
      for (const std::string& f : frags) o << f << ",";
      o << "}";
    }
    o << "\n";
  }
  return o.str();
}

std::string propJoin(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += " " + s;
  return out;
}

// An empty text when the system and the reference agree, else what differs.
std::string propCheck(const propGraph& g) {
  testing::MemSource src;
  Closure c;
  for (size_t a = 0; a < 2; ++a) {
    const propAxis& ax = g.axes[a];
    std::vector<ResolvedLibrary> held;
    for (const auto& [name, ch] : propHeldList(ax)) {
      ResolvedLibrary l{name, ch.version, ch.digest, "", ch.path, {}};
      for (const auto& [uri, frags] : ch.consumers) l.Consumers.push_back({uri, {frags.begin(), frags.end()}});
      held.push_back(std::move(l));
    }
    ax.axis->SetLibraries(c, std::move(held));
    for (const propLib& lib : ax.libs) {
      for (const propVersion& v : lib.versions) {
        std::vector<std::string> bodies;
        for (const auto& body : v.bodies) {
          bodies.push_back(a == 0 ? propSchemaText(body) : body.empty() ? "replicas: 1" : "$import: " + propRefText(body[0]));
        }
        if (a == 0) {
          src.AddSchemaLibrary(lib.name + ":" + v.version, v.version, bodies);
        } else {
          src.AddMappingLibrary(lib.name + ":" + v.version, v.version, bodies);
        }
      }
    }
    for (const propConsumer& pc : ax.consumers) {
      const std::string member = a == 0 ? pc.kind + "/" + pc.uri : pc.uri;
      c.Entities.push_back({member, "1.0.0", "sha256:e", "", "tier-1-catalog", {"aggregate.x"}, pc.kind});
      if (pc.kind == "component") src.AddComponent(member, pc.uri, "1.0.0", propSchemaText(pc.refs));
      if (pc.kind == "feature") src.AddFeature(member, pc.uri, "1.0.0", propSchemaText(pc.refs));
      if (pc.kind == "recipe") {
        auto r = std::make_shared<types::Recipe>();
        r->Spec.ValuesMapping.Import = propRefText(pc.refs[0]);
        src.Recipes[member] = r;
      }
      if (pc.kind == "feature_recipe") {
        auto r = std::make_shared<types::FeatureRecipe>();
        r->Spec.ValuesMapping.Import = propRefText(pc.refs[0]);
        src.FeatureRecipes[member] = r;
      }
    }
  }
  canonicaliseClosure(c);
  const Closure before = c;
  propLookup lookup(g, c);
  Error err = AugmentClosure(os::Background(), c, src, lookup);

  std::ostringstream diff;
  const std::array<propOutcome, 2> want = {propReference(g.axes[0]), propReference(g.axes[1])};
  const bool schemaFailed = !want[0].error.empty();
  const std::string wantErr = schemaFailed             ? "schema-library discovery: " + want[0].error
                              : !want[1].error.empty() ? "mapping-library discovery: " + want[1].error
                                                       : "";
  const std::string gotErr = err ? err.Text() : "";
  if (gotErr != wantErr) diff << "error:\n  got  " << gotErr << "\n  want " << wantErr << "\n";
  if (err && !Is(err, ErrVersionSelectionConflict())) diff << "the error is not version-selection-conflict\n";
  if (!propCanonical(c) || lookup.disorder) diff << "the closure left canonical order\n";
  for (size_t a = 0; a < 2; ++a) {
    const propAxis& ax = g.axes[a];
    const bool untouched = a == 1 && schemaFailed;
    const std::vector<std::string> wantRequests = untouched ? std::vector<std::string>{} : want[a].requests;
    if (lookup.requests[a] != wantRequests) {
      diff << ax.axis->Axis << " requests:\n  got " << propJoin(lookup.requests[a]) << "\n  want" << propJoin(wantRequests)
           << "\n";
    }
    bool conflict = false;
    std::map<std::string, std::string> fixed = propFixedPoint(ax, conflict);
    if (!untouched && conflict != !want[a].error.empty()) diff << ax.axis->Axis << ": the fixed point disagrees on a conflict\n";
    if (err) {
      if (untouched && ax.axis->Libraries(c) != ax.axis->Libraries(before)) diff << ax.axis->Axis << " was touched\n";
      continue;
    }
    std::map<std::string, propChoice> got = propListOf(ax.axis->Libraries(c));
    if (got != want[a].libs) {
      diff << ax.axis->Axis << ":\n  got\n" << propShow(got) << "  want\n" << propShow(want[a].libs);
    }
    for (const auto& [name, ch] : got) {
      if (fixed[name] != ch.version) diff << ax.axis->Axis << " " << name << ": the fixed point chose " << fixed[name] << "\n";
    }
  }
  return diff.str();
}

// Graphs one element smaller: a consumer, a reference or a held library left out.
std::vector<propGraph> propSmaller(const propGraph& g) {
  std::vector<propGraph> out;
  for (size_t a = 0; a < 2; ++a) {
    const propAxis& ax = g.axes[a];
    for (size_t i = 0; i < ax.consumers.size(); ++i) {
      propGraph s = g;
      s.axes[a].consumers.erase(s.axes[a].consumers.begin() + i);
      out.push_back(std::move(s));
      for (size_t j = 0; ax.consumers[i].refs.size() > 1 && j < ax.consumers[i].refs.size(); ++j) {
        propGraph t = g;
        auto& refs = t.axes[a].consumers[i].refs;
        refs.erase(refs.begin() + j);
        out.push_back(std::move(t));
      }
    }
    for (size_t i = 0; i < ax.held.size(); ++i) {
      propGraph s = g;
      s.axes[a].held.erase(s.axes[a].held.begin() + i);
      out.push_back(std::move(s));
    }
    for (size_t l = 0; l < ax.libs.size(); ++l) {
      for (size_t v = 0; v < ax.libs[l].versions.size(); ++v) {
        for (size_t b = 0; b < ax.libs[l].versions[v].bodies.size(); ++b) {
          for (size_t r = 0; r < ax.libs[l].versions[v].bodies[b].size(); ++r) {
            propGraph s = g;
            auto& body = s.axes[a].libs[l].versions[v].bodies[b];
            body.erase(body.begin() + r);
            out.push_back(std::move(s));
          }
        }
      }
    }
  }
  return out;
}

TEST(ClosureDiscoverProperty, SelectionAndDiscoveryAgreeWithTheReference) {
  uint32_t base = 7700;
  if (const char* s = std::getenv("VORLANE_CLOSURE_PROPERTY_SEED")) base = uint32_t(std::strtoul(s, nullptr, 10));
  constexpr int kGraphs = 300;
  int conflicts = 0;
  for (int i = 0; i < kGraphs; ++i) {
    propGraph g = propGenerate(base + uint32_t(i));
    std::string diff = propCheck(g);
    conflicts += propReference(g.axes[0]).error.empty() && propReference(g.axes[1]).error.empty() ? 0 : 1;
    if (diff.empty()) continue;
    for (bool smaller = true; smaller;) {
      smaller = false;
      for (propGraph& s : propSmaller(g)) {
        if (std::string d = propCheck(s); !d.empty()) {
          g = std::move(s);
          diff = std::move(d);
          smaller = true;
          break;
        }
      }
    }
    FAIL() << "graph of seed " << base + uint32_t(i) << " (shrunk):\n" << propPrint(g) << diff;
  }
  // The generator reaches both outcomes.
  EXPECT_GT(conflicts, 0);
  EXPECT_LT(conflicts, kGraphs);
}

}  // namespace
}  // namespace vorlane::closure
