/*
 * Looks up fixed texts by number in a compile-time table and returns them as QString. Load and Has
 * go through Find, a binary search over the sorted entries; Caption and Tooltip call Load and cut
 * its result at the first line break. Nothing here changes at run time, so no call has to come
 * before another. An id without an entry ends as an empty string in the text functions, not as an
 * error.
 */
#include "app/stringtable.h"

#include <algorithm>
#include <iterator>

namespace {

// Plain pointers to literals let the whole table be constexpr. Only the first line break in a text
// divides it: a second one would stay inside the caption.
struct Entry {
  int id;
  const char* text;
};

// Sorted by id.
constexpr Entry kStrings[] = {
    {201, "Scan"},
    {202, "Network Scan"},
    {209, "Application"},
    {210, "Project"},
    {212, "Exit from Application\nExit Application"},
    {216, "Paste"},
    {217, "Cut"},
    {218, "Copy"},
    {219, "Duplicate"},
    {220, "Delete"},
    {222, "Undo"},
    {223, "Redo"},
    {240, "Lock Selected GUI Elements\nLock"},
    {241, "Unlock Selected GUI Elements\nUnlock"},
    {247, "Wizard to Create Video over IP Matrix\nAuto Wizard"},
    {249, "Link Real Devices with IP System Configuration\nLink"},
    {251, "Tree"},
    {252, "Icons"},
    {265, "Actual Size"},
    {266, "Fit to Window"},
    {267, "Zoom In"},
    {268, "Zoom Out"},
    {299, "Show Devices Window\nDevices"},
    {300, "Show IP Matrix System Window\nIP System"},
    {301, "Show Video over IP Receivers Window\nIP Receivers"},
    {302, "Show Video over IP Transmitters Window\nIP Transmitters"},
    {303, "Show Status Information Window\nStatus"},
    {304, "Show Properties Window\nProperties"},
    {306, "Show Devices Library Window\nDevices Library"},
    {307, "Show Groups GUI Library Window\nGroups Library"},
    {319, "Software Downloads"},
    {329, "Upload System Project"},
    {330, "Download System Project"},
    {337, "Save Layout"},
    {338, "Default Layout"},
    {339, "Layout 1"},
    {340, "Layout 2"},
    {341, "Layout 3"},
    {342, "Layout 4"},
    {343, "Layout 5"},
    {344, "Layout 6"},
    {345, "Layout 7"},
    {346, "Layout 8"},
    {350, "Help"},
    {351, "Tech Guides"},
    {352, "Quick Overview"},
    {353, "Update History"},
    {354, "Tessaly Website\nWebsite"},
    {358, "About"},
    {359, "About Tessaly Management Software\nAbout"},
    {442, "Checkbox 1"},
    {443, "Checkbox 2"},
    {444, "Checkbox 3"},
    {445, "Radio Button 1"},
    {446, "Radio Button 2"},
    {447, "Radio Button 3"},
    {467, "Color"},
    {468, "Undo"},
    {480, "&Main"},
    {484, "Toggle Button"},
    {492, "New Network Scan\nNetwork Scan"},
    {493, "Rescan Network to Add Devices\nAdd to Scan"},
    {494, "Connect to WAN/LAN Device by IP Address\nWAN/LAN Device"},
    {495, "Connect to Single Device through the USB\nUSB Device"},
    {496, "Connect to Single Device through the RS232\nRS232 Device"},
    {497, "Communications"},
    {498, "Stop Communications and clear Control Queue\nStop Communications"},
    {499, "Local Network"},
    {551, "Create New Video over IP Switcher\nManual Switcher"},
    {552, "Add Input to Video over IP Switcher\nAdd Input"},
    {555, "Add Output to Video over IP Switcher\nAdd Output"},
    {556, "Add Video Wall to 4K Video over IP Switcher\nAdd Video Wall"},
    {558, "Delete Selected Input or Output of Switcher\nDelete Selected"},
    {571, "Save Video over IP Switcher Configuration to the File\nSave"},
    {582, "Save Video over IP Switcher Configuration as a New Switcher File\nSave As"},
    {592, "Load Video over IP Switcher Configuration to the Controller\nLoad"},
    {595, "Emulator"},
    {599, "Export"},
    {607, "HDMI over IP"},
    {608, "Matrix Switchers"},
    {609, "Video Processors"},
    {2771, "Default"},
    {2772, "Flat"},
    {2773, "Soft"},
    {2774, "Native"},
    {2775, "Grippered"},
    {2777, "Studio"},
    {2778, "Shortcut Bar"},
    {2779, "Outline"},
    {2781, "Document"},
    {2786, "Tabs at Top"},
    {2788, "Sheet Tabs"},
    {2789, "Ribbon Blue"},
    {2790, "Ribbon Black"},
    {2791, "Ribbon Silver"},
    {2792, "Ribbon Aqua"},
    {9162, "New Menu"},
    {9169, "All Commands"},
    {9174, "Built-in Menus"},
    {32794, "Alpha Context"},
    {32795, "Docking Stickers"},
    {32809, "Show window contents while dragging"},
    {32814, "Enable Side Docking"},
    {32815, "Enable Floating"},
    {32839, "Right To Left"},
    {57664, "About Tessaly Management Software\nAbout"},
    {57665, "Quit the application\nExit"},
    {57680, "Switch to the next window pane\nNext Pane"},
    {57681, "Switch back to the previous window pane\nPrevious Pane"},
};

// The search relies on ascending ids: an entry put in out of order can be missed although it is
// there. Of two entries with the same id only the first would be found. The result points into the
// static table, so it stays valid and is not to be freed.
const Entry* Find(int id) {
  const auto* it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                    [](const Entry& e, int key) { return e.id < key; });
  // lower_bound stops at the first id that is not below the wanted one, which need not be equal:
  // 213 lands on 216 and gives null. An id above 57681 lands on the end, which is tested first
  // because it must not be dereferenced.
  return it != std::end(kStrings) && it->id == id ? it : nullptr;
}

}  // namespace

namespace stringtable {

QString Load(int id) {
  const Entry* e = Find(id);
  // Each byte becomes one character, so table texts must stay within Latin-1; a two-byte UTF-8
  // letter would show as two characters.
  return e ? QString::fromLatin1(e->text) : QString();
}

// Tells an unknown id from a known one where the text alone cannot, as with an empty tooltip.
bool Has(int id) { return Find(id) != nullptr; }

QString Caption(int id) {
  const QString text = Load(id);
  const qsizetype br = text.indexOf(QLatin1Char('\n'));
  // For 212 the break is at index 21, so mid(22) gives "Exit Application"; 201 has none and gives
  // "Scan". A "&", as in 480, is passed on unchanged.
  return br < 0 ? text : text.mid(br + 1);
}

QString Tooltip(int id) {
  const QString text = Load(id);
  const qsizetype br = text.indexOf(QLatin1Char('\n'));
  // For 212 this is the first 21 characters, "Exit from Application"; 201 gives an empty string
  // rather than repeating its caption.
  return br < 0 ? QString() : text.left(br);
}

}  // namespace stringtable
