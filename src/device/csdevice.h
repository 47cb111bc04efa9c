// One device as the program knows it: a matrix switcher, the relay interface, the master
// controller, a video-over-IP unit, or an IP switcher built from such units.
//
// Settings the user can change are held twice: the user's value (what the panels show and
// change) and the unit's (its last answer). A read writes the unit's value only; the user's
// follows it where the user set none (core/unitvalue.h). Writing sends only the settings whose
// two values differ.
#pragma once

#include "device/controllertransport.h"
#include "device/firmware.h"
#include "device/iorecords.h"
#include "device/switcherpreset.h"
#include "platform/filereader.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IDeviceHost;
class CCommThread;
class CControllerLink;
class CDeviceProject;
class IControllerTransport;
class IDeviceTree;

// Per-port settings arrays hold this many entries; ports 1..3 are the control ports.
constexpr int kPortCount = 32;
// The per-output / per-input matrix arrays hold this many entries.
constexpr int kMatrixSize = 8;

inline bool IsPortIndex(int port) { return port >= 0 && port < kPortCount; }
inline bool IsMatrixIndex(int i) { return i >= 0 && i < kMatrixSize; }

using PortInts = std::array<int, kPortCount>;
using PortFloats = std::array<float, kPortCount>;
using MatrixInts = std::array<int, kMatrixSize>;

// The settings held twice: CSDevice::m_Edit is the edited block, m_Dev the device copy.
struct ControllerSettings {
  QString m_strName;
  QString m_strClock;       // the device's date and time text (GETRTC)
  QString m_strMAC;         // "%02X:%02X:%02X:%02X:%02X:%02X"
  QString m_strIP;          // "%03d.%03d.%03d.%03d" when read from the device
  QString m_strMask;
  QString m_strGateway;
  QString m_strTcpPort = QStringLiteral("23");
  int m_nND = 0;            // ReadND / SaveND (the DHCP flag of the status report)
  int m_nDC = 3;            // ReadDC / SaveDC
  int m_nRC = 1;            // RS-232 control mode, ReadRC / SaveRC
  PortInts m_aPortIOType;   // ReadSSM / ReadPM; NV540: 0 none, 1 IR in, 2 IR out, 3 RS-232, 4 trigger in, 5 trigger out
  PortInts m_aPortControlMode;  // NV540: 1 other, 2 control system, 3 Open API, 4 extension
  PortInts m_aPortIRS;
  PortFloats m_aPortIRTX;   // ReadIRO / SaveIRO
  PortFloats m_aPortRSTX;   // ReadRSO / SaveRSO; the OSL level of the NV540 report
  PortFloats m_aPortTrigTX; // ReadTRO / SaveTRO
  PortFloats m_aPortLevel;  // set at creation only
  int m_nPC = 1;            // ReadPC / SavePC
  PortInts m_aPortBaud;
  PortInts m_aPortDataBits;
  PortInts m_aPortParity;
  PortInts m_aPortStopBits;
  int m_nGlobalTcpPort = 4580;  // SaveAP without a port
  PortInts m_aPortTcpPort;      // ReadAP / SaveAP per port
  PortInts m_aPortGroupA;       // ReadGN (82) / SaveGN (81); NV540 OGD
  PortInts m_aPortGroupB;       // ReadGN (84) / SaveGN (83); NV540 IGD

  ControllerSettings();
};

class CSDevice : public IControllerTransport {
public:
  explicit CSDevice(IDeviceHost* creator = nullptr);
  virtual ~CSDevice();
  CSDevice(const CSDevice&) = delete;
  CSDevice& operator=(const CSDevice&) = delete;

  // Stores the edited device name, or loads it.
  virtual void Serialize(QString& name, bool storing);
  // Adds the device, its inputs, outputs and video walls under `parent` (csdevice_tree.cpp);
  // the device item, or null when nothing was added.
  virtual TreeItemHandle AddToTree(IDeviceTree* tree, int showAddresses, TreeItemHandle parent);
  virtual int Reserved(int, int) { return 0; }

