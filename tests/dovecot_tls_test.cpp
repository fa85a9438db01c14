// Whole checks over TLS against Dovecot with ssl = required and the tests' own CA: implicit
// TLS and STLS, refused certificates, a self-signed one pinned, and a server without STLS; natively over OpenSSL and
// under Wine over its Schannel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/pop3_exec.h"
#include "net/socket_factory.h"
#include "tests/support/check_fixture.h"
#include "tests/support/dovecot.h"
#include "tests/support/message_pump.h"
#include "tests/support/test_host.h"
#include "tests/support/tls_certs.h"

namespace {

// The login as the trace shows it: Dovecot lists SASL PLAIN over TLS.
const char kLogin[] = "AUTH PLAIN ****";

class DovecotTls : public zCheckFixture {
 protected:
  // A server presenting certificate (empty: one without TLS), and the mailbox on it.
  void startServer(const std::string& certificate, int16_t security) {
    mServer.reset(certificate.empty() ? new zDovecot(5) : new zDovecot(5, certificate));
    ASSERT_TRUE(mServer->mRunning) << mServer->mFailure;
    GLBSocketFactory = createExecSocket;
    GLBTraceEnabled = 1;
    zMailServer::replaceText(&mMailbox->mpServerName, "localhost");
    zMailServer::replaceText(&mMailbox->mpUserName, mServer->mUser);
    zMailServer::replaceText(&mMailbox->mpPassword, mServer->mPassword);
    mMailbox->mSecurity = security;
    mMailbox->mPort = static_cast<int16_t>(security == SECURITY_TLS ? mServer->mTlsPort : mServer->mPort);
  }

  void TearDown() override {
    zCheckFixture::TearDown();
    mServer.reset();
  }

  std::unique_ptr<zDovecot> mServer;
};

}  // namespace

