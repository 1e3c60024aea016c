// WASI preview 1 for sandboxed guests: arguments from the instance's configuration, an empty
// environment, a realtime clock that reads 0 and the host's monotonic clock, the kernel's random
// source, stdin at end of file, stdout and stderr to the host's sinks, clock-only poll_oneoff
// that the call's context interrupts, proc_exit as the call's status, and no file system or
// sockets: every other function is present and answers EBADF for a descriptor that does not
// exist and ENOSYS otherwise.

#include <cstring>

#include "platform/base/fmt.h"
#include "platform/os/random.h"
#include "platform/wasmrt/native.h"

namespace vorlane::wasmrt {

namespace {

using State = PluginInstance::State;
using Args = std::span<const uint64_t>;
using Results = std::span<uint64_t>;

enum Errno : uint32_t {
  kSuccess = 0,
  kBadf = 8,
  kFault = 21,
  kInval = 28,
  kIo = 29,
  kNosys = 52,
  kSpipe = 70,
};

constexpr uint32_t kStdin = 0, kStdout = 1, kStderr = 2;
constexpr uint8_t kCharacterDevice = 2;

// Bounds-checked views of the guest's memory.
class Mem {
 public:
  explicit Mem(State& st) : m_(st.Memory()) {}
  bool ok(uint64_t ptr, uint64_t n) const { return ptr <= m_.size() && n <= m_.size() - ptr; }
  uint8_t* at(uint64_t ptr) { return m_.data() + ptr; }
  uint32_t u32(uint64_t ptr) const {
    uint32_t v;
    std::memcpy(&v, m_.data() + ptr, 4);
    return v;
  }
  uint64_t u64(uint64_t ptr) const {
    uint64_t v;
    std::memcpy(&v, m_.data() + ptr, 8);
    return v;
  }
  void put32(uint64_t ptr, uint32_t v) { std::memcpy(m_.data() + ptr, &v, 4); }
  void put64(uint64_t ptr, uint64_t v) { std::memcpy(m_.data() + ptr, &v, 8); }
  void put16(uint64_t ptr, uint16_t v) { std::memcpy(m_.data() + ptr, &v, 2); }

 private:
  std::span<uint8_t> m_;
};

Error ret(Results r, uint32_t errno_) {
  r[0] = errno_;
  return nullptr;
}

uint32_t arg32(Args a, size_t i) { return static_cast<uint32_t>(a[i]); }

uint64_t monotonicNanos() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(os::MonoNow().time_since_epoch()).count());
}

// Sizes and contents of a list of strings laid out as argv: pointers, then NUL-ended bytes.
Error stringsSizes(const std::vector<std::string>& list, State& st, Args a, Results r) {
  const uint32_t countPtr = arg32(a, 0), sizePtr = arg32(a, 1);
  Mem m(st);
  if (!m.ok(countPtr, 4) || !m.ok(sizePtr, 4)) return ret(r, kFault);
  uint64_t size = 0;
  for (const std::string& s : list) size += s.size() + 1;
  m.put32(countPtr, static_cast<uint32_t>(list.size()));
  m.put32(sizePtr, static_cast<uint32_t>(size));
  return ret(r, kSuccess);
}
Error stringsGet(const std::vector<std::string>& list, State& st, Args a, Results r) {
  const uint32_t ptrs = arg32(a, 0);
  uint64_t buf = arg32(a, 1);
  Mem m(st);
  if (!m.ok(ptrs, 4 * static_cast<uint64_t>(list.size()))) return ret(r, kFault);
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string& s = list[i];
    if (!m.ok(buf, s.size() + 1)) return ret(r, kFault);
    m.put32(ptrs + 4 * i, static_cast<uint32_t>(buf));
    std::memcpy(m.at(buf), s.data(), s.size());
    *m.at(buf + s.size()) = 0;
    buf += s.size() + 1;
  }
  return ret(r, kSuccess);
}

Error argsSizesGet(State& st, Args a, Results r) { return stringsSizes(st.config.args, st, a, r); }
Error argsGet(State& st, Args a, Results r) { return stringsGet(st.config.args, st, a, r); }
Error environSizesGet(State& st, Args a, Results r) { return stringsSizes({}, st, a, r); }
Error environGet(State& st, Args a, Results r) { return stringsGet({}, st, a, r); }

Error clockResGet(State& st, Args a, Results r) {
  const uint32_t id = arg32(a, 0), ptr = arg32(a, 1);
  if (id > 1) return ret(r, kInval);
  Mem m(st);
  if (!m.ok(ptr, 8)) return ret(r, kFault);
  m.put64(ptr, 1);
  return ret(r, kSuccess);
}

Error clockTimeGet(State& st, Args a, Results r) {
  const uint32_t id = arg32(a, 0), ptr = arg32(a, 2);
  if (id > 1) return ret(r, kInval);
  Mem m(st);
  if (!m.ok(ptr, 8)) return ret(r, kFault);
  // The realtime clock reads 0, so nothing the guest computes depends on the date.
  m.put64(ptr, id == 0 ? 0 : monotonicNanos());
  return ret(r, kSuccess);
}

