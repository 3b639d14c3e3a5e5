// The terminal the keys come from, as job control lets the program use it:
// its settings (key mode, and its own to give back), whether the program is
// in front, stopping and going on, and the signals that end the program. The
// console (console.h) and key input (keys.h) use it; the console decides
// what to draw and when.
//
// Job control: the terminal is touched (drawn on, keys read, its settings
// changed or given back, type-ahead discarded) only while the program's
// process group is its foreground group. In the background the screen model
// goes on in memory and nothing is drawn; when a key is due the program stops
// until it is brought to the front. After Ctrl-Z the terminal has its own
// settings while the program is stopped. Back in front (fg, with or without
// SIGCONT), or when the window changes size, key mode is set and the screen
// is drawn again, also after a stop the program could not see (SIGSTOP);
// going on in front draws the screen at once. Every signal whose default
// action ends the program ends it in every state, giving the terminal its
// settings back when it is in front, except one the program was started with
// ignored, which stays ignored, and the SIGPIPE and SIGXFSZ of its own
// writes, which fail with EPIPE and EFBIG instead (see install_handlers).
#pragma once

#include <csignal>
#include <functional>
#include <string_view>

namespace w2d::terminal {

// Puts the signal handlers in place (idempotent): ending signals, Ctrl-Z,
// going on and window size changes.
void install_handlers();

// Whether the program is in front: its process group is the foreground group
// of the terminal the keys come from. A standard input that is no terminal,
// or not the controlling one, has no foreground group to wait for.
bool in_front();

// Signals wait while the console changes the terminal's mode, so that a
// handler never sees the mode half changed; a stop (Ctrl-Z) and going on
// (kStop) wait while it draws, so that no stop falls between the look at the
// foreground group and the drawing, and the screen drawn on going on never
// falls into the middle of other drawing.
class HeldSignals {
 public:
  enum Which { kAll, kStop };
  explicit HeldSignals(Which which = kAll);
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_;
};

// Where the screen is shown, and whether it is drawn there (the handlers then
// end the terminal's last line before the shell's prompt follows).
void set_display(int fd);
void set_drawing(bool on);

// Key mode: no echo, no line buffering; signal keys such as Ctrl-C and Ctrl-Z
// still work. Entering takes the terminal's own settings, from the front
// only; in the background it notes that the shell has the terminal. Leaving
// gives them back and discards keys typed but not read, so that none of them
// reaches the shell.
void enter_key_mode();
void leave_key_mode();

// Seen in the background: the shell has the terminal and its own settings;
// once in front again, key mode and the whole screen anew.
void note_background();

// Discards keys typed but not read, from the front only.
void discard_typeahead();

// Whether the screen is to be drawn anew since it was last taken: the window
// changed size or the program came back to the front (`anew`), and whether
// the shell had the terminal meanwhile (`back`). Taking it clears it.
struct Redraw {
  bool anew = false;
  bool back = false;
};
Redraw take_redraw();
// Clears it when nothing is drawn.
void forget_redraw();

// The bytes that draw the screen as the terminal shows it now, made for a
// window of `rows` x `cols`, kept for the handler that draws it again when
// the program goes on after a stop (with going on held). forget_shown: the
// shell's prompt follows, nothing to draw over it.
void keep_shown(std::string_view bytes, int rows, int cols);
void forget_shown();

// Writes to the display; returns 0 or the errno of the failed write. The run
// goes on after a failure: a terminal that went away leaves nothing to show
// anything on.
int write_display(std::string_view bytes);

// The next byte of standard input, 0-255, or -1 at the end of input or on a
// read error. From a terminal it waits at most timeout_ms (-1: without limit;
// -1 also when nothing came in time); while it waits, `draw_again` is called
// when the screen is to be drawn anew (the window changed size or the program
// is in front again). In the background it reads nothing: it stops until it
// is in front (with a limit, the byte counts as not coming).
int read_input_byte(int timeout_ms, const std::function<void()>& draw_again);

}  // namespace w2d::terminal