  void SetOwner(IDeviceHost* owner);
  // Another model now answers as this device (a serial rescan): what the user set that only the
  // former model had goes, with a line; the identity and network fields every model has stay.
  void DropModelSettings();
  // The settings beyond the identity and network fields, compared.
  static bool IsSameModelSettings(const ControllerSettings& a, const ControllerSettings& b);
  void SetMode(int mode);
  int GetMode() const { return m_nMode; }
  void StampReplyTime();
  void ClearIOLists(int unused = 0);
  bool TakeCreatorReply(QString& text, const QString& terminator);
  static int AccumulateDigits(const std::string& text, int length);
  static QString MakeIdentifier(const QString& text);
  static QString MakeIdentifierWithBlanks(const QString& text);

  // --- identity and mode
  int m_nKind = 0;                              // row of the device model table
  QString m_strModel = QStringLiteral("Other");
  int m_bFirstReadDone = 0;                     // after the first network session of kinds 32, 34
  std::unique_ptr<ILoadingDialog> m_pProgressDialog;  // the firmware download dialog
  uint8_t m_bDialogShown = 0;                   // the main window runs the dialog modally
  int m_nDialogSerial = 0;                      // counts the dialogs made, so a run knows its own
  int m_nMode = 2;                              // 1 bootloader, 2 application
  int m_nSequenceMode = 0;                      // HC4100: 1 after "SEQNFFFFFFFFFFFF\r"

  // --- versions and firmware
  QString m_strFirmwareVersion;   // ReadAV
  QString m_strMVVersion;         // ReadMV
  QString m_strReleaseDate;       // ReadRD
  QString m_strBootVersion;       // ReadBV
  QString m_strFwFilePath;        // the loaded firmware file
  QString m_strFwVideoPath;       // the loaded video firmware file
  QString m_strFwFileVersion;     // sent by SaveAV
  QString m_strFwFileDate;        // sent by SaveRD
  QString m_strFwFileExtra;
  QString m_strFwFileModel;       // the model the loaded file is for
  int m_bOwnsFirmwareImage = 0;   // 0: the image belongs to the main window's web cache
  int m_bOwnsVideoImage = 0;
  FirmwareBytes m_pFirmwareImage;
  int m_nFirmwareLength = 0;      // the header's length, at most the bytes held
  FirmwareBytes m_pVideoImage;
  int m_nVideoLength = 0;
  struct FirmwareFileRead;  // a firmware file read on the file pool (csdevice_download.cpp)
  std::shared_ptr<FirmwareFileRead> m_pFirmwareRead, m_pVideoRead;  // reads under way
  void TakeFirmwareFile(FirmwareFileRead& read);
  void TakeVideoFirmwareFile(FirmwareFileRead& read);
  // A file read under way then finds no device to give its image to.
  void DropFirmwareFileReads();
  uint8_t m_bDownloading = 0;     // received bytes go to the bootloader byte machine
  uint8_t m_bFirmwareFromWeb = 0;
  int m_nDownloadRetries = 0;     // link re-openings left
  int m_nDownloadStep = 10;       // fw::Step
  int m_nDownloadSubStep = 0;     // characters of the handshake echo received
  int m_nDownloadFlag = 1;        // echo-good: every echoed character matched
  std::array<uint8_t, fw::kTransferBufferSize> m_TransferBuffer{};
  int m_nPagesAcked = 0;
  int m_nImagePosition = 0;
  int m_nPageChunks = 0;
  int m_nReplyCount = 0;
  int m_nPageCount = 0;
  int m_nStepTimeout = 0;         // ticks; -1 once an attempt or a step is over
  uint8_t m_nChunkChecksum = 0;
  int m_nPageResends = 0;         // chunks of the current page sent again (checksum variant)
  // Set by the last page's "A", cleared by its "F", a time-out or a new download: only an
  // accepted image is reported a success once the device is back in its application.
  uint8_t m_bImageAccepted = 0;
  // Set when Update Firmware starts; its end, a success or the first failure, writes one line.
  uint8_t m_bUpdateFollowed = 0;
  uint8_t m_bInDownloadTick = 0;  // re-entry guards of the tick and the byte path
  uint8_t m_bInBootloaderByte = 0;

  // --- settings held twice
  ControllerSettings m_Edit;      // edited values
  ControllerSettings m_Dev;       // device copies (the controller block)

