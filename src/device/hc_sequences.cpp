// The read-all and write-changed batches: a whole device record turned into command words.
// Each batch stops at a full ring (the ring reports it); the words queued before stay.
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/hc_controller.h"

#include <initializer_list>

namespace {

// The port goes above the low byte and the code into it: Word(2, 62) is 2 * 256 + 62 = 574. Codes
// must stay below 256 or they would run into the port part.
int Word(int p, int code) { return p * 256 + code; }

// Ports count from 1 and index the array directly, so an array used with ports 1 to 3 needs at
// least four elements; element 0 is not read here.
template <typename Array>
auto At(const Array& a, int p) {
  return a[static_cast<size_t>(p)];
}

}  // namespace

// Chooses the words by link kind and hands them to Push in order. The caller is not told when a
// batch was cut short.
void CControllerLink::QueueReadAllSettings() {
  if (!m_pDevice)
    return;
  const bool boot = InBootloader();
  // Stops at the first refused word. Its false result short-circuits the conditions below, so no
  // later group is tried after a refusal.
  const auto push = [this](std::initializer_list<int> words) {
    for (int w : words)
      if (!Push(w))
        return false;
    return true;
  };

  switch (m_nLinkKind) {
  case 0:
    Push(1);
    return;
  case 34:
    // The order of the || terms matters: the first ten words go out in either mode, then the
    // bootloader ends the batch. Otherwise 1 + 6 * 4 + 3 more follow, 38 in all.
    if (!push({2, 3, 4, 6, 7, 13, 14, 15, 16, 17}) || boot || !push({35}))
      return;
    for (int p = 1; p <= 6; ++p)
      if (!push({Word(p, 62), Word(p, 56), Word(p, 58), Word(p, 60)}))
        return;
    push({67, 69, 95});
    return;
  case 11:
    push({2, 3, 4, 6, 87, 89, 91, 93, 13, 14, 15, 16, 95});
    return;
  case 37:
  case 38:
    // Word 5 belongs between 3 and 4 but is left out in the bootloader; leaving it out does not
    // count as a refusal, so the batch goes on.
    if (!push({2, 3}) || (!boot && !push({5})) || !push({4, 6, 13, 14, 15, 16}) || boot)
      return;
    push({95});
    return;
  case 10:
  case 2:
  case 1:
    push({2, 3, 4, 6, 13, 14, 15, 16, 95});
    return;
  default:
    if (!push({2, 3, 4, 6, 13, 14, 15, 16, 17}) || boot || !push({70}))
      return;
    for (int p = 1; p <= 3; ++p)
      if (!push({Word(p, 54)}))
        return;
    if (!push({74}))
      return;
    for (int p = 1; p <= 3; ++p) {
      if (!push({Word(p, 76), Word(p, 80), Word(p, 82), Word(p, 84)}))
        return;
      // Port 1 has no word 86, just as the write batch below queues no 85 for it. Ports 2 and 3
      // give 598 and 854.
      if (p != 1 && !push({Word(p, 86)}))
        return;
    }
    return;
  }
}