TEST_F(DovecotTls, ImplicitTlsAndStlsCheckMail) {
  struct Case {
    const char* name;
    int16_t security;
    std::vector<std::string> commands;
  } cases[] = {
      {"implicit TLS", SECURITY_TLS,
       {"CAPA", kLogin, "STAT", "UIDL", "TOP 1 100", "TOP 2 100", "TOP 3 100", "TOP 4 100", "TOP 5 100",
        "QUIT"}},
      {"STLS", SECURITY_STLS,
       {"CAPA", "STLS", "CAPA", kLogin, "STAT", "UIDL", "TOP 1 100", "TOP 2 100", "TOP 3 100", "TOP 4 100",
        "TOP 5 100", "QUIT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("twtrace.log");
    std::remove("uidl0001.tw");
    mMailbox.reset(new zMailServer);  // each case's messages are all new
    mMailbox->mId = 1;
    startServer("good", c.security);
    runCheckToItsEnd();
    EXPECT_STREQ(mMailbox->getStatusText(), "Connection Closed");
    EXPECT_EQ(mMailbox->mMessageCount, 5);
    EXPECT_EQ(mMailbox->mNewCount, 5);
    EXPECT_EQ(sentCommands(), c.commands);
    std::string trace = readFile("twtrace.log");
    size_t tls = trace.find("--TLS starts\r\n");
    ASSERT_NE(tls, std::string::npos) << "the trace marks where TLS starts";
    EXPECT_LT(tls, trace.find(">>AUTH ")) << "the login goes over TLS";
    EXPECT_NE(trace.find("<<+OK Logged in."), std::string::npos) << "the trace holds the plaintext";
    EXPECT_EQ(trace.find(mServer->mPassword), std::string::npos);
    mServer.reset();
  }
}

// Checks over TLS, one accepted and one refused, leave the process's sockets working: a
// plain check after them in the same process binds its server's port, connects and reads.
TEST_F(DovecotTls, PlainCheckAfterTlsChecksInOneProcess) {
  struct Case {
    const char* certificate;
    int16_t security;
    const char* status;
  } cases[] = {
      {"good", SECURITY_TLS, "Connection Closed"},
      {"unknown", SECURITY_STLS, "Certificate not trusted"},
      {"", SECURITY_NONE, "Connection Closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("certificate ") + c.certificate);
    std::remove("uidl0001.tw");
    mMailbox.reset(new zMailServer);
    mMailbox->mId = 1;
    startServer(c.certificate, c.security);
    runCheckToItsEnd();
    EXPECT_STREQ(mMailbox->getStatusText(), c.status);
    mServer.reset();
  }
  EXPECT_EQ(mMailbox->mNewCount, 5) << "the plain check read the mailbox";
}

// A refused certificate ends the check with its own status, before anything but the
// handshake was sent, and suspends the mailbox until the user has looked at it. Where
// several checks fail, the status is the first of untrusted, expired, name.
TEST_F(DovecotTls, RefusedCertificatesEndBeforeTheLogin) {
  struct Case {
    const char* certificate;
    const char* status;
  } cases[] = {
      {"unknown", "Certificate not trusted"},
      {"other-name", "Certificate name mismatch"},
      {"expired", "Certificate expired"},
      {"unknown-expired", "Certificate not trusted"},
      {"expired-other-name", "Certificate expired"},
  };
  for (const Case& c : cases) {
    for (int16_t security : {SECURITY_TLS, SECURITY_STLS}) {
      SCOPED_TRACE(std::string(c.certificate) + (security == SECURITY_TLS ? " implicit" : " STLS"));
      std::remove("twtrace.log");
      mMailbox->setSuspended(0);
      startServer(c.certificate, security);
      runCheckToItsEnd();
      EXPECT_STREQ(mMailbox->getStatusText(), c.status);
      EXPECT_TRUE(mMailbox->mFlags & MAILBOX_SUSPENDED);
      EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 60);
      EXPECT_EQ(mMailbox->mNewCount, 0);
      EXPECT_EQ(sentCommands(), security == SECURITY_TLS ? std::vector<std::string>{}
                                                          : std::vector<std::string>({"CAPA", "STLS"}));
      mServer.reset();
    }
  }
}

// The server name against the certificate's names, by the program's own matcher on both
// builds: an address only by an address of the certificate.
TEST_F(DovecotTls, CertificateNamesJudgedAlike) {
  struct Case {
    const char* certificate;
    const char* server;
    const char* status;
  } cases[] = {
      {"address-only", "127.0.0.1", "Connection Closed"},
      {"address-as-name", "127.0.0.1", "Certificate name mismatch"},
      {"good", "127.0.0.1", "Connection Closed"},
      {"address-only", "localhost", "Certificate name mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " for " + c.server);
    std::remove("uidl0001.tw");
    mMailbox.reset(new zMailServer);
    mMailbox->mId = 1;
    startServer(c.certificate, SECURITY_TLS);
    zMailServer::replaceText(&mMailbox->mpServerName, c.server);
    runCheckToItsEnd();
    EXPECT_STREQ(mMailbox->getStatusText(), c.status);
    mServer.reset();
  }
}

// A failed handshake or a refused certificate forgets the server's address, as a refused
// connect does: of a name with several servers, the next check may reach a good one.
TEST_F(DovecotTls, TlsFailuresForgetTheServerAddress) {
  struct Case {
    const char* name;
    const char* certificate;  // empty: a server without TLS
    int16_t security;
  } cases[] = {
      {"untrusted, implicit", "unknown", SECURITY_TLS},
      {"untrusted, STLS", "unknown", SECURITY_STLS},
      {"a plain server on the TLS port", "", SECURITY_TLS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mMailbox->setSuspended(0);
    startServer(c.certificate, c.security);
    if (c.certificate[0] == '\0') mMailbox->mPort = static_cast<int16_t>(mServer->mPort);
    runCheckToItsEnd();
    EXPECT_NE(mMailbox->mStatus, STATUS_CLOSED);
    EXPECT_EQ(mMailbox->mServerAddress, 0u);
    mServer.reset();
  }
}

// The refused certificate is offered on the mailbox whose account it was refused for: one
// edited during the check (here its server) is not offered the old server's certificate.
TEST_F(DovecotTls, RefusedCertificateOfferedOnlyToItsAccount) {
  for (bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "edited during the check" : "unedited");
    mMailbox.reset(new zMailServer);
    mMailbox->mId = 1;
    startServer("unknown", SECURITY_TLS);
    sNow += 1000;
    startCheck();
    if (edited) zMailServer::replaceText(&mMailbox->mpServerName, "127.0.0.1");
    ASSERT_TRUE(pumpUntil([&] { return mMailbox->mCheckState == CHECK_ENDED; }, 20000));
    mMailbox->tick(1);
    EXPECT_EQ(mMailbox->mRefusedCertificate.sha256[0] != '\0', !edited);
    mServer.reset();
  }
}

TEST_F(DovecotTls, ServerWithoutStlsEndsWithoutTheLogin) {
  startServer("", SECURITY_STLS);
  runCheckToItsEnd();
  EXPECT_STREQ(mMailbox->getStatusText(), "Server does not offer STLS");
  // The server's CAPA listing has no STLS: it is not asked for.
  EXPECT_EQ(sentCommands(), (std::vector<std::string>{"CAPA", "QUIT"}));
  EXPECT_FALSE(mMailbox->mFlags & MAILBOX_SUSPENDED);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 60);
}

// Plain POP3 to the TLS port: the handshake meets a greeting, not a server hello.
TEST_F(DovecotTls, HandshakeWithAPlainServerFails) {
  startServer("", SECURITY_TLS);
  mMailbox->mPort = static_cast<int16_t>(mServer->mPort);
  runCheckToItsEnd();
  EXPECT_STREQ(mMailbox->getStatusText(), "TLS handshake failed");
  EXPECT_EQ(sentCommands(), std::vector<std::string>{});
  EXPECT_FALSE(mMailbox->mFlags & MAILBOX_SUSPENDED);
}

// A self-signed certificate is refused like any other untrusted one, and the record keeps
// what it was for Mailbox Settings to offer; pinned by its SHA-256 (written as openssl
// prints it, with colons) it alone is accepted, and a wrong pin is refused with its own
// status before the login.
TEST_F(DovecotTls, PinnedSelfSignedCertificate) {
  std::string fingerprint = readFile(testhost::localPath(testCertificateDir() + "/self-signed.sha256"));
  char right[PIN_TEXT_SIZE];
  ASSERT_TRUE(parsePin(fingerprint.substr(0, fingerprint.find('\n')).c_str(), right)) << fingerprint;
  std::string wrong = right;
  wrong[63] = wrong[63] == '0' ? '1' : '0';
  // "notBefore=2026-12-25 09:52:45Z" as the program shows it: "2026-12-25 09:52 UTC".
  std::string dates = readFile(testhost::localPath(testCertificateDir() + "/self-signed.dates"));
  std::string validFrom = dates.substr(dates.find("notBefore=") + 10, 16) + " UTC";
  std::string validUntil = dates.substr(dates.find("notAfter=") + 9, 16) + " UTC";
  struct Case {
    const char* name;
    std::string pin;
    const char* status;
    int32_t newCount;
  } cases[] = {
      {"no pin", "", "Certificate not trusted", 0},
      {"right pin", right, "Connection Closed", 5},
      {"wrong pin", wrong, "Certificate does not match the pinned one", 0},
  };
  for (const Case& c : cases) {
    for (int16_t security : {SECURITY_TLS, SECURITY_STLS}) {
      SCOPED_TRACE(std::string(c.name) + (security == SECURITY_TLS ? " implicit" : " STLS"));
      std::remove("twtrace.log");
      std::remove("uidl0001.tw");
      mMailbox.reset(new zMailServer);
      mMailbox->mId = 1;
      std::snprintf(mMailbox->mPin, sizeof mMailbox->mPin, "%s", c.pin.c_str());
      std::snprintf(mMailbox->mRefusedCertificate.sha256, PIN_TEXT_SIZE, "%s", "left from an earlier check");
      startServer("self-signed", security);
      runCheckToItsEnd();
      EXPECT_STREQ(mMailbox->getStatusText(), c.status);
      EXPECT_EQ(mMailbox->mNewCount, c.newCount);
      bool refused = c.newCount == 0;
      EXPECT_EQ(static_cast<bool>(mMailbox->mFlags & MAILBOX_SUSPENDED), refused);
      const zCertificateDetails& seen = mMailbox->mRefusedCertificate;
      EXPECT_EQ(seen.sha256, refused ? std::string(right) : "");
      EXPECT_EQ(std::string(seen.subject), refused ? "CN=localhost" : "");
      EXPECT_EQ(std::string(seen.issuer), refused ? "CN=localhost" : "");
      EXPECT_EQ(seen.validFrom, refused ? validFrom : "");
      EXPECT_EQ(seen.validUntil, refused ? validUntil : "");
      std::vector<std::string> commands = sentCommands();
      if (refused)
        EXPECT_EQ(commands, security == SECURITY_TLS ? std::vector<std::string>{}
                                                     : std::vector<std::string>({"CAPA", "STLS"}));
      else
        EXPECT_NE(std::find(commands.begin(), commands.end(), kLogin), commands.end());
      mServer.reset();
    }
  }
}
