// The check targets' driver and what it holds every check to: the commands, the status, the
// end within the silence limit, the next check, the cache file and the trace.
#include "fuzz/check_target.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/mail_server.h"
#include "core/pop3_exec.h"
#include "core/pop_exec.h"
#include "core/transfer_encodings.h"
#include "fuzz/input_directory.h"
#include "fuzz/server_stream.h"
#include "net/socket_startup.h"
#include "tests/support/recording_controller.h"
#include "tests/support/scripted_socket.h"

namespace {

const uint32_t kStartTime = 1000000;
const uint32_t kJump = 1000;
const char kUser[] = "bob";
const char kPassword[] = "s3cret-pw";
const char kPasswordMask[] = "CERI knq..kg'd o jqfogu\r\n";
const uint32_t kLoopback = 0x0100007Fu;

uint32_t sNow = kStartTime;

void require(bool holds, const char* what, const std::string& detail = std::string()) {
  requireOf("check target", holds, what, detail);
}

bool isDefinedStatus(int16_t status) {
  return status == STATUS_FINDING_SERVER || (status >= STATUS_CONNECTING && status <= STATUS_CLOSED) ||
         (status >= STATUS_RESOLVE_FAILED && status <= STATUS_MAILBOX_BUSY);
}

bool isDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string traceRecord(const std::string& bytes, const char* direction) {
  char head[32];
  std::snprintf(head, sizeof head, "%3d%s", static_cast<int>(bytes.size()), direction);
  return head + bytes;
}

class zCheckRun {
 public:
  zCheckRun(int16_t port, unsigned settings) : mSettings(settings) {
    sNow = kStartTime;
    mUser = kUser;
    if (settings & 1) mUser += "\r\nDELE 1";
    mPassword = kPassword;
    if (settings & 2) mPassword += "\nDELE 1";
    std::string plain = std::string(1, '\0') + mUser + '\0' + mPassword;
    std::vector<char> response(plain.size() * 2 + 4);
    int32_t length = encodeBase64(plain.data(), static_cast<int32_t>(plain.size()), response.data());
    mPlainResponse.assign(response.data(), static_cast<size_t>(length));
    mMailbox.reset(new zMailServer);
    mMailbox->mId = 1;
    mMailbox->mPort = port;
    mMailbox->mpProtocol = protocolOfPort(port);
    zMailServer::replaceText(&mMailbox->mpUserName, mUser.c_str());
    zMailServer::replaceText(&mMailbox->mpServerName, "mail.example");
    zMailServer::replaceText(&mMailbox->mpPassword, mPassword.c_str());
  }

  ~zCheckRun() {
    // The record goes first: its session's socket belongs to the scripted network.
    mMailbox.reset();
  }

  void startCheck() {
    if (mMailbox->mCheckState != CHECK_IDLE || (mMailbox->mFlags & MAILBOX_SUSPENDED)) return;
    mMailbox->mNextCheckTime = sNow - 1;
    tick();
  }

  void tick() { mMailbox->tick(1); }

  void deliver(const std::string& bytes) {
    zScriptedSocket* socket = scriptedNetwork().last;
    if (socket == nullptr || bytes.empty() || mMailbox->mCheckState != CHECK_RUNNING) return;
    socket->deliver(bytes, bytes.size());
    mExpectedTrace += traceRecord(bytes, "<<");
  }

  void peerClose() {
    zScriptedSocket* socket = scriptedNetwork().last;
    if (socket != nullptr && mMailbox->mCheckState == CHECK_RUNNING) socket->peerClose();
  }

  void jump(bool ahead) {
    if (ahead)
      sNow += kJump;
    else if (sNow > 2 * kJump)
      sNow -= kJump;
  }

  // What every step is followed by: a new connection is answered, what was sent is judged,
  // and a check that ended is judged as a whole.
  void afterStep() {
    if (scriptedNetwork().created != mSocketsSeen) {
      mSocketsSeen = scriptedNetwork().created;
      beginCheck();
    }
    takeSent();
    if (mRunning && mMailbox->mCheckState != CHECK_RUNNING) endCheck();
  }

  // The silence after the input: the check must end within the limit of one reply.
  void finish() {
    for (int i = 0; i <= REPLY_TICKS + 1 && mMailbox->mCheckState == CHECK_RUNNING; ++i) {
      tick();
      afterStep();
    }
    require(mMailbox->mCheckState != CHECK_RUNNING, "the check did not end in silence");
    afterStep();
  }

 private:
  void beginCheck() {
    mRunning = true;
    mSent.clear();
    mTraceStart = readFile("twtrace.log").size();
    mExpectedTrace.clear();
    zScriptedSocket* socket = scriptedNetwork().last;
    if (socket == nullptr) return;
    if (mSettings & 4) {
      socket->failLookup();
      return;
    }
    socket->resolve(kLoopback);
    if (scriptedNetwork().last != nullptr) scriptedNetwork().last->connect((mSettings & 8) == 0);
  }

  void takeSent() {
    zScriptedSocket* socket = scriptedNetwork().last;
    if (socket == nullptr) return;
    std::string sent = socket->takeSent();
    if (sent.empty()) return;
    mSent += sent;
    require(sent.size() >= 2 && sent.compare(sent.size() - 2, 2, "\r\n") == 0,
            "a command was sent without its line end", sent);
    size_t at = 0;
    while (at < sent.size()) {
      size_t end = sent.find("\r\n", at);
      std::string line = sent.substr(at, end - at);
      at = end + 2;
      judgeCommand(line);
    }
  }

