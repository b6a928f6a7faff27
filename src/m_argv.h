// The command line: argument copy, dropped files, response files, option lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CommandLine {
    int32_t count;       // arguments including the program path at index 0
    char  **arguments;   // count heap strings, owned by the command line
};

extern CommandLine command_line;

// Options match whole arguments ignoring ASCII case; index 0 never matches.
int32_t M_FindArg(const char *name);                       // 0 when absent
int32_t M_FindArgWithValues(const char *name, int32_t n);  // hit i has i + n < count
bool    M_HasArg(const char *name);

// Program entry after the platform glue: prepares the command line, then runs
// the engine start-up, which never returns.
[[noreturn]] void I_ProgramMain(int32_t argc, char **argv);

// The command-line steps of I_ProgramMain without the start routine: copy,
// console, dropped files, response files. The setup program uses it too.
void M_PrepareCommandLine(int32_t argc, char **argv);

// Replaces the command line by a copy of argv (no further processing).
void M_SetCommandLine(int32_t argc, const char *const *argv);
// Turns a command line made only of absolute file paths into options.
void M_SortLooseFiles();
// A name the game takes as one of its files: ".wad", ".deh", ".whe", ".keh"
// or ".lmp", in any case.
bool M_IsGameFileName(const char *name);
// Expands "@file" arguments and "-response file" pairs.
void M_ExpandResponseFiles();
// The words of response-file text: blanks part them, and a word that starts
// with a double quote runs to the next quote on its line. False when a quoted
// word is not closed on its line.
bool M_SplitResponseText(const char *text, size_t size, std::vector<std::string> *words);
// Replaces the argument at position by the words of the file at path.
void M_ExpandResponseFile(int32_t position, const char *path);
