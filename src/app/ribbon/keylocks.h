// The keyboard's lock states as far as the platform tells them (X11 keyboard indicators);
// where it cannot tell, every lock reads as off.
#pragma once

namespace keylocks {

enum class Lock { Caps, Num, Scroll };

bool IsOn(Lock lock);

}  // namespace keylocks
