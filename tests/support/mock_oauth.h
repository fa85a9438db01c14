// The tests' authorization server (mock_oauth.py) for one test: started on 127.0.0.1 with
// the knobs given, stopped with the object. Works from both builds (under Wine it starts as
// a Unix command). What its endpoints do and which knobs there are: the script's own text.
#pragma once

#include <cstdint>
#include <string>

class zMockOAuth {
 public:
  // Plain HTTP only when certificate is empty, else HTTPS with the tests' certificate of
  // that name (tls_certs.h) for the flows beside the plain port. options are more of the
  // script's command-line options ("--token_length 6000").
  explicit zMockOAuth(const std::string& certificate = "", const std::string& options = "");
  ~zMockOAuth();
  zMockOAuth(const zMockOAuth&) = delete;
  zMockOAuth& operator=(const zMockOAuth&) = delete;

  // The address of an endpoint ("/token") on the flows' port: https://localhost:PORT/token
  // with a certificate, else http://127.0.0.1:PORT/token.
  std::string url(const std::string& path) const;
  // The same endpoint on the plain port (what Dovecot's introspection_url takes).
  std::string plainUrl(const std::string& path) const;
  // Sets knobs from a form ("token_failure=invalid_grant&expires_in=1"); true when the
  // server took them all.
  bool control(const std::string& form);
  // Every request the server received so far, as its JSON list; empty when it did not answer.
  std::string log();
  // The body of a request on the plain port; empty when it failed or was refused.
  std::string plainRequest(const std::string& method, const std::string& path, const std::string& form);

  bool mRunning = false;
  std::string mFailure;
  uint16_t mPort = 0;
  uint16_t mPlainPort = 0;
  bool mSecure = false;

 private:
  std::string mDir;  // a Unix path
};
