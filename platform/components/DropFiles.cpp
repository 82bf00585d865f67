#include "platform/components/DropFiles.h"

#include <unordered_map>
#include <utility>

namespace platform {

namespace {

struct TDropStore {
  uint64_t Last = 0;
  std::unordered_map<uint64_t, TDroppedItems> Drops;
};

// A function-level static, so that it exists before and after every window that uses it.
TDropStore& Store() {
  static TDropStore store;
  return store;
}

}  // namespace

uint64_t RegisterDroppedItems(TDroppedItems items) {
  TDropStore& store = Store();
  store.Drops.emplace(++store.Last, std::move(items));
  return store.Last;
}

TDroppedItems TakeDroppedItems(uint64_t handle) {
  TDropStore& store = Store();
  const auto found = store.Drops.find(handle);
  if (found == store.Drops.end()) return {};
  TDroppedItems items = std::move(found->second);
  store.Drops.erase(found);
  return items;
}

}  // namespace platform
