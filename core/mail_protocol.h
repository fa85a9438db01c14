// zMailProtocol: what the record needs to know of a protocol to check a mailbox with it: its
// name in the settings file, its usual ports, its seen state and its session. Each protocol
// defines its own beside its session; mail_protocol.cpp lists them.
#pragma once

#include <cstdint>

class zMailServer;
class zMailSession;
class zSeenState;

struct zMailProtocol {
  // As the settings file and the dialogs name it: "POP3".
  const char* mpName;
  // The usual ports: in the clear or upgraded after the greeting, and TLS from the first byte.
  uint16_t mPort;
  uint16_t mTlsPort;
  // Whether the protocol can upgrade a connection to TLS after its greeting.
  bool mStartTls;
  const zSeenState* mpSeen;
  // A session checking mailbox (started at once); null without memory.
  zMailSession* (*mpOpenSession)(zMailServer* mailbox);
  // Whether a mailbox may sign in with an OAuth2 access token (the protocol has SASL).
  bool mOAuth2 = false;
};

extern const zMailProtocol POP2_PROTOCOL;
extern const zMailProtocol POP3_PROTOCOL;
extern const zMailProtocol IMAP_PROTOCOL;

// Every protocol, in the order the dialogs offer them; ends with null.
extern const zMailProtocol* const MAIL_PROTOCOLS[];

// The protocol of that name (as mpName, letter case aside); null for none.
const zMailProtocol* protocolNamed(const char* name);
// The protocol a settings file that names none gives a mailbox: POP2 on POP2's usual port,
// POP3 on any other.
const zMailProtocol* protocolOfPort(int16_t port);
