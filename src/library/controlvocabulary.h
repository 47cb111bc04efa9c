// The constant vocabulary of a control-system project: function and device categories, the
// source kind of each category, image file names of source buttons and zones, speeds, mark
// patterns, character sets, bit masks, ratios, layout file names, variable operations, the
// fields of a schedule, the variable types and the predefined system variables. Rows count
// from 0; empty rows are rows of their own.
#pragma once

#include <iterator>

// The row is the category's number, 0 to 10, and row 0 is the choice of none, so an index of zero
// reads as "Not Selected". As in the other tables here, the array takes its length from its rows,
// and std::size gives that count. A row put in the middle renumbers those after it, and a comma
// lost between two texts joins them into one row without an error from the compiler.
inline constexpr const char* FunctionCategoryNames[] = {
    "Not Selected", "Video", "Audio", "Light", "Shade",   "Climate",
    "Scene",        "Security", "Automation", "WEB", "More...",
};

// A device category of ControlDeviceCategories and the source kind it belongs to.
struct SourceKindPair {
  // Spelled exactly as in ControlDeviceCategories, since the text is the only tie between the two
  // tables. Compare the characters, not the pointers: equal literals need not share an address.
  const char* category;
  // One of four texts in the table below: "Switcher", "Video Source", "Audio Source" or "Light".
  // Several categories share a kind, so a kind does not lead back to one category.
  const char* kind;
};
// The pairs follow the order of the categories but skip some, so a pair's row is not the
// category's row: "Server" is row 4 here and row 7 in ControlDeviceCategories. Search by text.
// "Control", "Display", "Audio Sys", "Security", "Automation", "Auxiliary" and "WEB" have no pair,
// so a search must be ready to find nothing.
inline constexpr SourceKindPair SourceKindPairs[] = {
    {"Switcher/Proc", "Switcher"},  {"DVD/Disc", "Video Source"}, {"Cable/Sat", "Video Source"},
    {"Audio CD", "Audio Source"},   {"Server", "Audio Source"},   {"Game", "Video Source"},
    {"Pro Video", "Video Source"},  {"Light/Shade", "Light"},
};

// Rows 15 to 40 are kept empty.
inline constexpr const char* ControlDeviceCategories[] = {
    "Control", "Display", "Switcher/Proc", "Audio Sys", "DVD/Disc", "Cable/Sat", "Audio CD", "Server",
    "Game", "Pro Video", "Security", "Light/Shade", "Automation", "Auxiliary", "WEB",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 15
    "", "", "", "", "", "", "", "", "", "", "", "",          // 29
};

// Seven codes of four capitals, rows 0 to 6, each beginning with DR; the last two letters alone
// tell them apart.
inline constexpr const char* DRCodes[] = {"DRCM", "DRSC", "DRTH", "DRCB", "DRRC", "DRAT", "DRNO"};

