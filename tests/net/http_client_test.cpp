// The HTTP client against the loopback fake site.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
  return {};
}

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

TEST_F(HttpClientTest, AnExtraUserAgentIsTheOnlyOneSent) {
  site.route("search.example", "/images", SiteResponse{200, "<html>hits</html>", "text/html", {}});
  EXPECT_EQ(client.fetch("http://search.example/images?q=cat", {"User-Agent: X"}), "<html>hits</html>");
  auto requests = site.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, "q=cat");
  EXPECT_EQ(requests[0].headers.count("User-Agent"), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "X");
}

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

TEST_F(HttpClientTest, AFileThatCannotBeCreatedIsAnIOError) {
  site.route("pics.example", "/a.jpg", SiteResponse{200, "picture", "image/jpeg", {}});
  EXPECT_EQ(failure_kind([&] { client.download_to_file("http://pics.example/a.jpg", "no/such/folder/a.jpg"); }),
            "IOError");
}

TEST(HttpClientOffline, AClosedPortIsAConnectionError) {
  // A port that was just free: bound, read back, closed.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
  unsetenv("http_proxy");
}

}  // namespace
}  // namespace vexilo
