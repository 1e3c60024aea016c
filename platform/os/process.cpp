#include "platform/os/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/base/strconv.h"
#include "platform/os/env.h"
#include "platform/os/errors.h"
#include "platform/os/signal.h"

extern char** environ;

namespace vorlane::os {

namespace {

bool isExecutable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & 0111) != 0;
}

class execNotFound final : public ErrorNode {
 public:
  explicit execNotFound(std::string name) : name_(std::move(name)) {}
  std::string Text() const override {
    return "exec: " + strconv::Quote(name_) + ": executable file not found in $PATH";
  }
  bool Is(const Error& target) const override { return target == ErrNotExist(); }

 private:
  std::string name_;
};

// `exec: "x": cannot run executable found relative to current directory`, unwrapping to ErrDot.
class execDot final : public ErrorNode {
 public:
  explicit execDot(std::string name) : name_(std::move(name)) {}
  std::string Text() const override { return "exec: " + strconv::Quote(name_) + ": " + ErrDot().Text(); }
  Unwrapped Unwrap() const override { return Unwrapped::One(ErrDot()); }

 private:
  std::string name_;
};

struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

bool makePipe(Fd& r, Fd& w) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  r.fd = p[0];
  w.fd = p[1];
  return true;
}

}  // namespace

std::string ExitError::Text() const {
  if (Result.Signal != 0) return "signal: " + SignalName(Result.Signal);
  return "exit status " + std::to_string(Result.ExitCode);
}

const Error& ErrDot() {
  static const Error e = New("cannot run executable found relative to current directory");
  return e;
}

Result<std::string> LookPath(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    if (isExecutable(program)) return program;
    return std::unexpected(PathErr("exec", program, access(program.c_str(), F_OK) == 0 ? EACCES : ENOENT));
  }
  std::string pathEnv = Getenv("PATH");
  size_t start = 0;
  for (;;) {
    size_t end = pathEnv.find(':', start);
    std::string dir = pathEnv.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    if (isExecutable(candidate)) {
      // A relative PATH entry (or an empty one, meaning ".") would run whatever the working
      // directory holds under that name.
      if (candidate[0] != '/') return std::unexpected(Error::Make<execDot>(program));
      return candidate;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::unexpected(Error::Make<execNotFound>(program));
}

Result<ProcessResult> Run(const Context& ctx, const Command& cmd) {
  if (Error err = ctx.Err()) return std::unexpected(err);
  auto path = LookPath(cmd.Program);
  if (!path) return std::unexpected(path.error());

  // Everything the child needs is prepared before the fork: after it, only calls that are safe
  // in a child of a threaded process.
  std::vector<std::string> argvText;
  argvText.push_back(cmd.Program);
  argvText.insert(argvText.end(), cmd.Args.begin(), cmd.Args.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = cmd.Env ? *cmd.Env : std::vector<std::string>();
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  char** childEnv = cmd.Env ? envp.data() : environ;

  Fd inR, inW, outR, outW, errR, errW, failR, failW, wakeR, wakeW;
  if (!makePipe(inR, inW) || !makePipe(outR, outW) || !makePipe(errR, errW) || !makePipe(failR, failW) ||
      !makePipe(wakeR, wakeW)) {
    return std::unexpected(SyscallErr("pipe", errno));
  }
  const char* dir = cmd.Dir.empty() ? nullptr : cmd.Dir.c_str();
  const char* file = path->c_str();

  pid_t pid = fork();
  if (pid < 0) return std::unexpected(SyscallErr("fork", errno));
  if (pid == 0) {
    dup2(inR.fd, 0);
    dup2(outW.fd, 1);
    dup2(errW.fd, 2);
    int stage = 0;  // 0: chdir failed, 1: exec failed
    if (dir == nullptr || chdir(dir) == 0) {
      stage = 1;
      execve(file, argv.data(), childEnv);
    }
    int report[2] = {stage, errno};
    ssize_t ignored = write(failW.fd, report, sizeof report);
    (void)ignored;
    _exit(127);
  }
  inR.reset();
  outW.reset();
  errW.reset();
  failW.reset();

  // Did the exec happen? The failure pipe closes on exec, or carries why not.
  int report[2] = {0, 0};
  ssize_t got;
  do {
    got = read(failR.fd, report, sizeof report);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof report)) {
    waitpid(pid, nullptr, 0);
    if (report[0] == 0) return std::unexpected(PathErr("chdir", cmd.Dir, report[1]));
    return std::unexpected(PathErr("fork/exec", *path, report[1]));
  }

  // The context's end pokes the wake pipe, so that the loop below need not poll on a clock.
  // The poke may run on another thread after we unsubscribed, so it reaches the descriptor only
  // through a guarded slot that is emptied before the descriptor closes.
  struct Wake {
    std::mutex mu;
    int fd = -1;  // guarded by mu
  };
  auto wake = std::make_shared<Wake>();
  wake->fd = wakeW.fd;
  Event done = ctx.Done();
  uint64_t sub = done.Subscribe([wake] {
    std::lock_guard lock(wake->mu);
    if (wake->fd < 0) return;
    char c = 1;
    ssize_t ignored = write(wake->fd, &c, 1);
    (void)ignored;
  });
  // A child that exits before reading all its input must not kill us with SIGPIPE: block it on
  // this thread while we write, and discard any that arrived.
  sigset_t pipeSet, oldSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);

  ProcessResult result;
  std::string_view input = cmd.Stdin;
  if (input.empty()) inW.reset();
  fcntl(inW.fd, F_SETFL, O_NONBLOCK);
  bool killed = false;
  while (outR.fd >= 0 || errR.fd >= 0) {
    pollfd fds[4];
    int n = 0;
    int outIdx = -1, errIdx = -1, inIdx = -1, wakeIdx = -1;
    if (outR.fd >= 0) fds[outIdx = n++] = {outR.fd, POLLIN, 0};
    if (errR.fd >= 0) fds[errIdx = n++] = {errR.fd, POLLIN, 0};
    if (inW.fd >= 0) fds[inIdx = n++] = {inW.fd, POLLOUT, 0};
    if (!killed) fds[wakeIdx = n++] = {wakeR.fd, POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buf[65536];
    auto drain = [&](int idx, Fd& fd, std::string& into) {
      if (idx < 0 || fds[idx].revents == 0) return;
      ssize_t r = read(fd.fd, buf, sizeof buf);
      if (r > 0) {
        into.append(buf, static_cast<size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        fd.reset();
      }
    };
    drain(outIdx, outR, result.Stdout);
    drain(errIdx, errR, result.Stderr);
    if (inIdx >= 0 && fds[inIdx].revents != 0) {
      ssize_t w = write(inW.fd, input.data(), input.size());
      if (w > 0) input.remove_prefix(static_cast<size_t>(w));
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) inW.reset();
    }
    if (wakeIdx >= 0 && fds[wakeIdx].revents != 0) {
      kill(pid, SIGKILL);
      killed = true;
    }
  }
  done.Unsubscribe(sub);
  {
    std::lock_guard lock(wake->mu);
    wake->fd = -1;
  }
  inW.reset();
  timespec zero{};
  while (sigtimedwait(&pipeSet, nullptr, &zero) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (killed) return std::unexpected(ctx.Err());
  if (WIFSIGNALED(status)) {
    result.ExitCode = -1;
    result.Signal = WTERMSIG(status);
  } else {
    result.ExitCode = WEXITSTATUS(status);
  }
  if (result.ExitCode != 0) return std::unexpected(Error::Make<ExitError>(std::move(result)));
  return result;
}

}  // namespace vorlane::os
