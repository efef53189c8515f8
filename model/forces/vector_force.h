#pragma once
// The vector force element: a force and a torque vector between two bodies,
// their six components given as expressions of the time or as the columns
// of a table file in the model's folder, expressed in the frame of a
// reference body.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/two_body_element.h"

namespace qw {

struct TResultVariableGroup;

class TAFrc : public TBiLinkElement {
 public:
  const char* ComponentFileExt() const override { return "afc"; }
  explicit TAFrc(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  std::string fForceFileName;  // a name inside the model's folder
  TBody* FBodyRef = nullptr;   // components are given in this body's frame
  int32_t BodyRefHandle = 0;
  int32_t ForceDataType = 0;   // 0 expressions, 1 the file
  std::array<std::string, 6> Force;  // fx, fy, fz, tx, ty, tz as functions of t
  std::array<bool, 6> ForceInFile{};  // fx, fy, fz, mx, my, mz present in the file
  int32_t ForceInFileCount = 0;      // numbers on the file's first data line

  TBody* GetBodyRef() const { return FBodyRef; }
  void SetBodyRef(TBody* body);
  const std::string& GetForceFileName() const { return fForceFileName; }
  // Stores the name (also when the file is missing) and counts the numbers
  // of the file's first data line. A name that could leave the model's
  // folder (absolute, "..") or break the model text is refused with a
  // message: false, and nothing changes but the count. An empty name keeps
  // the stored one.
  bool SetForceFileName(const std::string& name);
  // the number of components the file holds
  int32_t ForceCount() const;
  // the file in the current model's folder; empty for a refused name
  std::string ForceFilePath() const;
  // the columns of the file (time first, then the present components);
  // lines without exactly ForceInFileCount numbers are skipped and reported
  bool TFileDataArray(std::vector<std::vector<double>>& table);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  using TBasicElement::ResultVariableList;
  void ResultVariableList(std::vector<TResultVariableGroup>& groups);
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  void AddDragHints(std::vector<std::string>& hints) override;
  int32_t DragEvent(const TPoint3& point, const TDropObject& target, const std::string& text, int32_t extra) override;
  bool AcceptElement(const TDropObject& target, std::string& text) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
  void SendInfo(const std::string& text);
};

// a relative file name that stays inside its folder and fits a statement:
// not absolute, no ".." part, no quote, ";" or line break
bool IsFolderLocalFileName(const std::string& name);

}  // namespace qw