  // --- the NV540 units' video-over-IP network, edited then device copy
  int m_nAuxNetMode = 0, m_nAuxNetModeDev = 0;            // SPAETMOD
  QString m_strAuxIP, m_strAuxIPDev = QStringLiteral("0.0.0.2");        // SPAETIPA
  QString m_strAuxMask, m_strAuxMaskDev = QStringLiteral("255.255.0.0");  // SPAETIPM
  QString m_strAuxGateway, m_strAuxGatewayDev = QStringLiteral("0.0.0.2");  // SPAETIPR

  // --- switcher state
  int m_nInputs = 0;
  int m_nOutputs = 0;
  int m_nAudioInputMode = 0;   // input family of the audio routing buttons; pass-through sends audio routes
  int m_nSelectedOutput = -1;  // chosen on the panel: 0 all outputs, n one output, -1 none
  int m_nSelectedInput = -1;   // the input or source the source buttons show
  int m_nCurrentVideoWall = 0; // position of the wall the video-wall page shows
  int m_nVideoWallRotation = 0;
  int m_nSettingsSelection = -1;  // 0 all outputs, n output n, 1024 + i input i, -1 none
  int m_nPreviewIndex = -1;   // next preview image to request
  int m_nStart = 1;           // first system id of an IP switcher
  int m_bModified = 0;        // the IP switcher changed since it was saved
  int m_bLinked = 0;          // linked to real devices: only then do panel events send
  // A command could not go out on the device's own link (a USB unit pulled out): the Devices
  // tree shows it red, as a unit that stopped answering, until bytes come from it again.
  uint8_t m_bLinkLost = 0;
  int64_t m_tLastReply = 0;   // seconds; identification or reply
  CSDevice* m_pLinkedUnit = nullptr;  // encoder or decoder through which this device sends
  std::vector<std::unique_ptr<IODeviceInfo>> m_Outputs;
  std::vector<std::unique_ptr<IODeviceInfo>> m_Inputs;
  std::vector<std::unique_ptr<VideoWallInfo>> m_VideoWalls;
  std::vector<std::unique_ptr<Switcher_Preset>> m_Presets;
  int m_nOwnEntry = -1;       // the unit's own entry in its inputs (encoder) or outputs (decoder)
  IODeviceInfo m_OwnEntry;    // the unit's own status; a decoder's wall state and adjustments
  int m_nScreenMode = 0;      // kinds 3 and 4

  // --- matrix state read from the status report (per output or input)
  MatrixInts m_aMultiview;        // multiview mode or second source type
  MatrixInts m_aVideoInput;       // selected video input
  MatrixInts m_aAudioInput;       // selected audio input
  MatrixInts m_aVgaFlag;          // VGA flag or first source type
  MatrixInts m_aAnalogAssoc;      // analog input association
  MatrixInts m_aPanelEvent;       // used by panel events
  MatrixInts m_aAnalogType;       // analog input type
  MatrixInts m_aMono;
  MatrixInts m_aInputFlag;
  MatrixInts m_aSenderValue;      // read by the sender and the 8x8 matrix panel
  MatrixInts m_aARC;
  MatrixInts m_aLRM;
  MatrixInts m_aVideoMute;
  MatrixInts m_aEDID;
  MatrixInts m_aCtrlTypeOutput, m_aCtrlTypeCat5Out, m_aCtrlTypeInput, m_aCtrlTypeExt;
  MatrixInts m_aCtrlSrcOutput, m_aCtrlSrcCat5Out, m_aCtrlSrcInput, m_aCtrlSrcExt;
  MatrixInts m_aRelay;            // relay 1 and relay 2 in the first two entries
  int m_nControlType = 0;         // control selection of the 8x8 matrix panel
  int m_nControlValue = 0;
  MatrixInts m_aVolume, m_aBalance, m_aBass, m_aMid, m_aTreble, m_aLipSync, m_aMute, m_aOutputOn;

