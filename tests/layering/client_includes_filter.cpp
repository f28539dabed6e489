// Must not build: client programs reach the filter through its exports alone.
#include "filter/shared_state.h"
