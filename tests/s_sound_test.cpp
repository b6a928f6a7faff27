/*
 * Drives the sound front end, from channel choice and stereo placement to music selection, mostly
 * against fake modules that record the calls reaching them. The fixture builds a WAD of music
 * lumps, installs the fakes, starts the sound system and clears the records, so a test sees just
 * the calls it causes. A test then plays or updates something and compares the recorded calls, or
 * reads the channel, effect and music tables directly. Those tables, the game mode and the sound
 * settings are globals that outlive a test, so they are set up afresh or put back. One test swaps
 * the fakes for the SDL and PC-speaker modules, on a dummy audio driver.
 */
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d_mode.h"
#include "d_player.h"
#include "deh_str.h"
#include "fake_sound.h"
#include "g_game.h"
#include "game_facts.h"
#include "i_pcsound.h"
#include "i_sdlsound.h"
#include "i_sound.h"
#include "info.h"
#include "iwad_sound.h"
#include "level_fixture.h"
#include "p_mobj.h"
#include "r_defs.h"
#include "s_sound.h"
#include "temp_dir.h"
#include "w_wad.h"
#include "wad_writer.h"

namespace {

constexpr Fixed UNIT = 1 << 16;

class FrontEndTest : public ::testing::Test {
protected:
    // Zeroed, the listener stands at 0,0 and faces east, which the placement tables below take for
    // granted.
    MapObject   listener{};
    // A channel belongs to the address of its origin, not to its coordinates, so these objects
    // have to stay in place while their sounds play.
    SoundOrigin origins[12]{};
    std::string dir;

