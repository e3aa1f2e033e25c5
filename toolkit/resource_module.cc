/*
 * Turns module texts into window and report specs. Texts sit in a registry shared by the whole
 * process, under names that ignore ASCII case; a load looks up the text, parses the entire module
 * again and moves out the one entry asked for. Parsing is recursive descent with one token of
 * lookahead: the lexer cuts the text into words, strings and braces, and the parser fills the
 * specs while reading. The first error ends the parse, its message goes back through the error
 * string, and the caller's output is written only on success.
 */
#include "toolkit/resource_module.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "toolkit/control_types.h"

namespace qv::tk {
namespace {

// The text is empty for braces and for the end. Quoted strings and bare words stay distinct kinds,
// so a quoted "window" is not taken for the keyword.
struct Token {
  enum Kind { kWord, kString, kOpen, kClose, kEnd } kind = kEnd;
  std::string text;
  int line = 0;
};

// Reads the text through a view without copying it, so the characters must outlive the lexer.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Returns false only for a broken string, with the message already in error. The end of the text
  // is an ordinary token, and asking again gives it again.
  bool next(Token* t, std::string* error) {
    skipSpaceAndComments();
    // Set after blanks and comments are skipped, so the number is that of the line where the token
    // itself begins.
    t->line = line_;
    t->text.clear();
    if (pos_ >= text_.size()) {
      t->kind = Token::kEnd;
      return true;
    }
    char c = text_[pos_];
    if (c == '{' || c == '}') {
      t->kind = c == '{' ? Token::kOpen : Token::kClose;
      ++pos_;
      return true;
    }
    if (c == '"') {
      t->kind = Token::kString;
      ++pos_;
      while (pos_ < text_.size() && text_[pos_] != '"') {
        char ch = text_[pos_++];
        if (ch == '\n') {
          *error = "line " + std::to_string(line_) + ": string runs past the end of the line";
          return false;
        }
        if (ch == '\\' && pos_ < text_.size()) ch = text_[pos_++];
        t->text += ch;
      }
      if (pos_ >= text_.size()) {
        *error = "line " + std::to_string(line_) + ": unterminated string";
        return false;
      }
      ++pos_;
      return true;
    }
    t->kind = Token::kWord;
    // The characters that end a word have all been dealt with above, so a word has at least one
    // character. No blank is needed before a brace: "4{" gives the word 4 and then an opening
    // brace.
    while (pos_ < text_.size()) {
      char ch = text_[pos_];
      if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '{' || ch == '}' ||
          ch == '"' || ch == '#')
        break;
      t->text += ch;
      ++pos_;
    }
    return true;
  }

 private:
  // A comment is skipped up to its newline but not past it, which leaves the newline for the loop
  // to count in line_.
  void skipSpaceAndComments() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

struct KindName {
  const char* name;
  ControlType type;
};
// control() takes type 0 to mean that no name matched, so an entry here must not map to 0.
constexpr KindName kKinds[] = {
    {"string", kTypeString}, {"text", kTypeText},         {"image", kTypeImage},
    {"region", kTypeRegion}, {"box", kTypeBox},           {"line", kTypeLine},
    {"entry", kTypeEntry},   {"button", kTypeButton},     {"prompt", kTypePrompt},
    {"option", kTypeOption}, {"check", kTypeCheck},       {"group", kTypeGroup},
    {"list", kTypeList},     {"combo", kTypeCombo},       {"spin", kTypeSpin},
    {"radio", kTypeRadio},   {"dropcombo", kTypeDropCombo}, {"progress", kTypeProgress},
    {"sheet", kTypeSheet},   {"tab", kTypeTab},           {"menu", kTypeMenu},
    {"item", kTypeMenuItem},
};

struct ActionName {
  const char* name;
  int action;
};
// As with the kinds, an action of 0 reads as unknown in control(), so each action listed needs a
// value other than 0.
constexpr ActionName kActions[] = {
    {"tile", kStdTile},       {"cascade", kStdCascade},       {"arrange", kStdArrange},
    {"helpcontents", kStdHelpContents}, {"helponhelp", kStdHelpOnHelp},
    {"helpsearch", kStdHelpSearch}, {"help", kStdHelp},       {"cut", kStdCut},
    {"copy", kStdCopy},       {"paste", kStdPaste},           {"close", kStdClose},
    {"printsetup", kStdPrintSetup},
};

// Between calls tok_ holds the first token not yet used. The take and expect methods check it,
// store what they need and advance, so callers chain them with || and leave at the first failure.
class Parser {
 public:
  Parser(std::string_view module, std::string_view text) : module_(module), lexer_(text) {}

