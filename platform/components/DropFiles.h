#pragma once
// Files dropped onto a window.
//
// A drop reaches the window as one WM_DROPFILES message, however many items it carried: the
// message's WParam is a handle to the items, which the window takes with TakeDroppedItems (the
// form does that for its OnDropFiles event). Backends put a drop's items in with
// RegisterDroppedItems and post the message.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

inline constexpr uint32_t WM_DROPFILES = 0x0233;

struct TDroppedItems {
  std::vector<std::string> Files;  // paths of files and folders, UTF-8, as the system gave them
  std::vector<std::string> Texts;  // pieces of text, and anything else that names no local file
};

// Keeps Items until they are taken and returns their handle (never 0).
uint64_t RegisterDroppedItems(TDroppedItems items);
// The items of Handle, which are then forgotten; nothing for an unknown handle.
TDroppedItems TakeDroppedItems(uint64_t handle);

}  // namespace platform