    void SetUp() override
    {
        TMP_ProcessTempDir("ssoundtest");   // where the Timidity configuration goes
        LF_ResetGame(8 << 20);
        LF_ResetGameFlow();
        dir = TMP_MakeDir("ssoundtest");
        WadWriter wad;
        // Track i gets a lump of 10 + i bytes. The fake music module reports the length it is
        // given, so "register 15" in a test means track 5.
        for (int i = 1; i < NUM_MUSIC_TRACKS; ++i)
            WADW_AddLump(wad, std::string("D_") + S_music[i].name, Bytes(10 + i, 0));
        ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/music.wad"));
        // The table outlives each test, so lump numbers and pointers from an earlier test's WAD
        // have to go before this one is used.
        for (MusicTrack &t : S_music)
            t.lumpNumber = 0, t.data = nullptr, t.handle = nullptr;

        // S_PlaySound is given no listener; it hears through the displayed player's map object, so
        // both have to be set before a positioned sound is played.
        players[0].mapObject = &listener;
        gameFlow.displayPlayer = 0;
        gameFlow.episode = 1;
        gameFlow.map = 1;
        snd_channels = 8;
        qel_monosfx = 0;
        snd_sfxdevice = 3;
        snd_musicdevice = 8;
        // The fakes have to be in place before the sound system starts and picks its modules.
        // Music devices 3 and 8 both lead to a fake, which lets a test change device without
        // starting again.
        FAKE_InstallSoundModules({3}, {}, {3, 8}, {});
        I_StartSoundSystem(1);
        // The effect volume of 120 is the full volume that the expected values below are reckoned
        // from.
        S_Init(120, 100);
        S_HaltMusic();
        // Starting up and halting the music may leave calls behind; cleared here, they cannot be
        // mistaken for those of the test.
        fakeSound[0].calls.clear();
        fakeMusic[0].calls.clear();
    }
    void TearDown() override
    {
        // The music is halted while the fake module is still there to take the call, and the WAD
        // is let go before its directory is deleted.
        S_HaltMusic();
        I_ForgetTimidityConfig();
        FAKE_RemoveSoundModules();
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    // "play <effect> <channel>" and "stop <channel>" of the fake module.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> out;
        for (const FakeSoundCall &c : fakeSound[0].calls) {
            if (c.what == "play")
                out.push_back("play " + std::string(c.effect->name) + " " + std::to_string(c.channel));
            else if (c.what == "stop")
                out.push_back("stop " + std::to_string(c.channel));
        }
        // Emptying the record makes each comparison cover only what happened since the last one.
        // Other calls, such as "params", are dropped unseen.
        fakeSound[0].calls.clear();
        return out;
    }
    // The same index gives the same address again, so a second sound from At(0, ...) counts as the
    // same source even if it has moved.
    SoundOrigin *At(int i, int x, int y)
    {
        origins[i].x = x * UNIT;
        origins[i].y = y * UNIT;
        return &origins[i];
    }
};

TEST_F(FrontEndTest, ChannelChoiceByOriginAndPriority)
{
    using V = std::vector<std::string>;
    S_PlaySound(At(0, 0, 0), 1);
    S_PlaySound(At(0, 0, 0), 2);   // the same origin: the first sound stops
    EXPECT_EQ(Calls(), (V{"play pistol 0", "stop 0", "play shotgn 0"}));

    S_PlaySound(nullptr, 23);
    S_PlaySound(nullptr, 24);   // two sounds without origin never play at once
    EXPECT_EQ(Calls(), (V{"play swtchn 1", "stop 1", "play swtchx 1"}));

    // Channels 0 and 1 are still held, so six more origins fill the table of eight and the next
    // sound has to evict or give up.
    for (int i = 2; i < 8; ++i)
        S_PlaySound(At(i, 0, 0), 1);
    Calls();
    // A lower number is more important: 100 finds nothing it may replace, so the new sound is
    // dropped and no channel is touched.
    S_PlaySound(At(8, 0, 0), 18);   // pstart, 100: every busy one is more important
    EXPECT_EQ(Calls(), V{});
    S_PlaySound(At(8, 0, 0), 35);   // telept, 32: evicts the first channel
    EXPECT_EQ(Calls(), (V{"stop 0", "play telept 0"}));
    // Channel 0 now holds telept at 32, which outranks 64, so the search passes it and takes
    // channel 1.
    S_PlaySound(At(9, 0, 0), 2);    // shotgn, 64: an equal priority evicts
    EXPECT_EQ(Calls(), (V{"stop 1", "play shotgn 1"}));
}

TEST_F(FrontEndTest, ActiveChannelCountStaysWithinTheTable)
{
    struct Case { int32_t setting; int used; } cases[] = {{3, 3}, {20, 8}, {0, 1}, {-4, 1}};
    for (auto &c : cases) {
        S_ResetChannels();
        for (int i = 0; i < 8; ++i)
            fakeSound[0].playing[i] = false;
        snd_channels = c.setting;
        // Ten sounds from ten origins are more than the table holds, so the highest channel used
        // shows the real limit. With a setting of 3, sounds 0 to 2 take channels 0 to 2, the rest
        // evict channel 0, and 2 + 1 = 3. A setting of 20 is held to 8, and 0 or -4 is raised to
        // 1.
        for (int i = 0; i < 10; ++i)
            S_PlaySound(At(i, 0, 0), 35);   // equal priorities: each evicts the first
        int highest = -1;
        for (const FakeSoundCall &call : fakeSound[0].calls)
            if (call.what == "play" && call.channel > highest)
                highest = call.channel;
        EXPECT_EQ(highest + 1, c.used) << c.setting;
        fakeSound[0].calls.clear();
    }
}

TEST_F(FrontEndTest, StereoPlacementAndDistance)
{
    // Volume is full up to 200 units and falls in a straight line to nothing at 1200. At 500 units
    // it is 120 * (1200 - 500) / 1000 = 84. Separation runs from low on the left to high on the
    // right, around 128.
    struct Case { int x, y; int volume, separation; bool audible; } cases[] = {
        {0, 500, 84, 33, true},       // left of a listener facing east
        {0, -500, 84, 224, true},     // right
        {500, 0, 84, 129, true},      // ahead
        {-500, 0, 84, 128, true},     // behind
        {100, 0, 120, 129, true},     // close: full volume
        {199, 0, 120, 129, true},
        {700, 0, 60, 129, true},
        {300, 400, 78, 0, true},      // 300 + 400 - 150 = 550 units
        {1100, 0, 12, 129, true},
        {1200, 0, 0, 129, false},
        {1300, 0, 0, 128, false},
    };
    for (auto &c : cases) {
        SpatialResult r = S_SpatialParams(&listener, c.x * UNIT, c.y * UNIT);
        EXPECT_EQ(r.audible, c.audible) << c.x << "," << c.y;
        // For an inaudible sound only the flag is checked; the volume and separation in those rows
        // are not compared.
        if (r.audible) {
            EXPECT_EQ(r.volume, c.volume) << c.x << "," << c.y;
            // A separation of 0 in the table means it is not checked, as in the row for the
            // distance estimate.
            if (c.separation) {
                EXPECT_EQ(r.separation, c.separation) << c.x << "," << c.y;
            }
        }
    }

    // facing north, the sound to the north is ahead and the east one on the right
    listener.angle = ANG_90;
    EXPECT_EQ(S_SpatialParams(&listener, 0, 500 * UNIT).separation, 129);
    EXPECT_EQ(S_SpatialParams(&listener, 500 * UNIT, 0).separation, 224);
    listener.angle = 0;

    qel_monosfx = 1;
    // The swing is worked out from the setting, so it is refreshed after each change. In mono the
    // sound on the left moves from 33 to the centre, 128.
    S_UpdateStereoSwing();
    EXPECT_EQ(S_SpatialParams(&listener, 0, 500 * UNIT).separation, 128);
    qel_monosfx = 0;
    S_UpdateStereoSwing();
}

TEST_F(FrontEndTest, MapEightCurves)
{
    struct Case { GameMode mode; int episode, units; bool audible; int volume; } cases[] = {
        {MODE_RETAIL, 1, 1300, true, 15},        // the boss map never cuts off
        {MODE_RETAIL, 3, 700, true, 67},
        {MODE_RETAIL, 4, 1300, false, 0},        // episode 4 is no boss map
        {MODE_COMMERCIAL, 1, 1300, false, 0},
        {MODE_COMMERCIAL, 1, 700, true, 67},     // but the floor of 15 holds inside
    };
    // On map 8 the volume falls from 120 to a floor of 15 instead of to 0. At 700 units that gives
    // 15 + 105 * 500 / 1000 = 67, with the half dropped, against 60 on other maps.
    gameFlow.map = 8;
    for (auto &c : cases) {
        gameMode = c.mode;
        gameFlow.episode = c.episode;
        SpatialResult r = S_SpatialParams(&listener, c.units * UNIT, 0);
        EXPECT_EQ(r.audible, c.audible) << c.mode << " " << c.units;
        if (c.audible) {
            EXPECT_EQ(r.volume, c.volume) << c.mode << " " << c.units;
        }
    }
}

TEST_F(FrontEndTest, SoundAtTheListenerPlaysCentred)
{
    listener.x = 64 * UNIT;
    // The origin is a different object from the listener but has the same coordinates, and that is
    // enough for the exact centre, 128, where a sound straight ahead gets 129.
    S_PlaySound(At(0, 64, 0), 1);
    ASSERT_EQ(fakeSound[0].calls.size(), 1u);
    EXPECT_EQ(fakeSound[0].calls[0].separation, 128);
    EXPECT_EQ(fakeSound[0].calls[0].volume, 120);
}

TEST_F(FrontEndTest, LinkedEffectPitchAndVolume)
{
    S_PlaySound(nullptr, 86);   // chgun: the pistol's sound at pitch 150
    ASSERT_EQ(fakeSound[0].calls.size(), 1u);
    // The pitch is varied at random around 150, so only its range, 134 to 165, can be checked.
    EXPECT_GE(fakeSound[0].calls[0].pitch, 150 - 16);
    EXPECT_LE(fakeSound[0].calls[0].pitch, 150 + 15);
    EXPECT_EQ(fakeSound[0].calls[0].volume, 120);

    // 120 - 200 is below zero, so the sound is not started at all and the count of calls stays at
    // 1. The adjustment is put back because the table is shared by all tests.
    S_effects[86].volumeAdjust = -200;   // as a patch may set it
    S_PlaySound(nullptr, 86);
    EXPECT_EQ(fakeSound[0].calls.size(), 1u);
    S_effects[86].volumeAdjust = 0;

    S_PlaySound(nullptr, 32);   // itemup keeps its pitch
    EXPECT_EQ(fakeSound[0].calls.back().pitch, 127);
}

TEST_F(FrontEndTest, EffectNumbersOutsideTheTableAreIgnored)
{
    for (int id : {0, -3, 110, 5000}) {
        // A new capture for each number keeps the message for one from satisfying the check for
        // the next.
        testing::internal::CaptureStderr();
        S_PlaySound(nullptr, id);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Bad sfx #: " + std::to_string(id)), std::string::npos) << id;
    }
    EXPECT_TRUE(fakeSound[0].calls.empty());
}

TEST_F(FrontEndTest, UpdateMovesStopsAndFreesChannels)
{
    SoundOrigin *far = At(0, 100, 0);
    // The three sounds take channels 0, 1 and 2: one with a position, one without an origin and
    // one from the listener itself. Only the first depends on distance.
    S_PlaySound(far, 1);
    S_PlaySound(nullptr, 23);
    S_PlaySound(&listener, 24);
    fakeSound[0].calls.clear();

    far->x = 700 * UNIT;
    S_UpdateChannels(&listener);
    ASSERT_EQ(fakeSound[0].calls.size(), 1u);   // only the positioned sound moves
    EXPECT_EQ(fakeSound[0].calls[0].what, "params");
    EXPECT_EQ(fakeSound[0].calls[0].volume, 60);

    // 1300 units is past the 1200 limit, so the update stops the sound instead of turning it down
    // to 0.
    far->x = 1300 * UNIT;
    S_UpdateChannels(&listener);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"stop 0"}));

    // The module is the one that knows when a sound has ended. The update asks it, then frees the
    // channel and takes back the use of the effect.
    fakeSound[0].playing[1] = false;   // the origin-less sound ended
    S_UpdateChannels(&listener);
    EXPECT_EQ(S_channels[1].effect, nullptr);
    EXPECT_EQ(S_effects[23].useCount, 0);
}

