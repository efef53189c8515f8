// the record probe built by the C++ compiler
#include "record_probe.c"
