// Fuzz target: an IMAP check fed the server's side of the conversation from the input, over
// the scripted connection: CAPABILITY, the login (LOGIN, AUTHENTICATE PLAIN or an OAuth2
// mechanism), EXAMINE, UID SEARCH, UID FETCH and IDLE. Whatever the server sends, every
// command is one the session may send, the seen set holds only UIDs the server listed, a
// check fetches no more than the record named to fetch (at most MAX_TOPS), the trace holds
// neither the password nor the token, and the check ends in silence.
//
// Input: one byte of settings, then the server's bytes. The settings are the byte's low four
// bits: 1 announces only unread messages, 2 signs in with an OAuth2 access token, 4 lets the
// session stay connected and IDLE, 8 examines a folder of its own. In the stream "~" starts
// an event: "~t" one tick, "~T" ten ticks, "~c" the server closes, "~s" the next check
// starts, "~i" the mailbox's interval has passed (an IDLE ends), "~~" a "~" sent by the
// server; other bytes go to the session as one block per run between events.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "core/imap_exec.h"
#include "core/imap_seen_uids.h"
#include "core/limits.h"
#include "core/mail_protocol.h"
#include "core/mail_server.h"
#include "fuzz/input_directory.h"
#include "fuzz/server_stream.h"
#include "tests/support/scripted_socket.h"
#include "tests/support/temp_dir.h"

namespace {

const uint32_t kStartTime = 1000000;
const char kPassword[] = "s3cret-pw";
const char kToken[] = "ya29.fuzz-access-token";
const char kFolder[] = "Lists/tarn well";
const uint32_t kLoopback = 0x0100007Fu;

uint32_t sNow = kStartTime;

void require(bool holds, const char* what, const std::string& detail = std::string()) {
  requireOf("imap session target", holds, what, detail);
}

bool startsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

// The decimal numbers of text, each as far as 32 bits hold it.
void addNumbers(const std::string& text, std::set<uint32_t>* numbers) {
  for (size_t at = 0; at < text.size();) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    uint64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
      value = value > UINT32_MAX ? value : value * 10 + static_cast<uint64_t>(text[at] - '0');
    if (value <= UINT32_MAX) numbers->insert(static_cast<uint32_t>(value));
  }
}

class zImapRun {
 public:
  explicit zImapRun(unsigned settings) {
    sNow = kStartTime;
    mMailbox.reset(new zMailServer);
    mMailbox->mId = 1;
    mMailbox->mPort = 143;
    mMailbox->setProtocol(&IMAP_PROTOCOL);
    mMailbox->mFlags &= static_cast<uint16_t>(~MAILBOX_POP3);
    zMailServer::replaceText(&mMailbox->mpUserName, "bob");
    zMailServer::replaceText(&mMailbox->mpServerName, "mail.example");
    zMailServer::replaceText(&mMailbox->mpPassword, kPassword);
    mMailbox->mUnreadOnly = (settings & 1) != 0;
    if (settings & 2) {
      mMailbox->mOAuth.mSignIn = SIGN_IN_OAUTH2;
      zMailServer::replaceText(&mMailbox->mOAuth.mpRefreshToken, "refresh");
      mMailbox->mAccessToken.keep(kToken, 1000000, sNow);
    }
    mMailbox->mMayIdle = (settings & 4) != 0;
    if (settings & 8) zMailServer::replaceText(&mMailbox->mpFolder, kFolder);
    mFolderArgument = "\"" + std::string(settings & 8 ? kFolder : "INBOX") + "\"";
  }

  ~zImapRun() { mMailbox.reset(); }

  void startCheck() {
    if (mMailbox->mCheckState != CHECK_IDLE || (mMailbox->mFlags & MAILBOX_SUSPENDED)) return;
    mMailbox->mNextCheckTime = sNow - 1;
    tick();
  }

  void tick() { mMailbox->tick(1); }

  void stopIdling() {
    if (mMailbox->mpSession != nullptr) mMailbox->mpSession->stopIdling();
  }

  void deliver(const std::string& bytes) {
    zScriptedSocket* socket = scriptedNetwork().last;
    if (socket == nullptr || bytes.empty() || mMailbox->mpSession == nullptr) return;
    mReceived += bytes;
    socket->deliver(bytes, bytes.size());
  }

  void peerClose() {
    zScriptedSocket* socket = scriptedNetwork().last;
    if (socket != nullptr && mMailbox->mpSession != nullptr) socket->peerClose();
  }

