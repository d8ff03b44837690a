// The HTTP client and SHA-256 seams, against our own server and nginx.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/files.h"
#include "fixtures.h"
#include "platform/http_client.h"
#include "platform/sha256.h"
#include "support/temp_dir.h"
#include "test_server.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;
using mirror::testing::patternBody;
using mirror::testing::Route;
using mirror::testing::TestServer;
using namespace std::chrono_literals;

// Digests of the empty string and of "abc" are fixed reference values. The streamed hash feeds
// 200,000 bytes as three 65,536-byte chunks plus a last one of 3,392 bytes, because substr clamps
// the final slice to what remains. The streamed result must equal the one-shot digest.
TEST(Sha256, KnownDigestsAndStreamingAgreement) {
  EXPECT_EQ(Sha256::HexOf("").value(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256::HexOf("abc").value(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::string data = patternBody(200'000);
  auto streamed = Sha256::create().value();
  for (size_t i = 0; i < data.size(); i += 65'536)
    streamed.Update(std::string_view(data).substr(i, 65'536));
  EXPECT_EQ(streamed.FinalHex(), Sha256::HexOf(data).value());
}

TEST(Hex, DecodesEitherCaseAndRefusesOddOrForeignText) {
  // Upper and lower case hex digits decode alike, and toHex writes lower case back.
  EXPECT_EQ(decodeHex("00fFA0").value(), (std::vector<uint8_t>{0x00, 0xff, 0xa0}));
  EXPECT_EQ(toHex(std::vector<uint8_t>{0x00, 0xff, 0xa0}), "00ffa0");
  // Refused: an odd digit count, non-hex letters and a leading space.
  EXPECT_FALSE(decodeHex("abc"));
  EXPECT_FALSE(decodeHex("zz"));
  EXPECT_FALSE(decodeHex(" a"));
}

TEST(ParseUrl, SplitsAuthority) {
  // The scheme comes back lower-cased, an IPv6 host keeps its brackets, and userinfo and fragment
  // are reported as flags.
  auto p = ParseUrl("HTTPS://u:p@[::1]:8443/x?q#f").value();
  EXPECT_EQ(p.Scheme, "https");
  EXPECT_EQ(p.Host, "[::1]");
  EXPECT_EQ(p.Port, "8443");
  EXPECT_TRUE(p.HasUserInfo);
  EXPECT_TRUE(p.HasFragment);
  // An @ after the first slash belongs to the path, so it is not read as userinfo.
  auto q = ParseUrl("http://mirror.example/a@b").value();
  EXPECT_EQ(q.Host, "mirror.example");
  EXPECT_FALSE(q.HasUserInfo);
  // A non-numeric port fails. The explicit length of 14 keeps the embedded NUL in the string, and
  // such a URL is refused.
  EXPECT_FALSE(ParseUrl("http://host:port/"));
  EXPECT_FALSE(ParseUrl(std::string("http://host/\0x", 14)));
}

// Collects a body through ReadBody.
Result<std::string> readAll(HttpResponse& resp, int64_t limit = HttpResponse::NoLimit) {
  std::string body;
  // The sink appends every chunk and never fails, so any error is the response's own. The byte
  // count ReadBody returns is dropped.
  QUILL_TRY(resp.ReadBody(limit, [&](std::string_view chunk) {
    body.append(chunk);
    return ok();
  }));
  return body;
}

// Each test gets a fresh client and server, and the server's destructor releases any handler still
// stalled.
class HttpClientTest : public ::testing::Test {
 protected:
  HttpClient client_;
  TestServer server_;
  Context ctx_ = Context::background();
};

// The route answers 300,000 bytes, so ReadBody must deliver at least five chunks of at most 64 KiB
// (300,000 / 65,536 ≈ 4.6). Header lookup ignores case. The query "?v=1" still reaches the "/img"
// route because the test server strips it before matching.
TEST_F(HttpClientTest, SendsHeadersAndReturnsStatusHeadersAndStreamedBody) {
  std::string body = patternBody(300'000);
  server_.Add("/img", Route{.Status = 200, .Headers = {{"X-Test", "yes"}}, .Body = body});
  auto resp =
      client_.Get(ctx_, {server_.Url("/img?v=1"),
                         {{"User-Agent", "QuillWSL/0.2.0"}, {"Accept-Encoding", "identity"}}});
  ASSERT_TRUE(resp) << resp.error().message();
  EXPECT_EQ(resp->StatusCode(), 200);
  EXPECT_EQ(resp->Header("x-TEST").value_or(""), "yes");
  EXPECT_EQ(resp->ContentLength(), 300'000);
  size_t chunks = 0;
  std::string got;
  auto n = resp->ReadBody(HttpResponse::NoLimit, [&](std::string_view c) {
    ++chunks;
    EXPECT_LE(c.size(), 65'536u);
    got.append(c);
    return ok();
  });
  ASSERT_TRUE(n) << n.error().message();
  EXPECT_EQ(*n, 300'000);
  EXPECT_EQ(got, body);
  EXPECT_GT(chunks, 1u);

  // The server recorded the request as it arrived, so this checks what actually went over the
  // wire.
  auto seen = server_.Requests().at(0);
  EXPECT_EQ(seen.Method, "GET");
  EXPECT_EQ(seen.header("User-Agent").value_or(""), "QuillWSL/0.2.0");
  EXPECT_EQ(seen.header("Accept-Encoding").value_or(""), "identity");
}

TEST_F(HttpClientTest, UndeclaredLengthEndsWithTheConnection) {
  // With no Content-Length the client reports -1 and reads until the server closes, which it does
  // after every response.
  server_.Add("/img", Route{.Body = patternBody(5000), .OmitLength = true});
  auto resp = client_.Get(ctx_, {server_.Url("/img"), {}});
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->ContentLength(), -1);
  EXPECT_EQ(readAll(*resp).value(), patternBody(5000));
}

TEST_F(HttpClientTest, RedirectsAreFollowedWithHeadersKeptAndOnlyFinalHeadReturned) {
  // Chain: /a answers 302 with a relative Location, /b answers 307 with an absolute one, and /c
  // honours Range.
  server_.Add("/a", Route{.Status = 302, .Headers = {{"Location", "/b"}, {"X-Hop", "a"}}});
  server_.Add("/b", Route{.Status = 307, .Headers = {{"Location", server_.Url("/c")}}});
  server_.Add("/c", Route{.Body = patternBody(1000), .HonourRange = true});
  auto resp =
      client_.Get(ctx_, {server_.Url("/a"), {{"Range", "bytes=0-99"}, {"User-Agent", "UA"}}});
  ASSERT_TRUE(resp) << resp.error().message();
  // A 206 proves the Range header was resent on the final hop. X-Hop and Location from earlier
  // hops must not leak into the returned head.
  EXPECT_EQ(resp->StatusCode(), 206);
  EXPECT_EQ(resp->Url(), server_.Url("/c"));
  EXPECT_FALSE(resp->Header("X-Hop"));
  EXPECT_FALSE(resp->Header("Location"));
  EXPECT_EQ(resp->Header("Content-Range").value_or(""), "bytes 0-99/1000");
  EXPECT_EQ(readAll(*resp).value(), patternBody(1000).substr(0, 100));
  // Three requests, one per hop, each carrying the caller's headers.
  auto seen = server_.Requests();
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& r : seen) {
    EXPECT_EQ(r.header("Range").value_or(""), "bytes=0-99") << r.Path;
    EXPECT_EQ(r.header("User-Agent").value_or(""), "UA") << r.Path;
  }
}

TEST_F(HttpClientTest, RedirectLimitIsTen) {
  // Routes /r0 to /r10 each redirect to the next number, and /r11 ends the chain.
  for (int i = 0; i < 11; ++i) {
    server_.Add("/r" + std::to_string(i),
                Route{.Status = 302, .Headers = {{"Location", "/r" + std::to_string(i + 1)}}});
  }
  server_.Add("/r11", Route{.Body = "end"});
  // From /r1 there are ten redirects (r1→r2 up to r10→r11), which pass. From /r0 there are eleven,
  // which fail with a message naming redirects.
  auto tenHops = client_.Get(ctx_, {server_.Url("/r1"), {}});
  ASSERT_TRUE(tenHops) << tenHops.error().message();
  EXPECT_EQ(readAll(*tenHops).value(), "end");
  auto elevenHops = client_.Get(ctx_, {server_.Url("/r0"), {}});
  ASSERT_FALSE(elevenHops);
  EXPECT_NE(elevenHops.error().message().find("redirect"), std::string::npos)
      << elevenHops.error().message();
}

TEST_F(HttpClientTest, ShortAndOverlongBodies) {
  // /short declares 5,000 bytes and sends 1,000, while /long declares 400 and sends 1,000.
  server_.Add("/short", Route{.Body = patternBody(1000), .DeclaredLength = 5000});
  server_.Add("/long", Route{.Body = patternBody(1000), .DeclaredLength = 400});
  auto shortResp = client_.Get(ctx_, {server_.Url("/short"), {}});
  ASSERT_TRUE(shortResp);
  auto cut = readAll(*shortResp);
  // A truncated body is an error, and its message names the cause only, without the request
  // method.
  ASSERT_FALSE(cut);
  EXPECT_FALSE(cut.error().message().empty());
  EXPECT_EQ(cut.error().message().find("GET"), std::string::npos);

  auto longResp = client_.Get(ctx_, {server_.Url("/long"), {}});
  ASSERT_TRUE(longResp);
  // The client stops at the declared 400 bytes and ignores the surplus.
  EXPECT_EQ(readAll(*longResp).value(), patternBody(1000).substr(0, 400));
}

TEST_F(HttpClientTest, LimitStopsTheBodyAndSinkErrorsComeBackUnchanged) {
  server_.Add("/img", Route{.Body = patternBody(500'000)});
  auto resp = client_.Get(ctx_, {server_.Url("/img"), {}});
  ASSERT_TRUE(resp);
  // The limit cuts the read at 70,000 bytes. patternBody yields the same prefix for any size, so
  // those bytes compare equal to a 70,000-byte body.
  EXPECT_EQ(readAll(*resp, 70'000).value(), patternBody(70'000));
  EXPECT_FALSE(resp->ReadBody(1, [](std::string_view) { return ok(); }));  // read once only

  auto again = client_.Get(ctx_, {server_.Url("/img"), {}});
  ASSERT_TRUE(again);
  // An error from the sink ends the read and comes back with its message unchanged.
  auto n = again->ReadBody(HttpResponse::NoLimit, [](std::string_view) -> Status {
    return fail("disk on fire", ErrorKind::Io);
  });
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message(), "disk on fire");
}

TEST_F(HttpClientTest, CancelWakesAStalledBodyAndAStalledHead) {
  // /body sends 10,000 bytes and then stalls, while /head stalls before sending any head.
  server_.Add("/body", Route{.Body = patternBody(100'000), .StallAfter = 10'000});
  server_.Add("/head", Route{.Body = "x", .StallBeforeHead = true});

  Context ctx = ctx_.withCancel();
  auto resp = client_.Get(ctx, {server_.Url("/body"), {}});
  ASSERT_TRUE(resp);
  // The canceller waits until the server reports one stalled handler, then cancels while ReadBody
  // is blocked.
  std::jthread canceller([&] {
    if (server_.WaitStalled(1)) ctx.cancel();
  });
  int64_t seen = 0;
  auto n = resp->ReadBody(HttpResponse::NoLimit, [&](std::string_view c) {
    seen += static_cast<int64_t>(c.size());
    return ok();
  });
  ASSERT_FALSE(n);
  EXPECT_TRUE(n.error().is(ErrorKind::Canceled)) << n.error().message();
  // No byte after the stall point can arrive, so at most 10,000 were seen.
  EXPECT_LE(seen, 10'000);
  canceller.join();

  Context ctx2 = ctx_.withCancel();
  // The stall count is cumulative and the first handler stays stalled, so the second stall shows
  // up as a count of two.
  std::jthread canceller2([&] {
    if (server_.WaitStalled(2)) ctx2.cancel();
  });
  // Here Get itself blocks waiting for the head, and cancellation must end it.
  auto head = client_.Get(ctx2, {server_.Url("/head"), {}});
  ASSERT_FALSE(head);
  EXPECT_TRUE(head.error().is(ErrorKind::Canceled)) << head.error().message();
}

TEST_F(HttpClientTest, ResponseHeaderTimeoutCoversTheHeadOnly) {
  server_.Add("/head", Route{.Body = "x", .StallBeforeHead = true});
  server_.Add("/body", Route{.Body = patternBody(1000), .StallAfter = 10});
  // The head never comes, so the 100 ms header timeout fires with this exact message.
  HttpClient quick(HttpClientOptions{.ResponseHeaderTimeout = 100ms});
  auto head = quick.Get(ctx_, {server_.Url("/head"), {}});
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().message(), "timeout awaiting response headers");

  // A body that stalls longer than the header time-out ends only by the
  // token. The head itself comes at once: 1 s leaves room for a loaded
  // machine under wine, where 100 ms did not.
  HttpClient patient(HttpClientOptions{.ResponseHeaderTimeout = 1s});
  // The body stalls after 10 bytes. Only this 2.5 s deadline can end the read, giving
  // DeadlineExceeded rather than a header timeout.
  Context ctx = ctx_.withTimeout(2500ms);
  auto resp = patient.Get(ctx, {server_.Url("/body"), {}});
  ASSERT_TRUE(resp) << resp.error().message();
  auto n = readAll(*resp);
  ASSERT_FALSE(n);
  EXPECT_TRUE(n.error().is(ErrorKind::DeadlineExceeded)) << n.error().message();
}

TEST_F(HttpClientTest, AStallLimitEndsABodyThatStopsComing) {
  server_.Add("/body", Route{.Body = patternBody(1000), .StallAfter = 10});
  // StallTimeout ends a body once nothing has arrived for 1 s, and it is reported as an Io error.
  HttpClient watchful(HttpClientOptions{.StallTimeout = 1s});
  Context guard = ctx_.withTimeout(60s);  // a failing test, not a timing assertion
  auto resp = watchful.Get(guard, {server_.Url("/body"), {}});
  ASSERT_TRUE(resp) << resp.error().message();
  auto n = readAll(*resp);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message(), "transfer stalled: nothing received for 1 s");
  EXPECT_TRUE(n.error().is(ErrorKind::Io));
  // Release lets the stalled handler finish now instead of waiting for the server's destructor.
  server_.Release();
}

TEST_F(HttpClientTest, TlsHandshakeTimeout) {
  // Our plain server never answers a TLS client hello.
  HttpClient quick(HttpClientOptions{.TlsHandshakeTimeout = 100ms});
  // An https URL aimed at the plain test server's port, where the server waits for a request head
  // that never comes.
  auto resp = quick.Get(ctx_, {"https://127.0.0.1:" + std::to_string(server_.Port()) + "/", {}});
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().message(), "TLS handshake timeout");
}

TEST_F(HttpClientTest, ConnectionRefusedNamesOnlyTheCause) {
  // The port of a server that has already shut down, so nothing listens there.
  uint16_t port;
  {
    TestServer gone;
    port = gone.Port();
  }
  auto resp = client_.Get(ctx_, {"http://127.0.0.1:" + std::to_string(port) + "/x", {}});
  ASSERT_FALSE(resp);
  EXPECT_TRUE(resp.error().is(ErrorKind::Io));
  // The message must omit the method, as with truncated bodies.
  EXPECT_EQ(resp.error().message().find("GET"), std::string::npos);
}

TEST_F(HttpClientTest, RefusesHeaderInjection) {
  // A CR LF inside a value would start a new header line. The client refuses it as InvalidArgument
  // before anything is sent, so the server recorded no request.
  auto resp = client_.Get(ctx_, {server_.Url("/x"), {{"X-A", "1\r\nX-B: 2"}}});
  ASSERT_FALSE(resp);
  EXPECT_TRUE(resp.error().is(ErrorKind::InvalidArgument));
  EXPECT_TRUE(server_.Requests().empty());
}

class NginxTest : public ::testing::Test {
 protected:
  // Writes a 1,500,000-byte body with seed 7, makes a certificate and starts nginx over the
  // directory. The test is skipped, not failed, when either step is unavailable.
  void SetUp() override {
    fs::create_directory(dir_ / "www");
    body_ = patternBody(1'500'000, 7);
    ASSERT_TRUE(core::writeFileAtomic(dir_ / "www" / "rootfs.tar.gz", body_));
    std::string error;
    cert_ = mirror::testing::makeCertificate(dir_.path(), error);
    if (cert_.CertFile.empty()) GTEST_SKIP() << error;
    nginx_ = mirror::testing::Nginx::start(dir_ / "www", cert_, dir_.path(), error);
    if (!nginx_) GTEST_SKIP() << error;
  }
  test::TempDir dir_;  // removed after nginx_ stopped
  std::string body_;
  mirror::testing::TestCertificate cert_;
  std::unique_ptr<mirror::testing::Nginx> nginx_;
  Context ctx_ = Context::background();
};

TEST_F(NginxTest, PlainAndVerifiedTlsDownloadsAndRanges) {
  HttpClient trusting(HttpClientOptions{.CaFile = cert_.CertFile.string()});
  // Covers both the plain URL and the TLS URL, the latter verified against the test certificate
  // given as CaFile.
  for (const auto& url : {nginx_->httpUrl("/rootfs.tar.gz"), nginx_->httpsUrl("/rootfs.tar.gz")}) {
    auto resp = trusting.Get(ctx_, {url, {{"Accept-Encoding", "identity"}}});
    ASSERT_TRUE(resp) << url << ": " << resp.error().message();
    EXPECT_EQ(resp->StatusCode(), 200) << url;
    EXPECT_EQ(resp->ContentLength(), static_cast<int64_t>(body_.size())) << url;
    EXPECT_EQ(readAll(*resp).value(), body_) << url;

    // Range 0-262143 asks for the first 262,144 bytes (256 KiB), so nginx answers 206 with the
    // full size of 1,500,000 as the total.
    auto ranged = trusting.Get(ctx_, {url, {{"Range", "bytes=0-262143"}}});
    ASSERT_TRUE(ranged) << url;
    EXPECT_EQ(ranged->StatusCode(), 206) << url;
    EXPECT_EQ(ranged->Header("Content-Range").value_or(""), "bytes 0-262143/1500000") << url;
    EXPECT_EQ(readAll(*ranged).value(), body_.substr(0, 262'144)) << url;
  }
  // A 404 comes back as a response with that status, not as an error.
  auto missing = trusting.Get(ctx_, {nginx_->httpsUrl("/missing"), {}});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->StatusCode(), 404);
}

TEST_F(NginxTest, UntrustedOrMismatchedCertificatesAreRefused) {
  // Default options use the system store, which does not hold the test certificate.
  HttpClient systemStore;
  auto untrusted = systemStore.Get(ctx_, {nginx_->httpsUrl("/rootfs.tar.gz"), {}});
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().message().find("certificate"), std::string::npos)
      << untrusted.error().message();

  // The certificate names 127.0.0.1 only; "localhost" reaches the same server.
  HttpClient trusting(HttpClientOptions{.CaFile = cert_.CertFile.string()});
  std::string url = nginx_->httpsUrl("/rootfs.tar.gz");
  url.replace(url.find("127.0.0.1"), 9, "localhost");
  auto mismatched = trusting.Get(ctx_, {url, {}});
  ASSERT_FALSE(mismatched);
  EXPECT_NE(mismatched.error().message().find("certificate"), std::string::npos)
      << mismatched.error().message();
}

}  // namespace
}  // namespace quill::platform
