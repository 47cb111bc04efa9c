// The IP switcher family's panels (kinds 34, 32, 40 and 39): the port lines that the fitting
// fills and copies from each list's model line (a large panel's those in view and near it at
// once, the rest over later turns of the window's loop, those a list nears first), the list
// sliders, and the later updates of the list rows, the NV540 audio page and the
// preview pictures.
#include "switcherpanel/inputcolors.h"
#include "switcherpanel/panellogic.h"

#include "device/csdevice.h"
#include "device/devicetables.h"
#include "pagemodel/element.h"
#include "pagemodel/listelement.h"
#include "pagemodel/textelement.h"
#include "switcherpanel/panelcommands.h"
#include "switcherpanel/switcherpanelhost.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace panel;

namespace {

// The lines a fitting fills at once on each list: those in view and as many more; a list of
// more lines gets the rest over later turns of the window's loop as it wants them.
constexpr int kLinesFittedAtOnce = 2 * kListRows;
// A fitting step that ends when told asks after this many lines: the model line is read into
// its copy once a step, so a turn's share is one step, not one per few lines.
constexpr int kLinesBetweenStops = 4;

const QString kVideoWallPage = QStringLiteral("VideoWall_Page");
// The address text of a slot that stands for a whole video wall.
const QString kWallAddress = QStringLiteral("            Video Wall");

// Row colours of the list rows by the state of their endpoints.
const QString kUnboundColor = QStringLiteral("F00A40FF");
const QString kOwnColor = QStringLiteral("2020F0FF");     // bound, the switcher works on its own
const QString kLinkedColor = QStringLiteral("333333FF");  // bound, linked to the real devices
// For a panel drawn dark, the same colours lightened: the linked grey mirrored towards white
// (the grey itself all but vanishes there, 1.1:1) and the blue lifted (1.6:1 there, 5.7:1 so).
const QString kLinkedOnDarkColor = QStringLiteral("CCCCCCFF");
const QString kOwnOnDarkColor = QStringLiteral("9999FFFF");
constexpr int kStateBound = 0x01;
constexpr int kStateSynchronised = 0x10;
// The unit has not taken the route the user chose (refused, failed, or not sent): the routed
// input shows with this mark.
constexpr int kStateRouteNotTaken = 0x100;
const QString kNotTakenMark = QStringLiteral("*");

// What a slot element takes before it gets its port name.
enum class SlotValue { None, Name, Number, Address, Routed, Colors };

// One element of a slot: its model name ("%1" is the slot number) and its port family.
struct SlotStep {
  const char* model;
  const char* prefix;
  SlotValue value;
};

// One port list of the fitting.
struct LineSpec {
  bool outputs;            // the records and count of the outputs, else of the inputs
  const char* modelLine;   // the line in the template
  const char* filledLine;  // its name once filled
  const char* frameGroup;  // hidden when there are no ports
  const char* evenGroup;   // holds slot 2; null: one slot per line
  const char* defaultName; // "Input " + n when a port has no name
  const SlotStep* steps;
  int stepCount;
};

constexpr SlotStep kInputSteps[] = {
    {"Input%1_Button", "ButtonInput_", SlotValue::None},
    {"InPreview%1_Button", "ButtonPreviewInput_", SlotValue::None},
    {"InPreview%1_Image", "ImagePreviewInput_", SlotValue::None},
    {"Input%1_Name", "NameInput_", SlotValue::Name},
    {"Input%1_Number", "NumberInput_", SlotValue::Number},
    {"Input%1_Address", "AddressInput_", SlotValue::Address},
    {"Input%1_Select", "SelectInput_", SlotValue::None},
    {"InPreview%1_Group", "GroupPreviewInput_", SlotValue::None},
};
constexpr SlotStep kOutputSteps[] = {
    {"Output%1_Button", "ButtonOutput_", SlotValue::None},
    {"OutPreview%1_Button", "ButtonPreviewOutput_", SlotValue::None},
    {"OutPreview%1_Image", "ImagePreviewOutput_", SlotValue::None},
    {"Output%1_Name", "NameOutput_", SlotValue::Name},
    {"Output%1_Number", "NumberOutput_", SlotValue::Number},
    {"Output%1_Address", "AddressOutput_", SlotValue::Address},
    {"Output%1_Select", "SelectOutput_", SlotValue::None},
    {"Output%1_Switch", "SwitchOutput_", SlotValue::Routed},
    {"OutPreview%1_Group", "GroupPreviewOutput_", SlotValue::None},
};
// The video-wall page's strip shows no address; its frame takes the input's colour.
constexpr SlotStep kStripSteps[] = {
    {"VWInput%1_Button", "VWButtonInput_", SlotValue::None},
    {"VWInPreview%1_Image", "ImagePreviewInput_", SlotValue::None},
    {"VWInput%1_Name", "VWNameInput_", SlotValue::Name},
    {"VWInput%1_Number", "VWNumberInput_", SlotValue::Number},
    {"VWInput%1_Select", "VWSelectInput_", SlotValue::Colors},
};

constexpr LineSpec kInputLines = {false, "Inputs_Line", "LineOfInputs", "Inputs_Group", "InputEven_Group",
                                  "Input ", kInputSteps, static_cast<int>(std::size(kInputSteps))};
constexpr LineSpec kOutputLines = {true, "Outputs_Line", "LineOfOutputs", "Outputs_Group", "OutputEven_Group",
                                   "Output ", kOutputSteps, static_cast<int>(std::size(kOutputSteps))};
constexpr LineSpec kStripLines = {false, "VW_Inputs_Line", "VWLineOfInputs", "VW_Inputs_Group", nullptr,
                                  "Input ", kStripSteps, static_cast<int>(std::size(kStripSteps))};

using Records = std::vector<std::unique_ptr<IODeviceInfo>>;

IODeviceInfo* RecordAt(const Records& records, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(records.size()) ? records[static_cast<size_t>(index)].get()
                                                                      : nullptr;
}

// The position, from 1, of the first input carrying each stream group, read once: an output's
// routed input is then found without a walk over every input.
class RoutedInputs {
public:
  RoutedInputs() = default;  // shows no input
  explicit RoutedInputs(const CSDevice& d) {
    m_first.reserve(static_cast<qsizetype>(d.m_Inputs.size()));
    for (size_t p = d.m_Inputs.size(); p-- > 0;)
      if (d.m_Inputs[p])
        m_first.insert(d.m_Inputs[p]->m_nId, static_cast<int>(p + 1));
  }
  // Only for the groups of these outputs (from 0): one comparison of ids per input, and no
  // more entries than outputs.
  RoutedInputs(const CSDevice& d, const std::vector<int>& outputs) {
    std::vector<int> groups;
    for (int o : outputs)
      if (const IODeviceInfo* out = RecordAt(d.m_Outputs, o))
        groups.push_back(out->m_nId);
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    const qsizetype wanted = static_cast<qsizetype>(groups.size());
    for (size_t p = 0; p < d.m_Inputs.size() && m_first.size() < wanted; ++p) {
      const IODeviceInfo* in = d.m_Inputs[p].get();
      if (in && !m_first.contains(in->m_nId) && std::binary_search(groups.begin(), groups.end(), in->m_nId))
        m_first.insert(in->m_nId, static_cast<int>(p + 1));
    }
  }
  // The input whose group the output shows; empty for none.
  QString Of(const IODeviceInfo* output) const {
    const auto found = output ? m_first.constFind(output->m_nId) : m_first.cend();
    const QString input = found == m_first.cend() ? QString() : QString::number(*found);
    return output && (output->m_nState & kStateRouteNotTaken) ? input + kNotTakenMark : input;
  }

private:
  QHash<int, int> m_first;
};

// The element `name` of port n's slot in a port list: the fitting fills two slots a line, so
// port n lies in line (n + 1) / 2; a list laid out otherwise is searched whole. Null for a port
// beyond the lines there are (a fitting still under way fills them later).
CElement* SlotElement(CElement* list, const QString& name, int n) {
  auto* rows = dynamic_cast<CListElement*>(list->GetBody());
  const int line = (n + 1) / 2;
  if (rows && line > rows->GetRowCount())
    return nullptr;
  if (CElement* e = list->SubElementToSet(name, line))
    return e;
  return list->SubElementToSet(name, 0);
}

// The colour class of an endpoint's row: 0 not bound to a found unit, 1 bound while the
// switcher works on its own, 2 bound while it is linked to the real devices.
int RowColorClass(const IODeviceInfo& e, bool linked);
// The row colour of a class.
QString RowColor(int colorClass, bool onDark);
// Whether a row lies on a dark background: the template draws its address, which the row
// colours leave alone, in a light colour there (the element library judges text the same way).
bool OnDarkBackground(const CElement* address);

// The texts of one filled slot.
struct SlotTexts {
  int64_t n = 0;
  QString label;  // the number text; "3-6" on a wall slot
  QString name, address, routed;
};

// The port number a slot element's name gives after its family prefix; -1 when the rest is
// not a number as the filling writes it.
int64_t PortNumberOf(QStringView digits) {
  if (digits.isEmpty() || digits.size() > 10 || digits.front() == u'0')
    return -1;
  int64_t n = 0;
  for (QChar c : digits) {
    if (c < u'0' || c > u'9')
      return -1;
    n = n * 10 + (c.unicode() - u'0');
  }
  return n;
}

// Fills the port lines of one list on the page path "Main_Page" / subPage and answers the
// number of lines filled. `walls`: kind 39's outputs, where a video wall takes one slot.
// While lines are left the list knows its rows are to come, and writes the panel logic makes
// to the elements of ports not filled yet are kept here and given to them when filled.
class PortLineFiller {
public:
  PortLineFiller(ISwitcherPanelProject& projects, CDeviceProject* project, CSDevice& d, const LineSpec& spec,
                 const QString& subPage, bool walls)
      : m_projects(projects), m_project(project), m_d(d), m_spec(spec), m_subPage(subPage),
        m_records(spec.outputs ? d.m_Outputs : d.m_Inputs), m_count(spec.outputs ? d.m_nOutputs : d.m_nInputs),
        m_walls(walls) {
    // Every line's slots bear the same model names, and each family's prefix: made once.
    for (int k = 0; k < spec.stepCount; ++k) {
      const QString model = QString::fromLatin1(spec.steps[k].model);
      m_stepNames.push_back({model.arg(1), model.arg(2), QString::fromLatin1(spec.steps[k].prefix)});
    }
  }
  ~PortLineFiller() { RowsToCome(false); }
  PortLineFiller(const PortLineFiller&) = delete;
  PortLineFiller& operator=(const PortLineFiller&) = delete;

