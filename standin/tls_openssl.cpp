// The stand-in's TLS engine: OpenSSL over a pair of memory BIOs, the chain verified against
// the system's CA bundle (or the file OpenSSL's SSL_CERT_FILE names), or the certificate
// against the mailbox's pinned fingerprint alone. The names are handed to the socket.
#include <cstring>
#include <ctime>
#include <new>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "platform/tls_engine.h"

namespace {

// Runs the client side of a TLS connection without touching a socket. Encrypted bytes go in
// through putReceived and come out through takeOutgoing; plain text passes through write and read
// once the state is open. start produces the first handshake message and putReceived carries the
// handshake on until it opens or fails, so the caller has to send what takeOutgoing holds after
// these calls. Engines share one context with the trust settings, and the certificate's details
// and names are kept for the caller.
SSL_CTX* sharedContext() {
  static SSL_CTX* context = nullptr;
  if (context != nullptr) return context;
  context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) return nullptr;
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_default_verify_paths(context);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  return context;
}

int32_t verifyFailure(long result) {
  switch (result) {
    case X509_V_OK:
      // No certificate error was noted, so the failure lies elsewhere in the handshake or came
      // before a certificate arrived.
      return TLS_ERR_HANDSHAKE;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return TLS_ERR_EXPIRED;
    default:
      return TLS_ERR_UNTRUSTED;
  }
}

class zOpenSslEngine : public zTlsEngine {
 public:
  ~zOpenSslEngine() override {
    if (mpSsl != nullptr) SSL_free(mpSsl);  // frees both BIOs
  }

  bool start(const char* sniName, const char* pin) override {
    SSL_CTX* context = sharedContext();
    if (context == nullptr) return false;
    mpSsl = SSL_new(context);
    if (mpSsl == nullptr) return false;
    mpIn = BIO_new(BIO_s_mem());
    mpOut = BIO_new(BIO_s_mem());
    if (mpIn == nullptr || mpOut == nullptr) {
      // Until SSL_set_bio takes them over, the two BIOs belong to this object. BIO_free accepts
      // null, so it does not matter which one failed.
      BIO_free(mpIn);
      BIO_free(mpOut);
      mpIn = mpOut = nullptr;
      return false;
    }
    SSL_set_bio(mpSsl, mpIn, mpOut);
    // This tells the server which name is wanted. It compares nothing; peerNames supplies the
    // names for that.
    if (sniName != nullptr) SSL_set_tlsext_host_name(mpSsl, sniName);
    if (pin != nullptr && pin[0] != '\0') {
      // The pin replaces the chain and the name: the certificate is compared once received.
      mpPin = pin;
      SSL_set_verify(mpSsl, SSL_VERIFY_NONE, nullptr);
    }
    SSL_set_connect_state(mpSsl);
    // With nothing received yet, this puts the first message into mpOut and stops, waiting for the
    // server.
    handshake();
    return mState != TLS_FAILED;
  }

  int32_t putReceived(const char* data, int32_t length) override {
    if (mpSsl == nullptr || mState == TLS_FAILED) return mState;
    if (length > 0) BIO_write(mpIn, data, length);
    // Once open, the bytes simply wait in mpIn until read decrypts them.
    if (mState == TLS_HANDSHAKING) handshake();
    return mState;
  }

  bool write(const char* data, int32_t length) override {
    if (mState != TLS_OPEN) return false;
    if (length <= 0) return true;
    // A memory BIO takes everything, so one write sends it all.
    return SSL_write(mpSsl, data, length) == length;
  }

  int32_t takeOutgoing(char* buffer, int32_t size) override {
    // The state is not asked, so an alert written by a failed handshake can still be fetched and
    // sent.
    if (mpOut == nullptr || BIO_ctrl_pending(mpOut) == 0) return 0;
    int n = BIO_read(mpOut, buffer, size);
    return n > 0 ? n : 0;
  }

