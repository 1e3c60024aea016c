#pragma once

// The transport's failures, typed so that callers classify them with As and Is, never by text.
// Their texts follow Go's net and crypto/tls errors.
//
//   name resolution ........ DNSError
//   dial, proxy connect .... OpError with Op "dial" / "proxyconnect" (the cause below it)
//   TLS alert from the peer  OpError with Op "remote error" over a TLSAlertError
//   certificate checks ..... CertificateVerificationError
//   a peer without TLS ..... RecordHeaderError
//   connection reset ....... os::Errno(ECONNRESET) in the chain (under an OpError "read"/"write")
//   body cut short ......... os::ErrUnexpectedEOF() in the chain
//   time-outs .............. any node whose Timeout() is true (IsTimeout), DeadlineExceeded too
//   the context ............ os::Canceled() / os::DeadlineExceeded() in the chain

#include <string>

#include "platform/base/error.h"

namespace vorlane::http {

// A failure that may say it is a time-out, as Go's net.Error does.
class NetErrorNode : public ErrorNode {
 public:
  virtual bool Timeout() const { return false; }
};

// "lookup name: no such host"
class DNSError final : public NetErrorNode {
 public:
  DNSError(std::string name, std::string err, bool timeout = false)
      : Name(std::move(name)), Err(std::move(err)), IsTimeout(timeout) {}
  std::string Text() const override { return "lookup " + Name + ": " + Err; }
  bool Timeout() const override { return IsTimeout; }
  std::string Name, Err;
  bool IsTimeout;
};

// "dial tcp 127.0.0.1:1: connect: connection refused"; Op is "dial", "proxyconnect", "read",
// "write" or "remote error".
class OpError final : public NetErrorNode {
 public:
  OpError(std::string op, std::string net, std::string addr, Error err)
      : Op(std::move(op)), Net(std::move(net)), Addr(std::move(addr)), Err(std::move(err)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override { return Unwrapped::One(Err); }
  bool Timeout() const override;
  std::string Op, Net, Addr;
  Error Err;
};

// "tls: handshake failure": the alert the peer sent.
class TLSAlertError final : public ErrorNode {
 public:
  explicit TLSAlertError(std::string alert) : Alert(std::move(alert)) {}
  std::string Text() const override { return "tls: " + Alert; }
  std::string Alert;
};

// "tls: failed to verify certificate: x509: ..."
class CertificateVerificationError final : public ErrorNode {
 public:
  explicit CertificateVerificationError(std::string reason) : Reason(std::move(reason)) {}
  std::string Text() const override { return "tls: failed to verify certificate: " + Reason; }
  std::string Reason;
};

// "tls: first record does not look like a TLS handshake"
class RecordHeaderError final : public ErrorNode {
 public:
  explicit RecordHeaderError(std::string msg) : Msg(std::move(msg)) {}
  std::string Text() const override { return Msg; }
  std::string Msg;
};

// A time-out with a text of its own ("i/o timeout", "net/http: timeout awaiting response
// headers", "net/http: TLS handshake timeout"), keeping what was under it.
class TimeoutError final : public NetErrorNode {
 public:
  TimeoutError(std::string msg, Error cause = Error()) : Msg(std::move(msg)), Cause(std::move(cause)) {}
  std::string Text() const override { return Msg; }
  Unwrapped Unwrap() const override { return Cause ? Unwrapped::One(Cause) : Unwrapped::None(); }
  bool Timeout() const override { return true; }
  std::string Msg;
  Error Cause;
};

// Whether the chain holds a node that reports a time-out, or the context's deadline.
bool IsTimeout(const Error& err);

// The request body's own read failure, passed up as it came.
class BodyReadError final : public ErrorNode {
 public:
  explicit BodyReadError(Error err) : Err(std::move(err)) {}
  std::string Text() const override { return Err.Text(); }
  Unwrapped Unwrap() const override { return Unwrapped::One(Err); }
  Error Err;
};

}  // namespace vorlane::http
