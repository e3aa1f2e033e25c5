// Reading the declaration text form back into a TableDeclaration.
#include <cctype>
#include <limits>
#include <map>
#include <unordered_map>

#include "runtime/values/type_codes.h"
#include "store/field_text.h"
#include "tools/qvn/qvn_declaration.h"

namespace qv::qvn {
namespace {

// The counters of a declaration: a field's level and a key's component count are bytes, the
// file's key and memo counts too, and the field count (the record's entry included) is 16 bits.
constexpr size_t kMaxLevel = std::numeric_limits<decltype(store::FieldDeclaration::level)>::max();
// One entry is held back for the record that finish inserts: 65534 fields and the record make
// 65535.
constexpr size_t kMaxFields = std::numeric_limits<decltype(store::FileDeclaration::fieldCount)>::max() - 1;
constexpr size_t kMaxKeys = std::numeric_limits<decltype(store::FileDeclaration::keyCount)>::max();
constexpr size_t kMaxMemos = std::numeric_limits<decltype(store::FileDeclaration::memoCount)>::max();
constexpr size_t kMaxComponents = std::numeric_limits<decltype(store::KeyDeclaration::componentCount)>::max();

std::string upper(std::string_view s) {
  std::string out(s);
  // The cast matters because toupper is undefined for negative values other than EOF, which a
  // plain char above 127 can be.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Splits at commas outside parentheses and quotes.
bool splitItems(std::string_view text, std::vector<std::string>* items) {
  int depth = 0;
  bool quoted = false;
  std::string item;
  for (char c : text) {
    // A doubled quote flips the flag twice and so leaves the state as it was; commas and
    // parentheses inside quoted text are passed over.
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == '(') ++depth;
    if (!quoted && c == ')' && --depth < 0) return false;
    if (!quoted && depth == 0 && c == ',') {
      items->push_back(trim(item));
      item.clear();
      continue;
    }
    item.push_back(c);
  }
  if (quoted || depth != 0) return false;
  // The last item is stored even when it is empty, so success yields at least one item. Callers
  // rely on this when they read items[0] or args[0] without a size test.
  items->push_back(trim(item));
  return true;
}

// "WORD(args)" -> word "WORD", args "args", hasArgs; a bare word has none.
struct Item {
  std::string word;
  std::string args;
  bool hasArgs = false;
};

// Takes the text between the first "(" and the final ")" as the arguments, so nested parentheses
// stay in them. "dim(2,3)" gives the word DIM and args "2,3"; text after the closing parenthesis
// or an empty word is refused. Only the word is upper-cased, since arguments may hold quoted
// names.
bool parseItem(const std::string& text, Item* out) {
  const size_t open = text.find('(');
  if (open == std::string::npos) {
    out->word = upper(trim(text));
    return !out->word.empty();
  }
  if (text.back() != ')') return false;
  out->word = upper(trim(text.substr(0, open)));
  out->args = text.substr(open + 1, text.size() - open - 2);
  out->hasArgs = true;
  return !out->word.empty();
}

// A quoted text 'x' ('' for a quote inside).
bool quotedText(std::string_view text, std::string* out) {
  std::string t = trim(text);
  if (t.size() < 2 || t.front() != '\'' || t.back() != '\'') return false;
  out->clear();
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    // The test on i + 2 keeps the closing quote from being taken as the second half of a pair.
    // 'it''s' becomes it's.
    if (t[i] == '\'' && i + 2 < t.size() && t[i + 1] == '\'') ++i;
    out->push_back(t[i]);
  }
  return true;
}

bool number(std::string_view text, uint32_t* out) {
  std::string t = trim(text);
  // Nine digits give at most 999999999, which fits in 32 bits, so the sum below cannot overflow.
  // Signs are refused, and the output is left alone on failure.
  if (t.empty() || t.size() > 9) return false;
  uint32_t n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + uint32_t(c - '0');
  }
  *out = n;
  return true;
}

