// zTlsEngine: the client end of one TLS connection, held in memory. The socket feeds it the
// bytes it receives and sends the bytes it gives back, so TLS rides on the same
// non-blocking socket and its network events. Schannel provides it on Windows, OpenSSL on
// the stand-in; each build links one of them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/tls_names.h"

enum { TLS_HANDSHAKING = 0, TLS_OPEN = 1, TLS_FAILED = 2 };

// A pinned certificate's SHA-256 as text: 64 lowercase hex digits and the NUL.
enum { TLS_PIN_SIZE = 65 };

// Why a handshake failed.
enum {
  TLS_ERR_NONE = 0,
  TLS_ERR_HANDSHAKE = 1,  // refused or broken by the server, or no common protocol
  TLS_ERR_UNTRUSTED = 2,  // the chain does not end in a trusted root
  TLS_ERR_NAME = 3,       // the certificate is for another name
  TLS_ERR_EXPIRED = 4,    // the certificate is out of its validity period
  TLS_ERR_BROKEN = 5,     // the connection closed during the handshake
  TLS_ERR_PIN = 6         // the certificate is not the pinned one
};

// The server's certificate as the user is shown it after a refusal; all "" until one came.
struct zCertificateDetails {
  char sha256[TLS_PIN_SIZE];  // as a pin is written
  char subject[256];          // "CN=mail.example, O=Example", most specific first
  char issuer[256];
  char validFrom[24];  // "2026-12-25 09:52 UTC"
  char validUntil[24];

  // A time of the certificate, in UTC, as validFrom and validUntil hold it.
  static void formatTime(char* text, int year, int month, int day, int hour, int minute) {
    std::snprintf(text, sizeof validFrom, "%04d-%02d-%02d %02d:%02d UTC", year, month, day, hour, minute);
  }
};

class zTlsEngine {
 public:
  virtual ~zTlsEngine() {}
  // Begins the handshake (TLS 1.2 or later, the server's certificate chain and validity
  // checked against the system's roots), naming the server as sniName, or naming none when it
  // is null. With a pin (the SHA-256 of the certificate's DER as 64 lowercase hex digits)
  // that alone decides: only the certificate it names is accepted, whatever its issuer or
  // names. False when none can be begun. The engine reads sniName and pin until it is
  // deleted: the caller keeps them (the socket does).
  virtual bool start(const char* sniName, const char* pin) = 0;
  // Bytes received from the server; returns the state after them.
  virtual int32_t putReceived(const char* data, int32_t length) = 0;
  // Plaintext to send, once open; false when it could not be taken.
  virtual bool write(const char* data, int32_t length) = 0;
  // Moves up to size bytes that wait to be sent into buffer; 0 when none wait.
  virtual int32_t takeOutgoing(char* buffer, int32_t size) = 0;
  // Moves up to size bytes of received plaintext into buffer; 0 when none wait.
  virtual int32_t read(char* buffer, int32_t size) = 0;
  virtual int32_t state() const = 0;
  // A TLS_ERR_ value once failed.
  virtual int32_t failure() const = 0;
  // The certificate the server presented, once the engine has seen one, whether it was
  // accepted or not.
  virtual const zCertificateDetails& peerDetails() const = 0;
  // The names of the server's certificate once the handshake is open without a pin; the
  // engine does not judge them (certificateCoversHost does).
  virtual const zCertificateNames& peerNames() const = 0;
};

// A new engine, or null without memory for one.
zTlsEngine* createTlsEngine();

// The SHA-256 digest (32 bytes) as a pin: lowercase hex, into pin (TLS_PIN_SIZE).
inline void digestToPin(const unsigned char* digest, char* pin) {
  const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) {
    pin[2 * i] = kHex[digest[i] >> 4];
    pin[2 * i + 1] = kHex[digest[i] & 15];
  }
  pin[64] = '\0';
}

// True when the SHA-256 digest (32 bytes) written as lowercase hex is pin.
inline bool digestMatchesPin(const unsigned char* digest, const char* pin) {
  char text[TLS_PIN_SIZE];
  digestToPin(digest, text);
  return std::strcmp(text, pin) == 0;
}