Error randomGet(State& st, Args a, Results r) {
  const uint32_t ptr = arg32(a, 0), n = arg32(a, 1);
  Mem m(st);
  if (!m.ok(ptr, n)) return ret(r, kFault);
  auto bytes = os::RandomBytes(n);
  if (!bytes) return ret(r, kIo);
  if (n != 0) std::memcpy(m.at(ptr), bytes->data(), n);
  return ret(r, kSuccess);
}

Error fdWrite(State& st, Args a, Results r) {
  const uint32_t fd = arg32(a, 0), iovs = arg32(a, 1), count = arg32(a, 2), nwritten = arg32(a, 3);
  if (fd != kStdout && fd != kStderr) return ret(r, kBadf);
  Mem m(st);
  if (!m.ok(iovs, 8 * static_cast<uint64_t>(count)) || !m.ok(nwritten, 4)) return ret(r, kFault);
  const OutputSink& sink = fd == kStdout ? st.config.stdoutSink : st.config.stderrSink;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t buf = m.u32(iovs + 8 * i), len = m.u32(iovs + 8 * i + 4);
    if (!m.ok(buf, len)) return ret(r, kFault);
    if (sink && len != 0) sink(std::span<const uint8_t>(m.at(buf), len));
    total += len;
  }
  m.put32(nwritten, static_cast<uint32_t>(total));
  return ret(r, kSuccess);
}

Error fdRead(State& st, Args a, Results r) {
  const uint32_t fd = arg32(a, 0), nread = arg32(a, 3);
  if (fd != kStdin) return ret(r, kBadf);
  Mem m(st);
  if (!m.ok(nread, 4)) return ret(r, kFault);
  m.put32(nread, 0);  // end of file
  return ret(r, kSuccess);
}

Error fdFdstatGet(State& st, Args a, Results r) {
  const uint32_t fd = arg32(a, 0), ptr = arg32(a, 1);
  if (fd > kStderr) return ret(r, kBadf);
  Mem m(st);
  if (!m.ok(ptr, 24)) return ret(r, kFault);
  std::memset(m.at(ptr), 0, 24);
  *m.at(ptr) = kCharacterDevice;
  m.put64(ptr + 8, fd == kStdin ? uint64_t{1} << 1 : uint64_t{1} << 6);  // fd_read or fd_write
  return ret(r, kSuccess);
}

Error fdFilestatGet(State& st, Args a, Results r) {
  const uint32_t fd = arg32(a, 0), ptr = arg32(a, 1);
  if (fd > kStderr) return ret(r, kBadf);
  Mem m(st);
  if (!m.ok(ptr, 64)) return ret(r, kFault);
  std::memset(m.at(ptr), 0, 64);
  *m.at(ptr + 16) = kCharacterDevice;
  return ret(r, kSuccess);
}

Error fdClose(State&, Args a, Results r) { return ret(r, arg32(a, 0) > kStderr ? kBadf : kSuccess); }
Error fdSeek(State&, Args a, Results r) { return ret(r, arg32(a, 0) > kStderr ? kBadf : kSpipe); }
Error fdPrestatGet(State&, Args, Results r) { return ret(r, kBadf); }  // nothing is preopened

// Functions on a descriptor (argument Fd) that no descriptor here supports.
template <size_t Fd>
Error unsupportedOnFd(State&, Args a, Results r) {
  return ret(r, arg32(a, Fd) > kStderr ? kBadf : kNosys);
}
Error nosys(State&, Args, Results r) { return ret(r, kNosys); }

Error procExit(State&, Args a, Results) { return Error::Make<ExitError>(arg32(a, 0)); }

