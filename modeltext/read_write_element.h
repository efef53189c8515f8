#pragma once
// Base of every object that reads itself from, and writes itself to, the
// block text syntax: the generic reading loop, the file and string entry
// points and the save protocol.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modeltext/read_util.h"

namespace qw {

class TReadWriteElement;

// blocks of a text nest at most this deep (counted over the files that a
// text reads through its subsystems); a deeper block ends the reading
constexpr int32_t kMaxBlockNesting = 256;

// reader codes of a reading that the reader itself refuses
constexpr int32_t kReadCodeNestedTooDeep = 15;  // a block deeper than kMaxBlockNesting
constexpr int32_t kReadCodeFileCycle = 16;      // a file read again while it is being read

// the reader refuses to go on (reader code, the text it stands at): the
// code is kept, the rest of the text stays unread and the read is partial
void RefuseReading(TReadUtil& reader, int32_t code, const std::string& text);

// reports a statement that was not read (reader code, text) through
// modeltext::Services().ReadError; a failing reporter does not stop the read
void ReportReadError(int32_t code, const std::string& text);

// A statement's text as a message quotes it: its first line, cut to a line's
// worth, with the file and line of the reading under way on this thread.
std::string ReadErrorQuote(const std::string& text);
// the reading under way on this thread is of a file, which ReadErrorQuote names
bool ReadingNamesItsFile();

// makes a new object of a class for a block, with its owner
using TReadWriteElementFactory = std::function<std::unique_ptr<TReadWriteElement>(TReadWriteElement* owner)>;

// the factory of class T (T's constructor takes the owner)
template <class T>
TReadWriteElementFactory ClassOf() {
  return [](TReadWriteElement* owner) -> std::unique_ptr<TReadWriteElement> { return std::make_unique<T>(owner); };
}

// One block keyword of a class: either a class, of which a child is made to
// read the block, or a section code (1..300) that the class handles itself.
struct TClassListEntry {
  std::string Keyword;              // lower case
  TReadWriteElementFactory Factory;  // set for a class
  int32_t SectionCode = 0;          // 1..300 for a section
  bool IsClass() const { return static_cast<bool>(Factory); }
};

// The block keywords a class owns, in list order; positions are 1-based.
// Copies share their entries until one of them changes (every change goes
// through the calls below, which give the changed list entries of its own).
class TClassList {
 public:
  TClassList() = default;
  TClassList(const TClassList& other);
  TClassList(TClassList&& other) noexcept : fEntries(other.fEntries) { other.fEntries = nullptr; }
  TClassList& operator=(const TClassList& other);
  TClassList& operator=(TClassList&& other) noexcept;
  ~TClassList() { Clear(); }

  void AddClass(const std::string& keyword, TReadWriteElementFactory factory);
  void AddSection(const std::string& keyword, int32_t code);  // code in 1..300
  // a derived class that reads the block itself drops the inherited entry
  void Remove(const std::string& keyword);
  int32_t Count() const { return fEntries ? static_cast<int32_t>(fEntries->Entries.size()) : 0; }
  const TClassListEntry& operator[](int32_t position) const;  // 1-based
  // the entries in list order
  const TClassListEntry* begin() const { return fEntries ? fEntries->Entries.data() : nullptr; }
  const TClassListEntry* end() const { return fEntries ? fEntries->Entries.data() + fEntries->Entries.size() : nullptr; }
  void Clear();
  // the two lists share their entries (one is an unchanged copy of the other)
  bool SharesEntries(const TClassList& other) const { return fEntries == other.fEntries; }

 private:
  // the entries to change: shared ones are copied first
  std::vector<TClassListEntry>& OwnEntries();
  // the entries with the number of lists that share them (one pointer per
  // list: every element holds a list)
  struct TShared {
    std::atomic<int32_t> Refs{1};
    std::vector<TClassListEntry> Entries;
  };
  TShared* fEntries = nullptr;
};

class TReadWriteElement {
 protected:
  // The fields that most objects leave empty, in a record made on their
  // first change: the file fields, and in a derived class that keeps rare
  // fields of its own, those too (its record derives from this one, and
  // NewSideRecord makes it).
  struct TSideRecord {
    virtual ~TSideRecord() = default;
    std::string DataPath, DataExt, DataFile;
  };
  virtual std::unique_ptr<TSideRecord> NewSideRecord() const { return std::make_unique<TSideRecord>(); }
  // the record, made on the first call
  TSideRecord& SideRecord();
  TSideRecord* SideRecordIfMade() const { return fSide.get(); }
  // a record of the derived class takes the place of one made before it
  // could be (during the construction of the base), with its file fields
  void RenewSideRecord();

