// The Startup folder's shortcut, made and read through the shell's link object.
#include "ui/startup_shortcut.h"

#include <cstring>

#include "platform/winapi.h"

namespace {

// The shortcut's full path, or false without a Startup folder.
bool shortcutPath(WCHAR* path) {
  if (SHGetFolderPathW(nullptr, CSIDL_STARTUP, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return false;
  static const char kName[] = "\\Tarnwell.lnk";
  size_t length = 0;
  while (path[length] != 0) ++length;
  // sizeof counts the terminator, so the name takes 14 places and a folder of up to 246 characters
  // fits in the 260 of MAX_PATH.
  if (length + sizeof kName > MAX_PATH) return false;
  for (size_t i = 0; i < sizeof kName; ++i) path[length + i] = static_cast<WCHAR>(kName[i]);
  return true;
}

// COM for the length of one call of this file, and the link object with its file interface.
class zShellLink {
 public:
  // S_FALSE, for a thread that already has COM started, counts as success too and needs its own
  // CoUninitialize; a failed start must not be paired with one.
  zShellLink() : mComStarted(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&mpLink))))
      mpLink = nullptr;
    if (mpLink != nullptr && FAILED(mpLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&mpFile))))
      mpFile = nullptr;
  }
  ~zShellLink() {
    // Both interfaces go before COM does, since neither may be used after CoUninitialize.
    if (mpFile != nullptr) mpFile->Release();
    if (mpLink != nullptr) mpLink->Release();
    if (mComStarted) CoUninitialize();
  }
  zShellLink(const zShellLink&) = delete;
  zShellLink& operator=(const zShellLink&) = delete;

  // mpFile is set only when mpLink is, so callers need test only mpFile.
  IShellLinkW* mpLink = nullptr;
  IPersistFile* mpFile = nullptr;

 private:
  bool mComStarted;
};

}  // namespace

bool startsAtSignIn() {
  WCHAR path[MAX_PATH];
  if (!shortcutPath(path)) return false;
  zShellLink link;
  return link.mpFile != nullptr && link.mpFile->Load(path, STGM_READ) == S_OK;
}

bool setStartsAtSignIn(bool on) {
  WCHAR path[MAX_PATH];
  if (!shortcutPath(path)) return false;
  // Deleting fails when there is no file, which still counts as done if no readable shortcut is
  // found.
  if (!on) return DeleteFileW(path) || !startsAtSignIn();
  if (startsAtSignIn()) return true;
  char program[MAX_PATH] = "";
  DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
  // A path that does not fit returns the full buffer size, so that length means a cut name.
  if (length == 0 || length >= sizeof program) return false;
  WCHAR target[MAX_PATH];
  WCHAR folder[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, program, -1, target, MAX_PATH) == 0) return false;
  std::memcpy(folder, target, sizeof target);
  for (size_t i = length; i > 0; --i) {
    if (folder[i - 1] == '\\') {
      folder[i - 1] = 0;
      break;
    }
  }
  zShellLink link;
  // Save comes last, so a failure to set either path writes no shortcut.
  return link.mpFile != nullptr && link.mpLink->SetPath(target) == S_OK &&
         link.mpLink->SetWorkingDirectory(folder) == S_OK && link.mpFile->Save(path, TRUE) == S_OK;
}
