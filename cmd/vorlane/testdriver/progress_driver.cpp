// Tests only: plays a scripted progress sequence on standard error, so that a test can look at
// what a real terminal shows.
//   progress_driver build|fail|beside [--plain] [--progress]

#include <string>
#include <string_view>
#include <thread>

#include "cmd/vorlane/build_progress.h"
#include "platform/cli/terminal.h"

using namespace vorlane;

int main(int argc, char** argv) {
  std::string_view scenario = argc > 1 ? argv[1] : "build";
  bool plain = false, progress = false;
  for (int i = 2; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--plain") plain = true;
    if (a == "--progress") progress = true;
  }
  auto err = cli::StderrFile();
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
  if (scenario == "beside") {
    shell::progressReporter p(*err, false, false, progress, plain, plain, {});
    auto side = p.beside(err);
    int a = p.beginStep("fetching index");
    pause();
    (void)side->Write("side output line\n");
    pause();
    p.endStep(a, false);
    int b = p.beginStep("verifying signatures");
    pause();
    p.endStep(b, false);
    p.finish();
    return 0;
  }
  shell::progressReporter p(*err, false, false, progress, plain, plain, shell::buildProgressSpine(false));
  for (int i = 0; i < 5; ++i) {
    p.phase(i);
    pause();
    if (scenario == "fail" && i == 2) {
      p.finishFailed();
      return 1;
    }
  }
  for (int n = 1; n <= 20; ++n) {
    p.renderNode(n, 20, "node");
    if (n % 5 == 0) pause();
  }
  p.finish();
  return 0;
}
