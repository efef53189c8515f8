/*
 * Reads and writes the statement blocks of a CAD text for parts, mates, assemblies, cams and
 * gears. A ReadParameter method takes one statement, fills the matching field and returns false
 * for a name it does not know, while the Save methods turn the fields back into lines. A part also
 * gathers raw image statements while its block is read, and ReadClassParameters then makes them
 * into a graphic object for the owner. Assemblies first hold part names, which PartNameToList
 * turns into pointers once the model has its parts. The image name list is shared by the parts, so
 * one image file gives one graphic object.
 */
#include "cad/cad_records.h"

#include <cmath>
#include <string_view>

#include "cad/cad_object.h"
#include "foundation/number_lists.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/asc.h"
#include "modeltext/statement_values.h"

namespace qw {

// Names left here from an earlier reading make a later part with the same file name count as
// already drawn, so its graphic object is not added.
TCadNameList CadImageNameList;
std::vector<std::string> CadPartNameList;
// The step number that stands for 100 percent in CadConversionProgress; at 0 or below no
// percentage is reported.
int32_t CadStepCount = 0;

namespace {

// the value trimmed and without the double quotes around it
std::string_view UnquotedView(std::string_view value) {
  // The kept text is the half-open range from b to e. The casts to unsigned keep bytes above 127
  // from comparing as negative and being trimmed as blanks. The result points into the argument,
  // which must outlive it.
  size_t b = 0, e = value.size();
  while (b < e && static_cast<unsigned char>(value[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(value[e - 1]) <= ' ') --e;
  // The length test keeps a lone quote from serving as both the opening and the closing one.
  // Blanks inside the quotes stay.
  if (e - b >= 2 && value[b] == '"' && value[e - 1] == '"') ++b, --e;
  return value.substr(b, e - b);
}

std::string Unquoted(const std::string& value) { return std::string(UnquotedView(value)); }

// the same into `target`, its room kept
void AssignUnquoted(std::string& target, const std::string& value) { target.assign(UnquotedView(value)); }

// a name between double quotes; a quote or a line break in it would end the
// statement, so they become a single quote and blanks
std::string Quoted(const std::string& text) {
  std::string r = text;
  for (char& c : r) {
    // This is one-way: 5" pipe is written as "5' pipe" and reads back with the single quote.
    if (c == '"') c = '\'';
    else if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return "\"" + r + "\"";
}

// Reads three numbers without a bounds check, so callers test the count first.
TVector3 Vec(const std::vector<double>& v, size_t at) { return {v[at], v[at + 1], v[at + 2]}; }

}  // namespace

// ---------------------------------------------------------------- part

TPart::TPart(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  BasicElementType = etPart;
  // A part without a usable position statement keeps this identity matrix and a zero origin.
  Mat3Identity(A1l);
  // Both lists must exist from the start, because the reading methods use them without a null
  // test.
  Faces = std::make_unique<TOOList<TReadWriteElement>>();
  Edges = std::make_unique<TOOList<TReadWriteElement>>();
  // These are the two classes that AddClassVariable sorts into Edges and Faces; another one would
  // need its own branch there.
  AddOwnClassEntries(ClassList, [](TClassList& list) {
    list.AddClass("face", ClassOf<TFace>());
    list.AddClass("edge", ClassOf<T3DCurve>());
  });
}

TPart::~TPart() = default;

// Fills the matrix row by row, element 3 * row + column. The mixed terms go in without a change of
// sign, so the fields must hold tensor elements.
TMatrix3 TPart::Tensor() const {
  TMatrix3 j;
  j.m[0] = Ix, j.m[1] = Ixy, j.m[2] = Ixz;
  j.m[3] = Ixy, j.m[4] = Iy, j.m[5] = Iyz;
  j.m[6] = Ixz, j.m[7] = Iyz, j.m[8] = Iz;
  return j;
}

// Takes only the upper triangle, so j must be symmetric; m[3], m[6] and m[7] are not looked at.
void TPart::SetTensor(const TMatrix3& j) {
  Ix = j.m[0], Iy = j.m[4], Iz = j.m[8];
  Ixy = j.m[1], Ixz = j.m[2], Iyz = j.m[5];
}

// Turns the centre by A1l and shifts it by r1l, and forms A1l * J * transposed A1l for the tensor.
// With a quarter turn about z and r1l = (10,0,0), a centre at (1,0,0) moves to (10,1,0), and Ix
// and Iy change places. The fields are overwritten and nothing marks them as converted, so a
// second call would transform them again.
void TPart::ConvertInertiatoGlobal() {
  TVector3 c;
  Mat3MulVec(A1l, CenterOFMass, false, c);
  Vec3AddTo(c, r1l);
  CenterOFMass = c;
  TMatrix3 aj, at, r;
  Mat3Mul(A1l, Tensor(), aj);
  Mat3Transpose(A1l, at);
  Mat3Mul(aj, at, r);
  SetTensor(r);
}

// The plain pointer is taken before the move, since child is empty afterwards. A child of another
// class is not moved and stays with the caller.
TReadWriteElement* TPart::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  TReadWriteElement* reading = child.get();
  if (dynamic_cast<TFace*>(reading)) {
    Faces->Add(std::move(child));
  } else if (dynamic_cast<T3DCurve*>(reading)) {
    Edges->Add(std::move(child));
  }
  return reading;
}

// Copies a braced block into the part's image text. The value holds only the beginning of the
// block; the rest is fetched straight from the lines of the reader that is at work on the part.
void TPart::AddRawBlock(const std::string& header, const std::string& value) {
  if (!GOReadPtr) {
    GOReadPtr = std::make_unique<TReadUtil>();
    GOReadPtr->Lines.push_back("  with ge; type=ASC;");
  }
  TTextLines& out = GOReadPtr->Lines;
  out.push_back(header);
  std::string v = Trim(value);
  const size_t brace = v.find('{');
  const bool hadBrace = brace != std::string::npos;
  // The header already ends in the brace, so one in the value would open the block twice.
  if (hadBrace) v.erase(brace, 1);
  out.push_back(v + ";");
  TReadUtil* in = lReadPtr;
  if (!in) return;
  // the raw lines up to the one that closes the block
  const int32_t count = static_cast<int32_t>(in->Lines.size());
  // Copying starts behind the reader's current line, except for faces whose value had no brace,
  // where the current line is copied as well.
  const int32_t first = hadBrace || header != "faces={" ? in->index + 1 : in->index;
  int32_t close = -1;
  for (int32_t i = std::max(first, 0); i < count; ++i)
    if (in->Lines[static_cast<size_t>(i)].find('}') != std::string_view::npos) {
      close = i;
      break;
    }
  // The closing line is copied too; if no line closes the block, the copy runs to the last one.
  const int32_t stop = close >= 0 ? close : count - 1;
  for (int32_t i = std::max(first, 0); i <= stop; ++i) out.push_back(in->Lines[static_cast<size_t>(i)]);
  if (close >= 0) {
    // Moves the reader to the closing line and empties its current text, so that the copied lines
    // are not read again as statements of the part.
    in->index = close;
    in->line.clear();
    in->line0.clear();
  }
}

bool TPart::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "name") {
    // A CAD model as owner supplies a free part name, another owner goes through GetStdName, and
    // without an owner the name stays as read.
    const std::string n = Unquoted(value);
    auto* cad = dynamic_cast<TQWCADObject*>(fElOwner);
    std::string free = n;
    if (cad) free = cad->FreePartName(n);
    else if (fElOwner) fElOwner->GetStdName(etPart, n, free);
    SetName(free);
    // The name serves as the file name until a filename statement replaces it, so filename has to
    // come after name. GEShift remembers that it was given separately.
    FileName = free;
    GEShift = false;
  } else if (name == "filename") {
    FileName = Unquoted(value);
    GEShift = true;
  } else if (name == "position") {
    const std::vector<double>& v = ScratchNumberList(value);
    // Exactly 12 numbers are needed; with another count the frame stays as it was, though the
    // statement still counts as known. The number at index 4 is column 0, row 1 and goes to m[3].
    if (v.size() == 12) {
      r1l = Vec(v, 0);
      // column by column
      for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < 3; ++r) A1l.m[3 * r + c] = v[static_cast<size_t>(3 + 3 * c + r)];
    }
  } else if (name == "inertia") {
    const std::vector<double>& v = ScratchNumberList(value);
    // The order is centre, mass, the three diagonal terms, then Ixy, Ixz and Iyz. Another count
    // changes nothing.
    if (v.size() == 10) {
      CenterOFMass = Vec(v, 0);
      mass = v[3], Ix = v[4], Iy = v[5], Iz = v[6], Ixy = v[7], Ixz = v[8], Iyz = v[9];
    }
  } else if (name == "points") {
    const std::vector<double>& v = ScratchNumberList(value);
    Points.clear();
    Points.reserve(v.size() / 3);
    // An incomplete triple at the end is dropped: 7 numbers give two points.
    for (size_t i = 0; i + 2 < v.size(); i += 3) Points.push_back(Vec(v, i));
  } else if (name == "fixed") {
    Fixed = value == "true";
  } else if (name == "material") {
    // Whichever image statement comes first, this one or a raw block, must open the text with the
    // header line.
    if (!GOReadPtr) {
      GOReadPtr = std::make_unique<TReadUtil>();
      GOReadPtr->Lines.push_back("  with ge; type=ASC;");
    }
    GOReadPtr->Lines.push_back("material=" + value + ";");
  } else if (name == "vertices") {
    AddRawBlock("vertices={", value);
  } else if (name == "faces") {
    AddRawBlock("faces={", value);
  } else {
    return false;
  }
  return true;
}