TEST_F(FrontEndTest, NothingStartsWhileADemoFastForwardsOrDrawingIsOff)
{
    gameFlow.demoWarpMap = 5;
    S_PlaySound(nullptr, 1);
    S_SwitchMusic(3, 1);
    // The first flag is cleared before the second is set, so each has to silence effects and music
    // by itself.
    gameFlow.demoWarpMap = 0;
    gameFlow.noDrawing = 1;
    S_PlaySound(nullptr, 1);
    S_SwitchMusic(3, 1);
    EXPECT_TRUE(fakeSound[0].calls.empty());
    EXPECT_TRUE(fakeMusic[0].calls.empty());
}

TEST_F(FrontEndTest, MusicChoiceRegistersOnceAndReplaces)
{
    using V = std::vector<std::string>;
    S_SwitchMusic(5, 1);
    S_SwitchMusic(5, 1);   // the current track: nothing restarts
    // The number after "start" is the looping flag: 1 here, and 0 for S_PlayMusicOnce below.
    EXPECT_EQ(fakeMusic[0].calls, (V{"register 15", "start 1"}));
    EXPECT_EQ(currentMusicNumber, 5);

    // The second pause reaches no module, as the single "pause" in the record shows.
    S_PauseMusicPlayback();
    S_PauseMusicPlayback();
    S_PlayMusicOnce(6);   // a paused track resumes before it halts
    EXPECT_EQ(fakeMusic[0].calls, (V{"register 15", "start 1", "pause", "resume", "halt", "free", "register 16",
                                     "start 0"}));

    snd_musicdevice = 3;
    S_SwitchMusic(MUSIC_INTRO, 0);   // the OPL devices play the other title track
    EXPECT_EQ(currentMusicNumber, MUSIC_INTROA);
    snd_musicdevice = 8;
    S_SwitchMusic(MUSIC_INTRO, 0);
    EXPECT_EQ(currentMusicNumber, MUSIC_INTRO);
}

