// Must not build: the software display driver never sees the chain above it.
#include "host/video_manager.h"
