// Must not build: the platform stand-ins see none of the other folders.
#include "common/gradd.h"
