// The Schannel engine's steps that Wine never takes, over SSPI calls the test answers: a
// system without SCH_CREDENTIALS, and a server that asks for a client certificate.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/tls_schannel.h"

namespace {

// What each AcquireCredentialsHandle call was given, and whether the system refuses
// SCH_CREDENTIALS (as Windows before 10 1809 does).
struct zAcquired {
  DWORD version;
  DWORD protocols;  // SCHANNEL_CRED: enabled; SCH_CREDENTIALS: disabled
  SECURITY_STATUS status;
};
std::vector<zAcquired> sAcquired;
bool sRefuseNewCredentials = false;
bool sPassToSystem = false;

SECURITY_STATUS WINAPI acquireForTest(SEC_CHAR* principal, SEC_CHAR* package, unsigned long use, void* logon,
                                      void* authData, SEC_GET_KEY_FN getKey, void* argument, PCredHandle credentials,
                                      PTimeStamp expiry) {
  DWORD version = *static_cast<DWORD*>(authData);
  DWORD protocols = version == SCH_CREDENTIALS_VERSION
                        ? static_cast<SCH_CREDENTIALS*>(authData)->pTlsParameters->grbitDisabledProtocols
                        : static_cast<SCHANNEL_CRED*>(authData)->grbitEnabledProtocols;
  SECURITY_STATUS status = SEC_E_OK;
  if (sRefuseNewCredentials && version == SCH_CREDENTIALS_VERSION)
    status = SEC_E_UNKNOWN_CREDENTIALS;
  else if (sPassToSystem)
    status =
        AcquireCredentialsHandleA(principal, package, use, logon, authData, getKey, argument, credentials, expiry);
  sAcquired.push_back({version, protocols, status});
  return status;
}

// Each InitializeSecurityContext call: its flags and input; the answers are scripted.
struct zInitialized {
  unsigned long flags;
  std::string input;
};
std::vector<zInitialized> sInitialized;
std::vector<SECURITY_STATUS> sAnswers;

SECURITY_STATUS WINAPI initializeForTest(PCredHandle, PCtxtHandle, SEC_CHAR*, unsigned long flags, unsigned long,
                                         unsigned long, PSecBufferDesc input, unsigned long, PCtxtHandle context,
                                         PSecBufferDesc, unsigned long*, PTimeStamp) {
  std::string bytes;
  if (input != nullptr)
    bytes.assign(static_cast<const char*>(input->pBuffers[0].pvBuffer), input->pBuffers[0].cbBuffer);
  sInitialized.push_back({flags, bytes});
  context->dwLower = context->dwUpper = 1;
  size_t call = sInitialized.size() - 1;
  return call < sAnswers.size() ? sAnswers[call] : SEC_E_INTERNAL_ERROR;
}

SECURITY_STATUS WINAPI freeForTest(PCredHandle) { return SEC_E_OK; }
SECURITY_STATUS WINAPI deleteForTest(PCtxtHandle) { return SEC_E_OK; }

const zSspiCalls kTestCalls = {acquireForTest, initializeForTest, freeForTest, deleteForTest};

class SchannelEngine : public testing::Test {
 protected:
  void SetUp() override {
    sAcquired.clear();
    sInitialized.clear();
    sAnswers = {SEC_I_CONTINUE_NEEDED};
    sRefuseNewCredentials = false;
    sPassToSystem = false;
  }
};

}  // namespace

// SCH_CREDENTIALS first, with everything but TLS 1.2 and 1.3 disabled; a system that
// refuses it gets SCHANNEL_CRED with both enabled, and the handshake begins either way.
TEST_F(SchannelEngine, NewCredentialsFirstAndTheOldWhereRefused) {
  const DWORD kBoth = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
  struct Case {
    const char* name;
    bool refuseNew;
    std::vector<DWORD> versions;
  } cases[] = {
      {"Windows 10 1809 and later", false, {SCH_CREDENTIALS_VERSION}},
      {"older Windows", true, {SCH_CREDENTIALS_VERSION, SCHANNEL_CRED_VERSION}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    sRefuseNewCredentials = c.refuseNew;
    zTlsEngine* engine = createSchannelEngine(kTestCalls);
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->start("mail.example", ""));
    EXPECT_EQ(engine->state(), TLS_HANDSHAKING);
    std::vector<DWORD> versions;
    for (const zAcquired& acquired : sAcquired) versions.push_back(acquired.version);
    ASSERT_EQ(versions, c.versions);
    EXPECT_EQ(sAcquired[0].protocols, static_cast<DWORD>(~kBoth));
    if (c.refuseNew) EXPECT_EQ(sAcquired[1].protocols, kBoth);
    EXPECT_EQ(sInitialized.size(), 1u) << "the ClientHello was asked for";
    delete engine;
  }
}

// Wine's own Schannel takes SCH_CREDENTIALS; refused it, the old form with the real
// Schannel: either way a ClientHello comes out.
TEST_F(SchannelEngine, TheSystemsSchannelBeginsWithEitherForm) {
  for (bool refuseNew : {false, true}) {
    SCOPED_TRACE(refuseNew ? "SCHANNEL_CRED" : "SCH_CREDENTIALS");
    SetUp();
    sPassToSystem = true;
    sRefuseNewCredentials = refuseNew;
    zSspiCalls calls = systemSspiCalls();
    calls.acquireCredentials = acquireForTest;
    zTlsEngine* engine = createSchannelEngine(calls);
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->start("localhost", ""));
    ASSERT_FALSE(sAcquired.empty());
    EXPECT_EQ(sAcquired.back().status, SEC_E_OK);
    EXPECT_EQ(sAcquired.back().version, refuseNew ? SCHANNEL_CRED_VERSION : SCH_CREDENTIALS_VERSION);
    char hello[4096];
    int32_t length = engine->takeOutgoing(hello, sizeof hello);
    ASSERT_GT(length, 5);
    EXPECT_EQ(hello[0], 22) << "a handshake record";
    delete engine;
  }
}

// A server that asks for a client certificate: the handshake goes on without one, the same
// server bytes given again with ISC_REQ_USE_SUPPLIED_CREDS, as OpenSSL goes on.
TEST_F(SchannelEngine, RequestForAClientCertificateGoesOnWithoutOne) {
  sAnswers = {SEC_I_CONTINUE_NEEDED, SEC_I_INCOMPLETE_CREDENTIALS, SEC_I_CONTINUE_NEEDED};
  zTlsEngine* engine = createSchannelEngine(kTestCalls);
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(engine->start("mail.example", ""));
  const std::string serverHello = "server hello, certificate, certificate request";
  EXPECT_EQ(engine->putReceived(serverHello.data(), static_cast<int32_t>(serverHello.size())), TLS_HANDSHAKING);
  ASSERT_EQ(sInitialized.size(), 3u);
  EXPECT_EQ(sInitialized[1].input, serverHello);
  EXPECT_FALSE(sInitialized[1].flags & ISC_REQ_USE_SUPPLIED_CREDS);
  EXPECT_EQ(sInitialized[2].input, serverHello);
  EXPECT_TRUE(sInitialized[2].flags & ISC_REQ_USE_SUPPLIED_CREDS);
  delete engine;
}
