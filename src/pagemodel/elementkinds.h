// The element kind table and the constants of the element core: kind indexes, change flags and
// the change-flag mask each kind's body receives.
#pragma once

#include <QString>
#include <cstdint>

enum ElementKind : int {
  kKindNone = 0,
  kKindImage = 1,
  kKindText = 2,
  kKindButton = 3,
  kKindGroup = 4,
  kKindList = 5,
  kKindSlider = 6,
  kKindAnimation = 7,
  kKindSpecial = 8,
  kKindGraphic = 9,
};
constexpr int kElementKindCount = 10;  // the kinds an element can have: rows 0..9

struct ElementKindRow {
  int id;
  const char* name;  // the "type" text of an element of this kind
  int treeImage;
  int selectedTreeImage;
};
// 13 rows; the row index is the id. Rows 10..12 name tree nodes, not element kinds.
extern const ElementKindRow kElementKindTable[13];

// The kind whose name is exactly `name` among rows 0..9, else -1.
int FindElementKind(const QString& name);
const char* ElementKindName(int kind);  // "none" for a kind outside 0..9

// Change flags.
constexpr uint16_t kChangeDepth = 0x1;
constexpr uint16_t kChangeName = 0x2;
constexpr uint16_t kChangeVisible = 0x4;
constexpr uint16_t kChangeActive = 0x8;
constexpr uint16_t kChangeBodyBits = 0x3F0;  // 0x10..0x200, the body's own meaning
constexpr uint16_t kChangeRect = 0x400;
constexpr uint16_t kChangeAll = 0xFFFF;
constexpr uint16_t kChangeRepaintBits = 0xC0;

// The change flags each kind's body receives.
constexpr uint16_t kBodyChangeMask[kElementKindCount] = {
    0,      // none
    0xB0,   // image
    0xB0,   // text
    0x70,   // button
    0x130,  // group
    0x330,  // list
    0x70,   // slider
    0x30,   // animation
    0x30,   // special
    0xF0,   // graphic
};

// Sets of kinds, as bits 1 << kind, for the per-kind dispatch.
constexpr unsigned KindBit(int kind) { return 1u << kind; }
constexpr unsigned kAllBodyKinds = 0x3FE;  // 1..9
// Button, group, list, slider, graphic: the kinds with parts.
constexpr unsigned kCompoundKinds =
    KindBit(kKindButton) | KindBit(kKindGroup) | KindBit(kKindList) | KindBit(kKindSlider) | KindBit(kKindGraphic);
constexpr unsigned kContainerKinds = KindBit(kKindGroup) | KindBit(kKindList);
constexpr unsigned kTextKinds = KindBit(kKindButton) | KindBit(kKindText) | KindBit(kKindGraphic);
constexpr unsigned kRestoreStateKinds = KindBit(kKindGroup) | KindBit(kKindList) | KindBit(kKindGraphic);
constexpr unsigned kPictureKinds = kCompoundKinds | KindBit(kKindImage);
constexpr unsigned kSubPropertyKinds =
    KindBit(kKindGroup) | KindBit(kKindList) | KindBit(kKindSlider) | KindBit(kKindGraphic);

// Depth limits.
constexpr unsigned kMaxDepth = 50000;
constexpr int kMaxClampedDepth = 0x3FFF;
