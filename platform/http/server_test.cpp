#include "platform/http/server/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/http/client.h"
#include "platform/http/transport.h"
#include "platform/os/event.h"

namespace vorlane::http {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<CurlTransport> serverDirect() {
  TransportOptions o;
  o.Proxy = [](const URL&) -> Result<std::optional<URL>> { return std::nullopt; };
  return std::make_shared<CurlTransport>(o);
}

struct Answer {
  int status = 0;
  std::string body;
};

Answer send(Client& c, const std::string& method, const std::string& url, std::string body = "") {
  auto req = NewRequest(os::Background(), method, url);
  if (!req) return {};
  if (!body.empty()) SetBytesBody(*req, std::move(body));
  auto resp = c.Do(*req);
  if (!resp) return {-1, resp.error().Text()};
  return {resp->StatusCode, ReadAll(*resp->Body, 1 << 20).value_or("?")};
}

TEST(ServerTest, RoutesByMethodAndPath) {
  Server s;
  s.Handle("GET", "/exact", [](ResponseWriter& w, const ServerRequest&) { w.Write("exact"); });
  s.Handle("", "/tree/", [](ResponseWriter& w, const ServerRequest& r) { w.Write("tree " + r.Method + " " + r.Path); });
  s.Handle("POST", "/tree/deeper/", [](ResponseWriter& w, const ServerRequest& r) { w.Write("deeper " + r.Body); });
  ASSERT_FALSE(s.Start());
  ASSERT_GT(s.Port(), 0);
  Client c(serverDirect());
  struct Case {
    std::string method, path, body;
    int status;
    std::string want;
  };
  std::vector<Case> cases = {
      {"GET", "/exact", "", 200, "exact"},
      {"HEAD", "/exact", "", 200, ""},
      {"POST", "/exact", "x", 404, "404 page not found\n"},
      {"GET", "/exact/more", "", 404, "404 page not found\n"},
      {"DELETE", "/tree/a/b", "", 200, "tree DELETE /tree/a/b"},
      {"POST", "/tree/deeper/x", "payload", 200, "deeper payload"},
      {"GET", "/tree/deeper/x", "", 200, "tree GET /tree/deeper/x"},
      {"GET", "/nothing", "", 404, "404 page not found\n"},
  };
  for (const auto& cs : cases) {
    Answer a = send(c, cs.method, s.URL() + cs.path, cs.body);
    EXPECT_EQ(a.status, cs.status) << cs.method << " " << cs.path << ": " << a.body;
    EXPECT_EQ(a.body, cs.want) << cs.method << " " << cs.path;
  }
  EXPECT_FALSE(s.Stop(2s));
}

TEST(ServerTest, BodyCapAnswers413) {
  ServerOptions o;
  o.MaxBodyBytes = 1000;
  Server s(o);
  s.Handle("", "/", [](ResponseWriter& w, const ServerRequest& r) { w.Write(std::to_string(r.Body.size())); });
  ASSERT_FALSE(s.Start());
  Client c(serverDirect());
  EXPECT_EQ(send(c, "PUT", s.URL() + "/", std::string(1000, 'a')).body, "1000");
  EXPECT_EQ(send(c, "PUT", s.URL() + "/", std::string(1001, 'a')).status, 413);
  // Without a length (chunked) the cap holds too.
  auto req = NewRequest(os::Background(), "POST", s.URL() + "/");
  ASSERT_TRUE(req);
  std::string big(5000, 'c');
  req->Body = std::make_shared<os::BytesReader>(std::string_view(big));
  req->ContentLength = -1;
  auto resp = c.Do(*req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->StatusCode, 413);
}

TEST(ServerTest, ConcurrentRequestsPastTheLimitAreRefusedAtOnce) {
  ServerOptions o;
  o.MaxConcurrentRequests = 1;
  Server s(o);
  os::Event entered, release;
  s.Handle("", "/slow", [&](ResponseWriter& w, const ServerRequest&) {
    entered.Set();
    release.WaitFor(5s);
    w.Write("slow done");
  });
  s.Handle("", "/fast", [](ResponseWriter& w, const ServerRequest&) { w.Write("fast"); });
  ASSERT_FALSE(s.Start());
  Client c(serverDirect());
  Answer slow;
  std::thread t([&] { slow = send(c, "GET", s.URL() + "/slow"); });
  ASSERT_TRUE(entered.WaitFor(5s));
  auto start = os::MonoNow();
  EXPECT_EQ(send(c, "GET", s.URL() + "/fast").status, 503);
  EXPECT_LT(os::MonoNow() - start, 2s);
  release.Set();
  t.join();
  EXPECT_EQ(slow.body, "slow done");
  EXPECT_EQ(send(c, "GET", s.URL() + "/fast").body, "fast");
}

TEST(ServerTest, StreamedResponseIsFlushedAsItGoes) {
  Server s;
  auto gate = std::make_shared<os::Event>();
  s.Handle("", "/events", [gate](ResponseWriter& w, const ServerRequest&) {
    w.Headers().Set("Content-Type", "text/event-stream");
    w.Stream([gate](StreamWriter& sw) {
      (void)sw.Write("data: first\n\n");
      (void)sw.Flush();
      gate->WaitFor(5s);
      (void)sw.Write("data: second\n\n");
    });
  });
  ASSERT_FALSE(s.Start());
  Client c(serverDirect());
  auto resp = c.Get(os::Background(), s.URL() + "/events");
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->Headers.Get("Content-Type"), "text/event-stream");
  uint8_t buf[64];
  auto n = resp->Body->Read(buf);
  ASSERT_TRUE(n) << n.error().Text();
  // The first event arrived while the handler still waits.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), *n), "data: first\n\n");
  gate->Set();
  auto rest = ReadAll(*resp->Body, 1 << 20);
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, "data: second\n\n");
}

