#pragma once
// The response of a scalar force law to a harmonic motion x = X0 + A sin(2 pi f t):
// one sampled period, and a sweep over frequencies giving the law's
// dynamic stiffness, damping, phase or force amplitude.
#include <cstdint>
#include <vector>

#include "simulation/run/run_data_fwd.h"

namespace qw {

class TBasicScalarForce;

// one period sampled at Forces.size() points (nothing for fewer than two):
// the force, the position and the velocity of each sample. Laws with grip
// and slip start from no contact and accept every sample (run: the run the law belongs to).
void ComputeCycle(TRunData& run, TBasicScalarForce& Law, double X0, double Amplitude, double Freq, std::vector<float>& Forces,
                  std::vector<float>& Xs, std::vector<float>& Vs);

// Values.size() frequencies from FreqMin to FreqMax, a cycle of 1001 samples
// each. Mode 0 and 2: the stiffness -b/A; mode 1: the damping -a/(2 pi f A);
// mode 3 and above: the force amplitude (max - min)/2; a and b are the
// first Fourier coefficients of the force against cos and sin of the phase.
// Phases (degrees) and Freqs are filled as far as they reach.
void ComputeResponse(TRunData& run, TBasicScalarForce& Law, std::vector<float>& Values, std::vector<float>& Phases,
                     std::vector<float>& Freqs, int32_t Mode, double Amplitude, double X0, double FreqMin,
                     double FreqMax);

}  // namespace qw