  // Finds the model line; a list without ports hides its frame. False when there is nothing
  // to fill.
  bool Start() {
    CElement* line = m_projects.FindElement(m_project, QLatin1String(m_spec.modelLine), kMainPage, m_subPage, QString());
    CElement* list = line ? line->GetParent() : nullptr;
    if (m_count <= 0)
      m_projects.SetElementProperty(m_project, 0, kMainPage, m_subPage, QString(), QLatin1String(m_spec.frameGroup),
                                    kVisible, kHidden);
    if (!list)
      return false;
    m_list = CElementRef(list);
    m_line = CElementRef(line);
    m_remaining = m_count;
    m_wallIndex = 0;
    RowsToCome(m_remaining > 0);
    return m_remaining > 0;
  }

  // The lines the list wants filled beyond those it has: INT32_MAX for a list that wants every
  // line (one not built for display, or no list body).
  int WantedLines() const {
    CElement* list = m_list.Get();
    if (Done() || !list)
      return 0;
    auto* rows = dynamic_cast<CListElement*>(list->GetBody());
    if (!rows)
      return INT32_MAX;
    const int wanted = rows->WantedRowCount();
    return wanted == INT32_MAX ? INT32_MAX : std::max(0, wanted - rows->GetRowCount());
  }

  // Keeps a write to an element of a port whose line is not filled yet (the last value per
  // element and property); false for any other write, which goes to the project as it is.
  bool Hold(const QString& subPage, const QString& element, const QString& property, const QString& value) {
    if (Done() || subPage != m_subPage || !m_list.Get())
      return false;
    for (int k = 0; k < m_spec.stepCount; ++k) {
      const QLatin1String prefix(m_spec.steps[k].prefix);
      if (!element.startsWith(prefix))
        continue;
      const int64_t n = PortNumberOf(QStringView(element).mid(prefix.size()));
      if (n < NextPort() || n > m_count)
        continue;
      std::vector<HeldWrite>& writes = m_held[n];
      for (HeldWrite& w : writes)
        if (w.element == element && w.property == property) {
          w.value = value;
          return true;
        }
      writes.push_back({element, property, value});
      return true;
    }
    return false;
  }

