// The controller's token requests for its OAuth2 mailboxes (core/access_token.h has the
// exchange): at most one per mailbox, a refresh_token grant posted to the mailbox's token
// endpoint, its answer handed to the record on the message loop.
#pragma once

#include <memory>

#include "app/boc.h"
#include "app/oauth_response.h"
#include "net/https_request.h"

class zTokenClient final : public zHttpsListener {
 public:
  // saved is called (with owner) after an answer brought a rotated refresh token, so that
  // the controller saves it at once.
  zTokenClient(void (*saved)(void* owner), void* owner);
  ~zTokenClient();

  // The zMailController calls: true when the request is under way.
  bool request(zMailServer* mailbox);
  void cancel(zMailServer* mailbox);

  void httpsEnded(zHttpsRequest* request, int status, const char* body, size_t length, DWORD error) override;

 private:
  struct zPending {
    zMailServer* mailbox = nullptr;
    zHttpsRequest request;
  };
  zPending mPending[MAX_SERVERS];
  std::unique_ptr<zTokenResponse> mResponse;
  void (*mSaved)(void*);
  void* mOwner;
};