TEST_F(FrontEndTest, MusicWithoutALumpPlaysOnInSilence)
{
    using V = std::vector<std::string>;
    W_ResetForTest();
    WadWriter wad;
    // The new WAD has track 5 only, with the same 15 bytes as in the fixture, so it still
    // registers as 15. Every other track is now missing.
    WADW_AddLump(wad, std::string("D_") + S_music[5].name, Bytes(15, 0));
    ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/one.wad"));
    for (MusicTrack &t : S_music)
        t.lumpNumber = 0;
    S_SwitchMusic(5, 1);
    testing::internal::CaptureStderr();
    // Asking twice has to give one message, since the expected text holds the line only once.
    for (int round = 0; round < 2; ++round)
        S_SwitchMusic(6, 1);   // a cheat or a patch asks for a song the data lacks
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "S_SwitchMusic: d_" + std::string(S_music[6].name) + " not found, no music plays\n");
    EXPECT_FALSE(S_MusicPlaying());
    S_SwitchMusic(5, 1);   // a song the data has plays again
    // The halt and free come from the switch to the missing track, which ends track 5 before
    // silence sets in. Track 5 then has to be registered again.
    EXPECT_EQ(fakeMusic[0].calls, (V{"register 15", "start 1", "halt", "free", "register 15", "start 1"}));
}

