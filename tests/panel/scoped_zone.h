// The process's time zone set for the life of the object (TZ, read again by tzset), then
// restored.
#pragma once

#include <time.h>

#include <memory>

#include "tests/support/scoped_env.h"

class ScopedZone {
 public:
  explicit ScopedZone(const char *zone) : tz_(std::make_unique<ScopedEnv>("TZ", zone)) {
    ::tzset();
  }
  ~ScopedZone() {
    tz_.reset();
    ::tzset();
  }
  ScopedZone(const ScopedZone &) = delete;
  ScopedZone &operator=(const ScopedZone &) = delete;

 private:
  std::unique_ptr<ScopedEnv> tz_;
};
