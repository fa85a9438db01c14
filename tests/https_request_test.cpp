// HTTPS requests against the tests' authorization server: a form posted and its answer read
// on the message loop, addresses refused before anything is sent, refused certificates,
// servers that do not answer, answers too large, and a cancelled request; natively over the
// stand-in's WinHTTP (libcurl), under Wine over its WinHTTP.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/https_request.h"
#include "net/net_limits.h"
#include "tests/support/message_pump.h"
#include "tests/support/mock_oauth.h"
#include "tests/support/test_host.h"

namespace {

// What the listener heard.
struct zHeard final : zHttpsListener {
  void httpsEnded(zHttpsRequest*, int endStatus, const char* body, size_t length, DWORD endError) override {
    ++calls;
    status = endStatus;
    error = endError;
    text.assign(body, length);
  }
  int calls = 0;
  // Starts at -1 because 0 is a real outcome: a request that ended without an HTTP status.
  int status = -1;
  DWORD error = 0;
  std::string text;
};

class HttpsRequest : public ::testing::Test {
 protected:
  // The new server starts before reset() destroys the old one, so both run for a moment when a
  // test calls this twice. A failed ASSERT leaves only this helper; the test's body goes on after
  // it.
  void start(const std::string& certificate, const std::string& options = "") {
    mServer.reset(new zMockOAuth(certificate, options));
    ASSERT_TRUE(mServer->mRunning) << mServer->mFailure;
  }
  // Waits for a call since calls was last zero, so a test that posts again must reset mHeard.calls
  // first; otherwise the earlier answer satisfies the wait at once.
  bool ended() {
    return pumpUntil([this] { return mHeard.calls > 0; }, 20000);
  }

  // Members are destroyed in reverse order: mRequest goes first, while the listener it reports to
  // and the server still exist.
  std::unique_ptr<zMockOAuth> mServer;
  zHeard mHeard;
  zHttpsRequest mRequest;
};

// A global, since a timer procedure receives no pointer of the caller's to count through.
int gTicks = 0;
void CALLBACK countTick(HWND, UINT, UINT_PTR, DWORD) { ++gTicks; }

}  // namespace

TEST_F(HttpsRequest, PostsTheFormAndReadsTheAnswerOverHttps) {
  start("good");
  ASSERT_TRUE(mRequest.post(mServer->url("/devicecode").c_str(), "client_id=tarnwell%20test&scope=mail", &mHeard));
  EXPECT_TRUE(mRequest.busy());
  EXPECT_EQ(0, mHeard.calls) << "never inside post()";
  ASSERT_TRUE(ended());
  EXPECT_EQ(1, mHeard.calls);
  EXPECT_EQ(200, mHeard.status) << mHeard.error;
  EXPECT_NE(std::string::npos, mHeard.text.find("\"device_code\": \"dc-")) << mHeard.text;
  EXPECT_FALSE(mRequest.busy());
  // The server received the form as sent, as a form.
  std::string log = mServer->log();
  EXPECT_NE(std::string::npos, log.find("\"path\": \"/devicecode\", \"fields\": {\"client_id\": \"tarnwell test\", "
                                        "\"scope\": \"mail\"}, \"content_type\": \"application/x-www-form-urlencoded\""))
      << log;
  // An error status comes with its body too.
  mHeard.calls = 0;
  ASSERT_TRUE(mRequest.post(mServer->url("/token").c_str(), "grant_type=refresh_token&refresh_token=none", &mHeard));
  ASSERT_TRUE(ended());
  EXPECT_EQ(400, mHeard.status);
  EXPECT_EQ("{\"error\": \"invalid_grant\"}", mHeard.text);
}

TEST_F(HttpsRequest, PlainHttpOnlyToTheMachineItself) {
  start("");
  ASSERT_TRUE(mRequest.post(mServer->url("/devicecode").c_str(), "client_id=x", &mHeard));
  ASSERT_TRUE(ended());
  EXPECT_EQ(200, mHeard.status) << mHeard.error;
}