// Looks the word up by asking for the name of each code from 1 to 63. The comparison is exact,
// which works for input in any case because parseItem has already upper-cased the word.
int typeCodeOf(const std::string& word) {
  for (int code = 1; code < 64; ++code) {
    const char* name = qv::typeName(uint8_t(code));
    if (name != nullptr && word == name) return code;
  }
  return -1;
}

// The words a line's content may start with, to split a label the padding
// failed to separate ("VERYLONGLABELSTRING(20)").
bool startsWithKeyword(std::string_view rest) {
  static const char* const kWords[] = {"FILE", "KEY", "INDEX", "MEMO", "BLOB", "GROUP", "BYTE", "SHORT", "USHORT",
                                       "DATE", "TIME", "LONG", "ULONG", "SREAL", "REAL", "DECIMAL", "PDECIMAL",
                                       "STRING", "CSTRING", "PSTRING"};
  for (const char* w : kWords) {
    const std::string_view word(w);
    // The character after the word must end it, so that "LONGLABEL" is not taken for the type
    // LONG.
    if (rest.substr(0, word.size()) == word &&
        (rest.size() == word.size() || rest[word.size()] == '(' || rest[word.size()] == ',')) {
      return true;
    }
  }
  return false;
}

void splitLabel(const std::string& line, std::string* label, std::string* rest) {
  label->clear();
  // A leading blank is what marks a line without a label, such as RECORD or END, so the line must
  // arrive here untrimmed.
  if (line.empty() || line[0] == ' ' || line[0] == '\t') {
    *rest = trim(line);
    return;
  }
  size_t end = line.find_first_of(" \t");
  std::string first = line.substr(0, end);
  // Only a label that fills its padding runs into what follows it.
  const bool glued = first.find_first_of("(,") != std::string::npos || trim(line) == first;
  // Splits at the leftmost keyword and starts at 1 so that the label is not empty. In
  // "VERYLONGLABELSTRING(20)" position 4 fails because LONG runs on into LABEL, and position 13
  // gives "VERYLONGLABEL" and "STRING(20)". Going from the left also makes "AUSHORT" split into
  // "A" and "USHORT", not "AU" and "SHORT". With no match the split at the first blank below
  // applies.
  for (size_t p = 1; glued && p < first.size(); ++p) {
    if (startsWithKeyword(std::string_view(first).substr(p))) {
      *label = first.substr(0, p);
      *rest = trim(line.substr(p));
      return;
    }
  }
  *label = first;
  *rest = end == std::string::npos ? std::string() : trim(line.substr(end));
}