 private:
  std::unique_ptr<TSideRecord> fSide;

 public:
  // Create(owner)
  explicit TReadWriteElement(TReadWriteElement* owner = nullptr);
  virtual ~TReadWriteElement() = default;
  TReadWriteElement(const TReadWriteElement&) = delete;
  TReadWriteElement& operator=(const TReadWriteElement&) = delete;

  TReadWriteElement* OwnerPointer = nullptr;  // the object that created this one while reading
  TClassList ClassList;                       // block keywords this class owns
  bool IgnoreUnknownParameters = false;

  // the file fields, empty unless set (only objects read from or saved to a
  // file have them, so they live in a record made on the first change):
  // the path last given to ReadFromFile or SaveToFile (empty after a failed read)
  const std::string& GetDataPath() const { return fSide ? fSide->DataPath : EmptyText(); }
  // sets the path without the effects that SetDataPath has in a derived class
  void StoreDataPath(const std::string& path);
  // extension of the object's file when a folder is given (no point)
  const std::string& GetDataExt() const { return fSide ? fSide->DataExt : EmptyText(); }
  void SetDataExt(const std::string& ext);
  // name of that file without extension; empty: the path is the file
  const std::string& GetDataFile() const { return fSide ? fSide->DataFile : EmptyText(); }
  void SetDataFile(const std::string& name);

  virtual void SetDataPath(const std::string& path);
  // Called with each child made for a block, before it reads. Returns the
  // object that reads the block, or null to refuse the child. The owner may
  // leave the child in `child` (it is then freed after its block), move it
  // out into a list of its own (adopt it) and return it, or return another
  // object (a replacement in `child` or one it owns). The base keeps the child.
  virtual TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child);
  // called after the child has read its block
  virtual void AfterClassVariableRead(TReadWriteElement* child) {}
  // called just before SaveToFile overwrites a file; false stops the save
  // (the object has said why) and leaves the file as it is
  virtual bool BeforeRewrite(const std::string& fileName) { return true; }
  virtual void EventBeforeRead() {}
  virtual void EventAfterRead() {}
  // the generic reading loop; the position of the block opener that ended
  // it in ClassList, 0 after a statement error, -1 for a block not owned
  virtual int32_t ReadClassParameters(TReadUtil& reader, std::string& command);
  // takes one statement; true when the key is known
  virtual bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
    return false;
  }
  // The same for a statement taken where it lies in the text, without texts
  // of its own (name in lower case without blanks, value trimmed): a class
  // takes here only statements that its ReadParameter takes alike, and
  // leaves the others to it (false). The texts live for the call only.
  virtual bool ReadParameterInPlace(std::string_view name, std::string_view value, int32_t& errorCode) {
    return false;
  }
  // appends the object's text lines
  virtual void Save(std::vector<std::string>& lines) {}
  virtual bool ReadFromFile(const std::string& path);
  virtual void OnStartRead(TReadUtil& reader) {}
  virtual bool SaveToFile(const std::string& path);
  // reads text in place: it must not change while it is read
  virtual bool ReadFromString(const std::string& text);
  // lets a class make the child for a block itself; null: the entry's factory makes it
  virtual std::unique_ptr<TReadWriteElement> UpperClassCase(const TClassListEntry& childClass) { return nullptr; }

  // the next command, classified: 0 a statement, the 1-based ClassList
  // position of a block opener this class owns, -1 for any other opener
  int32_t GetCurrentCommand(TReadUtil& reader, std::string& command);
  // the object's text, each line ended by CR LF
  std::string SaveAsString();

  // the file that holds the object for a path (the path, or the file
  // GetDataFile().GetDataExt() in the folder path)
  std::string DataFileName(const std::string& path) const;

 protected:
  // the text that a field without a record reads as
  static const std::string& EmptyText();
  // the end of every reading: its result; an early stop that left text
  // unread makes it partial, and what was not read is reported
  bool FinishRead(TReadUtil& reader);
};

}  // namespace qw
