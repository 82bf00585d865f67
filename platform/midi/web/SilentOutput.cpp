#include "platform/midi/MidiOutput.h"

#include <utility>

namespace platform {
namespace {

// Music is not yet played in the browser: there is no synthesizer in the page. The output says
// so once, through the library's warning (a line on the browser's console), and stays silent;
// everything else of the story plays.
class TSilentOutput : public TMidiOutput {
 public:
  explicit TSilentOutput(TMidiWarning warn) : warn_(std::move(warn)) {}

  bool SetUpInPlace() const override { return true; }  // the page has one thread
  bool Prepare() override {
    warn_(
        "not yet played in the browser (the web build has no synthesizer yet); the story "
        "plays without music",
        "");
    return false;
  }
  void Open() override {}
  bool Sounding() const override { return false; }
  bool Play(const TMidiPiece& /*piece*/, bool /*loop*/) override { return false; }
  void Stop() override {}

 private:
  TMidiWarning warn_;
};

}  // namespace

std::unique_ptr<TMidiOutput> MakeMidiOutput(int32_t /*device*/, const std::string& /*soundFont*/,
                                            TMidiWarning warn, TMidiCounters& /*counters*/) {
  return std::make_unique<TSilentOutput>(std::move(warn));
}

}  // namespace platform