  // --- expansion values and system id, each followed by its device copy
  int m_nExpInputs = 0, m_nExpInputsDev = 0;   // ReadNI / SPCNI
  int m_nExpOutputs = 0, m_nExpOutputsDev = 0; // ReadNO / SPCNO
  int m_nExpMode = 0, m_nExpModeDev = 0;       // ReadEX / SPCEX
  int m_nSystemId = 0, m_nSystemIdDev = 0;     // ReadSA / SaveSA (SPCSID for NV540)
  // NV540 units in an IP switcher: the system id the unit reported for itself, the one last sent
  // to it by a switcher pass (a difference from its entry's triggers a send) and the one to send.
  int m_nOwnSystemId = 0;
  int m_nSentSystemId = 0;
  int m_nSystemIdToSend = 0;
  // Flag word: bit 0 in use by an IP switcher entry, bit 4 standing behind the scan switcher.
  static constexpr int kFlagInUse = 0x01;
  static constexpr int kFlagInSwitcher = 0x10;
  int m_nFlags = 0;

  // --- link
  IDeviceHost* m_pOwner = nullptr;
  std::unique_ptr<CControllerLink> m_pController;  // created when the link opens
  std::unique_ptr<CCommThread> m_pComm;            // created by the scans
  int m_bCapture = 0;              // received text is collected instead of parsed
  QString m_strCaptured;
  int m_nLinkType = 1;             // 0 USB, 1 network, 2 RS-232
  int m_nPortIndex = 1;            // index into the serial port entries
  uint8_t m_bPortOpen = 0;
  uint8_t m_bScanning = 0;
  std::atomic<int> m_nCaptureLock{0};  // 0 free, 1 appending, 2 taking

  // --- tree and panel
  TreeItemHandle m_hItem = nullptr, m_hInputsItem = nullptr, m_hOutputsItem = nullptr;
  // The video-wall touch pad's grid and selection.
  int m_nPadColumns = 1, m_nPadRows = 1, m_nPadCellWidth = 768, m_nPadCellHeight = 432;
  int m_nPadWidth = 768, m_nPadHeight = 432;
  int m_nPadStartColumn = 0, m_nPadStartRow = 0, m_nPadEndColumn = 0, m_nPadEndRow = 0;
  int m_nVideoWallInput = 0;  // the input chosen on the video-wall page, 0 none
  CDeviceProject* m_pProject = nullptr;  // not owned
  IDeviceHost* m_pCreator = nullptr;
  int m_nGroupState = 0;
  int m_bExpanded = 1, m_bInputsExpanded = 1, m_bOutputsExpanded = 1;
  int m_nTreeSelectCode = 0;       // 1 Inputs, 2 Outputs, 0x1000+i, 0x2000+o, 0x3000+w
  TreeItemHandle m_hTreeSelectItem = nullptr;
  int m_nSyncState = 0;            // switcher synchronisation
  int m_nAssignState = 0;          // device assignment

  // ===== Controller settings: requests to the controller link and reply setters ==========
  // (csdevice_settings.cpp)
  // The device link as the controller driver sees it; set by the link code, not owned.
  IControllerTransport* m_pTransport = this;  // tests may put a fake in its place

  // Requests. Each does nothing without a controller link, and (except ResetLinkIdleTicks)
  // unless the link's queue is empty, so a user action never waits behind a session. The
  // per-port and control requests say whether they queued their word.
  void RequestFullRead();
  bool QueueAudioSelect(int input);  // true when it was queued
  void QueueMuteSet(int output);
  bool QueueOutputPower(int output);
  bool QueueHdmiMode(int output);
  bool QueueArcSet(int output);
  bool QueueLrmSet(int output);
  bool QueueIRRepeat(int control);   // control = group * 8 + index
  bool QueueIRSend(int control);
  bool QueueRS232Repeat(int control);
  bool QueueRS232Send(int control);
  bool QueueTriggerOut(int control);
  bool QueueRelaySet(int relay);     // 0 or 1
  void WriteChangedSettings();
  // A line for the unit, whole, and what it does once the unit's prompt answers it.
  struct UnitLine {
    QByteArray bytes;
    std::function<void()> taken;
  };
  // One followed write (`what`: "Update", "Apply") of the lines, in their order, and, with
  // `changed`, the changed settings after them; the status log says why it cannot start.
  void WriteUnitLines(const QString& what, std::vector<UnitLine> lines, bool changed);
  void SyncControllerClock();
  void ResetLinkIdleTicks();

