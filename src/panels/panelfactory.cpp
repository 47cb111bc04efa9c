// The program's panel of each slot of the Properties host. A model panel that lands replaces
// its stand-in here.
#include "panels/dialogproperties.h"
#include "panels/taskemptyproperties.h"
#include "panels/taskhc4100properties.h"
#include "panels/tasklu8x8eproperties.h"
#include "panels/tasknv540properties.h"
#include "panels/tasknv6200properties.h"
#include "panels/taskrl300properties.h"
#include "panels/tasktar8x8properties.h"
#include "panels/taskvel8x8rproperties.h"
#include "panels/taskvirtualproperties.h"

std::unique_ptr<CPropertyPanel> CDialogProperties::MakePanel(int slot) {
  switch (slot) {
  case SLOT_EMPTY:
  // Both empty slots share a class, but each call still builds a separate object.
  case SLOT_EMPTY2:
    return std::make_unique<CTaskEmptyProperties>();
  case SLOT_RL300:
    return std::make_unique<CTaskRL300Properties>();
  case SLOT_HC4100:
    return std::make_unique<CTaskHC4100Properties>();
  case SLOT_NV6200_RX:
    return std::make_unique<CTaskNV6200RXProperties>();
  case SLOT_NV6200_TX:
    return std::make_unique<CTaskNV6200TXProperties>();
  case SLOT_NV540_RX:
    return std::make_unique<CTaskNV540RXProperties>();
  case SLOT_NV540_TX:
    return std::make_unique<CTaskNV540TXProperties>();
  case SLOT_TAR8X8:
    return std::make_unique<CTaskTar8x8Properties>();
  case SLOT_VEL8X8R:
    return std::make_unique<CTaskVel8x8RProperties>();
  case SLOT_LU8X8E:
    return std::make_unique<CTaskLU8x8EProperties>();
  case SLOT_VIRTUAL_TX:
    return std::make_unique<CTaskVirtualTXProperties>();
  case SLOT_VIRTUAL_RX:
    return std::make_unique<CTaskVirtualRXProperties>();
  default:
    // The captions below are indexed by slot number, so dropping an entry would shift those after
    // it.
    break;
  }
  // Panels still to come show their caption.
  static const char* const kCaptions[kSlotCount] = {
      "", "", "QX-RL300", "", "NV6200 Receiver", "NV6200 Transmitter", "IP Switcher Output",
      "IP Switcher Input", "NV540 Decoder", "NV540 Encoder", "QX-TAR8x8", "QX-VEL8x8R", "QX-LU8x8E",
  };
  // Unlisted numbers land here too: -1 or kSlotCount would index outside the table, so they get an
  // empty caption.
  const bool known = slot >= 0 && slot < kSlotCount;
  return std::make_unique<CTaskStandInProperties>(QString::fromLatin1(known ? kCaptions[slot] : ""));
}