// Rows 6 and 16 are the large buttons, 44 to 51 displays, 52 a screen; the rest 75 x 40 buttons.
inline constexpr const char* SourceButtonImages[] = {
    "src_Satellite_75x40_OFF.png", "src_Disc_75x40_OFF.png", "src_DVD_75x40_OFF.png",  // 0
    "src_CableBox_75x40_OFF.png", "src_Satellite_75x40_OFF.png", "src_StreamBox_75x40_OFF.png",  // 3
    "src_BTN_Receiver_129x67.png", "src_Preamp_75x40_OFF.png", "src_MovieServer_75x40_OFF.png",  // 6
    "src_PowerAmp_75x40_OFF.png", "src_MediaServer_75x40_OFF.png", "src_IPServer_75x40_OFF.png",  // 9
    "src_MusicPlayer_75x40_OFF.png", "src_StreamApp_75x40_OFF.png", "src_CCTVCam_75x40_OFF.png",  // 12
    "src_HDCam_75x40_OFF.png", "src_BTN_USBCam_129x67.png", "src_Webcam_75x40_OFF.png",  // 15
    "src_Camera_75x40_OFF.png", "src_USBcard_75x40_OFF.png", "src_VidCard_75x40_OFF.png",  // 18
    "src_MediaRdr_75x40_OFF.png", "src_Teleconf_75x40_OFF.png", "src_Console1_75x40_OFF.png",  // 21
    "src_Console2_75x40_OFF.png", "src_Console3_75x40_OFF.png", "src_PC_75x40_OFF.png",  // 24
    "src_PC2_75x40_OFF.png", "src_PC3_75x40_OFF.png", "src_Laptop_75x40_OFF.png",  // 27
    "src_Laptop2_75x40_OFF.png", "src_CustomComp_75x40_OFF.png", "src_CDplayer_75x40_OFF.png",  // 30
    "src_AudSystem_75x40_OFF.png", "src_ProAudio_75x40_OFF.png", "src_MobileTablets_75x40_OFF.png",  // 33
    "src_Mic_75x40_OFF.png", "src_Audiophile_75x40_OFF.png", "src_SatRadio1_75x40_OFF.png",  // 36
    "src_SatRadio2_75x40_OFF.png", "src_Audio5.1_75x40_OFF.png", "src_Earphones_75x40_OFF.png",  // 39
    "src_HVAC_75x40_OFF.png", "src_QXSwitch_75x40_OFF.png", "disp_LCD_75x40_OFF.png",  // 42
    "disp_LCD_75x40_OFF.png", "disp_LEDTv_75x40_OFF.png", "disp_Display1_75x40_OFF.png",  // 45
    "disp_DisplayGrp_75x40_OFF.png", "disp_Plasma_75x40_OFF.png", "disp_Projector_75x40_OFF.png",  // 48
    "disp_Projector2_75x40_OFF.png", "auto_Screen_75x40_OFF.png", "src_PC_75x40_OFF.png",  // 51
    "src_PC2_75x40_OFF.png", "src_PC3_75x40_OFF.png",  // 54
};

