// Making the tests' certificates once per process, and trusting their CA.
#include "tests/support/tls_certs.h"

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace {
// Runs the certificate script in the background, polls for its certs.done file, then has the test
// CA trusted and hands out the directory.
const std::string kScript = std::string(TARNWELL_SOURCE_DIR) + "/tests/support/tls_certs.sh";

std::string makeCertificates() {
  std::random_device random;
  std::string dir = "/tmp/tarnwell-certs-" + std::to_string(random());
  testhost::startUnixCommand("/bin/bash " + kScript + " " + dir + " >/dev/null 2>&1");
  std::string done = testhost::localPath(dir + "/certs.done");
  for (int waited = 0; waited < 30000 && !fileExists(done); waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The file must begin with "ok"; a timeout or any other content gives the empty string.
  if (!fileExists(done) || readFile(done).rfind("ok", 0) != 0) return "";
  if (!testhost::trustTestRoot(dir + "/ca.pem", dir + "/ca.der")) return "";
  return dir;
}
}  // namespace

const std::string& testCertificateDir() {
  // The static runs makeCertificates on the first call only, so a failure is also kept and not
  // retried.
  static const std::string dir = makeCertificates();
  return dir;
}
