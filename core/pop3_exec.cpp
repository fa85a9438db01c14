// The POP3 conversation. Status lines are collected until their LF, since TCP may split a
// reply anywhere; multi-line replies are collected until their final "." line.
#include "core/pop3_exec.h"

#include <cstdio>
#include <cstring>

#include "core/limits.h"
#include "core/mail_server.h"

namespace {
const char kQuit[] = "QUIT\r\n";
const char kPasswordMask[] = "CERI knq..kg'd o jqfogu\r\n";
}  // namespace

zPOP3Exec::zPOP3Exec(zMailServer* mailbox)
    : zPOPExec(mailbox),
      mTopList(),
      mTopCount(0),
      mState(POP3_IDLE),
      mQuitAnswered(false),
      mQuitSent(false),
      mTopsAnswered(0),
      mpNextReply(nullptr),
      mNextReplyLength(0) {}

void zPOP3Exec::connected(int16_t ok) {
  // The end of an STLS upgrade: the login goes over TLS.
  if (mState == POP3_TLS_STARTING) {
    if (!ok) return;
    mState = POP3_USER_SENT;
    sendLogin("USER ", mAccount.mpUserName);
    return;
  }
  if (awaitGreeting(ok)) mState = POP3_GREETING;
}

void zPOP3Exec::endSession() {
  zPOPExec::endSession();
  mState = POP3_IDLE;
}

bool zPOP3Exec::awaitsReply() const { return mState != POP3_IDLE && mState != POP3_DONE; }

void zPOP3Exec::addTop(uint32_t number) {
  if (mTopCount < MAX_TOPS) mTopList[mTopCount++] = number;
}

void zPOP3Exec::dataAvailable(const char* data, int32_t length) {
  if (GLBTraceEnabled) traceProtocol(1, data, length);
  noteReceived();
  // Replies to pipelined commands may share a block: what one reply leaves goes to the next,
  // in a loop rather than by recursion, however many replies a block holds.
  receive(data, length);
  while (mNextReplyLength > 0) {
    const char* next = mpNextReply;
    int32_t nextLength = mNextReplyLength;
    mpNextReply = nullptr;
    mNextReplyLength = 0;
    receive(next, nextLength);
  }
}

void zPOP3Exec::receive(const char* data, int32_t length) {
  switch (mState) {
    case POP3_GREETING:
    case POP3_STLS_SENT:
    case POP3_USER_SENT:
    case POP3_PASS_SENT:
    case POP3_STAT_SENT:
    case POP3_UIDL_SENT:
    case POP3_TOP_SENT: {
      int32_t lineLength = collectStatusLine(data, length);
      if (lineLength > 0) {
        answerStatusLine(lineLength);
      } else if (lineLength < 0) {
        // A line that does not end is a reply that never comes.
        mReply.release();
        failAndQuit(STATUS_TIMED_OUT);
      }
      break;
    }
    case POP3_UIDL_MORE:
    case POP3_TOP_MORE:
      collectListing(data, length);
      break;
    case POP3_DONE:
      // The reply to QUIT; what follows it changes nothing, and the limit set with QUIT
      // runs on.
      if (!mQuitAnswered) showProgress(STATUS_LOGGED_OUT);
      mQuitAnswered = true;
      break;
    default:
      break;
  }
}

void zPOP3Exec::quit() {
  if (!mQuitSent) sendCommand(kQuit, 6);
  mQuitSent = true;
  mState = POP3_DONE;
}

int16_t zPOP3Exec::loginRefusal(int32_t lineLength, bool password) const {
  // RFC 2449 and RFC 3206: a mailbox in use, a login too soon after the last one and a
  // passing fault of the server clear up by themselves; a refused authentication and a
  // lasting fault need the user.
  if (statusHasCode(lineLength, "IN-USE") || statusHasCode(lineLength, "LOGIN-DELAY") ||
      statusHasCode(lineLength, "SYS/TEMP"))
    return STATUS_MAILBOX_BUSY;
  if (statusHasCode(lineLength, "AUTH") || statusHasCode(lineLength, "SYS/PERM")) return STATUS_LOGIN_FAILED;
  return password && statusContains(lineLength, "lock") ? STATUS_MAILBOX_BUSY : STATUS_LOGIN_FAILED;
}

void zPOP3Exec::failAndQuit(int16_t status) {
  setFailure(status);
  quit();
}

void zPOP3Exec::sendLogin(const char* verb, const char* argument) {
  // An argument with a line end would go out as a second command: it is never sent.
  if (!isCommandArgument(argument)) {
    failAndQuit(STATUS_LOGIN_FAILED);
    return;
  }
  const char* parts[] = {verb, argument, "\r\n"};
  char* command = joinCommand(parts, 3);
  if (command == nullptr) {
    failAndQuit(STATUS_LOGIN_FAILED);
  } else if (mState == POP3_PASS_SENT) {
    sendSecretCommand(command, kPasswordMask);
  } else {
    sendCommand(command, -1);
  }
  freeSecretText(command);
}

