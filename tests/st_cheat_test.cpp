// Cheat input through the game responder, as typed in a level: the
// sequences, the held game keys, the cheat keys and what each cheat does.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "level_fixture.h"

#include "am_map.h"
#include "d_event.h"
#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "g_input.h"
#include "info.h"
#include "m_menu.h"
#include "p_inter.h"
#include "p_mobj.h"
#include "p_tick.h"
#include "st_bar.h"
#include "st_cheat.h"
#include "tables.h"

namespace {

constexpr Fixed U = FX_UNIT;

// Each test plays in a small level with one player, and typed keys go through G_HandleEvent as
// they would in play. Bindings, partly matched sequences, the automap and gameFlow are globals, so
// they are saved or reset before a test and put back after it.
class CheatInput : public ::testing::Test {
protected:
    TinyLevel     level;
    PlayerRecord *p = &players[0];
    MapObject    *mo = nullptr;
    KeyCode       savedKeys[5];

    void SetUp() override
    {
        mo = LF_StartTinyWorldWithPlayer(level);
        ASSERT_NE(mo, nullptr);
        gameFlow.gameState = GS_LEVEL;
        statusBarPlayer = p;
        show_messages = 1;
        PlayerRecord::messageLock = 0;
        // A sequence keeps its matched count between keys, so without this a cheat half typed in
        // one test could be finished by the next.
        ST_ResetCheatsForTest();
        AMAP_ResetForTest();
        G_ClearInputState();
        savedKeys[0] = key_qel_kowun;
        savedKeys[1] = key_qel_kotr;
        savedKeys[2] = key_qel_kozep;
        savedKeys[3] = key_qel_kobemy;
        savedKeys[4] = key_qel_kopi;
    }
    void TearDown() override
    {
        key_qel_kowun = savedKeys[0];
        key_qel_kotr = savedKeys[1];
        key_qel_kozep = savedKeys[2];
        key_qel_kobemy = savedKeys[3];
        key_qel_kopi = savedKeys[4];
        ST_ResetCheatsForTest();
        AMAP_ResetForTest();
        P_FlushThingTypeLookup();
        // Drops the network, deathmatch, demo and freeze settings that single tests switch on.
        gameFlow = GameFlowState{};
    }