  int32_t read(char* buffer, int32_t size) override {
    if (mState != TLS_OPEN) return 0;
    int n = SSL_read(mpSsl, buffer, size);
    if (n > 0) return n;
    int error = SSL_get_error(mpSsl, n);
    // Wanting more input means a record is still incomplete, and a zero return means the peer
    // closed in order. Both give 0 and leave the state open; other errors end the connection.
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_ZERO_RETURN) {
      mState = TLS_FAILED;
      mFailure = TLS_ERR_BROKEN;
    }
    // SSL_get_error consults the thread's error queue, so a leftover entry could spoil the next
    // call's answer.
    ERR_clear_error();
    return 0;
  }

  int32_t state() const override { return mState; }
  int32_t failure() const override { return mFailure; }
  const zCertificateDetails& peerDetails() const override { return mDetails; }
  const zCertificateNames& peerNames() const override { return mNames; }

 private:
  void handshake() {
    int result = SSL_do_handshake(mpSsl);
    // Details are read on success and on failure, but not while the handshake merely waits for
    // more bytes.
    if (result == 1 || SSL_get_error(mpSsl, result) != SSL_ERROR_WANT_READ) readDetails();
    if (result == 1) {
      // Needs readDetails first. If no digest could be made, sha256 is empty and matches no pin,
      // so the connection is refused.
      if (mpPin[0] != '\0' && std::strcmp(mDetails.sha256, mpPin) != 0) {
        mState = TLS_FAILED;
        mFailure = TLS_ERR_PIN;
        return;
      }
      // A pin stands in for the name check, so the names are gathered just for connections without
      // one.
      if (mpPin[0] == '\0') readNames();
      mState = TLS_OPEN;
      return;
    }
    if (SSL_get_error(mpSsl, result) == SSL_ERROR_WANT_READ) return;
    mState = TLS_FAILED;
    mFailure = verifyFailure(SSL_get_verify_result(mpSsl));
    ERR_clear_error();
  }

  // The server's certificate, the first of the chain it sent, kept even when refused.
  void readDetails() {
    // The chain still belongs to the session and is not freed here; a missing chain counts as -1
    // and gives no certificate.
    STACK_OF(X509)* chain = SSL_get_peer_cert_chain(mpSsl);
    X509* certificate = sk_X509_num(chain) > 0 ? sk_X509_value(chain, 0) : nullptr;
    if (certificate == nullptr || mDetails.sha256[0] != '\0') return;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1 || length != 32) return;
    digestToPin(digest, mDetails.sha256);
    nameText(X509_get_subject_name(certificate), mDetails.subject, sizeof mDetails.subject);
    nameText(X509_get_issuer_name(certificate), mDetails.issuer, sizeof mDetails.issuer);
    timeText(X509_get0_notBefore(certificate), mDetails.validFrom);
    timeText(X509_get0_notAfter(certificate), mDetails.validUntil);
  }

  static void nameText(const X509_NAME* name, char* text, size_t size) {
    text[0] = '\0';
    BIO* out = BIO_new(BIO_s_mem());
    if (out == nullptr) return;
    // Keeps the RFC 2253 form but puts a blank after the comma between parts, as in CN=a, O=b.
    const unsigned long kFlags = (XN_FLAG_RFC2253 & ~XN_FLAG_SEP_MASK) | XN_FLAG_SEP_CPLUS_SPC;
    if (X509_NAME_print_ex(out, name, 0, kFlags) >= 0) {
      int n = BIO_read(out, text, static_cast<int>(size - 1));
      text[n > 0 ? n : 0] = '\0';
    }
    BIO_free(out);
  }

  static void timeText(const ASN1_TIME* time, char* text) {
    struct tm parts;
    // On failure text keeps its initial empty value. Years count from 1900 and months from 0, so
    // 124 and 0 become 2024 and 1.
    if (ASN1_TIME_to_tm(time, &parts) != 1) return;
    zCertificateDetails::formatTime(text, parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                                    parts.tm_min);
  }

  void readNames() {
    X509* certificate = SSL_get1_peer_certificate(mpSsl);
    if (certificate == nullptr) return;
    GENERAL_NAMES* altNames =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    // A certificate without the extension gives a null list, whose count of -1 skips the loop.
    for (int i = 0; i < sk_GENERAL_NAME_num(altNames); ++i) {
      const GENERAL_NAME* name = sk_GENERAL_NAME_value(altNames, i);
      // Lengths are passed along because these strings may contain zero bytes. Names of other
      // kinds are added as unusable, so their presence is still recorded.
      if (name->type == GEN_DNS)
        mNames.add(CERT_NAME_DNS, reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                   static_cast<size_t>(ASN1_STRING_length(name->d.dNSName)));
      else if (name->type == GEN_IPADD)
        mNames.addAddress(ASN1_STRING_get0_data(name->d.iPAddress),
                          static_cast<size_t>(ASN1_STRING_length(name->d.iPAddress)));
      else
        mNames.add(CERT_NAME_UNUSABLE, "", 0);
    }
    GENERAL_NAMES_free(altNames);
    X509_NAME* subject = X509_get_subject_name(certificate);
    // The search goes on after the index given, so -1 starts at the first entry and a negative
    // result ends the loop.
    for (int at = -1; (at = X509_NAME_get_index_by_NID(subject, NID_commonName, at)) >= 0;) {
      unsigned char* text = nullptr;
      int length = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
      if (length >= 0)
        mNames.add(CERT_NAME_CN, reinterpret_cast<const char*>(text), static_cast<size_t>(length));
      // The conversion allocated this text; after a failure it is null, which is accepted.
      OPENSSL_free(text);
    }
    X509_free(certificate);
  }

  SSL* mpSsl = nullptr;
  // The caller's pointer, not a copy, so the pin must stay alive until the handshake is over.
  // Empty means no pin.
  const char* mpPin = "";
  BIO* mpIn = nullptr;
  BIO* mpOut = nullptr;
  int32_t mState = TLS_HANDSHAKING;
  int32_t mFailure = TLS_ERR_NONE;
  zCertificateDetails mDetails = {};
  zCertificateNames mNames;
};

}  // namespace

// Returns null when memory runs out; otherwise the caller owns the engine.
zTlsEngine* createTlsEngine() { return new (std::nothrow) zOpenSslEngine; }
