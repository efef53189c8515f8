#pragma once
// Component libraries: a component is a ready-made piece of model (a model
// text file) that the palette of the model window drops into a model; the
// components are grouped into named libraries, stored in library files
// "*.qwc" in the block text syntax. A set of libraries is one library file
// or one palette set.
#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "model/basic_element.h"

namespace qw {

// one component: its file, the image and hint of its palette button
class TQWComponent : public TBasicElement {
 public:
  explicit TQWComponent(TReadWriteElement* owner = nullptr);

  std::string ComponentPath;  // the component's model text file, absolute or below the components folder
  QImage ButtonGlyph;
  std::string ButtonHint;
  bool AutoPositioning = false;
  std::string OldName;         // the name when read or last saved (its glyph file's name)
  bool GlyphModified = false;  // a new glyph was chosen
  bool NameModified = false;   // the name was edited

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  // after reading: the glyph from its file
  void Init();
  // the component's file: the path itself, else below the program's
  // components folders; empty when no such file exists
  std::string GetFullPath() const;
  bool IsComplete() const { return !GetFullPath().empty(); }
  // the glyph's file beside the component file; empty when the file is not
  // found or the name cannot name a file there
  std::string GlyphFileName() const;
  // the glyph's file of another name beside the component file
  std::string GlyphFileNameOf(const std::string& Name) const;
};

// one library: its name (the element name) and its components
class TQWComponentList : public TBasicElement {
 public:
  explicit TQWComponentList(TReadWriteElement* owner = nullptr);

  TOOList<TQWComponent> ComponentList;

  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  void AfterClassVariableRead(TReadWriteElement* child) override;
  void Save(std::vector<std::string>& lines) override;
  // frees, from the last to the first, every component whose file is not found
  void RemoveIncomplete();
  // the smallest "qwVC" + number that no component of the list is named
  std::string NewComponentName() const;
};

// a set of libraries: one library file, or one palette set
class TComponents : public TBasicElement {
 public:
  explicit TComponents(TReadWriteElement* owner = nullptr);

  TOOList<TQWComponentList> Lists;

  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  void Save(std::vector<std::string>& lines) override;
  // moves every library of Other, in order, to the end of this set; Other is freed
  void Append(std::unique_ptr<TComponents>& Other);
  // from the last library to the first: its incomplete components go, then
  // the library when it became empty
  void RemoveIncomplete();
};

// the folder of the program's components, and the one below it that
// component paths are stored relative to
std::string ComponentsFolder();
std::string ComponentsQWVCFolder();

// reads the library files of a list into one set, in list order: the
// components whose file is not found are left out (each named through the
// message sink), and so are libraries left empty and files that cannot be
// read (said too)
std::unique_ptr<TComponents> ReadComponentLibraries(const std::vector<std::string>& Files);

}  // namespace qw