    // Sends a full press, down and then up, so that a letter typed twice gives two presses and no
    // key is left held. The release carries no character.
    static void Key(int32_t key, int32_t layoutChar)
    {
        InputEvent down = {EV_KEYDOWN, key, layoutChar, layoutChar, 0};
        G_HandleEvent(&down);
        InputEvent up = {EV_KEYUP, key, 0, 0, 0};
        G_HandleEvent(&up);
    }
    static void Type(const char *text)
    {
        for (size_t i = 0; text[i]; i++)
            Key(text[i], text[i]);
    }
    std::string Message() const { return p->message ? p->message : ""; }
};

TEST_F(CheatInput, ThePrefixHoldsGameKeysBackWhileTheCheatIsTyped)
{
    InputEvent w = {EV_KEYDOWN, 'w', 'w', 'w', 0};
    G_HandleEvent(&w);
    EXPECT_EQ(gameKeyDown['w'], 1) << "before the prefix the game has its keys";
    G_ClearInputState();

    Type("ko");
    // The two prefix letters start a hold of 70 tics, during which the letters that follow do not
    // reach gameKeyDown.
    EXPECT_EQ(p->cheatInputHold, 70);
    Type("wu");
    EXPECT_EQ(gameKeyDown['w'], 0);
    EXPECT_EQ(gameKeyDown['u'], 0);
    Type("n");
    EXPECT_TRUE(p->cheats & CF_GODMODE);
    EXPECT_EQ(p->cheatInputHold, 1) << "a fired cheat leaves one more tic of hold";

    // the world ticker counts the hold away, then keys reach the game again
    P_RunWorldTic();
    // The one tic left has been counted down to 0, so the same event now sets the key as it did at
    // the start.
    G_HandleEvent(&w);
    EXPECT_EQ(gameKeyDown['w'], 1);
}

TEST_F(CheatInput, EachCheatAndItsMessage)
{
    // The cases run in order on one player, and later ones rest on earlier ones. A repeated cheat
    // checks the next step of its cycle: the invulnerability timer goes from 30 * 35 = 1050 tics
    // to 1, strength from 1 to 0, and the map reveal through 1, 2 and 0. A cheat without a message
    // of its own leaves the text of the case before in place.
    struct Case {
        const char *typed;
        const char *message;
        std::function<bool()> done;
    } cases[] = {
        {"kowun", "Degreelessness Mode On", [&] { return (p->cheats & CF_GODMODE) && p->health == 100; }},
        {"kowun", "Degreelessness Mode Off", [&] { return !(p->cheats & CF_GODMODE); }},
        {"kotr", "Ammo (no keys) Added",
         [&] {
             return p->armorPoints == 200 && p->armorType == 2 && p->backpack && p->weaponOwned[WP_BFG9000] &&
                    p->maxAmmo[AM_BULLETS] == 400 && p->ammo[AM_BULLETS] == 400 && !p->cards[CARD_RED];
         }},
        {"kozep", "Very Happy Ammo Added",
         [&] { return p->maxAmmo[AM_BULLETS] == 400 && p->cards[CARD_RED] && p->cards[CARD_BLUE_SKULL]; }},
        {"koravultex", "No Clipping Mode ON", [&] { return (p->cheats & CF_NOCLIP) && (mo->flags & MF_NO_CLIP); }},
        {"kobemy", "No Clipping Mode OFF", [&] { return !(p->cheats & CF_NOCLIP) && !(mo->flags & MF_NO_CLIP); }},
        {"kosnarefv", "Power-up Toggled", [&] { return p->powers[PW_INVULNERABILITY] == 30 * 35; }},
        {"kosnarefv", "Power-up Toggled", [&] { return p->powers[PW_INVULNERABILITY] == 1; }},
        {"kosnarefs", "Power-up Toggled", [&] { return p->powers[PW_STRENGTH] == 1; }},
        {"kosnarefs", "Power-up Toggled", [&] { return p->powers[PW_STRENGTH] == 0; }},
        {"kosnarefa", "Power-up Toggled", [&] { return p->powers[PW_ALLMAP] == 1; }},
        {"kosnaref", "inVuln, Str, Inviso, Rad, Allmap, or Lite-amp", [] { return true; }},
        {"kovyltamir", "... doesn't suck - ZB", [&] { return p->weaponOwned[WP_CHAINSAW] == 1; }},
        {"kolenuv", "ang=0x0;x,y=(0x0,0x0)", [] { return true; }},
        {"plavok", "FREEZE MODE ON", [] { return gameFlow.freeze == 1; }},
        {"zimbrask", "NOTARGET MODE ON", [&] { return (p->cheats & CF_NOTARGET) != 0; }},
        {"melqor", "BUDDHA MODE ON", [&] { return (p->cheats & CF_BUDDHA) != 0; }},
        {"kobaj36", "IMPOSSIBLE SELECTION", [] { return true; }},   // the second game, version 1.9
        {"kogaxu07", "Changing Level...",
         [] { return gameFlow.gameAction == GA_NEWGAME && gameFlow.pendingMap == 7 && gameFlow.pendingEpisode == 0; }},
        // no message of its own; the p it was typed with also started the freeze sequence
        {"kopi", "Changing Level...", [] { return automap.revealLevel == 1; }},
        {"kopi", "", [] { return automap.revealLevel == 2; }},
        {"kopi", "", [] { return automap.revealLevel == 0; }},
    };
    // Known base maxima and no backpack let the first ammunition cheat double bullets from 200 to
    // 400. The second still expects 400, so the doubling must not happen twice.
    const int32_t maxAmmo[NUM_AMMO] = {200, 50, 300, 50};
    memcpy(p->maxAmmo, maxAmmo, sizeof(maxAmmo));
    p->backpack = 0;
    for (auto &c : cases) {
        // An empty expectation means that the cheat writes nothing, which can be seen once the old
        // text is removed.
        if (c.message[0] == 0)
            p->message = nullptr;
        Type(c.typed);
        EXPECT_EQ(Message(), c.message) << c.typed;
        EXPECT_TRUE(c.done()) << c.typed;
    }
}

TEST_F(CheatInput, FreezeNoTargetAndBuddhaAreRefusedInDemos)
{
    struct Case { const char *typed; int32_t recording, playing; const char *message; } cases[] = {
        {"plavok", 1, 0, "FREEZE NOT AVAILABLE IN DEMO RECORDING"},
        {"zimbrask", 1, 0, "NOTARGET NOT AVAILABLE IN DEMO RECORDING"},
        {"melqor", 0, 1, "BUDDHA NOT AVAILABLE IN DEMO PLAYING"},
    };
    for (auto &c : cases) {
        // Both flags are set for each case, so the recording of one does not carry into the next.
        gameFlow.demoRecording = c.recording;
        gameFlow.demoPlayback = c.playing;
        for (const char *s = c.typed; *s; s++) {
            // straight to the matcher: a played demo's keys open the menu first
            InputEvent down = {EV_KEYDOWN, *s, *s, *s, 0};
            ST_HandleCheatInput(&down);
        }
        EXPECT_EQ(Message(), c.message) << c.typed;
        EXPECT_EQ(gameFlow.freeze, 0) << c.typed;
        EXPECT_EQ(p->cheats & (CF_NOTARGET | CF_BUDDHA), 0) << c.typed;
    }
}

TEST_F(CheatInput, NothingAdvancesInANetworkGame)
{
    gameFlow.netGame = 1;
    key_qel_kowun = 'j';
    Type("kowunkopi");
    Key('j', 'j');
    // Not even the prefix may advance, so no hold starts and game keys are not kept back.
    EXPECT_EQ(cheatSequences[CHEAT_PREFIX].matched, 0u);
    EXPECT_EQ(cheatSequences[CHEAT_GOD_MODE].matched, 0u);
    EXPECT_EQ(p->cheats, 0);
    EXPECT_EQ(p->cheatInputHold, 0);
    EXPECT_EQ(automap.revealLevel, 0);
}

TEST_F(CheatInput, CheatKeysFireTheirCheats)
{
    key_qel_kowun = 'j';
    key_qel_kotr = 'h';
    key_qel_kobemy = 'y';
    key_qel_kopi = 'v';
    // A bound key needs no prefix: one press fires the cheat at once.
    Key('j', 'j');
    EXPECT_TRUE(p->cheats & CF_GODMODE);
    Key('h', 'h');
    EXPECT_TRUE(p->weaponOwned[WP_PLASMA_GUN]);
    Key('y', 'y');
    EXPECT_TRUE(p->cheats & CF_NOCLIP);
    // the reveal key works in deathmatch of a later version, where the sequence is not fed
    gameFlow.deathmatch = 1;
    gameVersion = VERSION_1_9;
    Type("kopi");
    EXPECT_EQ(automap.revealLevel, 0);
    Key('v', 'v');
    EXPECT_EQ(automap.revealLevel, 1);
    // a key with no binding fires nothing
    key_qel_kozep = KEY_NONE;
    // The event's key equals the unbound value and still must not fire. The red card is a fair
    // sign, since the ammunition cheat fired above gives no keys.
    Key(KEY_NONE, 0);
    EXPECT_EQ(p->cards[CARD_RED], 0);
}

TEST_F(CheatInput, ACheatThatFiresIsNotFedToTheFormsBelowIt)
{
    // the key that completes the first no-clip form is not fed to the second,
    // which keeps its place: "kobem" + "y" finishes it later
    Type("kobem");
    Type("koravultex");
    EXPECT_TRUE(p->cheats & CF_NOCLIP);
    EXPECT_EQ(cheatSequences[CHEAT_NOCLIP_SECOND].matched, 0u) << "the o of the first form reset it";
    // chainsaw's last key is not seen by the kill-all forms
    Type("vasq");
    Type("kovyltamir");
    EXPECT_EQ(cheatSequences[CHEAT_KILL_ALL_FIRST].matched, 0u);
}

TEST_F(CheatInput, LevelWarpByGame)
{
    // With MODE_COMMERCIAL the two digits are one map number, 1 to 40, and the episode is 0. With
    // MODE_REGISTERED and MODE_RETAIL the first digit is the episode and the second the map. The
    // first VERSION_GLOAM case lowers both parts: 49 becomes episode 1, map 5.
    struct Case { GameMode mode; GameVersion version; const char *digits; int32_t episode, map; } cases[] = {
        {MODE_COMMERCIAL, VERSION_1_9, "01", 0, 1},
        {MODE_COMMERCIAL, VERSION_1_9, "40", 0, 40},
        {MODE_COMMERCIAL, VERSION_1_9, "41", -1, -1},
        {MODE_COMMERCIAL, VERSION_1_9, "00", -1, -1},
        {MODE_REGISTERED, VERSION_GLOAM, "49", 1, 5},   // lowered to the last map
        {MODE_REGISTERED, VERSION_GLOAM, "09", -1, -1},
        {MODE_REGISTERED, VERSION_GLOAM, "10", -1, -1},
        {MODE_REGISTERED, VERSION_1_9, "41", -1, -1},   // the fourth episode needs the later executable
        {MODE_RETAIL, VERSION_ULTIMATE, "41", 4, 1},
        {MODE_REGISTERED, VERSION_1_9, "39", 3, 9},
        {MODE_REGISTERED, VERSION_1_9, "30", -1, -1},
    };
    for (auto &c : cases) {
        gameMode = c.mode;
        gameVersion = c.version;
        gameFlow.gameAction = GA_NONE;
        // No accepted warp gives -1, so finding it afterwards shows that a refused one left both
        // fields alone.
        gameFlow.pendingEpisode = gameFlow.pendingMap = -1;
        p->message = nullptr;
        Type((std::string("kogaxu") + c.digits).c_str());
        EXPECT_EQ(gameFlow.pendingEpisode, c.episode) << c.digits;
        EXPECT_EQ(gameFlow.pendingMap, c.map) << c.digits;
        EXPECT_EQ(Message(), c.map == -1 ? "" : "Changing Level...") << c.digits;
    }
}

TEST_F(CheatInput, MusicSelectionRefusals)
{
    // With MODE_COMMERCIAL the digits are the track number, and 35 is accepted where 36 is not.
    // With MODE_REGISTERED they are episode and map: 46 gives 9 * 4 + 6 - 9 = 33 and is refused.
    struct Case { GameMode mode; GameVersion version; const char *digits; bool refused; } cases[] = {
        {MODE_COMMERCIAL, VERSION_1_9, "35", false},
        {MODE_COMMERCIAL, VERSION_1_9, "36", true},
        {MODE_REGISTERED, VERSION_1_9, "41", false},     // 9 x 4 + 1 - 9 = 28
        {MODE_REGISTERED, VERSION_1_9, "46", true},      // 33
    };
    for (auto &c : cases) {
        gameMode = c.mode;
        gameVersion = c.version;
        Type((std::string("kobaj") + c.digits).c_str());
        EXPECT_EQ(Message(), c.refused ? "IMPOSSIBLE SELECTION" : "Music Change") << c.digits;
    }
    // the older executable asks for the track anyway, and the sound front end refuses it
    gameMode = MODE_COMMERCIAL;
    gameVersion = VERSION_1_666;
    // Track 36 arrives as music number 68, which is 32 higher. The refusal ends the process, so
    // the typing happens in a child and the parent checks its exit code and text.
    EXPECT_EXIT(Type("kobaj36"), testing::ExitedWithCode(255), "Bad music number 68");
}

TEST_F(CheatInput, GodModeWhileDeadRevivesAtTheBody)
{
    LF_PlaceOnFloor(mo, 64 * U, -32 * U);
    // Lying just below 135 degrees tells rounding from cutting off: cut down to a multiple of 45,
    // the angle would be 90.
    mo->angle = ANG_90 + (ANG_90 / 2) - 1000;   // just under 135 degrees: the nearest eighth
    p->playerState = PST_DEAD;
    p->health = mo->health = 0;
    Type("kowun");
    // The revival puts the player into a new map object. From here on the checks go through
    // p->mapObject, as mo is the old body.
    ASSERT_NE(p->mapObject, mo);
    EXPECT_EQ(p->playerState, PST_LIVE);
    EXPECT_EQ(p->mapObject->x, 64 * U);
    EXPECT_EQ(p->mapObject->y, -32 * U);
    EXPECT_EQ(p->mapObject->angle, ANG_90 + ANG_90 / 2);
    EXPECT_TRUE(p->cheats & CF_GODMODE);
    EXPECT_EQ(p->health, 100);
    EXPECT_EQ(p->mapObject->health, 100);
    int fogs = 0;
    // Walks the circular thinker list until it is back at the sentinel. The routine is compared
    // first, because a thinker with another routine need not be a map object, and the && keeps
    // such a one from being read as if it were.
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next)
        fogs += t->routine == P_MapObjectThinker && P_ObjectOfThinker(t)->type == MT_TELEPORT_FOG;
    EXPECT_EQ(fogs, 1);
}

TEST_F(CheatInput, KillAllCountsTheMonstersItKills)
{
    MapObject *zombie = P_SpawnMapObject(128 * U, 0, ONFLOORZ, MT_ZOMBIEMAN);
    MapObject *soul = P_SpawnMapObject(-128 * U, 0, ONFLOORZ, MT_LOST_SOUL);
    MapObject *barrel = P_SpawnMapObject(0, 128 * U, ONFLOORZ, MT_BARREL);
    const int32_t barrelHealth = barrel->health;
    Type("grutzy");
    EXPECT_EQ(Message(), "Monsters killed: 2");
    // No world tic has run since the cheat, so both objects can still be read through the pointers
    // from their spawning.
    EXPECT_LE(zombie->health, 0);
    EXPECT_LE(soul->health, 0);
    EXPECT_EQ(barrel->health, barrelHealth);
    EXPECT_EQ(p->health, 100) << "the player is no monster";
}

}  // namespace
