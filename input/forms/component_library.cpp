/*
 * Reads, resolves and writes libraries of components, kept as a set of lists of components.
 * ReadComponentLibraries reads each file into a set of its own, drops the components whose file is
 * not found, and moves the remaining lists into one result. A component resolves its stored path
 * against the program's folders on demand, and its button image is a bitmap beside that file,
 * named after the component. Saving writes the statements as text lines and also updates the image
 * file, so it touches the disk and changes the component's stored path and remembered name.
 */
#include "input/forms/component_library.h"

#include <QString>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/statement_values.h"
#include "platform/files.h"

namespace qw {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kMsgComponentNotFound = 1597;  // component %s: its file %s is not found
constexpr int32_t kMsgLibraryUnreadable = 1596;  // library file %s cannot be read

// a text between double quotes keeps none of its own
std::string Quoted(const std::string& text) {
  std::string r = text;
  std::replace(r.begin(), r.end(), '"', '\'');
  return "\"" + r + "\"";
}

// "\" of old files is a folder separator here
std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  // The error-code overload makes a path that cannot be examined count as no file instead of
  // throwing.
  return !path.empty() && fs::is_regular_file(path, ec);
}

// Relative below Folder, each part found without regard to letter case; a
// part that climbs out of the folder finds nothing
std::string FindBelow(const std::string& Folder, const std::string& Relative) {
  if (Folder.empty()) return {};
  std::string path = Folder;
  bool any = false;
  for (const auto& part : fs::path(Relative)) {
    const std::string p = part.string();
    // Root and dot parts are skipped, so "/gears/./a.txt" is looked up as "gears", then "a.txt"
    // below the folder.
    if (p.empty() || p == "/" || p == ".") continue;
    if (p == "..") return {};
    const std::string entry = platform::FindFileNoCase(path, p);
    if (entry.empty()) return {};
    // The name as found on disk is appended, not the one asked for, so the result also opens on a
    // case-sensitive file system.
    path += "/" + entry;
    any = true;
  }
  // A path without a usable part would leave the folder itself, and a match that is a folder is no
  // component file; both give an empty result.
  return any && IsFile(path) ? path : std::string();
}

// Text starts with Prefix, the Latin letters compared without regard to case
bool StartsWithText(const std::string& Text, const std::string& Prefix) {
  return Text.size() >= Prefix.size() && SameText(Text.substr(0, Prefix.size()), Prefix);
}


}  // namespace

std::string ComponentsFolder() { return ProgramFolder.empty() ? std::string() : ProgramFolder + "/components"; }
std::string ComponentsQWVCFolder() { return ProgramFolder.empty() ? std::string() : ComponentsFolder() + "/QWVC"; }

// ---------------------------------------------------------------- component

TQWComponent::TQWComponent(TReadWriteElement* owner) : TBasicElement(nullptr, owner) {}

bool TQWComponent::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  const std::string key = LowerCase(Trim(name));
  std::string v;
  if (key == "path") {
    UnquoteValue(value, v);
    ComponentPath = v;
    return true;
  }
  if (key == "hint") {
    UnquoteValue(value, v);
    ButtonHint = v;
    return true;
  }
  if (key == "autopositioning") {
    // The comparison is case-sensitive: "True" reads as false.
    AutoPositioning = Trim(value) == "true";
    return true;
  }
  if (!TBasicElement::ReadParameter(name, value, errorCode)) return false;
  // Taken after the base class has read the name, so that Save can later tell a renamed component
  // from an unchanged one.
  if (key == "name") OldName = GetName();
  return true;
}

// Needs both the name and the path, since the image's file name is built from them; the list
// therefore calls it only after the whole component has been read.
void TQWComponent::Init() {
  const std::string glyph = GlyphFileName();
  if (IsFile(glyph)) ButtonGlyph.load(QString::fromStdString(glyph));
}

