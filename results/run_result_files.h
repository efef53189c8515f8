#pragma once
// The result files of a run: the global variable list's files behind the run
// driver's calls (integration services RewriteResultFiles, AddResultRow,
// CloseResultFiles). At the start of a run every variable is checked against
// the opened model once; a variable whose element has gone is reported and
// recorded as 0.
namespace qw {

class TVariableList;

// checks the variables of a list against the opened model before a run: a
// variable that no longer fits is reported (one message each) and ignored
void PrepareVariablesForRun(TVariableList& List);

// installs the three integration services on GlobalVariableList()
void InstallRunResultFiles();

}  // namespace qw
