#pragma once
// The co-simulation settings of a model folder ("input.cosim") coupling the
// tests' first-order lag library (tests/integration/ext_lag_lib.c, model
// "FirstOrderLag", one state of its own) as "Lag": the first coordinate of
// subsystem 1 in, the torque out into the identifier "Torque", the parameter
// k kept in the settings and T taken from the identifier "Tlag".
#include <cstdio>
#include <string>
#include <vector>

#include "results/variable_info.h"

namespace qw::test {

// the settings text with the library's file name and k; items: further items
// of the coupling, written before its output
inline std::string LagSettings(const std::string& library, double k, const std::string& items = "") {
  TVariableInfo angle;
  angle.v_type = 0;
  angle.v_nr = 1;
  angle.v_isubs = 1;
  std::vector<std::string> grvar;
  angle.Save(grvar);
  char value[40];
  std::snprintf(value, sizeof value, "%.17g", k);
  std::string s = "with main;\nwith simulink;\n  filename=" + library +
                  ";\n  caption=\"Lag\";\n  modelname=\"FirstOrderLag\";\n  inputcount=1;\n  outputcount=1;\n"
                  "  statevarcount=1;\n  statevarcountdisc=0;\n  active=true;\n" + items +
                  "  with outputitem;\n    index=0;\n    active=true;\n    parameters=\"Torque\";\n"
                  "    turnoffvalue=0;\n    negative=false;\n"
                  "  with simparam;\n    index=0;\n    usevalue=true;\n    value=" + value + ";\n"
                  "  with simparam;\n    index=1;\n    usevalue=false;\n    parameter=\"Tlag\";\n"
                  "  with inputitem;\n    index=0;\n    negative=false;\n";
  for (const std::string& l : grvar) s += l + "\n";
  return s + "with end;\n";
}

}  // namespace qw::test