// An existing absolute path wins, then the folders are searched in the order listed, and the
// working folder comes last. A file present in several places is thus taken from the first. Empty
// means not found.
std::string TQWComponent::GetFullPath() const {
  const std::string path = Slashed(Trim(ComponentPath));
  if (path.empty()) return {};
  if (IsFile(path) && fs::path(path).is_absolute()) return path;
  for (const std::string& folder : {ComponentsQWVCFolder(), ComponentsFolder(),
                                    ProgramFolder.empty() ? std::string() : ProgramFolder + "/bin/components/QWVC"})
    if (std::string found = FindBelow(folder, path); !found.empty()) return found;
  // a relative path of the working folder, as the file chooser gave it
  if (IsFile(path)) return fs::absolute(path).lexically_normal().string();
  return {};
}

std::string TQWComponent::GlyphFileNameOf(const std::string& Name) const {
  const std::string file = GetFullPath();
  const std::string n = Trim(Name);
  // the name is one file name in the component's folder, nothing more
  if (file.empty() || n.empty() || n == "." || n == ".." || n.find_first_of("/\\") != std::string::npos) return {};
  // For a component file "lib/gear.txt" and the name "qwVC1" this gives "lib/qwVC1.bmp".
  return (fs::path(file).parent_path() / (n + ".bmp")).string();
}

std::string TQWComponent::GlyphFileName() const { return GlyphFileNameOf(fName); }

void TQWComponent::Save(std::vector<std::string>& lines) {
  lines.push_back("  with qwcomponent; name=" + Quoted(GetName()) + ";");
  TBasicElement::Save(lines);
  // below the program's QWVC folder the path is kept relative to it
  const std::string prefix = ComponentsQWVCFolder() + "/";
  const std::string path = Slashed(ComponentPath);
  // With the program in "/app", "/app/components/QWVC/gears/a.txt" becomes "gears/a.txt", which
  // GetFullPath finds again in the first folder it searches. The member itself is changed, not
  // just the text written.
  if (!ProgramFolder.empty() && StartsWithText(path, prefix)) ComponentPath = path.substr(prefix.size());
  lines.push_back("    path=" + Quoted(ComponentPath) + ";");
  lines.push_back("    hint=" + Quoted(ButtonHint) + ";");
  if (AutoPositioning) lines.push_back("    autopositioning=true;");
  // the glyph beside the component file; a failure there is no failure of the library
  try {
    std::error_code ec;
    if (GlyphModified && IsComplete()) {
      if (const std::string g = GlyphFileName(); !g.empty() && !ButtonGlyph.isNull())
        (void)ButtonGlyph.save(QString::fromStdString(g), "BMP");
    } else if (!OldName.empty() && !SameText(Trim(GetName()), Trim(OldName))) {
      // A change of letter case or outer blanks alone is no rename, so the image file then keeps
      // its name.
      const std::string old = GlyphFileNameOf(OldName), now = GlyphFileName();
      if (IsFile(old) && !now.empty()) {
        // The image is written again from memory under the new name, not moved on disk.
        fs::remove(old, ec);
        if (!ButtonGlyph.isNull()) (void)ButtonGlyph.save(QString::fromStdString(now), "BMP");
      }
    }
  } catch (...) {
  }
  // The next Save compares with the name just written, so one rename is handled once.
  OldName = GetName();
}

// ---------------------------------------------------------------- library

TQWComponentList::TQWComponentList(TReadWriteElement* owner) : TBasicElement(nullptr, owner) {
  // Registers the type made for a "qwcomponent" statement, the same word that TQWComponent::Save
  // writes.
  ClassList.AddClass("qwcomponent", ClassOf<TQWComponent>());
}

TReadWriteElement* TQWComponentList::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  auto* c = dynamic_cast<TQWComponent*>(child.get());
  if (!c) return nullptr;
  // Ownership passes to the list only after the cast succeeded; a child of another type stays with
  // the caller, and null is returned.
  child.release();
  ComponentList.Add(std::unique_ptr<TQWComponent>(c));
  return c;
}