  // What a filled slot's colour class is told to: the list, the port (from 1) and the class.
  using ColorRecord = std::function<void(CElement*, int64_t, int)>;

  // Fills up to `lines` lines; the number filled. `colored`: each filled slot takes the colour
  // of its port's state as ColorPanelLists gives it, and `record` hears the class it gave.
  // `stop`, when given, is asked every few lines and ends the step when it says so.
  int Continue(int lines, bool colored, const ColorRecord& record = {}, const std::function<bool()>* stop = nullptr) {
    CElement* line = m_line.Get();
    CElement* list = m_list.Get();
    if (!line || !list) {
      m_remaining = 0;  // an edit took the list away
      return 0;
    }
    auto* rows = dynamic_cast<CListElement*>(list->GetBody());
    const int perLine = m_spec.evenGroup ? 2 : 1;
    const RoutedInputs routed = m_spec.outputs ? RoutedInputs(m_d) : RoutedInputs();
    m_routed = &routed;
    // ColorPanelLists reaches the lists on "Main_Page" itself only.
    m_colored = colored && m_subPage.isEmpty();
    m_record = m_colored ? &record : nullptr;
    int filled = 0;
    std::unique_ptr<CElement> prototype;
    // The lines are laid out and placed once, when this step's are in.
    if (rows)
      rows->HoldRowLayout();
    // Each copy is made before its line changes, so it bears the model names; every unfilled
    // line reads as the model line does, so its form is written once, read once a step, and
    // every further line is a copy of what was read. The read one lives for this step only:
    // the project it belongs to may be gone by the next. Reading it costs about twenty copies
    // of a line, so a turn's lines are one step (`stop`), not a step of a few lines each.
    while (filled < lines && m_remaining > 0 && line) {
      if (stop && filled > 0 && filled % kLinesBetweenStops == 0 && (*stop)())
        break;
      std::unique_ptr<CElement> copy;
      if (m_remaining > perLine && rows) {
        if (!m_bModelWritten) {
          line->SaveJson(m_model, -1, false);
          m_bModelWritten = true;
        }
        if (!prototype)
          prototype = line->CloneFromJson(m_model);
        copy = prototype->CloneLoaded(prototype->GetParent());
        if (!copy)
          copy = line->CloneFromJson(m_model);
      }
      ++filled;
      line->RenameElement(QLatin1String(m_spec.filledLine), QLatin1String(m_spec.modelLine), kMainPage, m_subPage,
                          QString());
      FillSlot(line, 1);
      if (perLine == 2) {
        const bool more = m_remaining > 0;
        line->SetSubElementProperty(0, QLatin1String(m_spec.evenGroup), kVisible, more ? kShown : kHidden, 0);
        if (more)
          FillSlot(line, 2);
      }
      // A wall can use up the outputs the copy was made for: then the copy goes.
      line = nullptr;
      if (copy && m_remaining > 0) {
        line = copy.get();
        rows->InsertRow(copy, -1);
      }
    }
    if (rows)
      rows->ReleaseRowLayout();
    m_routed = nullptr;
    m_record = nullptr;
    m_line = line ? CElementRef(line) : CElementRef();
    if (!line)
      m_remaining = 0;
    if (Done())
      RowsToCome(false);
    return filled;
  }

  bool Done() const { return m_remaining <= 0; }
  const LineSpec& Spec() const { return m_spec; }

