#pragma once
// Start-up of the CAD library: the graphics learn the "with face;" and
// "with edge;" children of their elements and how to draw and copy edges.
namespace qw {
// installs the CAD children into the graphics; before the first graphic element
void InitCad();
void DoneCad();
}  // namespace qw
