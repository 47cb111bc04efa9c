// The identity texts of the devices' replies: the tags that open a probe reply, the model
// tags behind them, and the model names of the maker's status dump with the kind and port
// counts each stands for.
#pragma once

#include <QStringView>

namespace identreply {

constexpr QStringView kBootloaderTag = u"(TAMBORIX)";   // the bootloader answers
constexpr QStringView kApplicationTag = u"(WENDALUSK)"; // the application answers
constexpr QStringView kBanner = u"Tessaly";             // opens the maker's status dump
constexpr QStringView kDone = u"Done";                  // ends the short identification form
constexpr QStringView kSeparator = u"------\r";         // between header and report
constexpr int kScanReplyMinLength = 100;                // shorter replies are not status dumps

struct ModelTag {
  QStringView tag;    // exact, with its blanks: the controller pads to 16, the relay interface to 13
  int kind;
  QStringView model;
};

constexpr ModelTag kModelTags[] = {
    {u"(QX-HC4100       )", 34, u"QX-HC4100"},
    {u"(RL300        )", 32, u"QX-RL300"},
    {u"(RL300)", 32, u"QX-RL300"},
    {u"(QX-Tar8x8)", 11, u"QX-Tar8x8"},
    {u"(QX-Tar4x4)", 11, u"QX-Tar4x4"},
    {u"(QX-Vel8x8R)", 10, u"QX-Vel8x8R"},
    {u"(QX-VEL8x)", 10, u"QX-Vel8x8R"},
    {u"(QX-NV540ENC)", 37, u"QX-NV540ENC"},
    {u"(QX-NV540DEC)", 38, u"QX-NV540DEC"},
};

struct ModelName {
  QStringView found;  // the model text as the header spells it, blanks removed
  int kind;
  QStringView model;  // the model text stored
  int inputs;
  int outputs;
};

// Headers with "System Address": the matrix and audio switchers.
constexpr ModelName kAddressedModels[] = {
    {u"QX-Tar8x8", 11, u"QX-Tar8x8", 8, 8},       {u"QX-Tar4x4", 11, u"QX-Tar4x4", 4, 4},
    {u"QX-QRNX4x2", 3, u"QX-QRN4x2", 4, 2},       {u"QX-QRN4x2Vel", 3, u"QX-QRN4x2Vel", 4, 2},
    {u"QX-ZQ4x4VEL", 4, u"QX-ZQ4x4VEL", 4, 4},    {u"QX-VelQ2x1", 5, u"QX-Vel2x1", 2, 1},
    {u"QX-VelQ4x1", 6, u"QX-Vel4x1", 4, 1},       {u"QX-4x4PAQ", 7, u"QX-4x4PAQ", 4, 4},
    {u"QX-8x8PAQ", 8, u"QX-8x8PAQ", 8, 8},        {u"QX-LU4x4E", 12, u"QX-LU4x4E", 4, 4},
    {u"QX-LU8x8E", 13, u"QX-LU8x8E", 8, 8},
};

// Headers with "F/W Version": controller, relay interface, NV540 units; no ports of their own.
constexpr ModelName kVersionedModels[] = {
    {u"QX-HC4100", 34, u"QX-HC4100", 0, 0},
    {u"QX-RL300", 32, u"QX-RL300", 0, 0},
    {u"QX-NV540ENC", 37, u"QX-NV540ENC", 0, 0},
    {u"QX-NV540DEC", 38, u"QX-NV540DEC", 0, 0},
};

// Headers with "Status": the matrices with control.
constexpr ModelName kStatusModels[] = {
    {u"QX-BR8x8SLIM", 33, u"QX-BR8x8SLIM", 8, 8},
    {u"QX-Vel6x6NT", 1, u"QX-Vel6x6NT", 6, 6},
    {u"QX-Vel8x8NT", 2, u"QX-Vel8x8NT", 8, 8},
    {u"QX-Vel8x8R", 10, u"QX-Vel8x8R", 8, 8},
};

}  // namespace identreply
