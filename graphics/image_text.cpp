// The reader of the compact image description.
#include "graphics/image_text.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/kind_text.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/read_util.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

// blanks removed, A-Z to a-z
std::string Normalised(const std::string& s) {
  // Only the space character is dropped; tabs and line ends stay. "GO Shift1" becomes "goshift1",
  // the form in which names and keywords are compared.
  std::string r;
  for (char c : s)
    if (c != ' ') r += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return r;
}

// One row of the keyword table. Keyword compares a normalised statement with the whole word, so a
// new word must be lower-case and without blanks.
struct TKindWord {
  const char* word;
  int32_t kind;
};
// the kinds the description can make (spring3d, link and plate it cannot)
const TKindWord kKindWords[] = {{"polygon", ge::POLYGON},     {"ellipse", ge::ELLIPSE},
                                {"bar", ge::BAR},             {"spring", ge::SPRING},
                                {"ellipsoid", ge::ELLIPSOID}, {"cylinder", ge::CYLINDER},
                                {"parametrical", ge::PARAMETRICAL}, {"profiled", ge::PROFILED},
                                {"zparametrical", ge::ZPARAMETRICAL}, {"go", ge::GO},
                                {"asc", ge::ASC}};

// Reads one description: Read loops over the statements that NextStatement cuts from the lines,
// and hands each to Keyword or Property. The state between statements is the current object, the
// current element and its kind, so the order of statements decides where a property goes.
class TImageTextReader {
 public:
  TImageTextReader(TQWCustomObject* model, TReadUtil& reader, TImageTextError& error)
      : fModel(model), fReader(reader), fError(error) {}
  std::vector<std::unique_ptr<TGraphicObject>> Read();

 private:
  TQWCustomObject* fModel;
  TReadUtil& fReader;
  TImageTextError& fError;
  int32_t fLine = 0;  // the next line to take
  // The part of the last line taken that is not yet cut into statements; one line may hold
  // several.
  std::string fBuffer;
  bool fEnd = false;
  // Owns the new objects until Read returns them; fObject and fElement only point into it.
  std::vector<std::unique_ptr<TGraphicObject>> fObjects;
  TGraphicObject* fObject = nullptr;
  // Null until the first element of the current object; each "object" sets it back to null.
  TGraphicElement* fElement = nullptr;
  int32_t fKind = ge::NONE;  // none after "empty"
  // Turns already used, 0 to 3; the next one goes into slot turns + 1.
  int32_t fObjectTurns = 0, fElementTurns = 0;

  bool TakeLine(std::string& line);
  bool NextStatement(std::string& statement, bool& block);
  void Keyword(const std::string& word);
  void Property(const std::string& name, const std::string& value, bool block);
  void ObjectProperty(const std::string& name, const std::string& value);
  void Rotation(TSymbolicPosition& position, int32_t& turns, const std::string& axis, const std::string& value,
                int32_t digits);
  bool Triple(const std::string& value, CoorStr& target);
  // The first code stays while the text is replaced by the latest failure. Nothing is thrown: the
  // caller returns and the loop in Read stops before the next statement.
  void Fail(int32_t code, const std::string& text) {
    if (fError.code == 0) fError.code = code;
    fError.text = text.substr(0, 255);
  }
};

// the line at the reading position, consumed; false at the end of the text
bool TImageTextReader::TakeLine(std::string& line) {
  if (fLine < 0 || size_t(fLine) >= fReader.Lines.size()) return false;
  // Copied before ClearLine, which consumes the line in the reader.
  line = fReader.Lines[size_t(fLine)];
  fReader.Lines.ClearLine(size_t(fLine));
  fReader.index = fLine;
  ++fLine;
  ++fError.lines;
  return true;
}