// Zone images row for row with ZoneImagesSmall; row 37 is the one row where the two differ.
inline constexpr const char* ZoneImagesLarge[] = {
    "zone_All_Zones_668x286.png", "zone_AdditionalRoom_668x286.png",  // 0
    "zone_Backyard_668x286.png", "zone_ModernBar_668x286.png",  // 2
    "zone_Basement_668x286.png", "zone_Bathroom_668x286.png",  // 4
    "zone_Bedroom1_668x286.png", "zone_Bedroom2_668x286.png",  // 6
    "zone_Bedroom3_668x286.png", "zone_Bedroom4_668x286.png",  // 8
    "zone_BilliardRoom_668x286.png", "zone_Closet_668x286.png",  // 10
    "zone_ComputerRoom_668x286.png", "zone_DiningRoom_668x286.png",  // 12
    "zone_Downstairs_668x286.png", "zone_ExerciseRoom_668x286.png",  // 14
    "zone_FamilyRoom_668x286.png", "zone_Floor1_668x286.png",  // 16
    "zone_Floor2_668x286.png", "zone_Floor3_668x286.png",  // 18
    "zone_Floor4_668x286.png", "zone_FrontGate_668x286.png",  // 20
    "zone_GameRoom_668x286.png", "zone_Garage_668x286.png",  // 22
    "zone_Gazebo_668x286.png", "zone_GreatRoom_668x286.png",  // 24
    "zone_GuestRoom_668x286.png", "zone_TheaterRoom_668x286.png",  // 26
    "zone_House_668x286.png", "zone_Jacuzzi_668x286.png",  // 28
    "zone_Kitchen_668x286.png", "zone_Laundry_668x286.png",  // 30
    "zone_ListeningRoom_668x286.png", "zone_LivingRoom_668x286.png",  // 32
    "zone_Loft_668x286.png", "zone_Lounge_668x286.png",  // 34
    "zone_Marina_668x286.png", "zone_MasterBedroom3_668x286.png",  // 36
    "zone_MasterBathroom_668x286.png", "zone_MediaRoom_668x286.png",  // 38
    "zone_MusicRoom_668x286.png", "zone_MusicStudio_668x286.png",  // 40
    "zone_Nursery_668x286.png", "zone_Office_668x286.png",  // 42
    "zone_Outside_668x286.png", "zone_OutdoorTheater_668x286.png",  // 44
    "zone_Patio_668x286.png", "zone_PlayRoom_668x286.png",  // 46
    "zone_Pool_668x286.png", "zone_PowderRoom_668x286.png",  // 48
    "zone_SittingRoom_668x286.png", "zone_Spa_668x286.png",  // 50
    "zone_Storage_668x286.png", "zone_Studio_668x286.png",  // 52
    "zone_Laboratory_668x286.png", "zone_SunRoom_668x286.png",  // 54
    "zone_Upstairs_668x286.png", "zone_Walkway_668x286.png",  // 56
    "zone_WineCellar_668x286.png", "zone_WorkRoom_668x286.png",  // 58
    "zone_All_Zones_668x286.png", "zone_Auditorium_668x286.png",  // 60
    "zone_Boardroom_668x286.png", "zone_BreakRoom_668x286.png",  // 62
    "zone_Cafe_668x286.png", "zone_Chapel_668x286.png",  // 64
    "zone_Classroom_668x286.png", "zone_ConfRoom1_668x286.png",  // 66
    "zone_CoffeeRoom_668x286.png", "zone_EditingSuite_668x286.png",  // 68
    "zone_Entrance_668x286.png", "zone_Exhibit_668x286.png",  // 70
    "zone_Exit_668x286.png", "zone_FitnessStudio_668x286.png",  // 72
    "zone_FrontDesk_668x286.png", "zone_Gym_668x286.png",  // 74
    "zone_IndoorPool_668x286.png", "zone_Laboratory_668x286.png",  // 76
    "zone_womensBathroom_668x286.png", "zone_LectureHall_668x286.png",  // 78
    "zone_Library_668x286.png", "zone_Lights_668x286.png",  // 80
    "zone_LockerRoom_668x286.png", "zone_LunchRoom_668x286.png",  // 82
    "zone_Lunchroom2_668x286.png", "zone_mensBathroom_668x286.png",  // 84
    "zone_PhoneRoom_668x286.png", "zone_PresentationRoom_668x286.png",  // 86
    "zone_Restaurant_668x286.png", "zone_Retail_668x286.png",  // 88
    "zone_SafeRoom_668x286.png", "zone_Sanctuary_668x286.png",  // 90
    "zone_Spa_668x286.png", "zone_SecureRoom_668x286.png",  // 92
    "zone_ServerRoom_668x286.png", "zone_SportsBar_668x286.png",  // 94
    "zone_TrainingRoom_668x286.png", "zone_TVRoom_668x286.png",  // 96
    "zone_All_Zones_668x286.png", "zone_All_Zones_668x286.png",  // 98
};