  // Reads definitions until the end of the text. With a null reports list, reports are still
  // parsed and checked, then dropped, so a syntax error in a report also fails a caller that wants
  // only windows.
  ResourceStatus run(std::vector<WindowSpec>* out, std::vector<ReportSpec>* reports, std::string* error) {
    error_ = error;
    // Loads the first token; everything after this relies on tok_ being filled.
    if (!advance()) return kResourceSyntax;
    while (tok_.kind != Token::kEnd) {
      if (isWord("report")) {
        ReportSpec r;
        r.module = std::string(module_);
        if (!advance() || !takeText(&r.name) || !expect(Token::kOpen)) return kResourceSyntax;
        if (!reportBody(&r)) return kResourceSyntax;
        if (reports) reports->push_back(std::move(r));
        continue;
      }
      if (!isWord("window")) return fail("expected \"window\" or \"report\"");
      WindowSpec w;
      w.module = std::string(module_);
      if (!advance() || !takeText(&w.name) || !expect(Token::kOpen)) return kResourceSyntax;
      if (!windowBody(&w)) return kResourceSyntax;
      out->push_back(std::move(w));
    }
    return kResourceOk;
  }

 private:
  bool advance() { return lexer_.next(&tok_, error_); }
  bool isWord(const char* w) const { return tok_.kind == Token::kWord && tok_.text == w; }

  // Same as failed() but with the status type run() returns; failed() serves the methods that
  // return bool.
  ResourceStatus fail(const std::string& what) {
    note(what);
    return kResourceSyntax;
  }
  bool failed(const std::string& what) {
    note(what);
    return false;
  }
  // The first failure names its line.
  void note(const std::string& what) {
    // Only an empty string is filled, so the string must be cleared before a run; both parseModule
    // functions do that.
    if (error_->empty()) *error_ = "line " + std::to_string(tok_.line) + ": " + what;
  }

  // The messages cover the two braces only; another token kind would need its own wording.
  bool expect(Token::Kind kind) {
    if (tok_.kind != kind) return failed(kind == Token::kOpen ? "expected \"{\"" : "expected \"}\"");
    return advance();
  }

  // Quotes are optional for a text without blanks: caption Main and caption "Main" give the same
  // result. The text is stored before advance(), which overwrites the token.
  bool takeText(std::string* out) {
    if (tok_.kind != Token::kString && tok_.kind != Token::kWord) return failed("expected a text");
    *out = tok_.text;
    return advance();
  }

  bool takeInt(int* out) {
    if (tok_.kind != Token::kWord) return failed("expected a number");
    char* end = nullptr;
    long v = std::strtol(tok_.text.c_str(), &end, 10);
    // The end check refuses a word such as 12px. The range keeps the value within int, and also
    // catches numbers too long for long, since strtol then returns its extreme value.
    if (tok_.text.empty() || *end != '\0' || v < -1000000 || v > 1000000)
      return failed("expected a number, found \"" + tok_.text + "\"");
    *out = static_cast<int>(v);
    return advance();
  }

  // Decides whether optional numbers follow, without consuming anything. It looks only at the
  // form, an optional minus and digits, so 9999999 passes here and is then refused by takeInt.
  bool peekInt() const {
    if (tok_.kind != Token::kWord || tok_.text.empty()) return false;
    size_t i = tok_.text[0] == '-' ? 1 : 0;
    if (i >= tok_.text.size()) return false;
    for (; i < tok_.text.size(); ++i)
      if (tok_.text[i] < '0' || tok_.text[i] > '9') return false;
    return true;
  }