TEST_F(FrontEndTest, LevelMusicByGameModeEpisodeAndMap)
{
    // The second game counts on from row 33: map 3 gives 33 + 2 = 35. Episodes 1 to 3 have nine
    // rows each: episode 2, map 3 gives 9 + 3 = 12. Episode 4 borrows tracks from the others, so
    // its rows follow no formula.
    struct Case { GameMode mode; int episode, map; MusicId track; } cases[] = {
        {MODE_COMMERCIAL, 1, 3, 35},
        {MODE_COMMERCIAL, 1, 32, 64},
        {MODE_RETAIL, 2, 3, 12},
        {MODE_RETAIL, 4, 1, 22},
        {MODE_RETAIL, 4, 9, 9},
        {MODE_SHAREWARE, 1, 9, 9},
    };
    for (auto &c : cases) {
        gameMode = c.mode;
        gameFlow.episode = c.episode;
        gameFlow.map = c.map;
        S_LevelSoundReset();
        EXPECT_EQ(currentMusicNumber, c.track) << c.episode << " " << c.map;
    }
}

// Rows 33 to 67 carry the names the second game's data gives its music lumps, and each level
// plays the track the data plays there.
TEST_F(FrontEndTest, SecondGameMusicHasTheNamesOfItsData)
{
    std::vector<FactMusic> facts;
    std::string error;
    ASSERT_TRUE(FACT_ReadMusicLumps(FACT_Path("music-lumps.tsv"), facts, &error)) << error;
    std::set<int> rows;
    gameMode = MODE_COMMERCIAL;
    for (const FactMusic &f : facts) {
        SCOPED_TRACE(f.plays);
        rows.insert(f.row);
        // The row comes from a data file, so its range is checked before it is used as an index
        // below.
        ASSERT_GT(f.row, 0);
        ASSERT_LT(f.row, NUM_MUSIC_TRACKS);
        EXPECT_STREQ(S_music[f.row].name, f.name.c_str());
        int map = 0;
        // Rows played somewhere other than on a MAPnn level do not match and have only their names
        // checked.
        if (std::sscanf(f.plays.c_str(), "MAP%d", &map) == 1) {
            gameFlow.map = map;
            S_LevelSoundReset();
            // Comparing lumps rather than rows accepts whichever row leads to the right music.
            EXPECT_EQ(S_music[currentMusicNumber].lumpNumber, W_LookupLump(("d_" + f.name).c_str()));
        }
    }
    std::set<int> expected;
    for (int r = 33; r <= 67; ++r)
        expected.insert(r);
    // Equal sets rule out both a missing row and one outside the range; a row listed twice counts
    // once.
    EXPECT_EQ(rows, expected);
}

// Effects 103 and 104, the hanging figure's pain and death, are named after its sprite, which
// the IWAD decides; patches find them by those names. Data without the sprite leaves them
// nameless and without lumps.
TEST_F(FrontEndTest, HangingFigureSoundsAreNamedAfterItsSprite)
{
    struct Case {
        const char *what;
        std::vector<std::string> lumps;
        const char *sprite, *pain, *death;
    } cases[] = {
        {"second game", {"S_START", "TROOA1", "S_END", "DSDANGPN", "DPDANGPN", "DSDANGDT", "DPDANGDT", "DSPISTOL"},
         "DANG", "dangpn", "dangdt"},
        {"first game", {"S_START", "TROOA1", "S_END", "DSPISTOL"}, "", "", ""},
    };
    const GameMode mode = gameMode;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        W_ResetForTest();
        WadWriter iwad;
        iwad.iwad = true;
        for (const std::string &n : c.lumps) {
            // The frames, DANGA0 to DANGM0, are added right after TROOA1 and so before S_END,
            // which keeps them inside the sprite section.
            WADW_AddText(iwad, n, "x");
            // the figure's frames, A to M, in the sprite section of the second game's data
            if (n == "TROOA1" && c.sprite[0] != '\0')
                for (char f = 'A'; f <= 'M'; f++)
                    WADW_AddText(iwad, std::string(c.sprite) + f + "0", "x");
        }
        gameMode = c.sprite[0] != '\0' ? MODE_COMMERCIAL : MODE_REGISTERED;
        ASSERT_TRUE(LF_WriteAndAddWad(iwad, dir + "/iwad.wad"));
        // The sprite name has to be settled first, because S_Init takes the names of the two
        // effects from it.
        P_ResolveIwadSpriteNames();
        S_Init(120, 100);
        EXPECT_STREQ(SpriteNameTable[SPR_HANGING_FIGURE], c.sprite);
        EXPECT_STREQ(S_effects[103].name, c.pain);
        EXPECT_STREQ(S_effects[104].name, c.death);
        for (const char *prefix : {"ds", "dp"})
            for (int id : {103, 104}) {
                std::string lump = prefix + std::string(S_effects[id].name);
                // An effect without a name must give -1, and not a search for a lump called just
                // "ds" or "dp".
                EXPECT_EQ(I_LookupSfxLump(&S_effects[id], prefix, true),
                          S_effects[id].name[0] ? W_GetNumForName(lump.c_str()) : -1) << lump;
            }
        if (c.pain[0]) {
            // A patch's string replacement is applied before the lump is looked up: dangpn becomes
            // pistol, so dspistol is found. The reset keeps it from reaching later tests.
            DEH_SetStringReplacement(c.pain, "pistol");
            EXPECT_EQ(I_LookupSfxLump(&S_effects[103], "ds", true), W_GetNumForName("dspistol"));
            DEH_ResetForTest();
        }
    }
    // The names live in global tables, so they are resolved again without the test's WAD, sprite
    // first and effects after it.
    gameMode = mode;
    W_ResetForTest();
    P_ResolveIwadSpriteNames();
    S_ResolveIwadEffectNames();
}

