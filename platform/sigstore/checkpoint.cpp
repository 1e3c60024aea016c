#include "platform/sigstore/checkpoint.h"

#include <charconv>

#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/crypto/digest.h"

namespace vorlane::sigstore {

namespace {

constexpr std::string_view kSignaturePrefix = "\xe2\x80\x94 ";  // an em dash and a space

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::string textOf(const Checkpoint& c) {
  std::string out = c.Origin + "\n" + std::to_string(c.Size) + "\n" + base64::StdEncoding.EncodeToString(c.RootHash) + "\n";
  for (const std::string& l : c.Other) out += l + "\n";
  return out;
}

}  // namespace

Result<Bytes> NoteKeyHint(const crypto::PublicKey& key) {
  auto der = key.MarshalPKIX();
  if (!der) return std::unexpected(der.error());
  auto sum = crypto::Sum(crypto::Hash::kSHA256, *der);
  if (!sum) return std::unexpected(sum.error());
  return Bytes(sum->begin(), sum->begin() + 4);
}

Result<Checkpoint> VerifyCheckpoint(std::string_view note, const crypto::PublicKey& key) {
  if (note.size() > kMaxCheckpointBytes) {
    return std::unexpected(Errorf("checkpoint: %d bytes are over the cap of %d bytes", static_cast<int64_t>(note.size()),
                                  static_cast<int64_t>(kMaxCheckpointBytes)));
  }
  size_t blank = note.find("\n\n");
  if (blank == std::string_view::npos) return std::unexpected(New("checkpoint: no blank line before the signatures"));
  std::string_view text = note.substr(0, blank + 1);
  std::string_view sigs = note.substr(blank + 2);
  if (!sigs.ends_with('\n')) return std::unexpected(New("checkpoint: the signature lines do not end in a line feed"));
  auto lines = linesOf(text.substr(0, text.size() - 1));
  if (lines.size() < 3) return std::unexpected(New("checkpoint: fewer than three lines of text"));
  Checkpoint c;
  c.Origin = std::string(lines[0]);
  if (c.Origin.empty()) return std::unexpected(New("checkpoint: empty origin line"));
  auto [end, ec] = std::from_chars(lines[1].data(), lines[1].data() + lines[1].size(), c.Size);
  if (ec != std::errc() || end != lines[1].data() + lines[1].size() || lines[1].empty() ||
      (lines[1].size() > 1 && lines[1][0] == '0')) {
    return std::unexpected(Errorf("checkpoint: tree size %q is not a decimal number", lines[1]));
  }
  auto root = base64::StdEncoding.DecodeString(lines[2]);
  if (!root || root->size() != 32) return std::unexpected(New("checkpoint: the root hash is not 32 bytes in base64"));
  c.RootHash = *root;
  for (size_t i = 3; i < lines.size(); i++) c.Other.emplace_back(lines[i]);

  auto hint = NoteKeyHint(key);
  if (!hint) return std::unexpected(hint.error());
  auto sigLines = linesOf(sigs.substr(0, sigs.size() - 1));
  if (sigLines.size() > kMaxCheckpointSignatures) {
    return std::unexpected(Errorf("checkpoint: more than %d signatures", static_cast<int64_t>(kMaxCheckpointSignatures)));
  }
  for (std::string_view line : sigLines) {
    if (!line.starts_with(kSignaturePrefix)) return std::unexpected(New("checkpoint: a signature line is malformed"));
    line.remove_prefix(kSignaturePrefix.size());
    size_t space = line.rfind(' ');
    if (space == std::string_view::npos || space == 0) return std::unexpected(New("checkpoint: a signature line is malformed"));
    auto blob = base64::StdEncoding.DecodeString(line.substr(space + 1));
    if (!blob || blob->size() < 5) return std::unexpected(New("checkpoint: a signature is not base64"));
    if (!std::equal(hint->begin(), hint->end(), blob->begin())) continue;
    std::span<const uint8_t> sig(blob->data() + 4, blob->size() - 4);
    if (!crypto::Verify(key, crypto::AsBytes(text), sig)) return c;
  }
  return std::unexpected(New("checkpoint: no signature by the log's key verifies"));
}

Result<std::string> SignCheckpoint(const Checkpoint& c, std::string_view name, const crypto::PrivateKey& key) {
  std::string text = textOf(c);
  auto pub = key.Public();
  if (!pub) return std::unexpected(pub.error());
  auto hint = NoteKeyHint(*pub);
  if (!hint) return std::unexpected(hint.error());
  auto sig = crypto::Sign(key, crypto::AsBytes(text));
  if (!sig) return std::unexpected(sig.error());
  Bytes blob = *hint;
  blob.insert(blob.end(), sig->begin(), sig->end());
  return text + "\n" + std::string(kSignaturePrefix) + std::string(name) + " " + base64::StdEncoding.EncodeToString(blob) + "\n";
}

}  // namespace vorlane::sigstore
