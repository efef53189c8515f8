/*
 * Eliminates the dependent coordinates from a tree's constraint blocks and later computes their
 * increments from the independent ones. The elimination picks a pivot for each row, scales the row
 * to a unit pivot and subtracts it from the other rows, changing GMatr, CVect and Info in place.
 * ComputeCouplingPairs relies on the pivots and reduced row counts left there, so an elimination
 * has to run first. Blocks and rows are addressed by position in the tree, and a missing row
 * counts as zero throughout. The vector kernels at the end stand apart from this.
 */
#include "integration/coupling_elimination.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "simulation/run_state.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"

namespace qw {
namespace {

// Turns a 1-based position in the tree into the run's subsystem; positions outside ISubsTree give
// null, which Width and Fixed read as no columns.
TSimGeneralSubsystem* Local(TRunData& run, const TTreeInfo& tree, int32_t l) {
  if (l < 1 || l > static_cast<int32_t>(tree.ISubsTree.size())) return nullptr;
  return run.State.GeneralSubsystem(tree.Subsystem(l));
}

// the Gauss-Jordan pass over the blocks of one tree
class TCouplingElimination {
 public:
  // One object serves one pass: start is filled by appending, so a second Eliminate on the same
  // object would find the row counts of the first still in front.
  TCouplingElimination(TRunData& run, TTreeInfo& tree, TRowMatrix* E, bool all, bool largest)
      : run(run), tree(tree), E(E), all(all), largest(largest) {}

  // Sets up the row bookkeeping for all blocks before the first is reduced, because a pivot of one
  // block also changes rows of the others. Blocks of 3 and 2 rows give the offsets 0, 3, 5, so E
  // needs 5 rows.
  void Eliminate() {
    const size_t nb = tree.Blocks.size();
    // the rows of every block at the start, and their place in E
    offset.assign(nb + 1, 0);
    for (size_t b = 0; b < nb; ++b) {
      GijInfRec& info = tree.Blocks[b].Info;
      info.ncons = std::max(info.ncons, 0);
      start.push_back(info.ncons);
      offset[b + 1] = offset[b] + info.ncons;
      if (info.index.size() < static_cast<size_t>(info.ncons)) info.index.resize(static_cast<size_t>(info.ncons));
      // Only the entries added here get their own row number; numbers already present are kept.
      if (info.frcindx.size() < static_cast<size_t>(info.ncons)) {
        const size_t from = info.frcindx.size();
        info.frcindx.resize(static_cast<size_t>(info.ncons));
        for (size_t p = from; p < info.frcindx.size(); ++p) info.frcindx[p] = static_cast<int32_t>(p + 1);
      }
    }
    const int32_t nE = offset[nb];
    if (E && static_cast<int32_t>(E->size()) >= nE) {
      // The row operations run on a copy, since WriteE reorders rows and columns and could not do
      // so in place without overwriting entries it still has to read. Entries missing from a short
      // row of E start as zero.
      work.assign(static_cast<size_t>(nE), std::vector<double>(static_cast<size_t>(nE), 0.0));
      for (int32_t i = 0; i < nE; ++i)
        for (int32_t j = 0; j < nE && static_cast<size_t>(j) < (*E)[static_cast<size_t>(i)].size(); ++j)
          work[static_cast<size_t>(i)][static_cast<size_t>(j)] = (*E)[static_cast<size_t>(i)][static_cast<size_t>(j)];
    } else {
      // An E with fewer than nE rows is treated as not given: the later steps test this pointer
      // and leave the caller's matrix unchanged.
      E = nullptr;
    }
    for (size_t b = 0; b < nb; ++b) EliminateBlock(b);
    if (E) WriteE(nE);
  }

 private:
  TRunData& run;
  TTreeInfo& tree;
  TRowMatrix* E;
  bool all, largest;
  std::vector<int32_t> start, offset;
  TRowMatrix work;  // E by row slot (block offset + row) and original row