// Compares the edited values with the device's copy and queues a word for each relevant
// difference. It does not itself bring the two into line.
void CControllerLink::QueueChangedSettings() {
  if (!m_pDevice)
    return;
  CSDevice& d = *m_pDevice;
  const ControllerSettings& e = d.m_Edit;
  const ControllerSettings& v = d.m_Dev;
  bool networkChanged = false;
  bool auxChanged = false;
  bool full = false;
  // Queues the word when the setting differs; false once the ring refused a word.
  const auto write = [&](bool differs, int word, bool* flag = nullptr) {
    if (full || !differs)
      return !full;
    // Raised before the push, so it is set even for a refused word. No closing word follows in
    // that case, because `full` then blocks every later write.
    if (flag)
      *flag = true;
    full = !Push(word);
    return !full;
  };

  write(!IsSameString(e.m_strName, v.m_strName), 33);
  // An empty pending MAC is none the user gave (a unit found over the network reports only its
  // own copy): it is never written.
  const bool macChanged = !e.m_strMAC.trimmed().isEmpty() && !IsSameMACAddress(e.m_strMAC, v.m_strMAC);

  switch (m_nLinkKind) {
  case 34:
  case 10:
  case 2:
  case 1:
    write(e.m_nRC != v.m_nRC, 35);  // read back, not written
    write(macChanged, 18, &networkChanged);
    write(!IsSameIPAddress(e.m_strMask, v.m_strMask), 20, &networkChanged);
    write(!IsSameIPAddress(e.m_strGateway, v.m_strGateway), 21, &networkChanged);
    write(!IsSameNumber(e.m_strTcpPort, v.m_strTcpPort), 22, &networkChanged);
    write(!IsSameIPAddress(e.m_strIP, v.m_strIP), 19, &networkChanged);
    // Must come after the writes that raise the flag. A changed mask and IP give 20, 19, 23; a
    // changed name alone gives no 23.
    write(networkChanged, 23);
    return;

  case 11:
    write(d.m_nExpInputs != d.m_nExpInputsDev, 112);
    write(d.m_nExpOutputs != d.m_nExpOutputsDev, 113);
    write(d.m_nExpMode != d.m_nExpModeDev, 114);
    write(d.m_nSystemId != d.m_nSystemIdDev, 88);
    write(macChanged, 18, &networkChanged);
    write(!IsSameIPAddress(e.m_strMask, v.m_strMask), 20, &networkChanged);
    write(!IsSameIPAddress(e.m_strGateway, v.m_strGateway), 21, &networkChanged);
    write(e.m_nND != v.m_nND, 71, &networkChanged);
    write(!IsSameIPAddress(e.m_strIP, v.m_strIP), 19, &networkChanged);
    write(networkChanged, 23);
    return;

  case 37:
  case 38:
    write(d.m_nSystemId != d.m_nSystemIdDev, 32);
    write(e.m_nGlobalTcpPort != v.m_nGlobalTcpPort, 79);
    for (int p = 1; p <= 3; ++p) {
      write(At(e.m_aPortRSTX, p) != At(v.m_aPortRSTX, p), Word(p, 117));
      write(At(e.m_aPortControlMode, p) != At(v.m_aPortControlMode, p), Word(p, 115));
      write(At(e.m_aPortIOType, p) != At(v.m_aPortIOType, p), Word(p, 116));
      write(At(e.m_aPortTcpPort, p) != At(v.m_aPortTcpPort, p), Word(p, 118));
      write(At(e.m_aPortGroupA, p) != At(v.m_aPortGroupA, p), Word(p, 119));
      write(At(e.m_aPortGroupB, p) != At(v.m_aPortGroupB, p), Word(p, 120));
      // Tests the edited type, not the device's. Switching port 2 to type 3 queues 628 for the
      // type before 633 for a changed baud rate; with another type, serial differences stay
      // unqueued.
      if (At(e.m_aPortIOType, p) == 3 && p != 1) {
        write(At(e.m_aPortBaud, p) != At(v.m_aPortBaud, p), Word(p, 121));
        write(At(e.m_aPortDataBits, p) != At(v.m_aPortDataBits, p), Word(p, 122));
        write(At(e.m_aPortParity, p) != At(v.m_aPortParity, p), Word(p, 123));
        write(At(e.m_aPortStopBits, p) != At(v.m_aPortStopBits, p), Word(p, 124));
      }
      if (At(e.m_aPortIOType, p) == 1 && p == 1)
        write(At(e.m_aPortIRS, p) != At(v.m_aPortIRS, p), Word(p, 125));
    }
    write(macChanged, 18, &networkChanged);
    write(!IsSameIPAddress(e.m_strMask, v.m_strMask), 20, &networkChanged);
    write(!IsSameIPAddress(e.m_strGateway, v.m_strGateway), 21, &networkChanged);
    write(!IsSameNumber(e.m_strTcpPort, v.m_strTcpPort), 22, &networkChanged);
    write(e.m_nND != v.m_nND, 71, &networkChanged);
    write(!IsSameIPAddress(e.m_strIP, v.m_strIP), 24, &networkChanged);
    write(!IsSameIPAddress(d.m_strAuxMask, d.m_strAuxMaskDev), 28, &auxChanged);
    write(!IsSameIPAddress(d.m_strAuxGateway, d.m_strAuxGatewayDev), 29, &auxChanged);
    write(!IsSameIPAddress(d.m_strAuxIP, d.m_strAuxIPDev), 27, &auxChanged);
    // Goes out for a changed mode or after any auxiliary address word, and raises the flag itself,
    // so a mode change alone gives 26, 30.
    write(d.m_nAuxNetMode != d.m_nAuxNetModeDev || auxChanged, 26, &auxChanged);
    // One closing word covers both groups: if main and auxiliary settings changed, 30 is queued
    // and 25 is not.
    if (auxChanged)
      write(true, 30);
    else
      write(networkChanged, 25);
    return;

  default:
    // The expansion values and system address the LU8x8E and LU4x4E panels edit, in their
    // framed forms (no other model of this sequence edits them).
    write(d.m_nExpInputs != d.m_nExpInputsDev, 90);
    write(d.m_nExpOutputs != d.m_nExpOutputsDev, 92);
    write(d.m_nExpMode != d.m_nExpModeDev, 94);
    write(d.m_nSystemId != d.m_nSystemIdDev, 88);
    for (int p = 1; p <= 3; ++p)
      write(At(e.m_aPortRSTX, p) != At(v.m_aPortRSTX, p), Word(p, 55));
    write(e.m_nDC != v.m_nDC, 73);
    // A difference here is passed over unless the edited m_nDC is 3.
    write(e.m_nDC == 3 && e.m_nPC != v.m_nPC, 77);
    // The bare 79 carries the global port; the same code in the loop below becomes 335, 591 and
    // 847 for ports 1 to 3.
    write(e.m_nGlobalTcpPort != v.m_nGlobalTcpPort, 79);
    for (int p = 1; p <= 3; ++p) {
      write(At(e.m_aPortIOType, p) != At(v.m_aPortIOType, p), Word(p, 75));
      write(At(e.m_aPortTcpPort, p) != At(v.m_aPortTcpPort, p), Word(p, 79));
      write(At(e.m_aPortGroupA, p) != At(v.m_aPortGroupA, p), Word(p, 81));
      write(At(e.m_aPortGroupB, p) != At(v.m_aPortGroupB, p), Word(p, 83));
      // The four serial settings share one word, so changing one or all of them on port 2 queues a
      // single 597.
      write(p != 1 && (At(e.m_aPortBaud, p) != At(v.m_aPortBaud, p) ||
                       At(e.m_aPortDataBits, p) != At(v.m_aPortDataBits, p) ||
                       At(e.m_aPortParity, p) != At(v.m_aPortParity, p) ||
                       At(e.m_aPortStopBits, p) != At(v.m_aPortStopBits, p)),
            Word(p, 85));
    }
    write(macChanged, 18, &networkChanged);
    write(!IsSameIPAddress(e.m_strMask, v.m_strMask), 20, &networkChanged);
    write(!IsSameIPAddress(e.m_strGateway, v.m_strGateway), 21, &networkChanged);
    write(!IsSameNumber(e.m_strTcpPort, v.m_strTcpPort), 22, &networkChanged);
    write(e.m_nND != v.m_nND, 71, &networkChanged);
    write(!IsSameIPAddress(e.m_strIP, v.m_strIP), 19, &networkChanged);
    write(networkChanged, 23);
    return;
  }
}