  // Reply setters: each stores the value read as the unit's, and as the user's where the user set
  // none, then lets the main window show the properties again. Port values outside the port
  // tables are dropped.
  void SetNameFromReply(const QString& text);
  void SetBootVersion(const QString& text);
  void SetFirmwareVersion(const QString& text);
  void SetVersionMV(const QString& text);
  void SetReleaseDate(const QString& text);
  void SetClockText(const QString& text);
  void SetMACFromHex(const QString& hex);
  void SetIPFromHex(const QString& hex);
  void SetMaskFromHex(const QString& hex);
  void SetGatewayFromHex(const QString& hex);
  void SetTcpPortFromHex(const QString& hex);
  void SetNDValue(int value);
  void SetSAValue(int value);
  void SetExpansionInputs(int value);
  void SetExpansionOutputs(int value);
  void SetExpansionMode(int value);
  void SetDCValue(int value);
  void SetRS232ControlMode(int value);
  void SetPortIRValue(int port, int value);
  void SetPortTriggerValue(int port, int value);
  void SetPortRSValue(int port, int value);
  void SetPortIOType(int port, int value);
  void SetPortMode(int port, int value);
  void SetPortTcpPort(int port, int value);
  void SetPCValue(int port, int value);  // the port is not used
  void SetPortGNValueA(int port, int value);
  void SetPortGNValueB(int port, int value);
  void IgnoreReply(const QString& text);
  void IgnoreReplyText(const QString& text);
  void IgnoreReplyText(int port, int value);
  void EndSequenceMode(const QString& text);
  void SetGlobalTcpPort(int value);
  void SetPortSerialSettings(int port, int baud, int dataBits, int parity, int stopBits);
  void SetPortBaudRate(int port, int value);
  void SetPortDataBits(int port, int value);
  void SetPortParity(int port, int value);
  void SetPortStopBits(int port, int value);
  // ===== end of controller settings ======================================================
  // --- device replies: identification, scan reply, network block, status report
  //     (identreply.cpp, netreport.cpp, statusparser.cpp). None reports an error: a missing
  //     key skips its value and settings not found keep their values.
  void ParseDeviceReply(const QString& reply);    // a probe or rescan reply, tagged or not
  void ParseScanReply(const QString& reply);      // the "Done" form or the maker's status dump
  void ParseNetworkStatus(const QString& reply);  // identity and network block, by kind
  // A status report on the open link of an identified device: parsed as above; the edit
  // copies follow the address and MAC it changed, and a new name, address or size shows in
  // the panel's title and the trees.
  void TakeStatusReport(const QString& reply);
  void ParseStatusReport(const QString& reply);   // the per-model report behind "------\r"
  // Key readers of the NV540 report (statusnv540.cpp). When `key` occurs in `text`, `number`
  // gets the `width` characters after it as an unsigned number (the flag: 1 when those two
  // characters are "ON", else 0) and the text after them is returned; without the key the
  // value is untouched and the text returned unchanged.
  static QStringView GetNumberAfterKey(QStringView text, QStringView key, int width, int& number);
  static QStringView GetOnFlagAfterKey(QStringView text, QStringView key, int& flag);
  static QString RemoveBlanks(const QString& text);

  // --- IP switcher view of a switcher (ipswitcherservice.cpp)
  // Turns the device into an IP switcher of that size; the IP switcher system does the work
  // when the owner provides it, else the device builds its own records.
  bool CreateIPSwitcher(const QString& name, int inputs, int outputs, int firstId);
  QString m_strSwitcherFile;       // the switcher's file name: name + ".qsw" (kind 39) or ".swt"
  // That file as it was read or last written: a save writes over it only while it is still that
  // one. Nothing read: a save only makes a new file.
  qxms::FileIdentity m_SwitcherFileRead;

