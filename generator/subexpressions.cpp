/*
 * Replaces a polynomial by one symbol and records in a linked list of products and sums how that
 * symbol is computed. OptimizePoly turns the terms into factor lists, Factorize pulls out shared
 * factors, and SumOfProducts hands the remainder to ExtractProduct and ExtractSum, which search
 * the current section before they append. A recorded entry that contains the new expression is
 * split in place, so definitions stay ahead of their uses. The list, its section mark, the indexes
 * and the constants are file-wide state: InitSubexpressions resets them, OpenSubexpressionSection
 * only narrows the search.
 */
#include "generator/subexpressions.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "foundation/qw_exception.h"

namespace qw {

bool OptimizeEnabled = true;
bool PairProductsFirst = false;
// Slot 0 is the dummy with value 0 and symbol 0, so ConstantSymbol answers 0 for a value within
// PolyZeroEps of zero.
std::vector<TPzConstant> PzConstant{{0.0, 0}};
int32_t PzCount = 0;

namespace {

std::vector<std::unique_ptr<TSubexpressionEntry>> EntryStore;  // owns the entries
TSubexpressionEntry* ListHead = nullptr;
TSubexpressionEntry* ListTail = nullptr;
// The last entry before the current section, not the first one in it; null means that the section
// begins at ListHead.
TSubexpressionEntry* SectionStart = nullptr;
// The sums of the section are chained a second time through NextSum, in list order, so that
// ExtractSum need not step over products.
TSubexpressionEntry* SumChainHead = nullptr;
TSubexpressionEntry* SumChainTail = nullptr;
TSubexpressionEntry* LastInsertedProduct = nullptr;
// products of two factors of the section, by (hash, second, first)
std::map<std::tuple<int32_t, int32_t, int32_t>, TSubexpressionEntry*> PairIndex;
// the products of more than two factors of the section in list order: the
// only entries a new product of two factors can be part of
std::vector<TSubexpressionEntry*> LongProducts;
// with pair products first: the products of more than two factors of the
// section by their sorted factors (they are never split in that mode)
std::map<std::vector<int32_t>, TSubexpressionEntry*> LongProductIndex;

// Numbers only rise, so a new symbol is larger than the ones made before it; SplitProduct relies
// on this for its factor order.
int32_t NextSymbol() {
  if (SymbolCounter >= MaxSymbolNumber) throw EQWError("Too many symbols in the equations");
  return ++SymbolCounter;
}

// Each entry is allocated on its own, so the raw pointers in the list and the indexes survive the
// growth of EntryStore.
TSubexpressionEntry* NewEntry() {
  if (EntryStore.size() >= MaxSubexpressionEntries) throw EQWError("Too many subexpressions in the equations");
  EntryStore.push_back(std::make_unique<TSubexpressionEntry>());
  return EntryStore.back().get();
}

void AppendEntry(TSubexpressionEntry* e) {
  if (ListTail) {
    ListTail->Next = e;
  } else {
    ListHead = e;
  }
  ListTail = e;
}

// e after pos in the list
void InsertAfter(TSubexpressionEntry* pos, TSubexpressionEntry* e) {
  e->Next = pos->Next;
  pos->Next = e;
  // With a stale tail the next AppendEntry would overwrite pos->Next and drop e from the list.
  if (ListTail == pos) ListTail = e;
}

TSubexpressionEntry* FirstOfSection() { return SectionStart ? SectionStart->Next : ListHead; }

// a product entry joins the long products when it has more than two factors
void NoteProduct(TSubexpressionEntry* e) {
  if (e->Kind == 0 && e->Factors.size() > 2) LongProducts.push_back(e);
}

// A split inserts entries and shortens others, so the vector is collected anew from the section to
// stay complete and in list order.
void RebuildLongProducts() {
  LongProducts.clear();
  for (TSubexpressionEntry* e = FirstOfSection(); e; e = e->Next) NoteProduct(e);
}

// The factors 7 and 5 give 7 * 2117 + 5 * 9839 = 64014, so the hash is 4014 and the key (4014, 5,
// 7). Both symbols are part of the key, so equal hashes cannot mix up two pairs. The sum is formed
// in 64 bits because large symbol numbers would overflow 32.
std::tuple<int32_t, int32_t, int32_t> PairKey(const std::vector<int32_t>& f) {
  const int32_t h = static_cast<int32_t>((static_cast<int64_t>(f[0]) * 2117 + static_cast<int64_t>(f[1]) * 9839) % 10000);
  return {h, f[1], f[0]};
}

// Entries that are not pairs are ignored, so callers may pass any entry. An indexed pair needs no
// removal later: only products of more than two factors are split or rewritten.
void IndexPair(TSubexpressionEntry* e) {
  if (e->Kind != 0 || e->Factors.size() != 2) return;
  const auto key = PairKey(e->Factors);
  e->Hash = std::get<0>(key);
  PairIndex.emplace(key, e);
}

TSubexpressionEntry* FindPair(const std::vector<int32_t>& f) {
  const auto it = PairIndex.find(PairKey(f));
  return it == PairIndex.end() ? nullptr : it->second;
}

// whether sub is a sub-multiset of all; rest gets all without sub
bool SubMultiset(const std::vector<int32_t>& sub, const std::vector<int32_t>& all, std::vector<int32_t>* rest) {
  if (sub.size() > all.size()) return false;
  std::vector<int32_t> a(all), s(sub);
  // With both copies in descending order one pass is enough: for all = {7, 5, 5, 3} and sub = {5,
  // 3} the 7 and the second 5 are left over, so rest = {7, 5}.
  std::sort(a.begin(), a.end(), std::greater<>());
  std::sort(s.begin(), s.end(), std::greater<>());
  std::vector<int32_t> r;
  size_t i = 0;
  for (int32_t x : a) {
    if (i < s.size() && s[i] == x) {
      ++i;
    } else {
      // The values still to come are no larger than x, so a wanted factor above x can no longer
      // turn up.
      if (i < s.size() && s[i] > x) return false;
      r.push_back(x);
    }
  }
  if (i != s.size()) return false;
  if (rest) *rest = std::move(r);
  return true;
}

// the signed terms of sub are terms of all with one common sign ratio k;
// rest gets the other terms of all, in their order
bool SubSum(const TSubexpressionEntry& sub, const std::vector<int32_t>& syms, const std::vector<int32_t>& signs,
            int32_t& k, std::vector<int32_t>* restSyms, std::vector<int32_t>* restSigns) {
  if (sub.Terms.size() > syms.size()) return false;
  k = 0;
  // most candidates fail on their first term: no work list for them
  if (!sub.Terms.empty() && std::find(syms.begin(), syms.end(), sub.Terms[0]) == syms.end()) return false;
  // A matched term is marked, so a symbol that occurs twice in sub needs two separate terms in
  // syms.
  std::vector<bool> used(syms.size(), false);
  for (size_t i = 0; i < sub.Terms.size(); ++i) {
    size_t j = 0;
    while (j < syms.size() && (used[j] || syms[j] != sub.Terms[i])) ++j;
    if (j == syms.size()) return false;
    // For sub = a - b within -a + c + b, the ratios are -1 for a and -1 for b, so k = -1 and c is
    // left over. A ratio that differs from the first one ends the search.
    const int32_t ratio = signs[j] * sub.Signs[i];
    if (k == 0) k = ratio;
    if (ratio != k) return false;
    used[j] = true;
  }
  if (restSyms) {
    restSyms->clear();
    restSigns->clear();
    for (size_t j = 0; j < syms.size(); ++j)
      if (!used[j]) {
        restSyms->push_back(syms[j]);
        restSigns->push_back(signs[j]);
      }
  }
  return true;
}

// In this mode a product is reused only as a whole: nothing recorded is split and no part of the
// new product is replaced by an existing symbol.
int32_t ExtractProductPairFirst(const TTermRecord& record) {
  if (record.Factors.empty()) return 0;
  if (record.Factors.size() == 1) return record.Factors[0];
  std::vector<int32_t> f(record.Factors);
  // Both indexes are keyed by the descending order, so the order of the factors in the term does
  // not matter.
  std::sort(f.begin(), f.end(), std::greater<>());
  if (f.size() == 2) {
    if (TSubexpressionEntry* e = FindPair(f)) return e->Symbol;
  } else if (const auto it = LongProductIndex.find(f); it != LongProductIndex.end()) {
    return it->second->Symbol;
  }
  TSubexpressionEntry* e = NewEntry();
  e->Kind = 0;
  e->Symbol = NextSymbol();
  e->Factors = f;
  AppendEntry(e);
  NoteProduct(e);
  LastInsertedProduct = e;
  IndexPair(e);
  if (e->Factors.size() > 2) LongProductIndex.emplace(e->Factors, e);
  return e->Symbol;
}

}  // namespace

// Destroys the entries as well, so pointers obtained earlier from FirstSubexpressionEntry or
// LastSubexpressionEntry are invalid afterwards.
void InitSubexpressions() {
  ListHead = ListTail = SectionStart = SumChainHead = SumChainTail = LastInsertedProduct = nullptr;
  PairIndex.clear();
  LongProducts.clear();
  LongProductIndex.clear();
  EntryStore.clear();
  PzConstant.assign(1, TPzConstant{0.0, 0});
  PzCount = 0;
}

TSubexpressionEntry* LastSubexpressionEntry() {
  // Starting at the section mark saves walking through the earlier sections.
  TSubexpressionEntry* e = SectionStart ? SectionStart : ListHead;
  if (!e) return nullptr;
  while (e->Next) e = e->Next;
  return e;
}

TSubexpressionEntry* FirstSubexpressionEntry() { return ListHead; }

// Earlier entries stay in the list for output, but the cleared indexes and the new mark hide them
// from the search. The constants are kept, so their symbols are shared by the sections.
void OpenSubexpressionSection() {
  PairIndex.clear();
  LongProducts.clear();
  LongProductIndex.clear();
  SectionStart = LastSubexpressionEntry();
  SumChainHead = SumChainTail = nullptr;
}

// Constants are matched by magnitude: 2.5 and -2.5 share one symbol, and the caller carries the
// sign in the term record.
int32_t ConstantSymbol(double value) {
  const double a = std::fabs(value);
  for (const TPzConstant& c : PzConstant)
    if (std::fabs(std::fabs(c.Value) - a) < PolyZeroEps) return c.Symbol;
  // The dummy counts in size(), so this throws once MaxPzConstants real constants exist.
  if (PzConstant.size() > MaxPzConstants) throw EQWError("Too many constants in the equations");
  const int32_t s = NextSymbol();
  ++PzCount;
  PzConstant.push_back(TPzConstant{a, s});
  return s;
}

namespace {

// e holds the new product p and more (rest): p takes e's place under a new
// symbol and e's old content follows as that symbol times the rest; later
// products that hold p use its symbol too
int32_t SplitProduct(TSubexpressionEntry* e, const std::vector<int32_t>& p, const std::vector<int32_t>& rest) {
  const size_t n = p.size();
  // If e is 50 = 7*5*3 and p is {5, 3}, the result is 51 = 5*3 followed by 50 = 51*7. Symbol 50
  // keeps its value, so entries and polynomials that already use it remain correct.
  TSubexpressionEntry* old = NewEntry();
  old->Kind = 0;
  old->Symbol = e->Symbol;
  old->Factors.clear();
  const int32_t ps = NextSymbol();
  // The newest symbol has the highest number and rest is descending, so the factors stay in the
  // order that PairKey expects.
  old->Factors.push_back(ps);
  old->Factors.insert(old->Factors.end(), rest.begin(), rest.end());
  e->Symbol = ps;
  e->Factors = p;
  // The old content now needs ps, so it must come after e, which defines ps.
  InsertAfter(e, old);
  IndexPair(e);
  IndexPair(old);
  // Entries before e need no check, because the search in ExtractProduct stops at the first
  // product that holds p.
  for (TSubexpressionEntry* l = old->Next; l; l = l->Next) {
    if (l->Kind != 0 || l->Factors.size() <= 2 || l->Factors.size() <= n) continue;
    std::vector<int32_t> lr;
    if (!SubMultiset(p, l->Factors, &lr)) continue;
    l->Factors.assign(1, ps);
    l->Factors.insert(l->Factors.end(), lr.begin(), lr.end());
    IndexPair(l);
  }
  RebuildLongProducts();
  return ps;
}

// Does not search: the caller must have ruled out a match, or the same product would get two
// symbols.
TSubexpressionEntry* AppendProduct(const std::vector<int32_t>& p) {
  TSubexpressionEntry* e = NewEntry();
  e->Symbol = NextSymbol();
  e->Factors = p;
  AppendEntry(e);
  NoteProduct(e);
  IndexPair(e);
  return e;
}

}  // namespace

// Returns 0, the constant 1, for a term without factors, and a lone factor as it is; neither makes
// an entry. Otherwise the symbol returned is defined by an entry of the section.
int32_t ExtractProduct(const TTermRecord& record) {
  if (PairProductsFirst) return ExtractProductPairFirst(record);
  if (record.Factors.empty()) return 0;
  if (record.Factors.size() == 1) return record.Factors[0];
  std::vector<int32_t> p(record.Factors);
  std::sort(p.begin(), p.end(), std::greater<>());
  if (!ListHead) return AppendProduct(p)->Symbol;
  if (p.size() == 2) {
    if (TSubexpressionEntry* e = FindPair(p)) return e->Symbol;
    // a pair can only be part of a longer product, the first one in list order
    for (TSubexpressionEntry* e : LongProducts) {
      std::vector<int32_t> rest;
      if (e->Factors.size() > 2 && SubMultiset(p, e->Factors, &rest)) return SplitProduct(e, p, rest);
    }
    return AppendProduct(p)->Symbol;
  }
  // One forward pass is enough although p changes on the way: once p holds the symbol of e, only
  // entries after e can contain that symbol.
  for (TSubexpressionEntry* e = FirstOfSection(); e; e = e->Next) {
    if (e->Kind != 0) continue;
    const size_t m = e->Factors.size(), n = p.size();
    if (n == 2 && m == 2) continue;
    std::vector<int32_t> rest;
    if (m > n && SubMultiset(p, e->Factors, &rest)) return SplitProduct(e, p, rest);
    if (m == n && SubMultiset(p, e->Factors, nullptr)) return e->Symbol;
    if (m < n && SubMultiset(e->Factors, p, &rest)) {
      // With 40 = 5*3 recorded, p = {9, 7, 5, 3} becomes {40, 9, 7}, and the search goes on with
      // the shorter product.
      p.assign(1, e->Symbol);
      p.insert(p.end(), rest.begin(), rest.end());
      if (p.size() == 2)
        if (TSubexpressionEntry* hit = FindPair(p)) return hit->Symbol;
    }
  }
  return AppendProduct(p)->Symbol;
}

// The sum equals sign times the returned symbol, so a recorded sum also serves for its negative.
// symbols and signs run in parallel; a single term is passed through without an entry.
int32_t ExtractSum(const std::vector<int32_t>& symbols, const std::vector<int32_t>& signs, int32_t& sign) {
  sign = 1;
  if (symbols.size() == 1) {
    sign = signs[0];
    return symbols[0];
  }
  std::vector<int32_t> syms(symbols), sg(signs);
  auto append = [&]() {
    TSubexpressionEntry* e = NewEntry();
    e->Kind = 1;
    e->Symbol = NextSymbol();
    e->Terms = syms;
    e->Signs = sg;
    AppendEntry(e);
    if (SumChainTail) {
      SumChainTail->NextSum = e;
    } else {
      SumChainHead = e;
    }
    SumChainTail = e;
    return e->Symbol;
  };
  if (!ListHead) return append();
  // the new sum as an entry, for the search of the longer sums it is part of
  TSubexpressionEntry probe;
  bool probeStale = true;
  for (TSubexpressionEntry* e = SumChainHead; e; e = e->NextSum) {
    const size_t m = e->Terms.size(), n = syms.size();
    int32_t k = 0;
    if (m == n) {
      bool same = true;
      // The first terms fix the ratio and the others must agree: for a recorded a - b, the new sum
      // -a + b gives k = -1 and returns the recorded symbol with sign -1. Terms are compared
      // position by position.
      k = sg[0] * e->Signs[0];
      for (size_t i = 0; i < n && same; ++i) same = e->Terms[i] == syms[i] && e->Signs[i] * k == sg[i];
      if (same) {
        sign = k;
        return e->Symbol;
      }
    } else if (m < n) {
      std::vector<int32_t> rs, rg;
      if (SubSum(*e, syms, sg, k, &rs, &rg)) {
        // With 60 = a - b recorded, c - a + b becomes -60 + c, and the following sums are compared
        // with this shorter form.
        syms.assign(1, e->Symbol);
        sg.assign(1, k);
        syms.insert(syms.end(), rs.begin(), rs.end());
        sg.insert(sg.end(), rg.begin(), rg.end());
        probeStale = true;
        if (syms.size() == 1) {
          sign = sg[0];
          return syms[0];
        }
      }
    } else {
      // The probe is copied only when a longer sum is met, and again after syms was shortened.
      if (probeStale) {
        probe.Terms = syms;
        probe.Signs = sg;
        probeStale = false;
      }
      std::vector<int32_t> rs, rg;
      if (!SubSum(probe, e->Terms, e->Signs, k, &rs, &rg)) continue;
      // split e: the new sum takes its place, its old content follows
      TSubexpressionEntry* old = NewEntry();
      // If e is 60 = a - b + c and the new sum is b - a, then k = -1 and the result is 61 = b - a
      // followed by 60 = -61 + c, which leaves the value of 60 unchanged.
      old->Kind = 1;
      old->Symbol = e->Symbol;
      const int32_t ns = NextSymbol();
      old->Terms.assign(1, ns);
      old->Signs.assign(1, k);
      old->Terms.insert(old->Terms.end(), rs.begin(), rs.end());
      old->Signs.insert(old->Signs.end(), rg.begin(), rg.end());
      e->Symbol = ns;
      e->Terms = syms;
      e->Signs = sg;
      InsertAfter(e, old);
      old->NextSum = e->NextSum;
      e->NextSum = old;
      if (SumChainTail == e) SumChainTail = old;
      // Later sums that hold the new one use its symbol too, each with its own ratio kl, since
      // they may contain it negated.
      for (TSubexpressionEntry* l = old->NextSum; l; l = l->NextSum) {
        if (l->Terms.size() <= n) continue;
        int32_t kl = 0;
        std::vector<int32_t> ls, lg;
        if (!SubSum(probe, l->Terms, l->Signs, kl, &ls, &lg)) continue;
        l->Terms.assign(1, ns);
        l->Signs.assign(1, kl);
        l->Terms.insert(l->Terms.end(), ls.begin(), ls.end());
        l->Signs.insert(l->Signs.end(), lg.begin(), lg.end());
      }
      sign = 1;
      return ns;
    }
  }
  return append();
}

// Consumes the list, which is empty on return. A single term needs no sum entry: its product
// symbol and its sign are the result.
int32_t SumOfProducts(std::vector<TTermRecord>& list, int32_t& sign) {
  std::vector<int32_t> syms, signs;
  for (const TTermRecord& r : list) {
    signs.push_back(r.Sign);
    syms.push_back(ExtractProduct(r));
  }
  list.clear();
  if (syms.size() == 1) {
    sign = signs[0];
    return syms[0];
  }
  return ExtractSum(syms, signs, sign);
}

// For a*b + a*c + d the factor a is chosen, b + c is reduced to a symbol s by the recursive call,
// and the list becomes a*s + d. Each round merges at least two records into one and each recursion
// removes a factor, so the process ends.
void Factorize(std::vector<TTermRecord>& list, int32_t& symbol, int32_t& sign) {
  for (;;) {
    // the most frequent factor among the records of more than one factor
    bool choice = false;
    int32_t f = 0;
    // Records of one factor are not counted, so of two records with such a one among them no
    // factor can reach the count of 2.
    if (list.size() > 1 && !(list.size() == 2 && (list[0].Factors.size() == 1 || list[1].Factors.size() == 1))) {
      std::map<int32_t, int32_t> counts;
      // Starting at 1 demands a factor that two records share; on a tie the factor that reached
      // the count first stays.
      int32_t best = 1;
      for (const TTermRecord& r : list) {
        if (r.Factors.size() <= 1) continue;
        for (size_t i = 0; i < r.Factors.size(); ++i) {
          if (i + 1 < r.Factors.size() && r.Factors[i + 1] == r.Factors[i]) continue;
          // a factor counts once per record, even when its runs are apart
          bool seen = false;
          for (size_t q = 0; q < i && !seen; ++q) seen = r.Factors[q] == r.Factors[i];
          if (seen) continue;
          const int32_t c = ++counts[r.Factors[i]];
          if (c > best) {
            best = c;
            f = r.Factors[i];
            choice = true;
          }
        }
      }
    }
    if (!choice) {
      symbol = SumOfProducts(list, sign);
      return;
    }
    std::vector<TTermRecord> with, rest;
    for (TTermRecord& r : list) {
      auto it = std::find(r.Factors.begin(), r.Factors.end(), f);
      if (r.Factors.size() > 1 && it != r.Factors.end()) {
        // Only one occurrence is removed, so a square keeps its second factor for the recursive
        // call. The record had more than one factor and thus never becomes empty.
        r.Factors.erase(it);
        with.push_back(std::move(r));
      } else {
        rest.push_back(std::move(r));
      }
    }
    int32_t s2 = 0, sign2 = 1;
    Factorize(with, s2, sign2);
    TTermRecord combined;
    combined.Factors = {f, s2};
    // The sign of the inner sum moves to the combined term, as s2 stands for the sum only up to
    // its sign.
    combined.Sign = sign2;
    rest.insert(rest.begin(), std::move(combined));
    list = std::move(rest);
  }
}

// Leaves poly as a single signed symbol; with OptimizeEnabled off, or when no coefficient exceeds
// PolyZeroEps, it stays as it was.
void OptimizePoly(ReihePtr& poly) {
  if (!poly || !OptimizeEnabled) return;
  std::vector<TTermRecord> list;
  for (const Reihe* t = poly; t; t = t->Next) {
    if (!(std::fabs(t->Coef) > PolyZeroEps)) continue;
    TTermRecord r;
    r.Sign = t->Coef >= 0 ? 1 : -1;
    // A coefficient of 1 or -1 is covered by the sign alone; another magnitude becomes one more
    // factor, which can be pulled out like a variable.
    if (std::fabs(std::fabs(t->Coef) - 1.0) > PolyZeroEps) r.Factors.push_back(ConstantSymbol(t->Coef));
    for (const MonomWord* m = t->Monom; m; m = m->Next) {
      int32_t v = m->Value;
      // A monomial word packs the exponents of SymbolsPerWord symbols as digits to the base
      // SymbolRadix, lowest first. In the word with WordIndex 2 the third digit belongs to symbol
      // SymbolsPerWord + 3, and a digit of 2 enters that symbol twice.
      for (int32_t j = 1; j <= SymbolsPerWord && v; ++j) {
        const int32_t d = v % SymbolRadix;
        v /= SymbolRadix;
        for (int32_t k = 0; k < d; ++k) r.Factors.push_back((m->WordIndex - 1) * SymbolsPerWord + j);
      }
    }
    list.push_back(std::move(r));
  }
  if (list.empty()) return;
  int32_t s = 0, sign = 1;
  Factorize(list, s, sign);
  FreePoly(poly);
  poly = MakeSymbolPoly(s, sign);
}

}  // namespace qw