  // What every step is followed by: a new connection is answered, what was sent is judged,
  // and each search the session answered is judged by what the record holds after it.
  void afterStep() {
    if (scriptedNetwork().created != mSocketsSeen) {
      mSocketsSeen = scriptedNetwork().created;
      zScriptedSocket* socket = scriptedNetwork().last;
      if (socket != nullptr) socket->resolve(kLoopback);
      if (scriptedNetwork().last != nullptr) scriptedNetwork().last->connect(true);
      mReceived.clear();
      mTagged = 0;
    }
    takeSent();
    judgeRecord();
  }

  // The silence after the input: an idling session is told to end, and then the check must
  // end within the limit of one reply.
  void finish() {
    for (int i = 0; i <= REPLY_TICKS + 1 && mMailbox->mpSession != nullptr; ++i) {
      stopIdling();
      tick();
      afterStep();
    }
    require(mMailbox->mpSession == nullptr || (!mMailbox->mpSession->idling() && mMailbox->mCheckState != CHECK_RUNNING),
            "the check did not end in silence");
    judgeTrace(readFile("twtrace.log"));
  }

  // What the trace shows of the session's own lines: never the password or the token (the
  // server's lines are traced as they came, whatever they hold).
  static void judgeTrace(const std::string& trace) {
    for (size_t at = 0; at < trace.size();) {
      size_t arrow = trace.find_first_of("<>-", at);
      require(arrow != std::string::npos && arrow + 2 <= trace.size(), "a trace record without its head");
      size_t length = std::strtoul(trace.substr(at, arrow - at).c_str(), nullptr, 10);
      // A mark's length leaves out its CR LF.
      if (trace[arrow] == '-') length += 2;
      std::string bytes = trace.substr(arrow + 2, length);
      if (trace[arrow] == '>') {
        require(bytes.find(kPassword) == std::string::npos, "the trace holds the password", bytes);
        require(bytes.find(kToken) == std::string::npos, "the trace holds the token", bytes);
      }
      at = arrow + 2 + length;
    }
  }

 private:
  void takeSent() {
    zScriptedSocket* socket = scriptedNetwork().last;
    if (socket == nullptr) return;
    std::string sent = socket->takeSent();
    if (sent.empty()) return;
    require(sent.size() >= 2 && sent.compare(sent.size() - 2, 2, "\r\n") == 0, "a command was sent without its line end",
            sent);
    for (size_t at = 0; at < sent.size();) {
      size_t end = sent.find("\r\n", at);
      judgeLine(sent.substr(at, end - at));
      at = end + 2;
    }
  }

  // One line the session sent, without its CR LF: a tagged command of the kinds a check
  // sends, in tag order, or the part of a login or an IDLE that follows the server's "+".
  void judgeLine(const std::string& line) {
    require(line.find_first_of("\r\n") == std::string::npos, "a line holds a CR or LF", line);
    if (line.empty() || line == "*" || line == "DONE" || line == "AQ==") return;
    if (line[0] != 'a') {
      // A SASL response after the "+", or the password's literal.
      require(line.find(' ') == std::string::npos || line.find(kPassword) != std::string::npos,
              "an untagged line that is no continuation", line);
      return;
    }
    size_t space = line.find(' ');
    require(space != std::string::npos, "a tag without a command", line);
    unsigned long tag = std::strtoul(line.c_str() + 1, nullptr, 10);
    require(tag == mTagged + 1, "a tag out of order", line);
    mTagged = tag;
    std::string command = line.substr(space + 1);
    if (command == "CAPABILITY" || command == "IDLE" || command == "LOGOUT" || startsWith(command, "LOGIN ") ||
        startsWith(command, "AUTHENTICATE PLAIN") || startsWith(command, "AUTHENTICATE XOAUTH2") ||
        startsWith(command, "AUTHENTICATE OAUTHBEARER"))
      return;
    if (startsWith(command, "EXAMINE ")) {
      require(command.substr(8) == mFolderArgument, "EXAMINE of another folder", command);
      return;
    }
    if (startsWith(command, "UID SEARCH ")) {
      require(command == (mMailbox->mUnreadOnly ? "UID SEARCH UNSEEN" : "UID SEARCH ALL"), "another search", command);
      return;
    }
    const char kItems[] = " (UID BODY.PEEK[HEADER] BODY.PEEK[TEXT]<0.8000>)";
    require(startsWith(command, "UID FETCH ") && command.size() > 10 + std::strlen(kItems) &&
                command.compare(command.size() - std::strlen(kItems), std::string::npos, kItems) == 0,
            "an unknown command was sent", command);
    judgeFetch(command.substr(10, command.size() - 10 - std::strlen(kItems)));
  }

