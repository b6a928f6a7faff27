// The end-text screen: the lump's cells shown unchanged in the text screen
// until a key (mouse movement alone does not close it), the end-text flag
// raised for the resize watch, and a lump shorter than its 4000 bytes never
// shown.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "iwad_art.h"
#include "level_fixture.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_main.h"
#include "i_endtext.h"
#include "i_video.h"
#include "textui.h"
#include "w_wad.h"

namespace {

void PushEvent(Uint32 type)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_KEYDOWN) {
        e.key.keysym.sym = SDLK_SPACE;
        e.key.keysym.scancode = SDL_SCANCODE_SPACE;
    }
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = 10;
        e.motion.y = 10;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// What the screen held when each event arrived.
struct Seen {
    std::vector<Uint32> types;
    std::vector<uint8_t> cells;
};

int WatchEvent(SDL_Event *event, void *user)
{
    Seen *seen = static_cast<Seen *>(user);
    seen->types.push_back(event->type);
    seen->cells.assign(TS_CellBuffer(), TS_CellBuffer() + ENDTEXT_BYTES);
    return 0;
}

TEST(EndText, ShowsTheCellsUntilAKey)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    IwadOptions opt;
    const Bytes lump = ART_EndText(opt);
    ASSERT_EQ(lump.size(), size_t(ENDTEXT_BYTES));
    endTextMode = false;
    PushEvent(SDL_MOUSEMOTION);
    PushEvent(SDL_KEYDOWN);
    Seen seen;
    TS_SetEventFilter(WatchEvent, &seen);
    I_ShowEndText(lump.data());
    TS_SetEventFilter(nullptr, nullptr);
    EXPECT_TRUE(endTextMode);
    EXPECT_FALSE(TS_ScreenIsOpen());
    // the movement only redrew; the key closed the screen
    std::vector<Uint32> user_events;
    for (Uint32 t : seen.types)
        if (t == SDL_MOUSEMOTION || t == SDL_KEYDOWN)
            user_events.push_back(t);
    EXPECT_EQ(user_events, (std::vector<Uint32>{SDL_MOUSEMOTION, SDL_KEYDOWN}));
    ASSERT_EQ(seen.cells.size(), size_t(ENDTEXT_BYTES));
    EXPECT_EQ(memcmp(seen.cells.data(), lump.data(), ENDTEXT_BYTES), 0);
    SDL_Quit();
}

TEST(EndText, ShortLumpIsNeverShown)
{
    const std::string dir = TMP_MakeDir("qel-endtext");
    LF_ResetGame(4 << 20);
    WadWriter wad;
    wad.iwad = true;
    WADW_AddLump(wad, "ENVORN", Bytes(3999, 'x'));
    ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/short.wad"));
    show_envorn = 1;
    mainLoopStarted = 1;
    endTextMode = false;
    D_ShowEndTextAtExit();
    EXPECT_FALSE(endTextMode);
    show_envorn = 0;
    mainLoopStarted = 0;
    W_ResetForTest();
    TMP_RemoveTree(dir);
}

}  // namespace