int32_t TPart::ReadClassParameters(TReadUtil& reader, std::string& command) {
  // Lent to AddRawBlock only while the base class reads the block; the reader is not owned and may
  // be gone later.
  lReadPtr = &reader;
  const int32_t k = TReadWriteElement::ReadClassParameters(reader, command);
  lReadPtr = nullptr;
  // Without a name or filename statement the element's own name identifies the image.
  if (FileName.empty()) FileName = GetName();
  auto* cad = dynamic_cast<TQWCADObject*>(fElOwner);
  bool isNew = true;
  if (!FileName.empty()) {
    if (CadImageNameList.IndexOf(FileName) < 0)
      CadImageNameList.Add(FileName);
    else
      isNew = false;
  }
  if (GOReadPtr && fElOwner && model::Services().GraphicObjectClass) {
    std::unique_ptr<TReadWriteElement> made = model::Services().GraphicObjectClass(fElOwner);
    auto* go = dynamic_cast<TGraphicObject*>(made.get());
    if (go) {
      // The text was built by pushing lines, so the reader's current line and index must be set by
      // hand before the graphic object reads from it.
      GOReadPtr->line = GOReadPtr->Lines.empty() ? std::string_view() : GOReadPtr->Lines[0];
      GOReadPtr->line0 = GOReadPtr->line;
      GOReadPtr->index = 0;
      std::string c;
      go->ReadClassParameters(*GOReadPtr, c);
      // Faces and edges of the part can go only to the first graphic element, and only if it is of
      // the ASC kind.
      TGraphicElement* ge = go->GEList.Count() > 0 ? go->GEList[0] : nullptr;
      if (isNew && ge && ge->fGrElementType == ge::ASC) {
        ge->fGLVisibleSide = vsFront;
        if (Faces->Count() > 0) {
          if (!ge->Faces) ge->Faces = std::make_unique<TOOList<TReadWriteElement>>();
          while (Faces->Count() > 0) {
            // Extract hands over ownership and shortens the list, which is what ends the loop. The
            // face must then name the graphic element as its parent.
            std::unique_ptr<TReadWriteElement> f = Faces->Extract(Faces->First());
            if (auto* face = dynamic_cast<TFace*>(f.get())) face->Parent = ge;
            ge->Faces->Add(std::move(f));
          }
        }
        if (Edges->Count() > 0) {
          if (!ge->gEdges) ge->gEdges = std::make_unique<TOOList<TReadWriteElement>>();
          while (Edges->Count() > 0) ge->gEdges->Add(Edges->Extract(Edges->First()));
          // The edges came with the text, so the element is told not to compute its own.
          if (auto* asc = ge->Inp<IASCRec>()) asc->CanComputeEdges = false;
        }
        if (!(cad && cad->LocalSCVertices))
          if (auto* asc = ge->Inp<IASCRec>())
            for (TVector3& v : asc->Points) {
              // Undoes the part's frame: subtract the origin, then multiply by the transposed
              // matrix, which is the inverse of a rotation. With a quarter turn about z and r1l =
              // (10,0,0), the vertex (10,1,0) becomes (1,0,0). A model with LocalSCVertices set
              // skips this.
              TVector3 d, q;
              Vec3Sub(v, r1l, d);
              Mat3MulVec(A1l, d, true, q);
              v = q;
            }
      }
      if (isNew) {
        go->fPartFileName = FileName;
        // go and made point to the same object, so made has to let go before the list takes it
        // over. When the image is not new, made deletes the object at the end of the block.
        made.release();
        fElOwner->GOList.Add(std::unique_ptr<TCustomGraphicObject>(go));
        go->fIndex = fElOwner->GOList.Count() - 1;
        if (cad) cad->NoteImage(FileName, go->fIndex);
      }
    }
  }
  GOReadPtr.reset();
  return k;
}

