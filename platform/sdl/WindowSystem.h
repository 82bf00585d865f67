#pragma once
// What the SDL backend asks of the window system underneath SDL (platform/linux: X11;
// platform/windows: Windows' own).

#include <SDL.h>

#include <string>

namespace platform {

// Whether a window manager carries out SDL's request for full screen for Window. Where none does
// (a bare X server, a kiosk), the backend covers the display itself.
bool WindowManagerRuns(SDL_Window* window);

// Whether the system has taken Window out of full screen by itself since the program asked for
// it: a browser leaves full screen on Escape (or F11) without the page's say. False where only
// the program leaves it.
bool FullScreenLeftBySystem(SDL_Window* window);

// Whether the window's size out of full screen is the program's alone, so that a size the system
// gives it is to be taken back (the page's canvas: SDL gives it its size on the page when the
// browser leaves full screen). False where the user may resize windows.
bool WindowSizeIsTheProgramsAlone();

// Puts Text (UTF-8) on the system's clipboard where SDL's clipboard does not reach it (the
// browser's); false where SDL's own clipboard is the system's, and SDL is to put it there.
bool SetSystemClipboardText(const std::string& text);

// The socket of the window system's connection, for waiting on input without SDL's own wait; -1
// where input does not come that way (not X11), and SDL's wait is used.
int WindowSystemSocket(SDL_Window* window);

// Keeps failures of the window system from ending the program behind its back. Xlib's own
// handlers call exit(), whose clean-up then races the audio thread or waits for ever on a lost
// connection. Instead, a window that another program destroyed is marked gone (WindowGone), any
// other refused request is reported once on stderr and passed over, and a lost connection to the
// display (read or written: SIGPIPE is ignored from here on) runs Application.OnDisplayLost and
// ends the program at once with status 1 and one line. Once per process, after SDL's video
// subsystem started; nothing where the system reports no such failures.
void GuardWindowSystem();

// Whether another program destroyed Window behind SDL's back (X11: `xdotool windowclose`).
bool WindowGone(SDL_Window* window);

// Destroys Window and, on X11, waits for the server's answer, so that an error about a window
// already gone reaches the guard above while it stands rather than Xlib's own handler later.
void DestroyWindow(SDL_Window* window);

// Waits until Socket has input or TimeoutMs (-1: no limit) have passed, or a signal comes.
void WaitOnSocket(int socket, int timeoutMs);

// A report (its title and text in UTF-8) shown another way than in a box window of its own,
// where a second window cannot be had: true when it was, and the program then goes on at once.
// False where the platform's box is shown (X11, Windows).
bool ShowReportElsewhere(const std::string& title, const std::string& text);

}  // namespace platform
