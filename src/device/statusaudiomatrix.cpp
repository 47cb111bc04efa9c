// Status section of the audio matrix (kind 11, the 8 x 8 and 4 x 4 models with analog and PCM
// audio): analog input wiring and association, the two sources and the DSP of every analog
// output, and one list entry per analog input and output.
#include "device/csdevice.h"
#include "device/replytext.h"
#include "device/statusparser.h"

#include <memory>

using namespace statusreport;

namespace {

constexpr int kFieldWidth = 2;
constexpr uint32_t kSourceTop = 8;  // source inputs 1 to 8

// Inputs.
constexpr const char* kInputKey = "-- 0%d: Analog Input = ";
constexpr int kWiringWidth = 16;  // the wiring word is padded to 16 characters
struct Word {
  QStringView word;
  int value;
};
constexpr Word kWirings[] = {
    {u"Unbalanced L+/R+", 1}, {u"Unbalanced L-/R-", 2}, {u"Balanced", 3}, {u"Not Connected", 4}};
constexpr QStringView kAssociation = u", Association = ";
constexpr Word kAssociations[] = {{u"PCM", 1}, {u"Both", 2}};  // anything else 0

// Outputs.
constexpr const char* kOutputKey = "-- 0%d : Analog Out = ";  // a blank before the colon
// A PCM source is "PCM" and four characters, the input at column 7, and (first source only)
// five characters more; an analog source "Analog" and four, the input at 10, and eight more.
constexpr QStringView kPcm = u"PCM";
constexpr QStringView kAnalog = u"Analog";
constexpr int kPcmInputColumn = 7;
constexpr int kAnalogInputColumn = 10;
constexpr int kPcmFirstTail = 7;
constexpr int kAnalogFirstTail = 10;
constexpr int kSourceAnalog = 0, kSourcePcm = 1, kSourceAnalogThenPcm = 2;

constexpr QStringView kMono = u"Mono = ";
constexpr QStringView kOn = u"ON";
constexpr DspValue kDspValues[] = {
    {u"V=", &CSDevice::m_aVolume, 99}, {u"B=", &CSDevice::m_aBalance, 40}, {u"L=", &CSDevice::m_aBass, 24},
    {u"M=", &CSDevice::m_aMid, 24},    {u"T=", &CSDevice::m_aTreble, 24},  {u"LP=", &CSDevice::m_aLipSync, 99},
};
constexpr QStringView kMute = u"Mute=";
constexpr QStringView kOff = u"OFF";
constexpr QStringView kOut = u"Out=";
constexpr QStringView kEnabled = u"Enabled";

// Names of the appended entries, counted from 0 as the devices' own tool does.
constexpr const char* kInputName = "Input %d";
constexpr const char* kInputHost = "Analog Input %d";
constexpr const char* kInputMac = "PCM Input %d";
constexpr const char* kOutputName = "Output %d";

int WordValue(const ReplyCursor& c, const Word* words, size_t count, int otherwise) {
  for (size_t i = 0; i < count; ++i)
    if (c.StartsWith(words[i].word))
      return words[i].value;
  return otherwise;
}

}  // namespace

void statusreport::ReadAudioMatrixSection(CSDevice& d, ReplyCursor& c, int) {
  const int inputs = PortLimit(d.m_nInputs);
  for (int i = 1; i <= inputs; ++i) {
    if (c.Consume(PortKey(kInputKey, i))) {
      const int wiring = WordValue(c, kWirings, std::size(kWirings), 0);
      if (wiring)
        SetPortValue(d.m_aAnalogType, i, wiring);
      c.Skip(kWiringWidth);
      if (c.Consume(kAssociation))
        SetPortValue(d.m_aAnalogAssoc, i, WordValue(c, kAssociations, std::size(kAssociations), 0));
    }
    if (d.m_Inputs.size() < static_cast<size_t>(i)) {
      auto entry = std::make_unique<IODeviceInfo>();
      entry->m_strName = QString::asprintf(kInputName, i - 1);
      entry->m_strHost = QString::asprintf(kInputHost, i - 1);
      entry->m_strMAC = QString::asprintf(kInputMac, i - 1);
      d.m_Inputs.push_back(std::move(entry));
    }
  }

  const int outputs = PortLimit(d.m_nOutputs);
  for (int o = 1; o <= outputs; ++o) {
    if (!c.Consume(PortKey(kOutputKey, o)))
      continue;
    // First source, in the first-source-type and audio-input storage.
    uint32_t number = 0;
    if (c.StartsWith(kPcm)) {
      SetPortValue(d.m_aVgaFlag, o, kSourcePcm);
      c.Skip(kPcmInputColumn);
      number = c.Number(kFieldWidth);
      c.Skip(kPcmFirstTail);
    } else if (c.StartsWith(kAnalog)) {
      SetPortValue(d.m_aVgaFlag, o, kSourceAnalog);
      c.Skip(kAnalogInputColumn);
      number = c.Number(kFieldWidth);
      c.Skip(kAnalogFirstTail);
    }
    StoreInRange(d.m_aAudioInput, o, number, 1, kSourceTop);
    // Second source, in the multiview and video-input storage; without one the first counts twice.
    if (c.StartsWith(kPcm)) {
      if (int* first = PortEntry(d.m_aVgaFlag, o); first && *first == kSourceAnalog)
        *first = kSourceAnalogThenPcm;
      SetPortValue(d.m_aMultiview, o, kSourcePcm);
      c.Skip(kPcmInputColumn);
      number = c.Number(kFieldWidth);
    } else if (c.StartsWith(kAnalog)) {
      SetPortValue(d.m_aMultiview, o, kSourceAnalog);
      c.Skip(kAnalogInputColumn);
      number = c.Number(kFieldWidth);
    }
    StoreInRange(d.m_aVideoInput, o, number, 1, kSourceTop);

    if (c.Consume(kMono))
      SetFlag(d.m_aMono, o, c.StartsWith(kOn));
    ReadDspValues(d, c, o, kDspValues);
    if (c.Consume(kMute))
      SetFlag(d.m_aMute, o, !c.StartsWith(kOff));
    if (c.Consume(kOut))
      SetFlag(d.m_aOutputOn, o, c.StartsWith(kEnabled));

    if (d.m_Outputs.size() < static_cast<size_t>(o)) {
      auto entry = std::make_unique<IODeviceInfo>();
      entry->m_strName = QString::asprintf(kOutputName, o - 1);
      d.m_Outputs.push_back(std::move(entry));
    }
  }
}
