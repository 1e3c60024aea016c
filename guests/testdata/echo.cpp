// Test guest: the calling layer's plain paths.
#include <cstdlib>
#include <string>

#include "guests/kit/kit.h"

using namespace vorlane::kit;

// The output is the input.
VORLANE_EXPORT(echo) {
  Output(Input());
  return 0;
}

// The input becomes the call's error.
VORLANE_EXPORT(fail) {
  SetError(InputString());
  return 1;
}

// The status is the input's first byte; no output.
VORLANE_EXPORT(status) {
  Bytes in = Input();
  return in.empty() ? 0 : in[0];
}

// Exits through WASI with the input's first byte as status, after setting an output.
VORLANE_EXPORT(quit) {
  Output("before exit");
  Bytes in = Input();
  std::exit(in.empty() ? 0 : in[0]);
}

// The configuration value named by the input.
VORLANE_EXPORT(config) {
  auto v = Config(InputString());
  if (!v) {
    SetError("no config " + InputString());
    return 1;
  }
  Output(*v);
  return 0;
}

// Counts its calls in a variable that outlives them.
VORLANE_EXPORT(count) {
  auto v = Var("count");
  int n = v ? std::atoi(std::string(v->begin(), v->end()).c_str()) : 0;
  std::string s = std::to_string(n + 1);
  SetVar("count", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  Output(s);
  return 0;
}

// Logs the input at every level.
VORLANE_EXPORT(log) {
  std::string in = InputString();
  Log(LogLevel::kDebug, "debug " + in);
  Log(LogLevel::kInfo, "info " + in);
  Log(LogLevel::kError, "error " + in);
  return 0;
}

// Reads a block offset from the input and loads from it, inside or outside the block space.
VORLANE_EXPORT(peek) {
  std::string in = InputString();
  Output(std::to_string(vorlane_env_load_u64(std::strtoull(in.c_str(), nullptr, 10))));
  return 0;
}

// An export that returns nothing: status 0.
extern "C" __attribute__((export_name("quiet"))) void quiet() { Output("quiet"); }

// An export of the wrong shape.
extern "C" __attribute__((export_name("takes_arg"))) int32_t takes_arg(int32_t x) { return x; }
