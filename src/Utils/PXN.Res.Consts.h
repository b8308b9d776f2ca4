#pragma once
// Constant tables shared by the capture window and the editor's objects.

#include <array>
#include <numbers>

// Left, top, right, bottom.
inline constexpr std::array<int, 4> CaptureRect1 = {0, 0, 88, 88};
inline constexpr std::array<int, 4> CaptureRect2 = {18, 30, 28, 40};

// Seven rows of three sizes, one per size step 1 to 3: row r, step s is element 3(r-1)+s-1.
inline constexpr std::array<int, 21> ToolSizeTable = {
    13, 18, 40,
    2, 6, 20,
    11, 19, 42,
    8, 16, 32,
    5, 8, 15,
    13, 18, 40,
    15, 20, 25,
};

inline constexpr int ToolSize(int ARow, int AStep) { return ToolSizeTable[3 * (ARow - 1) + AStep - 1]; }

// Angles of the numbered pointer object (30 degrees each).
inline constexpr std::array<float, 3> PointerAngles = {float(std::numbers::pi / 6), float(std::numbers::pi / 6),
                                                       float(std::numbers::pi / 6)};
