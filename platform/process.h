// SPDX-License-Identifier: MIT
// What a program needs from the operating system beyond files, behind
// neutral calls: the stop signals, whether standard error is a terminal, the
// arguments as UTF-8. One source file per platform implements it.
#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace decoding::platform {

// Call first: a program started with standard input, output or error closed
// would otherwise give that number to the next file it opens, and read or
// write the wrong file through it. Each closed one is held open on the null
// device for the opposite direction and marked as the program's own
// (close-on-exec), so that reading or writing it still fails with "Bad file
// descriptor" as on the closed one. The reason when that could not be done.
std::error_code HoldClosedStandardStreams();

// Makes Ctrl-C and termination requests (on POSIX also a closed terminal and
// a reader that went away) stop the file layer wherever it waits
// (fileio::RequestInterrupt), so that the old output stays and no temporary
// file is left; a second one ends the process at once. A signal ignored when
// the program started stays ignored: whoever started it asked for that.
void InstallStopHandlers();

// Once a stopped decode has cleaned up: ends the process by the stopping
// signal where the platform can (a shell then stops a loop over the program,
// as when the signal kills a program outright); otherwise returns the exit
// status a shell shows for it, 128 + the signal's number.
int EndAsStopped();

// True when standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

// True when standard error's terminal takes "erase to the end of the line"
// (ESC [ K); false on Windows, whose consoles are cleared with blanks.
bool StandardErrorErasesLines();

// The command-line arguments after the program's name, as UTF-8 whatever the
// platform's own encoding of them. On Windows, where the shell leaves it to
// the program, an unquoted argument with * or ? is expanded to the names it
// matches (kept as it is when none does), and "/?", "/h" and "-?" ask for
// the help ("--help").
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes text written to std::cout and std::cerr (UTF-8) show correctly on a
// console whatever its code page: on Windows written as UTF-16 to a console,
// as the UTF-8 bytes when redirected. Nothing to do elsewhere.
void UseConsoleText();

}  // namespace decoding::platform
