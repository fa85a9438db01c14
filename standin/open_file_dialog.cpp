// The stand-in's common open-file dialog: each request is checked as Windows checks it,
// recorded, and answered by the test's handler while the owner is disabled.
#include <sys/stat.h>

#include <cstring>
#include <string>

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

namespace {

// The texts of each form in UTF-8, and the chosen path in each form's units: the W form's in
// UTF-16, the A form's in the ANSI code page, where a character it lacks is a '?'.
std::string utf8Of(const char* text, size_t length) { return std::string(text, length); }
std::string utf8Of(const WCHAR* text, size_t length) { return standin::utf8Text(std::u16string(text, length)); }
std::string filterOf(const WCHAR* filter) {
  if (filter == nullptr) return "";
  size_t length = 0;
  while (filter[length] != 0 || filter[length + 1] != 0) ++length;
  return utf8Of(filter, length + 1);
}
size_t lengthOf(const char* text, size_t size) { return strnlen(text, size); }
size_t lengthOf(const WCHAR* text, size_t size) {
  size_t length = 0;
  while (length < size && text[length] != 0) ++length;
  return length;
}
std::string chosenIn(const std::string& path, char) { return standin::ansiBytes(standin::utf8Units(path)); }
std::u16string chosenIn(const std::string& path, WCHAR) { return standin::utf8Units(path); }

template <typename Dialog>
BOOL openFile(Dialog* dialog, DWORD shortSize) {
  if (dialog == nullptr) return fail(CDERR_INITIALIZATION);
  if (dialog->lStructSize != sizeof(Dialog) && dialog->lStructSize != shortSize) return fail(CDERR_STRUCTSIZE);
  if (dialog->hwndOwner != nullptr && !IsWindow(dialog->hwndOwner)) return fail(CDERR_INITIALIZATION);
  if (dialog->lpstrFile == nullptr || dialog->nMaxFile == 0) return fail(FNERR_INVALIDFILENAME);
  standin::OpenFileRecord record;
  record.owner = dialog->hwndOwner;
  record.structSize = dialog->lStructSize;
  record.filter = filterOf(dialog->lpstrFilter);
  record.initialFile = utf8Of(dialog->lpstrFile, lengthOf(dialog->lpstrFile, dialog->nMaxFile));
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
  if (!folder.empty() && (dialog->Flags & OFN_NOCHANGEDIR) == 0) SetCurrentDirectoryW(standin::utf8Units(folder).c_str());
  // The dialog lets no one choose a file that is not there when the flags ask for one.
  if (chosen && (dialog->Flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST)) && !exists(path)) chosen = false;
  if (!chosen) return fail(0);
  auto shown = chosenIn(path, dialog->lpstrFile[0]);
  if (shown.size() + 1 > dialog->nMaxFile) {
    // As Windows does, the first two bytes tell the size the buffer needs.
    if (dialog->nMaxFile * sizeof dialog->lpstrFile[0] >= 2) {
      WORD needed = static_cast<WORD>(shown.size() + 1);
      std::memcpy(dialog->lpstrFile, &needed, sizeof needed);
    }
    return fail(FNERR_BUFFERTOOSMALL);
  }
  shown.copy(dialog->lpstrFile, shown.size());
  dialog->lpstrFile[shown.size()] = 0;
  size_t name = shown.find_last_of(decltype(shown)(1, '/') + decltype(shown)(1, '\\'));
  name = name == decltype(shown)::npos ? 0 : name + 1;
  size_t dot = shown.find_last_of('.');
  dialog->nFileOffset = static_cast<WORD>(name);
  dialog->nFileExtension = static_cast<WORD>(dot != decltype(shown)::npos && dot >= name ? dot + 1 : shown.size());
  if (dialog->lpstrFileTitle != nullptr && dialog->nMaxFileTitle > shown.size() - name) {
    shown.copy(dialog->lpstrFileTitle, shown.size() - name, name);
    dialog->lpstrFileTitle[shown.size() - name] = 0;
  }
  openFiles().lastError = 0;
  return TRUE;
}

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* dialog) { return openFile(dialog, OPENFILENAME_SIZE_VERSION_400A); }

BOOL GetOpenFileNameW(OPENFILENAMEW* dialog) { return openFile(dialog, OPENFILENAME_SIZE_VERSION_400W); }

DWORD CommDlgExtendedError(void) { return openFiles().lastError; }
