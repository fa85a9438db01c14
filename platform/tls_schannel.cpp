// The Windows TLS engine: Schannel through SSPI over memory buffers, with the server's
// certificate's chain validated here (manual credential validation) through crypt32's chain
// and its SSL policy, so that both builds refuse the same certificates, and its names handed
// to the socket; or, for a mailbox with a pinned fingerprint, by that fingerprint alone.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/tls_schannel.h"
#include "platform/wipe.h"
#include "platform/winapi.h"

#include <bcrypt.h>

namespace {

// The context's flags; ISC_REQ_USE_SUPPLIED_CREDS joins them when a server asks for a client
// certificate.
const DWORD kFirstContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                 ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;

// SECURITY_FLAG_IGNORE_CERT_CN_INVALID of wininet.h.
const DWORD kIgnoreName = 0x00001000;

// A growing block of bytes; false from append without memory.
struct zBytes {
  char* data = nullptr;
  size_t length = 0;
  size_t capacity = 0;

  // The block belongs to one object; a copied zBytes would free it twice.
  ~zBytes() { std::free(data); }
  bool reserve(size_t size) {
    if (size <= capacity) return true;
    // Capacity starts at 4096 and doubles, so that many small appends cost few reallocations: a
    // first request for 5000 bytes gets 8192.
    size_t wanted = capacity < 4096 ? 4096 : capacity;
    while (wanted < size) wanted *= 2;
    char* grown = static_cast<char*>(std::realloc(data, wanted));
    // A failed realloc leaves the old block valid, so data, length and capacity stay as they were.
    if (grown == nullptr) return false;
    data = grown;
    capacity = wanted;
    return true;
  }
  bool append(const void* bytes, size_t n) {
    if (n == 0) return true;
    if (!reserve(length + n)) return false;
    std::memcpy(data + length, bytes, n);
    length += n;
    return true;
  }
  // Keeps the last n bytes, moved to the front.
  void keepLast(size_t n) {
    // With 100 bytes held and n = 30, bytes 70 to 99 move to the front and length becomes 30. The
    // ranges may overlap, hence memmove. An n of 0 empties the block but keeps its capacity.
    if (n < length) std::memmove(data, data + length - n, n);
    length = n < length ? n : length;
  }
  // Hands out the oldest bytes first and closes the gap, so repeated calls drain the block in
  // order; 0 means it is empty. The size must not be negative, since the cast would make it huge.
  int32_t take(char* buffer, int32_t size) {
    size_t n = length < static_cast<size_t>(size) ? length : static_cast<size_t>(size);
    std::memcpy(buffer, data, n);
    std::memmove(data, data + n, length - n);
    length -= n;
    return static_cast<int32_t>(n);
  }
};

// Any policy error other than expiry, a code unknown here included, counts as untrusted. The cast
// is needed because CERT_E_EXPIRED is a signed HRESULT while the policy status is a DWORD.
int32_t policyFailure(DWORD error) {
  switch (error) {
    case static_cast<DWORD>(CERT_E_EXPIRED):
      return TLS_ERR_EXPIRED;
    default:
      return TLS_ERR_UNTRUSTED;
  }
}

const DWORD kProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;

// A state machine over three byte queues. putReceived adds the server's bytes to mIn, which
// handshake consumes until the certificate has been accepted and decrypt consumes afterwards,
// moving plaintext to mPlain. Handshake tokens and the records made by write collect in mOut until
// the caller takes them. TLS_FAILED is final: putReceived and write then do no more work, though
// queued bytes can still be taken.
class zSchannelEngine : public zTlsEngine {
 public:
  explicit zSchannelEngine(const zSspiCalls& calls) : mCalls(calls) {}
  ~zSchannelEngine() override {
    // The context was made from the credentials, so it is deleted first. The two flags keep
    // handles that were never obtained from being released.
    if (mHaveContext) mCalls.deleteContext(&mContext);
    if (mHaveCredentials) mCalls.freeCredentials(&mCredentials);
  }