  // Every line at once; the number of lines filled.
  int Fill() { return Start() ? Continue(INT32_MAX, false) : 0; }

private:
  struct HeldWrite {
    QString element, property, value;
  };
  // A step's model names in slots 1 and 2, and the prefix of its filled names.
  struct StepNames {
    QString slot1, slot2, prefix;
  };

  int64_t NextPort() const { return m_count - m_remaining + 1; }

  void RowsToCome(bool more) {
    CElement* list = m_list.Get();
    if (auto* rows = list ? dynamic_cast<CListElement*>(list->GetBody()) : nullptr)
      rows->SetRowsToCome(more);
    if (!more)
      m_held.clear();
  }

  // The writes kept for port n go to its slot, now filled; those for the further ports a
  // wall's slot passed go, as those ports have no elements of their own.
  void GiveHeld(CElement* line, int64_t n) {
    if (m_held.empty())
      return;
    if (auto it = m_held.find(n); it != m_held.end()) {
      for (const HeldWrite& w : it->second)
        line->SetSubElementProperty(0, w.element, w.property, w.value, 0);
      m_held.erase(it);
    }
    const int64_t next = NextPort();
    if (next > n + 1)
      std::erase_if(m_held, [&](const auto& held) { return held.first > n && held.first < next; });
  }

  const VideoWallInfo* CurrentWall() const {
    return m_walls ? (m_wallIndex < m_d.m_VideoWalls.size() ? m_d.m_VideoWalls[m_wallIndex].get() : nullptr)
                   : nullptr;
  }
  static int64_t Extent(const VideoWallInfo& wall) { return int64_t{wall.m_nColumns} * wall.m_nRows; }

  SlotTexts NextTexts() {
    SlotTexts t;
    const int64_t o = m_count - m_remaining + 1;  // the next port's number
    t.n = o;
    const VideoWallInfo* wall = CurrentWall();
    if (wall && o >= wall->m_nFirstOutput && o < wall->m_nFirstOutput + Extent(*wall)) {
      t.address = kWallAddress;
      t.name = wall->m_strName;
      t.routed = m_routed->Of(RecordAt(m_records, o - 1));
      t.label = QStringLiteral("%1-%2").arg(o).arg(o - 1 + Extent(*wall));
      m_remaining -= Extent(*wall);
      return t;
    }
    if (const IODeviceInfo* record = RecordAt(m_records, o - 1)) {
      t.address = record->m_strHost;
      t.name = record->m_strName;
      if (m_spec.outputs)
        t.routed = m_routed->Of(record);
    }
    --m_remaining;
    t.label = QString::number(o);
    return t;
  }

  void FillSlot(CElement* line, int slot) {
    const SlotTexts t = NextTexts();
    const QString n = QString::number(t.n);
    for (int k = 0; k < m_spec.stepCount; ++k) {
      const SlotStep& step = m_spec.steps[k];
      const StepNames& names = m_stepNames[static_cast<size_t>(k)];
      const QString& model = slot == 1 ? names.slot1 : names.slot2;
      auto set = [&](const char* property, const QString& value) {
        line->SetSubElementProperty(0, model, QLatin1String(property), value, 0);
      };
      switch (step.value) {
      case SlotValue::None: break;
      case SlotValue::Name: set("value", t.name.isEmpty() ? QLatin1String(m_spec.defaultName) + n : t.name); break;
      case SlotValue::Number: set("value", t.label); break;
      case SlotValue::Address: set("value", t.address); break;
      case SlotValue::Routed: set("value", t.routed); break;
      case SlotValue::Colors:
        set("stroke_color", InputColor(static_cast<int>(std::min<int64_t>(t.n, INT32_MAX))));
        set("fill_color", InputFillColor(static_cast<int>(std::min<int64_t>(t.n, INT32_MAX))));
        break;
      }
      line->RenameElement(names.prefix + n, model, kMainPage, m_subPage, QString());
    }
    if (m_colored)
      ColorSlot(line, t.n);
    GiveHeld(line, t.n);
    // The next wall once the outputs have passed this one.
    const VideoWallInfo* wall = CurrentWall();
    if (wall && m_count - m_remaining + 1 == wall->m_nFirstOutput + Extent(*wall))
      ++m_wallIndex;
  }

  // The element family of the slot value `v`, for port `number`; empty when the slot has none.
  QString Family(SlotValue v, const QString& number) const {
    for (int k = 0; k < m_spec.stepCount; ++k)
      if (m_spec.steps[k].value == v)
        return QLatin1String(m_spec.steps[k].prefix) + number;
    return QString();
  }

  // The name and number of port n take the colour of its record's state.
  void ColorSlot(CElement* line, int64_t n) {
    const IODeviceInfo* record = n <= m_count ? RecordAt(m_records, n - 1) : nullptr;
    if (!record)
      return;
    const QString number = QString::number(n);
    const int colorClass = RowColorClass(*record, m_d.m_bLinked != 0);
    const QString c =
        RowColor(colorClass, OnDarkBackground(line->SubElementToSet(Family(SlotValue::Address, number), 0)));
    bool written = false;
    for (SlotValue v : {SlotValue::Name, SlotValue::Number})
      if (CElement* target = line->SubElementToSet(Family(v, number), 0)) {
        target->SetProperty(QStringLiteral("color"), c, 0);
        written = true;
      }
    // The next ColorPanelLists need not write this row again while its class stays.
    if (written && m_record && *m_record)
      (*m_record)(m_list.Get(), n, colorClass);
  }

