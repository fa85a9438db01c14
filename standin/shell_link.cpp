// Stand-in shell links: COM's start and end, the shell link object with the calls the program
// makes, its file in the stand-in's own text form, and the Startup folder in the profile.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "standin/profile.h"
#include "standin/winapi.h"
#include "standin/window_state.h"

// Creates, saves and loads shortcuts through the COM calls the program makes. A thread calls
// CoInitializeEx, then CoCreateInstance, which hands out a ShellLink; its two interfaces share one
// object, one reference count and the target and directory strings. Save writes those strings as a
// short text file and Load reads them back. SHGetFolderPathW names the folder in Windows form, and
// unixPath turns such a path back for the file calls.
const CLSID CLSID_ShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkW = {0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

const char kShortcutHeader[] = "[stand-in shortcut]";
// STG_E_FILENOTFOUND, as Windows answers Load of a missing file.
const HRESULT kFileNotFound = static_cast<HRESULT>(0x80030002);

// Counted per thread, so starting COM in one thread does not let another create objects.
thread_local int tComInitialized = 0;

bool sameId(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string unixPath(LPCWSTR path) {
  std::string text = standin::utf8Text(standin::wideText(path));
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

void copyWide(const std::string& text, LPWSTR out, int size) {
  std::u16string wide = standin::utf8Units(text);
  // size counts the terminator and must be at least 1. With size 4, abcdef is cut to abc and a
  // zero.
  size_t n = wide.size() < static_cast<size_t>(size - 1) ? wide.size() : static_cast<size_t>(size - 1);
  wide.copy(out, n);
  out[n] = 0;
}

class ShellLink final : public IShellLinkW, public IPersistFile {
 public:
  HRESULT QueryInterface(const IID& id, void** object) override {
    // The casts matter: the two bases lie at different addresses within the object, so a plain
    // this would give a wrong interface pointer.
    if (sameId(id, IID_IShellLinkW))
      *object = static_cast<IShellLinkW*>(this);
    else if (sameId(id, IID_IPersistFile))
      *object = static_cast<IPersistFile*>(this);
    else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    ++mReferences;
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++mReferences); }
  ULONG Release() override {
    // Kept in a local, since the member is gone once the object deletes itself.
    int left = --mReferences;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT GetPath(LPWSTR file, int size, void*, DWORD) override {
    if (file == nullptr || size <= 0) return E_FAIL;
    copyWide(mTarget, file, size);
    return mTarget.empty() ? S_FALSE : S_OK;
  }
  HRESULT SetPath(LPCWSTR file) override {
    if (file == nullptr) return E_FAIL;
    mTarget = standin::utf8Text(standin::wideText(file));
    return S_OK;
  }
  HRESULT SetWorkingDirectory(LPCWSTR directory) override {
    if (directory == nullptr) return E_FAIL;
    mDirectory = standin::utf8Text(standin::wideText(directory));
    return S_OK;
  }
  HRESULT Load(LPCOLESTR file, DWORD) override {
    std::ifstream in(unixPath(file));
    if (!in) return kFileNotFound;
    std::string header, target, directory;
    if (!std::getline(in, header) || header != kShortcutHeader) return E_FAIL;
    std::getline(in, target);
    std::getline(in, directory);
    // Checked before the members are assigned, so a refused file leaves the link as it was. The 7
    // and 17 are the lengths of the two labels.
    if (target.compare(0, 7, "Target=") != 0) return E_FAIL;
    mTarget = target.substr(7);
    mDirectory = directory.compare(0, 17, "WorkingDirectory=") == 0 ? directory.substr(17) : "";
    return S_OK;
  }
  HRESULT Save(LPCOLESTR file, BOOL) override {
    std::ofstream out(unixPath(file), std::ios::trunc);
    if (!out) return E_FAIL;
    out << kShortcutHeader << "\nTarget=" << mTarget << "\nWorkingDirectory=" << mDirectory << "\n";
    return out ? S_OK : E_FAIL;
  }

 private:
  int mReferences = 1;
  std::string mTarget;
  std::string mDirectory;
};

}  // namespace

// A repeated call answers S_FALSE but still counts, so it needs its own CoUninitialize.
HRESULT CoInitializeEx(void*, DWORD) { return tComInitialized++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize(void) {
  if (tComInitialized > 0) --tComInitialized;
}

// Only the shell link, and only in a thread that started COM, as Windows requires.
HRESULT CoCreateInstance(const CLSID& id, IUnknown* outer, DWORD, const IID& interfaceId, void** object) {
  if (object == nullptr) return E_FAIL;
  *object = nullptr;
  if (tComInitialized == 0) return static_cast<HRESULT>(0x800401F0);  // CO_E_NOTINITIALIZED
  if (outer != nullptr || !sameId(id, CLSID_ShellLink)) return static_cast<HRESULT>(0x80040154);  // REGDB_E_CLASSNOTREG
  ShellLink* link = new ShellLink;
  HRESULT result = link->QueryInterface(interfaceId, object);
  // The object starts with one reference and a successful query makes it two, so this leaves the
  // caller's one. After a failed query it drops to zero and deletes the object.
  link->Release();
  return result;
}

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  if (path == nullptr || folder != CSIDL_STARTUP) return E_FAIL;
  // The profile directory is made before the folder inside it; a directory that already exists is
  // no error here.
  std::string startup = standin::profileDirectory();
  ::mkdir(startup.c_str(), 0700);
  startup += "/Startup";
  ::mkdir(startup.c_str(), 0700);
  for (char& c : startup)
    if (c == '/') c = '\\';
  // The caller's buffer must hold MAX_PATH units; a longer path is cut.
  copyWide(startup, path, MAX_PATH);
  return S_OK;
}