  bool start(const char* sniName, const char* pin) override {
    mpSniName = sniName;
    mpPin = pin != nullptr ? pin : "";
    // Tries the newest credential form first, then the old one with both protocols, then the old
    // one with TLS 1.2 alone, for systems that refuse a request naming TLS 1.3.
    if (!acquireCredentials() && !acquireOldCredentials(kProtocols) &&
        !acquireOldCredentials(SP_PROT_TLS1_2_CLIENT))
      return fail(TLS_ERR_HANDSHAKE);
    // Without input this call produces the client's first message, which waits in mOut; the caller
    // has to send it before the server will answer.
    handshake(false);
    return mState != TLS_FAILED;
  }

  int32_t putReceived(const char* data, int32_t length) override {
    if (mState == TLS_FAILED) return mState;
    if (length > 0 && !mIn.append(data, static_cast<size_t>(length))) {
      fail(TLS_ERR_BROKEN);
      return mState;
    }
    if (mState == TLS_HANDSHAKING) handshake(true);
    // Not an else branch: the bytes that complete the handshake may be followed by application
    // records in the same delivery, and no later network event need come to have them opened.
    if (mState == TLS_OPEN) decrypt();
    return mState;
  }

  bool write(const char* data, int32_t length) override {
    // Until finishHandshake has accepted the certificate the state is not TLS_OPEN, so no
    // plaintext can be queued for a server that has not been checked.
    if (mState != TLS_OPEN) return false;
    size_t left = length > 0 ? static_cast<size_t>(length) : 0;
    while (left > 0) {
      // One record holds at most cbMaximumMessage bytes. If that is 16384, a write of 20000 bytes
      // becomes records of 16384 and 3616 bytes.
      size_t chunk = left < mSizes.cbMaximumMessage ? left : mSizes.cbMaximumMessage;
      size_t total = mSizes.cbHeader + chunk + mSizes.cbTrailer;
      char* record = static_cast<char*>(std::malloc(total));
      if (record == nullptr) return false;
      std::memcpy(record + mSizes.cbHeader, data, chunk);
      SecBuffer buffers[4];
      // EncryptMessage works in place and needs the header, data and trailer in this order. They
      // are laid out next to each other in one block, with the plaintext already at its final
      // position.
      buffers[0] = {mSizes.cbHeader, SECBUFFER_STREAM_HEADER, record};
      buffers[1] = {static_cast<ULONG>(chunk), SECBUFFER_DATA, record + mSizes.cbHeader};
      buffers[2] = {mSizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record + mSizes.cbHeader + chunk};
      buffers[3] = {0, SECBUFFER_EMPTY, nullptr};
      SecBufferDesc description = {SECBUFFER_VERSION, 4, buffers};
      SECURITY_STATUS status = EncryptMessage(&mContext, 0, &description, 0);
      bool ok = status == SEC_E_OK;
      // The sizes are read back from the buffers, since EncryptMessage may set a trailer shorter
      // than the cbTrailer reserved for it.
      for (int i = 0; ok && i < 3; ++i) ok = mOut.append(buffers[i].pvBuffer, buffers[i].cbBuffer);
      // The plaintext may hold the password: it is cleared before it is freed.
      wipeBytes(record, total);
      std::free(record);
      if (!ok) return false;
      data += chunk;
      left -= chunk;
    }
    return true;
  }

  int32_t takeOutgoing(char* buffer, int32_t size) override { return mOut.take(buffer, size); }
  int32_t read(char* buffer, int32_t size) override { return mPlain.take(buffer, size); }
  int32_t state() const override { return mState; }
  int32_t failure() const override { return mFailure; }
  const zCertificateDetails& peerDetails() const override { return mDetails; }
  const zCertificateNames& peerNames() const override { return mNames; }

 private:
  // Returns false so that start can fail and report it in one statement.
  bool fail(int32_t failure) {
    mState = TLS_FAILED;
    mFailure = failure;
    return false;
  }

  // SCH_CREDENTIALS, which alone reaches TLS 1.3 on Windows 10 1809 and later; older
  // systems refuse it and take SCHANNEL_CRED.
  bool acquireCredentials() {
    TLS_PARAMETERS parameters;
    std::memset(&parameters, 0, sizeof parameters);
    // This structure lists the protocols to refuse rather than those to allow, so the mask is
    // inverted: every bit outside TLS 1.2 and 1.3 is disabled.
    parameters.grbitDisabledProtocols = ~kProtocols;
    SCH_CREDENTIALS credentials;
    std::memset(&credentials, 0, sizeof credentials);
    credentials.dwVersion = SCH_CREDENTIALS_VERSION;
    // Manual validation leaves the judgement of the certificate to checkCertificate, without which
    // the handshake would accept any chain. The second flag keeps Schannel from choosing a client
    // certificate of the user's by itself.
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    credentials.cTlsParameters = 1;
    credentials.pTlsParameters = &parameters;
    return acquire(&credentials);
  }