  ISwitcherPanelProject& m_projects;
  CDeviceProject* m_project;
  CSDevice& m_d;
  const LineSpec& m_spec;
  QString m_subPage;
  const Records& m_records;
  int m_count;
  bool m_walls;
  int64_t m_remaining = 0;
  size_t m_wallIndex = 0;
  CElementRef m_list, m_line;  // the line to fill next: the last one of the list
  Json::Value m_model{Json::objectValue};
  bool m_bModelWritten = false;
  std::vector<StepNames> m_stepNames;  // one for each of the slot table's steps
  const RoutedInputs* m_routed = nullptr;  // during a step
  bool m_colored = false;
  const ColorRecord* m_record = nullptr;  // during a step
  std::unordered_map<int64_t, std::vector<HeldWrite>> m_held;  // by port
};

int RowColorClass(const IODeviceInfo& e, bool linked) {
  if (e.m_nIndex < 0 || !(e.m_nState & kStateBound) || (e.m_nState & kStateSynchronised))
    return 0;
  return linked ? 2 : 1;
}

QString RowColor(int colorClass, bool onDark) {
  if (colorClass == 0)
    return kUnboundColor;
  if (colorClass == 1)
    return onDark ? kOwnOnDarkColor : kOwnColor;
  return onDark ? kLinkedOnDarkColor : kLinkedColor;
}

bool OnDarkBackground(const CElement* address) {
  const auto* text = address ? dynamic_cast<const CTextElement*>(address->GetBody()) : nullptr;
  return text && text->GetGrey() > 0.5;
}

int Halves(int ports) { return ports / 2 + ports % 2; }

}  // namespace

int CSwitcherPanelLogic::NV540OutputRows(const CSDevice& d) {
  // Each wall's displays beyond the first, in whole lines of two.
  int64_t extra = 0;
  for (const auto& wall : d.m_VideoWalls)
    if (wall)
      extra += int64_t{wall->m_nColumns} * wall->m_nRows - 1;
  return static_cast<int>(std::clamp<int64_t>(Halves(d.m_nOutputs) - (extra + 1) / 2, INT32_MIN, INT32_MAX));
}

// A fitting under way: the lists' fillers, each holding the line it fills next.
struct CSwitcherPanelLogic::PendingFit {
  const CSDevice* device = nullptr;
  const CDeviceProject* project = nullptr;
  std::vector<std::unique_ptr<PortLineFiller>> fillers;
  bool colored = false;  // ColorPanelLists came meanwhile: the lines filled from then on take the colours
};

CSwitcherPanelLogic::CSwitcherPanelLogic(ISwitcherPanelHost* host, ISwitcherPanelProject* projects)
    : m_pHost(host), m_pProjects(projects) {}

CSwitcherPanelLogic::~CSwitcherPanelLogic() = default;

void CSwitcherPanelLogic::FitPortLines(CSDevice& d, CDeviceProject* project) {
  m_pPendingFit.reset();
  if (!project || !m_pProjects)
    return;
  ForgetRowColors(project);
  auto pending = std::make_unique<PendingFit>();
  pending->device = &d;
  pending->project = project;
  auto fill = [&](const LineSpec& spec, const QString& subPage, bool walls) {
    auto filler = std::make_unique<PortLineFiller>(*m_pProjects, project, d, spec, subPage, walls);
    if (filler->Start())
      pending->fillers.push_back(std::move(filler));
  };
  switch (d.m_nKind) {
  case KIND_HC4100:
  case KIND_RL300:
  case KIND_IP_SWITCHER:
    fill(kInputLines, QString(), false);
    fill(kOutputLines, QString(), false);
    break;
  case KIND_NV540_SWITCHER:
    fill(kInputLines, kSwitcherPage, false);
    if (!d.m_VideoWalls.empty())
      fill(kStripLines, kVideoWallPage, false);
    fill(kOutputLines, kSwitcherPage, true);
    break;
  default:
    return;
  }
  // The lines in view first, on every list; a panel of more lines gets the lines its lists
  // come to want (a view's margin, a scroll, a current row) from ContinuePanelFit over turns of
  // the window's loop, and every line left at once from FinishPanelFit.
  for (auto& filler : pending->fillers)
    filler->Continue(kLinesFittedAtOnce, false);
  std::erase_if(pending->fillers, [](const auto& filler) { return filler->Done(); });
  if (!pending->fillers.empty())
    m_pPendingFit = std::move(pending);
}

CSwitcherPanelLogic::PendingFit* CSwitcherPanelLogic::PendingFitOf(const CSDevice& d) {
  PendingFit* p = m_pPendingFit.get();
  if (!p || p->device != &d)
    return nullptr;
  if (p->project != d.m_pProject) {
    // The device shows another panel now, or none.
    m_pPendingFit.reset();
    return nullptr;
  }
  return p;
}

std::function<void(CElement*, int64_t, int)> CSwitcherPanelLogic::RowColorRecord(const CDeviceProject* project) {
  return [this, project](CElement* list, int64_t port, int colorClass) {
    if (!list || port < 1 || port > INT32_MAX)
      return;
    std::vector<int8_t>& given = RowColorsOf(project, list);
    if (given.size() < static_cast<size_t>(port))
      given.resize(static_cast<size_t>(port), -1);
    given[static_cast<size_t>(port - 1)] = static_cast<int8_t>(colorClass);
  };
}

