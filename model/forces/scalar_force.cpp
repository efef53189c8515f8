// The law holder, the table of kinds and the force list.
#include "model/forces/scalar_force.h"

#include <memory>

#include "foundation/text_utils.h"
#include "model/forces/scalar_force_util.h"
#include "modeltext/statement_values.h"

namespace qw {


namespace {

// section code of "with listend;" in a force list
constexpr int32_t kListEndSection = 68;

// Gives every law class a plain function pointer of type TBFrcClassRef, so the table below can
// hold constructors. The constructor's owner argument keeps its default of null; BindLaw sets the
// basic owner afterwards.
template <class T>
std::unique_ptr<TBasicElement> MakeLaw(TQWCustomObject* model) {
  return std::make_unique<T>(model);
}

// The row position is the ordinal: SetStrForceType casts the index it finds to TScalarForceType,
// and TypeForSave and GetBFrcRefTypeByIndex index by it. A new kind therefore needs its row at the
// same place as its enumerator, and ScalarForceTypeCount raised with it.
struct TScalarKindEntry {
  const char* Keyword;
  TBFrcClassRef Class;
};

// ordinal, keyword and law class of every kind
const TScalarKindEntry kScalarKinds[ScalarForceTypeCount] = {
    {"none", nullptr},
    {"linear", &MakeLaw<TBFrcLinear>},
    {"frict", &MakeLaw<TBFrcFriction>},
    {"efrict", &MakeLaw<TBFrcElastFriction>},
    {"efrict2", &MakeLaw<TBFrcElastFriction2>},
    {"eplast", &MakeLaw<TBElastPlast>},
    {"eplast_nonl", &MakeLaw<TBElastPlastNonL>},
    {"points", &MakeLaw<TBFrcPoints>},
    {"points_s", &MakeLaw<TBFrcPointsSymb>},
    {"expression", &MakeLaw<TBFrcExpression>},
    {"external", &MakeLaw<TBFrcExternal>},
    {"linelist", &MakeLaw<TBFrcLineList>},
    {"hysteresis", &MakeLaw<TBFrcHysteresis>},
    {"fancher", &MakeLaw<TBFrcFancher>},
    {"impact", &MakeLaw<TBFrcImpact>},
    {"retchet", &MakeLaw<TBfrcRetchet>},
    {"library", &MakeLaw<TBFrcLibrary>},
    {"frclist", &MakeLaw<TBFrcList>},
};

}  // namespace

// ---- TScalarForce ----

TScalarForce::TScalarForce(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  AddOwnClassEntries(ClassList, [](TClassList& list) { list.AddClass("frclist", ElementClassOf<TBFrcList>()); });
}

TScalarForce::~TScalarForce() = default;

// Ordinal 17 gives the maker of TBFrcList; 0, 18 and negative values give null, which SetForceType
// takes as "no law object".
TBFrcClassRef TScalarForce::GetBFrcRefTypeByIndex(int32_t ordinal) {
  if (ordinal < 1 || ordinal >= ScalarForceTypeCount) return nullptr;
  return kScalarKinds[ordinal].Class;
}

std::string TScalarForce::TypeForSave(int32_t ordinal) {
  if (ordinal < 1 || ordinal >= ScalarForceTypeCount) return "none";
  return kScalarKinds[ordinal].Keyword;
}

// The first row with the same text wins: "points_s" stands in row 8 and so selects sftPointsS.
void TScalarForce::SetStrForceType(const std::string& keyword) {
  for (int32_t i = 0; i < ScalarForceTypeCount; ++i)
    if (keyword == kScalarKinds[i].Keyword) {
      SetForceType(static_cast<TScalarForceType>(i));
      return;
    }
  // An unknown keyword acts like "none", so a law held until now is freed with its parameters.
  SetForceType(sftNone);
}

// The cast also gives null when there is no law object at all.
TBFrcList* TScalarForce::ForceList() const { return dynamic_cast<TBFrcList*>(Force.get()); }

void TScalarForce::BindLaw() {
  if (!Force) return;
  Force->SetName(GetName());
  Force->SetBasicOwner(GetRootBasicOwner());
}

void TScalarForce::SetForceType(TScalarForceType kind) {
  // Setting the current kind again keeps the law object with its parameters, and pointers to it
  // stay valid. Any other kind replaces the object, so pointers taken from Force or ForceList()
  // before the call must not be used after it.
  if (kind == fForceType) return;
  const TScalarForceType oldKind = fForceType;
  fForceType = kind;
  // a law turned into a force list is kept as the list's first item
  std::unique_ptr<TBasicElement> old = std::move(Force);
  // Only a change to a force list still needs the old law, as the source of the copy below.
  if (kind != sftForceList) old.reset();
  // Force is null after the move above, and it stays null for sftNone because there is no maker.
  if (TBFrcClassRef make = GetBFrcRefTypeByIndex(kind)) Force = make(fElOwner);
  // Coming from sftNone there is no old law, so the new list starts empty.
  if (kind == sftForceList && old) {
    TBFrcList* list = ForceList();
    auto item = std::make_unique<TBFrcSingle>(fElOwner);
    // The plain pointer is needed because the list takes over ownership of the item below, while
    // its law is still to be filled.
    TBFrcSingle* p = item.get();
    p->SetBasicOwner(list);
    list->DataList.Add(std::move(item));
    // The kind comes first: it creates a law of the old class, into which the old parameters can
    // then be copied. For example, linear to frclist gives a list with one item of kind linear.
    // The old kind cannot be a list here, since an unchanged kind has already returned, so this
    // inner call does not build another list.
    p->SingleForce->SetForceType(oldKind);
    if (p->SingleForce->Force) p->SingleForce->Force->ElAssign(old.get(), false);
    p->SetName("sbFrc1");
    old.reset();
  }
  BindLaw();
}

void TScalarForce::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TScalarForce*>(source);
  if (!s) return;
  // Matching the kind first gives both holders laws of the same class, so the next line copies
  // between like objects. If the kinds already agree, the existing law object is kept and
  // overwritten.
  SetForceType(s->fForceType);
  if (Force && s->Force) Force->ElAssign(s->Force.get(), copyHandle);
}

