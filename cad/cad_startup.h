#pragma once
// Start-up of the CAD library: the graphics learn the "with face;" and
// "with edge;" children of their elements and how to draw and copy edges,
// and the run-time layer opens model folders and texts into CAD models.
namespace qw {
// installs the CAD children into the graphics (before the first graphic
// element) and the CAD model as the run-time layer's model container
void InitCad();
void DoneCad();
// the CAD model as the container into which the run-time object reads a
// model folder or text (its run settings and initial state with it)
void InstallCadModelContainer();
}  // namespace qw
