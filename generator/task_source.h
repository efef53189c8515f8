#pragma once
// The task source of a model: the program units that the task library is
// compiled from, written in the generation's language (Pascal or C) into the
// language folder of the task folder. The types unit declares the record of
// one subsystem instance; the memory and parameter unit allocates the
// instances and moves the identifiers' values; the element unit computes the
// auxiliary symbols branch by branch; AllCalc and EqCalc run the step; the
// variable procedures hand out body, joint and force results; the user unit
// is the one the user completes (kept across generations); the constraint
// unit gives the cut joints' relative motion; the project file lists the
// exports. The support units the generated units include are written beside
// them.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

class TQWMBSObject;
class TQWCustomObject;
class TQWPolyglot;

// ---- shared values of one writing pass ----
// the task folder of the generation (ends with "/")
extern std::string TaskFolder;
// the model identifier the generated names are formed from (without blanks)
extern std::string TaskId;
// the protocol of the generation (null: none kept)
extern std::vector<std::string>* GenerationProtocol;
// the auxiliary symbols of the derivation
extern int32_t GeneratedSymbolCount;
// the optional procedures of the user unit ("Get1stOrderODE", "Get2ndOrderODE"
// and, while a rail-vehicle model is written, "TribologicalElementCondition")
extern std::vector<std::string> OptionalUserProcs;
// the names a numerically generated model exports of its user unit
extern std::vector<std::string> NumericUserExports;
// branches of DoElement: their count and the kinematics and forces branches
extern int32_t ElementCaseCount, KinematicsCaseNumber, ForcesCaseNumber;
// the last auxiliary symbols of the kinematic and of the force products
// (set by the derivation's driver; 100000000 when a stage added none)
extern int32_t KinematicsProductsEnd, ForceProductsEnd;
// the generation's constraint equations (linear equations: the rows that
// depend on the coordinates)
extern int32_t ConstraintRowCount;

// ---- the constraint equations (after the kinematics, before the forces) ----
// nonlinear equations: the constraint unit "Ct" + Id with ConstrCalc;
// linear equations: counts the constraint rows
void WriteConstraintEquations(TQWMBSObject& model);
// one constraint function: counted when it depends on a coordinate
void CountConstraintRow(const struct Reihe* g);

// ---- the whole task source ----
// every unit of the model's task source, in the order the units depend on
// each other, with the support units; the language folder is made when missing
void WriteTaskSource(TQWMBSObject& model);
// the element unit of the task folder rewritten without the assignments of
// temporaries that no source of the folder reads (directly or through others);
// the last step of WriteTaskSource
void PruneElementUnit();
// the support units the generated units include ("CtvSt", "CtvDll",
// "DGetVars") into the language folder of the task folder
void WriteSupportUnits(const std::string& taskFolder, int32_t language);
// a linker version script that exports exactly the names of a module-definition
// file (".def"), for building the C library on Linux; false when the file
// cannot be read or written
bool WriteVersionScript(const std::string& defPath, const std::string& scriptPath);

// ---- generated files ----
// text written as the file path of folder: path lies inside folder with no
// symbolic link on its way, and the file is made afresh and put in place
// whole (a link or a read-only file in its place is refused); throws
// EQWError saying which file and why (message 456)
void WriteFileInFolder(const std::string& folder, const std::string& path, const std::string& text);
// the same inside the task folder of the generation (without one, inside
// the file's own folder)
void WriteTaskFile(const std::string& path, const std::string& text);

// ---- the identifier statements (the walk of the model's identifiers) ----
void WriteIdentifierFields(TQWCustomObject& model);
void WriteNumericParameters(TQWCustomObject& model, int32_t& k);
void WriteParameterValues(TQWCustomObject& model, int32_t& k);
void WriteExpressionParameters(TQWCustomObject& model, int32_t& k);
void WriteConstantSymbols();

// ---- the user unit ----
void WriteUserUnit(TQWMBSObject& model);
// the existing user file completed with the optional procedures it lacks
void UpdateUserFile(TQWMBSObject& model);
// copies the text file source to dest; false on an error (source untouched)
bool CopyTextFile(const std::string& source, const std::string& dest);

}  // namespace qw