  int32_t Width(int32_t l) const {
    const TSimGeneralSubsystem* s = Local(run, tree, l);
    return s ? std::max(s->fSizeCount, 0) : 0;
  }
  // row r (1-based) of block b at local subsystem l; null where there is none
  std::vector<double>* Row(size_t b, int32_t l, int32_t r) {
    // Two things can be absent here: the whole slot of a subsystem, or a single row pointer within
    // it. Both mean that the row has no coefficients there.
    auto& slot = tree.Blocks[b].GMatr;
    if (l < 1 || static_cast<size_t>(l) > slot.size() || !slot[static_cast<size_t>(l - 1)]) return nullptr;
    auto& rows = *slot[static_cast<size_t>(l - 1)];
    return r >= 1 && static_cast<size_t>(r) <= rows.size() ? rows[static_cast<size_t>(r - 1)] : nullptr;
  }
  // the same, made (zero) when it is missing
  std::vector<double>& MakeRow(size_t b, int32_t l, int32_t r) {
    TConstraintBlock& block = tree.Blocks[b];
    if (block.GMatr.size() < static_cast<size_t>(l)) block.GMatr.resize(static_cast<size_t>(l));
    auto& slot = block.GMatr[static_cast<size_t>(l - 1)];
    if (!slot) slot.emplace(static_cast<size_t>(std::max(start[b], r)), nullptr);
    auto& rows = *slot;
    if (rows.size() < static_cast<size_t>(r)) rows.resize(static_cast<size_t>(r), nullptr);
    std::vector<double>*& row = rows[static_cast<size_t>(r - 1)];
    // The block owns the new row and the slot keeps only its address, so FillRows must not move
    // its elements when it grows.
    if (!row) row = &block.FillRows.emplace_back(static_cast<size_t>(Width(l)), 0.0);
    if (row->size() < static_cast<size_t>(Width(l))) row->resize(static_cast<size_t>(Width(l)), 0.0);
    return *row;
  }
  double Entry(size_t b, int32_t l, int32_t r, int32_t c) {
    const std::vector<double>* row = Row(b, l, r);
    return row && c >= 1 && static_cast<size_t>(c) <= row->size() ? (*row)[static_cast<size_t>(c - 1)] : 0.0;
  }
  // A column whose IndxG is 1 is never chosen as pivot, but its coefficients are still scaled and
  // subtracted with the rest of the row.
  bool Fixed(int32_t l, int32_t c) const {
    const TSimGeneralSubsystem* s = Local(run, tree, l);
    return s && c >= 1 && static_cast<size_t>(c) <= s->IndxG.size() && s->IndxG[static_cast<size_t>(c - 1)] == 1;
  }

  // the pivot of row rho of block b: false when the row is dependent
  bool FindPivot(size_t b, int32_t rho, IndRec& pivot, double& value) {
    const GijInfRec& info = tree.Blocks[b].Info;
    // Repeated or out-of-range entries of IndSubs are dropped, and positions it does not name
    // follow in ascending order. With largest set the block's order is ignored.
    std::vector<int32_t> order;
    if (!largest)
      for (int32_t l : info.IndSubs)
        if (l >= 1 && l <= tree.NSubsTree && std::find(order.begin(), order.end(), l) == order.end()) order.push_back(l);
    // every position is searched once, the block's order first
    for (int32_t l = 1; l <= tree.NSubsTree; ++l)
      if (std::find(order.begin(), order.end(), l) == order.end()) order.push_back(l);
    double best = 0.0;
    for (int32_t l : order) {
      const std::vector<double>* row = Row(b, l, rho);
      if (!row) continue;
      const int32_t w = std::min(Width(l), static_cast<int32_t>(row->size()));
      for (int32_t c = 1; c <= w; ++c) {
        const double v = (*row)[static_cast<size_t>(c - 1)];
        // The strict comparison lets the first of equal magnitudes win, which keeps the choice
        // repeatable.
        if (std::abs(v) > best && !Fixed(l, c)) {
          best = std::abs(v);
          pivot = {l, c};
          value = v;
        }
      }
      // With entries 0.2 at the first position and 5.0 at the second, the ordered search stops at
      // 0.2, while the largest search goes on and takes 5.0. A position offering only 1e-6 does
      // not end the search.
      if (!largest && best > kCouplingPivotTolerance) break;
    }
    return best > kCouplingPivotTolerance;
  }

