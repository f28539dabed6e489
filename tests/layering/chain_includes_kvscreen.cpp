// Must not build: the display chain never sees the kvscreen program.
#include "kvscreen/png_file.h"
