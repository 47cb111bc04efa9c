// The switcher command lines of the control panels and the names they are built from, in one
// place. Every line comes from PanelLine: a format with "%02d"-style minimum widths, so a
// number longer than its width is sent whole.
#pragma once

#include <QString>
#include <array>

namespace panel {

// Pages and element families that every view and handler addresses.
inline const QString kMainPage = QStringLiteral("Main_Page");
inline const QString kSwitcherPage = QStringLiteral("Switcher_Page");
inline const QString kSettingsPage = QStringLiteral("Settings_Page");
inline const QString kTitleText = QStringLiteral("Title_Text");
inline const QString kButtonOutput = QStringLiteral("ButtonOutput_");  // 13 characters
inline const QString kButtonInput = QStringLiteral("ButtonInput_");    // 12 characters
inline const QString kButtonPreviewInput = QStringLiteral("ButtonPreviewInput_");
inline const QString kButtonPreviewOutput = QStringLiteral("ButtonPreviewOutput_");
inline const QString kSelectOutput = QStringLiteral("SelectOutput_");
inline const QString kSelectInput = QStringLiteral("SelectInput_");
inline const QString kSwitchOutput = QStringLiteral("SwitchOutput_");
inline const QString kNameOutput = QStringLiteral("NameOutput_");
inline const QString kNameInput = QStringLiteral("NameInput_");

// Element and property values.
inline const QString kValue = QStringLiteral("value");
inline const QString kVisible = QStringLiteral("visible");
inline const QString kShown = QStringLiteral("1");
inline const QString kHidden = QStringLiteral("0");
inline const QString kDown = QStringLiteral("down");
inline const QString kUp = QStringLiteral("up");

// Routing lines.
constexpr const char kRouteLine[] = "SPO%02dSI%02d\r\n";    // (output, input)
constexpr const char kRouteAllLine[] = "SPOASI%02d\r\n";    // (input)
constexpr const char kPassThroughLine[] = "SPOAPT\r\n";

// The video-wall processor's and the multiviewer's lines begin with a line end as well.
constexpr const char kWallModeLine[] = "\r\nSPOOM%d\r\n";              // (mode number, not the code)
constexpr const char kWallConnectorLine[] = "\r\nSPI%02dVS%d\r\n";     // (input, 1 HDMI / 2 VGA)
constexpr const char kWallDisplayLine[] = "\r\nSPO%02dSI%02d\r\n";     // (display, input)
constexpr const char kWallAllDisplaysLine[] = "\r\nSPOASI%02d\r\n";    // (input)
constexpr const char kWallWallLine[] = "\r\nSPOVWSI%02d\r\n";          // (input)
constexpr const char kMultiviewLayoutLine[] = "\r\nSPMVSM%d\r\n";      // (layout number, not the code)
constexpr const char kMultiviewVideoLine[] = "\r\nSPO%02dSI%02d\r\n";  // (display, source or 5/6 quad mode)
constexpr const char kMultiviewAudioLine[] = "\r\nSPO%02dSA%02d\r\n";  // (display, source)
constexpr const char kMultiviewSwapLine[] = "\r\nSPM VIS\r\n";

// The IPTV_CMD request that moves a receiver to another stream group.
constexpr int kSetGroupIdCommand = 5;
inline const QString kReceiverTarget = QStringLiteral("RX");

// The six audio sliders: the same names and ranges on every panel.
struct AudioSlider {
  const char* element;
  int max;           // accepted values 0..max
  const char* code;  // the level command's two letters
};
constexpr std::array<AudioSlider, 6> kAudioSliders = {{
    {"Volume_Slider", 99, "AV"},
    {"Balance_Slider", 40, "AB"},
    {"Bass_Slider", 24, "AL"},
    {"Middle_Slider", 24, "AM"},
    {"Treble_Slider", 24, "AH"},
    {"LipSync_Slider", 99, "AD"},
}};
constexpr const char kLevelLine[] = "SPO%02d%s%02d\r\n";  // (output, code, value)
constexpr const char kLevelAllLine[] = "SPOA%s%02d\r\n";  // (code, value): "SPOAAV%02d"
// The matrices with audio processing and the audio matrix: a two- or three-letter word for one
// output ("SPO%02d" + word) or all ("SPOA" + word).
constexpr const char kOutputWordLine[] = "SPO%02d%s\r\n";  // (output, word): "SPO03VME"
constexpr const char kAllWordLine[] = "SPOA%s\r\n";        // (word): "SPOAVME"
// The audio matrix's analog and PCM routes and an input's association (1 L/R, 2 PCM, 3 both).
constexpr const char kAnalogRouteLine[] = "SPO%02dSA%02d\r\n";  // (output, input)
constexpr const char kAnalogRouteAllLine[] = "SPOASA%02d\r\n";
constexpr const char kPcmRouteLine[] = "SPO%02dSP%02d\r\n";
constexpr const char kPcmRouteAllLine[] = "SPOASP%02d\r\n";
constexpr const char kAssociationLine[] = "SPI%02dAA%01d\r\n";  // (input, association + 1)
// The NV540 IP switcher's: a selected output, a selected input, all outputs.
constexpr const char kNV540OutputLevelLine[] = "SPE%04d%s%02d\r\n";  // (output, code, value)
constexpr const char kNV540InputLevelLine[] = "SPD%04d%s%02d\r\n";   // (input, code, value)
constexpr const char kNV540LevelAllLine[] = "SPEA%s%02d\r\n";        // (code, value): "SPEAAV%02d"
// The NV540 settings selection: 0 all outputs, n output n, this base + i input i.
constexpr int kInputSelectionBase = 1024;

// The list sliders of the port lists.
inline const QString kOutputsSlider = QStringLiteral("Outputs_Slider");
inline const QString kInputsSlider = QStringLiteral("Inputs_Slider");
inline const QString kOutputsList = QStringLiteral("Outputs_List");
inline const QString kInputsList = QStringLiteral("Inputs_List");
constexpr int kListRows = 8;        // lines a port list shows at once
constexpr int kVideoWallRows = 6;   // inputs the video-wall page's strip shows at once

// One command line from a printf format; widths are minimums, nothing is cut.
QString PanelLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A numbered family's test: the name's first characters equal the prefix, with case.
bool IsOfFamily(const QString& element, const QString& prefix);
// The number behind the prefix: -1 when none follows; a long digit string saturates.
int FamilyNumber(const QString& element, const QString& prefix);

}  // namespace panel