  // Everything that belongs to a row moves together: coefficients, gamma values, original number
  // and the row of E. The coefficient rows are exchanged by pointer. Info.index needs no exchange,
  // as neither row has its pivot recorded yet.
  void SwapRows(size_t b, int32_t r1, int32_t r2) {
    if (r1 == r2) return;
    TConstraintBlock& block = tree.Blocks[b];
    for (auto& slot : block.GMatr)
      if (slot && slot->size() >= static_cast<size_t>(std::max(r1, r2)))
        std::swap((*slot)[static_cast<size_t>(r1 - 1)], (*slot)[static_cast<size_t>(r2 - 1)]);
    for (auto& c : block.CVect)
      if (c.size() >= static_cast<size_t>(std::max(r1, r2))) std::swap(c[static_cast<size_t>(r1 - 1)], c[static_cast<size_t>(r2 - 1)]);
    std::swap(block.Info.frcindx[static_cast<size_t>(r1 - 1)], block.Info.frcindx[static_cast<size_t>(r2 - 1)]);
    if (E) std::swap(work[static_cast<size_t>(offset[b] + r1 - 1)], work[static_cast<size_t>(offset[b] + r2 - 1)]);
  }

  // rows of block q that take part: the active ones
  int32_t ActiveRows(size_t q, size_t current, int32_t idepend) const {
    // In the current block the rows already found dependent lie at the end and are left out.
    // Finished blocks have a reduced ncons, and blocks still to come have their full one.
    return q == current ? start[q] - idepend : tree.Blocks[q].Info.ncons;
  }

  // Each pass settles one row, as kept or dependent, so n0 passes are enough. With 3 rows and the
  // second dependent, pass 2 swaps rows 2 and 3, pass 3 examines the former row 3 at place 2, and
  // ncons ends as 2.
  void EliminateBlock(size_t b) {
    GijInfRec& info = tree.Blocks[b].Info;
    info.idepend = 0;
    const int32_t n0 = start[b];
    for (int32_t r = 1; r <= n0; ++r) {
      const int32_t rho = r - info.idepend;
      IndRec pivot;
      double value = 0.0;
      if (!FindPivot(b, rho, pivot, value)) {
        // dependent: to the end of the block; the row moved in is examined next
        SwapRows(b, rho, n0 - info.idepend);
        ++info.idepend;
        continue;
      }
      info.index[static_cast<size_t>(rho - 1)] = pivot;
      // Scaling comes before the subtraction, which uses the entry in the pivot column directly as
      // its factor and so needs a pivot of 1. FindPivot has made sure that value is above the
      // tolerance in magnitude.
      Normalise(b, rho, 1.0 / value);
      // Starting at b leaves the coefficients of this pivot in earlier blocks;
      // ComputeCouplingPairs copes with them by working from the last block back.
      for (size_t q = all ? 0 : b; q < tree.Blocks.size(); ++q) {
        const auto& slots = tree.Blocks[q].GMatr;
        if (slots.size() < static_cast<size_t>(pivot.Isubs) || !slots[static_cast<size_t>(pivot.Isubs - 1)]) continue;
        const int32_t rows = ActiveRows(q, b, info.idepend);
        for (int32_t rr = 1; rr <= rows; ++rr) {
          if (q == b && rr == rho) continue;
          const double e = Entry(q, pivot.Isubs, rr, pivot.ivar);
          if (e != 0.0) Subtract(q, rr, b, rho, e);
        }
      }
    }
    info.ncons = n0 - info.idepend;
  }

  // the pivot row scaled so that its pivot is 1
  void Normalise(size_t b, int32_t rho, double f) {
    // A pivot of 4 turns the row (4, 2) with gamma 6 into (1, 0.5) with gamma 1.5, so the relation
    // itself is unchanged.
    TConstraintBlock& block = tree.Blocks[b];
    for (auto& slot : block.GMatr)
      if (slot && slot->size() >= static_cast<size_t>(rho))
        if (std::vector<double>* row = (*slot)[static_cast<size_t>(rho - 1)])
          for (double& v : *row) v *= f;
    for (auto& c : block.CVect)
      if (c.size() >= static_cast<size_t>(rho)) c[static_cast<size_t>(rho - 1)] *= f;
    if (E)
      for (double& v : work[static_cast<size_t>(offset[b] + rho - 1)]) v *= f;
  }