TEST(ServerTest, GracefulStopWaitsForRunningRequestsAndClosesIdleOnes) {
  Server s;
  os::Event entered;
  s.Handle("", "/slow", [&](ResponseWriter& w, const ServerRequest&) {
    entered.Set();
    std::this_thread::sleep_for(300ms);
    w.Write("finished");
  });
  s.Handle("", "/quick", [](ResponseWriter& w, const ServerRequest&) { w.Write("quick"); });
  ASSERT_FALSE(s.Start());
  Client c(serverDirect());
  // An idle keep-alive connection must not hold the stop up.
  EXPECT_EQ(send(c, "GET", s.URL() + "/quick").body, "quick");
  Answer slow;
  std::thread t([&] { slow = send(c, "GET", s.URL() + "/slow"); });
  ASSERT_TRUE(entered.WaitFor(5s));
  auto start = os::MonoNow();
  EXPECT_FALSE(s.Stop(5s));
  EXPECT_LT(os::MonoNow() - start, 3s);
  t.join();
  EXPECT_EQ(slow.body, "finished");
  // Nothing listens any more.
  EXPECT_EQ(send(c, "GET", s.URL() + "/quick").status, -1);
}

TEST(ServerTest, StopPastItsDeadlineEndsTheRequestContexts) {
  Server s;
  os::Event entered;
  std::atomic<bool> sawCancel{false};
  s.Handle("", "/wait", [&](ResponseWriter& w, const ServerRequest& r) {
    entered.Set();
    r.Ctx.Done().WaitFor(10s);
    sawCancel = r.Ctx.Err() != Error();
    w.Write("ended");
  });
  ASSERT_FALSE(s.Start());
  Client c(serverDirect());
  std::thread t([&] { (void)send(c, "GET", s.URL() + "/wait"); });
  ASSERT_TRUE(entered.WaitFor(5s));
  Error e = s.Stop(200ms);
  EXPECT_TRUE(e);
  t.join();
  EXPECT_TRUE(sawCancel.load());
}

TEST(ServerTest, ReadHeaderTimeoutDropsASilentClient) {
  ServerOptions o;
  o.ReadHeaderTimeout = 200ms;
  Server s(o);
  s.Handle("", "/", [](ResponseWriter& w, const ServerRequest&) { w.Write("x"); });
  ASSERT_FALSE(s.Start());
  // A raw connection that sends half a request line and stops.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(s.Port()));
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::send(fd, "GET / HT", 8, 0), 8);
  auto start = os::MonoNow();
  // The server gives up and closes (after an error answer or none).
  char buf[256];
  while (recv(fd, buf, sizeof buf, 0) > 0) {
  }
  EXPECT_LT(os::MonoNow() - start, 200ms + 3s);
  close(fd);
}

}  // namespace
}  // namespace vorlane::http
