/*
 * Builds, combines, differentiates, stores and evaluates polynomials kept as sorted linked lists
 * of heap nodes. The constructors turn symbol numbers or exponent arrays into single terms.
 * MulPoly, the derivatives and the cosine reduction work term by term and pass their partial lists
 * through MergePoly, which restores the order and joins equal monomials. The packing globals are
 * shared by all of this and are not stored in a polynomial, so SetPackingConstants has to run
 * before the first one is built: a later change would give existing words another meaning.
 */
#include "generator/polynomial.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "generator/generator_data.h"

namespace qw {

// These four defaults belong together and match SetPackingConstants(8); changing one alone breaks
// both packing and unpacking.
int32_t MaxExponent = 8;
int32_t SymbolRadix = 9;
int32_t SymbolsPerWord = 9;
std::vector<int32_t> RadixPowers{1, 9, 81, 729, 6561, 59049, 531441, 4782969, 43046721, 387420489};

int32_t N_Global_Symbols = 0;
// With T translations and A angles, the code finds angle j at symbol T+j, its sine at 2T+2A+j and
// its cosine at 2T+3A+j. For T=1, A=2, j=1 these are 2, 7 and 9.
int32_t TranslationalCount = 0;
int32_t AngularCount = 0;
bool PolyEnabled = true;
bool SmallOrderTruncation = false;
int32_t SmallOrderLimit = 2;
std::vector<int32_t> SmallSymbolMarks;
// While this is 0, DiffPolyBySymbol takes plain partial derivatives only, because its chain rule
// needs a positive time symbol.
int32_t TimeSymbol = 0;
// NewSymbolPoly hands out this value plus one, so it must be at least N_Global_Symbols beforehand
// or auxiliary symbols would collide with named ones.
int32_t SymbolCounter = 0;

void SetPackingConstants(int32_t maxExponent) {
  if (maxExponent < 1 || maxExponent > 255) throw EQWError("Bad highest exponent of the polynomials");
  MaxExponent = maxExponent;
  SymbolRadix = maxExponent + 1;
  // Rounding and then subtracting one keeps radix^SymbolsPerWord inside int32_t, including the
  // last entry of RadixPowers. For radix 9 the quotient is about 9.78, rounded to 10, giving 9
  // symbols; 9^9 = 387420489 fits.
  SymbolsPerWord = static_cast<int32_t>(std::nearbyint(std::log(2147483647.0) / std::log(double(SymbolRadix)))) - 1;
  if (SymbolsPerWord < 1) SymbolsPerWord = 1;
  RadixPowers.assign(static_cast<size_t>(SymbolsPerWord) + 1, 1);
  for (int32_t i = 0; i < SymbolsPerWord; ++i)
    RadixPowers[static_cast<size_t>(i) + 1] = RadixPowers[static_cast<size_t>(i)] * SymbolRadix;
}

namespace {

int32_t Pow(int32_t j) { return RadixPowers[static_cast<size_t>(j)]; }

void FreeMonom(MonomWord*& m) {
  while (m) {
    MonomWord* n = m->Next;
    delete m;
    m = n;
  }
}

// Builds the copy through a pointer to the last link, so the descending word order carries over
// without a special case for the first node.
MonomWord* CopyMonom(const MonomWord* m) {
  MonomWord* head = nullptr;
  MonomWord** tail = &head;
  for (; m; m = m->Next) {
    *tail = new MonomWord{m->WordIndex, m->Value, nullptr};
    tail = &(*tail)->Next;
  }
  return head;
}

Reihe* CopyTerm(const Reihe* t) { return new Reihe{CopyMonom(t->Monom), t->Coef, nullptr}; }

void FreeTerm(Reihe* t) {
  FreeMonom(t->Monom);
  delete t;
}

void CheckSymbol(int32_t s) {
  if (s > MaxSymbolNumber) throw EQWError("Too many symbols in the equations");
}

// the digits of two words added; an exponent above MaxExponent is refused
int32_t AddWords(int32_t a, int32_t b) {
  // The sum a + b equals the packed sum of exponents only if no digit carries into its neighbour,
  // hence the test digit by digit. In radix 9, 10 (digits 1,1) plus 9 (digits 0,1) gives 19
  // (digits 1,2), while 10 plus 8 is refused because the lowest digits add up to 9.
  int32_t x = a, y = b;
  for (int32_t j = 0; j < SymbolsPerWord && (x || y); ++j) {
    if (x % SymbolRadix + y % SymbolRadix > MaxExponent)
      throw EQWError("An exponent of the equations exceeds " + std::to_string(MaxExponent));
    x /= SymbolRadix;
    y /= SymbolRadix;
  }
  return a + b;
}

// Merges two descending word lists: words with the same index are added, others are copied, so the
// result is again descending and has no zero words. The inputs are left alone.
MonomWord* MulMonom(const MonomWord* a, const MonomWord* b) {
  MonomWord* head = nullptr;
  MonomWord** tail = &head;
  try {
    while (a || b) {
      MonomWord* n;
      if (a && b && a->WordIndex == b->WordIndex) {
        // The node is linked in with a placeholder value before AddWords runs, so that if AddWords
        // throws, the handler reaches it from head and frees it.
        n = new MonomWord{a->WordIndex, 0, nullptr};
        *tail = n;
        n->Value = AddWords(a->Value, b->Value);
        a = a->Next;
        b = b->Next;
      } else if (!b || (a && a->WordIndex > b->WordIndex)) {
        n = new MonomWord{a->WordIndex, a->Value, nullptr};
        *tail = n;
        a = a->Next;
      } else {
        n = new MonomWord{b->WordIndex, b->Value, nullptr};
        *tail = n;
        b = b->Next;
      }
      tail = &n->Next;
    }
  } catch (...) {
    FreeMonom(head);
    throw;
  }
  return head;
}

}  // namespace

// Compares from the highest word down; a list that continues after an equal start is the larger,
// which makes the constant monomial (nullptr) the smallest. Multiplying both sides by the same
// monomial keeps their order, and MulPoly relies on that.
int32_t CompareMonomials(const MonomWord* a, const MonomWord* b) {
  while (a && b) {
    if (a->WordIndex != b->WordIndex) return a->WordIndex > b->WordIndex ? 1 : -1;
    if (a->Value != b->Value) return a->Value > b->Value ? 1 : -1;
    a = a->Next;
    b = b->Next;
  }
  if (a) return 1;
  if (b) return -1;
  return 0;
}

int32_t MonomExponent(const MonomWord* m, int32_t s) {
  if (s < 1) return 0;
  // Splits the symbol number into a word number from 1 and a digit position from 0. With 9 symbols
  // per word, symbol 11 is digit 1 of word 2; a word value of 27 then gives 27 / 9 % 9 = 3.
  const int32_t w = (s - 1) / SymbolsPerWord + 1, j = (s - 1) % SymbolsPerWord;
  for (; m; m = m->Next)
    if (m->WordIndex == w) return (m->Value / Pow(j)) % SymbolRadix;
  return 0;
}

ReihePtr MakePolyFromExponents(const std::vector<int32_t>& e, double c) {
  // A coefficient below PolyZeroEps gives the zero polynomial, so callers must expect nullptr.
  if (std::fabs(c) < PolyZeroEps) return nullptr;
  const int32_t n = N_Global_Symbols;
  std::vector<int32_t> words;
  if (n >= 1) {
    words.assign(static_cast<size_t>((n - 1) / SymbolsPerWord + 1), 0);
    int32_t acc = 0, mult = 1;
    for (int32_t s = 1; s <= n; ++s) {
      const int32_t w = (s - 1) / SymbolsPerWord + 1, j = (s - 1) % SymbolsPerWord;
      // A new word starts here, so the accumulated digits and the place value start over.
      if (j == 0) {
        acc = 0;
        mult = 1;
      }
      const int32_t es = static_cast<size_t>(s) < e.size() ? e[static_cast<size_t>(s)] : 0;
      if (es < 0 || es > MaxExponent)
        throw EQWError("An exponent of the equations exceeds " + std::to_string(MaxExponent));
      acc += es * mult;
      mult *= SymbolRadix;
      if (j == SymbolsPerWord - 1 || s == n) words[static_cast<size_t>(w) - 1] = acc;
    }
  }
  Reihe* t = new Reihe{nullptr, c, nullptr};
  MonomWord** tail = &t->Monom;
  // Runs from the highest word down to get the descending list, and leaves out zero words because
  // CompareMonomials would otherwise see equal monomials as different.
  for (size_t w = words.size(); w >= 1; --w) {
    if (words[w - 1] == 0) continue;
    *tail = new MonomWord{static_cast<int32_t>(w), words[w - 1], nullptr};
    tail = &(*tail)->Next;
  }
  return t;
}

// With s of 0 or less the exponent is ignored and the result is the constant c. A symbol above
// N_Global_Symbols is reported in a message and gives nullptr rather than an exception.
ReihePtr MakePoly(int32_t s, int32_t e, double c) {
  if (!PolyEnabled || std::fabs(c) < PolyZeroEps) return nullptr;
  if (s > N_Global_Symbols) {
    AppMessageDlg("Internal error: N_Global_Symbols exceed", mtCustom, mbOK);
    return nullptr;
  }
  std::vector<int32_t> ev(static_cast<size_t>(std::max(N_Global_Symbols, 0)) + 1, 0);
  if (s > 0) ev[static_cast<size_t>(s)] = e;
  return MakePolyFromExponents(ev, c);
}

ReihePtr MakeTrigPoly(int32_t j, int32_t which, double c) {
  const int32_t T = TranslationalCount, A = AngularCount;
  // Any value of which other than 1 selects the cosine.
  const int32_t s = which == 1 ? 2 * T + 2 * A + j : 2 * T + 3 * A + j;
  if (s < 1 || s > N_Global_Symbols) throw EQWError("Internal error: angle number out of range");
  std::vector<int32_t> ev(static_cast<size_t>(N_Global_Symbols) + 1, 0);
  ev[static_cast<size_t>(s)] = 1;
  return MakePolyFromExponents(ev, c);
}

// Unlike MakePoly, this accepts numbers above N_Global_Symbols, up to MaxSymbolNumber, and does
// not look at PolyEnabled. With s below 1 it gives the constant c, which TruncatePoly uses as its
// factor 1.
ReihePtr MakeSymbolPoly(int32_t s, int32_t c) {
  Reihe* t = new Reihe{nullptr, static_cast<double>(c), nullptr};
  if (s >= 1) {
    CheckSymbol(s);
    t->Monom = new MonomWord{(s - 1) / SymbolsPerWord + 1, Pow((s - 1) % SymbolsPerWord), nullptr};
  }
  return t;
}

ReihePtr NewSymbolPoly() {
  // Checked before the counter moves, so a refused request leaves SymbolCounter unchanged.
  CheckSymbol(SymbolCounter + 1);
  ++SymbolCounter;
  return MakeSymbolPoly(SymbolCounter, 1);
}

void FreePoly(ReihePtr& poly) {
  while (poly) {
    Reihe* n = poly->Next;
    FreeTerm(poly);
    poly = n;
  }
}

void MovePoly(ReihePtr& src, ReihePtr& dst) {
  // Without this test, moving a variable onto itself would free the list and lose it.
  if (&src == &dst) return;
  FreePoly(dst);
  dst = src;
  src = nullptr;
}

ReihePtr CopyPoly(const Reihe* poly) {
  Reihe* head = nullptr;
  Reihe** tail = &head;
  for (; poly; poly = poly->Next) {
    *tail = CopyTerm(poly);
    tail = &(*tail)->Next;
  }
  return head;
}

int32_t PolyTermCount(const Reihe* poly) {
  int32_t n = 0;
  for (; poly; poly = poly->Next) ++n;
  return n;
}

double FirstCoef(const Reihe* poly) { return poly ? poly->Coef : 0.0; }

// Scaling keeps the term order. A factor below PolyZeroEps empties the polynomial, but single
// coefficients that become tiny stay until DropSmallTerms is called.
void ScalePoly(ReihePtr& poly, double c) {
  if (std::fabs(c) < PolyZeroEps) {
    FreePoly(poly);
    return;
  }
  for (Reihe* t = poly; t; t = t->Next) t->Coef *= c;
}

// Takes over the nodes of a and b and relinks them without allocating; both variables end up empty
// unless one of them is also result. The two must own separate, sorted lists, since nodes with
// equal monomials are joined and one of them freed. Merging 2x^2 + 3 with -2x^2 + 1 drops both
// square terms and leaves 4.
void MergePoly(ReihePtr& a, ReihePtr& b, ReihePtr& result) {
  Reihe* x = a;
  Reihe* y = b;
  a = nullptr;
  b = nullptr;
  Reihe* head = nullptr;
  Reihe** tail = &head;
  while (x && y) {
    const int32_t c = CompareMonomials(x->Monom, y->Monom);
    Reihe* out = nullptr;
    if (c > 0) {
      out = x;
      x = x->Next;
    } else if (c < 0) {
      out = y;
      y = y->Next;
    } else {
      x->Coef += y->Coef;
      Reihe* yn = y->Next;
      FreeTerm(y);
      y = yn;
      Reihe* xn = x->Next;
      if (std::fabs(x->Coef) < PolyZeroEps) {
        FreeTerm(x);
      } else {
        out = x;
      }
      x = xn;
    }
    if (out) {
      out->Next = nullptr;
      *tail = out;
      tail = &out->Next;
    }
  }
  *tail = x ? x : y;
  // If result is a or b, its nodes have already been taken over above; any other result still owns
  // an old list that has to go.
  if (&result != &a && &result != &b) FreePoly(result);
  result = head;
}

// Copies what it needs and replaces result only at the end, so result may be the variable that
// owns a or b.
void AddPoly(const Reihe* a, const Reihe* b, ReihePtr& result) {
  Reihe* head = nullptr;
  Reihe** tail = &head;
  auto emit = [&](Reihe* t) {
    *tail = t;
    tail = &t->Next;
  };
  while (a && b) {
    const int32_t c = CompareMonomials(a->Monom, b->Monom);
    if (c > 0) {
      emit(CopyTerm(a));
      a = a->Next;
    } else if (c < 0) {
      emit(CopyTerm(b));
      b = b->Next;
    } else {
      const double s = a->Coef + b->Coef;
      if (std::fabs(s) >= PolyZeroEps) {
        Reihe* t = CopyTerm(a);
        t->Coef = s;
        emit(t);
      }
      a = a->Next;
      b = b->Next;
    }
  }
  for (const Reihe* r = a ? a : b; r; r = r->Next) emit(CopyTerm(r));
  FreePoly(result);
  result = head;
}

void MulPoly(const Reihe* a, const Reihe* b, ReihePtr& result) {
  if (!a || !b) {
    FreePoly(result);
    return;
  }
  const size_t na = static_cast<size_t>(PolyTermCount(a)), nb = static_cast<size_t>(PolyTermCount(b));
  if (na * nb > MaxPolyProductWork) throw EQWError("A product of the equations is too large");
  // The shorter operand drives the outer loop, which keeps the number of merges down.
  const Reihe* outer = na <= nb ? a : b;
  const Reihe* inner = na <= nb ? b : a;
  std::vector<const Reihe*> outerTerms;
  for (const Reihe* t = outer; t; t = t->Next) outerTerms.push_back(t);
  Reihe* sum = nullptr;
  Reihe* partial = nullptr;
  try {
    // One outer term times the sorted inner list gives a partial list that is already sorted,
    // ready for MergePoly. The merge empties partial, so each round starts from nullptr.
    for (size_t i = outerTerms.size(); i-- > 0;) {
      const Reihe* o = outerTerms[i];
      Reihe** tail = &partial;
      for (const Reihe* t = inner; t; t = t->Next) {
        MonomWord* m = MulMonom(o->Monom, t->Monom);
        // Dropping the product here keeps it out of the sum and out of the term count checked
        // below.
        if (SmallOrderTruncation && ExceedsSmallOrder(m)) {
          FreeMonom(m);
          continue;
        }
        // The product is stored even below PolyZeroEps: 1e-8 times 1e-8 leaves a term of 1e-16
        // unless a later merge cancels it.
        const double c = static_cast<double>(static_cast<long double>(o->Coef) * static_cast<long double>(t->Coef));
        *tail = new Reihe{m, c, nullptr};
        tail = &(*tail)->Next;
      }
      MergePoly(sum, partial, sum);
      if (static_cast<size_t>(PolyTermCount(sum)) > MaxPolyTerms)
        throw EQWError("A product of the equations has too many terms");
    }
  } catch (...) {
    FreePoly(sum);
    FreePoly(partial);
    throw;
  }
  // Old contents go only after the last read of a and b, so result may own either operand, and a
  // throw leaves it as it was.
  FreePoly(result);
  result = sum;
}

void DropSmallTerms(ReihePtr& poly) {
  Reihe** p = &poly;
  while (*p) {
    if (std::fabs((*p)->Coef) < PolyZeroEps) {
      Reihe* t = *p;
      *p = t->Next;
      FreeTerm(t);
    } else {
      p = &(*p)->Next;
    }
  }
}

void DiffTermBySymbol(const Reihe* poly, int32_t s, ReihePtr& result) {
  // result is cleared before poly is read, so it must not own poly. It stays nullptr when the
  // symbol does not occur.
  FreePoly(result);
  if (!poly || s < 1) return;
  const int32_t w = (s - 1) / SymbolsPerWord + 1, j = (s - 1) % SymbolsPerWord;
  int32_t pos = 0;
  const MonomWord* m = poly->Monom;
  for (; m && m->WordIndex != w; m = m->Next) ++pos;
  if (!m) return;
  const int32_t e = (m->Value / Pow(j)) % SymbolRadix;
  if (e < 1) return;
  Reihe* t = CopyTerm(poly);
  t->Coef *= e;
  MonomWord** p = &t->Monom;
  // Walks to the same position in the copy, where the exponent is lowered by subtracting one unit
  // of its digit. For 5x^3 with x as symbol 2 in radix 9, the coefficient becomes 15 and the word
  // goes from 27 to 18, that is x^2.
  for (int32_t i = 0; i < pos; ++i) p = &(*p)->Next;
  (*p)->Value -= Pow(j);
  // An emptied word has to be unlinked to keep the rule of no zero words; the derivative of x by x
  // thus ends as a constant without a monomial.
  if ((*p)->Value == 0) {
    MonomWord* dead = *p;
    *p = dead->Next;
    delete dead;
  }
  result = t;
}

namespace {

// result += d(term)/dx_s
void AddTermDerivative(const Reihe* t, int32_t s, ReihePtr& result) {
  ReihePtr d = nullptr;
  DiffTermBySymbol(t, s, d);
  if (d) MergePoly(result, d, result);
}

// result += d(term)/dx_s * factor
void AddTermDerivativeTimes(const Reihe* t, int32_t s, const Reihe* factor, ReihePtr& result) {
  ReihePtr d = nullptr;
  DiffTermBySymbol(t, s, d);
  if (!d) return;
  // MulPoly may throw, and the holder then frees d.
  TPolyHolder hold(d);
  ReihePtr p = nullptr;
  MulPoly(d, factor, p);
  MergePoly(result, p, result);
}

}  // namespace

void DiffPolyBySymbol(const Reihe* poly, ReihePtr& result, int32_t s) {
  ReihePtr sum = nullptr;
  try {
    for (const Reihe* t = poly; t; t = t->Next) {
      // For the time symbol the chain rule is applied: the derivative by symbol p is multiplied by
      // symbol p+1, and that by p+1 with symbol p+2. So 4x_p^2 contributes 8·x_p·x_(p+1). The
      // explicit dependence on time is added after this loop.
      if (s == TimeSymbol && s > 0) {
        for (const auto& f : TimeFunctionList) {
          if (f->SecondaryFunction || f->FunctionPosition <= 0) continue;
          const int32_t p = f->FunctionPosition;
          TPolyHolder x1(MakeSymbolPoly(p + 1, 1)), x2(MakeSymbolPoly(p + 2, 1));
          AddTermDerivativeTimes(t, p, x1.get(), sum);
          AddTermDerivativeTimes(t, p + 1, x2.get(), sum);
        }
      }
      AddTermDerivative(t, s, sum);
    }
  } catch (...) {
    FreePoly(sum);
    throw;
  }
  FreePoly(result);
  result = sum;
}

void DiffPolyByAngle(const Reihe* poly, ReihePtr& result, int32_t j) {
  const int32_t T = TranslationalCount, A = AngularCount;
  ReihePtr sum = nullptr;
  try {
    // The sine differentiates to the cosine and the cosine to minus the sine, hence the
    // coefficient -1. A term sin^2 gives 2·sin·cos.
    TPolyHolder cosj(MakeSymbolPoly(2 * T + 3 * A + j, 1)), msinj(MakeSymbolPoly(2 * T + 2 * A + j, -1));
    for (const Reihe* t = poly; t; t = t->Next) {
      ReihePtr d = nullptr;
      DiffTermBySymbol(t, T + j, d);
      AddTermDerivativeTimes(t, 2 * T + 2 * A + j, cosj.get(), d);
      AddTermDerivativeTimes(t, 2 * T + 3 * A + j, msinj.get(), d);
      if (d) MergePoly(sum, d, sum);
    }
  } catch (...) {
    FreePoly(sum);
    throw;
  }
  FreePoly(result);
  result = sum;
}

void ReduceCosSquares(ReihePtr& poly) {
  // Terms are in descending order, so a first term without a monomial means the whole polynomial
  // is a constant.
  if (!poly || !poly->Monom || AngularCount == 0) return;
  const int32_t T = TranslationalCount, A = AngularCount;
  // Each angle gets one pass that takes out a single cosine square per term: cos^5 becomes cos^3 -
  // cos^3·sin^2, not a fully reduced form.
  for (int32_t j = 1; j <= A; ++j) {
    const int32_t sc = 2 * T + 3 * A + j;
    bool any = false;
    for (const Reihe* t = poly; t; t = t->Next) {
      if (MonomExponent(t->Monom, sc) < 2) continue;
      any = true;
      // the sine squared must fit: refused before the polynomial is touched
      if (MonomExponent(t->Monom, 2 * T + 2 * A + j) + 2 > MaxExponent)
        throw EQWError("An exponent of the equations exceeds " + std::to_string(MaxExponent));
    }
    if (!any) continue;
    const int32_t w = (sc - 1) / SymbolsPerWord + 1, jd = (sc - 1) % SymbolsPerWord;
    std::vector<Reihe*> terms;
    for (Reihe* t = poly; t; t = t->Next) terms.push_back(t);
    // Cut apart so that each term is a polynomial of its own; otherwise CopyPoly and MulPoly below
    // would run on into the terms after it.
    for (Reihe* t : terms) t->Next = nullptr;
    poly = nullptr;
    ReihePtr out = nullptr;
    ReihePtr sq = nullptr;
    {
      TPolyHolder ms(MakeSymbolPoly(2 * T + 2 * A + j, -1)), ps(MakeSymbolPoly(2 * T + 2 * A + j, 1));
      MulPoly(ms.get(), ps.get(), sq);
    }
    TPolyHolder msin2(sq);
    size_t i = terms.size();
    try {
      while (i > 0) {
        Reihe* t = terms[--i];
        terms[i] = nullptr;
        // Lowers the cosine exponent by two, then adds the remaining term once as it is and once
        // times -sin^2. For 3cos^2 that is 3 and -3sin^2. Merging is needed because the new
        // monomials may belong elsewhere in the order.
        if (MonomExponent(t->Monom, sc) >= 2) {
          MonomWord** p = &t->Monom;
          while ((*p)->WordIndex != w) p = &(*p)->Next;
          (*p)->Value -= 2 * Pow(jd);
          if ((*p)->Value == 0) {
            MonomWord* dead = *p;
            *p = dead->Next;
            delete dead;
          }
          ReihePtr second = nullptr;
          TPolyHolder hold(t);
          MulPoly(t, msin2.get(), second);
          ReihePtr first = CopyPoly(t);
          MergePoly(out, first, out);
          MergePoly(out, second, out);
        } else {
          ReihePtr single = t;
          MergePoly(out, single, out);
        }
      }
    } catch (...) {
      // Terms below i have not been handed on yet and are still owned by the vector.
      for (size_t k = 0; k < i; ++k) {
        ReihePtr t = terms[k];
        FreePoly(t);
      }
      FreePoly(out);
      throw;
    }
    poly = out;
  }
}

// Adds up the exponents of the marked symbols and compares the total with SmallOrderLimit. With a
// limit of 2, a product of two marked symbols passes and a marked cube does not. Symbols above
// N_Global_Symbols do not count.
bool ExceedsSmallOrder(const MonomWord* m) {
  int32_t total = 0;
  for (; m; m = m->Next) {
    int32_t v = m->Value;
    for (int32_t j = 1; j <= SymbolsPerWord && v; ++j) {
      const int32_t d = v % SymbolRadix;
      v /= SymbolRadix;
      if (d <= 0) continue;
      const int32_t s = (m->WordIndex - 1) * SymbolsPerWord + j;
      if (s <= N_Global_Symbols && static_cast<size_t>(s) < SmallSymbolMarks.size() &&
          SmallSymbolMarks[static_cast<size_t>(s)] == 1) {
        total += d;
        if (total > SmallOrderLimit) return true;
      }
    }
  }
  return false;
}

// Multiplies by 1 with the limit set to 0, so MulPoly drops each term containing a marked symbol.
// This works only while SmallOrderTruncation is on; otherwise the result is a plain copy. The
// saved limit is restored on both ways out.
ReihePtr TruncatePoly(const Reihe* poly) {
  const int32_t saved = SmallOrderLimit;
  SmallOrderLimit = 0;
  ReihePtr result = nullptr;
  try {
    TPolyHolder one(MakeSymbolPoly(0, 1));
    MulPoly(poly, one.get(), result);
  } catch (...) {
    SmallOrderLimit = saved;
    throw;
  }
  SmallOrderLimit = saved;
  return result;
}

void ExpandPoly(const Reihe* poly, TExpandedPoly& list) {
  list.clear();
  for (; poly; poly = poly->Next) {
    // Written as a negated comparison so that a NaN coefficient is skipped as well.
    if (!(std::fabs(poly->Coef) > PolyZeroEps)) continue;
    TExpandedTerm r;
    r.Coef = poly->Coef;
    for (const MonomWord* m = poly->Monom; m; m = m->Next) {
      int32_t v = m->Value;
      for (int32_t j = 1; j <= SymbolsPerWord && v; ++j) {
        const int32_t d = v % SymbolRadix;
        v /= SymbolRadix;
        if (d == 0) continue;
        // Tested before the count goes up, which keeps the index within the arrays, whose slot 0
        // is unused.
        if (r.FactorCount == MaxTermFactors) throw EQWError("A term of the equations has too many factors");
        ++r.FactorCount;
        r.FactorSymbol[r.FactorCount] = (m->WordIndex - 1) * SymbolsPerWord + j;
        r.FactorExponent[r.FactorCount] = d;
      }
    }
    list.push_back(r);
  }
}

void FreeExpandedPoly(TExpandedPoly& list) { list.clear(); }

// ---- text block ----

namespace {

std::string CoefText(double c) {
  // sign or blank, one digit, ".", 16 digits, "E", the exponent's sign, four digits
  char buf[64];
  // Seventeen significant digits are enough to read the same double back. The exponent is
  // rewritten to four digits, so 1.5 becomes " 1.5000000000000000E+0000".
  std::snprintf(buf, sizeof buf, "%.16E", std::fabs(c));
  std::string s(buf);
  const size_t e = s.find('E');
  const int32_t ex = std::atoi(s.c_str() + e + 1);
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%04d", ex < 0 ? '-' : '+', ex < 0 ? -ex : ex);
  return (std::signbit(c) && c != 0.0 ? "-" : " ") + s.substr(0, e) + tail;
}

// the next line without its line end; false at the end of the stream
bool NextLine(std::istream& in, std::string& line) {
  line.clear();
  char ch;
  bool any = false;
  while (in.get(ch)) {
    any = true;
    if (ch == '\n') break;
    if (line.size() > 64) throw EQWError("Polynomial text: a line is too long");
    line += ch;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A last line without a line end still counts as a line, and an empty line is not mistaken for
  // the end of the stream.
  return any;
}

std::string Trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

int32_t ReadInteger(std::istream& in) {
  std::string line;
  if (!NextLine(in, line)) throw EQWError("Polynomial text: unexpected end");
  const std::string t = Trimmed(line);
  int32_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole trimmed text must be used up, so "12x" is refused just like an empty or overflowing
  // number.
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
    throw EQWError("Polynomial text: '" + t + "' is not an integer");
  return v;
}

double ReadReal(const std::string& line) {
  std::string t = Trimmed(line);
  // std::from_chars does not accept a leading plus sign. It does accept "inf" and "nan", which the
  // isfinite test below turns away.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  double v = 0.0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v))
    throw EQWError("Polynomial text: '" + t + "' is not a number");
  return v;
}

// Accepts only values the packing could have produced: positive, with nothing left after
// SymbolsPerWord digits. With 9 digits of radix 9 the largest is 387420488.
bool ValidWordValue(int32_t v) {
  if (v <= 0) return false;
  for (int32_t j = 0; j < SymbolsPerWord; ++j) {
    if (v % SymbolRadix > MaxExponent) return false;
    v /= SymbolRadix;
  }
  return v == 0;
}

// reads one block; builds the polynomial when poly is given
void ReadBlock(std::istream& in, ReihePtr* poly) {
  Reihe* head = nullptr;
  Reihe** tail = &head;
  const int32_t maxWord = (MaxSymbolNumber - 1) / SymbolsPerWord + 1;
  try {
    size_t terms = 0;
    const Reihe* prev = nullptr;
    std::string line;
    for (;;) {
      if (!NextLine(in, line)) throw EQWError("Polynomial text: unexpected end");
      if (!line.empty() && line[0] == '@') break;
      if (++terms > MaxPolyTerms) throw EQWError("Polynomial text: too many terms");
      Reihe* t = new Reihe{nullptr, ReadReal(line), nullptr};
      *tail = t;
      tail = &t->Next;
      MonomWord** mt = &t->Monom;
      // Starting one above the highest word lets a single comparison enforce both the upper bound
      // and the strictly descending order.
      int32_t lastWord = maxWord + 1;
      for (;;) {
        if (!NextLine(in, line)) throw EQWError("Polynomial text: unexpected end");
        if (!line.empty() && line[0] == '&') break;
        const std::string wt = Trimmed(line);
        int32_t w = 0;
        const auto r = std::from_chars(wt.data(), wt.data() + wt.size(), w);
        if (wt.empty() || r.ec != std::errc() || r.ptr != wt.data() + wt.size())
          throw EQWError("Polynomial text: '" + wt + "' is not an integer");
        const int32_t v = ReadInteger(in);
        if (w < 1 || w >= lastWord) throw EQWError("Polynomial text: bad word number " + std::to_string(w));
        if (!ValidWordValue(v)) throw EQWError("Polynomial text: bad word value " + std::to_string(v));
        lastWord = w;
        *mt = new MonomWord{w, v, nullptr};
        mt = &(*mt)->Next;
      }
      // terms stay in descending order, each monomial once
      if (prev && CompareMonomials(prev->Monom, t->Monom) <= 0) throw EQWError("Polynomial text: terms out of order");
      prev = t;
    }
  } catch (...) {
    FreePoly(head);
    throw;
  }
  // The target is replaced only after the closing "@" was read, so a malformed block leaves it
  // unchanged. Skipping goes through the same checks and then discards the list.
  if (poly) {
    FreePoly(*poly);
    *poly = head;
  } else {
    FreePoly(head);
  }
}

}  // namespace

// The caller's polynomial itself is reduced, not a copy. A term is its coefficient, pairs of word
// number and value, and "&"; for 3x^2 with x as symbol 2 in radix 9 the pair is 1 and 18. The
// packing constants are not written, so reading needs the same ones.
void WritePoly(std::ostream& out, ReihePtr& poly) {
  ReduceCosSquares(poly);
  for (const Reihe* t = poly; t; t = t->Next) {
    out << CoefText(t->Coef) << "\r\n";
    for (const MonomWord* m = t->Monom; m; m = m->Next) out << m->WordIndex << "\r\n" << m->Value << "\r\n";
    out << "&\r\n";
  }
  out << "@\r\n";
  if (!out) throw EQWError("File write error -> polynomial work file");
}

void ReadPoly(std::istream& in, ReihePtr& poly) { ReadBlock(in, &poly); }

void SkipPoly(std::istream& in) { ReadBlock(in, nullptr); }

long double EvaluatePoly(const Reihe* poly, const std::vector<double>& values) {
  long double sum = 0.0L;
  for (; poly; poly = poly->Next) {
    long double p = poly->Coef;
    for (const MonomWord* m = poly->Monom; m; m = m->Next) {
      int32_t v = m->Value;
      for (int32_t j = 1; j <= SymbolsPerWord && v; ++j) {
        const int32_t d = v % SymbolRadix;
        v /= SymbolRadix;
        if (!d) continue;
        const size_t s = static_cast<size_t>((m->WordIndex - 1) * SymbolsPerWord + j);
        // A symbol without a value counts as 0 and so cancels its term; values[0] is not used, as
        // symbols start at 1.
        const long double x = s < values.size() ? values[s] : 0.0;
        for (int32_t k = 0; k < d; ++k) p *= x;
      }
    }
    sum += p;
  }
  return sum;
}

}  // namespace qw
