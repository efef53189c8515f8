#pragma once
// The program's file kinds and its open and save dialogs: the filter of a
// dialog by extension, the checks around a chosen file (overwrite question,
// write probe, folder and signature), and the folder of the current model.
//
// The dialog itself is a hook that the window library installs; without it
// (batch mode, tests, no application) every dialog counts as cancelled.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qw {

// ---- file kinds ----

// Filter := description + pattern of the first table entry that applies to
// Ext (lower case, without dot), e.g. "Identifier lists (*.clc)|*.clc"; an
// extension of no entry gives " (*.ext)|*.ext"; an empty one leaves Filter
// unchanged. Mode 1 adds the "tgr" entry to the "var" filter.
void FileFilterForExtension(const std::string& Ext, int32_t Mode, std::string& Filter);

// "*.clc" -> "clc": the mask in lower case without its first two characters
std::string DialogExtension(const std::string& ExtMask);

// the "text|masks|text|masks" filter as the dialog's name filters,
// "Identifier lists (*.clc)", masks separated by blanks
std::vector<std::string> DialogNameFilters(const std::string& Filter);

// ---- the dialog ----

struct TFileDialogRequest {
  bool IsOpen = true;      // open (the file must exist) or save (its folder must exist)
  std::string Folder;      // initial folder
  std::string FileName;    // proposed name (may be a full path)
  std::string DefaultExt;  // without dot; may be empty
  std::string Filter;      // "text|masks|..." (see DialogNameFilters)
  std::string Title;       // empty: the dialog's own title
};
// the dialog itself is foundation::Services().FileDialog (foundation/services.h)

// Runs the open (IsOpen) or save dialog in Folder with FileName proposed; the
// filter is Filter or, when empty, that of the extension of ExtMask. Accepted:
// Folder := the chosen folder (no trailing "/"), FileName := the chosen name,
// both with their letter case. Cancelled: FileName := "", Folder unchanged.
// Result: FileName is not empty.
bool FileDialogEx(std::string& Folder, std::string& FileName, const std::string& ExtMask, const std::string& Filter,
                  const std::string& Title, int32_t Mode, bool IsOpen);

// The save dialog; an existing file needs a Yes to message 520 + "?"; a new
// one must be creatable (probed by creating and erasing it, silently).
bool ChooseSaveFile(std::string& Folder, std::string& FileName, const std::string& ExtMask,
                    const std::string& Filter = std::string(), int32_t Mode = 0);

// The open dialog. Unless AllowOtherFolder, a file of another folder than
// Folder is refused with message 522 (Folder restored, FileName cleared). The
// file must open for reading (silently false otherwise) and, with a
// Signature, begin with it byte for byte (message 521 otherwise).
bool ChooseOpenFile(std::string& Folder, std::string& FileName, const std::string& ExtMask,
                    const std::string& Filter = std::string(), int32_t Mode = 0, bool AllowOtherFolder = true,
                    const std::string& Signature = std::string());

// ---- checks ----

enum class TSignatureCheck { Ok, CannotOpen, Mismatch };
// whether Path opens for reading and begins with the bytes of Signature (an
// empty signature only asks for the file to open; a shorter file mismatches)
TSignatureCheck CheckFileSignature(const std::string& Path, const std::string& Signature);

// Folder + "/" + FileName (no doubled "/"; FileName alone for an empty folder)
std::string JoinFolderFile(const std::string& Folder, const std::string& FileName);
// whether two folder texts name the same folder, letter case kept: "\" read
// as "/", "." and ".." steps and trailing "/" do not count
bool SameFolder(const std::string& A, const std::string& B);

// ---- the current model's folder ----

// set by code that works on a model elsewhere than in the objects folder;
// empty: none
extern std::string ObjectFolderOverride;
// Folder := ObjectFolderOverride when set, else ObjectsFolder + "/" + CurrentObjectName
void GetCurrentObjectFolder(std::string& Folder);
std::string GetCurrentObjectFolder();

}  // namespace qw