bool TScalarForce::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // Names are offered to the base class first, then tested for "type", then passed to the law. The
  // type statement must therefore precede the law's own parameters; without a law they are
  // reported as not recognized.
  if (TBasicElement::ReadParameter(name, value, errorCode)) return true;
  if (name == "type") {
    SetStrForceType(value);
    return true;
  }
  if (!Force) return false;
  return Force->ReadParameter(name, value, errorCode);
}

void TScalarForce::Save(std::vector<std::string>& lines) {
  // a double quote in the name would end the quoted value early
  lines.push_back("with scalarforce; name=\"" + NameForText(GetName()) + "\"; type=" + TypeForSave(fForceType) +
                  ";");
  // The law's statements follow the type written above, the order ReadParameter depends on to have
  // a law object ready.
  if (Force) Force->Save(lines);
}

void TScalarForce::Scan(const TScanProc& callback, TScanRecord* data) {
  if (Force) Force->Scan(callback, data);
}

void TScalarForce::SetElOwner(TQWCustomObject* model) {
  TBasicElement::SetElOwner(model);
  if (Force) Force->SetElOwner(model);
}

void TScalarForce::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  if (Force) Force->Verify(errors, kindText, tag);
}

int32_t TScalarForce::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return Force ? Force->ReplaceIdent(oldName, newName) : 0;
}

void TScalarForce::RefreshNumeric() {
  if (Force) Force->RefreshNumeric();
}

// The object made for the block is dropped and the existing law is returned for filling, still
// owned by the holder. So "type=frclist" has to be read before "with frclist;".
TReadWriteElement* TScalarForce::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  // the block fills the law object the holder has now (none: reading stops)
  child.reset();
  return Force.get();
}

std::unique_ptr<TBasicElement> TScalarForce::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TScalarForce>(model);
}

// ---- TBFrcSingle ----

TBFrcSingle::TBFrcSingle(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  // The holder must exist before SetName below, because the item's name is kept in it.
  SingleForce = std::make_unique<TScalarForce>(model);
  SingleForce->SetBasicOwner(this);
  // a nested list inside an item is read into the item's own law object
  ClassList.AddClass("frclist", ElementClassOf<TBFrcList>());
  SetName("sbFrc1");
  CanCopy = true;
}

TBFrcSingle::~TBFrcSingle() = default;

std::string TBFrcSingle::GetName() { return SingleForce ? SingleForce->GetName() : fName; }

void TBFrcSingle::SetName(const std::string& name) {
  if (name != GetName()) fName = name;
  if (SingleForce) SingleForce->SetName(name);
}

bool TBFrcSingle::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBasicElement::ReadParameter(name, value, errorCode)) return true;
  if (name == "type") {
    SingleForce->SetStrForceType(value);
    return true;
  }
  // The law sees the name before the item does, so "leveltype" reaches the item only if the law
  // does not accept it.
  if (SingleForce->Force && SingleForce->Force->ReadParameter(name, value, errorCode)) return true;
  if (name == "leveltype") {
    LevelType = StrToIntValue(value, errorCode);
    return true;
  }
  return false;
}

TReadWriteElement* TBFrcSingle::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  return SingleForce->AddClassVariable(child);
}

void TBFrcSingle::Save(std::vector<std::string>& lines) {
  // The item writes no header of its own. The holder's "with scalarforce;" serves as one, and
  // TBFrcList reads that block back as a TBFrcSingle.
  SingleForce->Save(lines);
  // a level other than the default would be lost without its statement
  if (LevelType != 0) lines.push_back("  leveltype=" + IntToStr(LevelType) + ";");
}

