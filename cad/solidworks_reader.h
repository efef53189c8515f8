#pragma once
// The SolidWorks reader: lists and activates the documents of the running
// application, opens a file in it, and turns the active part or assembly
// into the CAD text (CadOutputLines) through the writer slots: parts from
// solid bodies with mass properties and tessellated faces, the assembly tree
// and the mates. The application comes from CadServices().
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/vector3.h"

namespace qw {

namespace sw {
class IApplication;
class IBody;
class IComponent2;
class IDocument;
class IFeature;
class IFace;
}  // namespace sw

// the reader's settings: density of the mass properties, mates and edges wanted
extern double SolidWorksDensity;
extern bool SolidWorksImportMates;
extern bool SolidWorksImportEdges;

// the titles of the visible parts and assemblies of the running application;
// false (titles untouched) when none runs
bool GetSolidWorksDocuments(std::unique_ptr<std::vector<std::string>>& titles);
bool ActivateSolidWorksDocument(const std::string& title);
// opens the file (kind 2 when its extension holds "asm", else 1), starting
// the application when none runs; false when it gives no document
bool OpenSolidWorksDocument(const std::string& fileName);
// converts the active document; true when a part or an assembly was written.
// A failure of the conversion throws (sw::TCadServerError and others).
bool SolidWorksConvert();
// the driver: header, the document, "with end;"; kind 0 part, 1 assembly, -1 other;
// false when the conversion stopped before the header (no application, no document)
bool SolidWorksToCadText(std::string& title, int32_t& documentKind);

// the packed colour of red, green, blue fractions (red in the lowest byte)
int32_t MaterialColour(double r, double g, double b);
// each channel of a packed colour times the factor
int32_t ScaledColour(int32_t colour, double factor);

struct TMaterialState {
  bool found = false;
  std::array<double, 9> m{};
  double D = 13421772, S = 0, E = 0, A = 0, h = 0.5;
};
void ReadMaterialValues(const std::optional<std::vector<double>>& answer, TMaterialState& state);

// unique vertices of the corners (first appearance) and each corner's number from 1
void MergeVertices(const std::vector<TVector3>& corners, std::vector<TVector3>& unique, std::vector<int32_t>& numbers);

// the placement of a component: rotation (rows) and position
void GetComponentTransform(sw::IComponent2* component, TMatrix3& rotation, TVector3& position);

}  // namespace qw