// Has 100 rows, as ZoneImagesLarge does, so one zone row picks both sizes: row 12 is the computer
// room in either table. Row 37 is MasterBedroom1 here and MasterBedroom3 there, so a small name
// cannot be made from the large one just by changing the size in it. Names also repeat (All_Zones
// at rows 0, 60, 98 and 99, Spa at 51 and 92, Laboratory at 54 and 77), so a file name does not
// lead back to a single row. Nothing in the declarations ties the two lengths together; a row
// added to one table has to be added to the other.
inline constexpr const char* ZoneImagesSmall[] = {
    "zone_All_Zones_147x89.png", "zone_AdditionalRoom_147x89.png", "zone_Backyard_147x89.png",  // 0
    "zone_ModernBar_147x89.png", "zone_Basement_147x89.png", "zone_Bathroom_147x89.png",  // 3
    "zone_Bedroom1_147x89.png", "zone_Bedroom2_147x89.png", "zone_Bedroom3_147x89.png",  // 6
    "zone_Bedroom4_147x89.png", "zone_BilliardRoom_147x89.png", "zone_Closet_147x89.png",  // 9
    "zone_ComputerRoom_147x89.png", "zone_DiningRoom_147x89.png", "zone_Downstairs_147x89.png",  // 12
    "zone_ExerciseRoom_147x89.png", "zone_FamilyRoom_147x89.png", "zone_Floor1_147x89.png",  // 15
    "zone_Floor2_147x89.png", "zone_Floor3_147x89.png", "zone_Floor4_147x89.png",  // 18
    "zone_FrontGate_147x89.png", "zone_GameRoom_147x89.png", "zone_Garage_147x89.png",  // 21
    "zone_Gazebo_147x89.png", "zone_GreatRoom_147x89.png", "zone_GuestRoom_147x89.png",  // 24
    "zone_TheaterRoom_147x89.png", "zone_House_147x89.png", "zone_Jacuzzi_147x89.png",  // 27
    "zone_Kitchen_147x89.png", "zone_Laundry_147x89.png", "zone_ListeningRoom_147x89.png",  // 30
    "zone_LivingRoom_147x89.png", "zone_Loft_147x89.png", "zone_Lounge_147x89.png",  // 33
    "zone_Marina_147x89.png", "zone_MasterBedroom1_147x89.png", "zone_MasterBathroom_147x89.png",  // 36
    "zone_MediaRoom_147x89.png", "zone_MusicRoom_147x89.png", "zone_MusicStudio_147x89.png",  // 39
    "zone_Nursery_147x89.png", "zone_Office_147x89.png", "zone_Outside_147x89.png",  // 42
    "zone_OutdoorTheater_147x89.png", "zone_Patio_147x89.png", "zone_PlayRoom_147x89.png",  // 45
    "zone_Pool_147x89.png", "zone_PowderRoom_147x89.png", "zone_SittingRoom_147x89.png",  // 48
    "zone_Spa_147x89.png", "zone_Storage_147x89.png", "zone_Studio_147x89.png",  // 51
    "zone_Laboratory_147x89.png", "zone_SunRoom_147x89.png", "zone_Upstairs_147x89.png",  // 54
    "zone_Walkway_147x89.png", "zone_WineCellar_147x89.png", "zone_WorkRoom_147x89.png",  // 57
    "zone_All_Zones_147x89.png", "zone_Auditorium_147x89.png", "zone_Boardroom_147x89.png",  // 60
    "zone_BreakRoom_147x89.png", "zone_Cafe_147x89.png", "zone_Chapel_147x89.png",  // 63
    "zone_Classroom_147x89.png", "zone_ConfRoom1_147x89.png", "zone_CoffeeRoom_147x89.png",  // 66
    "zone_EditingSuite_147x89.png", "zone_Entrance_147x89.png", "zone_Exhibit_147x89.png",  // 69
    "zone_Exit_147x89.png", "zone_FitnessStudio_147x89.png", "zone_FrontDesk_147x89.png",  // 72
    "zone_Gym_147x89.png", "zone_IndoorPool_147x89.png", "zone_Laboratory_147x89.png",  // 75
    "zone_womensBathroom_147x89.png", "zone_LectureHall_147x89.png", "zone_Library_147x89.png",  // 78
    "zone_Lights_147x89.png", "zone_LockerRoom_147x89.png", "zone_LunchRoom_147x89.png",  // 81
    "zone_Lunchroom2_147x89.png", "zone_mensBathroom_147x89.png", "zone_PhoneRoom_147x89.png",  // 84
    "zone_PresentationRoom_147x89.png", "zone_Restaurant_147x89.png", "zone_Retail_147x89.png",  // 87
    "zone_SafeRoom_147x89.png", "zone_Sanctuary_147x89.png", "zone_Spa_147x89.png",  // 90
    "zone_SecureRoom_147x89.png", "zone_ServerRoom_147x89.png", "zone_SportsBar_147x89.png",  // 93
    "zone_TrainingRoom_147x89.png", "zone_TVRoom_147x89.png", "zone_All_Zones_147x89.png",  // 96
    "zone_All_Zones_147x89.png",  // 99
};