void zPOP3Exec::answerStatusLine(int32_t lineLength) {
  bool positive = statusStartsWith(lineLength, "+OK");
  switch (mState) {
    case POP3_GREETING: {
      bool greeted = statusStartsWith(lineLength, "+");
      mReply.clear();
      if (!greeted) {
        failAndQuit(STATUS_LOGIN_FAILED);
        return;
      }
      if (mAccount.mSecurity == SECURITY_STLS) {
        mState = POP3_STLS_SENT;
        sendCommand("STLS\r\n", -1);
        return;
      }
      mState = POP3_USER_SENT;
      sendLogin("USER ", mAccount.mpUserName);
      return;
    }
    case POP3_STLS_SENT: {
      // Anything sent in the clear after the +OK is dropped: only the handshake follows.
      mReply.clear();
      if (!positive) {
        failAndQuit(STATUS_NO_STLS);
        return;
      }
      mState = POP3_TLS_STARTING;
      if (!startTls()) {
        failAndQuit(STATUS_TLS_FAILED);
        keepAddress(0);
      }
      return;
    }
    case POP3_USER_SENT: {
      int16_t refusal = positive ? 0 : loginRefusal(lineLength, false);
      mReply.clear();
      if (!positive) {
        failAndQuit(refusal);
        return;
      }
      mState = POP3_PASS_SENT;
      sendLogin("PASS ", mAccount.mpPassword);
      return;
    }
    case POP3_PASS_SENT: {
      int16_t refusal = positive ? 0 : loginRefusal(lineLength, true);
      mReply.clear();
      if (positive) {
        mState = POP3_STAT_SENT;
        sendCommand("STAT\r\n", -1);
        showStatus(STATUS_LOGGED_IN);
        return;
      }
      failAndQuit(refusal);
      keepAddress(0);
      return;
    }
    case POP3_STAT_SENT: {
      int32_t count = positive ? statusNumber(lineLength, 4) : 0;
      mReply.clear();
      if (!positive) {
        failAndQuit(STATUS_UIDL_FAILED);
        return;
      }
      // A mailbox edited during the check: what this one holds belongs to no record. Then,
      // as with an empty mailbox, there is nothing more to ask.
      if (accountCurrent()) mpMailbox->setMessageCount(count);
      if (!accountCurrent() || count <= 0) {
        succeed();
        quit();
        return;
      }
      sendCommand("UIDL\r\n", -1);
      showStatus(STATUS_GOT_MESSAGE_INFO);
      mState = POP3_UIDL_SENT;
      return;
    }
    case POP3_UIDL_SENT:
    case POP3_TOP_SENT: {
      bool listing = mState == POP3_UIDL_SENT;
      mReply.clear();
      if (!positive) {
        mReply.release();
        failAndQuit(listing ? STATUS_UIDL_FAILED : STATUS_TOP_FAILED);
        return;
      }
      // The bytes after the status line are the start of the text.
      mReply.setLimit(listing ? MAX_LISTING_BYTES : MAX_HEADER_BYTES);
      mState = listing ? POP3_UIDL_MORE : POP3_TOP_MORE;
      collectListing(mpRest, mRestLength);
      return;
    }
    default:
      return;
  }
}

void zPOP3Exec::collectListing(const char* data, int32_t length) {
  bool listing = mState == POP3_UIDL_MORE;
  // A header text keeps its first bytes and drops the rest; a listing must be whole.
  if (length > 0 && !mReply.append(data, static_cast<uint32_t>(length)) && listing) {
    mReply.release();
    failAndQuit(STATUS_UIDL_FAILED);
    return;
  }
  int32_t terminator = mReply.findTerminator();
  if (terminator < 0) return;
  // The reply ends with its "." line; bytes after it in this block begin the next reply.
  int64_t after = static_cast<int64_t>(mReply.streamLength()) - (static_cast<int64_t>(terminator) + 3);
  if (!listing && after > 0 && after <= length) {
    mpNextReply = data + length - after;
    mNextReplyLength = static_cast<int32_t>(after);
  }
  if (listing) {
    mReply.truncate(static_cast<uint32_t>(terminator) + 3);
    finishUidl();
  } else {
    finishTop(terminator);
  }
}

void zPOP3Exec::finishUidl() {
  if (!accountCurrent()) {
    mReply.release();
    succeed();
    quit();
    return;
  }
  showStatus(STATUS_GOT_UIDL);
  mReply.replaceNulBytes();
  int kept = mpMailbox->processUidlList(mReply.text());
  // The listing's block is not needed for the headers.
  mReply.release();
  if (!kept) {
    failAndQuit(STATUS_UIDL_FAILED);
    return;
  }
  mTopIndex = 0;
  requestNextTop();
}

void zPOP3Exec::finishTop(int32_t terminator) {
  showStatus(STATUS_GOT_HEADERS);
  mReply.truncate(static_cast<uint32_t>(terminator));
  mReply.replaceNulBytes();
  if (accountCurrent()) mpMailbox->addMessageHeader(mReply.text());
  mReply.clear();
  ++mTopsAnswered;
  requestNextTop();
}

void zPOP3Exec::requestNextTop() {
  // Up to TOP_WINDOW TOPs await their replies; the QUIT follows the last one at once.
  while (mTopIndex < mTopCount && mTopIndex - mTopsAnswered < TOP_WINDOW) {
    uint32_t number = mTopList[mTopIndex++];
    char command[WORK_AREA_SIZE];
    std::snprintf(command, sizeof command, "TOP %lu 100\r\n", static_cast<unsigned long>(number));
    sendCommand(command, -1);
  }
  if (mTopIndex >= mTopCount && !mQuitSent) {
    sendCommand(kQuit, 6);
    mQuitSent = true;
  }
  if (mTopsAnswered < mTopCount) {
    mState = POP3_TOP_SENT;
    return;
  }
  succeed();
  mState = POP3_DONE;
}
