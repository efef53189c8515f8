#pragma once
// The import of ADAMS models: the solver data file ("*.adm": parts, markers,
// joints, forces, gravity, units), the view command file ("*.cmd": geometry,
// colours, property files) and the property files of bushings, dampers,
// springs and stops, read into a model of this system and handed over as
// model text. No Qt: the form in cad/forms drives it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"

namespace qw {

class TBody;
class TGraphicElement;
class TBasicElement;
class TQW3dOrientedPoint;
class TQWMBSObject;

namespace adams {

// the unit factors of an import: a value in the file's unit times the factor
// is the value in newton, metre, second, radian, kilogram
struct TUnit {
  double ForceFactor = 1.0;
  double LengthFactor = 1.0;
  double TimeFactor = 1.0;
  double AngleFactor = 0.017453292519943295;
  double MassFactor = 1.0;

  double TranslationalStiffness() const { return ForceFactor / LengthFactor; }
  double RotationalStiffness() const { return ForceFactor * LengthFactor / AngleFactor; }
  double TranslationalDamping() const { return ForceFactor * TimeFactor / LengthFactor; }
  double RotationalDamping() const { return ForceFactor * TimeFactor * LengthFactor / AngleFactor; }
  double Torque() const { return ForceFactor * LengthFactor; }
  double Acceleration() const { return LengthFactor / TimeFactor / TimeFactor; }
  double Inertia() const { return MassFactor * LengthFactor * LengthFactor; }
};

// the gravity constant the model's gravity texts are multiples of
constexpr double kModelGravity = 9.81;
// nesting bounds of the readers: lines joined into one statement, values of a list
constexpr size_t kMaxStatementLines = 100000;
constexpr size_t kMaxStatementLength = size_t{4} << 20;
constexpr size_t kMaxListValues = 100000;
// the arguments of a statement that are read one by one (lists aside)
constexpr size_t kMaxArguments = 2000;

// one argument cut off a statement
struct TArgument {
  std::string Name, Value;
};
// the first argument of Text (name before "=", value after it); Rest what
// follows its comma
TArgument NextArgument(const std::string& text, std::string& rest, bool skipLeadingComma);
// the numbers of a list that starts with First and goes on with the unnamed
// arguments of Text; Rest the text from the next named argument on. With
// Angles: degrees when the first value carries "d", else radians converted to
// degrees. EQWError when a value is no number.
std::vector<double> ReadNumberList(const std::string& text, const std::string& first, bool angles, std::string& rest);
std::vector<std::string> ReadNameList(const std::string& text, const std::string& first, std::string& rest);
// a number times the factor, or "(" + text + ")*" + factor
std::string ScaleValueText(const std::string& text, double factor);
// reads the arguments of a units statement (or block) into Unit; the names
// of units not in the table are appended to Unknown
void ReadUnits(const std::string& text, TUnit& unit, std::vector<std::string>* unknown = nullptr);
// the shortest text that reads back to Value
std::string ExactText(double value);

// The state and the readers of one ADAMS import (the working part of the
// import form): the line lists, the cursors, the model being built.
class TAdamsImport {
 public:
  TAdamsImport();
  ~TAdamsImport();

  std::vector<std::string> ADMFile, CMDFile;
  int32_t ADMIndex = -1, CMDIndex = 0;
  std::unique_ptr<TQWMBSObject> QWObject;
  TUnit GUnit;
  TBody* Ground = nullptr;
  bool ComputedPosition = false;
  std::string ModelName;
  std::vector<std::vector<std::vector<double>>> MatrixArray;
  std::vector<int32_t> MatrixIndexArray;
  bool ConvertVariables = true;
  bool AdditionalLinkRotation = false;
  // the folder of the deck (its command file's): the files the deck names
  // by relative paths are read from there, never from the working folder
  std::string DeckFolder;
  // the shared file folders and whether each is searched
  std::vector<std::pair<std::string, bool>> SharedDirs;
  // the log lines of the import (the form's memo)
  std::vector<std::string> Log;
  // the whole import of a data file (and a command file, which may be
  // empty): the model text, or empty with the reason in Error
  std::string Import(const std::string& admText, const std::string& cmdText, std::string& error);
  // reads the files' lines and runs the passes and the finish; false with
  // the reason in Error when the import ended early
  bool Run(std::string& error);
  // the last run was stopped by the user (through the progress hook): it
  // left no model
  bool Stopped = false;

  // ---- the data file ----
  std::string NextStatement(int32_t& index);
  void ReadDataFile();
  void ReadVariables();
  void ReadForcesAndMotions();

  // ---- the command file ----
  std::string NextCommand(int32_t& index);
  void ReadCommandFile();

  // ---- lookups ----
  TQW3dOrientedPoint* FindMarkerById(int32_t id) const;
  TQW3dOrientedPoint* FindMarkerByName(const std::string& name) const;
  TBasicElement* FindElementById(int32_t kind, int32_t id) const;
  TBasicElement* FindElementByName(int32_t kind, const std::string& name) const;
  std::string FindSharedFile(const std::string& name) const;

  void FinishModel();

 private:
  struct TState;
  std::unique_ptr<TState> fState;
  bool fVariablesRead = false;
  int32_t fConvertDepth = 0;
  // converting converted texts again: their measures are scaled already
  bool fRescan = false;

  void Note(const std::string& text);
  void Skipped(int32_t messageId, const std::string& what);
  void Dispatch(const std::string& statement, int32_t pass);
  void ReadPart(const std::string& s);
  void ReadMarker(const std::string& s);
  void ReadJoint(const std::string& s);
  void ReadAccGrav(const std::string& s);
  void ReadJPrim(const std::string& s);
  void ReadBushing(const std::string& s, bool field);
  void ReadMatrix(const std::string& s);
  void ReadCurve(const std::string& s);
  void ReadPointCurve(const std::string& s);
  void ReadSpringDamper(const std::string& s);
  void SpringDamperTorque(const std::string& s, int32_t id);
  void ReadVariable(const std::string& s, bool diff);
  void ReadSForce(const std::string& s);
  void ReadMotion(const std::string& s);
  std::string ConvertExpression(const std::string& text);
  // the command file's commands
  void GeometryCreate(const std::string& c);
  void ApplyAttributes(const std::string& c);
  void VariableModify(const std::string& c);
  void ReadPropertyFile(const std::string& element, const std::string& path);
  void SetStopDistanceType(const std::string& value);
  bool ReadShellFile(const std::string& name, TGraphicElement& ge);
};

// the property-file blocks: name (lower case) and content
struct TPropertyBlock {
  std::string Name, Content;
};
// the next block of a property file from Index on
bool NextPropertyBlock(const std::vector<std::string>& lines, size_t& index, TPropertyBlock& block);

}  // namespace adams
}  // namespace qw
