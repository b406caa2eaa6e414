// The HTTP client against the loopback fake site.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "net/http_client.h"
#include "platform/failure.h"
#include "support/fake_site.h"
#include "support/program_folder.h"

namespace vexilo {
namespace {

using test::FakeSite;
using test::SiteResponse;

// Members are built top to bottom and destroyed in reverse, so the client and then the site are
// torn down before the gate and the folder.
struct HttpClientTest : ::testing::Test {
  test::ProgramFolder folder;
  // Outlives the site, whose server thread may still be leaving the gate when a test ends.
  test::Gate gate;
  FakeSite site;
  net::HttpClient client;
};

// The kind of the Failure that call throws; empty when it throws none.
template <typename Call>
std::string failure_kind(Call call) {
  try {
    call();
  } catch (const Failure& f) {
    return f.kind();
  }
  // Any exception other than Failure passes through and fails the test.
  return {};
}

// The client adds no Referer, Cookie or User-Agent of its own. The recorded target is the whole
// address, not just the path.
TEST_F(HttpClientTest, DownloadWritesTheBodyAndSendsNothingOfOurOwn) {
  std::string picture = test::jpeg_bytes(8, 6);
  site.route("pics.example", "/a.jpg", SiteResponse{200, picture, "image/jpeg", {}});
  client.download_to_file("http://pics.example/a.jpg", "a.jpg");
  EXPECT_EQ(test::read_file("a.jpg"), picture);

  auto requests = site.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "http://pics.example/a.jpg");
  for (const char* header : {"Referer", "Cookie", "User-Agent"}) EXPECT_FALSE(requests[0].has_header(header)) << header;
}

// A caller's header replaces the client's own rather than adding to it: exactly one User-Agent
// arrives, with the caller's value. The query string is recorded apart from the target.
TEST_F(HttpClientTest, AnExtraUserAgentIsTheOnlyOneSent) {
  site.route("search.example", "/images", SiteResponse{200, "<html>hits</html>", "text/html", {}});
  EXPECT_EQ(client.fetch("http://search.example/images?q=cat", {"User-Agent: X"}), "<html>hits</html>");
  auto requests = site.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, "q=cat");
  EXPECT_EQ(requests[0].headers.count("User-Agent"), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "X");
}

// 404 and 500 raise no Failure; the body is written to the file or returned like any other answer.
TEST_F(HttpClientTest, AnErrorStatusIsAnAnswerNotAFailure) {
  for (int status : {404, 500}) {
    SCOPED_TRACE(status);
    std::string body = "status " + std::to_string(status);
    site.route("pics.example", "/gone.jpg", SiteResponse{status, body, "text/plain", {}});
    client.download_to_file("http://pics.example/gone.jpg", "gone.jpg");
    EXPECT_EQ(test::read_file("gone.jpg"), body);
    EXPECT_EQ(client.fetch("http://pics.example/gone.jpg"), body);
  }
}

// Each looping call makes 1 + max_redirects requests and then fails, while the first redirect took
// two, so with max_redirects 5 the site records 2 + 2 × 6 = 14.
TEST_F(HttpClientTest, RedirectsAreFollowedButNotForever) {
  site.route("old.example", "/a.jpg", SiteResponse{302, "", "text/plain", {{"Location", "http://new.example/b.jpg"}}});
  site.route("new.example", "/b.jpg", SiteResponse{200, "moved picture", "image/jpeg", {}});
  client.download_to_file("http://old.example/a.jpg", "a.jpg");
  EXPECT_EQ(test::read_file("a.jpg"), "moved picture");

  site.route("loop.example", "/x", SiteResponse{302, "", "text/plain", {{"Location", "http://loop.example/x"}}});
  EXPECT_EQ(failure_kind([&] { client.fetch("http://loop.example/x"); }), "TooManyRedirects");
  EXPECT_EQ(failure_kind([&] { client.download_to_file("http://loop.example/x", "x.jpg"); }), "TooManyRedirects");
  // The first request and max_redirects more, then it gives up.
  EXPECT_EQ(site.requests().size(), 2 + 2 * std::size_t(1 + client.options.max_redirects));
}

TEST_F(HttpClientTest, OnlyWebAddressesAreFetched) {
  test::write_file("secret.txt", "local file");
  std::string local = "file://" + (folder.path() / "secret.txt").string();
  EXPECT_EQ(failure_kind([&] { client.fetch(local); }), "InvalidURL");
  site.route("evil.example", "/a.jpg", SiteResponse{302, "", "text/plain", {{"Location", local}}});
  EXPECT_EQ(failure_kind([&] { client.download_to_file("http://evil.example/a.jpg", "a.jpg"); }), "InvalidURL");
  EXPECT_NE(test::read_file("a.jpg"), "local file");
}

