// The constant word lists of the device-driver library: standard remote-control command names,
// remote-key names, port types, cable-box device types and library formats.
#pragma once

#include <QString>
#include <iterator>

inline constexpr int kStandardCommandCount = 100;  // standard commands 1..100; row 0 is "CUSTOM"
inline constexpr int kCommandNameVariants = 5;

// Row 0 names a key without a standard command. Variant 1 (column 0) is the name the program shows
// and gives; variants 2-4 are further names a driver file may use; variant 5 is read by nothing.
inline constexpr const char* IRCommandNames[kStandardCommandCount + 1][kCommandNameVariants] = {
#define QX_SAME(n) {n, n, n, n, n}
    QX_SAME("CUSTOM"),
    QX_SAME("POWER ON"),
    QX_SAME("POWER OFF"),
    {"POWER TOGGLE", "Power", "power", "Power Toggle", "POWER TOGGLE"},
    {"VOLUME +", "Volume +", "Vol +", "Vol. +", "VOLUME UP"},
    {"VOLUME -", "Volume -", "Vol -", "Vol. -", "VOLUME DOWN"},
    QX_SAME("MUTE ON"),
    QX_SAME("MUTE OFF"),
    {"MUTE TOGGLE", "Mute", "mute", "Mute Toggle", "MUTE TOGGLE"},
    {"CHANNEL +", "Channel +", "Ch +", "Ch. +", "CHANNEL UP"},
    {"CHANNEL -", "Channel -", "Ch -", "Ch. -", "CHANNEL DOWN"},  // 10
    {"PREV CH", "Prev Ch", "Prev", "Prev Channel", "PREVIOUS CHANNEL"},
    QX_SAME("PLAY"),
    QX_SAME("STOP"),
    QX_SAME("PAUSE"),
    {"REW", "Rewind", "<<", "RWD", "REWIND"},
    {"FF", "Forward", ">>", "FWD", "FORWARD"},
    {"SKIPNEXT", "Skip >>", "SkipNext", "Skip Next", "SKIPNEXT"},
    {"SKIPPREV", "Skip <<", "SkipPrev", "Skip Prev", "SKIPPREV"},
    QX_SAME("GUIDE"),
    {"MENU", "Menu", "menu", "Menu", "MENU MAIN"},  // 20
    {"INFO", "Info", "info", "Display", "INFO"},
    {"EXIT", "Exit", "exit", "Exit", "RETURN"},
    {"LEFT", "Cursor Left", "Left", "Left Cursor", "CURSOR LEFT"},
    {"RIGHT", "Cursor Right", "Right", "Right Cursor", "CURSOR RIGHT"},
    {"UP", "Cursor Up", "Up", "Up Cursor", "CURSOR UP"},
    {"DOWN", "Cursor Down", "Down", "Down Cursor", "CURSOR DOWN"},
    {"SELECT", "Cursor Enter", "Select", "Cursor Select", "CURSOR ENTER"},
    {"0", "0", "0", "0", "DIGIT 0"},
    {"1", "1", "1", "1", "DIGIT 1"},
    {"2", "2", "2", "2", "DIGIT 2"},  // 30
    {"3", "3", "3", "3", "DIGIT 3"},
    {"4", "4", "4", "4", "DIGIT 4"},
    {"5", "5", "5", "5", "DIGIT 5"},
    {"6", "6", "6", "6", "DIGIT 6"},
    {"7", "7", "7", "7", "DIGIT 7"},
    {"8", "8", "8", "8", "DIGIT 8"},
    {"9", "9", "9", "9", "DIGIT 9"},
    {"P10", "+10", "Dash", "+100", "DIGIT 10"},
    QX_SAME("ENTER"),
    {"RED", "Red", "Red Button", "Red button", "FUNCTION RED"},  // 40
    {"GREEN", "Green", "Green Button", "Green button", "FUNCTION GREEN"},
    {"BLUE", "Blue", "Blue Button", "Blue button", "FUNCTION BLUE"},
    {"YELLOW", "Yellow", "Yellow Button", "Yellow button", "FUNCTION YELLOW"},
    {"RECORD", "Record", "record", "Rec", "RECORD"},
    QX_SAME("USER 1"),
    QX_SAME("USER 2"),
    QX_SAME("USER 3"),
    QX_SAME("USER 4"),
    QX_SAME("USER 5"),
    QX_SAME("USER 6"),  // 50
    QX_SAME("USER 7"),
    QX_SAME("V MUTE ON"),
    QX_SAME("V MUTE OFF"),
    QX_SAME("V MUTE TOGGLE"),
    QX_SAME("AV MUTE ON"),
    QX_SAME("AV MUTE OFF"),
    QX_SAME("AV MUTE TOGGLE"),
    QX_SAME("VOLUME P1"),
    QX_SAME("INPUT P1"),
    QX_SAME("V INPUT P1"),  // 60
    QX_SAME("A INPUT P1"),
    QX_SAME("OUT P1 IN P2"),
    QX_SAME("OUT P2 IN P1"),
    {"EJECT", "Eject", "eject", "eject", "OPEN CLOSE"},
    QX_SAME("ASPECT"),
    QX_SAME("ANGLE"),
    QX_SAME("FAVORITE"),
    {"SUBTITLE", "Subtitle", "subtitle", "subt", "SUBTITLE"},
    {"FULL", "Full", "full", "Full Screen", "FULL"},
    {"ZOOM", "Zoom", "zoom", "zm", "ZOOM"},  // 70
    {"ZOOM +", "Zoom +", "zoom +", "z +", "ZOOM +"},
    {"ZOOM -", "Zoom -", "zoom -", "z -", "ZOOM -"},
    QX_SAME("CC"),
    {"SHUFFLE", "Shuffle", "shuffle", "shfl", "SHUFFLE"},
    {"REPEAT", "Repeat", "repeat", "rpt", "REPEAT"},
    QX_SAME("HELP"),
    QX_SAME("CLEAR"),
    QX_SAME("TIMER"),
    QX_SAME("SEARCH"),
    QX_SAME("3D"),  // 80
    {"PREVIOUS", "BACK", "Back", "Previous", "PREVIOUS"},
    QX_SAME("NEXT"),
    {"TOOLS", "OPTIONS", "Tools", "Options", "TOOLS"},
    {"INTERNET", "STREAMING", "Internet", "Streaming", "INTERNET"},
    QX_SAME("DELETE"),
    QX_SAME("VIDEO MODE"),
    QX_SAME("SOUND MODE"),
    {"ASTERISK", "Asterisk", "asterisk", "*", "ASTERISK"},
    {"POUND", "Pound", "pound", "#", "POUND"},
    QX_SAME("DVR"),  // 90
    QX_SAME("BACK"),
    {"ON DEMAND", "On Demand", "on demand", "DEMAND", "ONDEMAND"},
    {"PAGE +", "Page +", "page +", "PAGE +", "PAGE UP"},
    {"PAGE -", "Page -", "page -", "PAGE -", "PAGE DOWN"},
    QX_SAME("RESERVE_5"),
    QX_SAME("RESERVE_4"),
    QX_SAME("RESERVE_3"),
    QX_SAME("RESERVE_2"),
    QX_SAME("RESERVE_1"),
    QX_SAME("SOURCE"),  // 100
#undef QX_SAME
};

