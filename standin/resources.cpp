// The stand-in's reader of the program's resource script: one tokenizer, the index of the
// top-level resources, and the dialog templates with the styles the resource compiler
// gives each control statement.
#include "standin/resources.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "standin/window_state.h"

namespace standin {

namespace {

// Turns the resource script into one flat list of tokens, then reads menus, icons and dialogs from
// it by position. The first call of resources() tokenizes the script, fills the defines and notes
// where the numbered MENU and DIALOG blocks begin. readDialogTemplate looks a dialog up in that
// index and walks a Reader from there through the header statements and the controls. Names become
// numbers late, in numberOf, so the defines must be complete before the index is built.
bool isPunctuation(char c) { return c == ',' || c == '|' || c == '(' || c == ')'; }

// A quoted text with the escapes the resource compiler knows; at is on the opening quote and
// ends past the closing one.
std::string quotedText(const std::string& source, size_t* at) {
  std::string text;
  // The step after the loop moves past the closing quote. For a text that is never closed, at ends
  // one beyond the size, which tokenize still takes as the end.
  for (++*at; *at < source.size() && source[*at] != '"'; ++*at) {
    if (source[*at] == '\\' && *at + 1 < source.size()) {
      ++*at;
      text += source[*at] == 't' ? '\t' : source[*at];
    } else {
      text += source[*at];
    }
  }
  ++*at;
  return text;
}

// Tokens of the script, with each name the header defines as a text replaced by that text.
std::vector<Token> tokenize(const std::string& source, std::map<std::string, long>* defines) {
  std::vector<Token> tokens;
  // A text is swapped in while tokenizing, so its name must be defined above its first use. A
  // numeric name stays a word until numberOf looks it up and may be defined later.
  std::map<std::string, std::string> texts;
  size_t at = 0;
  while (at < source.size()) {
    char c = source[at];
    if (c == '/' && at + 1 < source.size() && source[at + 1] == '/') {
      at = source.find('\n', at);
      if (at == std::string::npos) break;
      continue;
    }
    if (c == '#') {  // a preprocessor line: only #define NAME NUMBER and NAME "TEXT" matter
      size_t end = source.find('\n', at);
      std::string line = source.substr(at, end == std::string::npos ? std::string::npos : end - at);
      char name[128];
      long value = 0;
      int valueAt = 0;
      // The %n gives where the value starts, so a quote can be recognized before a number is
      // tried: for #define APP "x" it is 12. The 127 leaves room for the terminator.
      if (std::sscanf(line.c_str(), "#define %127s %n", name, &valueAt) == 1 && valueAt > 0 &&
          line[valueAt] == '"') {
        size_t textAt = static_cast<size_t>(valueAt);
        texts[name] = quotedText(line, &textAt);
      } else if (std::sscanf(line.c_str(), "#define %127s %li", name, &value) == 2) {
        (*defines)[name] = value;
      }
      if (end == std::string::npos) break;
      at = end;
      continue;
    }
    if (c == '"') {
      tokens.push_back(Token{true, quotedText(source, &at)});
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++at;
      continue;
    }
    if (isPunctuation(c)) {
      tokens.push_back(Token{false, std::string(1, c)});
      ++at;
      continue;
    }
    size_t start = at;
    while (at < source.size() && !std::isspace(static_cast<unsigned char>(source[at])) &&
           !isPunctuation(source[at]) && source[at] != '"')
      ++at;
    std::string word = source.substr(start, at - start);
    auto text = texts.find(word);
    // A replaced name becomes a quoted token, so it passes where a text is required and no longer
    // matches a keyword.
    tokens.push_back(text != texts.end() ? Token{true, text->second} : Token{false, word});
  }
  return tokens;
}

// The Windows names a template's expressions may use, with the values of the headers.
const std::map<std::string, long>& windowsNames() {
  // Where long has 32 bits, WS_POPUP (0x80000000) turns negative here; Reader::style casts back to
  // DWORD, which restores the same bits.
  static const std::map<std::string, long> names = {
      {"IDOK", IDOK}, {"IDCANCEL", IDCANCEL}, {"IDYES", IDYES}, {"IDNO", IDNO},
      {"WS_POPUP", (long)WS_POPUP}, {"WS_CHILD", (long)WS_CHILD}, {"WS_VISIBLE", (long)WS_VISIBLE},
      {"WS_DISABLED", (long)WS_DISABLED}, {"WS_CAPTION", (long)WS_CAPTION},
      {"WS_BORDER", (long)WS_BORDER}, {"WS_VSCROLL", (long)WS_VSCROLL},
      {"WS_HSCROLL", (long)WS_HSCROLL}, {"WS_SYSMENU", (long)WS_SYSMENU},
      {"WS_THICKFRAME", (long)WS_THICKFRAME}, {"WS_GROUP", (long)WS_GROUP},
      {"WS_TABSTOP", (long)WS_TABSTOP},
      {"DS_ABSALIGN", DS_ABSALIGN}, {"DS_SYSMODAL", DS_SYSMODAL}, {"DS_SETFONT", DS_SETFONT},
      {"DS_MODALFRAME", DS_MODALFRAME}, {"DS_CENTER", DS_CENTER},
      {"SS_LEFT", SS_LEFT}, {"SS_CENTER", SS_CENTER}, {"SS_RIGHT", SS_RIGHT}, {"SS_ICON", SS_ICON},
      {"SS_NOPREFIX", SS_NOPREFIX}, {"SS_SUNKEN", SS_SUNKEN},
      {"ES_LEFT", ES_LEFT}, {"ES_CENTER", ES_CENTER}, {"ES_RIGHT", ES_RIGHT},
      {"ES_MULTILINE", ES_MULTILINE}, {"ES_UPPERCASE", ES_UPPERCASE},
      {"ES_LOWERCASE", ES_LOWERCASE}, {"ES_PASSWORD", ES_PASSWORD},
      {"ES_AUTOVSCROLL", ES_AUTOVSCROLL}, {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
      {"ES_NOHIDESEL", ES_NOHIDESEL}, {"ES_READONLY", ES_READONLY},
      {"ES_WANTRETURN", ES_WANTRETURN}, {"ES_NUMBER", ES_NUMBER},
      {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
      {"BS_CHECKBOX", BS_CHECKBOX}, {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
      {"BS_RADIOBUTTON", BS_RADIOBUTTON}, {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
      {"BS_GROUPBOX", BS_GROUPBOX}, {"BS_LEFTTEXT", BS_LEFTTEXT},
      {"LBS_NOTIFY", LBS_NOTIFY}, {"LBS_SORT", LBS_SORT}, {"LBS_NOREDRAW", LBS_NOREDRAW},
      {"LBS_MULTIPLESEL", LBS_MULTIPLESEL}, {"LBS_OWNERDRAWFIXED", LBS_OWNERDRAWFIXED},
      {"LBS_OWNERDRAWVARIABLE", LBS_OWNERDRAWVARIABLE}, {"LBS_HASSTRINGS", LBS_HASSTRINGS},
      {"LBS_USETABSTOPS", LBS_USETABSTOPS}, {"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT},
      {"LBS_WANTKEYBOARDINPUT", LBS_WANTKEYBOARDINPUT}, {"LBS_DISABLENOSCROLL", LBS_DISABLENOSCROLL},
      {"CBS_SIMPLE", CBS_SIMPLE}, {"CBS_DROPDOWN", CBS_DROPDOWN},
      {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST}, {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL},
      {"CBS_SORT", CBS_SORT}, {"CBS_HASSTRINGS", CBS_HASSTRINGS},
      {"HDS_HORZ", HDS_HORZ}, {"HDS_BUTTONS", HDS_BUTTONS}, {"HDS_HOTTRACK", HDS_HOTTRACK},
      {"HDS_HIDDEN", HDS_HIDDEN}, {"HDS_DRAGDROP", HDS_DRAGDROP}, {"HDS_FULLDRAG", HDS_FULLDRAG},
      {"HDS_NOSIZING", HDS_NOSIZING},
  };
  return names;
}

// The control statements: window class, the style without a style given, and the style the
// given one is added to (the resource compiler drops WS_TABSTOP and the like once a style is
// written), as windres and rc make them.
struct Statement {
  const char* name;
  const char* className;
  bool hasText;
  DWORD defaultStyle;
  DWORD baseStyle;
};
// A PUSHBUTTON without a style gets WS_TABSTOP; one written with WS_GROUP gets BS_PUSHBUTTON and
// WS_GROUP but no tab stop. EDITTEXT has equal columns, so its border and tab stop go away only
// through NOT. CONTROL's empty class is overwritten by readControl.
const Statement kStatements[] = {
    {"LTEXT", "Static", true, SS_LEFT | WS_GROUP, SS_LEFT | WS_GROUP},
    {"CTEXT", "Static", true, SS_CENTER | WS_GROUP, SS_CENTER | WS_GROUP},
    {"ICON", "Static", true, SS_ICON, SS_ICON},
    {"EDITTEXT", "Edit", false, ES_LEFT | WS_BORDER | WS_TABSTOP, ES_LEFT | WS_BORDER | WS_TABSTOP},
    {"PUSHBUTTON", "Button", true, BS_PUSHBUTTON | WS_TABSTOP, BS_PUSHBUTTON},
    {"DEFPUSHBUTTON", "Button", true, BS_DEFPUSHBUTTON | WS_TABSTOP, BS_DEFPUSHBUTTON},
    {"AUTOCHECKBOX", "Button", true, BS_AUTOCHECKBOX | WS_TABSTOP, BS_AUTOCHECKBOX},
    {"AUTORADIOBUTTON", "Button", true, BS_AUTORADIOBUTTON | WS_TABSTOP, BS_AUTORADIOBUTTON},
    {"GROUPBOX", "Button", true, BS_GROUPBOX, BS_GROUPBOX},
    {"LISTBOX", "ListBox", false, LBS_NOTIFY | WS_BORDER, LBS_NOTIFY | WS_BORDER},
    {"COMBOBOX", "ComboBox", false, CBS_SIMPLE | WS_TABSTOP, 0},
    {"CONTROL", "", true, 0, 0},
};

const Statement* statementNamed(const std::string& word) {
  for (const Statement& statement : kStatements)
    if (word == statement.name) return &statement;
  return nullptr;
}

// A cursor over the shared tokens. The reading methods move at past what they took and return
// true. On a mismatch ok is cleared for good and the cursor is not put back, so callers give up at
// the first false.
struct Reader {
  const Resources& r;
  size_t at;
  bool ok = true;

  bool atEnd() const { return at >= r.tokens.size(); }
  const Token& peek() const {
    static const Token none{false, ""};
    return atEnd() ? none : r.tokens[at];
  }
  // Quoted tokens never match, so a control whose text is END cannot be taken for the keyword.
  bool isWord(const char* word) const { return !atEnd() && !peek().quoted && peek().text == word; }
  void skipComma() {
    if (isWord(",")) ++at;
  }
  bool text(std::string* out) {
    if (atEnd() || !peek().quoted) return ok = false;
    *out = r.tokens[at++].text;
    skipComma();
    return true;
  }
  bool number(long* out) {
    if (atEnd() || peek().quoted || !numberOf(r, peek().text, out)) return ok = false;
    ++at;
    skipComma();
    return true;
  }
  // A style expression: terms joined by |, each a number or name, NOT clearing its bits.
  bool style(DWORD* value) {
    for (;;) {
      // NOT covers the one term after it and also acts on bits that value held on entry:
      // 0x50000000 with NOT WS_VISIBLE (0x10000000) leaves 0x40000000.
      bool clear = isWord("NOT");
      if (clear) ++at;
      long term = 0;
      if (atEnd() || peek().quoted || !numberOf(r, peek().text, &term)) return ok = false;
      ++at;
      *value = clear ? (*value & ~static_cast<DWORD>(term)) : (*value | static_cast<DWORD>(term));
      if (!isWord("|")) break;
      ++at;
    }
    skipComma();
    return true;
  }
  // Four numbers: left, top, width, height.
  bool box(RECT* units) {
    long x, y, w, h;
    // The script gives a size but RECT holds edges: 10, 20, 50, 14 becomes left 10, top 20, right
    // 60, bottom 34.
    if (!number(&x) || !number(&y) || !number(&w) || !number(&h)) return false;
    *units = RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + w), static_cast<LONG>(y + h)};
    return true;
  }
  // Whether what follows is a style (a number, a name or NOT), not the next statement.
  bool styleFollows() const {
    if (atEnd() || peek().quoted) return false;
    const std::string& word = peek().text;
    if (word == "END" || statementNamed(word) != nullptr) return false;
    return true;
  }
};

// Starts after the statement's keyword. The order is text where there is one, id, box and optional
// style; CONTROL has class, style and box after the id.
bool readControl(Reader* in, const Statement& statement, ControlTemplate* control) {
  control->statement = statement.name;
  control->className = statement.className;
  long id = 0;
  if (statement.hasText && !in->text(&control->text)) return false;
  if (!in->number(&id)) return false;
  control->id = static_cast<int>(static_cast<int16_t>(id & 0xFFFF));  // a 16-bit id
  const DWORD always = WS_CHILD | WS_VISIBLE;
  if (std::strcmp(statement.name, "CONTROL") == 0) {
    if (!in->text(&control->className)) return false;
    // Child and visible are set before the script's style is read, so CONTROL need not name them
    // and can drop one with NOT.
    control->style = always;
    if (!in->style(&control->style) || !in->box(&control->units)) return false;
    return true;
  }
  if (std::strcmp(statement.name, "ICON") == 0) {
    long x, y;
    if (!in->number(&x) || !in->number(&y)) return false;
    control->units = RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x), static_cast<LONG>(y)};
    long w = 0, h = 0;
    // Here the test tells that more operands follow. The first two are the size, so an ICON's
    // style can come only after a width and a height.
    if (in->styleFollows()) {
      if (!in->number(&w) || !in->number(&h)) return false;
    }
    control->units.right = static_cast<LONG>(x + w);
    control->units.bottom = static_cast<LONG>(y + h);
  } else if (!in->box(&control->units)) {
    return false;
  }
  control->style = always | statement.defaultStyle;
  if (in->styleFollows()) {
    // Starts again from the base instead of adding to the default; otherwise a PUSHBUTTON with its
    // own style would keep WS_TABSTOP.
    control->style = always | statement.baseStyle;
    if (!in->style(&control->style)) return false;
  }
  return true;
}

}  // namespace

// The script's names win over the Windows ones, and a literal is tried last. Value may be
// overwritten even when the result is false, so check the return first.
bool numberOf(const Resources& resources, const std::string& word, long* value) {
  if (word.empty()) return false;
  auto found = resources.defines.find(word);
  if (found != resources.defines.end()) {
    *value = found->second;
    return true;
  }
  auto windows = windowsNames().find(word);
  if (windows != windowsNames().end()) {
    *value = windows->second;
    return true;
  }
  char* end = nullptr;
  // A leading zero does not mean octal: 010 is 10. The whole word must be used up, so 12L is
  // refused at the L.
  bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  *value = std::strtol(word.c_str(), &end, hex ? 16 : 10);
  return end != nullptr && *end == '\0';
}

const Resources& resources() {
  // The initializer runs once even when several threads call, and the object is never deleted, so
  // references and token positions stay good until the process ends.
  static Resources* loaded = [] {
    Resources* r = new Resources;
    r->tokens = tokenize(resourceScript(), &r->defines);
    // Top-level statements are NAME TYPE ...; blocks between BEGIN and END are skipped.
    int depth = 0;
    // An icon's name may be written bare or quoted, as the header's names come.
    for (size_t i = 0; i < r->tokens.size(); ++i) {
      const Token& word = r->tokens[i];
      if (!word.quoted && word.text == "BEGIN") ++depth;
      // The guard keeps an unmatched END from taking depth below zero, after which the top level
      // would no longer be found at depth 0.
      if (!word.quoted && word.text == "END" && depth > 0) --depth;
      if (depth != 0 || i + 1 >= r->tokens.size() || r->tokens[i + 1].quoted) continue;
      const std::string& type = r->tokens[i + 1].text;
      long number = 0;
      if (type == "ICON") {
        r->icons.insert(word.text);
      } else if (word.quoted) {
        continue;
      } else if ((type == "MENU" || type == "DIALOG") && numberOf(*r, word.text, &number)) {
        (type == "MENU" ? r->menus : r->dialogs)[number] = i + 2;
      }
      // Steps over the type so that it is not tried as the next name. For 5 MENU at tokens 7 and
      // 8, the index holds 9 and the loop goes on at 9. A number used twice keeps the later block.
      if (type == "ICON" || type == "MENU" || type == "DIALOG" || type == "ACCELERATORS") ++i;
    }
    return r;
  }();
  return *loaded;
}

// An unknown number leaves dialog untouched. A later failure leaves it holding what was read so
// far, so its content must not be used after false.
bool readDialogTemplate(long number, DialogTemplate* dialog) {
  const Resources& r = resources();
  auto found = r.dialogs.find(number);
  if (found == r.dialogs.end()) return false;
  Reader in{r, found->second};
  *dialog = DialogTemplate();
  // Memory options the resource compiler accepts and ignores.
  while (in.isWord("MOVEABLE") || in.isWord("PURE") || in.isWord("DISCARDABLE") ||
         in.isWord("PRELOAD") || in.isWord("LOADONCALL"))
    ++in.at;
  if (!in.box(&dialog->units)) return false;
  dialog->style = WS_POPUP | WS_BORDER | WS_SYSMENU;  // the default without a STYLE statement
  while (!in.atEnd() && !in.isWord("BEGIN")) {
    const std::string word = in.peek().text;
    ++in.at;
    if (word == "STYLE") {
      // Reader::style sets and clears bits on top of what is there, so the default has to go
      // first.
      dialog->style = 0;
      if (!in.style(&dialog->style)) return false;
    } else if (word == "CAPTION") {
      if (!in.text(&dialog->caption)) return false;
      dialog->style |= WS_CAPTION;
    } else if (word == "FONT") {
      long points = 0;
      if (!in.number(&points) || !in.text(&dialog->fontFace)) return false;
      dialog->fontPoints = static_cast<int>(points);
    } else {
      return false;
    }
  }
  if (!in.isWord("BEGIN")) return false;
  ++in.at;
  // Done after the header loop, because a STYLE written below FONT would have cleared the bit.
  if (dialog->fontPoints != 0) dialog->style |= DS_SETFONT;
  while (!in.atEnd() && !in.isWord("END")) {
    const Statement* statement = in.peek().quoted ? nullptr : statementNamed(in.peek().text);
    if (statement == nullptr) return false;
    ++in.at;
    ControlTemplate control;
    if (!readControl(&in, *statement, &control)) return false;
    dialog->controls.push_back(control);
  }
  // Running out of tokens also ends the loop, so END is checked for once more.
  return in.ok && in.isWord("END");
}

}  // namespace standin
