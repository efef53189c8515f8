#pragma once
// A STEP file read with OpenCASCADE as a CAD document behind the automation
// interface: the parts and sub-assemblies of the file with their placements,
// each solid a body with mass properties at the density asked for, its faces
// tessellated into triangles. Lengths are in metres whatever unit the file
// declares. STEP has no mates: the mate groups are empty. Only the STEP
// reader program reads files so: the parser runs on outside files.
#include <memory>
#include <string>

#include "cad/solidworks_interface.h"

namespace qw::sw {

// the document of the file; null when it gives none (error says why).
// OpenCASCADE's exceptions pass through.
std::unique_ptr<IDocument> ReadStepFile(const std::string& fileName, std::string& error);

}  // namespace qw::sw
