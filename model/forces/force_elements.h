#pragma once
// The force element classes of a model's text: "bfrc", "strq", "lfrc" and
// "afrc", and the model's questions to any two-body element.
namespace qw {

// Registers the force element classes in the model's block keywords and
// answers the model's hooks IsExternalHook and BodiesAssignedHook for every
// two-body element. Called once at start-up, before a model is made.
void InstallForceElementClasses();

}  // namespace qw