bool CSwitcherPanelLogic::ContinuePanelFit(CSDevice& d, int lines, const std::function<bool()>& stop) {
  PendingFit* p = PendingFitOf(d);
  if (!p)
    return false;
  const auto record = RowColorRecord(p->project);
  const std::function<bool()>* until = stop ? &stop : nullptr;
  bool stopped = false;
  auto fill = [&](PortLineFiller& filler, int wanted) {
    lines -= std::max(1, filler.Continue(wanted, p->colored, record, until));
    stopped = until && (*until)();
  };
  // Only the lines the lists want (those near a view, up to a current row beyond the lines):
  // a line no list shows is data in the device's records until a list nears it. Only asked,
  // the answer is whether any line is left at all.
  const bool asked = lines <= 0;
  for (auto& filler : p->fillers)
    for (int want = 0; !stopped && lines > 0 && (want = filler->WantedLines()) > 0;)
      fill(*filler, std::min(lines, want));
  const bool left = std::any_of(p->fillers.begin(), p->fillers.end(), [](const auto& f) { return !f->Done(); });
  // Nothing changes when only asked (a list's layout may be asking, amid a filling).
  if (asked)
    return left;
  const bool wanted = std::any_of(p->fillers.begin(), p->fillers.end(), [](const auto& f) { return f->WantedLines() > 0; });
  std::erase_if(p->fillers, [](const auto& filler) { return filler->Done(); });
  if (p->fillers.empty())
    m_pPendingFit.reset();
  return wanted;
}

void CSwitcherPanelLogic::DropPanelFit(CSDevice& d) {
  if (m_pPendingFit && m_pPendingFit->device == &d)
    m_pPendingFit.reset();
}

bool CSwitcherPanelLogic::FinishPanelFit(CSDevice& d) {
  PendingFit* p = PendingFitOf(d);
  if (!p)
    return false;
  const auto record = RowColorRecord(p->project);
  for (auto& filler : p->fillers)
    while (!filler->Done())
      filler->Continue(INT32_MAX, p->colored, record);
  m_pPendingFit.reset();
  return true;
}

bool CSwitcherPanelLogic::HoldForLineToCome(const CDeviceProject* project, const QString& subPage,
                                            const QString& element, const QString& property, const QString& value) {
  PendingFit* p = m_pPendingFit.get();
  if (!p || p->project != project)
    return false;
  for (auto& filler : p->fillers)
    if (filler->Hold(subPage, element, property, value))
      return true;
  return false;
}

void CSwitcherPanelLogic::FillLinesFittedEmpty(CSDevice& d) {
  // A controller reached over USB shows its panel before its tables are read, so its lines
  // were fitted to no ports; once a size is known they are filled as a new fit fills them.
  // Lines already filled bear other names and are left alone.
  CDeviceProject* project = d.m_pProject;
  if (!project || !m_pProjects || (d.m_nKind != KIND_HC4100 && d.m_nKind != KIND_RL300))
    return;
  ForgetRowColors(project);
  // A list whose lines a fitting left for later was fitted to ports: its model line is that
  // fitting's, which fills it as the list wants it (filling it here would start again at port 1).
  const PendingFit* pending = PendingFitOf(d);
  auto fitting = [&](const LineSpec* spec) {
    return pending && std::any_of(pending->fillers.begin(), pending->fillers.end(),
                                  [&](const auto& filler) { return &filler->Spec() == spec; });
  };
  bool filled = false;
  for (const LineSpec* spec : {&kInputLines, &kOutputLines}) {
    if (fitting(spec))
      continue;
    const int count = spec->outputs ? d.m_nOutputs : d.m_nInputs;
    if (count <= 0 || !m_pProjects->FindElement(project, QLatin1String(spec->modelLine), kMainPage, QString(), QString()))
      continue;
    Set(project, QString(), QLatin1String(spec->frameGroup), kVisible, kShown);
    PortLineFiller(*m_pProjects, project, d, *spec, QString(), false).Fill();
    filled = true;
  }
  if (filled)
    SizeListSliders(d, project);
}

void CSwitcherPanelLogic::SizeListSliders(CSDevice& d, CDeviceProject* project) {
  // A slider's range is the lines beyond those in view; it starts at its end.
  auto size = [&](const QString& subPage, const QString& slider, int extra) {
    if (extra > 0) {
      Set(project, subPage, slider, QStringLiteral("max"), QString::number(extra));
      Set(project, subPage, slider, kValue, QString::number(extra));
      Set(project, subPage, slider, kVisible, kShown);
    } else {
      Set(project, subPage, slider, kVisible, kHidden);
    }
  };
  switch (d.m_nKind) {
  case KIND_HC4100:
  case KIND_RL300:
  case KIND_IP_SWITCHER:
  case KIND_VEL8X8R:
  case KIND_VEL8X8NT:
  case KIND_8X8SLIM:
  case KIND_TAR8X8:
    Set(project, QString(), kOutputsList, kValue, QStringLiteral("0"));
    Set(project, QString(), kInputsList, kValue, QStringLiteral("0"));
    size(QString(), kInputsSlider, Halves(d.m_nInputs) - kListRows);
    size(QString(), kOutputsSlider, Halves(d.m_nOutputs) - kListRows);
    return;
  case KIND_NV540_SWITCHER:
    size(kSwitcherPage, kInputsSlider, Halves(d.m_nInputs) - kListRows);
    size(kSwitcherPage, kOutputsSlider, NV540OutputRows(d) - kListRows);
    size(kVideoWallPage, QStringLiteral("VW_Inputs_Slider"), d.m_nInputs - kVideoWallRows);
    return;
  default:
    return;
  }
}