// one statement; block: it opens a vertex or face block
bool TImageTextReader::NextStatement(std::string& statement, bool& block) {
  statement.clear();
  block = false;
  for (;;) {
    // This also runs in the middle of a statement, so a statement may go on over several lines
    // until its ";". Blank lines and lines that begin with "$" are skipped here, but not inside a
    // brace group.
    while (fBuffer.empty()) {
      std::string line;
      if (!TakeLine(line)) {
        // the end of the text ends the description
        fBuffer = "END;";
        break;
      }
      const std::string t = Trim(line);
      if (t.empty() || t[0] == '$') continue;
      fBuffer = line;
    }
    const char c = fBuffer.front();
    fBuffer.erase(0, 1);
    if (c == ';') break;
    if (c == '{') {
      // The text gathered before the brace tells a block from a group, so "Vertices = {" is a
      // block. The lower-case copy serves only this test.
      const std::string lower = LowerCase(statement);
      if (lower.find("vertices") != std::string::npos || lower.find("faces") != std::string::npos) {
        // the records begin on the next line
        fBuffer.clear();
        block = true;
        break;
      }
      // a group: the text up to the closing brace, ";" included
      const size_t close = fBuffer.find('}');
      if (close != std::string::npos) {
        // The braces go and their content joins the statement: "x={1;2};" gives "x=1;2", as the
        // inner ";" never reaches the test that ends a statement.
        statement += fBuffer.substr(0, close);
        fBuffer.erase(0, close + 1);
        continue;
      }
      statement += fBuffer;
      fBuffer.clear();
      std::string line;
      bool closed = false;
      // The group goes on over further lines, joined by line ends. What follows the closing brace
      // returns to the buffer and is cut as usual; without a closing brace the group takes the
      // rest of the text.
      while (!closed && TakeLine(line)) {
        statement += "\r\n";
        const size_t at = line.find('}');
        if (at == std::string::npos) {
          statement += line;
          continue;
        }
        statement += line.substr(0, at);
        fBuffer = line.substr(at + 1);
        closed = true;
      }
      statement += " ";
      continue;
    }
    statement += c;
  }
  statement = Trim(statement);
  return true;
}

// Each comma counts, also one inside a function call: "a,b,c" passes, while "f(a,b),0,0" has three
// commas and fails with code 4. A refused value leaves the target as it was.
bool TImageTextReader::Triple(const std::string& value, CoorStr& target) {
  const std::string v = Normalised(value);
  if (std::count(v.begin(), v.end(), ',') != 2) {
    Fail(4, value);
    return false;
  }
  int32_t err = 0;
  getext::VectorExpressions(v, fModel, target.s, err);
  return true;
}

// Stores one turn in the next free slot, so turns keep the order of the text. With one turn
// already read, axis "z" and value 30 set turns to 2, Axes(2) to 3 and Angles(2) to the text of
// 30. The counter belongs to the caller, since objects and elements count their turns separately.
void TImageTextReader::Rotation(TSymbolicPosition& position, int32_t& turns, const std::string& axis,
                                const std::string& value, int32_t digits) {
  const size_t at = std::string("xyz").find(axis);
  if (axis.empty() || at == std::string::npos) return;  // not an axis: ignored
  if (turns >= 3) return;                                 // three turns at most
  ++turns;
  int32_t err = 0;
  const double angle = StrToFloatValue(Trim(value), err);
  if (err != 0) Fail(3, value);
  position.Axes(turns) = int32_t(at) + 1;
  position.Angles(turns) = FloatToStrGeneral(angle, digits);
}