  bool acquireOldCredentials(DWORD protocols) {
    SCHANNEL_CRED credentials;
    std::memset(&credentials, 0, sizeof credentials);
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    credentials.grbitEnabledProtocols = protocols;
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    return acquire(&credentials);
  }

  bool acquire(void* credentials) {
    TimeStamp expiry;
    SECURITY_STATUS status =
        mCalls.acquireCredentials(nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND, nullptr,
                                  credentials, nullptr, nullptr, &mCredentials, &expiry);
    // A refused attempt leaves the flag false, so start can try the next form into the same
    // mCredentials and the destructor frees only a handle that was obtained.
    mHaveCredentials = status == SEC_E_OK;
    return mHaveCredentials;
  }

  // One or more steps of the handshake with what has arrived.
  void handshake(bool withInput) {
    for (;;) {
      // The buffers are set up anew in each round, because keepLast changes the length of mIn and
      // Schannel overwrites the descriptors. The empty second buffer gives it room to report
      // unused bytes.
      SecBuffer input[2] = {{static_cast<ULONG>(mIn.length), SECBUFFER_TOKEN, mIn.data},
                            {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc inputDescription = {SECBUFFER_VERSION, 2, input};
      SecBuffer output[1] = {{0, SECBUFFER_TOKEN, nullptr}};
      SecBufferDesc outputDescription = {SECBUFFER_VERSION, 1, output};
      ULONG attributes = 0;
      TimeStamp expiry;
      // The first call passes no existing context and receives one in mContext; later calls pass
      // that same context back in. The input is left out only for the opening message.
      SECURITY_STATUS status = mCalls.initializeContext(
          &mCredentials, mHaveContext ? &mContext : nullptr, const_cast<SEC_CHAR*>(mpSniName), mContextFlags, 0, 0,
          withInput ? &inputDescription : nullptr, 0, &mContext,
          &outputDescription, &attributes, &expiry);
      if (!mHaveContext && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) mHaveContext = true;
      // ISC_REQ_ALLOCATE_MEMORY makes Schannel allocate the token, so it has to be released with
      // FreeContextBuffer. This comes before the status is judged, so that no return below leaks
      // it.
      if (output[0].pvBuffer != nullptr) {
        mOut.append(output[0].pvBuffer, output[0].cbBuffer);
        FreeContextBuffer(output[0].pvBuffer);
      }
      // Nothing is removed from mIn here: the next putReceived appends to the partial message and
      // the whole of it is offered again.
      if (status == SEC_E_INCOMPLETE_MESSAGE) return;
      // The server asks for a client certificate: go on without one, the same input again.
      if (status == SEC_I_INCOMPLETE_CREDENTIALS && !(mContextFlags & ISC_REQ_USE_SUPPLIED_CREDS)) {
        // The flag also limits this to one retry: if the same status comes back, the condition
        // above fails and the handshake ends as refused.
        mContextFlags |= ISC_REQ_USE_SUPPLIED_CREDS;
        continue;
      }
      if (status != SEC_I_CONTINUE_NEEDED && status != SEC_E_OK) {
        fail(TLS_ERR_HANDSHAKE);
        return;
      }
      // An extra buffer counts the unread bytes at the end of the input. With 300 bytes offered
      // and 40 reported as extra, the last 40 stay in mIn; without an extra buffer all the input
      // was used.
      if (withInput) mIn.keepLast(input[1].BufferType == SECBUFFER_EXTRA ? input[1].cbBuffer : 0);
      if (status == SEC_E_OK) {
        finishHandshake();
        return;
      }
      // With nothing left over, the next step needs the server's answer. Otherwise the remaining
      // bytes are the start of its next message and the loop goes on with them.
      if (mIn.length == 0) return;
      withInput = true;
    }
  }

  void finishHandshake() {
    // Schannel reports success without having judged the certificate, so this check has to come
    // before the state becomes TLS_OPEN.
    int32_t refused = checkCertificate();
    if (refused != TLS_ERR_NONE) {
      fail(refused);
      return;
    }
    // write divides its data by these sizes, so they must be known before the engine opens.
    if (QueryContextAttributesA(&mContext, SECPKG_ATTR_STREAM_SIZES, &mSizes) != SEC_E_OK) {
      fail(TLS_ERR_HANDSHAKE);
      return;
    }
    mState = TLS_OPEN;
  }

  // The chain must end in a trusted root and pass the SSL policy; the name is the socket's.
  int32_t checkCertificate() {
    PCCERT_CONTEXT certificate = nullptr;
    if (QueryContextAttributesA(&mContext, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) != SEC_E_OK ||
        certificate == nullptr)
      return TLS_ERR_UNTRUSTED;
    // Read before any verdict, so that a refused certificate can still be shown to the user.
    readDetails(certificate);
    if (mpPin[0] != '\0') {
      CertFreeCertificateContext(certificate);
      // An empty digest means that the certificate could not be hashed; this is reported as
      // untrusted, not as a mismatch with the pin.
      if (mDetails.sha256[0] == '\0') return TLS_ERR_UNTRUSTED;
      return std::strcmp(mDetails.sha256, mpPin) == 0 ? TLS_ERR_NONE : TLS_ERR_PIN;
    }
    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA chainPara;
    std::memset(&chainPara, 0, sizeof chainPara);
    chainPara.cbSize = sizeof chainPara;
    // The chain must allow server authentication, so a certificate issued only for another
    // purpose, such as signing mail, is refused.
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // This result stands if no chain can be built at all.
    int32_t result = TLS_ERR_UNTRUSTED;
    // The certificate's own store is passed along because it holds the intermediate certificates
    // the server sent; without them many chains would not reach a root. The null time means the
    // present moment.
    if (CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &chainPara, 0,
                                nullptr, &chain) &&
        chain != nullptr) {
      result = checkChain(chain);
      CertFreeCertificateChain(chain);
    }
    // Names are collected only for an accepted chain, and the pin branch returns before this
    // point, so a pinned connection has none.
    if (result == TLS_ERR_NONE) readNames(certificate);
    CertFreeCertificateContext(certificate);
    return result;
  }

  // The server's certificate as the user is shown it, whether it is accepted or not; the pin
  // replaces the chain and the name, so the SHA-256 of the certificate's DER is read first.
  void readDetails(PCCERT_CONTEXT certificate) {
    BYTE digest[32];
    DWORD size = sizeof digest;
    // On failure the function returns before writing any field, so the details of a first
    // handshake all stay empty.
    if (!CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr, certificate->pbCertEncoded,
                               certificate->cbCertEncoded, digest, &size) ||
        size != sizeof digest)
      return;
    digestToPin(digest, mDetails.sha256);
    const CERT_INFO* info = certificate->pCertInfo;
    nameText(&info->Subject, mDetails.subject, sizeof mDetails.subject);
    nameText(&info->Issuer, mDetails.issuer, sizeof mDetails.issuer);
    timeText(info->NotBefore, mDetails.validFrom);
    timeText(info->NotAfter, mDetails.validUntil);
  }