  // Starts just after the opening brace and consumes the closing one. A word that is no window
  // attribute is tried as a control, so attributes and controls may be mixed in any order.
  bool windowBody(WindowSpec* w) {
    while (tok_.kind != Token::kClose) {
      if (tok_.kind == Token::kEnd) return failed("window \"" + w->name + "\" is not closed");
      if (tok_.kind != Token::kWord) return failed("expected an attribute or a control");
      // Copied because advance() replaces the token's text while the word is still needed.
      std::string word = tok_.text;
      if (word == "caption") {
        if (!advance() || !takeText(&w->caption)) return false;
      } else if (word == "size") {
        if (!advance() || !takeInt(&w->box.width) || !takeInt(&w->box.height)) return false;
        w->box.hasSize = true;
      } else if (word == "at") {
        if (!advance() || !takeInt(&w->box.x) || !takeInt(&w->box.y)) return false;
        w->box.hasPosition = true;
      } else if (word == "font") {
        if (!advance() || !takeText(&w->fontName) || !takeInt(&w->fontSize)) return false;
      } else if (word == "help") {
        if (!advance() || !takeText(&w->help)) return false;
      } else if (word == "timer") {
        if (!advance() || !takeInt(&w->timer)) return false;
      } else if (word == "status") {
        if (!advance()) return false;
        // Takes as many widths as there are numbers: "status 100 200 timer 50" stores two and
        // stops at the word timer.
        while (peekInt()) {
          int width = 0;
          if (!takeInt(&width)) return false;
          w->statusWidths.push_back(width);
        }
      } else if (word == "frame" || word == "mdi" || word == "resizable" ||
                 word == "maximized" || word == "iconized" || word == "modal" || word == "tool" ||
                 word == "hidden") {
        // The last branch, modal, needs no test of its own, because the enclosing condition admits
        // just these eight words. A new flag has to be added in both places.
        bool* flag = word == "frame"       ? &w->frame
                     : word == "mdi"       ? &w->mdi
                     : word == "resizable" ? &w->resizable
                     : word == "maximized" ? &w->maximized
                     : word == "iconized"  ? &w->iconized
                     : word == "tool"      ? &w->tool
                     : word == "hidden"    ? &w->hidden
                                           : &w->modal;
        *flag = true;
        if (!advance()) return false;
      } else if (word == "menubar") {
        // The items of a menu bar go into the same flat list as other controls, with parent 0; the
        // bar itself gets no entry.
        if (!advance() || !expect(Token::kOpen) || !controls(w, 0, Token::kClose)) return false;
        continue;  // controls() consumed the closing brace
      } else {
        if (!control(w, 0)) return false;
      }
    }
    return advance();
  }

  // Controls until the closing brace of the block (consumed).
  bool controls(WindowSpec* w, int parent, Token::Kind until) {
    while (tok_.kind != until) {
      if (tok_.kind == Token::kEnd) return failed("block is not closed");
      if (!control(w, parent)) return false;
    }
    return advance();
  }

