// Test guest: answers whatever its configuration says. describe answers the value under
// "describe" (a fixed provider record when there is none); every other export answers the value
// under its own name and returns the status under "<name>.status". Each call but "calls" is
// counted, and "calls" answers the count.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "guests/kit/hostfuncs.h"

namespace {

namespace kit = vorlane::kit;

constexpr std::string_view kDefaultDescribe =
    R"({"abi_version":"v1beta1","plugin_type":"provider","capabilities":["render"],)"
    R"("exports":[{"name":"render_node","host_functions":["vorlane_log"]},{"name":"check_graph"}],)"
    R"("metadata":{"version":"1.2.3-dirty"}})";

int32_t parseStatus(std::string_view text) {
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  return v;
}

void count() {
  const std::optional<kit::Bytes> held = kit::Var("calls");
  int32_t n = held ? parseStatus(std::string_view(reinterpret_cast<const char*>(held->data()), held->size())) : 0;
  const std::string next = std::to_string(n + 1);
  kit::SetVar("calls", {reinterpret_cast<const uint8_t*>(next.data()), next.size()});
}

int32_t answer(std::string_view name, std::string_view fallback = {}) {
  count();
  const std::optional<std::string> value = kit::Config(name);
  if (value) {
    kit::Output(*value);
  } else if (!fallback.empty()) {
    kit::Output(fallback);
  }
  const std::optional<std::string> status = kit::Config(std::string(name) + ".status");
  return status ? parseStatus(*status) : 0;
}

}  // namespace

VORLANE_EXPORT(describe) { return answer("describe", kDefaultDescribe); }
VORLANE_EXPORT(render_node) { return answer("render_node"); }
VORLANE_EXPORT(check_graph) { return answer("check_graph"); }
VORLANE_EXPORT(lint_rules) { return answer("lint_rules"); }
VORLANE_EXPORT(parse) { return answer("parse"); }
VORLANE_EXPORT(step) { return answer("step"); }
VORLANE_EXPORT(verdict_ir) { return answer("verdict_ir"); }
VORLANE_EXPORT(cli_run) { return answer("cli_run"); }

// Logs a line, so the module imports one host function for the describe record to account for.
VORLANE_EXPORT(log_line) {
  count();
  kit::HostLog(kit::LogLevel::kInfo, "describer");
  return 0;
}

VORLANE_EXPORT(calls) {
  const std::optional<kit::Bytes> held = kit::Var("calls");
  if (held) kit::Output(*held);
  return 0;
}
