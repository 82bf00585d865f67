/*
 * Keeps a pointer to the units' story objects, set once by SetRunningStory and handed back by
 * RunningStory.
 */
#include "app/reader/RunningStory.h"

#include <stdexcept>

namespace {

const TRunningStory* Story = nullptr;

}  // namespace

void SetRunningStory(const TRunningStory& story) {
  Story = &story;
}

const TRunningStory& RunningStory() {
  if (Story == nullptr) throw std::logic_error("the story's objects were never handed over");
  return *Story;
}
