#pragma once
// The graph windows that the model input windows open (a law's table of
// points drawn as a curve): installed into their services at start-up.
namespace qw {

// installs the input windows' graph-window service; Remove empties it
void InstallInputGraphServices();
void RemoveInputGraphServices();

}  // namespace qw
