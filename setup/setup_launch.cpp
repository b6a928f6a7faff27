// The response file handed to the game program, and running the game.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "m_argv.h"
#include "m_misc.h"
#include "plat_process.h"
#include "setup.h"

static void (*exitHook)(int code);

void SETUP_SetExitHook(void (*hook)(int code))
{
    exitHook = hook;
}

void SETUP_Exit(int code)
{
    if (exitHook)
        exitHook(code);
    exit(code);
}

// A byte that could end a line early, or that the screen and the file
// cannot carry as text.
static bool HasControl(const char *value)
{
    for (const unsigned char *p = (const unsigned char *)value; *p; p++)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}

static void Refuse(ResponseFile *rf, const char *value, bool unclosed_quote = false)
{
    if (!rf->refused) {
        rf->refused_value = value;
        rf->unclosed_quote = unclosed_quote;
    }
    rf->refused = true;
}

bool SETUP_QuoteValue(const char *value, std::string *out)
{
    // the game's reader knows no escapes: a quote would end the word early and
    // a line break ends a quoted word with an error
    if (HasControl(value) || strchr(value, '"'))
        return false;
    *out = std::string("\"") + value + "\"";
    return true;
}

void SETUP_ResponseLine(ResponseFile *rf, const char *line)
{
    rf->lines.push_back(line);
}

void SETUP_ResponseWords(ResponseFile *rf, const char *words)
{
    if (HasControl(words)) {
        Refuse(rf, words);
        return;
    }
    // the game would stop on such words after the setup has gone
    std::vector<std::string> split;
    if (!M_SplitResponseText(words, strlen(words), &split)) {
        Refuse(rf, words, true);
        return;
    }
    rf->lines.push_back(words);
}

void SETUP_ResponseValue(ResponseFile *rf, const char *option, const char *value)
{
    std::string quoted;
    if (!SETUP_QuoteValue(value, &quoted)) {
        Refuse(rf, value);
        return;
    }
    rf->lines.push_back(option ? std::string(option) + " " + quoted : quoted);
}

void SETUP_PassCommandLine(ResponseFile *rf)
{
    // a word the reader takes back as it is goes unchanged; one with a blank
    // in it, an empty one and one the reader would take for a quoted word are quoted
    for (int32_t i = 1; i < command_line.count; i++) {
        const char *arg = command_line.arguments[i];
        if (arg[0] != '\0' && arg[0] != '"' && !strchr(arg, ' '))
            SETUP_ResponseWords(rf, arg);
        else
            SETUP_ResponseValue(rf, nullptr, arg);
    }
}

std::string SETUP_ResponseText(const ResponseFile *rf)
{
    std::string text;
    for (const std::string &line : rf->lines)
        text += line + "\n";
    return text;
}

bool SETUP_RefuseLaunch(const ResponseFile *rf)
{
    if (!rf->refused)
        return false;
    if (rf->unclosed_quote) {
        TS_MessageWindow(nullptr, "The extra parameters hold a double quote\n"
                                  "that is not closed on its line:\n"
                                  "the game is not started.");
        fprintf(stderr, "Refused to pass parameters with an unclosed quote to the game\n");
        return true;
    }
    // shown without the value itself: it holds characters the screen may not show either
    TS_MessageWindow(nullptr, "A value holds a double quote or a control\n"
                              "character and cannot be passed to the game:\n"
                              "the game is not started.");
    fprintf(stderr, "Refused to pass a value with a quote or control character to the game\n");
    return true;
}

std::string SETUP_GameProgramPath()
{
    return std::string(PLAT_ProgramDirectory()) + SETUP_GameExecutable();
}

bool SETUP_GameIsLaunchable()
{
    std::string path = SETUP_GameProgramPath();
    return access(path.c_str(), X_OK) == 0;
}

int SETUP_RunGame(const ResponseFile *rf)
{
    // Made afresh in a folder only this user may write, so that no other
    // program can change the game's arguments and no file of the user's is
    // replaced.
    char *path = M_PrivateTempFilePath("velmorin.rsp");
    std::string text = SETUP_ResponseText(rf);
    FILE *file = path != nullptr ? M_OpenFileUtf8(path, "wx") : nullptr;
    bool written = file != nullptr && fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr && fclose(file) != 0)
        written = false;
    if (!written) {
        fprintf(stderr, "Error opening response file\n");
        if (path != nullptr)
            M_RemovePrivateTempFile(path);
        SETUP_Exit(-1);
    }

    std::string program = SETUP_GameProgramPath();
    std::string at = std::string("@") + path;
    const char *argv[] = {program.c_str(), at.c_str(), nullptr};
    int result = -1;
    int pid = PLAT_SpawnProcess(program.c_str(), argv);
    if (pid >= 0)
        result = PLAT_WaitProcess(pid);
    M_RemovePrivateTempFile(path);
    return result;
}

void SETUP_SaveAndLaunch(TextWidget *, void *)
{
    ResponseFile rf = {};
    SETUP_PassCommandLine(&rf);
    if (SETUP_RefuseLaunch(&rf))
        return;
    M_SaveSettings();
    TS_CloseScreen();
    SETUP_RunGame(&rf);
    SETUP_Exit(0);
}

void SETUP_TestControls(TextWidget *, void *)
{
    TextWindow *message = TS_MessageWindow("Starting Vorn", "Starting Vorn to test the\nsettings.  Please wait.");
    TS_DesktopPaint();
    // The settings to test, in a folder of their own: a file of the user's
    // of that name is never replaced or removed.
    char *config = M_PrivateTempFilePath("tmp.cfg");
    if (config != nullptr) {
        ResponseFile rf = {};
        SETUP_ResponseLine(&rf, "-testcontrols");
        SETUP_ResponseValue(&rf, "-config", config);
        if (!SETUP_RefuseLaunch(&rf)) {
            M_SaveSettingsAs(config);
            SETUP_RunGame(&rf);
        }
        M_RemovePrivateTempFile(config);
    }
    TS_WindowClose(message);
}

WindowAction *SETUP_CreateTestAction()
{
    WindowAction *action = TS_ActionCreate('t', "Test");
    TS_Subscribe(&action->widget, "pressed", SETUP_TestControls, nullptr);
    return action;
}
