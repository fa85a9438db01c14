// The order in which a server's addresses are tried, and which of them a check keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/host_addresses.h"

namespace {

// A lookup's list as the system gives it, from addresses written as text ("v4:" or "v6:"
// before each; anything else an entry of another family).
class zLookupList {
 public:
  // Both vectors get their full size here and never grow, because each entry points into
  // mAddresses and at the next entry; a reallocation would leave those pointers dangling. A copy
  // of the object would still point into the original's storage.
  explicit zLookupList(const std::vector<std::string>& addresses) : mEntries(addresses.size()), mAddresses(addresses.size()) {
    for (size_t i = 0; i < addresses.size(); ++i) {
      addrinfo& entry = mEntries[i];
      std::memset(&entry, 0, sizeof entry);
      std::memset(&mAddresses[i], 0, sizeof mAddresses[i]);
      entry.ai_addr = reinterpret_cast<sockaddr*>(&mAddresses[i]);
      // Drops the three-character prefix. "other" leaves "er", which its branch does not read; a
      // text shorter than three characters would make substr() throw.
      std::string text = addresses[i].substr(3);
      if (addresses[i].compare(0, 3, "v6:") == 0) {
        sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(&mAddresses[i]);
        in6->sin6_family = AF_INET6;
        zHostAddresses parsed;
        EXPECT_TRUE(parseNumericHost(text.c_str(), &parsed)) << text;
        std::memcpy(&in6->sin6_addr, parsed.address[0].bytes, 16);
        entry.ai_family = AF_INET6;
        entry.ai_addrlen = sizeof *in6;
      } else if (addresses[i].compare(0, 3, "v4:") == 0) {
        sockaddr_in* in = reinterpret_cast<sockaddr_in*>(&mAddresses[i]);
        in->sin_family = AF_INET;
        uint32_t address = static_cast<uint32_t>(inet_addr(text.c_str()));
        std::memcpy(&in->sin_addr, &address, 4);
        entry.ai_family = AF_INET;
        entry.ai_addrlen = sizeof *in;
      } else {
        entry.ai_family = 99;
        entry.ai_addrlen = sizeof(sockaddr_in);
      }
      // Only the previous entry is linked; the last one keeps the null ai_next from the memset,
      // which ends the list.
      if (i > 0) mEntries[i - 1].ai_next = &entry;
    }
  }
  const addrinfo* list() const { return mEntries.empty() ? nullptr : &mEntries[0]; }

 private:
  std::vector<addrinfo> mEntries;
  std::vector<sockaddr_storage> mAddresses;
};

// An IPv6 address is written out in full, without the "::" shortening, so all sixteen bytes take
// part in a comparison; a colon goes before every even byte.
std::string shown(const zHostAddress& address) {
  char text[64];
  const unsigned char* b = address.bytes;
  if (address.family == AF_INET) {
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
  }
  std::string out = "v6";
  for (int i = 0; i < 16; ++i) {
    std::snprintf(text, sizeof text, "%s%02x", i % 2 == 0 ? ":" : "", b[i]);
    out += text;
  }
  return out;
}

std::vector<std::string> ordered(const std::vector<std::string>& lookup) {
  zLookupList list(lookup);
  zHostAddresses addresses;
  orderHostAddresses(list.list(), &addresses);
  std::vector<std::string> out;
  for (int32_t i = 0; i < addresses.count; ++i) out.push_back(shown(addresses.address[i]));
  return out;
}

// What shown() gives for ::1 and 2001:db8::2.
const char kV6One[] = "v6:0000:0000:0000:0000:0000:0000:0000:0001";
const char kV6Two[] = "v6:2001:0db8:0000:0000:0000:0000:0000:0002";

}  // namespace

// IPv6 first, then the families in turn, each address once, other families left out, at most
// HOST_ADDRESSES_MAX.
TEST(HostAddresses, TriedFamiliesInTurnIPv6First) {
  struct Case {
    std::vector<std::string> lookup;
    std::vector<std::string> tried;
  } cases[] = {
      {{"v4:192.0.2.1", "v4:192.0.2.2", "v6:::1", "v6:2001:db8::2"},
       {kV6One, "192.0.2.1", kV6Two, "192.0.2.2"}},
      {{"v4:192.0.2.1", "v4:192.0.2.1", "other", "v4:192.0.2.3"}, {"192.0.2.1", "192.0.2.3"}},
      {{"v6:::1", "v6:::1"}, {kV6One}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ordered(c.lookup), c.tried);
  // Twenty distinct addresses, so none is dropped as a duplicate and the bound alone cuts the
  // list; this needs HOST_ADDRESSES_MAX to be at most 20.
  std::vector<std::string> many;
  for (int i = 1; i <= 20; ++i) many.push_back("v4:192.0.2." + std::to_string(i));
  EXPECT_EQ(ordered(many).size(), static_cast<size_t>(HOST_ADDRESSES_MAX));
}

// What needs no lookup, and which address is kept for the next check: IPv4 alone.
TEST(HostAddresses, NumericHostsAndTheAddressKept) {
  struct Case {
    const char* host;
    bool numeric;
    uint32_t kept;
  } cases[] = {
      {"127.0.0.1", true, 0x0100007Fu}, {"::1", true, 0}, {"2001:db8::2", true, 0},
      {"[::1]", false, 0},              {"mail.example.org", false, 0}, {"", false, 0},
      {"::ffff:zz", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    zHostAddresses addresses;
    EXPECT_EQ(parseNumericHost(c.host, &addresses), c.numeric);
    // Asked after a refused parse as well, so a failure must leave addresses in a state that
    // yields 0.
    EXPECT_EQ(onlyIPv4Address(addresses), c.kept);
  }
  zLookupList both({"v4:192.0.2.1", "v6:::1"});
  zHostAddresses addresses;
  orderHostAddresses(both.list(), &addresses);
  EXPECT_EQ(onlyIPv4Address(addresses), 0u) << "a server with an IPv6 address is looked up each time";
}