// Sleeps until the first clock subscription is due (clocks only; a descriptor subscription gets
// an ENOSYS event at once), interrupted when the call's context ends.
Error pollOneoff(State& st, Args a, Results r) {
  const uint32_t in = arg32(a, 0), out = arg32(a, 1), n = arg32(a, 2), neventsPtr = arg32(a, 3);
  if (n == 0) return ret(r, kInval);
  Mem m(st);
  if (!m.ok(in, 48 * static_cast<uint64_t>(n)) || !m.ok(out, 32 * static_cast<uint64_t>(n)) || !m.ok(neventsPtr, 4)) {
    return ret(r, kFault);
  }
  struct Sub {
    uint64_t userdata;
    uint8_t tag;
    uint16_t error;
    uint64_t due;  // monotonic nanoseconds
  };
  std::vector<Sub> subs;
  const uint64_t now = monotonicNanos();
  bool immediate = false;
  uint64_t first = ~uint64_t{0};
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t p = in + 48 * static_cast<uint64_t>(i);
    Sub s{m.u64(p), *m.at(p + 8), 0, 0};
    if (s.tag != 0) {
      s.error = kNosys;
      immediate = true;
    } else {
      const uint32_t clock = m.u32(p + 16);
      const uint64_t timeout = m.u64(p + 24);
      uint16_t flags;
      std::memcpy(&flags, m.at(p + 40), 2);
      const bool absolute = (flags & 1) != 0;
      if (clock > 1) {
        s.error = kInval;
        immediate = true;
      } else if (!absolute) {
        s.due = now + std::min(timeout, ~uint64_t{0} - now);
      } else {
        // An absolute realtime is measured from the guest's realtime of 0.
        s.due = clock == 1 ? timeout : now + std::min(timeout, ~uint64_t{0} - now);
      }
      if (s.error == 0) first = std::min(first, s.due);
    }
    subs.push_back(s);
  }
  uint64_t woke = now;
  if (!immediate && first > now) {
    const uint64_t wait = std::min<uint64_t>(first - now, uint64_t{365} * 24 * 3600 * 1000000000ull);
    if (Error err = os::Sleep(st.ctx, os::Duration(static_cast<int64_t>(wait))); err) return err;
    woke = monotonicNanos();
  }
  uint32_t events = 0;
  for (const Sub& s : subs) {
    const bool ready = s.tag != 0 || s.error != 0 || (!immediate && s.due <= woke);
    if (!ready) continue;
    const uint64_t p = out + 32 * static_cast<uint64_t>(events++);
    std::memset(m.at(p), 0, 32);
    m.put64(p, s.userdata);
    m.put16(p + 8, s.error);
    *m.at(p + 10) = s.tag;
  }
  m.put32(neventsPtr, events);
  return ret(r, kSuccess);
}

constexpr NativeFunc kWasi[] = {
    {"args_get", "ii", "i", argsGet},
    {"args_sizes_get", "ii", "i", argsSizesGet},
    {"environ_get", "ii", "i", environGet},
    {"environ_sizes_get", "ii", "i", environSizesGet},
    {"clock_res_get", "ii", "i", clockResGet},
    {"clock_time_get", "iIi", "i", clockTimeGet},
    {"fd_advise", "iIIi", "i", unsupportedOnFd<0>},
    {"fd_allocate", "iII", "i", unsupportedOnFd<0>},
    {"fd_close", "i", "i", fdClose},
    {"fd_datasync", "i", "i", unsupportedOnFd<0>},
    {"fd_fdstat_get", "ii", "i", fdFdstatGet},
    {"fd_fdstat_set_flags", "ii", "i", unsupportedOnFd<0>},
    {"fd_fdstat_set_rights", "iII", "i", unsupportedOnFd<0>},
    {"fd_filestat_get", "ii", "i", fdFilestatGet},
    {"fd_filestat_set_size", "iI", "i", unsupportedOnFd<0>},
    {"fd_filestat_set_times", "iIIi", "i", unsupportedOnFd<0>},
    {"fd_pread", "iiiIi", "i", unsupportedOnFd<0>},
    {"fd_prestat_get", "ii", "i", fdPrestatGet},
    {"fd_prestat_dir_name", "iii", "i", fdPrestatGet},
    {"fd_pwrite", "iiiIi", "i", unsupportedOnFd<0>},
    {"fd_read", "iiii", "i", fdRead},
    {"fd_readdir", "iiiIi", "i", unsupportedOnFd<0>},
    {"fd_renumber", "ii", "i", unsupportedOnFd<0>},
    {"fd_seek", "iIii", "i", fdSeek},
    {"fd_sync", "i", "i", unsupportedOnFd<0>},
    {"fd_tell", "ii", "i", fdSeek},
    {"fd_write", "iiii", "i", fdWrite},
    {"path_create_directory", "iii", "i", unsupportedOnFd<0>},
    {"path_filestat_get", "iiiii", "i", unsupportedOnFd<0>},
    {"path_filestat_set_times", "iiiiIIi", "i", unsupportedOnFd<0>},
    {"path_link", "iiiiiii", "i", unsupportedOnFd<0>},
    {"path_open", "iiiiiIIii", "i", unsupportedOnFd<0>},
    {"path_readlink", "iiiiii", "i", unsupportedOnFd<0>},
    {"path_remove_directory", "iii", "i", unsupportedOnFd<0>},
    {"path_rename", "iiiiii", "i", unsupportedOnFd<0>},
    {"path_symlink", "iiiii", "i", unsupportedOnFd<2>},
    {"path_unlink_file", "iii", "i", unsupportedOnFd<0>},
    {"poll_oneoff", "iiii", "i", pollOneoff},
    {"proc_exit", "i", "", procExit},
    {"proc_raise", "i", "i", nosys},
    {"sched_yield", "", "i", nosys},
    {"random_get", "ii", "i", randomGet},
    {"sock_accept", "iii", "i", unsupportedOnFd<0>},
    {"sock_recv", "iiiiii", "i", unsupportedOnFd<0>},
    {"sock_send", "iiiii", "i", unsupportedOnFd<0>},
    {"sock_shutdown", "ii", "i", unsupportedOnFd<0>},
};

}  // namespace

std::span<const NativeFunc> WasiFunctions() { return kWasi; }

}  // namespace vorlane::wasmrt
