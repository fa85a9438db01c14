// Stand-in menus and icons, read from the program's own resource script: numbered MENU
// blocks of POPUPs and MENUITEMs, and named ICONs.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "standin/resources.h"
#include "standin/window_state.h"

// Builds menu trees from the resource tokens and answers the Win32 menu calls from them. LoadMenuA
// finds a numbered block and has readMenu turn it into a tree in which a popup entry owns its
// submenu; the state calls then look entries up through findItem and change them in place.
// TrackPopupMenu records a snapshot of the menu, lets the test's handler choose a command and
// posts it to the window. A loaded tree lives until DestroyMenu, while icons stay in a shared
// cache.
struct zStandinIcon {
  std::string name;
  int size;  // the width and height it was loaded at
};

namespace {

using standin::Resources;
using standin::Token;

// A word that has no number gives 0, which TrackPopupMenu takes as no command chosen.
long menuNumber(const Resources& r, const std::string& word) {
  long value = 0;
  return standin::numberOf(r, word, &value) ? value : 0;
}

// Reads the items between BEGIN and END from at, leaving at after the END.
HMENU readMenu(const Resources& r, size_t* at) {
  HMENU menu = new zStandinMenu;
  if (*at < r.tokens.size() && r.tokens[*at].text == "BEGIN") ++*at;
  while (*at < r.tokens.size()) {
    const Token& word = r.tokens[(*at)++];
    // Tested before END, so that a quoted "END" is text and does not close the block.
    if (word.quoted || word.text == ",") continue;
    if (word.text == "END") break;
    zStandinMenuItem item;
    if (word.text == "POPUP" && *at < r.tokens.size()) {
      item.text = r.tokens[(*at)++].text;
      // The nested call shares the cursor and consumes its own END, so this loop resumes at the
      // popup's next sibling.
      item.popup = readMenu(r, at);
    } else if (word.text == "MENUITEM" && *at < r.tokens.size()) {
      const Token& next = r.tokens[(*at)++];
      if (!next.quoted && next.text == "SEPARATOR") {
        item.separator = true;
      } else {
        item.text = next.text;
        if (*at < r.tokens.size() && r.tokens[*at].text == ",") ++*at;
        // For MENUITEM "Open", 7 the caption is taken first, then the comma is stepped over and 7
        // becomes the id.
        if (*at < r.tokens.size()) item.id = static_cast<UINT>(menuNumber(r, r.tokens[(*at)++].text));
      }
    } else {
      // Option words after an id, such as GRAYED, end up here and leave the item unchanged.
      continue;
    }
    menu->items.push_back(item);
  }
  return menu;
}

// By position, looks at this level alone; by command, searches depth first and the first match
// wins. Separators and popup entries never match by id. The pointer goes into the items vector, so
// it must not be kept past a change to that menu.
zStandinMenuItem* findItem(HMENU menu, UINT item, UINT flags) {
  if (menu == nullptr) return nullptr;
  if (flags & MF_BYPOSITION) return item < menu->items.size() ? &menu->items[item] : nullptr;
  for (zStandinMenuItem& entry : menu->items) {
    if (!entry.separator && entry.popup == nullptr && entry.id == item) return &entry;
    if (entry.popup != nullptr) {
      zStandinMenuItem* inner = findItem(entry.popup, item, flags);
      if (inner != nullptr) return inner;
    }
  }
  return nullptr;
}

std::function<UINT(const standin::PopupRecord&)>& popupHandler() {
  static std::function<UINT(const standin::PopupRecord&)> handler;
  return handler;
}

}  // namespace

namespace standin {

// Copies one level: a popup entry is listed, its submenu's items are not.
std::vector<MenuItemState> menuItems(HMENU menu) {
  std::vector<MenuItemState> items;
  if (menu == nullptr) return items;
  for (const zStandinMenuItem& item : menu->items)
    items.push_back(MenuItemState{item.id, item.text, item.separator, item.checked, item.grayed});
  return items;
}

// Grows with each TrackPopupMenu; the reference lets a test clear it between cases.
std::vector<PopupRecord>& popups() {
  static std::vector<PopupRecord> shown;
  return shown;
}

// An empty function takes the handler away, and popups then choose nothing.
void setPopupHandler(std::function<UINT(const PopupRecord&)> handler) {
  popupHandler() = std::move(handler);
}

std::string iconName(HICON icon) { return icon != nullptr ? icon->name : ""; }
int iconSize(HICON icon) { return icon != nullptr ? icon->size : 0; }

}  // namespace standin

// LoadIconA's icons are of the large size, 32 pixels.
HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  return static_cast<HICON>(LoadImageA(instance, name, IMAGE_ICON, 32, 32, LR_SHARED));
}

