// One preset of a switcher: which input each output shows.
#pragma once

#include <QString>
#include <array>

struct Switcher_Preset {
  static constexpr int kMaxOutputs = 1024;

  QString m_strName;
  QString m_strOutputs;  // the preset's outputs as a comma-separated list
  int m_nNumber = 0;     // at most 1024
  std::array<int, kMaxOutputs> m_aInput{};  // input chosen for each output
};