void TPart::Save(std::vector<std::string>& lines) {
  lines.push_back("with part; name=" + Quoted(GetName()) + ";");
  // Written after the name, because reading a name resets the file name.
  if (GEShift) lines.push_back("  filename=" + Quoted(FileName) + ";");
  auto n = [](double v) { return CadNumber(v); };
  lines.push_back("  inertia=" + n(CenterOFMass.x) + "," + n(CenterOFMass.y) + "," + n(CenterOFMass.z) + "," + n(mass) +
                  "," + n(Ix) + "," + n(Iy) + "," + n(Iz) + "," + n(Ixy) + "," + n(Ixz) + "," + n(Iyz) + ";");
  std::string p = "  position=" + n(r1l.x) + "," + n(r1l.y) + "," + n(r1l.z);
  // Same column order as the reading: m[0], m[3], m[6] come first.
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t r = 0; r < 3; ++r) p += "," + n(A1l.m[3 * r + c]);
  lines.push_back(p + ";");
  if (!Points.empty()) {
    std::string l = "  points=";
    for (const TVector3& q : Points) l += n(q.x) + "," + n(q.y) + "," + n(q.z) + ",";
    lines.push_back(l + ";");
  }
}

// ---------------------------------------------------------------- mate

namespace {
// The position of a word is its cmt value, so the order must follow the enum. The table in
// MateTypeText has to agree with it.
const char* const kMateNames[11] = {"coincident", "concentric", "perpendicular", "parallel",    "tangent",  "distance",
                                    "angle",      "unknown",    "symmetric",     "camfollower", "flush"};
// Indexed by the ce values in the same way.
const char* const kEntityNames[7] = {"unsupported", "point", "line", "plane", "cylinder", "cone", "sphere"};
}  // namespace

