#include "cad/kompas.h"

#include "foundation/messages.h"

namespace qw {

namespace {
void NotAvailable() { AppMessageDlg(GetResText(926), mtInformation, mbOK); }
}  // namespace

bool GetKompasDocuments(std::unique_ptr<std::vector<std::string>>&, bool& tooOld, const std::string&) {
  // no running KOMPAS to attach to: the caller offers a file instead
  tooOld = false;
  return false;
}

bool OpenKompasDocument(const std::string&, const std::string&) {
  NotAvailable();
  return false;
}

bool ActivateKompasDocument(const std::string&) { return false; }

bool LoadKompasDocument(const std::string&, bool, const std::string&) {
  NotAvailable();
  return false;
}

bool ConvertKompasDocument(TQWCADObject&, bool, const std::string&) {
  NotAvailable();
  return false;
}

}  // namespace qw
