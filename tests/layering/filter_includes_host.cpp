// Must not build: the filter library never sees the display chain host.
#include "host/painter.h"