TMate::TMate(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  BasicElementType = etMate;
}

// Gives, for example, "Mate1 (Base -> Arm)".
std::string TMate::FullName() const {
  return Name + " (" + MateEntity[0].Name + " -> " + MateEntity[1].Name + ")";
}

// Compares the exact spelling, case included; a word not in the table becomes cmtUnknown.
int32_t TMate::TypeOfName(const std::string& name) {
  for (int32_t k = 0; k < 11; ++k)
    if (name == kMateNames[k]) return k;
  return cmtUnknown;
}

std::string TMate::TypeName(int32_t type) { return type >= 0 && type <= 10 ? kMateNames[type] : "unknown"; }

// Starts at 1 because entry 0 is the result for an unmatched word anyway.
int32_t TMate::EntityOfName(const std::string& name) {
  for (int32_t k = 1; k < 7; ++k)
    if (name == kEntityNames[k]) return k;
  return ceUnsupported;
}

bool TMate::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  Checked = true;
  if (name == "name") {
    AssignUnquoted(Name, value);
  } else if (name == "part1") {
    AssignUnquoted(MateEntity[0].Name, value);
  } else if (name == "part2") {
    AssignUnquoted(MateEntity[1].Name, value);
  } else if (name == "distance") {
    Value = StrToFloatValue(value, errorCode);
  } else if (name == "align") {
    // A word other than these two, "none" included, gives 0.
    Align = value == "against" ? 2 : value == "same" ? 1 : 0;
  } else if (name == "matetype") {
    MateType = TypeOfName(value);
  } else if (name.starts_with("entitytype")) {
    // Only the suffix 1 selects the first side; another name with this prefix goes to the second.
    MateEntity[name == "entitytype1" ? 0 : 1].EntityType = EntityOfName(value);
  } else if (name == "entitydata") {
    const std::vector<double>& v = ScratchNumberList(value);
    // The layout is point and vector of the first side, then of the second. The four radii count
    // only when there are exactly 16 numbers; fewer than 12 leave both sides unchanged.
    if (v.size() >= 12) {
      MateEntity[0].Point = Vec(v, 0);
      MateEntity[0].Vector = Vec(v, 3);
      MateEntity[1].Point = Vec(v, 6);
      MateEntity[1].Vector = Vec(v, 9);
      if (v.size() == 16) {
        MateEntity[0].radius1 = v[12], MateEntity[0].radius2 = v[13];
        MateEntity[1].radius1 = v[14], MateEntity[1].radius2 = v[15];
      }
    }
  } else {
    return false;
  }
  return true;
}

