// Ids of the windows' controls, which the program's drivers in the tests use as well.
#pragma once

namespace kestrand::editor::ids {

// TfrmAdapt
inline constexpr int kPath = 101;
inline constexpr int kBrowse = 102;
inline constexpr int kReset = 103;
inline constexpr int kSet = 104;
inline constexpr int kAbort = 105;
inline constexpr int kAdd = 106;
inline constexpr int kList = 107;
inline constexpr int kProgressBar = 108;

// TfrmInput
inline constexpr int kInputExt = 201;
inline constexpr int kInputMime = 202;
inline constexpr int kInputDone = 203;
inline constexpr int kInputCancel = 204;

}  // namespace kestrand::editor::ids
