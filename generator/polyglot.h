#pragma once
// The code writers of the task source, Pascal and C. So far they give the
// two texts the symbol table names its symbols by: a field of the record a
// pointer points to, and an array element with indices counted from 1.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

class TQWPolyglot {
 public:
  virtual ~TQWPolyglot() = default;
  virtual std::string FieldPtr(const std::string& _ptr, const std::string& _field) const = 0;
  virtual std::string Elem(const std::string& name, const std::vector<std::string>& indices) const = 0;
};

class TQWPascalPolyglot : public TQWPolyglot {
 public:
  std::string FieldPtr(const std::string& _ptr, const std::string& _field) const override;
  std::string Elem(const std::string& name, const std::vector<std::string>& indices) const override;
};

class TQWCPolyglot : public TQWPolyglot {
 public:
  std::string FieldPtr(const std::string& _ptr, const std::string& _field) const override;
  std::string Elem(const std::string& name, const std::vector<std::string>& indices) const override;
};

// the writer of a language index (0 Pascal, 1 C)
TQWPolyglot& CodeWriter(int32_t language);
// the language index of the current generation
extern int32_t GenerationLanguage;
inline TQWPolyglot& CurrentWriter() { return CodeWriter(GenerationLanguage); }

}  // namespace qw