// An effect whose lump the data lacks plays nothing and says so once, and the game goes on:
// through the digital and the PC-speaker module alike.
TEST_F(FrontEndTest, EffectWithoutALumpIsSilentOnBothModules)
{
    W_ResetForTest();
    WadWriter iwad;
    iwad.iwad = true;
    WADW_AddLump(iwad, "DSPISTOL", ISND_MakeEffect("pistol"));
    WADW_AddLump(iwad, "DPPISTOL", ISND_MakePcSpeaker("pistol"));
    ASSERT_TRUE(LF_WriteAndAddWad(iwad, dir + "/iwad.wad"));
    P_ResolveIwadSpriteNames();   // no hanging figure: effects 103 and 104 have no names
    S_ResolveIwadEffectNames();
    // With the fakes gone, I_StartSoundSystem picks a real module by snd_sfxdevice: 3 for SDL, 1
    // for the PC speaker.
    FAKE_RemoveSoundModules();
    setenv("SDL_AUDIODRIVER", "dummy", 1);   // no sound card needed
    snd_musicdevice = 0;
    struct Case { int32_t device; const SoundModule *module; const char *warnings; } cases[] = {
        {3, &soundModuleSdl,
         "Sound 'bgdth2' has no lump and is not played\nSound 104 has no lump and is not played\n"},
        {1, &soundModulePcSpeaker,
         "PC speaker sound 'bgdth2' has no lump and is not played\n"
         "PC speaker sound 104 has no lump and is not played\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        snd_sfxdevice = c.device;
        I_StartSoundSystem(1);
        ASSERT_EQ(I_ChosenSoundModule(), c.module);
        S_ResetChannels();
        testing::internal::CaptureStderr();
        // The second round must add no message. Each module does warn for itself, though, so the
        // PC speaker names the same two effects again after SDL has. An effect without a name is
        // given by number.
        for (int round = 0; round < 2; ++round) {
            S_PlaySound(At(0, 0, 0), 63);   // bgdth2
            S_PlaySound(At(1, 0, 0), 104);
            S_UpdateChannels(&listener);
        }
        S_PlaySound(nullptr, 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings);
        // The pistol gets channel 0, which shows that the silent effects before it left no channel
        // occupied.
        EXPECT_EQ(S_channels[0].effect, &S_effects[1]);
        EXPECT_TRUE(I_SfxPlaying(S_channels[0].handle)) << "the pistol plays";
        // Channels are emptied while the module that plays them is still open; closing it then
        // lets the next case start another device.
        S_ResetChannels();
        I_CloseSoundModules();
    }
}

TEST_F(FrontEndTest, ResetChannelsForgetsLumpsAndUseCounts)
{
    S_PlaySound(nullptr, 1);
    EXPECT_EQ(S_effects[1].useCount, 1);
    EXPECT_EQ(S_effects[1].lumpNumber, 5);
    S_ResetChannels();
    // A reset leaves -1, not 0: 0 is the count of an effect that was played and has ended. The
    // first play after that goes straight to 1.
    EXPECT_EQ(S_effects[1].useCount, -1);
    EXPECT_EQ(S_effects[1].lumpNumber, -1);
    EXPECT_EQ(S_channels[0].effect, nullptr);
}

} // namespace
