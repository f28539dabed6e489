// Marks the library's exports; everything else in the filter stays hidden.
#pragma once

#define KV_EXPORT __attribute__((visibility("default")))
