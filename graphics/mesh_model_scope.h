#pragma once
// What the mesh generators ask of the owning model: its size unit and the
// scope of its expression texts.
namespace qw {

class TQWCustomObject;
class TIdentifierList;

// the model's object size, 1 without a model
double ModelObjectSize(const TQWCustomObject* model);
// the model's identifiers, null without a model
TIdentifierList* ModelIdentifiers(TQWCustomObject* model);

}  // namespace qw
