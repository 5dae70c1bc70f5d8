#include "stats/prod1.h"

#include <cmath>

#include "random/permute.h"

namespace lq {

namespace {

// mean = S / total and sd = sqrt((Q - S*S/total) / (total - 1)); a deviation whose variance
// term is not positive, or with at most one observation, is exactly 0 (a constant variable).
template <class X>
void meanAndDeviation(double S, double Q, double total, double& mean, double& sd) {
  mean = total == 0 ? 0.0 : static_cast<double>(X(S) / X(total));
  const X variance = X(Q) - X(S) * X(S) / X(total);
  if (total <= 1 || !(variance > 0))
    sd = 0.0;
  else
    sd = static_cast<double>(std::sqrt(variance / (X(total) - X(1))));
}

}  // namespace

void copyTransposed(const Observed& obs, Scratch& s) {
  for (int i = 0; i < obs.n1; ++i)
    for (int j = 0; j < obs.n2; ++j) s.Aprime[j][i] = obs.A[i][j];
}

template <class X>
void standardiseB(const Observed& obs, Scratch& s) {
  double sq[kMaxBehaviours];
  for (int k = 0; k < obs.n4; ++k) s.bsd[k] = 0.0, sq[k] = 0.0;
  for (int i = 0; i < obs.n1; ++i)
    for (int j = 0; j < obs.n2; ++j) {
      if (s.Aprime[j][i] != 1.0) continue;
      const double* b = obs.B[i];
      for (int k = 0; k < obs.n4; ++k) {
        s.bsd[k] = static_cast<double>(X(s.bsd[k]) + X(b[k]));
        sq[k] = static_cast<double>(X(sq[k]) + X(b[k]) * X(b[k]));
      }
    }
  for (int k = 0; k < obs.n4; ++k)
    meanAndDeviation<X>(s.bsd[k], sq[k], obs.total, s.bmean[k], s.bsd[k]);
}

template <class X>
void standardiseC(const Observed& obs, Scratch& s) {
  double sq[kMaxHabitat];
  for (int k = 0; k < obs.n3; ++k) s.csd[k] = 0.0, sq[k] = 0.0;
  for (int i = 0; i < obs.n1; ++i)
    for (int j = 0; j < obs.n2; ++j) {
      if (s.Aprime[j][i] != 1.0) continue;
      for (int k = 0; k < obs.n3; ++k) {
        const double c = obs.C[k][j];
        s.csd[k] = static_cast<double>(X(s.csd[k]) + X(c));
        sq[k] = static_cast<double>(X(sq[k]) + X(c) * X(c));
      }
    }
  for (int k = 0; k < obs.n3; ++k)
    meanAndDeviation<X>(s.csd[k], sq[k], obs.total, s.cmean[k], s.csd[k]);
}

template <class X>
void product1Reference(const Observed& obs, Scratch& s) {
  for (int i = 0; i < obs.n1; ++i)
    for (int k = 0; k < obs.n3; ++k) {
      if (s.csd[k] == 0.0) {
        s.caprime[k][i] = 0.0;
        continue;
      }
      X sum = 0;
      for (int j = 0; j < obs.n2; ++j)
        sum = sum + ((X(obs.C[k][j]) - X(s.cmean[k])) * X(s.Aprime[j][i])) / X(s.csd[k]);
      s.caprime[k][i] = static_cast<double>(sum);
    }
}

template <class X>
void product2Reference(const Observed& obs, Scratch& s, Matrix& out) {
  for (int i = 0; i < obs.n3; ++i)
    for (int k = 0; k < obs.n4; ++k) {
      if (s.bsd[k] == 0.0) {
        out[i][k] = 0.0;
        continue;
      }
      X sum = 0;
      for (int j = 0; j < obs.n1; ++j)
        sum = sum + ((X(obs.B[j][k]) - X(s.bmean[k])) * X(s.caprime[i][j])) / X(s.bsd[k]);
      if (obs.method == 2) sum = sum / (X(obs.total) - X(1));
      out[i][k] = static_cast<double>(sum);
    }
}

// The same sums visiting only the presences. For each station the term of a presence of
// exactly 1 is (C - cmean) / csd, computed once per call; other non-zero presences take the
// literal term. The lanes over k are separate sums, each still added in station order.
template <class X>
void product1(const Observed& obs, Scratch& s) {
  const int n1 = obs.n1, n2 = obs.n2, n3 = obs.n3;
  bool finite = true;
  for (int k = 0; k < n3 && finite; ++k) {
    for (int j = 0; j < n2 && finite; ++j)
      finite = std::isfinite(static_cast<double>(X(obs.C[k][j]) - X(s.cmean[k])));
  }
  if (!finite) return product1Reference<X>(obs, s);

  X unit[kMaxStations][kMaxHabitat];  // the term of a presence of 1, station-major
  X deviation[kMaxStations][kMaxHabitat];
  X csd[kMaxHabitat];
  for (int k = 0; k < n3; ++k) csd[k] = s.csd[k] == 0.0 ? X(1) : X(s.csd[k]);
  for (int j = 0; j < n2; ++j)
    for (int k = 0; k < n3; ++k) {
      deviation[j][k] = X(obs.C[k][j]) - X(s.cmean[k]);
      unit[j][k] = deviation[j][k] / csd[k];
    }

  for (int i = 0; i < n1; ++i) {
    X sum[kMaxHabitat];
    for (int k = 0; k < n3; ++k) sum[k] = 0;
    for (int j = 0; j < n2; ++j) {
      const double a = s.Aprime[j][i];
      if (a == 0.0) continue;
      if (a == 1.0) {
        const X* u = unit[j];
        for (int k = 0; k < n3; ++k) sum[k] = sum[k] + u[k];
      } else {
        const X* d = deviation[j];
        for (int k = 0; k < n3; ++k) sum[k] = sum[k] + (d[k] * X(a)) / csd[k];
      }
    }
    for (int k = 0; k < n3; ++k)
      s.caprime[k][i] = s.csd[k] == 0.0 ? 0.0 : static_cast<double>(sum[k]);
  }
}

// Vectorised across behaviours: each lane is one cell's sum over the species, in order.
template <class X>
void product2(const Observed& obs, Scratch& s, Matrix& out) {
  const int n1 = obs.n1, n3 = obs.n3, n4 = obs.n4;
  static thread_local X centred[kMaxSpecies][kMaxBehaviours];
  X bsd[kMaxBehaviours];
  bool unitDeviations = true;
  for (int k = 0; k < n4; ++k) {
    bsd[k] = s.bsd[k] == 0.0 ? X(1) : X(s.bsd[k]);
    unitDeviations = unitDeviations && s.bsd[k] == 1.0;
  }
  bool finite = true;
  for (int j = 0; j < n1; ++j)
    for (int k = 0; k < n4; ++k) {
      centred[j][k] = X(obs.B[j][k]) - X(s.bmean[k]);
      finite = finite && std::isfinite(static_cast<double>(centred[j][k]));
    }
  if (!finite) return product2Reference<X>(obs, s, out);

  for (int i = 0; i < n3; ++i) {
    X sum[kMaxBehaviours];
    for (int k = 0; k < n4; ++k) sum[k] = 0;
    const double* ca = s.caprime[i];
    for (int j = 0; j < n1; ++j) {
      if (ca[j] == 0.0) continue;  // a signed zero: the sum is unchanged
      const X c = X(ca[j]);
      const X* b = centred[j];
      if (unitDeviations) {
        for (int k = 0; k < n4; ++k) sum[k] = sum[k] + b[k] * c;
      } else {
        for (int k = 0; k < n4; ++k) sum[k] = sum[k] + (b[k] * c) / bsd[k];
      }
    }
    for (int k = 0; k < n4; ++k) {
      X v = sum[k];
      if (obs.method == 2) v = v / (X(obs.total) - X(1));
      out[i][k] = s.bsd[k] == 0.0 ? 0.0 : static_cast<double>(v);
    }
  }
}

template <class X>
void prod1(const Observed& obs, Scratch& s, int flag, Matrix& out) {
  if (flag == 0)
    copyTransposed(obs, s);
  else
    permute(obs, s);
  if (obs.method == 1) {
    for (int k = 0; k < obs.n4; ++k) s.bmean[k] = 0.0, s.bsd[k] = 1.0;
    for (int k = 0; k < obs.n3; ++k) s.cmean[k] = 0.0, s.csd[k] = 1.0;
  } else {
    // Models 1 and 2 keep every species' number of presences: the B side stays as observed.
    if (flag == 0 || obs.model >= 3) standardiseB<X>(obs, s);
    standardiseC<X>(obs, s);
  }
  product1<X>(obs, s);
  product2<X>(obs, s, out);
}

#define LQ_INSTANTIATE(X)                                                  \
  template void prod1<X>(const Observed&, Scratch&, int, Matrix&);         \
  template void standardiseB<X>(const Observed&, Scratch&);                \
  template void standardiseC<X>(const Observed&, Scratch&);                \
  template void product1<X>(const Observed&, Scratch&);                    \
  template void product2<X>(const Observed&, Scratch&, Matrix&);           \
  template void product1Reference<X>(const Observed&, Scratch&);           \
  template void product2Reference<X>(const Observed&, Scratch&, Matrix&);
LQ_INSTANTIATE(double)
LQ_INSTANTIATE(long double)
#undef LQ_INSTANTIATE

}  // namespace lq