// The rows are not in order of speed: "Normal" is 0, "Fast" 1 and "Slow" 2, so comparing two row
// numbers does not tell which is faster. "None" is the last row, not row 0, and an index of zero
// therefore means "Normal".
inline constexpr const char* SpeedNames[] = {"Normal", "Fast", "Slow", "None"};

// Rows 1 to 4 are the four ways to put "_" and "#" in two places. They are not sorted, and
// mirrored patterns are apart: "_#" is row 1 and "#_" is row 4.
inline constexpr const char* MarkPatterns[] = {"", "_#", "__", "##", "#_"};

// Row d is the digit d, and the point follows as row 10. There is no sign, comma or exponent, so
// "2.5" is made of these characters while "-1" is not. The entries are texts of one character, not
// char values, so they are compared as strings.
inline constexpr const char* DecimalChars[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "."};

// Both cases are listed, so an exact comparison accepts either. Up to row 15 the row is the
// digit's value; the capitals at rows 16 to 21 stand 6 above theirs: "c" is row 12 and worth 12,
// "C" is row 18 and worth 18 - 6 = 12.
inline constexpr const char* HexChars[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a",
                                           "b", "c", "d", "e", "f", "A", "B", "C", "D", "E", "F"};

// The row is the digit's value throughout, which makes this the table for writing hex: the byte
// 167 is 10 * 16 + 7, rows 10 and 7, "A7". HexChars does not serve for capitals in this way, as
// its row 10 is "a".
inline constexpr const char* UpperHexDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                                 "8", "9", "A", "B", "C", "D", "E", "F"};

// Row r: 2 to the power r.
inline constexpr const char* BitMaskTexts[] = {"0001", "0002", "0004", "0008", "0010", "0020", "0040", "0080",
                                               "0100", "0200", "0400", "0800", "1000", "2000", "4000", "8000"};

// Row r has 1 on the left for rows 0 to 2 and 5 for rows 3 to 5, with r % 3 + 1 on the right: row
// 4 gives 5 and 4 % 3 + 1 = 2, "5:2". The order is by these parts, not by the size of the ratio.
inline constexpr const char* RatioNames[] = {"1:1", "1:2", "1:3", "5:1", "5:2", "5:3"};

// The main window's eight project docking layouts.
inline constexpr const char* LayoutFileNames[] = {"Layout1.xml", "Layout2.xml", "Layout3.xml", "Layout4.xml",
                                                  "Layout5.xml", "Layout6.xml", "Layout7.xml", "Layout8.xml"};

// Match the whole word: "set" is part of three of the four, so a search for a piece of the name
// would confuse them.
inline constexpr const char* VariableOperations[] = {"vset", "vadd", "allset", "reset"};

// A schedule's fields, row for row with their hints; row 0 stands for all fields together.
inline constexpr const char* ScheduleFieldNames[] = {
    "All",      "Type",       "Done",     "Active",     "Minut",      "Hour",      "First Day",
    "First Month", "Last Day", "Last Month", "Day Mask", "Month Mask", "Week Mask",
};
// Each hint begins with a blank, so it can be put straight after its name: "Hour" and " (Hour:
// 0-23)". The upper limits of the masks are all bits set: 2147483647 is 31 bits, 4095 is 12 and
// 127 is 7, one for each day of a month, month and weekday. The 31 bits just fit a signed 32-bit
// int. Both arrays have 13 rows, and a field added to one needs its hint at the same row of the
// other.
inline constexpr const char* ScheduleFieldHints[] = {
    " (All Fields)",
    " (0-Weekly, 1-Daily)",
    " (0-Not Done, 1-Done)",
    " (0-Not Active, 1-Active)",
    " (Minut: 0-59)",
    " (Hour: 0-23)",
    " (First Day: 1-31, 0-Always)",
    " (First Month: 1-12)",
    " (Last Day: 1-31)",
    " (Last Month: 1-12)",
    " (Mask: 1-2147483647, 0-Never)",
    " (Month Mask: 1-4095, 0-Never)",
    " (Week Mask: 1-127, 0-Never)",
};

