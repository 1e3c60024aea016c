#pragma once

// The single door to the network over HTTP: no client at all while the workspace is offline, and
// on every request an answer wait and a least answer rate, so that a server that goes silent
// (before its answer or part-way through it) or trickles its answer fails the request instead of
// hanging it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "pkg/errors/condition.h"
#include "pkg/workspaceconfig/config.h"
#include "pkg/workspaceconfig/resolved.h"
#include "platform/base/error.h"
#include "platform/http/client.h"
#include "platform/http/errors.h"
#include "platform/http/transport.h"
#include "platform/os/context.h"
#include "platform/os/time.h"

namespace vorlane::egress {

// Registers the package's conditions; part of the start-up list.
void Init();

const errors::Identity& ErrOfflineEgress();
const errors::Identity& ErrNoAnswerInTime();

// A new client whose transport is RoundTripper(), with no overall time limit; while the
// configuration is offline, none and the offline condition itself.
Result<std::shared_ptr<http::Client>> HTTPClient(const workspaceconfig::Config& config);

// The answer-wait transport over the process-wide default transport.
std::shared_ptr<http::RoundTripper> RoundTripper();

// Nothing for an absent or online workspace; else "<needs>, and <where the posture was set>: "
// and the offline condition. needs names what wanted the network.
Error RefuseIfOffline(const workspaceconfig::ResolvedWorkspace* workspace, std::string_view needs);

// How long a request under ctx waits for its answer to begin or to go on: what WithAnswerWait
// set when positive, else 30 seconds.
inline constexpr os::Duration kDefaultAnswerWait = std::chrono::seconds(30);
os::Context WithAnswerWait(const os::Context& ctx, os::Duration wait);
os::Duration AnswerWaitFor(const os::Context& ctx);

// Past a grace period from the moment its answer began, an answer must go on arriving at least
// at a least rate on average, so a server that trickles (a byte now and then, never silent for
// the answer wait) cannot hold a request for long: with the defaults a 4 MiB manifest has at most
// about nine minutes. What WithAnswerRate set when both are positive, else the defaults.
struct AnswerRate {
  os::Duration grace;
  uint64_t bytesPerSecond;
};
inline constexpr AnswerRate kDefaultAnswerRate{std::chrono::seconds(60), uint64_t{8} << 10};
os::Context WithAnswerRate(const os::Context& ctx, AnswerRate rate);
AnswerRate AnswerRateFor(const os::Context& ctx);

// The plain transport of a client: its own when it is one; for a client over the answer wait, a
// copy of the plain transport beneath with a 30-second response-header time-out (one copy per
// plain transport for the process); else none.
std::pair<std::shared_ptr<http::CurlTransport>, bool> StandardTransport(const std::shared_ptr<http::Client>& client);

// The sentence naming where the workspace's offline posture was set.
std::string offlinePostureSource(const workspaceconfig::ResolvedWorkspace& workspace);

// A request the server kept waiting past its answer wait.
class noAnswerError final : public http::NetErrorNode {
 public:
  noAnswerError(std::string host, os::Duration wait, bool partway)
      : host(std::move(host)), wait(wait), partway(partway) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override;
  bool Timeout() const override { return true; }
  bool Temporary() const { return true; }
  std::string host;
  os::Duration wait;
  bool partway;
};

// An answer that came slower than the least rate past its grace period.
class slowAnswerError final : public http::NetErrorNode {
 public:
  slowAnswerError(std::string host, uint64_t bytes, os::Duration took, AnswerRate rate)
      : host(std::move(host)), bytes(bytes), took(took), rate(rate) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override;
  bool Timeout() const override { return true; }
  bool Temporary() const { return true; }
  std::string host;
  uint64_t bytes;
  os::Duration took;
  AnswerRate rate;
};

// The answer wait laid over next.
class answerWaitTransport final : public http::RoundTripper {
 public:
  explicit answerWaitTransport(std::shared_ptr<http::RoundTripper> next) : next(std::move(next)) {}
  Result<http::Response> RoundTrip(const http::Request& req) override;
  std::shared_ptr<http::RoundTripper> next;
};

}  // namespace vorlane::egress
