#pragma once
// Model container base: the element that holds a model. Only the members
// that the element framework calls on its owning model are here so far.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/basic_element.h"

namespace qw {

class TIdentifierList;
class TComputeSource;
struct TSimilarIdentEntry;

// the graphic objects of a model, 0-based; the graphics code files them here
class TGrObList {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // the graphic object at index; null outside 0..Count-1
  TBasicElement* GetItem(int32_t index) const;
  void Add(std::unique_ptr<TBasicElement> item) { fItems.push_back(std::move(item)); }
  void Clear() { fItems.clear(); }

 private:
  std::vector<std::unique_ptr<TBasicElement>> fItems;
};

class TQWCustomObject : public TVisualElement {
 public:
  // Create(owner model)
  explicit TQWCustomObject(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TQWCustomObject() override;

  std::function<void(TBasicElement* element)> fonShowActiveElement;  // fired by the top model
  TBasicElement* fActiveElement = nullptr;
  TGrObList GOList;
  std::unique_ptr<TIdentifierList> IdentifierList;  // the model's identifiers, made with the model

  // fActiveElement = element; the top model's fonShowActiveElement is fired
  void SetActiveElement(TBasicElement* element);
  // the top model: this model when it has no owning model
  TQWCustomObject* RootObject();

  // the element's name extended to the left by the names of its owning
  // models joined with "."; owners are added while there is one and toTop is
  // set or the owner is not this model; a null element gives ""
  virtual void GetElementFullName(TBasicElement* element, bool toTop, std::string& name);

  // Identifier lookup of the model: the value of its numeric identifier of
  // that name; false when there is none or it holds an expression.
  virtual bool GetNumericIdentValue(const std::string& name, double& value);
  // gives the model's identifier of that name the value
  virtual void SetSingleIdentValue(const std::string& name, double value);
  // The like-named numeric identifiers of the model (and of its subsystems'
  // models, which the full container adds): "name (value)" with 8
  // significant digits when withValues, and the identifier.
  virtual void GetSimilarIdents(const std::string& name, bool withValues, std::vector<TSimilarIdentEntry>& list);
  // The calculator's user-variable lookup: 0 and the variable when the model
  // has one of that name, else -1; model becomes this model. The base has none.
  virtual int32_t GetVariableReference(const std::string& name, TComputeSource*& variable, void*& model);

  void Draw() override {}
  void Refresh() override {}

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

}  // namespace qw
