// Refreshing an OAuth2 mailbox's access token at its token endpoint.
#include "app/oauth_token_client.h"

#include <cstring>
#include <new>

#include "core/mail_server.h"
#include "net/net_limits.h"

namespace {

// Writing through a volatile pointer keeps the compiler from dropping the stores, as it may for a
// buffer that is not read again.
void wipe(void* area, size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(area);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

}  // namespace

// A failed allocation leaves mResponse null instead of throwing; request() then refuses every
// mailbox, so httpsEnded() can use the buffer without a check.
zTokenClient::zTokenClient(void (*saved)(void*), void* owner)
    : mResponse(new (std::nothrow) zTokenResponse), mSaved(saved), mOwner(owner) {}

zTokenClient::~zTokenClient() {
  for (zPending& pending : mPending) pending.request.cancel();
}

bool zTokenClient::request(zMailServer* mailbox) {
  const zOAuthSettings& settings = mailbox->mOAuth;
  zOAuthEndpoints endpoints;
  if (mResponse == nullptr || settings.mpRefreshToken == nullptr || settings.mpRefreshToken[0] == '\0' ||
      !oauthEndpoints(settings, &endpoints))
    return false;
  zPending* free = nullptr;
  for (zPending& pending : mPending) {
    // The scan goes on after a free slot is found, because this mailbox may sit further along:
    // with slot 0 free and the mailbox in slot 1, stopping early would let a second request out.
    if (pending.mailbox == mailbox) return false;  // one is out already
    if (pending.mailbox == nullptr && free == nullptr) free = &pending;
  }
  if (free == nullptr) return false;
  char form[HTTPS_FORM_SIZE] = "";
  // The chain stops at the first field that does not go in, and nothing is then posted. client_id
  // is sent even when empty; client_secret and scope only when they have text.
  bool built = appendFormField(form, sizeof form, "grant_type", "refresh_token") &&
               appendFormField(form, sizeof form, "refresh_token", settings.mpRefreshToken) &&
               appendFormField(form, sizeof form, "client_id", settings.mpClientId != nullptr ? settings.mpClientId : "") &&
               (settings.mpClientSecret == nullptr || settings.mpClientSecret[0] == '\0' ||
                appendFormField(form, sizeof form, "client_secret", settings.mpClientSecret)) &&
               (endpoints.scope[0] == '\0' || appendFormField(form, sizeof form, "scope", endpoints.scope));
  bool started = built && free->request.post(endpoints.token, form, this);
  wipe(form, sizeof form);
  // The slot is claimed only once the post has started, so a failure leaves it free for the next
  // call.
  if (started) free->mailbox = mailbox;
  return started;
}

void zTokenClient::cancel(zMailServer* mailbox) {
  for (zPending& pending : mPending) {
    if (pending.mailbox != mailbox) continue;
    pending.request.cancel();
    // Clearing the mailbox frees the slot and makes httpsEnded() ignore an end that still arrives
    // for it.
    pending.mailbox = nullptr;
  }
}

void zTokenClient::httpsEnded(zHttpsRequest* request, int status, const char* body, size_t length, DWORD) {
  zPending* pending = nullptr;
  for (zPending& entry : mPending)
    if (&entry.request == request) pending = &entry;
  if (pending == nullptr || pending->mailbox == nullptr) return;
  zMailServer* mailbox = pending->mailbox;
  // The slot is freed before the answer is handed over, so a request() for this mailbox made
  // during takeAccessToken() is not refused as already out.
  pending->mailbox = nullptr;
  zTokenResponse& response = *mResponse;
  zTokenAnswer answer;
  switch (readTokenResponse(status, body, length, &response)) {
    case TOKEN_READ_GRANTED:
      answer.mOutcome = TOKEN_GRANTED;
      answer.mpAccessToken = response.mAccessToken;
      answer.mExpiresIn = response.mExpiresIn;
      // An empty refresh token becomes null, which means the old one was not replaced and mSaved
      // is not called.
      answer.mpRefreshToken = response.mRefreshToken[0] != '\0' ? response.mRefreshToken : nullptr;
      break;
    case TOKEN_READ_INVALID_GRANT:
      answer.mOutcome = TOKEN_SIGN_IN_AGAIN;
      break;
    default:
      // No connection, a timeout, a server's error or an answer of no use: retried.
      answer.mOutcome = TOKEN_UNREACHABLE;
      break;
  }
  bool rotated = answer.mpRefreshToken != nullptr;
  // The answer's pointers lead into mResponse, so the wipe has to come after this call. mSaved
  // comes last because it is given only the owner, not the token: the mailbox must have taken it
  // by then.
  mailbox->takeAccessToken(answer);
  wipe(&response, sizeof response);
  if (rotated && mSaved != nullptr) mSaved(mOwner);
}