  // row rr of block q -= e times the (normalised) pivot row rho of block b
  void Subtract(size_t q, int32_t rr, size_t b, int32_t rho, double e) {
    for (int32_t l = 1; l <= tree.NSubsTree; ++l) {
      const std::vector<double>* prow = Row(b, l, rho);
      if (!prow) continue;
      const bool any = std::any_of(prow->begin(), prow->end(), [](double v) { return v != 0.0; });
      std::vector<double>* target = Row(q, l, rr);
      if (!target) {
        // A new row is made only when there is something to subtract, so that zero rows do not
        // fill up the block.
        if (!any) continue;
        target = &MakeRow(q, l, rr);
      }
      const size_t w = std::min(prow->size(), target->size());
      for (size_t c = 0; c < w; ++c) (*target)[c] -= e * (*prow)[c];
    }
    TConstraintBlock& tq = tree.Blocks[q];
    const TConstraintBlock& tb = tree.Blocks[b];
    // The three gamma vectors are the right-hand sides of the same relation and have to take the
    // same row operation as the coefficients.
    for (size_t L = 0; L < 3; ++L)
      if (tq.CVect[L].size() >= static_cast<size_t>(rr) && tb.CVect[L].size() >= static_cast<size_t>(rho))
        tq.CVect[L][static_cast<size_t>(rr - 1)] -= e * tb.CVect[L][static_cast<size_t>(rho - 1)];
    if (E) {
      auto& dst = work[static_cast<size_t>(offset[q] + rr - 1)];
      const auto& src = work[static_cast<size_t>(offset[b] + rho - 1)];
      for (size_t c = 0; c < dst.size(); ++c) dst[c] -= e * src[c];
    }
  }