  // Reads one control with its attributes, then any nested block. Nesting is not kept as a tree:
  // each control goes into the window's flat list and refers to its parent by number.
  bool control(WindowSpec* w, int parent) {
    if (tok_.kind != Token::kWord) return failed("expected a control kind");
    ControlSpec c;
    c.parent = parent;
    // A separator has neither number nor attributes, so it is complete after the one word.
    if (tok_.text == "separator") {
      c.type = kTypeMenuItem;
      c.separator = true;
      c.text = "-";
      w->controls.push_back(c);
      return advance();
    }
    for (const KindName& k : kKinds)
      if (tok_.text == k.name) c.type = k.type;
    if (c.type == 0) return failed("unknown control kind \"" + tok_.text + "\"");
    if (!advance() || !takeInt(&c.number)) return false;
    // Parent 0 marks a control placed directly in the window, so a control numbered 0 could not be
    // told apart as a parent.
    if (c.number == 0) return failed("control number 0 is reserved for the window");
    // The list is flat, so this also finds duplicates in other blocks of the same window.
    for (const ControlSpec& other : w->controls)
      if (other.number == c.number) return failed("control " + std::to_string(c.number) + " declared twice");
    // A word that is no attribute ends the control and is left for the caller. A misspelt
    // attribute is therefore usually reported as an unknown control kind.
    while (tok_.kind == Token::kWord) {
      std::string a = tok_.text;
      bool known = true;
      if (a == "at") {
        if (!advance() || !takeInt(&c.box.x) || !takeInt(&c.box.y)) return false;
        c.box.hasPosition = true;
        // The size is optional: "at 3 3 100 130" sets both flags of the box, "at 3 3" only the
        // position.
        if (peekInt()) {
          if (!takeInt(&c.box.width) || !takeInt(&c.box.height)) return false;
          c.box.hasSize = true;
        }
        continue;
      }
      // picture and format are two words for the same field; if both appear, the later one wins.
      std::string* textAttr = a == "text"      ? &c.text
                              : a == "picture" ? &c.picture
                              : a == "format"  ? &c.picture
                              : a == "msg"     ? &c.message
                              : a == "tip"     ? &c.tip
                              : a == "help"    ? &c.help
                              : a == "use"     ? &c.use
                                               : nullptr;
      if (textAttr) {
        if (!advance() || !takeText(textAttr)) return false;
        continue;
      }
      if (a == "std") {
        if (!advance()) return false;
        for (const ActionName& act : kActions)
          if (tok_.text == act.name) c.stdAction = act.action;
        if (c.stdAction == 0) return failed("unknown standard action \"" + tok_.text + "\"");
        if (!advance()) return false;
        continue;
      }
      if (a == "range") {
        if (!advance() || !takeInt(&c.rangeLow) || !takeInt(&c.rangeHigh)) return false;
        continue;
      }
      if (a == "drop") {
        if (!advance() || !takeInt(&c.dropRows)) return false;
        continue;
      }
      bool* flag = a == "vscroll"     ? &c.vscroll
                   : a == "disabled"  ? &c.disabled
                   : a == "hidden"    ? &c.hidden
                   : a == "checkitem" ? &c.checkItem
                   : a == "default"   ? &c.isDefault
                   : a == "readonly"  ? &c.readOnly
                   : a == "nolayout"  ? &c.noLayout
                   : a == "trn"       ? &c.transparent
                                      : nullptr;
      if (!flag) {
        known = false;
      } else {
        *flag = true;
        if (!advance()) return false;
      }
      if (!known) break;  // the next control's kind
    }
    // Added before its children are read, so a parent comes ahead of its children in the list.
    w->controls.push_back(c);
    if (tok_.kind == Token::kOpen) {
      if (!advance()) return false;
      return controls(w, c.number, Token::kClose);
    }
    return true;
  }

  // Position with an optional size; callers that need a size test hasSize afterwards. Zero is
  // accepted, as a horizontal line has height 0, and positions may be negative.
  bool takeBox(Box* box) {
    if (!takeInt(&box->x) || !takeInt(&box->y)) return false;
    box->hasPosition = true;
    if (peekInt()) {
      if (!takeInt(&box->width) || !takeInt(&box->height)) return false;
      if (box->width < 0 || box->height < 0) return failed("a size cannot be negative");
      box->hasSize = true;
    }
    return true;
  }