// The handler blocks on the gate, so the server sends nothing and the client gives up with Timeout
// after the one-second low-speed limit. Opening the gate then releases the handler thread, and
// reached() confirms the request did arrive.
TEST_F(HttpClientTest, AServerThatNeverAnswersFailsAtTheLowSpeedLimit) {
  site.route("slow.example", "/a.jpg", [&](const test::SiteRequest&) {
    gate.wait();
    return SiteResponse{200, "too late", "image/jpeg", {}};
  });
  client.options.low_speed_seconds = 1;
  std::string kind = failure_kind([&] { client.download_to_file("http://slow.example/a.jpg", "a.jpg"); });
  gate.open();  // lets the server's thread finish before the site is stopped
  EXPECT_TRUE(gate.reached());
  EXPECT_EQ(kind, "Timeout");
}

// A target path whose folders do not exist fails with IOError after the answer is received.
TEST_F(HttpClientTest, AFileThatCannotBeCreatedIsAnIOError) {
  site.route("pics.example", "/a.jpg", SiteResponse{200, "picture", "image/jpeg", {}});
  EXPECT_EQ(failure_kind([&] { client.download_to_file("http://pics.example/a.jpg", "no/such/folder/a.jpg"); }),
            "IOError");
}

// Bounds lowered for the test: the real ones are megabytes, the logic is the same.
TEST_F(HttpClientTest, AnAnswerOverItsBoundIsAFailedFetchAndLeavesNoFile) {
  constexpr std::uint64_t bound = 64 * 1024;
  client.options.max_download_bytes = bound;
  client.options.max_page_bytes = bound / 2;
  const std::string chunk(4096, 'x');
  // chunked(total) streams total bytes in 4096-byte pieces with no length, cutting the last piece
  // to what is left; the bound of 65536 is sixteen full pieces.
  auto chunked = [&](std::uint64_t total) {
    SiteResponse r{200, "", "image/jpeg", {}};
    r.chunks = [chunk, left = total](std::string& next) mutable {
      if (left == 0) return false;
      next = chunk.substr(0, std::min<std::uint64_t>(left, chunk.size()));
      left -= next.size();
      return true;
    };
    return r;
  };
  SiteResponse endless{200, "", "image/jpeg", {}};
  // Never returns false, so only the client's bound can end the answer.
  endless.chunks = [chunk](std::string& next) {
    next = chunk;
    return true;
  };
  struct Case {
    std::string name;
    SiteResponse answer;
    bool page;        // fetch, else download_to_file
    std::size_t got;  // bytes of the body kept; failed when npos
  };
  // npos in got marks a case that must fail.
  const std::size_t failed = std::string::npos;
  const std::vector<Case> cases = {
      {"download with a length over the bound", {200, std::string(bound + 1, 'x'), "image/jpeg", {}}, false, failed},
      {"endless download without a length", endless, false, failed},
      {"download of exactly the bound, chunked", chunked(bound), false, bound},
      {"download of exactly the bound, with a length", {200, std::string(bound, 'x'), "image/jpeg", {}}, false, bound},
      {"page with a length over the bound", {200, std::string(bound / 2 + 1, 'x'), "text/html", {}}, true, failed},
      {"endless page without a length", endless, true, failed},
      {"page of the bound, chunked", chunked(bound / 2), true, bound / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    site.route("big.example", "/x", c.answer);
    std::string body, kind, message;
    try {
      if (c.page) {
        body = client.fetch("http://big.example/x");
      } else {
        // A file with old content is written first, so a failed download must leave it reading
        // back empty, not "old".
        test::write_file("x.jpg", "old");
        client.download_to_file("http://big.example/x", "x.jpg");
      }
    } catch (const Failure& f) {
      kind = f.kind();
      message = f.what();
    }
    if (!c.page) body = test::read_file("x.jpg");
    // Exactly the bound succeeds, and one byte more fails with ContentTooLarge, whether a length
    // announced it or streaming reached it. The message names the bound in use: max_page_bytes for
    // fetch, max_download_bytes for download_to_file.
    if (c.got == failed) {
      EXPECT_EQ(kind, "ContentTooLarge");
      EXPECT_EQ(message, "the answer is larger than " + std::to_string(c.page ? bound / 2 : bound) + " bytes");
      if (!c.page) {
        EXPECT_EQ(body, "");
      }
    } else {
      EXPECT_EQ(kind, "");
      EXPECT_EQ(body.size(), c.got);
    }
  }
}

// With http_proxy set to a closed loopback port, both calls fail with ConnectionError instead of
// reaching the named host.
TEST(HttpClientOffline, AClosedPortIsAConnectionError) {
  // A port that was just free: bound, read back, closed.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 is left in the address, so bind picks a free port, and getsockname reads back which
  // one.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(s);
  std::string proxy = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  setenv("http_proxy", proxy.c_str(), 1);

  test::ProgramFolder folder;
  net::HttpClient client;
  EXPECT_EQ(failure_kind([&] { client.download_to_file("http://pics.example/a.jpg", "a.jpg"); }), "ConnectionError");
  EXPECT_EQ(failure_kind([&] { client.fetch("http://pics.example/"); }), "ConnectionError");
  // The proxy variable is removed so later tests in the process connect normally.
  unsetenv("http_proxy");
}

}  // namespace
}  // namespace vexilo