void TMate::Save(std::vector<std::string>& lines) {
  lines.push_back("with mate;");
  lines.push_back("  name=" + Quoted(Name) + ";");
  lines.push_back("  part1=" + Quoted(MateEntity[0].Name) + ";");
  lines.push_back("  part2=" + Quoted(MateEntity[1].Name) + ";");
  lines.push_back("  matetype=" + TypeName(MateType) + ";");
  lines.push_back(std::string("  align=") + (Align == 1 ? "same" : Align == 2 ? "against" : "none") + ";");
  // Left out when zero, which is what a new mate starts with.
  if (Value != 0) lines.push_back("  distance=" + CadNumber(Value) + ";");
  auto entity = [](int32_t k) { return k >= 0 && k < 7 ? kEntityNames[k] : kEntityNames[0]; };
  lines.push_back(std::string("  entitytype1=") + entity(MateEntity[0].EntityType) + ";");
  lines.push_back(std::string("  entitytype2=") + entity(MateEntity[1].EntityType) + ";");
  std::string d = "  entitydata=";
  for (const TMateEntity& e : MateEntity) {
    // The call operator counts the components from 1, hence the shift.
    for (int32_t k = 0; k < 3; ++k) d += CadNumber(e.Point((k) + 1)) + ",";
    for (int32_t k = 0; k < 3; ++k) d += CadNumber(e.Vector((k) + 1)) + ",";
  }
  // The radii follow both sides together, since the reading expects them at indices 12 to 15.
  for (const TMateEntity& e : MateEntity) d += CadNumber(e.radius1) + "," + CadNumber(e.radius2) + ",";
  lines.push_back(d + ";");
}

// ---------------------------------------------------------------- assembly

TAssembly::TAssembly(TAssembly* owner) : TReadWriteElement(owner), Owner(owner) {}

// PartList holds plain pointers, so no part is deleted here. Names still waiting in PartNameList
// stay.
void TAssembly::Clear() {
  PartList.clear();
  SubAssemblyList.Clear();
}

int32_t TAssembly::PartCount() const {
  int32_t n = static_cast<int32_t>(PartList.size());
  for (int32_t i = 0; i < SubAssemblyList.Count(); ++i) n += SubAssemblyList[i]->PartCount();
  return n;
}

// Numbers the whole tree depth first, own parts before those of the sub-assemblies. With 2 own
// parts and sub-assemblies of 3 and 4 parts, index 6 becomes 4, then 1 in the second one. An index
// outside the tree gives null.
TPart* TAssembly::GetPart(int32_t i) const {
  if (i < 0) return nullptr;
  if (i < static_cast<int32_t>(PartList.size())) return PartList[static_cast<size_t>(i)];
  i -= static_cast<int32_t>(PartList.size());
  for (int32_t k = 0; k < SubAssemblyList.Count(); ++k) {
    const int32_t n = SubAssemblyList[k]->PartCount();
    if (i < n) return SubAssemblyList[k]->GetPart(i);
    i -= n;
  }
  return nullptr;
}

// Call it when the model already has its parts, as a name not found is dropped for good. Clearing
// the names keeps a second call from adding the parts twice.
void TAssembly::PartNameToList(TQWCADObject& model) {
  for (const std::string& item : PartNameList) {
    TPart* p = model.GetPartByName(Unquoted(item));
    if (p) PartList.push_back(p);
  }
  PartNameList.clear();
  for (int32_t k = 0; k < SubAssemblyList.Count(); ++k) SubAssemblyList[k]->PartNameToList(model);
}

bool TAssembly::ReadParameter(const std::string& name, const std::string& value, int32_t&) {
  if (name == "name") {
    Name = Unquoted(value);
  } else if (name == "parts") {
    // A later parts statement replaces the names of an earlier one. The quotes stay on until
    // PartNameToList removes them.
    PartNameList.clear();
    for (const std::string& item : StrToStringList(value, ','))
      if (!Trim(item).empty()) PartNameList.push_back(Trim(item));
  } else {
    return false;
  }
  return true;
}

