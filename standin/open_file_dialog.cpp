// The stand-in's common open-file dialog: each request is checked as Windows checks it,
// recorded, and answered by the test's handler while the owner is disabled.
#include <sys/stat.h>

#include <cstring>

#include "standin/dialog_driver.h"
#include "standin/window_state.h"

namespace {

struct OpenFiles {
  std::vector<standin::OpenFileRecord> records;
  std::function<bool(const standin::OpenFileRecord&, std::string*)> handler;
  DWORD lastError = 0;
};

OpenFiles& openFiles() {
  static OpenFiles state;
  return state;
}

std::string filterOf(const char* filter) {
  if (filter == nullptr) return "";
  size_t length = 0;
  while (filter[length] != '\0' || filter[length + 1] != '\0') ++length;
  return std::string(filter, length + 1);
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

BOOL fail(DWORD error) {
  openFiles().lastError = error;
  return FALSE;
}

}  // namespace

namespace standin {

std::vector<OpenFileRecord>& openFileDialogs() { return openFiles().records; }

void setOpenFileHandler(std::function<bool(const OpenFileRecord&, std::string* chosen)> handler) {
  openFiles().handler = std::move(handler);
}

void resetDialogRecordings() {
  setDialogHandler(nullptr);
  openFiles() = OpenFiles();
}

}  // namespace standin

BOOL GetOpenFileNameA(OPENFILENAMEA* dialog) {
  if (dialog == nullptr) return fail(CDERR_INITIALIZATION);
  if (dialog->lStructSize != sizeof(OPENFILENAMEA) && dialog->lStructSize != OPENFILENAME_SIZE_VERSION_400A)
    return fail(CDERR_STRUCTSIZE);
  if (dialog->hwndOwner != nullptr && !IsWindow(dialog->hwndOwner)) return fail(CDERR_INITIALIZATION);
  if (dialog->lpstrFile == nullptr || dialog->nMaxFile == 0) return fail(FNERR_INVALIDFILENAME);
  standin::OpenFileRecord record;
  record.owner = dialog->hwndOwner;
  record.structSize = dialog->lStructSize;
  record.filter = filterOf(dialog->lpstrFilter);
  record.initialFile = std::string(dialog->lpstrFile, strnlen(dialog->lpstrFile, dialog->nMaxFile));
  record.fileBufferSize = dialog->nMaxFile;
  record.flags = dialog->Flags;
  record.filterIndex = dialog->nFilterIndex;
  record.hasTitle = dialog->lpstrTitle != nullptr;
  record.hasInitialDirectory = dialog->lpstrInitialDir != nullptr;
  openFiles().records.push_back(record);

  std::function<bool(const standin::OpenFileRecord&, std::string*)> handler = openFiles().handler;
  bool chosen = false;
  std::string path;
  standin::modalMoment(dialog->hwndOwner, true, [&] { chosen = handler && handler(record, &path); });
  // As on Windows, the folder the user browsed to becomes the current directory, whether a
  // file was chosen there or not, unless the program asked to keep its own.
  std::string folder = chosen ? path.substr(0, path.find_last_of("/\\") + 1) : path;
  if (!folder.empty() && (dialog->Flags & OFN_NOCHANGEDIR) == 0) SetCurrentDirectoryA(folder.c_str());
  // The dialog lets no one choose a file that is not there when the flags ask for one.
  if (chosen && (dialog->Flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST)) && !exists(path)) chosen = false;
  if (!chosen) return fail(0);
  if (path.size() + 1 > dialog->nMaxFile) {
    // As Windows does, the first two bytes tell the size the buffer needs.
    if (dialog->nMaxFile >= 2) {
      WORD needed = static_cast<WORD>(path.size() + 1);
      std::memcpy(dialog->lpstrFile, &needed, sizeof needed);
    }
    return fail(FNERR_BUFFERTOOSMALL);
  }
  std::memcpy(dialog->lpstrFile, path.c_str(), path.size() + 1);
  size_t name = path.find_last_of("/\\");
  name = name == std::string::npos ? 0 : name + 1;
  size_t dot = path.find_last_of('.');
  dialog->nFileOffset = static_cast<WORD>(name);
  dialog->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot >= name ? dot + 1 : path.size());
  if (dialog->lpstrFileTitle != nullptr && dialog->nMaxFileTitle > path.size() - name) {
    std::memcpy(dialog->lpstrFileTitle, path.c_str() + name, path.size() - name + 1);
  }
  openFiles().lastError = 0;
  return TRUE;
}

DWORD CommDlgExtendedError(void) { return openFiles().lastError; }
