// One-line widgets bound to a variable or reporting through a signal:
// button, check box, radio button, dropdown list, and the conditional
// widget that shows a child only while a variable holds a value.
#pragma once

#include "ts_widget.h"

struct Button {
    TextWidget widget;
    char      *label;
};

struct CheckBox {
    TextWidget widget;
    char      *label;
    int       *variable;
    int        inverted;
};

struct RadioButton {
    TextWidget widget;
    char      *label;
    int       *variable;
    int        value;
};

struct DropDownList {
    TextWidget         widget;
    int               *variable;
    const char *const *labels;   // the caller's
    int                count;
};

struct Conditional {
    TextWidget  widget;
    int        *variable;
    int         value;
    TextWidget *child;
};

Button       *TS_ButtonCreate(const char *label);
Button       *TS_ButtonCreateWithAction(const char *label, SignalCallback callback, void *user);
void          TS_ButtonSetText(Button *button, const char *label);
CheckBox     *TS_CheckBoxCreate(const char *label, int *variable);
CheckBox     *TS_InvertedCheckBoxCreate(const char *label, int *variable);
RadioButton  *TS_RadioButtonCreate(const char *label, int *variable, int value);
void          TS_RadioButtonSetText(RadioButton *radio, const char *label);
DropDownList *TS_DropDownCreate(int *variable, const char *const *labels, int count);
void          TS_DropDownOpenSelector(DropDownList *list);
Conditional  *TS_ConditionalCreate(int *variable, int value, TextWidget *child);
TextWidget   *TS_WidgetOrStrut(int flag, TextWidget *widget);