  static void nameText(const CERT_NAME_BLOB* name, char* text, size_t size) {
    text[0] = '\0';
    // Certificates usually store a name from the country down to the common name; the reverse flag
    // puts the common name first. Longer text is cut to size, its NUL included.
    CertNameToStrA(X509_ASN_ENCODING, const_cast<CERT_NAME_BLOB*>(name),
                   CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, text, static_cast<DWORD>(size));
  }

  // FILETIME and the converted parts are both UTC, so no time zone is applied. The text needs the
  // 24 bytes of validFrom, the size formatTime assumes; a time that cannot be converted leaves it
  // unchanged.
  static void timeText(const FILETIME& time, char* text) {
    SYSTEMTIME parts;
    if (!FileTimeToSystemTime(&time, &parts)) return;
    zCertificateDetails::formatTime(text, parts.wYear, parts.wMonth, parts.wDay, parts.wHour, parts.wMinute);
  }

  // Untrusted before expired, as OpenSSL finds them: the chain's own status first (a partial
  // chain passes Wine's SSL policy), then the policy without the name.
  int32_t checkChain(PCCERT_CHAIN_CONTEXT chain) {
    DWORD trust = chain->TrustStatus.dwErrorStatus;
    // The two time bits are masked out, so any other fault wins: an expired certificate under an
    // unknown root is reported as untrusted, while one that is merely expired passes on to the
    // next test.
    if (trust & ~static_cast<DWORD>(CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_NOT_TIME_NESTED))
      return TLS_ERR_UNTRUSTED;
    if (trust != CERT_TRUST_NO_ERROR) return TLS_ERR_EXPIRED;
    HTTPSPolicyCallbackData ssl;
    std::memset(&ssl, 0, sizeof ssl);
    ssl.cbStruct = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = kIgnoreName;  // and no pwszServerName: the socket judges the name
    CERT_CHAIN_POLICY_PARA policyPara;
    std::memset(&policyPara, 0, sizeof policyPara);
    policyPara.cbSize = sizeof policyPara;
    policyPara.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS policyStatus;
    std::memset(&policyStatus, 0, sizeof policyStatus);
    policyStatus.cbSize = sizeof policyStatus;
    // The return value tells only whether the policy could be evaluated; the verdict itself is in
    // policyStatus.dwError.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policyPara, &policyStatus))
      return TLS_ERR_UNTRUSTED;
    return policyStatus.dwError == 0 ? TLS_ERR_NONE : policyFailure(policyStatus.dwError);
  }

