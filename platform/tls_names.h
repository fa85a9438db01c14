// The names a server's certificate holds, as the TLS engine read them, and the match of a
// mailbox's server name against them (RFC 6125). The engines check the chain and the
// validity; the name is judged here, so that both builds accept the same certificates.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

enum { CERT_NAMES_SIZE = 8192 };

// Kinds of name: a DNS name or an IPv4 address of the subjectAltName, a common name of the
// subject, or a name that can match nothing (an embedded NUL, another address family, text
// that is not ASCII) but still counts as a subjectAltName.
enum : char { CERT_NAME_DNS = 'D', CERT_NAME_IP = 'I', CERT_NAME_CN = 'C', CERT_NAME_UNUSABLE = 'X' };

class zCertificateNames {
 public:
  zCertificateNames() : mLength(0) { mText[0] = '\0'; }
  // Adds a name of kind as length bytes of text; one of the subjectAltName that cannot
  // match anything is kept as unusable.
  void add(char kind, const char* text, size_t length);
  // Adds an address of the subjectAltName as its octets (4 for IPv4).
  void addAddress(const unsigned char* octets, size_t length);
  void clear() {
    mLength = 0;
    mText[0] = '\0';
  }
  // Each name as its kind, its text and a NUL, one after the other; a name that did not fit
  // is left out, so it can only cause a refusal.
  char mText[CERT_NAMES_SIZE];
  size_t mLength;
};

// Inline, since the stand-in's engine lies below the platform library.
inline void zCertificateNames::add(char kind, const char* text, size_t length) {
  bool usable = true;
  for (size_t i = 0; i < length; ++i)
    if (text[i] <= ' ' || text[i] > '~') usable = false;  // a NUL, a blank or not ASCII
  if (!usable) {
    if (kind == CERT_NAME_CN) return;  // a common name that matches nothing is no name
    kind = CERT_NAME_UNUSABLE;
    length = 0;
  }
  if (mLength + length + 2 >= sizeof mText) return;
  mText[mLength] = kind;
  std::memcpy(mText + mLength + 1, text, length);
  mLength += length + 1;
  mText[mLength++] = '\0';
  mText[mLength] = '\0';
}

inline void zCertificateNames::addAddress(const unsigned char* octets, size_t length) {
  if (length != 4) {
    add(CERT_NAME_UNUSABLE, "", 0);
    return;
  }
  char dotted[16];
  int n = std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
  add(CERT_NAME_IP, dotted, static_cast<size_t>(n));
}

// True when text is an IPv4 address in dotted decimal form; its octets into octets (4).
bool parseDottedAddress(const char* text, unsigned char* octets);

// True when the certificate's names cover the server name host: an address only by an
// address of the subjectAltName; a DNS name by a DNS name of it, letters in either case, a
// "*" standing for the whole left-most label of a name with at least three labels; a
// common name only when the certificate holds no subjectAltName.
bool certificateCoversHost(const zCertificateNames& names, const char* host);
