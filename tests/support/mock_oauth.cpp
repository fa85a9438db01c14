// Starting, asking and stopping the tests' authorization server.
#include "tests/support/mock_oauth.h"

#include <chrono>
#include <random>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"
#include "tests/support/tls_certs.h"

namespace {
// Launches a Python server through a Unix shell and learns its two ports from files in a randomly
// named directory under /tmp. The constructor blocks until the port file exists or about 20
// seconds have passed, and leaves the outcome in mRunning and mFailure. From then on control() and
// log() are plain HTTP exchanges through plainRequest(), and the destructor kills the process by
// its pid file and deletes the directory.
const std::string kScript = std::string(TARNWELL_SOURCE_DIR) + "/tests/support/mock_oauth.py";

// The leading "0" makes empty text parse as 0 where std::stoi would throw; "8080" becomes "08080",
// still decimal 8080.
uint16_t portIn(const std::string& text) { return static_cast<uint16_t>(std::stoi("0" + text)); }
}  // namespace

zMockOAuth::zMockOAuth(const std::string& certificate, const std::string& options) {
  std::string arguments = options;
  if (!certificate.empty()) {
    const std::string& certs = testCertificateDir();
    if (certs.empty()) {
      mFailure = "no test certificates";
      return;
    }
    arguments += " --cert " + certs + "/" + certificate + ".pem --key " + certs + "/" + certificate + ".key";
    mSecure = true;
  }
  std::random_device random;
  mDir = "/tmp/tarnwell-oauth-" + std::to_string(random());
  testhost::startUnixCommand("mkdir -p " + mDir + " && python3 " + kScript + " --dir " + mDir + " " + arguments +
                             " >" + mDir + "/log.txt 2>&1");
  std::string portFile = testhost::localPath(mDir + "/port");
  for (int waited = 0; waited < 20000 && !fileExists(portFile); waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!fileExists(portFile)) {
    mFailure = "the server did not start: " + readFile(testhost::localPath(mDir + "/log.txt"));
    return;
  }
  mPort = portIn(readFile(portFile));
  // Read without a wait of its own, so this file has to be complete by the time the port file
  // appears; a missing one gives 0 and leaves mRunning false.
  mPlainPort = portIn(readFile(testhost::localPath(mDir + "/plain_port")));
  mRunning = mPort != 0 && mPlainPort != 0;
}

zMockOAuth::~zMockOAuth() {
  testhost::startUnixCommand("kill $(cat " + mDir + "/pid) 2>/dev/null; rm -rf " + mDir);
}

std::string zMockOAuth::url(const std::string& path) const {
  return (mSecure ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(mPort) + path;
}

std::string zMockOAuth::plainUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(mPlainPort) + path;
}

// An empty body counts as failure even with status 200, since plainRequest() returns "" for both.
bool zMockOAuth::control(const std::string& form) { return !plainRequest("POST", "/control", form).empty(); }

std::string zMockOAuth::log() { return plainRequest("GET", "/log", ""); }

std::string zMockOAuth::plainRequest(const std::string& method, const std::string& path, const std::string& form) {
  testhost::Handle connection = testhost::connectLoopback(mPlainPort);
  if (connection == testhost::kNoHandle) return "";
  // Connection: close lets the end of the stream mark the end of the answer; no Content-Length is
  // looked at below.
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (method == "POST")
    request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(form.size()) +
               "\r\n";
  request += "\r\n" + form;
  std::string answer;
  if (testhost::sendAll(connection, request.data(), request.size())) {
    char buffer[4096];
    int got;
    while ((got = testhost::receiveSome(connection, buffer, sizeof buffer, 10000)) > 0) answer.append(buffer, got);
  }
  testhost::closeConnection(connection);
  size_t body = answer.find("\r\n\r\n");
  if (answer.rfind("HTTP/1.1 200", 0) != 0 || body == std::string::npos) return "";
  return answer.substr(body + 4);
}
