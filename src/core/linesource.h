// The kinds of outside source whose status lines the log's budget bounds (core/linebudget.h),
// apart so that the interfaces that name a source need not see the budget.
#pragma once

#include <cstdint>

enum class LineSource : uint8_t {
  Unit,     // a registered unit's replies: values, failures, protocol errors
  Unasked,  // replies that change nothing (a sender in neither table, an unknown code)
  Ignored,  // packets ignored as forged or unasked for (a scan reply outside a scan)
  Serial,   // text a device sends over its serial or USB link
  Scan,     // a scan's replies
  Found,    // a unit found: discovery's replies, registration's relay interfaces (one source each,
            // whatever the number of units)
  Asked,    // a reply to a request the user made (a Read, a change, a route, a firmware step),
            // while the request waits for it: the user's requests bound these lines
};

