// The Schannel engine's SSPI calls, which a test may replace to drive the steps Wine never
// takes (a system without SCH_CREDENTIALS, a server asking for a client certificate).
#pragma once

#include "platform/tls_engine.h"
#include "platform/winapi.h"

struct zSspiCalls {
  ACQUIRE_CREDENTIALS_HANDLE_FN_A acquireCredentials;
  INITIALIZE_SECURITY_CONTEXT_FN_A initializeContext;
  FREE_CREDENTIALS_HANDLE_FN freeCredentials;
  DELETE_SECURITY_CONTEXT_FN deleteContext;
};

// The system's own calls.
const zSspiCalls& systemSspiCalls();

// An engine over calls (kept, not copied), or null without memory for one.
zTlsEngine* createSchannelEngine(const zSspiCalls& calls);
