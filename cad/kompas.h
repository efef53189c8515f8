#pragma once
// KOMPAS-3D import: the documents of a running KOMPAS, opening and
// converting one. KOMPAS is a Windows automation server that this system
// does not have: every operation says so plainly and changes nothing.
#include <memory>
#include <string>
#include <vector>

namespace qw {

class TQWCADObject;

// false: no running KOMPAS of that identifier (list and too-old flag untouched but the flag false)
bool GetKompasDocuments(std::unique_ptr<std::vector<std::string>>& list, bool& tooOld, const std::string& automationId);
bool OpenKompasDocument(const std::string& fileName, const std::string& automationId);
bool ActivateKompasDocument(const std::string& documentName);
// false after the message that KOMPAS is not available
bool LoadKompasDocument(const std::string& fileName, bool visible, const std::string& automationId);
// false after the message that KOMPAS is not available; the model is not touched
bool ConvertKompasDocument(TQWCADObject& model, bool askForTarget, const std::string& automationId);

}  // namespace qw