// Any word that contains "object" starts a new object; the other keywords must match as a whole.
void TImageTextReader::Keyword(const std::string& word) {
  if (word.find("object") != std::string::npos) {
    auto go = std::make_unique<TGraphicObject>(fModel);
    // no rotation until one is read, as in the block form
    for (int32_t i = 1; i <= 3; ++i) {
      go->sPosition->Axes(i) = 0;
      go->sPosition->Angles(i) = "0";
    }
    // The model's list does not change during the reading, so the position is its count plus the
    // objects made so far. With two images in the model, the first new object gets index 2 and the
    // name "3".
    const int32_t base = fModel ? fModel->GOList.Count() : 0;
    go->IndexInList = base + int32_t(fObjects.size());
    go->SetName(std::to_string(go->IndexInList + 1));
    fObject = go.get();
    // Without this reset, element properties given before the new object's first element would go
    // to the previous object's element; now they fail with code 7.
    fElement = nullptr;
    fObjectTurns = 0;
    fObjects.push_back(std::move(go));
    return;
  }
  if (word == "end") {
    fEnd = true;
    return;
  }
  if (word == "empty") {
    // The element itself stays current, so common properties still reach it after "empty".
    fKind = ge::NONE;
    return;
  }
  for (const TKindWord& k : kKindWords) {
    if (word != k.word) continue;
    if (!fObject) {
      // an element needs an object to belong to
      Fail(8, word);
      return;
    }
    auto e = std::make_unique<TGraphicElement>(fModel);
    e->SetGrElementType(k.kind);
    for (int32_t i = 1; i <= 3; ++i) {
      e->ElementPosition->Axes(i) = 0;
      e->ElementPosition->Angles(i) = "0";
    }
    e->FGrObjectOwner = fObject;
    // Taken before the move below, after which the object's list owns the element. The name uses
    // the count after the addition, so the first element is "GE1".
    fElement = e.get();
    fObject->GEList.Add(std::move(e));
    fElement->SetName("GE" + std::to_string(fObject->GEList.Count()));
    fKind = k.kind;
    fElementTurns = 0;
    return;
  }
  Fail(8, word);
}

// Property calls this only with a current object. The long form "gorotation" is tested first
// because it also begins with "gorot"; "gorotationx" and "gorotx" both leave "x" as the axis, but
// the short form also clears goNewPosType.
void TImageTextReader::ObjectProperty(const std::string& name, const std::string& value) {
  if (name == "goshift1") {
    Triple(value, fObject->sPosition->ro1);
  } else if (name == "goshift2") {
    Triple(value, fObject->sPosition->ro2);
  } else if (name.starts_with("gorotation")) {
    Rotation(*fObject->sPosition, fObjectTurns, name.substr(10), value, 10);
  } else {
    fObject->goNewPosType = false;
    Rotation(*fObject->sPosition, fObjectTurns, name.substr(5), value, 10);
  }
}

