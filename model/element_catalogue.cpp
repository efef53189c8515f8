/*
 * Holds fixed tables that pair a message number with a type code for the kinds of element a user
 * can pick, and turns a category into its table or into a list of texts with codes. The tables are
 * constant and shared by all callers. Independent helpers split dotted names, match text and turn
 * a rotation matrix into an axis with an angle in degrees, or into a constant-rotation element
 * built from these.
 */
#include "model/element_catalogue.h"

#include "model/joints/elementary_transformation.h"
#include "model/symbolic_position.h"

#include <numbers>

#include "foundation/messages.h"
#include "foundation/rotations.h"

namespace qw {

namespace {

// Gives categories without a table a valid empty list to refer to.
const std::vector<TElementKindEntry> kNone;

const std::vector<TElementKindEntry> kJoints{
    {1303, 56}, {1304, 57}, {1305, 58}, {1306, 59}, {1307, 60}, {1308, 61}, {1309, 62}, {1455, 153},
};
const std::vector<TElementKindEntry> kSubsystems{
    {723, 0}, {789, 104}, {790, 105}, {813, 147}, {70001, 155},
};
// bipolar forces and torques share one list
const std::vector<TElementKindEntry> kBipolarForces{
    {723, 0},   {1311, 64},  {1312, 65},  {1313, 66},  {1314, 67},  {1315, 68},
    {1582, 177}, {1316, 69}, {1317, 70},  {1318, 71},  {1319, 72},  {1320, 73},
    {1321, 74},  {1322, 75}, {1458, 154}, {1611, 183}, {1371, 156}, {1323, 76},
};
// Codes are distinct only within a table: 52 is here and also in kSpecialForces, so a code needs
// its category to be understood.
const std::vector<TElementKindEntry> kLinearForces{
    {1315, 52}, {1325, 51},
};
const std::vector<TElementKindEntry> kContacts{
    {1326, 97}, {1327, 98}, {1328, 99}, {1329, 100}, {1330, 101},
    {1331, 102}, {1332, 103}, {1520, 162}, {1607, 181},
};
const std::vector<TElementKindEntry> kSpecialForces{
    {1333, 91}, {1610, 182}, {1334, 92}, {1335, 93}, {1336, 52}, {1337, 94}, {1338, 95},
};
const std::vector<TElementKindEntry> kGraphicObjects{
    {1292, 82}, {1293, 83}, {1294, 84}, {1295, 85}, {1296, 86}, {1297, 87}, {1298, 71},
    {1299, 89}, {1300, 88}, {1301, 90}, {1453, 151}, {1454, 152}, {1302, 48},
};
const std::vector<TElementKindEntry> kMates{
    {1345, 128}, {1346, 132}, {1348, 129}, {1350, 130}, {1351, 131},
};
const std::vector<TElementKindEntry> kElementaryTransformations{
    {1339, 107}, {1340, 108}, {1341, 109}, {1342, 110}, {1343, 111}, {1344, 112},
};

}  // namespace

// Returns a reference to the shared table, not a copy; etBFrc and etSTrq give the same one.
const std::vector<TElementKindEntry>& ElementKindCatalogue(TElementType category) {
  switch (category) {
    case etJoint: return kJoints;
    case etSubsystem: return kSubsystems;
    case etBFrc:
    case etSTrq: return kBipolarForces;
    case etLFrc: return kLinearForces;
    case etCFrc: return kContacts;
    case etSFrc: return kSpecialForces;
    case etGO: return kGraphicObjects;
    case etMate: return kMates;
    case etET: return kElementaryTransformations;
    default: return kNone;
  }
}

// Keeps the table order, so position i here is row i of the catalogue. Texts are fetched anew on
// each call.
std::vector<TElementTypeItem> ElementTypeList(TElementType category) {
  std::vector<TElementTypeItem> list;
  for (const TElementKindEntry& e : ElementKindCatalogue(category)) list.push_back({GetResText(e.Message), e.Code});
  return list;
}

// "a.b.c" becomes head "a.b" and name "c"; without a dot, name stays whole and head is empty. The
// two arguments must be different strings, since head is cleared first.
void SplitLastDot(std::string& name, std::string& head) {
  head.clear();
  const size_t p = name.rfind('.');
  if (p == std::string::npos) return;
  head = name.substr(0, p);
  name.erase(0, p + 1);
}

// Compares only at the first place where the pattern's first character occurs: "xab" matches "ab",
// but "aab" does not, because the comparison starts at index 0.
bool FirstOccurrenceMatch(const std::string& text, const std::string& pattern) {
  if (pattern.empty()) return false;
  const size_t start = text.find(pattern[0]);
  if (start == std::string::npos) return false;
  // a text that ends before the pattern compares unequal
  return text.compare(start, pattern.size(), pattern) == 0;
}

void RotationMatrixToAxisAngle(const TMatrix3& matrix, TVector3& axis, double& angleDeg) {
  double angle = 0;
  MkVectAng(&angle, &axis, &matrix);
  // Converts radians to degrees and reverses the sign: pi/2 becomes -90.
  angleDeg = -angle * 180.0 / std::numbers::pi;
}

std::unique_ptr<TET> RotationMatrixToET(const TMatrix3& matrix, TQWCustomObject* model) {
  TETDescription item;
  item.ETType = kETConstRotation;
  RotationMatrixToAxisAngle(matrix, item.Axis, item.Angle);
  return MakeETFromDescription(model, item);
}

}  // namespace qw
