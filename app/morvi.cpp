// The story player: plays dat/story.txt from the working folder, or from the folder named on the
// command line, or else its demo story; --check and --walk read the story without opening a
// window or a sound device.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "app/CommandLine.h"
#include "app/DemoStory.h"
#include "app/StoryFolder.h"
#include "app/UnitCommon.h"
#include "app/UnitForm.h"
#include "app/author/AuthorLoop.h"
#include "app/author/PlayersAtHand.h"
#include "app/author/StoryBundle.h"
#include "app/author/StoryCheck.h"
#include "app/author/StoryPlace.h"
#include "app/author/StoryWalk.h"
#include "app/author/TextTrace.h"
#include "app/reader/Reading.h"
#include "platform/common/Errors.h"
#include "platform/common/Printable.h"
#include "platform/components/Application.h"
#include "platform/files/Paths.h"
#include "platform/files/ProgramFile.h"
#include "platform/files/Utf8Path.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/text/Cp932.h"

#ifndef MORVI_VERSION
#define MORVI_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace {

// Standard output for the reports and listings, remembering why writing first failed: output
// that never reached its reader (a full disk, a closed pipe) is a failure, not a success.
class TStandardOutput : public std::streambuf {
 public:
  // Flushes; when anything could not be written, says so on stderr and turns Status into a
  // failure.
  int Finish(int status) {
    errno = 0;
    if (std::fflush(stdout) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    if (error_ == 0) return status;
    std::cerr << "morvi: cannot write the output: " << std::strerror(error_) << '\n';
    return status == 0 ? 1 : status;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    errno = 0;
    const std::size_t written = std::fwrite(text, 1, static_cast<std::size_t>(count), stdout);
    if (written != static_cast<std::size_t>(count) && error_ == 0) {
      error_ = errno != 0 ? errno : EIO;
    }
    return static_cast<std::streamsize>(written);
  }

 private:
  int error_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  TCommandLine options;
  try {
    options = ParseCommandLine(platform::ProgramArguments(argc, argv));
  } catch (const EUsageError& error) {
    std::cerr << "morvi: " << error.what() << "\nTry 'morvi --help' for more information.\n";
    return 2;
  }

  TStandardOutput buffer;
  std::ostream out(&buffer);
  switch (options.Mode) {
    case TRunMode::Help:
      out << UsageText();
      return buffer.Finish(0);
    case TRunMode::Version:
      out << "morvi " MORVI_VERSION "\n";
      return buffer.Finish(0);
    default:
      break;
  }

  // Started with no story at all (from the desktop's menu, say), the player shows its demo.
  if (options.Mode == TRunMode::Play && options.Folder.empty()) {
    if (const auto demo = DemoInsteadOfNoStory(std::cerr))
      options.Folder = platform::Utf8FromPath(*demo);
  }

  // --bundle writes where it was started (or in --out) and names what it makes after the story.
  TBundleRequest bundle;
  if (options.Mode == TRunMode::Bundle) {
    const auto outFolder =
        platform::AbsolutePath(platform::PathFromUtf8(options.Out.empty() ? "." : options.Out));
    const auto story = platform::AbsolutePath(
        platform::PathFromUtf8(options.Folder.empty() ? "." : options.Folder));
    if (!outFolder || !story) {
      std::cerr << "morvi: cannot tell where the current folder is\n";
      return 1;
    }
    bundle.Out = outFolder->lexically_normal();
    fs::path named = story->lexically_normal();
    if (!named.has_filename()) named = named.parent_path();
    if (const auto folder = StoryFolderOf(named)) named = *folder;
    bundle.Name = platform::Utf8FromPath(IsStoryArchive(named) ? named.stem() : named.filename());
    if (bundle.Name.empty()) bundle.Name = "story";
  }

  // Every name the story uses is relative to its folder, so the player starts there.
  if (!options.Folder.empty()) {
    // The story folder, its dat folder or its story file name the story alike (a file manager
    // hands over the file it was opened on).
    std::filesystem::path folder = platform::PathFromUtf8(options.Folder);
    if (IsStoryArchive(folder)) {
      // A story's zip is read where it lies, never unpacked; what changes in it is not watched.
      if (options.Watch) {
        std::cerr << "morvi: --watch follows a story folder, not a .zip: unpack '"
                  << platform::Printable(options.Folder)
                  << "' and watch its folder\nTry 'morvi --help' for more information.\n";
        return 2;
      }
      try {
        EnterStoryArchive(folder);
      } catch (const platform::EInOutError& error) {
        std::cerr << "morvi: " << platform::Printable(platform::Cp932ToUtf8(error.what())) << '\n';
        return 2;
      }
    } else {
      if (const auto story = StoryFolderOf(folder)) {
        folder = *story;
      } else if (const platform::TPathKind kind = platform::KindOfPath(folder);
                 kind == platform::TPathKind::File || kind == platform::TPathKind::Other) {
        std::cerr << "morvi: '" << platform::Printable(options.Folder)
                  << "' is no story: name a story folder (one that holds dat/story.txt), its "
                     "dat folder or its dat/story.txt\nTry 'morvi --help' for more "
                     "information.\n";
        return 2;
      }
      if (const std::error_code error = platform::SetWorkingFolder(folder)) {
        std::cerr << "morvi: cannot open the story folder '" << platform::Printable(options.Folder)
                  << "': " << error.message() << '\n';
        return 2;
      }
    }
  }

  // A --from that names no line of the story is a command line that cannot be followed.
  if (options.From) {
    if (const std::string problem = PlaceProblem(*options.From); !problem.empty()) {
      std::cerr << "morvi: " << platform::Printable(problem) << '\n';
      return 2;
    }
  }

  if (options.Mode == TRunMode::Check) {
    return buffer.Finish(CheckStory(out, options.From).Errors > 0 ? 1 : 0);
  }
  if (options.Mode == TRunMode::Bundle) {
    const TPlayersAtHand players = PlayersAtHand();
    bundle.WebPlayer = players.Web;
    bundle.WindowsPlayer = players.Windows;
    return buffer.Finish(BundleStory(bundle, out, std::cerr));
  }
  if (options.Mode == TRunMode::Walk) {
    return buffer.Finish(WalkStory(out, options.Steps, options.From).Errors > 0 ? 1 : 0);
  }

  using platform::Application;
  TraceText = options.Trace;
  Application.Initialize([&] { return platform::CreateSdlBackend(options.Scale); });
  PrepareReading(ReadingOptionsOf(options), options.Scale);
  PrepareAuthorLoop(AuthorOptionsOf(options));
  Application.Title = "morvi";
  Application.CreateForm(FormMain);
  const int status = Application.Run();
  return TraceWriteFailed() && status == 0 ? 1 : status;
}