void CSwitcherPanelLogic::FillIPSwitcherLists(CSDevice& d) {
  CDeviceProject* project = d.m_pProject;
  if (!project || !m_pProjects || d.m_nKind != KIND_NV540_SWITCHER)
    return;
  auto fill = [&](const QString& listName, const Records& records, int count, const char* nameFamily,
                  const char* defaultName, const char* addressFamily) {
    CElement* list = m_pProjects->FindElement(project, listName, kMainPage, kSwitcherPage, QString());
    if (!list)
      return;
    const int rows = std::min(static_cast<int>(records.size()), count);
    for (int i = 0; i < rows; ++i) {
      const IODeviceInfo* r = records[static_cast<size_t>(i)].get();
      if (!r)
        continue;
      const QString n = QString::number(i + 1);
      list->SetSubElementProperty(0, QLatin1String(nameFamily) + n, kValue,
                                  r->m_strName.isEmpty() ? QLatin1String(defaultName) + n : r->m_strName, 0);
      list->SetSubElementProperty(0, QLatin1String(addressFamily) + n, kValue, r->m_strHost, 0);
    }
  };
  fill(kInputsList, d.m_Inputs, d.m_nInputs, "NameInput_", "Input ", "AddressInput_");
  fill(kOutputsList, d.m_Outputs, d.m_nOutputs, "NameOutput_", "Output ", "AddressOutput_");
}

void CSwitcherPanelLogic::ColorPanelLists(CSDevice& d) {
  CDeviceProject* project = d.m_pProject;
  if (!project || !m_pProjects)
    return;
  // Lines a fitting under way fills later take their colours as they are filled.
  if (PendingFit* pending = PendingFitOf(d))
    pending->colored = true;
  // The lists are looked for on "Main_Page" itself: the NV540 panel's lie on a sub-page and
  // keep the colours of the template. Each row is found in its own line, and only a row whose
  // colour class is not the one it was last given here is written.
  auto color = [&](const QString& listName, const Records& records, int count, const char* nameFamily,
                   const char* numberFamily, const char* addressFamily) {
    const int rows = std::min(static_cast<int>(records.size()), count);
    CElement* list = rows > 0 ? PortList(project, listName, false) : nullptr;
    if (!list)
      return;
    std::vector<int8_t>& given = RowColorsOf(project, list);
    if (given.size() < static_cast<size_t>(rows))
      given.resize(static_cast<size_t>(rows), -1);
    // Rows past the list's lines have none to colour yet (a large panel's fitting under way):
    // they are not looked for.
    const auto* lines = dynamic_cast<const CListElement*>(list->GetBody());
    const int filled = lines ? std::min(rows, 2 * lines->GetRowCount()) : rows;
    for (int i = 0; i < rows; ++i) {
      const IODeviceInfo* r = records[static_cast<size_t>(i)].get();
      if (!r)
        continue;
      const int colorClass = RowColorClass(*r, d.m_bLinked != 0);
      int8_t& last = given[static_cast<size_t>(i)];
      if (last == colorClass)
        continue;
      if (i >= filled) {
        last = -1;
        continue;
      }
      const QString n = QString::number(i + 1);
      const QString c =
          RowColor(colorClass, OnDarkBackground(SlotElement(list, QLatin1String(addressFamily) + n, i + 1)));
      bool written = false;
      for (const char* family : {nameFamily, numberFamily})
        if (CElement* e = SlotElement(list, QLatin1String(family) + n, i + 1)) {
          e->SetProperty(QStringLiteral("color"), c, 0);
          written = true;
        }
      // A row a fitting has not filled yet takes its colour when it is filled.
      last = written ? static_cast<int8_t>(colorClass) : int8_t{-1};
    }
  };
  color(kOutputsList, d.m_Outputs, d.m_nOutputs, "NameOutput_", "NumberOutput_", "AddressOutput_");
  color(kInputsList, d.m_Inputs, d.m_nInputs, "NameInput_", "NumberInput_", "AddressInput_");
}

std::vector<int8_t>& CSwitcherPanelLogic::RowColorsOf(const CDeviceProject* project, CElement* list) {
  std::erase_if(m_RowColors, [](const RowColors& r) { return !r.list.Get(); });
  for (RowColors& r : m_RowColors)
    if (r.project == project && r.list.Get() == list)
      return r.classes;
  m_RowColors.push_back({project, CElementRef(list), {}});
  return m_RowColors.back().classes;
}

void CSwitcherPanelLogic::ForgetRowColors(const CDeviceProject* project) {
  std::erase_if(m_RowColors, [&](const RowColors& r) { return r.project == project || !r.list.Get(); });
}

CElement* CSwitcherPanelLogic::PortList(CDeviceProject* project, const QString& name, bool toSet) {
  if (!project || !m_pProjects)
    return nullptr;
  auto same = [&](const ListRef& r) { return r.project == project && r.toSet == toSet && r.name == name; };
  for (const ListRef& r : m_Lists)
    if (CElement* e = same(r) ? r.element.Get() : nullptr; e && e->GetName() == name)
      return e;
  CElement* found = toSet ? m_pProjects->ElementToSet(project, kMainPage, QString(), QString(), name)
                          : m_pProjects->FindElement(project, name, kMainPage, QString(), QString());
  // Lists that are gone and the stale entry leave; a few lists of the panel shown remain.
  std::erase_if(m_Lists, [&](const ListRef& r) { return !r.element.Get() || same(r); });
  if (found)
    m_Lists.push_back({project, name, toSet, CElementRef(found)});
  return found;
}