void TAssembly::Save(std::vector<std::string>& lines) { SaveIndented(lines, std::string()); }

void TAssembly::SaveIndented(std::vector<std::string>& lines, const std::string& indent) const {
  // Looks at resolved parts only, so PartNameToList must have run before saving. An empty assembly
  // writes no lines at all.
  if (IsEmpty()) return;
  lines.push_back(indent + "with assembly; name=" + Quoted(Name) + ";");
  if (!PartList.empty()) {
    std::string l = indent + "  parts=";
    for (TPart* p : PartList) l += Quoted(p ? p->GetName() : std::string()) + ",";
    lines.push_back(l + ";");
  }
  // each line is written once, with two more blanks per level
  const std::string inner = indent + "  ";
  for (int32_t k = 0; k < SubAssemblyList.Count(); ++k) SubAssemblyList[k]->SaveIndented(lines, inner);
  // The sub-assemblies stand between the header and this line; that pairing carries the nesting,
  // not the blanks.
  lines.push_back(indent + "with assemblyend; ");
}

// ---------------------------------------------------------------- cams and gears

bool TCadSketch::ReadParameter(const std::string& name, const std::string& value, int32_t&) {
  // The statement shared by cams and gears, whose own methods try this one first.
  if (name == "part") {
    PartName = Unquoted(value);
    return true;
  }
  return false;
}

bool TCadCam::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TCadSketch::ReadParameter(name, value, errorCode)) return true;
  if (name != "edge") return false;
  const std::vector<double>& v = ScratchNumberList(value);
  // An edge needs at least two points; a shorter one is skipped but still counts as read.
  if (v.size() < 6) return true;
  auto e = std::make_unique<TQWEdge>();
  // The name is copied now, so the part statement must come before the edges, as Save writes them.
  e->PartName = PartName;
  e->Points.reserve(v.size() / 3);
  for (size_t i = 0; i + 2 < v.size(); i += 3) e->Points.push_back(Vec(v, i));
  EdgeList->push_back(std::move(e));
  return true;
}

void TCadCam::Save(std::vector<std::string>& lines) {
  lines.push_back("with cam;");
  lines.push_back("  part=" + Quoted(PartName) + ";");
  for (const auto& e : *EdgeList) {
    std::string l = "  edge=";
    for (const TVector3& p : e->Points) l += CadNumber(p.x) + "," + CadNumber(p.y) + "," + CadNumber(p.z) + ",";
    lines.push_back(l + ";");
  }
}

// The single point made here lets the other methods use Points[0] without a test.
TCadGear::TCadGear(TReadWriteElement* owner) : TCadSketch(owner) { Circle.Points.assign(1, TVector3{0.0, 0.0, 0.0}); }

bool TCadGear::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TCadSketch::ReadParameter(name, value, errorCode)) return true;
  if (name == "point" || name == "axis") {
    const std::vector<double>& v = ScratchNumberList(value);
    // The conditional picks the field to assign to; without exactly three numbers both keep their
    // values.
    if (v.size() == 3) (name == "point" ? Circle.Points[0] : Circle.Normal) = Vec(v, 0);
  } else if (name == "radius") {
    Circle.aLength = StrToFloatValue(value, errorCode);
  } else if (name == "z") {
    Circle.Z = StrToIntValue(value, errorCode);
  } else {
    return false;
  }
  return true;
}

void TCadGear::Save(std::vector<std::string>& lines) {
  lines.push_back("with cadgear;");
  lines.push_back("  part=" + Quoted(PartName) + ";");
  const TVector3& p = Circle.Points[0];
  const TVector3& a = Circle.Normal;
  std::string l = "  point=" + CadNumber(p.x) + "," + CadNumber(p.y) + "," + CadNumber(p.z) + "; axis=" +
                  CadNumber(a.x) + "," + CadNumber(a.y) + "," + CadNumber(a.z) + "; radius=" + CadNumber(Circle.aLength) +
                  ";";
  // Left out when 0, the value a new gear has.
  if (Circle.Z != 0) l += " z=" + std::to_string(Circle.Z) + ";";
  lines.push_back(l);
}

}  // namespace qw