TEST_F(HttpsRequest, AddressesRefusedBeforeAnythingIsSent) {
  // Longer than HTTPS_URL_SIZE by the 18 characters of the prefix, whatever the constant's value.
  std::string longPath = "https://localhost/" + std::string(HTTPS_URL_SIZE, 'a');
  const char* urls[] = {
      "http://example.org/token",      // plain HTTP across a network
      "http://localhost:8080/token",   // plain HTTP by a name, which could lead anywhere
      "http://127.0.0.2/token",        // another loopback address is not this one
      "ftp://localhost/token",
      "https://",
      "https:///token",
      "https://local host/token",
      "https://localhost:0/token",
      "https://localhost:65536/token",
      "https://localhost:/token",
      "https://localhost:443x/token",
      "https://user@localhost/token",
      "https://localhost/to ken",
      "https://localhost/to\x7f" "ken",
      "token",
      longPath.c_str(),
  };
  // One object takes every row, so each refusal must leave it idle; if it stayed busy, later rows
  // would be refused for that and not for their address.
  for (const char* url : urls) {
    EXPECT_FALSE(mRequest.post(url, "a=b", &mHeard)) << url;
    EXPECT_FALSE(mRequest.busy()) << url;
  }
  pumpFor(100);
  EXPECT_EQ(0, mHeard.calls);
  // A form longer than the bound is refused as well.
  EXPECT_FALSE(mRequest.post("https://localhost/token", std::string(HTTPS_FORM_SIZE, 'f').c_str(), &mHeard));
}

TEST_F(HttpsRequest, ReadsTheAddressParts) {
  // A missing port becomes 443 for https, a missing path becomes "/", and a query stays part of
  // path, as in "/introspect?x=1".
  struct Case {
    const char* url;
    bool secure;
    const char* host;
    unsigned port;
    const char* path;
  } cases[] = {
      {"https://login.microsoftonline.com/common/oauth2/v2.0/token", true, "login.microsoftonline.com", 443,
       "/common/oauth2/v2.0/token"},
      {"https://oauth2.googleapis.com/token", true, "oauth2.googleapis.com", 443, "/token"},
      {"https://localhost:8443", true, "localhost", 8443, "/"},
      {"http://127.0.0.1:5000/introspect?x=1", false, "127.0.0.1", 5000, "/introspect?x=1"},
  };
  for (const Case& c : cases) {
    zHttpsUrl parts;
    ASSERT_TRUE(readHttpsUrl(c.url, &parts)) << c.url;
    EXPECT_EQ(c.secure, parts.secure) << c.url;
    EXPECT_STREQ(c.host, parts.host) << c.url;
    EXPECT_EQ(c.port, parts.port) << c.url;
    EXPECT_STREQ(c.path, parts.path) << c.url;
  }
}

TEST_F(HttpsRequest, RefusedCertificatesReachNoEndpoint) {
  // A certificate of another name, and one from a CA nothing trusts.
  for (const char* certificate : {"other-name", "unknown"}) {
    SCOPED_TRACE(certificate);
    start(certificate);
    zHeard heard;
    zHttpsRequest request;
    ASSERT_TRUE(request.post(mServer->url("/token").c_str(), "grant_type=refresh_token&refresh_token=x", &heard));
    ASSERT_TRUE(pumpUntil([&] { return heard.calls > 0; }, 20000));
    EXPECT_EQ(0, heard.status);
    EXPECT_NE(0u, heard.error);
    // A zero status alone would not show when the connection was refused; the server's log shows
    // that no request for /token reached it.
    EXPECT_EQ(std::string::npos, mServer->log().find("/token")) << "the form must not have been sent";
  }
}

TEST_F(HttpsRequest, NoServerIsAnErrorWithoutStatus) {
  // Nothing listens on this port, so the connection itself fails; status must change from -1 to 0,
  // which shows that the failure was reported.
  std::string url = "http://127.0.0.1:" + std::to_string(testhost::freePort()) + "/token";
  ASSERT_TRUE(mRequest.post(url.c_str(), "a=b", &mHeard));
  ASSERT_TRUE(ended());
  EXPECT_EQ(0, mHeard.status);
  EXPECT_NE(0u, mHeard.error);
}

