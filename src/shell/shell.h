// The program's entry: start-up, the frame loop and shut-down.
#pragma once

namespace shell {

// One pass of the frame loop: type a character, then draw each page while the other shows.
void frame_pass();

// The player set up from the loaded module's header and started: the program's first step.
void start_music();

// The program. Ends only through DOS terminate.
[[noreturn]] void main();

// The music without the picture: started as main starts it, stopped once Esc is read,
// for the tools that time the player's work on its own.
[[noreturn]] void music_alone();

// Puts every part of the program back into the state it is loaded in, so that one
// process can run the program more than once.
void reset_program();

// The program as a virtual PC runs it: loaded afresh, then entered.
void run_program();

}  // namespace shell