  void readNames(PCCERT_CONTEXT certificate) {
    const CERT_INFO* info = certificate->pCertInfo;
    PCERT_EXTENSION extension =
        CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
    CERT_ALT_NAME_INFO* altNames = nullptr;
    DWORD size = 0;
    if (extension != nullptr &&
        CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                            extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &altNames, &size)) {
      // Entries of other kinds, such as mail addresses, are still recorded as unusable, because
      // certificateCoversHost ignores the common name once any alternative name exists. A
      // certificate with only a mail address there and the common name mail.example therefore
      // covers no host.
      for (DWORD i = 0; i < altNames->cAltEntry; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = altNames->rgAltEntry[i];
        if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME)
          addWide(CERT_NAME_DNS, entry.pwszDNSName);
        else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS)
          mNames.addAddress(entry.IPAddress.pbData, entry.IPAddress.cbData);
        else
          mNames.add(CERT_NAME_UNUSABLE, "", 0);
      }
      // CRYPT_DECODE_ALLOC_FLAG makes the decoder allocate the structure with LocalAlloc, so
      // LocalFree releases it, as it does for subject below.
      LocalFree(altNames);
    } else if (extension != nullptr) {
      mNames.add(CERT_NAME_UNUSABLE, "", 0);  // present but unreadable: still no common name
    }
    CERT_NAME_INFO* subject = nullptr;
    // A subject that cannot be decoded adds no common name; the alternative names collected above
    // remain.
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_NAME, info->Subject.pbData, info->Subject.cbData,
                             CRYPT_DECODE_ALLOC_FLAG, nullptr, &subject, &size))
      return;
    // A subject is a list of sets of attributes, so both levels are walked, and each common name
    // found is a candidate of its own.
    for (DWORD r = 0; r < subject->cRDN; ++r)
      for (DWORD a = 0; a < subject->rgRDN[r].cRDNAttr; ++a) {
        const CERT_RDN_ATTR& attribute = subject->rgRDN[r].rgRDNAttr[a];
        if (std::strcmp(attribute.pszObjId, szOID_COMMON_NAME) != 0) continue;
        wchar_t text[256];
        DWORD length = CertRDNValueToStrW(attribute.dwValueType,
                                          const_cast<PCERT_RDN_VALUE_BLOB>(&attribute.Value), text, 256);
        // The returned length counts the NUL, so 1 means an empty value, which is skipped.
        if (length > 1) addWide(CERT_NAME_CN, text);
      }
    LocalFree(subject);
  }

  // A name as Windows decodes it, kept as ASCII (anything else makes it unusable).
  void addWide(char kind, const wchar_t* wide) {
    char text[256];
    size_t length = 0;
    bool ascii = wide != nullptr;
    for (; ascii && wide[length] != 0; ++length) {
      // Up to 255 characters fit. A longer name is marked unusable rather than cut, since a
      // shortened name could match a host the certificate does not name. Control characters pass
      // here, but add rejects them.
      if (length + 1 >= sizeof text || wide[length] > 0x7e) {
        ascii = false;
        break;
      }
      text[length] = static_cast<char>(wide[length]);
    }
    if (ascii)
      mNames.add(kind, text, length);
    else
      mNames.add(kind, "\x80", 1);  // a name that add keeps as matching nothing
  }

  // Opens the records that have arrived whole; a part of one waits for the rest.
  void decrypt() {
    while (mIn.length > 0 && mState == TLS_OPEN) {
      // All of mIn is offered, though one call opens a single record. Schannel decrypts in place
      // and rewrites the four buffers to show where the plaintext and any following bytes lie.
      SecBuffer buffers[4] = {{static_cast<ULONG>(mIn.length), SECBUFFER_DATA, mIn.data},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc description = {SECBUFFER_VERSION, 4, buffers};
      SECURITY_STATUS status = DecryptMessage(&mContext, &description, 0, nullptr);
      // mIn keeps the partial record, and the next putReceived completes it.
      if (status == SEC_E_INCOMPLETE_MESSAGE) return;
      if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED) {
        fail(TLS_ERR_BROKEN);
        return;
      }
      size_t extra = 0;
      for (SecBuffer& buffer : buffers) {
        // The plaintext lies inside mIn's own block, so it has to be copied out before keepLast
        // moves the remaining bytes over it.
        if (buffer.BufferType == SECBUFFER_DATA && !mPlain.append(buffer.pvBuffer, buffer.cbBuffer)) {
          fail(TLS_ERR_BROKEN);
          return;
        }
        if (buffer.BufferType == SECBUFFER_EXTRA) extra = buffer.cbBuffer;
      }
      mIn.keepLast(extra);
      // The server's close: what follows it is not read.
      if (status == SEC_I_CONTEXT_EXPIRED) {
        mIn.length = 0;
        return;
      }
      // Post-handshake messages (TLS 1.3 tickets) go back through the handshake call.
      if (status == SEC_I_RENEGOTIATE) {
        // The input is what keepLast left in mIn, so that call must come first. If this ends in
        // SEC_E_OK, finishHandshake judges the certificate again, and a refusal stops the loop
        // through mState.
        handshake(true);
        if (mState == TLS_HANDSHAKING) mState = TLS_OPEN;
      }
    }
  }

  // Held by reference, so the table has to outlive the engine.
  const zSspiCalls& mCalls;
  DWORD mContextFlags = kFirstContextFlags;
  CredHandle mCredentials = {};
  CtxtHandle mContext = {};
  bool mHaveCredentials = false;
  // Set once the first call has made a context; it decides whether handshake passes mContext in
  // and whether the destructor deletes it.
  bool mHaveContext = false;
  SecPkgContext_StreamSizes mSizes = {};
  const char* mpSniName = nullptr;
  const char* mpPin = "";
  // Bytes from the server that are not yet consumed: handshake messages at first, encrypted
  // records later, often ending in a partial one.
  zBytes mIn;
  zBytes mOut;
  zBytes mPlain;
  int32_t mState = TLS_HANDSHAKING;
  int32_t mFailure = TLS_ERR_NONE;
  zCertificateDetails mDetails = {};
  zCertificateNames mNames;
};

}  // namespace

const zSspiCalls& systemSspiCalls() {
  // A static table, so the reference an engine keeps stays valid for as long as the program runs.
  static const zSspiCalls calls = {AcquireCredentialsHandleA, InitializeSecurityContextA, FreeCredentialsHandle,
                                   DeleteSecurityContext};
  return calls;
}

// The nothrow form gives null without memory, as createTlsEngine promises its callers.
zTlsEngine* createSchannelEngine(const zSspiCalls& calls) { return new (std::nothrow) zSchannelEngine(calls); }

zTlsEngine* createTlsEngine() { return createSchannelEngine(systemSspiCalls()); }