// Sorts a property by name: first those of the object, then the common ones of an element, last
// those of the element's kind. The order matters, as the later steps rely on a current element
// that the earlier ones do not need.
void TImageTextReader::Property(const std::string& name, const std::string& value, bool block) {
  if (name == "goshift1" || name == "goshift2" || name.starts_with("gorot")) {
    if (!fObject) {
      Fail(7, name);
      return;
    }
    ObjectProperty(name, value);
    return;
  }
  if (name == "name") {
    // A name before the first object is ignored without an error.
    if (!fObject) return;
    std::string v = Trim(value);
    // One pair of enclosing quotes is removed; the size test keeps a single quote character from
    // counting as both.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    fObject->SetName(v);
    return;
  }
  // the properties every element has
  static const char* const kCommon[] = {"visibleside", "width", "wired", "shift", "shift2", "shiftx", "shifty",
                                        "shiftz", "solidtype", "density", "surfacewidth", "wiresection"};
  const bool common = name.starts_with("color") || name.starts_with("material") || name.starts_with("rot") ||
                      std::any_of(std::begin(kCommon), std::end(kCommon), [&](const char* k) { return name == k; });
  // after "empty" the properties of a kind are ignored
  if (!common && fKind == ge::NONE) return;
  if (!fElement) {
    // element properties need an element
    Fail(7, name);
    return;
  }
  const std::string v = Trim(value);
  if (name.starts_with("rot")) {
    // The long form comes first here too, because "rotation" begins with "rot"; the short form
    // clears NewPosType.
    if (name.starts_with("rotation")) {
      Rotation(*fElement->ElementPosition, fElementTurns, name.substr(8), value, 8);
    } else {
      fElement->NewPosType = false;
      Rotation(*fElement->ElementPosition, fElementTurns, name.substr(3), value, 8);
    }
    return;
  }
  if ((name == "shift" || name == "shift2")) {
    Triple(value, name == "shift" ? fElement->ElementPosition->ro1 : fElement->ElementPosition->ro2);
    return;
  }
  int32_t err = 0;
  if (common) {
    fElement->ReadParameter(name, v, err);
    if (err != 0) Fail(err == getext::kBadEnum ? 1 : 12, value);
    return;
  }
  if (fElement->GetGrElementType() != fKind) return;
  if (block) {
    // the block's records begin at the next line (a blank one is passed,
    // text up to a "{" is dropped)
    if (size_t(fLine) < fReader.Lines.size()) {
      const std::string_view first = fReader.Lines[size_t(fLine)];
      if (Trim(first).empty()) {
        ++fLine;
      } else if (const size_t b = first.find('{'); b != std::string_view::npos) {
        fReader.Lines.CutFront(size_t(fLine), b + 1);
      }
    }
    fReader.index = fLine;
    // The element reads the list lines itself through this pointer, which is lent for this one
    // call and starts from the index set above.
    fElement->lReadPtr = &fReader;
    const bool known = fElement->ReadParameter(name, "", err);
    fElement->lReadPtr = nullptr;
    // the list lines up to the closing one are consumed
    fError.lines += std::max(fReader.index + 1 - fLine, 0);
    fLine = fReader.index + 1;
    if (!known) Fail(7, name);
    else if (err != 0) Fail(1, name);
    return;
  }
  // These two get the value untrimmed, with the blanks and line ends at its edges.
  const std::string valueForKind = name == "profplot" || name == "axisplot" ? value : v;
  const bool known = fElement->ReadParameter(name, valueForKind, err);
  if (!known) {
    Fail(7, name);
    return;
  }
  if (err == getext::kBadEnum || err == getext::kBadIndex) Fail(1, value);
  else if (err == getext::kBadXyzKey || err == getext::kBadPolyKey || err == getext::kBadCount) Fail(err, value);
  else if (err != 0) Fail(12, value);
}

// Runs until "end", an error or an exception. At the end of the text NextStatement supplies an
// "END;" of its own, so the loop stops there as well.
std::vector<std::unique_ptr<TGraphicObject>> TImageTextReader::Read() {
  fError = TImageTextError{};
  fLine = fReader.index + 1;
  std::string statement;
  bool block = false;
  try {
    while (!fEnd && fError.code == 0 && NextStatement(statement, block)) {
      // Without "=" a statement is a keyword, unless it opened a block. "box = 1,2,3" splits into
      // the name "box" and the value " 1,2,3"; only the first "=" separates.
      const size_t eq = statement.find('=');
      if (eq == std::string::npos && !block) {
        Keyword(Normalised(statement));
        continue;
      }
      const std::string name = Normalised(statement.substr(0, std::min(eq, statement.size())));
      if (name.empty()) {
        Fail(2, statement);
        break;
      }
      fError.text = name.substr(0, 255);
      Property(name, eq == std::string::npos ? std::string() : statement.substr(eq + 1), block);
    }
  } catch (const std::exception& ex) {
    // a value the element's own reading refuses
    Fail(3, ex.what());
  }
  // fLine is the next line to take, so the last one used is the line before it.
  fReader.index = std::max(fLine - 1, 0);
  // All or nothing: one error drops the objects already read too.
  if (fError.code != 0) fObjects.clear();
  return std::move(fObjects);
}

}  // namespace

std::vector<std::unique_ptr<TGraphicObject>> ReadGraphicObjectsText(TQWCustomObject* model, TReadUtil& reader,
                                                                    TImageTextError& error) {
  return TImageTextReader(model, reader, error).Read();
}

std::string ImageTextErrorMessage(const std::string& where, const TImageTextError& error) {
  return FormatResText(140052, {where, std::to_string(error.code), std::to_string(error.lines), error.text});
}

}  // namespace qw