void TBFrcSingle::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBFrcSingle*>(source);
  if (!s) return;
  SingleForce->ElAssign(s->SingleForce.get(), copyHandle);
  LevelType = s->LevelType;
}

int32_t TBFrcSingle::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return SingleForce->ReplaceIdent(oldName, newName);
}

void TBFrcSingle::RefreshNumeric() { SingleForce->RefreshNumeric(); }

void TBFrcSingle::Scan(const TScanProc& callback, TScanRecord* data) { SingleForce->Scan(callback, data); }

void TBFrcSingle::SetElOwner(TQWCustomObject* model) {
  TBasicElement::SetElOwner(model);
  if (SingleForce) SingleForce->SetElOwner(model);
}

void TBFrcSingle::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  SingleForce->Verify(errors, kindText, tag);
}

std::unique_ptr<TBasicElement> TBFrcSingle::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcSingle>(model);
}

// ---- TBFrcList ----

TBFrcList::TBFrcList(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  ClassList.AddClass("scalarforce", ElementClassOf<TBFrcSingle>());
  // Both block names create the same item class; saving writes "scalarforce".
  ClassList.AddClass("sbfrc", ElementClassOf<TBFrcSingle>());
  ClassList.AddSection("listend", kListEndSection);
  CanCopy = true;
}

TBFrcList::~TBFrcList() = default;

TReadWriteElement* TBFrcList::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  // The type is checked before ownership is taken, so a child of another class stays with the
  // caller and null is returned.
  auto* item = dynamic_cast<TBFrcSingle*>(child.get());
  if (!item) return nullptr;
  child.release();
  std::unique_ptr<TBFrcSingle> owned(item);
  owned->SetBasicOwner(this);
  DataList.Add(std::move(owned));
  return item;
}

int32_t TBFrcList::ReadClassParameters(TReadUtil& reader, std::string& command) {
  const int32_t k = TBasicElement::ReadClassParameters(reader, command);
  // The index is 1-based and is checked against the count before the entry is looked up. Other
  // results, including those of ordinary item blocks, are passed on unchanged.
  if (k > 0 && k <= ClassList.Count() && ClassList[k].SectionCode == kListEndSection) {
    // "with listend;" is consumed; the enclosing block reads on
    command.clear();
    return -1;
  }
  return k;
}

void TBFrcList::Save(std::vector<std::string>& lines) {
  lines.push_back("  with frclist;");
  TBasicElement::Save(lines);
  for (TBFrcSingle* item : DataList)
    if (item) item->Save(lines);
  // Each list closes itself, so an item that is a list writes its own pair of frclist and listend
  // inside this one, and the inner end marker closes only the inner list.
  lines.push_back("  with listend;");
}

void TBFrcList::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBFrcList*>(source);
  // Assigning a list to itself must stop here, because Clear would destroy the items about to be
  // copied.
  if (!s || s == this) return;
  DataList.Clear();
  for (TBFrcSingle* from : s->DataList) {
    if (!from) continue;
    // Items are created anew for this list's model and owner, then filled from the source, so the
    // two lists share no item objects.
    auto item = std::make_unique<TBFrcSingle>(fElOwner);
    item->SetBasicOwner(this);
    item->ElAssign(from, copyHandle);
    DataList.Add(std::move(item));
  }
  DataList.Tag = s->DataList.Tag;
}

int32_t TBFrcList::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = 0;
  for (TBFrcSingle* item : DataList)
    if (item) n += item->ReplaceIdent(oldName, newName);
  // The sum of the items' results; an empty list gives 0.
  return n;
}

void TBFrcList::RefreshNumeric() {
  for (TBFrcSingle* item : DataList)
    if (item) item->RefreshNumeric();
}

void TBFrcList::Scan(const TScanProc& callback, TScanRecord* data) {
  TBasicElement::Scan(callback, data);
  for (TBFrcSingle* item : DataList)
    if (item) item->Scan(callback, data);
}

void TBFrcList::SetElOwner(TQWCustomObject* model) {
  TBasicElement::SetElOwner(model);
  for (TBFrcSingle* item : DataList)
    if (item) item->SetElOwner(model);
}

void TBFrcList::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  for (TBFrcSingle* item : DataList)
    if (item) item->Verify(errors, kindText, tag);
}

// With prefix "A" and an item "sbFrc1" the entry reads "A.sbFrc1". An item that is itself a list
// yields one entry for that list; its inner laws are not listed.
void TBFrcList::AddScalarFrc(const std::string& prefix, TNamedList& list) {
  for (TBFrcSingle* item : DataList) {
    if (!item) continue;
    TNamedEntry e;
    e.Text = prefix + "." + item->GetName();
    // The item keeps ownership of the law. The pointer is null for an item of kind sftNone and
    // goes stale once the item changes its kind or is removed.
    e.Object = item->SingleForce->Force.get();
    list.push_back(std::move(e));
  }
}

std::unique_ptr<TBasicElement> TBFrcList::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcList>(model);
}

}  // namespace qw