  // The UIDs a FETCH asks for: as many as the record named, each listed by the server and
  // not seen before.
  void judgeFetch(const std::string& setText) {
    zUidSet set;
    require(set.read(("1 " + setText).c_str()), "a FETCH set that is no set", setText);
    std::set<uint32_t> listed = listedUids();
    mFetched = 0;
    for (uint32_t i = 0; i < set.mCount; ++i) {
      require(set.mpRanges[i].last - set.mpRanges[i].first < MAX_TOPS, "a FETCH of more than MAX_TOPS", setText);
      for (uint32_t uid = set.mpRanges[i].first;; ++uid) {
        require(listed.count(uid) == 1, "a FETCH of a UID the server never listed", std::to_string(uid));
        require(!mSeenBefore.contains(uid) || mSeenBefore.mValidity != examined(), "a FETCH of a UID seen before",
                std::to_string(uid));
        ++mFetched;
        if (uid == set.mpRanges[i].last) break;
      }
    }
    require(mFetched <= static_cast<uint32_t>(MAX_TOPS), "a FETCH of more than MAX_TOPS", setText);
    mMessagesAtFetch = mMailbox->mMessages.mCount;
  }

  // The numbers of the server's SEARCH responses so far on this connection (a literal's line
  // after its response's line counts with it).
  std::set<uint32_t> listedUids() const {
    std::set<uint32_t> numbers;
    bool continued = false;
    for (size_t at = 0; at < mReceived.size();) {
      size_t end = mReceived.find('\n', at);
      std::string line = mReceived.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? mReceived.size() : end + 1;
      std::string upper = line;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      bool search = continued || upper.find("SEARCH") != std::string::npos;
      if (search) addNumbers(line, &numbers);
      size_t last = line.find_last_not_of("\r");
      continued = search && last != std::string::npos && line[last] == '}';
    }
    return numbers;
  }

  // The seen set holds only UIDs the server listed; a FETCH adds no more messages than it
  // asked for.
  void judgeRecord() {
    const zBuffer* seen = mMailbox->mpSeenIds;
    std::string text = seen != nullptr && seen->mLen > 1 ? std::string(seen->mpData, static_cast<size_t>(seen->mLen - 1))
                                                         : std::string();
    if (mMailbox->mMessages.mCount > mMessagesAtFetch)
      require(static_cast<uint32_t>(mMailbox->mMessages.mCount - mMessagesAtFetch) <= mFetched,
              "more messages were added than fetched",
              std::to_string(mMailbox->mMessages.mCount - mMessagesAtFetch) + " of " + std::to_string(mFetched));
    if (text == mSeenText) return;
    mSeenText = text;
    zUidSet set;
    require(set.read(text.c_str()), "the seen state is not of its form", text);
    std::set<uint32_t> listed = listedUids();
    for (uint32_t i = 0; i < set.mCount; ++i) {
      require(set.mpRanges[i].last - set.mpRanges[i].first < listed.size(), "a seen range the server never listed", text);
      for (uint32_t uid = set.mpRanges[i].first;; ++uid) {
        require(listed.count(uid) == 1, "a seen UID the server never listed", std::to_string(uid) + " in " + text);
        if (uid == set.mpRanges[i].last) break;
      }
    }
    require(readFile("imap0001.tw") == text, "the seen file differs from the record's seen state");
    mSeenBefore.read(text.c_str());
  }

  // The UIDVALIDITY of the folder the session examined.
  uint32_t examined() const {
    const zIMAPExec* session = dynamic_cast<const zIMAPExec*>(mMailbox->mpSession);
    return session != nullptr ? session->mUidValidity : 0;
  }

  std::unique_ptr<zMailServer> mMailbox;
  std::string mFolderArgument;
  int mSocketsSeen = 0;
  std::string mReceived;  // the server's bytes on this connection
  unsigned long mTagged = 0;
  std::string mSeenText;
  zUidSet mSeenBefore;
  int32_t mMessagesAtFetch = 0;
  uint32_t mFetched = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zServerStreamProcess process([] { return sNow; });
  if (size == 0) return 0;
  zInputDirectory directory;
  useScriptedNetwork();
  zImapRun run(data[0] & 0x0F);
  playServerStream(data + 1, size - 1, run, [&](char event) {
    if (event == 't') run.tick();
    if (event == 'T')
      for (int n = 0; n < 10; ++n) {
        run.tick();
        run.afterStep();
      }
    if (event == 'c') run.peerClose();
    if (event == 's') run.startCheck();
    if (event == 'i') run.stopIdling();
  });
  return 0;
}
