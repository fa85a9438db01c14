// The tests' browser behind the stand-in's ShellExecuteW.
#include <cstdlib>
#include <string>

#include "standin/recorder.h"
#include "tests/support/test_browser.h"

bool useTestBrowser() {
  standin::setShellOpenHandler([](const std::string& url) {
    // The address is percent-encoded throughout: no quote of the shell's can be in it.
    if (url.find('\'') != std::string::npos) return;
    std::string command = "/bin/bash " TARNWELL_SOURCE_DIR "/tests/support/test_browser.sh '" + url + "'";
    int ignored = std::system(command.c_str());
    (void)ignored;
  });
  return true;
}