void TQWComponentList::AfterClassVariableRead(TReadWriteElement* child) {
  if (auto* c = dynamic_cast<TQWComponent*>(child)) c->Init();
}

void TQWComponentList::Save(std::vector<std::string>& lines) {
  lines.push_back("with clist; name=" + Quoted(GetName()) + ";");
  TBasicElement::Save(lines);
  for (int32_t i = 0; i < ComponentList.Count(); ++i) ComponentList[i]->Save(lines);
}

void TQWComponentList::RemoveIncomplete() {
  // Runs backwards because a deletion shifts the items after it.
  for (int32_t i = ComponentList.Count() - 1; i >= 0; --i)
    if (!ComponentList[i]->IsComplete()) ComponentList.Delete(i);
}

std::string TQWComponentList::NewComponentName() const {
  // Takes the lowest free number: with qwVC1 and qwVC3 in use the result is qwVC2.
  for (int32_t n = 1;; ++n) {
    const std::string name = "qwVC" + std::to_string(n);
    bool used = false;
    for (int32_t i = 0; i < ComponentList.Count() && !used; ++i) used = SameText(ComponentList[i]->GetName(), name);
    if (!used) return name;
  }
}

// ---------------------------------------------------------------- set

TComponents::TComponents(TReadWriteElement* owner) : TBasicElement(nullptr, owner) {
  ClassList.AddClass("clist", ClassOf<TQWComponentList>());
}

TReadWriteElement* TComponents::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  auto* l = dynamic_cast<TQWComponentList*>(child.get());
  if (!l) return nullptr;
  child.release();
  Lists.Add(std::unique_ptr<TQWComponentList>(l));
  return l;
}

void TComponents::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  for (int32_t i = 0; i < Lists.Count(); ++i) Lists[i]->Save(lines);
}

void TComponents::Append(std::unique_ptr<TComponents>& Other) {
  // Appending the set to itself would never empty it, so the loop below would not end.
  if (!Other || Other.get() == this) return;
  while (Other->Lists.Count() > 0) Lists.Add(Other->Lists.Extract(Other->Lists[0]));
  // The caller's pointer is null afterwards; its lists now belong to this set.
  Other.reset();
}

void TComponents::RemoveIncomplete() {
  for (int32_t i = Lists.Count() - 1; i >= 0; --i) {
    Lists[i]->RemoveIncomplete();
    // Checked after the list has dropped its own components, so a list emptied just now goes too.
    if (Lists[i]->ComponentList.Count() == 0) Lists.Delete(i);
  }
}

std::unique_ptr<TComponents> ReadComponentLibraries(const std::vector<std::string>& Files) {
  auto set = std::make_unique<TComponents>();
  for (const std::string& file : Files) {
    auto part = std::make_unique<TComponents>();
    if (!IsFile(Slashed(file)) || !part->ReadFromFile(Slashed(file))) {
      // a file that cannot be read whole gives none of its libraries
      AppMessageDlg(FormatOneString(GetResText(kMsgLibraryUnreadable), file), mtWarning, mbOK);
      continue;
    }
    // the components whose file is not found stay out, each said once
    for (int32_t i = 0; i < part->Lists.Count(); ++i)
      for (int32_t j = 0; j < part->Lists[i]->ComponentList.Count(); ++j) {
        TQWComponent* c = part->Lists[i]->ComponentList[j];
        if (c->IsComplete()) continue;
        AppMessageDlg(FormatTwoStrings(GetResText(kMsgComponentNotFound), c->GetName(), c->ComponentPath), mtWarning, mbOK);
      }
    // Comes after the messages, which need the name and path of the components it deletes.
    part->RemoveIncomplete();
    set->Append(part);
  }
  return set;
}

}  // namespace qw
