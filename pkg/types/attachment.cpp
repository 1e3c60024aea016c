#include "pkg/types/attachment.h"

namespace vorlane::types {

namespace {

// The slots of one alias entry; false once the visit function has answered stop.
template <class Entry, class Att>
bool attachmentSlots(const std::string& socket, const std::string& alias, const Entry& entry,
                     const std::function<bool(const AttachmentConnection&, const Att&)>& visit) {
  bool go = true;
  entry.Features.All([&](const std::string& slot, const Att& att) {
    go = visit(AttachmentConnection{socket, alias, slot}, att);
    return go;
  });
  return go;
}

}  // namespace

template <>
void ConnectionAttachmentSeq<ComponentInstance, ConnectionAttachment>::operator()(const VisitFn& visit) const {
  bool go = true;
  holder_->Uses.All([&](const std::string& socket, const UsesSocketValue& v) {
    v.Verbose.All([&](const std::string& alias, const VerboseUsesEntry& e) {
      go = attachmentSlots(socket, alias, e, visit);
      return go;
    });
    return go;
  });
}

template <>
void ConnectionAttachmentSeq<BoundaryComponent, ReleaseConnectionAttachment>::operator()(const VisitFn& visit) const {
  bool go = true;
  holder_->Uses.All([&](const std::string& socket, const OrderedMap<ReleaseUsesEntry>& aliases) {
    aliases.All([&](const std::string& alias, const ReleaseUsesEntry& e) {
      go = attachmentSlots(socket, alias, e, visit);
      return go;
    });
    return go;
  });
}

ComponentConnectionAttachments ConnectionAttachments(const ComponentInstance& c) {
  return ComponentConnectionAttachments(c);
}

BoundaryConnectionAttachments ConnectionAttachments(const BoundaryComponent& c) {
  return BoundaryConnectionAttachments(c);
}

}  // namespace vorlane::types
