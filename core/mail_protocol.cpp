// The list of protocols a mailbox may be checked with.
#include "core/mail_protocol.h"

#include <cctype>

const zMailProtocol* const MAIL_PROTOCOLS[] = {&POP3_PROTOCOL, &POP2_PROTOCOL, &IMAP_PROTOCOL, nullptr};

const zMailProtocol* protocolNamed(const char* name) {
  if (name == nullptr) return nullptr;
  for (const zMailProtocol* const* protocol = MAIL_PROTOCOLS; *protocol != nullptr; ++protocol) {
    // Only the given name is upper-cased, so a match needs mpName in capitals: "pop3" finds
    // "POP3". The shorter "pop" and the longer "POP33" both fail the end test.
    const char* a = (*protocol)->mpName;
    const char* b = name;
    while (*a != '\0' && std::toupper(static_cast<unsigned char>(*b)) == *a) ++a, ++b;
    if (*a == '\0' && *b == '\0') return *protocol;
  }
  return nullptr;
}

const zMailProtocol* protocolOfPort(int16_t port) {
  // The cast keeps ports above 32767, negative as int16_t, comparable.
  return static_cast<uint16_t>(port) == POP2_PROTOCOL.mPort ? &POP2_PROTOCOL : &POP3_PROTOCOL;
}
