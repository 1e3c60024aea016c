#pragma once

// A registry stand-in on 127.0.0.1 whose listings never end, for the bounds of the clients that
// follow them: tag listings, the catalog and the referrers API all answer every page with a
// Link to a next page.

#include <atomic>
#include <memory>
#include <string>

#include "platform/http/httptest/httptest.h"

namespace vorlane::registrytest {

enum class Paging {
  kSelfLink,  // every page links to itself
  kEndless,   // every page links to a page never asked for before
};

class HostileRegistry {
 public:
  // Each page holds pageEntries entries (tags, repositories or referrer descriptors).
  HostileRegistry(Paging how, int pageEntries);
  const Error& StartError() const { return server_->StartError(); }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_->Port()); }
  // The listing pages asked for so far.
  int Pages() const { return pages_.load(); }

 private:
  void serve(http::ResponseWriter& w, const http::ServerRequest& r);
  Paging how_;
  int pageEntries_;
  std::atomic<int> pages_{0};
  std::unique_ptr<httptest::LoopbackServer> server_;
};

}  // namespace vorlane::registrytest
