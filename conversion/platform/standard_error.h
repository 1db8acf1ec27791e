// SPDX-License-Identifier: MIT
// Standard error held off while a library prints messages of its own.
#pragma once

namespace quentra::platform {

// Standard error leads nowhere for the holder's lifetime, for a library
// that prints messages of its own there while its failure is reported by
// the caller, once. errno is kept through the destructor.
class StandardErrorHeld {
  public:
    StandardErrorHeld();
    ~StandardErrorHeld();
    StandardErrorHeld(const StandardErrorHeld &) = delete;
    StandardErrorHeld &operator=(const StandardErrorHeld &) = delete;

  private:
    int saved_;
};

} // namespace quentra::platform
