// Stand-in for the menus until the real module lands: only the quit prompt, which closing the window or F10 opens and 'y' confirms.
#include "m_menu.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "d_main.h"
#include "d_settings.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_system.h"
#include "s_sound.h"
#include "v_video.h"
#include "w_wad.h"

int32_t menuActive;
int32_t savePage;
int32_t joystickWaitUntil;

// What the stand-in can show: its one page, or the quit prompt over it.
static int32_t page_open;
static int32_t quit_prompt;
static int32_t active_before_prompt;
static char    prompt_text[160];

void M_Init()
{
    menuActive = 0;
    page_open = 0;
    quit_prompt = 0;
    active_before_prompt = 0;
}

void M_QuitNow()
{
    I_ExitProgram();
}

static void AskQuit()
{
    DEH_FormatToBuffer(prompt_text, sizeof(prompt_text), "%s\n\n(press y to quit to dos.)",
                       DEH_LookupString("are you sure you want to quit?"));
    active_before_prompt = menuActive;
    menuActive = 1;
    quit_prompt = 1;
}

void M_OpenMenuIfClosed()
{
    if (menuActive)
        return;
    menuActive = 1;
    page_open = 1;
}

static void ClosePage()
{
    menuActive = 0;
    page_open = 0;
}

int32_t M_HandleEvent(const InputEvent *event)
{
    if (testControlsMode) {
        if (event->type == EV_QUIT ||
            (event->type == EV_KEYDOWN && (event->data1 == key_menu_activate || event->data1 == key_menu_quit)))
            I_ExitProgram();
        return 0;
    }

    if (event->type == EV_QUIT) {
        if (menuActive && quit_prompt)
            M_QuitNow();
        S_PlaySound(nullptr, 23);
        AskQuit();
        return 1;
    }
    if (event->type != EV_KEYDOWN)
        return 0;
    int32_t key = event->data1;

    if (quit_prompt) {
        if (key != ' ' && key != KEY_ESCAPE && key != key_menu_confirm && key != key_menu_abort)
            return 0;
        quit_prompt = 0;
        menuActive = active_before_prompt;
        if (key == key_menu_confirm)
            M_QuitNow();
        S_PlaySound(nullptr, 24);
        return 1;
    }

    if (!menuActive) {
        if (key == key_menu_quit) {
            S_PlaySound(nullptr, 23);
            AskQuit();
            return 1;
        }
        if (key == key_menu_activate) {
            M_OpenMenuIfClosed();
            S_PlaySound(nullptr, 23);
            return 1;
        }
        return 0;
    }

    // The stand-in page: quit or go back.
    if (key == 'q' || key == key_menu_quit) {
        S_PlaySound(nullptr, 23);
        AskQuit();
    } else if (key == key_menu_activate || key == key_menu_back) {
        ClosePage();
        S_PlaySound(nullptr, 24);
    }
    return 1;
}

void M_TickMenu() {}

//
// Text in the small font
//

static Patch Glyph(char c)
{
    c = (char)toupper((unsigned char)c);
    if (c < '!' || c > '_')
        return Patch{nullptr, 0};
    char name[9];
    snprintf(name, sizeof(name), "STCFN%.3d", c);
    int32_t lump = W_LookupLump(name);
    if (lump < 0)
        return Patch{nullptr, 0};
    return V_CachePatchNum(lump, ZONE_CACHE);
}

static int32_t LineWidth(const char *line, size_t length)
{
    int32_t width = 0;
    for (size_t i = 0; i < length; ++i) {
        Patch glyph = Glyph(line[i]);
        width += glyph.data != nullptr ? V_PatchWidth(glyph) : 4;
    }
    return width;
}

// Centred lines, 8 pixels apart; nothing when the font is not in the WADs.
static void DrawCentredText(const char *text)
{
    int32_t lines = 1;
    for (const char *p = text; *p; ++p)
        lines += *p == '\n';
    int32_t y = 100 - lines * 4;
    for (const char *line = text; line != nullptr;) {
        const char *end = strchr(line, '\n');
        size_t length = end != nullptr ? (size_t)(end - line) : strlen(line);
        int32_t x = 160 - LineWidth(line, length) / 2;
        for (size_t i = 0; i < length; ++i) {
            Patch glyph = Glyph(line[i]);
            if (glyph.data == nullptr) {
                x += 4;
                continue;
            }
            if (x >= 0 && x + V_PatchWidth(glyph) <= SCREENWIDTH)
                V_DrawShadowedPatch(x, y, glyph, "STCFN");
            x += V_PatchWidth(glyph);
        }
        y += 8;
        line = end != nullptr ? end + 1 : nullptr;
    }
}

void M_DrawMenu()
{
    if (quit_prompt)
        DrawCentredText(prompt_text);
    else if (menuActive && page_open)
        DrawCentredText("the menus are not available yet.\n\n"
                        "press q to quit, esc to go back.");
}