  // Stricter than windowBody: a word that is neither an attribute nor a band kind is an error at
  // once. A repeated attribute overwrites the earlier value.
  bool reportBody(ReportSpec* r) {
    while (tok_.kind != Token::kClose) {
      if (tok_.kind == Token::kEnd) return failed("report \"" + r->name + "\" is not closed");
      if (tok_.kind != Token::kWord) return failed("expected a report attribute or a band");
      std::string word = tok_.text;
      if (word == "page") {
        if (!advance() || !takeInt(&r->pageWidth) || !takeInt(&r->pageHeight)) return false;
        if (r->pageWidth <= 0 || r->pageHeight <= 0) return failed("a page needs a size");
      } else if (word == "landscape") {
        r->landscape = true;
        if (!advance()) return false;
      } else if (word == "font") {
        if (!advance() || !takeText(&r->fontName) || !takeInt(&r->fontSize)) return false;
      } else if (word == "area") {
        if (!advance() || !takeBox(&r->area)) return false;
        if (!r->area.hasSize) return failed("the detail area needs a size");
      } else if (word == "header" || word == "detail" || word == "footer") {
        ReportBand band;
        band.kind = word == "header" ? kBandHeader : word == "footer" ? kBandFooter : kBandDetail;
        if (!advance() || !takeInt(&band.number)) return false;
        if (band.number <= 0) return failed("band numbers begin at 1");
        // Bands and items share one set of numbers across the whole report, so an item cannot
        // reuse the number of a band either.
        if (!uniqueInReport(*r, band.number)) return false;
        // Either form is accepted for any kind of band: "at" gives position and size, "size" only
        // the size. An "at" with just two numbers fails the size check below.
        if (isWord("at")) {
          if (!advance() || !takeBox(&band.box)) return false;
        } else if (isWord("size")) {
          if (!advance() || !takeInt(&band.box.width) || !takeInt(&band.box.height)) return false;
          band.box.hasSize = true;
        }
        if (!band.box.hasSize) return failed("band " + std::to_string(band.number) + " needs a size");
        if (!expect(Token::kOpen)) return false;
        // The band joins the report before its items are read, so that uniqueInReport sees its
        // number and those of the items already in it. From here on the entry in the list is
        // filled, not the local copy.
        r->bands.push_back(band);
        while (tok_.kind != Token::kClose) {
          if (tok_.kind == Token::kEnd) return failed("band is not closed");
          ReportItem item;
          if (!reportItem(*r, &item)) return false;
          r->bands.back().items.push_back(std::move(item));
        }
        if (!advance()) return false;
      } else {
        return failed("unknown report attribute \"" + word + "\"");
      }
    }
    return advance();
  }

  // Must be called before the new number is stored in the report, or the number would be found as
  // its own duplicate. It records the error itself.
  bool uniqueInReport(const ReportSpec& r, int number) {
    for (const ReportBand& b : r.bands) {
      if (b.number == number) return failed("control " + std::to_string(number) + " declared twice");
      for (const ReportItem& i : b.items)
        if (i.number == number) return failed("control " + std::to_string(number) + " declared twice");
    }
    return true;
  }

  bool reportItem(const ReportSpec& r, ReportItem* item) {
    if (tok_.kind != Token::kWord) return failed("expected an item kind");
    // A reference into the current token, so it is valid as the kind only until the advance()
    // below.
    const std::string& kind = tok_.text;
    item->type = kind == "string" ? kTypeString
                 : kind == "box"  ? kTypeBox
                 : kind == "line" ? kTypeLine
                 : kind == "image" ? kTypeImage
                                   : 0;
    if (!item->type) return failed("unknown report item \"" + kind + "\"");
    if (!advance() || !takeInt(&item->number)) return false;
    if (item->number <= 0) return failed("item numbers begin at 1");
    if (!uniqueInReport(r, item->number)) return false;
    // Ends at the first word that is no item attribute. The next call for the band then takes that
    // word as a kind, and reports it as an unknown report item if it is not one.
    while (tok_.kind == Token::kWord) {
      std::string a = tok_.text;
      if (a == "at") {
        if (!advance() || !takeBox(&item->box)) return false;
      } else if (a == "text" || a == "picture" || a == "use") {
        std::string* out = a == "text" ? &item->text : a == "picture" ? &item->picture : &item->use;
        if (!advance() || !takeText(out)) return false;
      } else if (a == "font") {
        if (!advance() || !takeText(&item->fontName) || !takeInt(&item->fontSize)) return false;
      } else if (a == "left" || a == "center" || a == "right") {
        item->align = a == "left" ? kAlignLeft : a == "center" ? kAlignCenter : kAlignRight;
        if (!advance()) return false;
      } else if (a == "bold" || a == "pagenumber") {
        (a == "bold" ? item->bold : item->pageNumber) = true;
        if (!advance()) return false;
      } else {
        break;  // the next item's kind
      }
    }
    return true;
  }

  std::string_view module_;
  Lexer lexer_;
  Token tok_;
  // Belongs to the caller of run(), which sets it before the first token is read.
  std::string* error_ = nullptr;
};

// Changes only the letters A to Z, so "P1$REPORT" becomes "p1$report". Other bytes stay as they
// are, and names with accented UTF-8 letters must match exactly in those.
std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The map owns the folded names but only views the texts, so a registered text must stay in memory
// as long as it can be loaded. The mutex guards the map.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::string_view> texts;
};

