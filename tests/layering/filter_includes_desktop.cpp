// Must not compile: the filter never sees the desktop adapters.
#include "desktop/x11_connection.h"
