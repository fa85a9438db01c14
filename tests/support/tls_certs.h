// The tests' certificates (made by tls_certs.sh) and the trust in their test CA, set up
// once per test process.
#pragma once

#include <string>

// The Unix directory of the certificates tls_certs.sh describes (.pem and .key;
// self-signed.sha256 its fingerprint), with the test CA trusted by this process's TLS from
// now on; empty when they could not be made.
const std::string& testCertificateDir();
