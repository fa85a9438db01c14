// The certificate's names against the server name, RFC 6125's rules in the program's terms.
#include "platform/tls_names.h"

#include <cstdio>
#include <cstring>

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive comparison of a and b, length bytes each.
bool sameText(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The length of a DNS name without one trailing dot.
size_t nameLength(const char* name) {
  size_t length = std::strlen(name);
  return length > 0 && name[length - 1] == '.' ? length - 1 : length;
}

// A name of the certificate against a DNS host. A wildcard is only the whole left-most
// label, over at least two labels more, and stands for one non-empty label of host; a
// "*" anywhere else matches nothing.
bool patternMatchesName(const char* pattern, const char* host) {
  size_t patternLength = nameLength(pattern);
  size_t hostLength = nameLength(host);
  if (patternLength == 0 || hostLength == 0) return false;
  const char* star = static_cast<const char*>(std::memchr(pattern, '*', patternLength));
  if (star == nullptr) return patternLength == hostLength && sameText(pattern, host, hostLength);
  if (star != pattern || patternLength < 2 || pattern[1] != '.') return false;
  const char* suffix = pattern + 1;  // ".rest.of.name"
  size_t suffixLength = patternLength - 1;
  if (std::memchr(suffix, '*', suffixLength) != nullptr) return false;
  // Never over one label: "*.test" is no name of anyone's.
  if (std::memchr(suffix + 1, '.', suffixLength - 1) == nullptr) return false;
  const char* hostDot = static_cast<const char*>(std::memchr(host, '.', hostLength));
  if (hostDot == nullptr || hostDot == host) return false;
  size_t hostSuffixLength = hostLength - static_cast<size_t>(hostDot - host);
  return hostSuffixLength == suffixLength && sameText(hostDot, suffix, suffixLength);
}

// Calls visit(kind, text) for each name; stops when it returns true, and returns that.
template <typename Visit>
bool anyName(const zCertificateNames& names, Visit visit) {
  for (size_t at = 0; at < names.mLength;) {
    const char* entry = names.mText + at;
    size_t length = std::strlen(entry);
    if (length > 0 && visit(entry[0], entry + 1)) return true;
    at += length + 1;
  }
  return false;
}

}  // namespace

bool parseDottedAddress(const char* text, unsigned char* octets) {
  if (text == nullptr) return false;
  const char* at = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *at++ != '.') return false;
    int value = 0;
    int digits = 0;
    for (; *at >= '0' && *at <= '9'; ++at, ++digits) {
      value = value * 10 + (*at - '0');
      if (digits >= 3 || value > 255) return false;
    }
    if (digits == 0) return false;
    octets[part] = static_cast<unsigned char>(value);
  }
  return *at == '\0';
}

bool certificateCoversHost(const zCertificateNames& names, const char* host) {
  if (host == nullptr || host[0] == '\0') return false;
  unsigned char wanted[4];
  if (parseDottedAddress(host, wanted)) {
    return anyName(names, [&](char kind, const char* text) {
      unsigned char octets[4];
      return kind == CERT_NAME_IP && parseDottedAddress(text, octets) && std::memcmp(octets, wanted, 4) == 0;
    });
  }
  bool haveAltNames = anyName(names, [](char kind, const char*) { return kind != CERT_NAME_CN; });
  char usedKind = haveAltNames ? CERT_NAME_DNS : CERT_NAME_CN;
  return anyName(names, [&](char kind, const char* text) {
    return kind == usedKind && patternMatchesName(text, host);
  });
}
