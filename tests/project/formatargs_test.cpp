#include "project/formatargs.h"

#include <gtest/gtest.h>

namespace {

struct Row {
  const char* format;
  const char* a1;
  const char* a2;
  const char* a3;
  const char* a4;
  const char* result;
};

// "" stands for an empty argument.
const Row kRows[] = {
    {"Vol: %d dB", "5", "", "", "", "Vol: 5 dB"},
    {"%d/%d", "3", "", "", "", "3/%d"},
    {"%d/%d", "3", "4", "", "", "3/4"},
    {"%d/%d", "3", "", "4", "", "3/%d"},
    {"%x", "255", "", "", "", "ff"},
    {"%04X", "255", "", "", "", "00FF"},
    {"%5d", "42", "", "", "", "   42"},
    {"%05d", "42", "", "", "", "00042"},
    {"%3s", "Matrix", "", "", "", "Mat"},
    {"%s!", "Matrix", "", "", "", "Matrix!"},
    {"%0s!", "Matrix", "", "", "", "!"},
    {"%.2s!", "Matrix", "", "", "", "!"},
    {"%f", "abc", "", "", "", "0.000000"},
    {"%d", "12abc", "", "", "", "12"},
    {"%d", "abc", "", "", "", "0"},
    {"50% off %d", "1", "", "", "", "50% off %d"},
    {"%-5d", "1", "", "", "", "%-5d"},
    {"%%d", "7", "", "", "", "%7"},
    {"Power", "1", "", "", "", "Power"},
    {"Level %", "1", "", "", "", "Level %"},
    {"%d", "", "5", "", "", "%d"},
    // Fields a broken file could ask for are refused, not handed to printf.
    {"%99999999d", "1", "", "", "", "%99999999d"},
    {"%1.2.3f", "1", "", "", "", "%1.2.3f"},
    {"%64.64f|%65d", "1", "2", "", "", "%64.64f|%65d"},
    // Four arguments, mixed conversions, precision, negative hex, and the %s argument is not
    // printf-processed.
    {"%d %.2f %s %X", "-1", " 2.5e1x", "%n%s", "-1", "-1 25.00 %n%s FFFFFFFF"},
};

TEST(FormatArgs, TableOfCases) {
  for (const Row& r : kRows) {
    EXPECT_EQ(FormatArgs(r.format, r.a1, r.a2, r.a3, r.a4), QString(r.result))
        << r.format << " / " << r.a1;
  }
}

}  // namespace
