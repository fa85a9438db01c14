// tarnwell_trust_root FILE: adds the DER certificate in FILE to the local machine's ROOT
// store of the Wine prefix it runs in, so that chains built there end in it. Exit 0 when done.
#include <cstdio>
#include <vector>

#include "platform/winapi.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) return 3;
  std::vector<unsigned char> der(65536);
  size_t length = std::fread(der.data(), 1, der.size(), file);
  std::fclose(file);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "ROOT");
  if (store == nullptr) return 4;
  BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(length),
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(store, 0);
  return added ? 0 : 5;
}
