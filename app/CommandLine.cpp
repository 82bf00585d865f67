/*
 * Turns the program's arguments into a TCommandLine in one pass, then hands that result on.
 * ParseCommandLine walks the arguments in order: anything not shaped as an option becomes the
 * folder, each option sets its field, and options with a value take it after '=' or from the next
 * argument. Only once the whole line is read does it refuse options that do not apply to the
 * chosen mode, so their order never matters there. UsageText holds the help text, and
 * ReadingOptionsOf and AuthorOptionsOf split the parsed line between the reader's options and the
 * author's.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <optional>

#include "platform/common/Printable.h"
#include "platform/files/ProgramFile.h"

namespace {

// A whole decimal number within Low..High, or nothing.
std::optional<int64_t> Number(const std::string& text, int64_t low, int64_t high) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars accepts neither a leading '+' nor spaces. For "12x" it stops at 'x', so Stop falls
  // short of End, and a number too large for int64_t comes back as result_out_of_range. Each of
  // these, empty text, and a value outside Low..High (say 9 for 1..8) gives nothing.
  if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// What the user typed, in quotes, escaped as every report escapes text it did not write: an ESC
// in an argument must not reach the terminal.
std::string Quoted(const std::string& text) {
  return "'" + platform::Printable(text) + "'";
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  TCommandLine line;
  // Refuses a second folder even when the first was an empty argument, which leaves Folder empty.
  bool haveFolder = false;
  // Set by "--": every later argument, even "-x" or another "--", is taken as the folder.
  bool optionsEnded = false;
  // Lets setMode tell a repeated mode from a conflicting one.
  bool modeGiven = false;
  // These local flags feed only the checks after the loop, since a field holding its default
  // cannot show whether the option was typed.
  bool scaleGiven = false;
  bool stepsGiven = false;
  bool readingGiven = false;  // an option of the reader's: full screen, bookmarks, skip, auto

  // The same mode named twice, as in "-h --help", is allowed. A different one, as in "--check
  // --walk", is refused, naming the later option.
  const auto setMode = [&](TRunMode mode, const std::string& option) {
    if (modeGiven && line.Mode != mode) {
      throw EUsageError("'" + option + "' cannot be combined with the option before it");
    }
    modeGiven = true;
    line.Mode = mode;
  };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A bare "-" and an empty argument count as a folder, not as options.
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      if (haveFolder) throw EUsageError("more than one folder given: " + Quoted(argument));
      line.Folder = argument;
      haveFolder = true;
      continue;
    }
    // Reached only while options still run, so only the first "--" ends them.
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" or "--name value" for the options that take a value.
    std::string name = argument;
    std::optional<std::string> value;
    // The split is at the first '=', so "--from=@a=b" gives the value "@a=b". Name keeps its
    // leading dashes and is compared whole below.
    if (const auto equals = argument.find('='); equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    // With no '=' value, this consumes the next argument by advancing I, so the loop skips it.
    // That argument is taken even when it starts with '-': "--scale --check" reads "--check" as
    // the scale and fails there.
    const auto takeValue = [&]() -> std::string {
      if (value) return *value;
      if (i + 1 >= arguments.size()) throw EUsageError("'" + name + "' needs a number after it");
      return arguments[++i];
    };
    // "--check=1" is refused, not run with its value ignored.
    const auto noValue = [&] {
      if (value) throw EUsageError("'" + name + "' takes no value");
    };

    if (name == "--help" || name == "-h") {
      noValue();
      setMode(TRunMode::Help, name);
    } else if (name == "--version") {
      noValue();
      setMode(TRunMode::Version, name);
    } else if (name == "--check") {
      noValue();
      setMode(TRunMode::Check, name);
    } else if (name == "--walk") {
      noValue();
      setMode(TRunMode::Walk, name);
    } else if (name == "--trace") {
      noValue();
      line.Trace = true;
    } else if (name == "--scale") {
      const std::string text = takeValue();
      // "auto" stands for kAutoScale and skips the range check. Anything else must lie within
      // MinScale..MaxScale.
      const auto scale =
          text == "auto" ? std::optional<int64_t>(kAutoScale) : Number(text, MinScale, MaxScale);
      if (!scale) {
        throw EUsageError("'--scale' needs a whole number from " + std::to_string(MinScale) +
                          " to " + std::to_string(MaxScale) + ", not " + Quoted(text));
      }
      line.Scale = static_cast<int>(*scale);
      scaleGiven = true;
      // The local flag drives the check after the loop, and the field is read by ReadingOptionsOf.
      line.ScaleGiven = true;
    } else if (name == "--fullscreen" || name == "--continue" || name == "--skip-unread" ||
               name == "--resume" || name == "--clipboard") {
      // The chained conditional picks one bool field as an lvalue and sets it. SkipUnread, the
      // last branch, is the only name the test above leaves.
      noValue();
      (name == "--fullscreen"  ? line.FullScreen
       : name == "--continue"  ? line.Continue
       : name == "--resume"    ? line.Resume
       : name == "--clipboard" ? line.Clipboard
                               : line.SkipUnread) = true;
      readingGiven = true;
    } else if (name == "--auto-delay") {
      // "MS" or "MS,MS": the pause, and what each character adds to it.
      const std::string text = takeValue();
      // The split is at the first comma. "1500,80" gives 1500 and 80. "2000" gives 2000 and keeps
      // the per-character value already set (80, or an earlier --auto-delay's). "1500," fails,
      // because its empty second part is no number. Both upper bounds fit in int32_t, so the casts
      // below keep the values.
      const auto comma = text.find(',');
      const auto pause = Number(text.substr(0, comma), 0, 600'000);
      const auto perCharacter = comma == std::string::npos
                                    ? std::optional<int64_t>(line.AutoPerCharacterMs)
                                    : Number(text.substr(comma + 1), 0, 10'000);
      if (!pause || !perCharacter) {
        throw EUsageError(
            "'--auto-delay' needs milliseconds, as in 1500 or 1500,80 (the pause, "
            "and what each character adds), not " +
            Quoted(text));
      }
      line.AutoDelayMs = static_cast<int32_t>(*pause);
      line.AutoPerCharacterMs = static_cast<int32_t>(*perCharacter);
      readingGiven = true;
    } else if (name == "--from") {
      const std::string text = takeValue();
      TFromPlace place;
      // '@' followed by at least one more character is a label, kept with its '@'. "@" alone falls
      // through to the number test and is refused.
      if (text.size() > 1 && text.front() == '@') {
        place.Label = text;
      } else if (const auto number = Number(text, 1, INT32_MAX)) {
        place.Line = static_cast<int32_t>(*number);
      } else {
        throw EUsageError(
            "'--from' needs a line number of 1 or more, or a label such as @start, "
            "not " +
            Quoted(text));
      }
      // A later --from replaces an earlier one.
      line.From = place;
    } else if (name == "--watch") {
      noValue();
      line.Watch = true;
    } else if (name == "--steps") {
      const std::string text = takeValue();
      const auto steps = Number(text, 0, INT64_MAX);
      if (!steps)
        throw EUsageError("'--steps' needs a whole number of 0 or more, not " + Quoted(text));
      line.Steps = *steps;
      stepsGiven = true;
    } else {
      // The whole argument is quoted, "=value" included.
      throw EUsageError("unknown option " + Quoted(argument));
    }
  }

  // Options that would silently do nothing are refused, so that a typo shows at once.
  const bool plays = line.Mode == TRunMode::Play;
  // These checks run after the loop, so "--check --scale 2" and "--scale 2 --check" are refused
  // alike. Help and Version count as not playing.
  if (scaleGiven && !plays) throw EUsageError("'--scale' applies only when the story is played");
  if (line.Trace && !plays) throw EUsageError("'--trace' applies only when the story is played");
  if (readingGiven && !plays) {
    throw EUsageError(
        "'--fullscreen', '--continue', '--resume', '--skip-unread', '--clipboard' and "
        "'--auto-delay' apply only when the story is played");
  }
  if (stepsGiven && line.Mode != TRunMode::Walk) {
    throw EUsageError("'--steps' applies only to '--walk'");
  }
  if (line.Watch && !plays) throw EUsageError("'--watch' applies only when the story is played");
  // --from is the one reading option also accepted for Check and Walk. With Help or Version it is
  // refused.
  if (line.From && !plays && line.Mode != TRunMode::Check && line.Mode != TRunMode::Walk) {
    throw EUsageError("'--from' applies only when the story is played, checked or walked");
  }
  if (line.From && line.Continue) {
    throw EUsageError("'--from' and '--continue' cannot be combined: both say where to start");
  }
  // Both From and Continue together were refused just above, so at most one is set here. The
  // message names that one.
  if (line.Resume && (line.From || line.Continue)) {
    throw EUsageError(std::string("'--resume' and '") + (line.From ? "--from" : "--continue") +
                      "' cannot be combined: both say where to start");
  }
  return line;
}

// The defaults stated here (scale 1, 1500,80, 100000 steps) are the initial values of
// TCommandLine's fields and must change with them.
std::string UsageText() {
  return "Usage: morvi [OPTION]... [FOLDER]\n"
         "Play the story in FOLDER (default: the current folder), which holds dat/story.txt.\n"
         "FOLDER may also be the story's dat folder, its dat/story.txt, or its .zip\n"
         "(played where it lies, never unpacked).\n"
         "\n"
         "  --scale N    show the 320 x 280 picture N times larger (1 to 8, default 1);\n"
         "               'auto': as large as fits the screen. A scale too large for the\n"
         "               screen is lowered to the largest that fits\n"
         "  --fullscreen start in full screen (F11 or Alt+Enter switch, Escape leaves)\n"
         "  --continue   resume where the story was left when its window was closed\n"
         "  --resume     resume as from the desktop's menu: where the story was left, found\n"
         "               again in a story edited since, with a note in the window; at the\n"
         "               beginning, saying so, when it cannot be (the default when no\n"
         "               FOLDER is named, without --from, --continue, --watch or --trace)\n"
         "  --skip-unread  let skipping (Ctrl, Tab) go through lines never read, too\n"
         "  --clipboard  put every line on the clipboard as it comes on screen (both X\n"
         "               selections), for dictionary and translation tools\n"
         "  --auto-delay MS[,MS]  auto-reading waits MS milliseconds after a line, and the\n"
         "               second MS more for each character of it (default 1500,80)\n"
         "  --trace      print each line of text to stdout (UTF-8) as it is shown,\n"
         "               control characters escaped as \\xNN\n"
         "  --from LINE  start reading at that line of dat/story.txt (or --from @label),\n"
         "               with the picture and music in effect there; also for --check\n"
         "               (report only what a reading from there meets) and --walk\n"
         "  --watch      reload dat/story.txt, its pictures and its music when they change\n"
         "               on disk, and stay at the same place (not for a .zip)\n"
         "  --check      check the story without playing it and report its problems as\n"
         "               'dat/story.txt:LINE: error: ...' or '... warning: ...';\n"
         "               exit status 1 when there is an error\n"
         "  --walk       play the story without window or sound, as clicks would, and print\n"
         "               each line shown and each command carried out\n"
         "  --steps N    with --walk: stop after N steps (default 100000)\n"
         "  --help       show this help and exit\n"
         "  --version    show the version and exit\n"
         "\n"
         "Click the picture, or press Space or Enter, to read on. While reading:\n"
         "  wheel up, Up, Page Up, BackSpace      go back one line (no command runs)\n"
         "  wheel down, Down, Page Down           go forward through the lines read\n"
         "  Ctrl (held)                           skip lines already read\n"
         "  Tab / Shift+Tab                       skip read lines / all lines, until pressed\n"
         "                                        again, a click, Escape or a line never read\n"
         "  A                                     read on by itself (auto) on or off\n"
         "  F11, Alt+Enter                        full screen on or off; Escape leaves it\n"
         "  right click, Escape                   the menu (Escape leaves full screen first)\n"
         "  L, Shift+wheel up, Shift+Page Up      the backlog: the lines read; click one to go\n"
         "                                        back to it\n"
         "  H, middle click                       hide the text; any key or click shows it\n"
         "  M, + (or =), -                        music mute on or off, louder, softer (kept in\n"
         "                                        $XDG_STATE_HOME/morvi/settings)\n"
         "  F1, ?                                 the keys, in the window\n"
         "  Ctrl+C                                copy the line on screen (UTF-8)\n"
         "  S, Print Screen                       save the picture on screen as a PNG in\n"
         "                                        the pictures folder (~/Pictures)\n"
         "\n"
         "When the window is closed before the story's end, its place is kept in\n"
         "$XDG_STATE_HOME/morvi (by default ~/.local/state/morvi), one file per story folder,\n"
         "with the record of lines read; delete the file to forget them.\n"
         "Exit status: 0 on success, 1 on an error in the story or output that could not\n"
         "be written, 2 on a bad command line.\n";
}

TReadingOptions ReadingOptionsOf(const TCommandLine& options) {
  TReadingOptions reading;
  reading.FullScreen = options.FullScreen;
  reading.SkipUnread = options.SkipUnread;
  reading.AutoDelay = TAutoDelay{options.AutoDelayMs, options.AutoPerCharacterMs};
  // Bookmarks are on for every reading a command line starts.
  reading.Bookmarks = true;
  reading.Continue = options.Continue;
  reading.KeepEveryLine = platform::StoppedWithoutNotice();
  reading.Clipboard = options.Clipboard;
  // The menu entry's --resume (not a bare start, whose window stays as it always was).
  reading.KeptScale = options.Resume && !options.ScaleGiven;
  // Started with no story named (from the desktop's menu, as a bare 'morvi'), a reader goes on
  // where they left off; the author's options say where to start themselves.
  reading.Resume = options.Resume || (options.Folder.empty() && !options.From &&
                                      !options.Continue && !options.Watch && !options.Trace);
  return reading;
}

TAuthorOptions AuthorOptionsOf(const TCommandLine& options) {
  // Only --from and --watch reach the author's side.
  return TAuthorOptions{options.From, options.Watch};
}
