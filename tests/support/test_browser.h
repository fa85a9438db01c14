// The system's browser as the sign-in tests have it: tests/support/test_browser.sh, which
// fetches the address the program opens and follows the redirect. Natively it answers the
// stand-in's ShellExecuteW; under Wine, winebrowser starts it (HKCU\Software\Wine\WineBrowser
// Browsers, in the test's own prefix).
#pragma once

// True when the browser is in place for this process.
bool useTestBrowser();
