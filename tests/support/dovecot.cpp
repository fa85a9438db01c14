// Starting, feeding and stopping Dovecot through its helper script.
#include "tests/support/dovecot.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"
#include "tests/support/tls_certs.h"

namespace {
const std::string kScript = std::string(TARNWELL_SOURCE_DIR) + "/tests/support/dovecot.sh";
}

zDovecot::zDovecot(int messages) : mRunning(false), mPort(0), mDelivered(messages) { start(messages, ""); }

zDovecot::zDovecot(int messages, const std::string& certificate)
    : mRunning(false), mPort(0), mDelivered(messages) {
  std::string arguments = tlsStartArguments(certificate);
  if (!arguments.empty()) start(messages, arguments);
}

zDovecot::zDovecot(const zDovecotSetup& setup)
    : mRunning(false), mPort(0), mDelivered(setup.messages) {
  mImap = setup.imap;
  mImaps = setup.imap && !setup.certificate.empty();
  mOwnPassword = setup.password;
  if (!setup.oauth2Mechanisms.empty()) mOAuth2Arguments = setup.introspectionUrl + " " + setup.oauth2Mechanisms;
  std::string arguments;
  if (!setup.certificate.empty()) {
    arguments = tlsStartArguments(setup.certificate);
    if (arguments.empty()) return;
  }
  start(setup.messages, arguments);
  // The start's command line carried the default, which the password in hex replaced.
  if (!mOwnPassword.empty()) mPassword = mOwnPassword.c_str();
}

std::string zDovecot::tlsStartArguments(const std::string& certificate) {
  const std::string& certs = testCertificateDir();
  if (certs.empty()) {
    mFailure = "no test certificates";
    return "";
  }
  mTlsPort = testhost::freePort();
  return std::to_string(mTlsPort) + " " + certs + "/" + certificate + ".pem " + certs + "/" +
         certificate + ".key";
}

zDovecot::zDovecot(int messages, const std::string& introspectionUrl, const std::string& mechanisms)
    : mRunning(false), mPort(0), mDelivered(messages), mOAuth2Arguments(introspectionUrl + " " + mechanisms) {
  start(messages, "");
}

void zDovecot::start(int messages, const std::string& tlsArguments) {
  std::random_device random;
  // A port chosen free may be taken by another test's server before this one binds it: the
  // start then fails, and a new instance with a new port is tried.
  for (int attempt = 0; attempt < 3 && !mRunning; ++attempt) {
    if (attempt > 0) {
      run("stop", "");
      testhost::startUnixCommand("rm -rf " + mDir);
    }
    mDir = "/tmp/tarnwell-dovecot-" + std::to_string(random());
    mPort = testhost::freePort();
    // Two free ports asked for in a row may be the same one.
    while (mTlsPort != 0 && mPort == mTlsPort) mPort = testhost::freePort();
    std::string environment;
    if (!mOwnPassword.empty()) {
      // Any bytes pass through the shells' quoting as hex.
      static const char digits[] = "0123456789abcdef";
      environment = "PASSWORD_HEX=";
      for (unsigned char c : mOwnPassword) {
        environment += digits[c >> 4];
        environment += digits[c & 15];
      }
      environment += ' ';
    }
    if (mImap) {
      auto taken = [this](uint16_t port) {
        return port == mPort || port == mTlsPort || port == mImapPort;
      };
      mImapPort = 0;
      uint16_t port = testhost::freePort();
      while (taken(port)) port = testhost::freePort();
      mImapPort = port;
      mImapsPort = 0;
      if (mImaps) {
        port = testhost::freePort();
        while (taken(port)) port = testhost::freePort();
        mImapsPort = port;
      }
      environment += "IMAP_PORT=" + std::to_string(mImapPort) +
                    " IMAPS_PORT=" + std::to_string(mImapsPort) + " ";
    }
    if (!mOAuth2Arguments.empty() && !run("oauth2", mOAuth2Arguments)) continue;
    mRunning = run("start", std::to_string(mPort) + " " + mUser + " " + mPassword + " " +
                                std::to_string(messages) + " " + tlsArguments,
                   environment);
  }
}

zDovecot::~zDovecot() {
  run("stop", "");
  testhost::startUnixCommand("rm -rf " + mDir);
}

bool zDovecot::deliver(int count, const std::string& folder) {
  bool ok = run("deliver",
                std::to_string(count) + " " + std::to_string(mDelivered + 1) + " " + folder);
  mDelivered += count;
  return ok;
}

bool zDovecot::createFolder(const std::string& folder) { return run("folder", folder); }

bool zDovecot::renewUidValidity(const std::string& folder) {
  return run("renew-uidvalidity", folder);
}

bool zDovecot::deliverMessage(const std::string& text) {
  ++mDelivered;
  std::string file = mDir + "/message-" + std::to_string(mDelivered);
  writeFile(testhost::localPath(file), text);
  return run("place", file + " " + std::to_string(mDelivered));
}

bool zDovecot::run(const std::string& command, const std::string& arguments,
                   const std::string& environment) {
  // The previous run of the same command left its result behind; it goes before this run
  // starts, or the wait below could take that stale result, or find it and read it just as
  // the script removes it.
  std::string done = testhost::localPath(mDir + "/" + command + ".done");
  std::remove(done.c_str());
  testhost::startUnixCommand("mkdir -p " + mDir + " && " + environment + "/bin/bash " + kScript + " " + command +
                             " " + mDir + " " + arguments + " >" + mDir + "/" + command +
                             ".log 2>&1");
  for (int waited = 0; waited < 20000; waited += 20) {
    if (fileExists(done)) {
      std::string result = readFile(done);
      if (result.rfind("ok", 0) == 0) return true;
      mFailure = result;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  mFailure = command + " did not finish";
  return false;
}