  // ===== Reply parser: what the controller link's handlers call beyond the setters ========
  // The switcher panel logic's view of this device (switcherpanellogic.h); nothing while the
  // main window has none.
  void RefreshPanel();
  // The panel's title again, after the name or the address changed.
  void RetitlePanel();
  // A new name or address shows in the panel's title, the project tree, the IP switcher and the
  // canvas.
  void RefreshViews();
  // Keeps the panel project the canvas now shows for this device and has the panel logic fit it.
  void FitPanelToDevice(CDeviceProject* project);
  void FillIPSwitcherLists();
  void ColorPanelLists();
  void RefreshAudioPage();
  // Events of this device's panel, passed to the switcher panel logic.
  void OnPanelEvent(const QString& element, CDeviceProject* project);
  void OnPanelSlider(const QString& element, const QString& value, CDeviceProject* project);
  void OnVideoWallTouchDown(const QString& element, int x, int y, CDeviceProject* project);
  void OnVideoWallTouchUp(const QString& element, int x, int y, CDeviceProject* project);
  void OnVideoWallTouchDrag(const QString& element, int x, int y, CDeviceProject* project);
  void InvalidateCanvas();
  void ShowInProperties();
  // The panel's routing step for one output; false without the panel logic.
  bool RouteOutput(int input, int output);
  // A preview picture for the panel's input or output image element (the texture's name).
  void SetInputPreviewImage(const QString& element, const QString& texture);
  void SetOutputPreviewImage(const QString& element, const QString& texture);
  // The preview address an NV540 unit answered (kind 37 encoder, 38 decoder); the main window
  // fetches the picture from it or drops the request (previewreply.cpp).
  void ParsePreviewAddress(int unitKind, uint32_t previewKey, QString reply);
  // A write command was acknowledged: its confirmed copy takes the value the command carried
  // when it was sent (NoteWordSent), never one typed since (ackhandling.cpp). Returns 1 when a
  // copy was updated and the views were refreshed.
  uint8_t OnDownloadStep(int code, int port);
  // The link has sent the word: the values its text was made from are noted, for its answer.
  void NoteWordSent(int code);
  // What the write words carried when they left. One word is answered at a time, so the last
  // word's values serve its answer; the NV540's address and AV network words have no answer of
  // their own and keep theirs until SPCETIPB or SPAETIPB applies them, and only while that
  // apply is awaited: a wait that ends without its answer drops them (DropCarried), so that a
  // later apply takes only what its own words carried.
  struct SentValues {
    ControllerSettings settings;
    int systemId = 0, expInputs = 0, expOutputs = 0, expMode = 0;
    uint8_t carried = 0;  // kCarried* bits of the words that wait for the apply
    QString ip;
    int auxMode = 0;
    QString auxIP, auxMask, auxGateway;
  };
  static constexpr uint8_t kCarriedIP = 0x01, kCarriedAuxMode = 0x02, kCarriedAuxIP = 0x04, kCarriedAuxMask = 0x08,
                           kCarriedAuxGateway = 0x10;
  SentValues m_Sent;
  void DropCarried() { m_Sent.carried = 0; }
  // ===== end of reply parser
  // ===== device links: scans, opening, the tick, sending and receiving (csdevice_link.cpp)
  // WM_SERIAL_DATA's wParam: the port's place in the port list, from 1, so that the message
  // finds the port that posted it.
  static constexpr uint16_t SerialMessagePort(int portIndex) { return static_cast<uint16_t>(portIndex + 1); }
  static constexpr int kUsbBaud = 115200;
  static constexpr int kRs232Baud = 57600;
  static constexpr double kSerialTickSeconds = 0.02;
  static constexpr double kNetworkTickSeconds = 0.01;
  static constexpr int64_t kRecentReplySeconds = 60;  // a newer reply: keep-alive, no re-read
  static constexpr const char* kSequenceOnText = "SEQNFFFFFFFFFFFF\r";

