// The arrange tools of the canvas: alignment (tools 1-6), spacing (7-12) and the 2D matrix
// (13-18) of the focused elements. Preparing sorts the elements, detects the matrix rows and
// picks the two reference elements; the targets are where each element to move goes.
#pragma once

#include "pagemodel/panelgeometry.h"

#include <array>
#include <vector>

class CElement;

class CArrangeTool {
public:
  static constexpr int kLists = 7;
  static constexpr int kMaxRows = 5;
  static constexpr int kLastTool = 18;
  // A corner element lies closer than this squared distance to its corner point.
  static constexpr long long kCornerReach = 100000;

  // Prepares `tool` for the focused elements (in focus order) with the rows option 1
  // (autodetect) to 5; false when the tool cannot be applied, with everything cleared.
  bool Prepare(int tool, int rowsOption, const std::vector<CElement*>& focused);
  void Clear();

  // One element to move and the design top-left it moves to.
  struct Move {
    CElement* element;
    PanelPoint position;
  };
  // The moves of a prepared tool; alignment takes `reference` (the selected element, which
  // stays) and moves the other focused elements.
  std::vector<Move> Targets(int tool, CElement* reference, const std::vector<CElement*>& focused) const;

  CElement* ReferenceA() const { return m_pA; }
  CElement* ReferenceB() const { return m_pB; }
  int Rows() const { return m_nRows; }
  int Columns() const { return m_nColumns; }
  PanelPoint Origin() const { return m_Origin; }
  PanelPoint Step() const { return m_Step; }
  // List 0: the elements a spacing tool places, or all by centre x (matrix); list 1 all by
  // centre y; lists 2-6 the matrix rows.
  const std::vector<CElement*>& List(int i) const { return m_Lists[static_cast<size_t>(i)]; }

private:
  bool PrepareSpacing(int tool, const std::vector<CElement*>& focused);
  bool PrepareMatrix(int tool, const std::vector<CElement*>& focused);
  // Row sizes by bands of the span below `top`; with `check`, false unless each band holds
  // rows ± 1 elements.
  bool BandRows(int rows, int top, int span, bool check, std::vector<int>& sizes) const;
  std::vector<CElement*>& Row(int r) { return m_Lists[static_cast<size_t>(2 + r)]; }
  const std::vector<CElement*>& Row(int r) const { return m_Lists[static_cast<size_t>(2 + r)]; }

  std::array<std::vector<CElement*>, kLists> m_Lists;
  int m_nRows = 0;
  int m_nColumns = 0;
  CElement* m_pA = nullptr;
  CElement* m_pB = nullptr;
  PanelPoint m_Origin{};
  PanelPoint m_Step{};
};