void CSwitcherPanelLogic::ShowPortName(CSDevice& d, bool output, int index) {
  CDeviceProject* project = d.m_pProject;
  const bool nv540 = d.m_nKind == KIND_NV540_SWITCHER;
  if (!project || !m_pProjects || (!IsIPFamily(d.m_nKind) && !nv540))
    return;
  const IODeviceInfo* record = RecordAt(output ? d.m_Outputs : d.m_Inputs, index);
  if (!record)
    return;
  const LineSpec& spec = output ? kOutputLines : kInputLines;
  const int n = index + 1;
  // The name as a line takes it when it is filled (a line still to come gets it then).
  const QString name = record->m_strName.isEmpty() ? QLatin1String(spec.defaultName) + QString::number(n)
                                                   : record->m_strName;
  const QString prefix = output ? QStringLiteral("NameOutput_") : QStringLiteral("NameInput_");
  if (!nv540) {
    SetPortProperty(project, PortList(project, output ? kOutputsList : kInputsList, true), prefix, n, kValue, name);
    return;
  }
  FillIPSwitcherLists(d);
  // An output a wall covers has no line of its own: the wall's slot shows the wall's name.
  if (output)
    for (const auto& wall : d.m_VideoWalls)
      if (wall && n >= wall->m_nFirstOutput && n < wall->m_nFirstOutput + int64_t{wall->m_nColumns} * wall->m_nRows)
        return;
  SetNumbered(project, kSwitcherPage, prefix, n, kValue, name);
}

void CSwitcherPanelLogic::ShowRoutedInputs(CSDevice& d, const std::vector<int>& outputs) {
  CDeviceProject* project = d.m_pProject;
  if (!project || !m_pProjects || !IsIPFamily(d.m_nKind) || outputs.empty())
    return;
  const RoutedInputs routed(d, outputs);
  CElement* list = PortList(project, kOutputsList, true);
  // The chosen output's marker follows it (output 1 stands for all outputs).
  const int reference = d.m_nSelectedOutput == 0 ? 1 : d.m_nSelectedOutput;
  bool marker = false;
  for (int o : outputs) {
    const IODeviceInfo* out = RecordAt(d.m_Outputs, o);
    if (!out)
      continue;
    SetPortProperty(project, list, kSwitchOutput, o + 1, kValue, routed.Of(out));
    marker = marker || o + 1 == reference;
  }
  if (marker)
    MarkRoutedInput(d, project, true);
}

void CSwitcherPanelLogic::SetPortProperty(CDeviceProject* project, CElement* list, const QString& prefix, int n,
                                          const QString& property, const QString& value) {
  if (list && HoldForLineToCome(project, QString(), prefix + QString::number(n), property, value))
    return;
  if (!list) {
    SetNumbered(project, QString(), prefix, n, property, value);
    return;
  }
  if (CElement* e = SlotElement(list, prefix + QString::number(n), n))
    m_pProjects->SetFoundElementProperty(project, e, property, value);
}

void CSwitcherPanelLogic::RefreshAudioPage(CSDevice& d) {
  CDeviceProject* project = d.m_pProject;
  const int s = d.m_nSettingsSelection;
  if (!project || d.m_nKind != KIND_NV540_SWITCHER || s < 0)
    return;
  const bool input = s >= kInputSelectionBase;
  // Output 1 stands for all outputs.
  const IODeviceInfo* e = input ? RecordAt(d.m_Inputs, int64_t{s} - kInputSelectionBase - 1)
                                : RecordAt(d.m_Outputs, s == 0 ? 0 : s - 1);
  if (!e)
    return;
  auto set = [&](const char* element, const QString& property, const QString& value) {
    Set(project, kSettingsPage, QLatin1String(element), property, value);
  };
  // Inputs have no output power.
  for (const char* element : {"OutputOn_Button", "OutputOff_Button", "Power_Title"})
    set(element, kVisible, input ? kHidden : kShown);
  const bool on = e->m_aStream[SV_OUT] == 1;
  set("OutputOn_Button", kValue, on ? kDown : kUp);
  set("OutputOff_Button", kValue, on ? kUp : kDown);
  set("Power_Title", kValue, on ? QStringLiteral("Output Enable") : QStringLiteral("Output Disable"));
  const std::pair<const char*, StreamValue> levels[] = {
      {"LipSync_Slider", SV_AD}, {"Balance_Slider", SV_AB}, {"Bass_Slider", SV_AL},
      {"Middle_Slider", SV_AM},  {"Treble_Slider", SV_AH},  {"Volume_Slider", SV_AV},
  };
  for (const auto& [element, field] : levels)
    set(element, kValue, QString::number(e->m_aStream[field]));
  set("VolumeMute_Button", kValue, e->m_aStream[SV_MUTE] == 1 ? kDown : kUp);
}

void CSwitcherPanelLogic::SetInputPreviewImage(CSDevice& d, const QString& element, const QString& image) {
  // "new_value" takes the picture again under the same name: a new frame is drawn.
  // An encoder's frame shows on the routing page and on the video-wall page's strip.
  Set(d.m_pProject, kSwitcherPage, element, QStringLiteral("new_value"), image);
  Set(d.m_pProject, kVideoWallPage, element, QStringLiteral("new_value"), image);
}

void CSwitcherPanelLogic::SetOutputPreviewImage(CSDevice& d, const QString& element, const QString& image) {
  Set(d.m_pProject, kVideoWallPage, element, QStringLiteral("new_value"), image);
}
