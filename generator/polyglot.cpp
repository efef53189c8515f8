#include "generator/polyglot.h"

#include "foundation/text_utils.h"

namespace qw {

int32_t GenerationLanguage = 0;

std::string TQWPascalPolyglot::FieldPtr(const std::string& _ptr, const std::string& _field) const {
  return _ptr + "." + _field;
}

std::string TQWPascalPolyglot::Elem(const std::string& name, const std::vector<std::string>& indices) const {
  if (indices.empty()) return name;
  std::string s = name + "[";
  for (size_t i = 0; i < indices.size(); ++i) s += (i ? ", " : "") + indices[i];
  return s + "]";
}

std::string TQWCPolyglot::FieldPtr(const std::string& _ptr, const std::string& _field) const {
  return _ptr + "->" + _field;
}

std::string TQWCPolyglot::Elem(const std::string& name, const std::vector<std::string>& indices) const {
  std::string s = name;
  for (const std::string& i : indices) {
    int n = 0;
    if (TryStrToInt(Trim(i), n)) {
      s += "[" + IntToStr(n - 1) + "]";
    } else {
      s += "[" + i + "-1]";
    }
  }
  return s;
}

TQWPolyglot& CodeWriter(int32_t language) {
  static TQWPascalPolyglot pascal;
  static TQWCPolyglot c;
  return language == 1 ? static_cast<TQWPolyglot&>(c) : pascal;
}

}  // namespace qw
