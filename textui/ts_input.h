// Widgets that edit values in place: input boxes for a string or an int,
// the file selector (an input box for a path), and spin controls for an int
// or a float within a range.
#pragma once

#include "ts_widget.h"

struct InputBox {
    TextWidget widget;
    char      *buffer;        // width x 4 + 1 bytes
    int        buffer_size;
    int        chars;         // characters the box holds at most
    int        editing;
    void      *variable;      // char ** (string kind) or int * (int kind)
};

struct FileSelector {
    TextWidget         widget;
    InputBox          *input;
    int                select_width;
    const char        *prompt;       // the caller's; carried, never shown
    const char *const *extensions;   // the caller's; {"__directory__", null} asks for a folder
};

constexpr int TS_SPIN_INT   = 0;
constexpr int TS_SPIN_FLOAT = 1;
constexpr int TS_SPIN_BUFFER = 25;

struct SpinControl {
    TextWidget widget;
    int        kind;
    int        int_min, int_max;
    float      float_min, float_max;
    void      *variable;      // int * or float *
    float      step;          // 1 for ints, 0.1 for floats
    int        editing;
    char       buffer[TS_SPIN_BUFFER];
    int        buffer_size;
};

InputBox     *TS_TextInputCreate(char **variable, int width);
InputBox     *TS_IntInputCreate(int *variable, int width);
FileSelector *TS_FileSelectCreate(char **variable, int width, const char *prompt,
                                  const char *const *extensions);
SpinControl  *TS_IntSpinCreate(int *variable, int minimum, int maximum);
SpinControl  *TS_FloatSpinCreate(float *variable, float minimum, float maximum);
