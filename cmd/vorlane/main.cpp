#include <cstdio>
#include <string_view>

#include "internal/startup/startup.h"

namespace {

constexpr std::string_view kUsage =
    "Vorlane compiles declarative aggregates into intermediate representation and deployment artifacts.\n"
    "\n"
    "Usage:\n"
    "  vorlane [command]\n"
    "\n"
    "Available Commands:\n"
    "  version     Print the version\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for vorlane\n";

}  // namespace

int main(int argc, char** argv) {
  vorlane::startup::Run();
  if (argc > 1 && std::string_view(argv[1]) == "version") {
    std::printf("vorlane %s\n", VORLANE_VERSION);
    return 0;
  }
  if (argc > 1 && std::string_view(argv[1]) != "-h" && std::string_view(argv[1]) != "--help") {
    std::fprintf(stderr, "Error: unknown command \"%s\" for \"vorlane\"\nRun 'vorlane --help' for usage.\n", argv[1]);
    return 1;
  }
  std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
  return 0;
}
