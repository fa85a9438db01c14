// The sign-in's loopback listener against a browser played by the test: the one redirect
// with the right path and state is taken and answered "You can close this window"; another
// path, another state, a 1 MiB request line and a second connection are refused without
// effect (the right redirect is still taken after each); no redirect within the time limit
// ends the wait. Natively over the stand-in's WinSock and under Wine over Windows'.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>

#include "app/oauth_redirect.h"
#include "tests/support/message_pump.h"
#include "tests/support/test_host.h"

namespace {

const char kState[] = "st-Zq9_x-1";

struct zEnded final : zRedirectReceiver {
  void redirectEnded(zRedirectOutcome endOutcome, const char* endCode) override {
    ++calls;
    outcome = endOutcome;
    code = endCode != nullptr ? endCode : "";
  }
  int calls = 0;
  zRedirectOutcome outcome = REDIRECT_TIMED_OUT;
  std::string code;
};

uint16_t portOf(const char* uri) { return static_cast<uint16_t>(std::atoi(uri + std::strlen("http://127.0.0.1:"))); }

// Sends bytes on a connection of its own and reads the answer to its end (on a thread, so
// that the test's loop runs meanwhile).
std::string talkTo(uint16_t port, const std::string& bytes) {
  testhost::Handle connection = testhost::connectLoopback(port);
  if (connection == testhost::kNoHandle) return "no connection";
  testhost::sendAll(connection, bytes.data(), bytes.size());
  std::string answer;
  char buffer[4096];
  int got;
  while ((got = testhost::receiveSome(connection, buffer, sizeof buffer, 10000)) > 0) answer.append(buffer, got);
  testhost::closeConnection(connection);
  return answer;
}

std::string request(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\nAccept: text/html\r\n\r\n";
}

class RedirectListener : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mListener.start(kState, 20000, &mEnded));
    EXPECT_EQ(0, std::strncmp(mListener.redirectUri(), "http://127.0.0.1:", 17)) << mListener.redirectUri();
    mPort = portOf(mListener.redirectUri());
    ASSERT_NE(0, mPort);
  }
  std::string browse(const std::string& bytes) {
    std::future<std::string> answer = std::async(std::launch::async, talkTo, mPort, bytes);
    pumpUntil([&] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 15000);
    return answer.get();
  }

  zRedirectListener mListener;
  zEnded mEnded;
  uint16_t mPort = 0;
};

}  // namespace

TEST_F(RedirectListener, TakesTheRedirectWithTheRightPathAndState) {
  std::string answer = browse(request(std::string("/?code=c%2Fode-1+2&state=") + kState + "&session_state=x"));
  EXPECT_EQ(0u, answer.rfind("HTTP/1.1 200 OK\r\n", 0)) << answer;
  EXPECT_NE(std::string::npos, answer.find("You can close this window"));
  ASSERT_EQ(1, mEnded.calls);
  EXPECT_EQ(REDIRECT_CODE, mEnded.outcome);
  EXPECT_EQ("c/ode-1 2", mEnded.code);
  EXPECT_STREQ("", mListener.redirectUri()) << "the listener is closed";
  EXPECT_EQ("no connection", talkTo(mPort, request("/"))) << "nothing listens any more";
}

TEST_F(RedirectListener, ADeclinedSignInEndsTheWait) {
  std::string answer = browse(request(std::string("/?error=access_denied&state=") + kState));
  EXPECT_EQ(0u, answer.rfind("HTTP/1.1 200 OK\r\n", 0)) << answer;
  ASSERT_EQ(1, mEnded.calls);
  EXPECT_EQ(REDIRECT_DENIED, mEnded.outcome);
}

TEST_F(RedirectListener, RefusesEverythingElseWithoutEffect) {
  std::string rightTarget = std::string("/?code=good&state=") + kState;
  struct Case {
    const char* name;
    std::string bytes;
    const char* status;  // the answer's status line, or "" for none
  } cases[] = {
      {"another path", request(std::string("/other?code=c&state=") + kState), "HTTP/1.1 400"},
      {"a path that only begins alike", request(std::string("//?code=c&state=") + kState), "HTTP/1.1 400"},
      {"another state", request("/?code=c&state=st-other"), "HTTP/1.1 400"},
      {"the state's beginning", request("/?code=c&state=st-Zq9"), "HTTP/1.1 400"},
      {"no state", request("/?code=c"), "HTTP/1.1 400"},
      {"no code", request(std::string("/?state=") + kState), "HTTP/1.1 400"},
      {"another method", "POST " + rightTarget + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 400"},
      {"not HTTP", "GET " + rightTarget + " SMTP/1.0\r\n\r\n", "HTTP/1.1 400"},
      {"a control character in the code", request(std::string("/?code=a%0Ab&state=") + kState), "HTTP/1.1 400"},
      {"a 1 MiB request line", "GET /?code=" + std::string(1 << 20, 'a') + "&state=" + kState + " HTTP/1.1\r\n\r\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string answer = browse(c.bytes);
    if (c.status[0] != '\0') EXPECT_EQ(0u, answer.rfind(c.status, 0)) << answer;
    EXPECT_EQ(std::string::npos, answer.find("You can close this window"));
    EXPECT_EQ(0, mEnded.calls);
  }
  // After all of them the right redirect is still taken.
  std::string answer = browse(request(rightTarget));
  EXPECT_NE(std::string::npos, answer.find("You can close this window")) << answer;
  ASSERT_EQ(1, mEnded.calls);
  EXPECT_EQ("good", mEnded.code);
}

TEST_F(RedirectListener, ASecondConnectionIsClosedUnread) {
  // The first connection sends half a request line and waits.
  testhost::Handle first = testhost::connectLoopback(mPort);
  ASSERT_NE(testhost::kNoHandle, first);
  ASSERT_TRUE(testhost::sendAll(first, "GET /?code=", 11));
  pumpFor(200);
  // The second, with a whole right request, is closed without an answer.
  std::string second = browse(request(std::string("/?code=second&state=") + kState));
  EXPECT_EQ("", second);
  EXPECT_EQ(0, mEnded.calls);
  // The first one's request, finished, is taken.
  std::string rest = std::string("first&state=") + kState + " HTTP/1.1\r\n\r\n";
  ASSERT_TRUE(testhost::sendAll(first, rest.data(), rest.size()));
  ASSERT_TRUE(pumpUntil([&] { return mEnded.calls > 0; }, 10000));
  EXPECT_EQ("first", mEnded.code);
  testhost::closeConnection(first);
}

TEST(RedirectListenerTime, NoRedirectWithinTheTimeLimitEndsTheWait) {
  zRedirectListener listener;
  zEnded ended;
  ASSERT_TRUE(listener.start(kState, 300, &ended));
  uint16_t port = portOf(listener.redirectUri());
  ASSERT_TRUE(pumpUntil([&] { return ended.calls > 0; }, 10000));
  EXPECT_EQ(REDIRECT_TIMED_OUT, ended.outcome);
  EXPECT_EQ("no connection", talkTo(port, request("/"))) << "nothing listens any more";
}