  // E in the layout of the kept rows: rows and columns block after block,
  // ncons each, the dropped rows after all the kept ones
  void WriteE(int32_t nE) {
    // Swaps moved the rows of work but not its columns, so the two need separate maps. With blocks
    // of 3 and 2 rows and row 2 of the first dropped, rowSlot is 0, 1, 3, 4, 2 and column is 0, 2,
    // 3, 4, 1, given frcindx counted from 1 at the start.
    std::vector<int32_t> rowSlot, column;  // output index -> row slot, -> original row
    auto add = [&](bool kept) {
      for (size_t b = 0; b < tree.Blocks.size(); ++b) {
        const GijInfRec& info = tree.Blocks[b].Info;
        const int32_t from = kept ? 1 : info.ncons + 1, to = kept ? info.ncons : start[b];
        for (int32_t p = from; p <= to; ++p) {
          rowSlot.push_back(offset[b] + p - 1);
          const int32_t o = info.frcindx[static_cast<size_t>(p - 1)];
          column.push_back(offset[b] + std::clamp(o, 1, start[b]) - 1);
        }
      }
    };
    add(true);
    add(false);
    for (int32_t i = 0; i < nE; ++i) {
      auto& out = (*E)[static_cast<size_t>(i)];
      const auto& in = work[static_cast<size_t>(rowSlot[static_cast<size_t>(i)])];
      for (int32_t j = 0; j < nE; ++j) out[static_cast<size_t>(j)] = in[static_cast<size_t>(column[static_cast<size_t>(j)])];
    }
  }
};

}  // namespace

void ComputeCouplingTerms(TRunData& run, TTreeInfo& tree, TRowMatrix* E, bool AllBlocks) {
  TCouplingElimination(run, tree, E, AllBlocks, false).Eliminate();
}

void ComputeCouplingTermsForConstraints(TRunData& run, TTreeInfo& tree, TRowMatrix* E, bool AllBlocks) {
  TCouplingElimination(run, tree, E, AllBlocks, true).Eliminate();
}

void ComputeCouplingPairs(TRunData& run, TTreeInfo& tree, int32_t levels) {
  levels = std::clamp(levels, 1, 3);
  // Rows of an earlier block may still refer to pivots of later blocks, so those increments must
  // be ready first. Within a block the order is free, since each pivot column was cleared from the
  // other rows.
  for (size_t b = tree.Blocks.size(); b-- > 0;) {
    TConstraintBlock& block = tree.Blocks[b];
    const GijInfRec& info = block.Info;
    for (int32_t r = 1; r <= info.ncons && static_cast<size_t>(r) <= info.index.size(); ++r) {
      const IndRec pivot = info.index[static_cast<size_t>(r - 1)];
      TSimGeneralSubsystem* target = Local(run, tree, pivot.Isubs);
      if (!target || pivot.ivar < 1) continue;
      for (int32_t L = 1; L <= levels; ++L) {
        const auto& gamma = block.CVect[static_cast<size_t>(L - 1)];
        // With gamma 1.5, a coefficient 0.5 and an independent increment 2, the result is -1.5 -
        // 0.5 * 2 = -2.5. A missing gamma counts as zero.
        double v = static_cast<size_t>(r) <= gamma.size() ? -gamma[static_cast<size_t>(r - 1)] : 0.0;
        for (int32_t l = 1; l <= tree.NSubsTree && static_cast<size_t>(l) <= block.GMatr.size(); ++l) {
          const auto& slot = block.GMatr[static_cast<size_t>(l - 1)];
          TSimGeneralSubsystem* s = Local(run, tree, l);
          if (!slot || !s || slot->size() < static_cast<size_t>(r)) continue;
          const std::vector<double>* row = (*slot)[static_cast<size_t>(r - 1)];
          if (!row) continue;
          const TSimVector& dx = s->IntegrSet.dx[static_cast<size_t>(L - 1)];
          const size_t w = std::min({row->size(), dx.size(), static_cast<size_t>(std::max(s->fSizeCount, 0))});
          // The pivot's own term is left out because its dx still holds the old value that v is
          // about to replace.
          for (size_t c = 0; c < w; ++c)
            if (!(l == pivot.Isubs && static_cast<int32_t>(c + 1) == pivot.ivar)) v -= (*row)[c] * dx[c];
        }
        TSimVector& dx = target->IntegrSet.dx[static_cast<size_t>(L - 1)];
        if (static_cast<size_t>(pivot.ivar) <= dx.size()) dx[static_cast<size_t>(pivot.ivar - 1)] = v;
      }
    }
  }
}

void VecCopy(const double* x, double* y, int32_t n) {
  for (int32_t i = 0; i < n; ++i) y[i] = x[i];
}
void VecZero(double* x, int32_t n) {
  for (int32_t i = 0; i < n; ++i) x[i] = 0.0;
}
void VecScale(int32_t n, double* x, double a) {
  for (int32_t i = 0; i < n; ++i) x[i] *= a;
}
void VecAxpy(int32_t n, double* y, const double* x, double a) {
  for (int32_t i = 0; i < n; ++i) y[i] += a * x[i];
}
double VecDot(int32_t n, const double* x, const double* y) {
  // Each product is formed in long double as well, so where that type is wider than double,
  // rounding happens mainly at the final conversion.
  long double s = 0.0L;
  for (int32_t i = 0; i < n; ++i) s += static_cast<long double>(x[i]) * y[i];
  return static_cast<double>(s);
}
double VecDotColumn(int32_t n, const double* x, const TRowMatrix& rows, int32_t j) {
  long double s = 0.0L;
  // Rows beyond the matrix and rows too short for column j add nothing, in line with the missing
  // rows of the elimination.
  for (int32_t i = 0; i < n && static_cast<size_t>(i) < rows.size(); ++i) {
    const auto& row = rows[static_cast<size_t>(i)];
    if (j >= 1 && static_cast<size_t>(j) <= row.size()) s += static_cast<long double>(x[i]) * row[static_cast<size_t>(j - 1)];
  }
  return static_cast<double>(s);
}
// The product is split into its four real terms: (1 + 2i)(3 + 4i) adds 3 - 8 = -5 to the real part
// and 4 + 6 = 10 to the imaginary part. The x arrays must not overlap the y arrays, as y_re is
// changed before x_re is read for the last time.
void VecComplexAxpy(int32_t n, double* y_re, double* y_im, const double* x_re, const double* x_im, double a, double b) {
  VecAxpy(n, y_re, x_re, a);
  VecAxpy(n, y_re, x_im, -b);
  VecAxpy(n, y_im, x_im, a);
  VecAxpy(n, y_im, x_re, b);
}

}  // namespace qw
