/* Prints the offset of every field and the size of every record of the task
   interface, one "name value" line each, into the file named by the first
   argument; built from the C header by the C and by the C++ compiler. */
#include <stddef.h>
#include <stdio.h>

#include "simulation/task_interface.h"

int main(int argc, char** argv) {
  FILE* f;
  if (argc < 2) return 2;
  f = fopen(argv[1], "w");
  if (!f) return 3;
#define QW_FIELD(r, x) fprintf(f, "%s.%s %lu\n", #r, #x, (unsigned long)offsetof(r, x));
#define QW_SIZE(r) fprintf(f, "%s %lu\n", #r, (unsigned long)sizeof(r));
#include "tests/simulation/probe/record_fields.inc"
  fclose(f);
  return 0;
}
