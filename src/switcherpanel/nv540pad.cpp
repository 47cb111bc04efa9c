// The NV540 IP switcher's video-wall touch pad: the grid of display graphics laid out for the
// shown wall, the selection painted while a finger drags over it, and the release that makes
// the marked displays a wall of the chosen input (mute, placement record and route per
// decoder, unmute).
#include "switcherpanel/panellogic.h"

#include "core/keyindex.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/wallrecord.h"
#include "pagemodel/element.h"
#include "pagemodel/elementkinds.h"
#include "pagemodel/groupelement.h"
#include "switcherpanel/inputcolors.h"
#include "switcherpanel/panelcommands.h"
#include "switcherpanel/switcherpanelhost.h"

#include <algorithm>

using namespace panel;

CSDevice* CSwitcherPanelLogic::BoundDecoder(const IODeviceInfo& output) const {
  CSDevice* decoder = m_pHost ? m_pHost->NV540DecoderAt(output.m_nIndex) : nullptr;
  const MACNumbers mac = MACAddressNumbers(output.m_strMAC);
  return decoder && IsKnownMAC(mac) && MACAddressNumbers(decoder->m_Dev.m_strMAC) == mac ? decoder : nullptr;
}

namespace {

const QString kVideoWallPage = QStringLiteral("VideoWall_Page");
const QString kTouchPad = QStringLiteral("VideoWall_TouchPad");
const QString kPrototype = QStringLiteral("VWDisplay_Graphic");
const QString kDisplayPrefix = QStringLiteral("VW_Graphic_Display_");
const QString kFrameColor = QStringLiteral("C0C0C0FF");

// The grid fits this area; the pad adds a margin on every side.
constexpr int kPadAreaWidth = 768;
constexpr int kPadAreaHeight = 526;
constexpr int kPadMargin = 5;
// The template's own children of the pad group (background, prototype, pad) stay.
constexpr int kPadTemplateChildren = 3;

constexpr const char kMuteLine[] = "SPO%04dVME\r\n";     // (output sysid)
constexpr const char kUnmuteLine[] = "SPO%04dVMD\r\n";   // (output sysid)
constexpr const char kWallRouteLine[] = "SPO%04dSI%04d\r\n";  // (output sysid, input sysid)

// The placement values the wall decides and those the decoder keeps, as stream values.
constexpr int kFirstPlacement = SV_VID;   // wall number ...
constexpr int kLastPlacement = SV_SWP;    // ... to the position in the marked part
constexpr int kFirstAdjustment = SV_BWL;  // bezel ...
constexpr int kLastAdjustment = SV_SRR;   // ... to rotation

int Count(const std::vector<std::unique_ptr<IODeviceInfo>>& records) { return static_cast<int>(records.size()); }

IODeviceInfo* Record(const std::vector<std::unique_ptr<IODeviceInfo>>& records, int64_t n) {
  return n >= 1 && n <= Count(records) ? records[static_cast<size_t>(n - 1)].get() : nullptr;
}

VideoWallInfo* CurrentWall(CSDevice& d) {
  const int w = d.m_nCurrentVideoWall;
  return w >= 0 && w < static_cast<int>(d.m_VideoWalls.size()) ? d.m_VideoWalls[static_cast<size_t>(w)].get()
                                                                : nullptr;
}

bool Pressed(const CSDevice& d) { return d.m_nPadStartColumn > 0 && d.m_nPadStartRow > 0; }

// The marked rectangle, in cells from 1.
struct Selection {
  int left, top, right, bottom;
  bool Contains(int c, int r) const { return c >= left && c <= right && r >= top && r <= bottom; }
  // The frame mask of a cell inside: 1 top, 2 right, 4 bottom, 8 left.
  int Mask(int c, int r) const {
    return (r == top ? 1 : 0) + (c == right ? 2 : 0) + (r == bottom ? 4 : 0) + (c == left ? 8 : 0);
  }
};

Selection Marked(const CSDevice& d) {
  return {std::min(d.m_nPadStartColumn, d.m_nPadEndColumn), std::min(d.m_nPadStartRow, d.m_nPadEndRow),
          std::max(d.m_nPadStartColumn, d.m_nPadEndColumn), std::max(d.m_nPadStartRow, d.m_nPadEndRow)};
}

// The pad keeps no grid: a wall it cannot serve takes no presses.
void ForgetGrid(CSDevice& d) {
  d.m_nPadColumns = d.m_nPadRows = 0;
  d.m_nPadStartColumn = d.m_nPadStartRow = d.m_nPadEndColumn = d.m_nPadEndRow = 0;
}

// The wait cursor for the release's work, and the arrow back on every way out.
class WaitCursor {
public:
  explicit WaitCursor(ISwitcherPanelHost* host) : m_host(host) {
    if (m_host)
      m_host->ShowWaitCursor(true);
  }
  ~WaitCursor() {
    if (m_host)
      m_host->ShowWaitCursor(false);
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

private:
  ISwitcherPanelHost* m_host;
};

}  // namespace

void CSwitcherPanelLogic::LayoutVideoWallGraphic(CSDevice& d, int a, int b) {
  CDeviceProject* project = d.m_pProject;
  if (!project || a < 1 || b < 1)
    return;
  // A wall record holds 100 displays; the pad serves no larger wall.
  if (static_cast<int64_t>(a) * b > VideoWallInfo::kMaxCells) {
    ForgetGrid(d);
    return;
  }
  int w = 0, h = 0;
  if (d.m_nVideoWallRotation == 2) {
    // Portrait displays: as tall as the area allows, widened by a fifth when the row fits.
    h = kPadAreaHeight / b;
    w = h * 9 / 16;
    if (w * 1.2 * a < kPadAreaWidth)
      w = static_cast<int>(w * 1.2);
    if (w * a > kPadAreaWidth) {
      w = kPadAreaWidth / a;
      h = static_cast<int>(((w / 1.2) * 16) / 9);
    }
  } else {
    w = kPadAreaWidth / a;
    h = w * 9 / 16;
    if (h * b > kPadAreaHeight) {
      h = kPadAreaHeight / b;
      w = h * 16 / 9;
    }
  }
  if (w < 1 || h < 1) {
    ForgetGrid(d);
    return;
  }
  const int tw = a * w, th = b * h;
  const QString ltrb = QString::asprintf("0,0,%d,%d", tw + 2 * kPadMargin, th + 2 * kPadMargin);
  Set(project, kVideoWallPage, QStringLiteral("VideoWall_Background"), QStringLiteral("ltrb"), ltrb);
  Set(project, kVideoWallPage, kTouchPad, QStringLiteral("ltrb"), ltrb);
  const QString outline = QString::asprintf("%d,%d;%d,%d;%d,%d;%d,%d;", 0, 0, w - 3, 0, w - 3, h - 3, 0, h - 3);

  CElement* prototype =
      m_pProjects ? m_pProjects->FindElement(project, kPrototype, kMainPage, kVideoWallPage, QString()) : nullptr;
  CElement* parent = prototype ? prototype->GetParent() : nullptr;
  auto* group = parent && parent->GetKind() == kKindGroup ? dynamic_cast<CGroupElement*>(parent->GetBody()) : nullptr;
  if (!group)
    return;
  group->RemoveChildrenFrom(kPadTemplateChildren);
  for (int i = 0; i < a * b; ++i) {
    std::unique_ptr<CElement> clone = prototype->CloneViaJson();
    if (!clone)
      break;
    clone->RenameElement(kDisplayPrefix + QString::number(i + 1), kPrototype, kMainPage, kVideoWallPage, QString());
    CElement* display = clone.get();
    if (!group->InsertChild(clone, -1))
      break;
    display->SetProperty(QStringLiteral("path"), outline, 0);
    display->SetProperty(kVisible, kShown, 0);
    display->SetProperty(QStringLiteral("position"),
                         QString::asprintf("%d,%d", (i % a) * w + kPadMargin, (i / a) * h + kPadMargin), 0);
  }
  d.m_nPadColumns = a;
  d.m_nPadRows = b;
  d.m_nPadCellWidth = w;
  d.m_nPadCellHeight = h;
  d.m_nPadWidth = tw;
  d.m_nPadHeight = th;
  d.m_nPadStartColumn = d.m_nPadStartRow = d.m_nPadEndColumn = d.m_nPadEndRow = 0;
  d.m_nVideoWallInput = 0;
  PaintVideoWallSelection(d);
}

void CSwitcherPanelLogic::PaintVideoWallSelection(CSDevice& d) { PaintVideoWallCells(d, false); }

void CSwitcherPanelLogic::PaintVideoWallCells(CSDevice& d, bool changedOnly) {
  CDeviceProject* project = d.m_pProject;
  VideoWallInfo* wall = CurrentWall(d);
  if (!project || !wall)
    return;
  const Selection marked = Marked(d);
  const int input = d.m_nVideoWallInput;
  const size_t cells = static_cast<size_t>(std::max(0, d.m_nPadRows) * std::max(0, d.m_nPadColumns));
  PadPaint& last = m_PadPaint;
  if (last.device != &d || last.project != project || last.cells.size() != cells) {
    changedOnly = false;
    last.device = &d;
    last.project = project;
    last.cells.assign(cells, {-1, -1});
    last.displays.assign(cells, CElementRef());
  }
  // One look-up by name per paint: when the first display held is no longer the one a write by
  // name reaches (another screen shown), every display is found and written again.
  if (CElement* held = cells ? last.displays.front().Get() : nullptr; held && held != FindPadDisplay(project, 1)) {
    changedOnly = false;
    last.cells.assign(cells, {-1, -1});
    last.displays.assign(cells, CElementRef());
  }
  const QString stroke = QStringLiteral("stroke_mask"), frame = QStringLiteral("stroke_color"),
                fill = QStringLiteral("fill_color");
  for (int r = 1; r <= d.m_nPadRows; ++r) {
    for (int c = 1; c <= d.m_nPadColumns; ++c) {
      const int n = (r - 1) * d.m_nPadColumns + c;
      if (n > VideoWallInfo::kMaxCells)
        return;
      int color = 0, mask = 0;
      if (marked.Contains(c, r) && input > 0) {
        color = input;
        mask = marked.Mask(c, r);
      } else {
        const VideoWallCell& cell = wall->m_Cells[static_cast<size_t>(n - 1)];
        color = cell.m_nInput;
        mask = cell.m_nEdges;
      }
      std::pair<int, int>& shown = last.cells[static_cast<size_t>(n - 1)];
      const CElementRef& held = last.displays[static_cast<size_t>(n - 1)];
      // A display made anew since the last paint shows nothing of it yet.
      const bool replaced = held.WasSet() && !held.Get();
      if (changedOnly && !replaced && shown == std::pair<int, int>{color, mask})
        continue;
      shown = {color, mask};
      CElement* display = PadDisplay(project, n);
      if (!display)
        continue;  // as a write by name to a missing element
      m_pProjects->SetFoundElementProperty(project, display, stroke, QString::number(mask));
      m_pProjects->SetFoundElementProperty(project, display, frame, kFrameColor);
      m_pProjects->SetFoundElementProperty(project, display, fill, InputColor(color));
      m_pProjects->SetFoundElementProperty(project, display, kValue, QString::number(color));
    }
  }
}

CElement* CSwitcherPanelLogic::PadDisplay(CDeviceProject* project, int n) {
  CElementRef& held = m_PadPaint.displays[static_cast<size_t>(n - 1)];
  if (CElement* e = held.Get())
    return e;
  // Never looked up, gone since, or missing when last looked: by name.
  CElement* found = FindPadDisplay(project, n);
  held = CElementRef(found);
  return found;
}

CElement* CSwitcherPanelLogic::FindPadDisplay(CDeviceProject* project, int n) {
  return m_pProjects ? m_pProjects->ElementToSet(project, kMainPage, kVideoWallPage, QString(),
                                                 kDisplayPrefix + QString::number(n))
                     : nullptr;
}

bool CSwitcherPanelLogic::PadCellAt(const CSDevice& d, int x, int y, int& column, int& row) {
  if (d.m_nPadColumns < 1 || d.m_nPadRows < 1 || d.m_nPadCellWidth < 1 || d.m_nPadCellHeight < 1)
    return false;
  if (x < 0 || y < 0 || x >= d.m_nPadWidth + 2 * kPadMargin || y >= d.m_nPadHeight + 2 * kPadMargin)
    return false;
  // The margins belong to the nearest cell.
  column = x < kPadMargin ? 1 : std::min((x - kPadMargin) / d.m_nPadCellWidth + 1, d.m_nPadColumns);
  row = y < kPadMargin ? 1 : std::min((y - kPadMargin) / d.m_nPadCellHeight + 1, d.m_nPadRows);
  return true;
}

void CSwitcherPanelLogic::OnVideoWallTouchDown(CSDevice& d, const QString& element, int x, int y,
                                               CDeviceProject* project) {
  int column = 0, row = 0;
  if (!project || d.m_nKind != KIND_NV540_SWITCHER || !IsSameString(element, kTouchPad) ||
      d.m_nVideoWallInput <= 0 || !PadCellAt(d, x, y, column, row))
    return;
  d.m_nPadStartColumn = d.m_nPadEndColumn = column;
  d.m_nPadStartRow = d.m_nPadEndRow = row;
  PaintVideoWallSelection(d);
}

void CSwitcherPanelLogic::OnVideoWallTouchDrag(CSDevice& d, const QString& element, int x, int y,
                                               CDeviceProject* project) {
  int column = 0, row = 0;
  if (!project || !Pressed(d) || d.m_nKind != KIND_NV540_SWITCHER || !IsSameString(element, kTouchPad) ||
      d.m_nVideoWallInput <= 0 || !PadCellAt(d, x, y, column, row))
    return;
  d.m_nPadEndColumn = column;
  d.m_nPadEndRow = row;
  // The press painted every display; a step repaints those it changes.
  PaintVideoWallCells(d, true);
}

void CSwitcherPanelLogic::OnVideoWallTouchUp(CSDevice& d, const QString& element, int x, int y,
                                             CDeviceProject* project) {
  VideoWallInfo* wall = CurrentWall(d);
  if (!project || !Pressed(d) || d.m_nKind != KIND_NV540_SWITCHER || !wall)
    return;
  const WaitCursor busy(m_pHost);
  int column = 0, row = 0;
  const int input = d.m_nVideoWallInput;
  IODeviceInfo* source = Record(d.m_Inputs, input);
  // A release elsewhere leaves the pad pressed; the next press starts over.
  if (!IsSameString(element, kTouchPad) || input <= 0 || !PadCellAt(d, x, y, column, row) || !source)
    return;

  // The displays of the rectangle, row by row, left to right, with their outputs.
  struct Display {
    int column, row, cell;
    IODeviceInfo* output;  // null: the wall runs past the outputs
  };
  const Selection marked = Marked(d);
  std::vector<Display> displays;
  for (int r = marked.top; r <= marked.bottom; ++r)
    for (int c = marked.left; c <= marked.right; ++c) {
      const int cell = (r - 1) * d.m_nPadColumns + c;
      if (cell <= VideoWallInfo::kMaxCells)
        displays.push_back({c, r, cell, Record(d.m_Outputs, static_cast<int64_t>(wall->m_nFirstOutput) + cell - 1)});
    }

  for (const Display& s : displays)
    if (s.output)
      d.SendCommandIfLinked(PanelLine(kMuteLine, s.output->m_nSystemId));
  int k = 0;
  for (const Display& s : displays) {
    ++k;
    VideoWallCell& cell = wall->m_Cells[static_cast<size_t>(s.cell - 1)];
    cell.m_nInput = input;
    cell.m_nEdges = marked.Mask(s.column, s.row);
    IODeviceInfo* out = s.output;
    if (!out)
      continue;
    // The wall's slot on the switcher page shows the wall's input.
    if (s.cell == 1)
      SetNumbered(d.m_pProject, kSwitcherPage, kSwitchOutput, wall->m_nFirstOutput, kValue, QString::number(input));
    out->m_nId = source->m_nSystemId;
    auto& place = out->m_aStream;
    place[SV_VID] = d.m_nCurrentVideoWall + 1;
    place[SV_MWH] = d.m_nPadColumns;
    place[SV_MWV] = d.m_nPadRows;
    place[SV_MWP] = s.cell;
    place[SV_SWH] = marked.right - marked.left + 1;
    place[SV_SWV] = marked.bottom - marked.top + 1;
    place[SV_SWP] = k;
    if (CSDevice* decoder = BoundDecoder(*out)) {
      auto& own = decoder->m_OwnEntry.m_aStream;
      for (int v = kFirstPlacement; v <= kLastPlacement; ++v)
        own[static_cast<size_t>(v)] = place[static_cast<size_t>(v)];
      for (int v = kFirstAdjustment; v <= kLastAdjustment; ++v)
        place[static_cast<size_t>(v)] = own[static_cast<size_t>(v)];
    }
    const std::string record = BuildVideoWallRecord(out->m_nSystemId, *out);
    d.WriteRawIfLinked(reinterpret_cast<const uint8_t*>(record.data()), static_cast<int>(record.size()));
    d.SendCommandIfLinked(PanelLine(kWallRouteLine, out->m_nSystemId, source->m_nSystemId));
  }
  for (const Display& s : displays)
    if (s.output)
      d.SendCommandIfLinked(PanelLine(kUnmuteLine, s.output->m_nSystemId));

  d.m_nPadStartColumn = d.m_nPadStartRow = d.m_nPadEndColumn = d.m_nPadEndRow = 0;
  PaintVideoWallSelection(d);
}