// One shared icon per name and size, as LR_SHARED gives them.
HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int width, int, UINT) {
  // The cache owns the icons, so callers must not delete the handles they get.
  static std::map<std::pair<std::string, int>, std::unique_ptr<zStandinIcon>> loaded;
  // A numeric id is not a pointer to characters, so it must be turned away before name is used as
  // a string.
  if (type != IMAGE_ICON || name == nullptr || IS_INTRESOURCE(name)) return nullptr;
  if (standin::resources().icons.count(name) == 0) return nullptr;
  // The width alone sets the size, and 0 means 32; the height is ignored.
  int size = width > 0 ? width : 32;
  std::unique_ptr<zStandinIcon>& icon = loaded[{name, size}];
  if (!icon) icon.reset(new zStandinIcon{name, size});
  return icon.get();
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
  static char arrow;
  return reinterpret_cast<HCURSOR>(&arrow);
}

// Each call builds a separate tree, so checks and greying in one do not show in another.
HMENU LoadMenuA(HINSTANCE, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  const Resources& r = standin::resources();
  auto found = r.menus.find(static_cast<long>(reinterpret_cast<UINT_PTR>(name)));
  if (found == r.menus.end()) return nullptr;
  size_t at = found->second;
  return readMenu(r, &at);
}

// The submenu still belongs to its parent, whose DestroyMenu frees it.
HMENU GetSubMenu(HMENU menu, int position) {
  if (menu == nullptr || position < 0 || static_cast<size_t>(position) >= menu->items.size())
    return nullptr;
  return menu->items[static_cast<size_t>(position)].popup;
}

HMENU GetMenu(HWND window) { return IsWindow(window) ? window->menu : nullptr; }

// The menu set before is not freed; it stays with the caller.
BOOL SetMenu(HWND window, HMENU menu) {
  if (!IsWindow(window)) return FALSE;
  window->menu = menu;
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  if (menu == nullptr) return FALSE;
  // Items without a popup pass null, which returns at once and ends the recursion.
  for (zStandinMenuItem& item : menu->items) DestroyMenu(item.popup);
  delete menu;
  return TRUE;
}

// The flags carry both the way to look up and the new state: without MF_CHECKED the item is
// unchecked.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  zStandinMenuItem* entry = findItem(menu, item, flags);
  if (entry == nullptr) return static_cast<DWORD>(-1);
  DWORD old = entry->checked ? MF_CHECKED : MF_UNCHECKED;
  entry->checked = (flags & MF_CHECKED) != 0;
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  zStandinMenuItem* entry = findItem(menu, item, flags);
  if (entry == nullptr) return -1;
  BOOL old = entry->grayed ? MF_GRAYED : MF_ENABLED;
  entry->grayed = (flags & MF_GRAYED) != 0;
  return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  zStandinMenuItem* entry = findItem(menu, item, flags);
  if (entry == nullptr) return static_cast<UINT>(-1);
  return (entry->checked ? MF_CHECKED : 0) | (entry->grayed ? MF_GRAYED : 0) |
         (entry->separator ? MF_SEPARATOR : 0) | (entry->popup != nullptr ? MF_POPUP : 0);
}

int GetMenuItemCount(HMENU menu) { return menu == nullptr ? -1 : static_cast<int>(menu->items.size()); }

UINT GetMenuItemID(HMENU menu, int position) {
  if (menu == nullptr || position < 0 || static_cast<size_t>(position) >= menu->items.size())
    return static_cast<UINT>(-1);
  const zStandinMenuItem& item = menu->items[static_cast<size_t>(position)];
  return item.popup != nullptr ? static_cast<UINT>(-1) : item.id;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags) {
  zStandinMenuItem* entry = findItem(menu, item, flags);
  if (entry == nullptr || size <= 0) return 0;
  // Room is kept for the terminator: "Options" with size 5 gives "Opti" and returns 4.
  std::string cut = entry->text.substr(0, static_cast<size_t>(size - 1));
  std::memcpy(text, cut.c_str(), cut.size() + 1);
  return static_cast<int>(cut.size());
}

// The popup is recorded as shown. Its menu loop takes the user's input and dispatches what
// is queued; then the test's handler, if any, picks the command, which arrives at the owner
// as WM_COMMAND once the menu is gone, as on Windows. The owner is not disabled: Windows
// does not disable it either.
BOOL TrackPopupMenu(HMENU menu, UINT, int x, int y, int, HWND window, const RECT*) {
  if (menu == nullptr || !IsWindow(window)) return FALSE;
  standin::PopupRecord shown{x, y, window, standin::menuItems(menu)};
  standin::popups().push_back(shown);
  // A copy, so the handler may call setPopupHandler while it runs.
  std::function<UINT(const standin::PopupRecord&)> handler = popupHandler();
  UINT command = 0;
  // Saved and put back, so that a popup opened inside another does not end the outer one's
  // tracking.
  bool outer = standin::menuTracking();
  standin::setMenuTracking(true);
  standin::modalMoment(window, false, [&] { command = handler ? handler(shown) : 0; });
  standin::setMenuTracking(outer);
  // The window may have been destroyed while the menu was open, so it is checked again. Posting
  // lets this call return before the command is handled.
  if (command != 0 && IsWindow(window)) PostMessageA(window, WM_COMMAND, command, 0);
  return TRUE;
}

BOOL EndMenu(void) { return TRUE; }
