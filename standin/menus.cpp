// Stand-in menus and icons, read from the program's own resource script: the subset of the
// resource language it uses (numbered MENU blocks of POPUPs and MENUITEMs, named ICONs, and
// #define numbers from the header it includes).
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

#include "standin/window_state.h"

struct zStandinIcon {
  std::string name;
};

namespace {

struct Token {
  bool quoted;
  std::string text;
};

std::vector<Token> tokenize(const std::string& source, std::map<std::string, long>* defines) {
  std::vector<Token> tokens;
  size_t at = 0;
  while (at < source.size()) {
    char c = source[at];
    if (c == '/' && at + 1 < source.size() && source[at + 1] == '/') {
      at = source.find('\n', at);
      if (at == std::string::npos) break;
      continue;
    }
    if (c == '#') {  // a preprocessor line: only #define NAME NUMBER matters
      size_t end = source.find('\n', at);
      std::string line = source.substr(at, end == std::string::npos ? std::string::npos : end - at);
      char name[128];
      long value = 0;
      if (std::sscanf(line.c_str(), "#define %127s %ld", name, &value) == 2) (*defines)[name] = value;
      if (end == std::string::npos) break;
      at = end;
      continue;
    }
    if (c == '"') {
      std::string text;
      for (++at; at < source.size() && source[at] != '"'; ++at) {
        if (source[at] == '\\' && at + 1 < source.size()) {
          ++at;
          text += source[at] == 't' ? '\t' : source[at];
        } else {
          text += source[at];
        }
      }
      ++at;
      tokens.push_back(Token{true, text});
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      ++at;
      continue;
    }
    size_t start = at;
    while (at < source.size() && !std::isspace(static_cast<unsigned char>(source[at])) &&
           source[at] != ',' && source[at] != '"')
      ++at;
    tokens.push_back(Token{false, source.substr(start, at - start)});
  }
  return tokens;
}

struct Resources {
  std::map<std::string, long> defines;
  std::vector<Token> tokens;
  std::map<long, size_t> menus;  // menu number to the token after its MENU keyword
  std::set<std::string> icons;
};

long numberOf(const Resources& resources, const std::string& word) {
  auto found = resources.defines.find(word);
  if (found != resources.defines.end()) return found->second;
  return std::strtol(word.c_str(), nullptr, 10);
}

const Resources& resources() {
  static Resources* loaded = [] {
    Resources* r = new Resources;
    r->tokens = tokenize(standin::resourceScript(), &r->defines);
    for (size_t i = 0; i + 1 < r->tokens.size(); ++i) {
      if (r->tokens[i + 1].quoted) continue;
      if (r->tokens[i + 1].text == "MENU") r->menus[numberOf(*r, r->tokens[i].text)] = i + 2;
      if (r->tokens[i + 1].text == "ICON") r->icons.insert(r->tokens[i].text);
    }
    return r;
  }();
  return *loaded;
}

// Reads the items between BEGIN and END from at, leaving at after the END.
HMENU readMenu(const Resources& r, size_t* at) {
  HMENU menu = new zStandinMenu;
  if (*at < r.tokens.size() && r.tokens[*at].text == "BEGIN") ++*at;
  while (*at < r.tokens.size()) {
    const Token& word = r.tokens[(*at)++];
    if (word.quoted) continue;
    if (word.text == "END") break;
    zStandinMenuItem item;
    if (word.text == "POPUP" && *at < r.tokens.size()) {
      item.text = r.tokens[(*at)++].text;
      item.popup = readMenu(r, at);
    } else if (word.text == "MENUITEM" && *at < r.tokens.size()) {
      const Token& next = r.tokens[(*at)++];
      if (!next.quoted && next.text == "SEPARATOR") {
        item.separator = true;
      } else {
        item.text = next.text;
        if (*at < r.tokens.size()) item.id = static_cast<UINT>(numberOf(r, r.tokens[(*at)++].text));
      }
    } else {
      continue;
    }
    menu->items.push_back(item);
  }
  return menu;
}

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

std::vector<MenuItemState> menuItems(HMENU menu) {
  std::vector<MenuItemState> items;
  if (menu == nullptr) return items;
  for (const zStandinMenuItem& item : menu->items)
    items.push_back(MenuItemState{item.id, item.text, item.separator, item.checked, item.grayed});
  return items;
}

std::vector<PopupRecord>& popups() {
  static std::vector<PopupRecord> shown;
  return shown;
}

void setPopupHandler(std::function<UINT(const PopupRecord&)> handler) {
  popupHandler() = std::move(handler);
}

std::string iconName(HICON icon) { return icon != nullptr ? icon->name : ""; }

}  // namespace standin

HICON LoadIconA(HINSTANCE, LPCSTR name) {
  static std::map<std::string, std::unique_ptr<zStandinIcon>> loaded;
  if (name == nullptr || IS_INTRESOURCE(name)) return nullptr;
  if (resources().icons.count(name) == 0) return nullptr;
  std::unique_ptr<zStandinIcon>& icon = loaded[name];
  if (!icon) icon.reset(new zStandinIcon{name});
  return icon.get();
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
  static char arrow;
  return reinterpret_cast<HCURSOR>(&arrow);
}

HMENU LoadMenuA(HINSTANCE, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  const Resources& r = resources();
  auto found = r.menus.find(static_cast<long>(reinterpret_cast<UINT_PTR>(name)));
  if (found == r.menus.end()) return nullptr;
  size_t at = found->second;
  return readMenu(r, &at);
}

HMENU GetSubMenu(HMENU menu, int position) {
  if (menu == nullptr || position < 0 || static_cast<size_t>(position) >= menu->items.size())
    return nullptr;
  return menu->items[static_cast<size_t>(position)].popup;
}

HMENU GetMenu(HWND window) { return IsWindow(window) ? window->menu : nullptr; }

BOOL SetMenu(HWND window, HMENU menu) {
  if (!IsWindow(window)) return FALSE;
  window->menu = menu;
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  if (menu == nullptr) return FALSE;
  for (zStandinMenuItem& item : menu->items) DestroyMenu(item.popup);
  delete menu;
  return TRUE;
}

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
  std::string cut = entry->text.substr(0, static_cast<size_t>(size - 1));
  std::memcpy(text, cut.c_str(), cut.size() + 1);
  return static_cast<int>(cut.size());
}

// The popup is recorded as shown; the test's handler, if any, picks the command, which
// arrives at the owner as WM_COMMAND once the menu is gone, as on Windows.
BOOL TrackPopupMenu(HMENU menu, UINT, int x, int y, int, HWND window, const RECT*) {
  if (menu == nullptr) return FALSE;
  standin::PopupRecord shown{x, y, window, standin::menuItems(menu)};
  standin::popups().push_back(shown);
  UINT command = popupHandler() ? popupHandler()(shown) : 0;
  if (command != 0) PostMessageA(window, WM_COMMAND, command, 0);
  return TRUE;
}

BOOL EndMenu(void) { return TRUE; }