// Reads a declaration line by line as a small state machine: the FILE line, then keys and memos up
// to RECORD, then fields up to the END that closes the record, then the END of the file. Fields
// and memos go straight into the TableDeclaration, while keys wait because they come before the
// fields they name. A parser holds the state of one text, so a new one is needed for each run.
class Parser {
 public:
  bool run(std::string_view text, std::unique_ptr<TableDeclaration>* out, std::string* error) {
    d_ = std::make_unique<TableDeclaration>();
    size_t start = 0;
    // The bound includes text.size() so that a last line without a line break is still read; start
    // then moves past the size and ends the loop. Once the file's END is seen, the text after it
    // is ignored.
    while (start <= text.size() && !done_) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string line(text.substr(start, end - start));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Counted before blank lines are skipped, so that messages give positions in the text as
      // supplied.
      ++lineNumber_;
      start = end + 1;
      if (trim(line).empty()) continue;
      if (!parseLine(line)) {
        *error = "line " + std::to_string(lineNumber_) + ": " + error_;
        return false;
      }
    }
    if (!done_) {
      *error = "the declaration does not end (missing END)";
      return false;
    }
    // Keys can be resolved once the field list is complete, and must be added before finish, which
    // counts them and sets their pointers. The error already carries the key's own line number, so
    // no prefix is added here.
    if (!resolveKeys()) {
      *error = error_;
      return false;
    }
    d_->finish(fileLabel_, recordLength_);
    *out = std::move(d_);
    return true;
  }

 private:
  enum class Part { kFile, kKeysAndMemos, kFields, kEnd };
  struct Group {
    // Stays valid while the group is open, because fields are only appended until finish inserts
    // the record.
    size_t index;     // in the field list
    uint32_t start;   // offset of the group
    uint32_t next;    // where the next member goes
    bool over;        // the group overlays earlier bytes
  };
  // A key as read, with its components still as labels. The line is kept because an unknown label
  // comes to light only after the whole text has been read.
  struct PendingKey {
    store::KeyDeclaration key;
    std::vector<std::pair<std::string, bool>> components;  // label, descending
    int line;
  };

  // Returns false so that callers can store the message and leave in one statement; run puts the
  // line number in front where needed.
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool parseLine(const std::string& line) {
    std::string label, rest;
    splitLabel(line, &label, &rest);
    std::vector<std::string> texts;
    if (!splitItems(rest, &texts)) return fail("unbalanced parentheses or quotes");
    std::vector<Item> items(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      if (!parseItem(texts[i], &items[i])) return fail("cannot read \"" + texts[i] + "\"");
    }
    switch (part_) {
      case Part::kFile:
        return fileLine(label, items);
      case Part::kKeysAndMemos:
        if (label.empty() && items.size() == 1 && items[0].word == "RECORD" && !items[0].hasArgs) {
          part_ = Part::kFields;
          return true;
        }
        return keyOrMemoLine(label, items);
      case Part::kFields:
        return fieldLine(label, items);
      case Part::kEnd:
        if (label.empty() && items.size() == 1 && items[0].word == "END") {
          done_ = true;
          return true;
        }
        return fail("expected the END of the FILE");
    }
    return false;
  }

  bool fileLine(const std::string& label, const std::vector<Item>& items) {
    if (label.empty() || items.empty() || items[0].word != "FILE" || items[0].hasArgs) {
      return fail("expected \"LABEL FILE,DRIVER('QUORVANE')\"");
    }
    fileLabel_ = label;
    bool driver = false;
    for (size_t i = 1; i < items.size(); ++i) {
      const Item& it = items[i];
      if (it.word == "DRIVER" && it.hasArgs) {
        std::vector<std::string> args;
        std::string name;
        // The driver name is compared without regard to case, and only the first argument is
        // examined.
        if (!splitItems(it.args, &args) || !quotedText(args[0], &name) || upper(name) != "QUORVANE") {
          return fail("the driver must be 'QUORVANE'");
        }
        driver = true;
      } else if ((it.word == "OWNER" || it.word == "NAME") && it.hasArgs) {
        // The owner password comes from QVN_OWNER, the name from the command line.
      } else if (it.word == "CREATE" && !it.hasArgs) {
        attributes_ |= store::AttributeCreate;
      } else if (it.word == "ENCRYPT" && !it.hasArgs) {
        attributes_ |= store::AttributeEncrypt;
      } else if (it.word == "RECLAIM" && !it.hasArgs) {
        attributes_ |= store::AttributeReclaim;
      } else if (it.word == "THREAD" && !it.hasArgs) {
        attributes_ |= store::AttributeThread;
      } else if (it.word == "OEM" && !it.hasArgs) {
        attributes_ |= store::AttributeOem;
      } else {
        return fail("unknown FILE attribute " + it.word);
      }
    }
    if (!driver) return fail("the FILE line names no DRIVER");
    d_->file.attributes = attributes_;
    part_ = Part::kKeysAndMemos;
    return true;
  }

  bool keyOrMemoLine(const std::string& label, const std::vector<Item>& items) {
    if (label.empty()) return fail("expected a key, a memo or RECORD");
    const Item& head = items[0];
    if (head.word == "KEY" || head.word == "INDEX") {
      if (!head.hasArgs) return fail(head.word + " needs its components in parentheses");
      // Tested before the key is stored: the 255th passes and the 256th is refused, since finish
      // narrows the count to a byte.
      if (keys_.size() == kMaxKeys) return fail("more than " + std::to_string(kMaxKeys) + " keys");
      PendingKey k;
      k.line = lineNumber_;
      k.key.label = store::declaredText(d_->keep(label));
      if (head.word == "INDEX") k.key.flags |= store::KeyIndex;
      std::vector<std::string> parts;
      if (!splitItems(head.args, &parts)) return fail("cannot read the key's components");
      for (const std::string& p : parts) {
        // Empty parentheses split into one empty part. Skipping it lets "INDEX()" stand as an
        // index without components, while "KEY()" is refused below.
        if (p.empty()) continue;
        const bool descending = p[0] == '-';
        // A component without a sign is ascending, like one with "+".
        const std::string field = trim(p[0] == '-' || p[0] == '+' ? p.substr(1) : p);
        k.components.emplace_back(field, descending);
      }
      if (k.components.empty() && head.word == "KEY") return fail("a KEY needs at least one component");
      if (k.components.size() > kMaxComponents) {
        return fail("more than " + std::to_string(kMaxComponents) + " components in one key");
      }
      for (size_t i = 1; i < items.size(); ++i) {
        const Item& it = items[i];
        std::string name;
        if (it.word == "DUP" && !it.hasArgs) k.key.flags |= store::KeyDup;
        else if (it.word == "OPT" && !it.hasArgs) k.key.flags |= store::KeyOpt;
        else if (it.word == "NOCASE" && !it.hasArgs) k.key.flags |= store::KeyNoCase;
        else if (it.word == "PRIMARY" && !it.hasArgs) k.key.flags |= store::KeyPrimary;
        else if (it.word == "NAME" && it.hasArgs && quotedText(it.args, &name)) k.key.name = store::declaredText(d_->keep(name));
        else return fail("unknown key attribute " + it.word);
      }
      keys_.push_back(std::move(k));
      return true;
    }
    if (head.word == "MEMO" || head.word == "BLOB") {
      // The parser keeps its own count because TableDeclaration offers no way to ask how many
      // memos it holds.
      if (memos_ == kMaxMemos) return fail("more than " + std::to_string(kMaxMemos) + " memos and blobs");
      ++memos_;
      store::MemoDeclaration memo;
      memo.label = store::declaredText(d_->keep(label));
      if (head.word == "MEMO") {
        if (!head.hasArgs || !number(head.args, &memo.size) || memo.size == 0) return fail("MEMO needs its size");
      } else {
        if (head.hasArgs) return fail("BLOB takes no size");
        memo.flags |= store::MemoBlob;
      }
      for (size_t i = 1; i < items.size(); ++i) {
        const Item& it = items[i];
        std::string name;
        if (it.word == "BINARY" && !it.hasArgs) memo.flags |= store::MemoBinary;
        else if (it.word == "NAME" && it.hasArgs && quotedText(it.args, &name)) memo.name = store::declaredText(d_->keep(name));
        else return fail("unknown memo attribute " + it.word);
      }
      d_->addMemo(memo);
      return true;
    }
    return fail("expected KEY, INDEX, MEMO, BLOB or RECORD, not " + head.word);
  }

  // The place where the next field in sequence goes: in the innermost open group, or at the end of
  // the record so far. Outside groups it is recordLength_ itself, so advancing it also lengthens
  // the record. Opening or closing a group changes what it refers to, so it is called afresh for
  // each use and the reference is not kept.
  uint32_t& nextOffset() { return groups_.empty() ? recordLength_ : groups_.back().next; }

  bool fieldLine(const std::string& label, const std::vector<Item>& items) {
    if (label.empty()) {
      if (items.size() != 1 || items[0].word != "END" || items[0].hasArgs) return fail("expected a field or END");
      if (groups_.empty()) {
        part_ = Part::kEnd;
        return true;
      }
      // Copied before the pop, because the group's values are still needed once nextOffset()
      // refers to the enclosing group.
      const Group g = groups_.back();
      groups_.pop_back();
      store::FieldDeclaration& field = d_->field(g.index);
      // A group's size is known only at its END. If it starts at 4 and holds STRING(4) and
      // STRING(2), next is 10 and the size is 6. Overlaid members do not move next and so add
      // nothing.
      field.size = g.next - g.start;
      // At this point the fields listed after the group are exactly its members, those of nested
      // groups included.
      field.groupFieldCount = uint16_t(d_->fields().size() - g.index - 1);
      // A group that overlays earlier bytes takes no new space, so the enclosing level stays where
      // it was.
      if (!g.over) nextOffset() = std::max(nextOffset(), g.next);
      return true;
    }
    const Item& head = items[0];
    const int type = typeCodeOf(head.word);
    if (type < 0) return fail("unknown type " + head.word);
    if (d_->fields().size() == kMaxFields) return fail("more than " + std::to_string(kMaxFields) + " fields");
    // The field's level is the number of open groups plus one, so 254 open groups still give level
    // 255, the largest a byte holds.
    if (groups_.size() + 1 > kMaxLevel) {
      return fail("groups nested more than " + std::to_string(kMaxLevel - 1) + " deep");
    }
    store::FieldDeclaration field;
    field.label = d_->keep(label);
    field.typeCode = uint8_t(type);
    field.level = uint8_t(groups_.size() + 1);
    if (!fieldSize(head, &field)) return false;
    // Stays apart from field.size, which is the width of one element: STRING(10),DIM(2,3) has size
    // 10 and 6 elements, and takes 60 bytes.
    uint32_t elements = 1;
    bool over = false;
    uint32_t overOffset = 0;
    for (size_t i = 1; i < items.size(); ++i) {
      const Item& it = items[i];
      std::string name;
      if (it.word == "DIM" && it.hasArgs) {
        std::vector<std::string> extents;
        if (!splitItems(it.args, &extents) || extents.size() > size_t(store::kMaxDimensions)) return fail("bad DIM");
        field.dimensionCount = uint8_t(extents.size());
        for (size_t e = 0; e < extents.size(); ++e) {
          if (!number(extents[e], &field.extents[e]) || field.extents[e] == 0) return fail("bad DIM");
          elements *= field.extents[e];
          if (elements > 65535) return fail("DIM too large");
        }
      } else if (it.word == "OVER" && it.hasArgs) {
        // The field being read is not in labels_ yet, so OVER cannot name the field itself or a
        // later one.
        const int target = fieldByLabel(trim(it.args));
        if (target < 0) return fail("OVER names no earlier field: " + trim(it.args));
        over = true;
        overOffset = d_->field(size_t(target)).offset;
      } else if (it.word == "NAME" && it.hasArgs && quotedText(it.args, &name)) {
        field.name = d_->keep(name);
      } else {
        return fail("unknown field attribute " + it.word);
      }
    }
    // Tested after the loop because DIM may stand anywhere among the attributes.
    if (type == store::TypeGroup && field.dimensionCount > 0) return fail("a dimensioned GROUP is not supported");
    field.offset = over ? overOffset : nextOffset();
    // The size before addField is the index the new field will get, so this must come first.
    // Labels that differ only in case count as the same.
    if (!labels_.emplace(upper(label), int(d_->fields().size())).second) {
      return fail("the label " + label + " is used twice");
    }
    d_->addField(field);
    if (type == store::TypeGroup) {
      // The group starts empty at its own offset. The enclosing level moves on at the matching
      // END, when the size is known.
      groups_.push_back({d_->fields().size() - 1, field.offset, field.offset, over});
      return true;
    }
    // Worked out in 64 bits, because a long string times its elements can exceed 32 bits. A field
    // at 65000 with 20 elements of 30 bytes would end at 65600, past the limit of 65535. Overlays
    // are held to it as well.
    const uint64_t end = uint64_t(field.offset) + uint64_t(field.size) * elements;
    if (end > 0xFFFF) return fail("the record is too long");
    if (!over) nextOffset() = std::max(nextOffset(), uint32_t(end));
    return true;
  }

  // Sets the width of a single element, and for some types also the places or the picture; DIM is
  // applied later by fieldLine.
  bool fieldSize(const Item& head, store::FieldDeclaration* field) {
    const uint8_t type = field->typeCode;
    switch (type) {
      case store::TypeGroup:
        if (head.hasArgs) return fail("GROUP takes no size");
        field->size = 0;
        return true;
      case store::TypeDecimal:
      case store::TypePDecimal: {
        std::vector<std::string> args;
        uint32_t digits = 0, places = 0;
        if (!head.hasArgs || !splitItems(head.args, &args) || args.size() > 2 || !number(args[0], &digits) ||
            digits == 0 || digits > 31 || (args.size() == 2 && (!number(args[1], &places) || places > digits))) {
          return fail(head.word + " needs (digits[,places]) with at most 31 digits");
        }
        // The division rounds down: 7 digits take 4 bytes, 8 take 5 and 31 take 16.
        field->size = digits / 2 + 1;
        field->places = uint8_t(places);
        return true;
      }
      case store::TypeString:
      case store::TypeCString:
      case store::TypePString: {
        const std::string a = trim(head.args);
        if (!head.hasArgs || a.empty()) return fail(head.word + " needs its length or a picture @sN");
        if (a[0] == '@') {
          uint32_t width = 0;
          // "@s20" gives a length of 20. Other pictures are refused, because no length is worked
          // out from them.
          if (a.size() < 3 || (a[1] != 's' && a[1] != 'S') || !number(a.substr(2), &width) || width == 0) {
            return fail("give the length of " + head.word + " when its picture is not @sN");
          }
          field->size = width;
          field->picture = d_->keep(a);
        } else if (!number(a, &field->size) || field->size == 0) {
          return fail(head.word + " needs its length");
        }
        return true;
      }
      default: {
        const uint32_t size = qv::typeSize(type);
        if (head.hasArgs) return fail(head.word + " takes no size");
        // A size of 0 means that the type has no fixed width to store, so it is refused here.
        if (size == 0) return fail("the type " + head.word + " cannot be stored");
        field->size = size;
        return true;
      }
    }
  }

  // 0-based index among the fields added so far, -1 when none has the label.
  int fieldByLabel(const std::string& label) const {
    const auto it = labels_.find(upper(label));
    return it == labels_.end() ? -1 : it->second;
  }

  bool resolveKeys() {
    for (PendingKey& k : keys_) {
      std::vector<int32_t> components;
      for (const auto& [label, descending] : k.components) {
        const int field = fieldByLabel(label);
        if (field < 0) return fail("line " + std::to_string(k.line) + ": the key names no field " + label);
        // Indexes are shifted by one to match the list after finish, where entry 0 is the record;
        // the second field in descending order becomes -2.
        components.push_back(descending ? -(field + 1) : field + 1);
      }
      d_->addKey(k.key, std::move(components));
    }
    return true;
  }

  std::unique_ptr<TableDeclaration> d_;
  Part part_ = Part::kFile;
  bool done_ = false;
  int lineNumber_ = 0;
  std::string error_;
  std::string fileLabel_;
  uint8_t attributes_ = 0;
  // Doubles as the next free offset while no group is open.
  uint32_t recordLength_ = 0;
  std::vector<Group> groups_;
  std::vector<PendingKey> keys_;
  size_t memos_ = 0;
  std::unordered_map<std::string, int> labels_;  // upper-cased label -> index among the fields
};

}  // namespace

// On failure the caller's declaration is left as it was, since run assigns it only as its last
// step.
bool parseDeclarationText(std::string_view text, std::unique_ptr<TableDeclaration>* out, std::string* error) {
  Parser parser;
  return parser.run(text, out, error);
}

}  // namespace qv::qvn
