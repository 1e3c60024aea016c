#pragma once

// The attachments that ride on connections: a long-form connection's `features` fill slots of
// its socket, and each becomes an attachment of the consuming component named "<alias>.<slot>".
// Every stage enumerates them through ConnectionAttachments, in document order and unfiltered.

#include <functional>
#include <memory>
#include <string>

#include "pkg/types/aggregate.h"
#include "pkg/types/release.h"
#include "pkg/types/uses.h"
#include "platform/record/fields.h"

namespace vorlane::types {

// The connection an attachment rides on. The slot travels in the attachment's name, so it is
// not part of either codec.
struct AttachmentConnection {
  std::string Socket;
  std::string Alias;
  std::string Attachment;  // the slot; never written
  friend bool operator==(const AttachmentConnection&, const AttachmentConnection&) = default;
};

// A sequence of (connection, attachment) pairs over a copy of the holder taken when it was made.
// A run calls the visit function once per pair, in order, until it answers false (stop). Runs
// are independent and never change the holder.
template <class Holder, class Att>
class ConnectionAttachmentSeq {
 public:
  using VisitFn = std::function<bool(const AttachmentConnection&, const Att&)>;
  explicit ConnectionAttachmentSeq(const Holder& h) : holder_(std::make_shared<const Holder>(h)) {}
  void operator()(const VisitFn& visit) const;

 private:
  std::shared_ptr<const Holder> holder_;
};

template <>
void ConnectionAttachmentSeq<ComponentInstance, ConnectionAttachment>::operator()(const VisitFn& visit) const;
template <>
void ConnectionAttachmentSeq<BoundaryComponent, ReleaseConnectionAttachment>::operator()(const VisitFn& visit) const;

using ComponentConnectionAttachments = ConnectionAttachmentSeq<ComponentInstance, ConnectionAttachment>;
using BoundaryConnectionAttachments = ConnectionAttachmentSeq<BoundaryComponent, ReleaseConnectionAttachment>;

// Socket order of `uses`, then alias order, then slot order; short-form sockets give nothing.
ComponentConnectionAttachments ConnectionAttachments(const ComponentInstance& c);
BoundaryConnectionAttachments ConnectionAttachments(const BoundaryComponent& c);

}  // namespace vorlane::types

namespace vorlane::record {
template <>
struct Fields<types::AttachmentConnection> {
  using R = types::AttachmentConnection;
  using CBOR = CanonicalCBOR;  // carried in the IR
  static constexpr auto list = fields(field("socket", &R::Socket, always), field("alias", &R::Alias, always),
                                      field("Attachment", &R::Attachment, excluded));
};
}  // namespace vorlane::record
