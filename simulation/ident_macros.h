#pragma once
// Identifier macros: a named table of values for a group of identifiers of
// a model (the columns) with several named value sets (the rows), so that a
// group of parameters is switched at once. A run-time subsystem keeps the
// macros of the "macros" file of its model's folder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qw {

class TIdentifier;
class TIdentifierList;
class TQWCustomObject;
class TReadUtil;

class TIdentMacros {
 public:
  // named message 821 + "1", two value sets (message 335 + "1", "2"), no identifiers
  TIdentMacros();

  struct TColumn {
    std::string Name;
    std::vector<std::string> Further;  // further names of its "ident" list, kept as read
  };
  std::string Name;
  std::vector<std::string> ValueNames;
  std::vector<TColumn> Identifiers;
  std::vector<std::vector<double>> Values;  // one row per value set, one entry per identifier

  int32_t ValueSetCount() const { return static_cast<int32_t>(ValueNames.size()); }
  void Assign(const TIdentMacros& Source);
  // the set at Index and its row go; the last set stays
  void DeleteValueSet(int32_t Index);
  // one block up to the next "with" command: its keyword position, command the command
  int32_t Read(TReadUtil& Reader, std::string& Command);
  void Save(std::vector<std::string>& List) const;
  // the columns become NewNames: old values kept, new columns take the
  // model identifier's value, else 0
  void ReInitIdents(const std::vector<std::string>& NewNames, TIdentifierList* ModelIdentifiers);
  // identifiers the model lacks are removed after the user agrees; true when the macro changed
  bool Verify(TQWCustomObject& Model);
};

using TIdentMacrosList = std::vector<std::unique_ptr<TIdentMacros>>;

// List is cleared, then filled from the file (a missing file leaves it
// empty); a block that does not read is reported and ends the file
void ReadIdentMacrosFile(const std::string& Path, TIdentMacrosList& List);
// false (reported) when the file could not be written
bool SaveIdentMacrosFile(const std::string& Path, const TIdentMacrosList& List);
// the subsystem's macros from its file: ReadSubsystemIdentMacros, sim_subsystem_base.h

// one line of a value set applied to a model: an identifier of a macro's
// name, its full name and the set's value
struct TIdentMacroLine {
  TIdentifier* Ident = nullptr;
  std::string FullName;
  double Value = 0.0;
  std::string Text;  // full name " := " value
};
// the lines of value set Column for every identifier of the macro's names in Model
std::vector<TIdentMacroLine> IdentMacroLines(TQWCustomObject& Model, const TIdentMacros& Macro, int32_t Column);

}  // namespace qw
