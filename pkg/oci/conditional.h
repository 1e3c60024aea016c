#pragma once

// Conditional requests of the index refresh: a repository's tag listing and one manifest's
// referrers listing, asked with the validator of the previous answer so that an unchanged one
// costs a 304 and nothing is downloaded. Neither retries; the client passed in does.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/http/client.h"
#include "platform/os/context.h"

namespace vorlane::oci {

struct ConditionalTags {
  std::vector<std::string> Tags;
  std::string Validator;  // the answer's ETag, byte for byte; empty when none
  bool NotModified = false;
  bool MorePages = false;  // the answer linked a further page, which is never followed
};

Result<ConditionalTags> ConditionalListTags(const os::Context& ctx, std::string_view host, std::string_view repository,
                                            std::string_view validator, const std::shared_ptr<http::Client>& client);

struct ConditionalReferrers {
  std::string Validator;
  bool NotModified = false;
};

Result<ConditionalReferrers> ConditionalListReferrers(const os::Context& ctx, std::string_view host,
                                                      std::string_view repository, std::string_view digest,
                                                      const std::shared_ptr<http::Client>& client,
                                                      std::string_view validator);

}  // namespace vorlane::oci