  // One command line, without its CR LF: a known verb with well-formed arguments.
  void judgeCommand(const std::string& line) {
    require(line.find_first_of("\r\n") == std::string::npos, "a command holds a CR or LF", line);
    std::string traced = line + "\r\n";
    if (line == "STAT" || line == "UIDL" || line == "QUIT" || line == "CAPA" || line == "AUTH PLAIN" || line == "*") {
    } else if (line == "AUTH PLAIN " + mPlainResponse) {
      traced = "AUTH PLAIN ****\r\n";
    } else if (line == mPlainResponse) {
      traced = "****\r\n";
    } else if (line == "USER " + mUser) {
      require(mUser.find_first_of("\r\n") == std::string::npos, "USER sent a line end");
    } else if (line == "PASS " + mPassword) {
      traced = kPasswordMask;
    } else if (line == "HELO " + mUser + " " + mPassword) {
      traced = "HELO " + mUser + "\r\n";
    } else if (line.compare(0, 4, "TOP ") == 0 && line.size() > 8 &&
               line.compare(line.size() - 4, 4, " 100") == 0) {
      require(isDigits(line.substr(4, line.size() - 8)), "TOP with a bad number", line);
    } else {
      require(false, "an unknown command was sent", line);
    }
    mExpectedTrace += traceRecord(traced, ">>");
  }

  void endCheck() {
    mRunning = false;
    int16_t status = mMailbox->mStatus;
    require(isDefinedStatus(status), "the check ended in an undefined status", std::to_string(status));
    uint32_t wait = mMailbox->mNextCheckTime - sNow;
    uint32_t retry = GLBBoc->mRetryPeriod;
    // A server's LOGIN-DELAY may put the next check after a login later than either.
    const zPOP3Exec* pop3 = dynamic_cast<const zPOP3Exec*>(mMailbox->mpSession);
    uint32_t loginDelay = pop3 != nullptr ? pop3->mCapabilities.mLoginDelay : 0;
    bool delayed = loginDelay > 0 && wait == loginDelay;
    require(wait == static_cast<uint32_t>(mMailbox->mCheckInterval) || wait == retry || delayed,
            "the next check is neither the interval, the retry period nor the login delay", std::to_string(wait));
    bool suspended = (mMailbox->mFlags & MAILBOX_SUSPENDED) != 0;
    require(suspended == (status == STATUS_LOGIN_FAILED), "suspended without a refused login, or not after one",
            std::to_string(status));
    if (delayed) {
    } else if (wait == retry && wait != static_cast<uint32_t>(mMailbox->mCheckInterval))
      require(status == STATUS_CLOSED || status >= STATUS_RESOLVE_FAILED,
              "a check that waits the retry period shows no failure", std::to_string(status));
    else
      require(status < STATUS_RESOLVE_FAILED || status == STATUS_TIMED_OUT,
              "a check that waits the interval shows a failure", std::to_string(status));

    const zBuffer* cache = mMailbox->mpSeenIds;
    std::string held = cache != nullptr && cache->mLen > 1 ? std::string(cache->mpData, static_cast<size_t>(cache->mLen - 1))
                                                           : std::string();
    require(readFile("uidl0001.tw") == held, "the cache file differs from the record's cache");

    std::string trace = readFile("twtrace.log");
    require(trace.size() >= mTraceStart, "the trace lost records");
    trace.erase(0, mTraceStart);
    require(trace == mExpectedTrace, "the trace differs from the bytes exchanged",
            "trace:\n" + trace + "\nexchanged:\n" + mExpectedTrace);
    // Each record: its length in at least three places, the direction, the bytes.
    for (size_t at = 0; at < trace.size();) {
      size_t arrow = trace.find_first_of("<>", at);
      require(arrow != std::string::npos && arrow + 2 <= trace.size(), "a trace record without its head");
      size_t length = std::strtoul(trace.substr(at, arrow - at).c_str(), nullptr, 10);
      std::string bytes = trace.substr(arrow + 2, length);
      if (trace[arrow] == '>') require(bytes.find(kPassword) == std::string::npos, "the trace holds the password");
      at = arrow + 2 + length;
    }
  }

  unsigned mSettings;
  std::string mUser;
  std::string mPassword;
  std::string mPlainResponse;  // the AUTH PLAIN response of mUser and mPassword
  std::unique_ptr<zMailServer> mMailbox;
  int mSocketsSeen = 0;
  bool mRunning = false;
  std::string mSent;
  size_t mTraceStart = 0;
  std::string mExpectedTrace;
};

}  // namespace

void runCheckInput(const uint8_t* data, size_t size, int16_t port) {
  static zServerStreamProcess process([] { return sNow; });
  if (size == 0) return;
  // Each input in an empty directory, left again when it is done, so that the fuzzer's own
  // paths keep their meaning.
  zInputDirectory directory;
  useScriptedNetwork();
  zCheckRun run(port, data[0] & 0x0F);
  playServerStream(data + 1, size - 1, run, [&](char event) {
    switch (event) {
      case 't':
        run.tick();
        break;
      case 'T':
        for (int n = 0; n < 10; ++n) {
          run.tick();
          run.afterStep();
        }
        break;
      case 'c':
        run.peerClose();
        break;
      case 'j':
        run.jump(true);
        break;
      case 'b':
        run.jump(false);
        break;
      case 's':
        run.startCheck();
        break;
      default:
        break;
    }
  });
}