inline constexpr const char* RemoteKeyNames[] = {
    "Power",         "Power On",     "Power Off",   "0",           "1",          "2",
    "3",             "4",            "5",           "6",           "7",          "8",
    "9",             "Channel +",    "Channel -",   "Favorite",    "Volume +",   "Volume -",
    "Mute",          "Cursor Up",    "Cursor Down", "Cursor Left", "Cursor Right", "Cursor Select",
    "Menu",          "Setup",        "Tools",       "Exit",        "Return",     "Input Select",
    "Video 1",       "Video 2",      "Video 3",     "Video 4",     "VGA",        "HDMI 1",
    "HDMI 2",        "HDMI 3",       "HDMI 4",      "Aspect",      "Action",     "Recall",
    "Freeze",        "Subtitle",
};

inline constexpr const char* PortTypeNames[] = {"IR", "RS232", "TCP", "Zigbee", "Relay", "Sensor", "Other"};
inline constexpr int kPortTypeOther = 6;

struct CableBoxType {
  const char* name;
  int code;
};
inline constexpr CableBoxType CableBoxTypes[] = {
    {"Cable Box", 0},          {"Basic ", 0},             {"Digital cable", 0}, {"Digital Cable", 0},
    {"Cable HD DVR", 0},       {"HD Cable with DVR", 0}, {"Digital Cable Box", 0},
};

inline constexpr const char* LibraryFormatNames[] = {"qx", "gc"};

inline constexpr int kRemoteKeyCount = static_cast<int>(std::size(RemoteKeyNames));
inline constexpr int kPortTypeCount = static_cast<int>(std::size(PortTypeNames));
inline constexpr int kCableBoxTypeCount = static_cast<int>(std::size(CableBoxTypes));
inline constexpr int kLibraryFormatCount = static_cast<int>(std::size(LibraryFormatNames));

// The standard command 1..100 whose variant 1-4 equals the name without regard to letter case
// (ASCII letters; whole texts, no trimming); the lowest such index wins; 0 for none.
int FindStandardIndex(const QString& name);
// Variant 1 of a row; "CUSTOM" for an index outside 0..100.
QString StandardCommandName(int index);

// Exact look-ups (letter case and blanks count), first equal name in index order.
int FindPortType(const QString& name);        // index, or -1
int FindLibraryFormat(const QString& name);   // index, or -1
int FindCableBoxType(const QString& name);    // index, or -1
// The index of the name, or `held` unchanged when no name is equal.
int PortTypeFromName(const QString& name, int held);
int LibraryFormatFromName(const QString& name, int held);
// The code paired with the name; 0 when the name is not listed.
int CableBoxTypeCode(const QString& name);
// The name at an index; empty outside the table.
QString PortTypeName(int index);
QString LibraryFormatName(int index);