// Created on first use and never destroyed, so it can be used during static initialization and at
// exit.
Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

// The toolkit's own structures: the tool window a tool box runs in (buttons are made at
// run time; the timer refreshes them).
constexpr const char* kToolkitModuleText = R"(
window "P10$W" {
  caption "" size 20 14 tool timer 50
}
)";

// The caller must hold the mutex. An entry already present is kept, so a program's own module
// under this name is not overwritten by a later call.
void registerBuiltIns(Registry& r) {
  if (r.texts.count(folded(kToolboxModule)) == 0) r.texts[folded(kToolboxModule)] = kToolkitModuleText;
}

}  // namespace

ResourceStatus parseModule(std::string_view module, std::string_view text, std::vector<WindowSpec>* out,
                std::string* error) {
  std::string scratch;
  // The parser writes through the pointer without testing it, so a null from the caller is
  // replaced by a local string.
  if (!error) error = &scratch;
  error->clear();
  std::vector<WindowSpec> parsed;
  // The null list makes the parser check reports and then drop them.
  const ResourceStatus status = Parser(module, text).run(&parsed, nullptr, error);
  if (status == kResourceOk) *out = std::move(parsed);
  return status;
}

ResourceStatus parseModule(std::string_view module, std::string_view text, std::vector<WindowSpec>* windows,
                std::vector<ReportSpec>* reports, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  error->clear();
  std::vector<WindowSpec> parsed;
  std::vector<ReportSpec> parsedReports;
  const ResourceStatus status = Parser(module, text).run(&parsed, &parsedReports, error);
  // Both lists are replaced together, not appended to; on a syntax error neither is touched.
  if (status == kResourceOk) {
    *windows = std::move(parsed);
    *reports = std::move(parsedReports);
  }
  return status;
}

// Stores the text without parsing it, so syntax errors show up only at a load. Registering the
// same name again, in any case of letters, replaces the text.
void registerModule(std::string_view module, std::string_view text) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  registerBuiltIns(r);
  r.texts[folded(module)] = text;
}

namespace {
bool moduleText(std::string_view module, std::string_view* text, std::string* error) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Done here as well as in registerModule, since a lookup may come before any registration.
  registerBuiltIns(r);
  auto it = r.texts.find(folded(module));
  if (it == r.texts.end()) {
    if (error) *error = "no module \"" + std::string(module) + "\"";
    return false;
  }
  *text = it->second;
  return true;
}
}  // namespace

// The whole module has to parse, so an error in another window or in a report fails this load too.
// If two windows have the same folded name, the first is returned.
ResourceStatus loadStructure(std::string_view module, std::string_view window, WindowSpec* out,
                  std::string* error) {
  std::string_view text;
  // The lock is held only during the lookup; parsing then runs on the view without it.
  if (!moduleText(module, &text, error)) return kResourceNoModule;
  std::vector<WindowSpec> all;
  const ResourceStatus status = parseModule(module, text, &all, error);
  if (status != kResourceOk) return status;
  std::string want = folded(window);
  for (WindowSpec& w : all) {
    if (folded(w.name) == want) {
      *out = std::move(w);
      return kResourceOk;
    }
  }
  if (error) *error = "module \"" + std::string(module) + "\" has no window \"" + std::string(window) + "\"";
  return kResourceNoWindow;
}

ResourceStatus loadReport(std::string_view module, std::string_view report, ReportSpec* out, std::string* error) {
  std::string_view text;
  if (!moduleText(module, &text, error)) return kResourceNoModule;
  std::vector<WindowSpec> windows;
  std::vector<ReportSpec> reports;
  const ResourceStatus status = parseModule(module, text, &windows, &reports, error);
  if (status != kResourceOk) return status;
  std::string want = folded(report);
  for (ReportSpec& r : reports) {
    if (folded(r.name) == want) {
      *out = std::move(r);
      return kResourceOk;
    }
  }
  if (error) *error = "module \"" + std::string(module) + "\" has no report \"" + std::string(report) + "\"";
  // A missing report gives the same status as a missing window; only the message tells them apart.
  return kResourceNoWindow;
}

}  // namespace qv::tk
