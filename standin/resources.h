// Inside the stand-in: the reader of the program's resource script, the subset of the
// resource language it uses (#define numbers from its header, named ICONs, numbered MENU
// and DIALOG blocks), shared by the menus and the dialog manager.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/winapi.h"

namespace standin {

struct Token {
  bool quoted;
  std::string text;
};

struct ControlTemplate {
  std::string statement;  // LTEXT, EDITTEXT, CONTROL, ...
  std::string className;  // "Static", "Edit", "Button", "ListBox", "ComboBox" or CONTROL's own
  std::string text;
  int id;
  DWORD style;
  RECT units;  // left, top, right, bottom in dialog units
};

struct DialogTemplate {
  DWORD style;
  RECT units;
  std::string caption;
  int fontPoints;  // 0 without a FONT statement
  std::string fontFace;
  std::vector<ControlTemplate> controls;
};

struct Resources {
  std::map<std::string, long> defines;
  std::vector<Token> tokens;
  std::map<long, size_t> menus;    // menu number to the token after its MENU keyword
  std::map<long, size_t> dialogs;  // dialog number to the token after its DIALOG keyword
  std::set<std::string> icons;
};

// The program's resource script, read once.
const Resources& resources();
// A number or a name the script's header or the Windows headers define; false if unknown.
bool numberOf(const Resources& resources, const std::string& word, long* value);
// The dialog template of that number, read afresh; false when there is none or it holds
// anything the resource compiler would not accept as the program writes it.
bool readDialogTemplate(long number, DialogTemplate* dialog);

}  // namespace standin