// A variable type: its code (the row), keyword and the tree images of an item showing it.
struct VariableTypeEntry {
  // Equal to the row, so VariableTypes[code] finds the entry without a search; a type put in the
  // middle would break that and shift the codes used by SystemVariables.
  int code;
  // Lower case throughout, so an exact comparison does not find "Int".
  const char* name;
  int image;
  // A number of its own only for "int"; the other types repeat their plain image.
  int selectedImage;
};
// Only "int" has images of its own, 1 and 2 when selected; the other five types share image 0 in
// both states, so the image does not tell them apart.
inline constexpr VariableTypeEntry VariableTypes[] = {
    {0, "string", 0, 0}, {1, "int", 1, 2},      {2, "double", 0, 0},
    {3, "bool", 0, 0},   {4, "metadata", 0, 0}, {5, "schedule", 0, 0},
};
// Has to stay equal to the code of the "string" row above; nothing checks it at compile time.
inline constexpr int kVariableTypeString = 0;
// Likewise tied to the "int" row. Together with the string code it covers the types found in
// SystemVariables.
inline constexpr int kVariableTypeInt = 1;

// A predefined variable: its number (the row), name, starting value and type code.
struct SystemVariableEntry {
  // Equal to the row, 0 to 36, so SystemVariables[index] is the entry itself.
  int index;
  // Begins with "#" in each row of the table, and the sign is part of the name to be matched.
  const char* name;
  // A text whatever the type: an int variable holds "1" or "0" here and has to be converted before
  // counting with it.
  const char* defaultValue;
  // A code of VariableTypes; only 0 (string) and 1 (int) occur in the table.
  int type;
};
// Rows 0 to 15 are ints that start at 1, rows 31 to 33 ints that start at 0, and the other 18 rows
// are strings. Go by the type code and not by the name: "#year" and "#timer_s" are strings,
// although their names suggest numbers. The two system times start from a complete text with time,
// a number in brackets and date, so code that splits them finds each part from the beginning. A
// new variable belongs at the end, with the next number as its index, so that the existing numbers
// stay.
inline constexpr SystemVariableEntry SystemVariables[] = {
    {0, "#Index_1", "1", 1},
    {1, "#Index_2", "1", 1},
    {2, "#Index_3", "1", 1},
    {3, "#Index_4", "1", 1},
    {4, "#Index_5", "1", 1},
    {5, "#Index_6", "1", 1},
    {6, "#Index_7", "1", 1},
    {7, "#Index_8", "1", 1},
    {8, "#Index_Zone", "1", 1},
    {9, "#Index_Video", "1", 1},
    {10, "#Index_Audio", "1", 1},
    {11, "#Index_Climate", "1", 1},
    {12, "#Index_Light", "1", 1},
    {13, "#Index_Shade", "1", 1},
    {14, "#Index_Security", "1", 1},
    {15, "#Index_Media", "1", 1},
    {16, "#date", "", 0},
    {17, "#ydate", "", 0},
    {18, "#rdate", "", 0},
    {19, "#yday", "", 0},
    {20, "#mday", "", 0},
    {21, "#wday", "", 0},
    {22, "#year", "", 0},
    {23, "#month", "", 0},
    {24, "#week", "", 0},
    {25, "#time", "", 0},
    {26, "#ftime", "", 0},
    {27, "#stime", "", 0},
    {28, "#timer_s", "", 0},
    {29, "#timer_m", "", 0},
    {30, "#timer_h", "", 0},
    {31, "#battery", "0", 1},
    {32, "#gyro", "0", 1},
    {33, "#touch", "0", 1},
    {34, "#error", "", 0},
    {35, "#local_system_time", "00:00:00[1]01.01.2015", 0},
    {36, "#global_system_time", "00:00:00[1]01.01.2015", 0},
};
