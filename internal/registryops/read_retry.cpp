#include "internal/registryops/read_retry.h"

#include <cstring>

#include "internal/retry/retry.h"
#include "pkg/egress/egress.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/registry_busy.h"
#include "platform/base/fmt.h"
#include "platform/ocidist/errors.h"
#include "platform/os/io.h"

namespace vorlane::registryops {
namespace {

// An answer the registry refused with a transient status; the answer itself is kept by the
// round trip so the last one can be handed back.
class refusedRead final : public ErrorNode {
 public:
  explicit refusedRead(Error answer) : answer(std::move(answer)) {}
  std::string Text() const override { return answer.Text(); }
  Unwrapped Unwrap() const override { return Unwrapped::One(answer); }
  Error answer;
};

// Serves bytes read ahead; closing does nothing.
class heldBody final : public http::ReadCloser {
 public:
  explicit heldBody(std::string data) : data_(std::move(data)) {}
  Result<size_t> Read(std::span<uint8_t> buf) override {
    size_t n = std::min(buf.size(), data_.size() - pos_);
    if (n > 0) std::memcpy(buf.data(), data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  void Close() override {}

 private:
  std::string data_;
  size_t pos_ = 0;
};

// Serves the bytes read ahead, then the rest of the received body; closing closes it.
class headThenRest final : public http::ReadCloser {
 public:
  headThenRest(std::string head, std::unique_ptr<http::ReadCloser> rest) : head_(std::move(head)), rest_(std::move(rest)) {}
  Result<size_t> Read(std::span<uint8_t> buf) override {
    if (buf.empty()) return size_t{0};
    if (pos_ < head_.size()) {
      size_t n = std::min(buf.size(), head_.size() - pos_);
      std::memcpy(buf.data(), head_.data() + pos_, n);
      pos_ += n;
      return n;
    }
    return rest_->Read(buf);
  }
  void Close() override { rest_->Close(); }

 private:
  std::string head_;
  size_t pos_ = 0;
  std::unique_ptr<http::ReadCloser> rest_;
};

void closeBody(http::Response& resp) {
  if (resp.Body != nullptr) resp.Body->Close();
}

// Reads the body through, up to one byte past the held limit.
Error readThrough(http::Response& resp) {
  constexpr size_t limit = kReadThroughBytes + 1;
  std::string got;
  std::string chunk(64 * 1024, '\0');
  while (got.size() < limit) {
    size_t want = std::min(chunk.size(), limit - got.size());
    auto n = resp.Body->Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(chunk.data()), want));
    if (!n) {
      resp.Body->Close();
      if (Is(n.error(), os::ErrUnexpectedEOF())) return n.error();
      // Counts as an answer cut short, which is worth another try.
      return Errorf("the response body ended early: %w: %w", os::ErrUnexpectedEOF(), n.error());
    }
    if (*n == 0) break;
    got.append(chunk.data(), *n);
  }
  if (got.size() < limit) {
    resp.Body->Close();
    resp.Body = std::make_unique<heldBody>(std::move(got));
    return {};
  }
  resp.Body = std::make_unique<headThenRest>(std::move(got), std::move(resp.Body));
  return {};
}

}  // namespace

Result<http::Response> readRetryingTransport::RoundTrip(const http::Request& req) {
  if ((req.Method != "GET" && req.Method != "HEAD") || req.HasBody()) return base->RoundTrip(req);
  const os::Context& ctx = req.Ctx;
  int attempts = 0;
  std::optional<http::Response> kept;  // the refused answer of the latest attempt
  auto attempt = [&]() -> Result<http::Response> {
    attempts++;
    if (attempts > 1) oci::NoteAskedAgain(ctx);
    if (kept) {
      closeBody(*kept);
      kept.reset();
    }
    auto resp = base->RoundTrip(req);
    if (!resp) return std::unexpected(resp.error());
    // Busy answers are the back-pressure transport's business above.
    if (oci::IsBusyAnswer(&*resp)) return resp;
    if (resp->StatusCode >= 400) {
      Error answer = Error::Make<ocidist::ErrorResponse>(req.Method, req.Url, resp->StatusCode);
      if (oci::IsTransientRegistryError(answer)) {
        kept = std::move(*resp);
        return std::unexpected(Error::Make<refusedRead>(std::move(answer)));
      }
    }
    if (req.Method == "GET" && resp->StatusCode >= 200 && resp->StatusCode <= 299) {
      if (Error err = readThrough(*resp)) return std::unexpected(err);
    }
    return resp;
  };
  auto got = retry::Transient(ctx, pause, attempt, [](const Error& err) { return oci::IsTransientRegistryError(err); });
  if (got) return got;
  // The registry's own refusal goes back as an answer, for the caller to report its own way.
  if (kept && As<refusedRead>(got.error()) != nullptr) {
    http::Response resp = std::move(*kept);
    return resp;
  }
  if (kept) closeBody(*kept);
  return std::unexpected(got.error());
}

Result<std::shared_ptr<http::Client>> retryingReadClient(const workspaceconfig::Config& config, os::Duration pause) {
  if (config.Offline) return std::unexpected(Error(egress::ErrOfflineEgress()));
  auto client = egress::HTTPClient(config);
  if (!client) return std::unexpected(client.error());
  (*client)->Transport = std::make_shared<readRetryingTransport>(egress::RoundTripper(), pause);
  return *client;
}

}  // namespace vorlane::registryops