  void StartUsbScan();
  void StartSerialScan();
  bool OpenSerialPort(int port);      // port 1..30
  void OnTimer();                     // the link tick (timer kind 3)
  virtual void OnLinkOpened(bool fullRead);
  void ConnectNetworkLink() override;
  bool IsUsbLink() const;
  bool IsLinkOpen() override;
  // A network unit while another unit's send holds the link.
  bool WaitsForNetworkLink() const;
  // Where the unit's last connect went (empty: none yet); the link is the unit's while it is
  // connected there or to the unit's own address.
  QString m_strLinkIP, m_strLinkPort;
  // Whether the link's connection is the unit's own, as `connectedTo(address, port)` tells of
  // each of those two addresses.
  bool IsOwnConnection(const std::function<bool(const QString&, const QString&)>& connectedTo) const {
    return (!m_strLinkIP.isEmpty() && connectedTo(m_strLinkIP, m_strLinkPort)) ||
           (!m_Dev.m_strIP.isEmpty() && connectedTo(m_Dev.m_strIP, m_Dev.m_strTcpPort));
  }
  int SendOpenCommand() override;
  virtual void CloseLink();
  int SendCommand(const QString& text) override;
  int SendCommandIfLinked(const QString& text);
  int WriteRaw(const uint8_t* bytes, int count);
  int WriteRawIfLinked(const uint8_t* bytes, int count);
  void OnCommRead(uintptr_t wParam = 0, intptr_t lParam = 0);   // WM_SERIAL_DATA
  void OnDataReceived(const uint8_t* bytes, int count);         // bytes of the owner's TCP link
  QString TakeCapturedText(const QString& terminator);
  void StartTimer(double seconds) override;
  void StopTimer() override;
  void StartBootloader() override;
  void Pause(int ms) override;
  bool IsLinkBusy() override;
  void OnIdentified();
  bool IdentifyFromReply(const QString& reply);
  bool IsDownloadRunning() const { return m_bDownloading && m_nFirmwareLength > 0; }
  // Sets m_bLinkLost; a change rebuilds the Devices tree.
  void SetLinkLost(bool lost);
  // A blocking wait, for code off the UI thread only: the link paces the device with ticks
  // (m_LinkSteps) and never calls it. Tests put a wait here that fails when it is used.
  static void LinkWait(int ms);
  static void SetLinkWait(void (*wait)(int ms));
  // Where the download's trace lines go (development output by default).
  static void SetDownloadTrace(void (*trace)(const QString& line));

  // What the link does later, in order, on its ticks: the pauses that pace the device and what
  // follows them. While a step is pending the controller driver's tick does not run, as no
  // tick ran while the pauses were waits.
  struct LinkStep {
    int ticks = 0;               // ticks that pass first; the step runs on the last of them
    bool untilLinkIdle = false;  // first wait until the TCP link has no step pending
    std::function<void()> run;   // then this (nothing for a plain pause)
  };
  std::deque<LinkStep> m_LinkSteps;
  // Ticks of the link's period that make `ms`, at least 1.
  int LinkTicks(int ms) const;
  // Set while an identification selects its device: the link it came over is open and its
  // session runs, so the selection must not open it again.
  uint8_t m_bIdentifying = 0;

  // One tick of the pending steps; false when there was none.
  bool RunPendingSteps();
  // The pending steps run `run` after `ms` of ticks (at least one).
  void QueueStepAfter(int ms, std::function<void()> run);
  // ===== end of device links

  // ===== firmware download (csdevice_download.cpp) ========================================
  // Loaders: a ".qxf" file (296-byte header, then the image), a whole file as the video image,
  // or the main window's web copy.
  // The file is read on the program's file pool: what it gives is taken in (or refused with the
  // same messages) on a later turn; a later choice of either image replaces a read under way.
  void LoadFirmwareFile(const QString& path);
  void LoadVideoFirmwareFile(const QString& path);
  bool FirmwareFileReadUnderway() const { return m_pFirmwareRead || m_pVideoRead; }
  void SelectFirmwareFromWeb();
  void SelectVideoFirmwareFromWeb();
  // The Update button: JumpBP, the byte exchange, JumpAP and the read of every setting.
  void StartDownloadIfReady();
  void StartVideoFirmwareUpload();
  // Two upper-case hexadecimal digits per byte, high nibble first, no terminator; returns n.
  static int BytesToHex(const uint8_t* source, char* destination, int n);
  // The link tick while a download runs (instead of its usual work).
  void OnDownloadTick();
  // One received byte of the echo variant, and of the checksum variant (kind 10).
  void OnBootloaderByte(uint8_t byte);
  void OnBootloaderByteKind10(uint8_t byte);
  // The acknowledgements of DownFW (8), JumpAP (9), SaveAV (10), SaveRD (11) and JumpBP (12);
  // and of AppNET (23), SPCETIPB (25) and SPAETIPB (30), after which the device restarts its
  // network (ackhandling.cpp).
  uint8_t OnFirmwareStep(int code);
  void OnNetworkSettingsApplied(int code);
  // The step time-out of the byte exchange for this device and link.
  int ByteStepTicks() const;
  // ===== end of firmware download
};
