// The server name against a certificate's names: one table for both builds, since both
// engines hand the names to the same matcher.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/tls_names.h"

namespace {

// Names written as the tests' certificates are: "DNS:x", "IP:1.2.3.4", "CN:x".
zCertificateNames namesOf(const std::vector<std::string>& written) {
  zCertificateNames names;
  for (const std::string& name : written) {
    size_t colon = name.find(':');
    std::string kind = name.substr(0, colon);
    std::string text = name.substr(colon + 1);
    if (kind == "IP") {
      unsigned char octets[4];
      if (parseDottedAddress(text.c_str(), octets)) names.addAddress(octets, 4);
    } else {
      names.add(kind == "DNS" ? CERT_NAME_DNS : CERT_NAME_CN, text.data(), text.size());
    }
  }
  return names;
}

}  // namespace

TEST(CertificateNames, HostAgainstTheNamesAsRfc6125Has) {
  struct Case {
    std::vector<std::string> names;
    const char* host;
    bool covered;
  } cases[] = {
      // An address only by an address.
      {{"IP:127.0.0.1"}, "127.0.0.1", true},
      {{"DNS:127.0.0.1"}, "127.0.0.1", false},
      {{"CN:127.0.0.1"}, "127.0.0.1", false},
      {{"IP:127.0.0.2"}, "127.0.0.1", false},
      {{"DNS:localhost", "IP:127.0.0.1"}, "127.0.0.1", true},
      {{"IP:127.0.0.1"}, "localhost", false},
      // DNS names in either case, one trailing dot aside.
      {{"DNS:mail.example.org"}, "mail.example.org", true},
      {{"DNS:MAIL.Example.ORG"}, "mail.example.org", true},
      {{"DNS:mail.example.org"}, "Mail.Example.Org.", true},
      {{"DNS:mail.example.org"}, "example.org", false},
      {{"DNS:mail.example.org"}, "mail.example.org.evil", false},
      {{"DNS:other.example", "DNS:localhost"}, "localhost", true},
      // A wildcard is the whole left-most label over at least two more.
      {{"DNS:*.tw.test"}, "ab.tw.test", true},
      {{"DNS:*.tw.test"}, "AB.TW.TEST", true},
      {{"DNS:*.tw.test"}, "tw.test", false},
      {{"DNS:*.tw.test"}, "a.b.tw.test", false},
      {{"DNS:*.tw.test"}, ".tw.test", false},
      {{"DNS:*.test"}, "x.test", false},
      {{"DNS:*"}, "x", false},
      {{"DNS:a*.tw.test"}, "ab.tw.test", false},
      {{"DNS:*b.tw.test"}, "ab.tw.test", false},
      {{"DNS:a.*.test"}, "a.tw.test", false},
      {{"DNS:*.*.test"}, "a.tw.test", false},
      // The common name only without any subjectAltName.
      {{"CN:localhost"}, "localhost", true},
      {{"CN:*.tw.test"}, "x.tw.test", true},
      {{"DNS:other.example", "CN:localhost"}, "localhost", false},
      {{"IP:127.0.0.1", "CN:localhost"}, "localhost", false},
      {{}, "localhost", false},
  };
  for (const Case& c : cases) {
    std::string names;
    for (const std::string& name : c.names) names += name + " ";
    SCOPED_TRACE(names + "for " + c.host);
    EXPECT_EQ(certificateCoversHost(namesOf(c.names), c.host), c.covered);
  }
}

// A name no host can be: an embedded NUL or a byte beyond ASCII matches nothing, yet it is
// a subjectAltName, so the common name no longer counts.
TEST(CertificateNames, UnusableNamesMatchNothing) {
  zCertificateNames names;
  names.add(CERT_NAME_DNS, "localhost\0.evil", 15);
  names.add(CERT_NAME_CN, "localhost", 9);
  EXPECT_FALSE(certificateCoversHost(names, "localhost"));
  EXPECT_FALSE(certificateCoversHost(names, "localhost\0.evil"));
  zCertificateNames wide;
  wide.add(CERT_NAME_DNS, "m\xc3\xa4il.example", 13);
  EXPECT_FALSE(certificateCoversHost(wide, "m\xc3\xa4il.example"));
  zCertificateNames ipv6;
  const unsigned char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  ipv6.addAddress(loopback6, 16);
  ipv6.add(CERT_NAME_CN, "localhost", 9);
  EXPECT_FALSE(certificateCoversHost(ipv6, "localhost"));
}

TEST(CertificateNames, DottedAddressesAreFourDecimalOctets) {
  struct Case {
    const char* text;
    bool address;
  } cases[] = {
      {"127.0.0.1", true}, {"0.0.0.0", true},   {"255.255.255.255", true}, {"256.0.0.1", false},
      {"127.1", false},    {"1.2.3.4.5", false}, {"1.2.3.", false},         {"1..2.3", false},
      {"0127.0.0.1", false}, {"localhost", false}, {"1.2.3.4x", false},    {"", false},
  };
  for (const Case& c : cases) {
    unsigned char octets[4];
    EXPECT_EQ(parseDottedAddress(c.text, octets), c.address) << c.text;
  }
}