TEST_F(HttpsRequest, AnAnswerOverTheBoundIsRefused) {
  // The token alone is as long as the bound, so the JSON around it takes the answer past it.
  start("good", "--token_length " + std::to_string(HTTPS_RESPONSE_MAX_BYTES));
  ASSERT_TRUE(mServer->control("pending_polls=0"));
  ASSERT_TRUE(mRequest.post(mServer->url("/devicecode").c_str(), "client_id=x", &mHeard));
  ASSERT_TRUE(ended());
  // Cuts the code out of the JSON: "dc-" and the 22 characters after it. Without "dc-" in the
  // answer, substr() would throw.
  std::string code = mHeard.text.substr(mHeard.text.find("dc-"), 25);
  mHeard.calls = 0;
  ASSERT_TRUE(mRequest.post(mServer->url("/token").c_str(),
                            ("grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&device_code=" + code).c_str(),
                            &mHeard));
  ASSERT_TRUE(ended());
  EXPECT_EQ(0, mHeard.status);
  EXPECT_EQ(static_cast<DWORD>(ERROR_WINHTTP_INVALID_SERVER_RESPONSE), mHeard.error);
  EXPECT_TRUE(mHeard.text.empty());
}

TEST_F(HttpsRequest, TheLoopRunsWhileTheServerIsSlowAndACancelledRequestStaysQuiet) {
  start("good", "--token_failure slow --slow_seconds 2");
  ASSERT_TRUE(mRequest.post(mServer->url("/token").c_str(), "grant_type=refresh_token&refresh_token=x", &mHeard));
  // The loop's timers go on firing while the answer is awaited.
  gTicks = 0;
  // With no window, SetTimer() makes up its own id, which KillTimer() needs. The ticks come
  // through the message loop, so five of them within 1.5 s, before the answer due after 2 s, show
  // that the loop is not blocked.
  UINT_PTR timer = SetTimer(nullptr, 0, 10, countTick);
  EXPECT_TRUE(pumpUntil([] { return gTicks >= 5; }, 1500));
  KillTimer(nullptr, timer);
  EXPECT_EQ(0, mHeard.calls);
  mRequest.cancel();
  EXPECT_FALSE(mRequest.busy());
  // Outlasts the server's 2 s delay, so an answer that the cancel failed to silence would be
  // counted.
  pumpFor(2500);
  EXPECT_EQ(0, mHeard.calls);
  // The object serves a new request after the cancel.
  ASSERT_TRUE(mServer->control("token_failure="));
  mHeard.calls = 0;
  ASSERT_TRUE(mRequest.post(mServer->url("/devicecode").c_str(), "client_id=x", &mHeard));
  ASSERT_TRUE(ended());
  EXPECT_EQ(200, mHeard.status);
}

TEST_F(HttpsRequest, OneRequestAtATimePerObject) {
  start("good", "--token_failure slow --slow_seconds 1");
  ASSERT_TRUE(mRequest.post(mServer->url("/token").c_str(), "a=b", &mHeard));
  // Refused while the first request is pending; the refusal must not disturb that one, whose
  // single report is awaited below.
  EXPECT_FALSE(mRequest.post(mServer->url("/token").c_str(), "a=b", &mHeard));
  ASSERT_TRUE(ended());
  EXPECT_EQ(1, mHeard.calls);
}

TEST(FormFields, EncodedAndBounded) {
  // The field takes 38 characters and a NUL, 39 of the 40 bytes, so "&a=b" finds no room. The area
  // must start as an empty string because fields are appended to what it holds.
  char form[40] = "";
  EXPECT_TRUE(appendFormField(form, sizeof form, "scope", "https://mail.google.com/"));
  EXPECT_STREQ("scope=https%3A%2F%2Fmail.google.com%2F", form);
  EXPECT_FALSE(appendFormField(form, sizeof form, "a", "b")) << "one byte more than the area";
  EXPECT_STREQ("scope=https%3A%2F%2Fmail.google.com%2F", form) << "unchanged";
  // Filled to the last byte: "a=b%20c~_.-" is 11 characters, "&d=e" adds 4, and the NUL is the
  // 16th. The "&" comes only before a later field.
  char small[16] = "";
  EXPECT_TRUE(appendFormField(small, sizeof small, "a", "b c~_.-"));
  EXPECT_STREQ("a=b%20c~_.-", small);
  EXPECT_TRUE(appendFormField(small, sizeof small, "d", "e"));
  EXPECT_STREQ("a=b%20c~_.-&d=e", small);
}
