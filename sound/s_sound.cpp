// The sound front end.
#include "s_sound.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "d_mode.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_oplmusic.h"
#include "i_sound.h"
#include "i_system.h"
#include "info.h"
#include "m_fixed.h"
#include "m_misc.h"
#include "m_random.h"
#include "d_player.h"
#include "p_mobj.h"
#include "r_defs.h"
#include "r_main.h"
#include "tables.h"
#include "w_wad.h"
#include "z_zone.h"

// Settings bound to the configuration file.
int sfx_volume = 8;
int music_volume = 8;
int snd_channels = 8;
int qel_monosfx = 0;

// An ordinary effect: no link, so pitch and volumeAdjust stay at -1 and are not read, and its lump
// is still to be looked up.
#define SFX(name, priority) {name, priority, nullptr, -1, -1, 0, -1}

// Rows 103 and 104 are named from the IWAD (S_ResolveIwadEffectNames).

SoundEffectInfo S_effects[NUM_SOUND_EFFECTS] = {
    {"none", 0, nullptr, -1, -1, 0, -1},
    SFX("pistol", 64), SFX("shotgn", 64), SFX("sgcock", 64), SFX("dshtgn", 64), SFX("dbopn", 64),
    SFX("dbcls", 64), SFX("dbload", 64), SFX("plasma", 64), SFX("bfg", 64), SFX("sawup", 64),
    SFX("sawidl", 118), SFX("sawful", 64), SFX("sawhit", 64), SFX("rlaunc", 64), SFX("rxplod", 70),
    SFX("firsht", 70), SFX("firxpl", 70), SFX("pstart", 100), SFX("pstop", 100), SFX("doropn", 100),
    SFX("dorcls", 100), SFX("stnmov", 119), SFX("swtchn", 78), SFX("swtchx", 78), SFX("plpain", 96),
    SFX("dmpain", 96), SFX("popain", 96), SFX("vipain", 96), SFX("mnpain", 96), SFX("pepain", 96),
    SFX("slop", 78), SFX("itemup", 78), SFX("wpnup", 78), SFX("oof", 96), SFX("telept", 32),
    SFX("posit1", 98), SFX("posit2", 98), SFX("posit3", 98), SFX("bgsit1", 98), SFX("bgsit2", 98),
    SFX("sgtsit", 98), SFX("cacsit", 98), SFX("brssit", 94), SFX("cybsit", 92), SFX("spisit", 90),
    SFX("bspsit", 90), SFX("kntsit", 90), SFX("vilsit", 90), SFX("mansit", 90), SFX("pesit", 90),
    SFX("sklatk", 70), SFX("sgtatk", 70), SFX("skepch", 70), SFX("vilatk", 70), SFX("claw", 70),
    SFX("skeswg", 70), SFX("pldeth", 32), SFX("pdiehi", 32), SFX("podth1", 70), SFX("podth2", 70),
    SFX("podth3", 70), SFX("bgdth1", 70), SFX("bgdth2", 70), SFX("sgtdth", 70), SFX("cacdth", 70),
    SFX("skldth", 70), SFX("brsdth", 32), SFX("cybdth", 32), SFX("spidth", 32), SFX("bspdth", 32),
    SFX("vildth", 32), SFX("kntdth", 32), SFX("pedth", 32), SFX("skedth", 32), SFX("posact", 120),
    SFX("bgact", 120), SFX("dmact", 120), SFX("bspact", 100), SFX("bspwlk", 100), SFX("vilact", 100),
    SFX("noway", 78), SFX("barexp", 60), SFX("punch", 64), SFX("hoof", 70), SFX("metal", 70),
    {"chgun", 64, &S_effects[1], 150, 0, 0, -1},
    SFX("tink", 60), SFX("bdopn", 100), SFX("bdcls", 100), SFX("itmbk", 100), SFX("flame", 32),
    SFX("flamst", 32), SFX("getpow", 60), SFX("bospit", 70), SFX("boscub", 70), SFX("bossit", 70),
    SFX("bospn", 70), SFX("bosdth", 70), SFX("manatk", 70), SFX("mandth", 70), SFX("sssit", 70),
    SFX("ssdth", 70), SFX("", 70), SFX("", 70), SFX("skeact", 70), SFX("skesit", 70),
    SFX("skeatk", 70), SFX("radio", 60), SFX("secret", 60),
};

#undef SFX

// Lump number 0 marks a track whose name S_SwitchMusic has not looked up yet.
#define MUS(name) {name, 0, nullptr, nullptr}

// A row's position is its music number, which the MUSIC_ constants and the sums in
// S_LevelSoundReset rely on. Row 0 has no name and is refused by S_SwitchMusic.
MusicTrack S_music[NUM_MUSIC_TRACKS] = {
    {nullptr, 0, nullptr, nullptr},
    MUS("e1m1"), MUS("e1m2"), MUS("e1m3"), MUS("e1m4"), MUS("e1m5"), MUS("e1m6"), MUS("e1m7"), MUS("e1m8"), MUS("e1m9"),
    MUS("e2m1"), MUS("e2m2"), MUS("e2m3"), MUS("e2m4"), MUS("e2m5"), MUS("e2m6"), MUS("e2m7"), MUS("e2m8"), MUS("e2m9"),
    MUS("e3m1"), MUS("e3m2"), MUS("e3m3"), MUS("e3m4"), MUS("e3m5"), MUS("e3m6"), MUS("e3m7"), MUS("e3m8"), MUS("e3m9"),
    MUS("inter"), MUS("intro"), MUS("bunny"), MUS("victor"), MUS("introa"),
    MUS("runnin"), MUS("stalks"), MUS("countd"), MUS("betwee"), MUS("vorn"), MUS("the_da"), MUS("shade"), MUS("ddtblu"),
    MUS("in_cit"), MUS("dead"), MUS("stlks2"), MUS("theda2"), MUS("vorn2"), MUS("ddtbl2"), MUS("runni2"), MUS("dead2"),
    MUS("stlks3"), MUS("roamer"), MUS("shade2"), MUS("messag"), MUS("count2"), MUS("ddtbl3"), MUS("ampie"), MUS("theda3"),
    MUS("adrift"), MUS("messg2"), MUS("roamr2"), MUS("tense"), MUS("shade3"), MUS("openin"), MUS("evil"), MUS("ultima"),
    MUS("read_m"), MUS("dm2ttl"), MUS("dm2int"),
};

#undef MUS

SoundChannel *S_channels;
int32_t       currentMusicNumber;

// The volume in force, set by S_Init and S_ApplySfxVolume; the setting sfx_volume is not read when
// sounds are played.
static int32_t     effectVolume;
static Fixed       stereoSwing;
// Non-null only while a song is loaded; a track that was asked for but could not be played is not
// recorded here.
static MusicTrack *currentTrack;
static bool        musicPaused;

static constexpr Fixed CLIPPING_DIST = 1200 * FX_UNIT;
static constexpr Fixed CLOSE_DIST    = 200 * FX_UNIT;
// The fading range in whole map units, 1200 - 200 = 1000, used as the divisor for volumes between
// the two distances.
static constexpr int32_t ATTENUATOR  = (CLIPPING_DIST - CLOSE_DIST) >> FX_FRACBITS;
static constexpr Fixed NORMAL_SWING  = 96 * FX_UNIT;
static constexpr int32_t NORMAL_PITCH = 127;
static constexpr int32_t CENTRE_SEP   = 128;

// Episode-4 levels borrow tracks of the first three episodes.
static const MusicId episode4Music[9] = {22, 20, 21, 5, 16, 13, 15, 14, 9};

// Map objects and sound origins both keep x and y after the thinker header.
static const SoundOrigin *PositionOf(const void *origin)
{
    return static_cast<const SoundOrigin *>(origin);
}

static int32_t ActiveChannels()
{
    // the file's value is not range-checked; stay within the table
    return snd_channels < 1 ? 1 : snd_channels > MAX_SOUND_CHANNELS ? MAX_SOUND_CHANNELS : snd_channels;
}

static bool SoundsSuppressed()
{
    // Checked only where effects and music are started; what already plays is left alone.
    return gameFlow.demoWarpMap != 0 || gameFlow.noDrawing != 0;
}

void S_UpdateStereoSwing()
{
    // A swing of 0 makes S_SpatialParams return the centre for every direction. Positioned sounds
    // already playing follow at the next S_UpdateChannels.
    stereoSwing = qel_monosfx ? 0 : NORMAL_SWING;
}

// The hanging figure's pain and death sounds are named after its sprite,
// which the IWAD decides.
static constexpr SoundEffectId HANGING_FIGURE_SOUNDS[2] = {103, 104};
static const char *const HANGING_FIGURE_SUFFIXES[2] = {"pn", "dt"};

void S_ResolveIwadEffectNames()
{
    const char *sprite = SpriteNameTable[SPR_HANGING_FIGURE];
    for (int i = 0; i < 2; ++i) {
        char *name = S_effects[HANGING_FIGURE_SOUNDS[i]].name;
        // Cleared first, so that without a sprite name the effect ends up nameless even if an
        // earlier call had named it.
        name[0] = '\0';
        if (sprite[0] == '\0')
            continue;
        // The name is written into the table row itself, so it must fit its 9 bytes with the
        // terminator: a sprite "ABCD" gives "abcdpn" and "abcddt".
        M_FormatBounded(name, sizeof(S_effects[0].name), "%s%s", sprite, HANGING_FIGURE_SUFFIXES[i]);
        for (char *c = name; *c; ++c)
            *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    }
}

// The parameters hide the global settings of the same names; the caller's values are the ones
// checked and used here.
void S_Init(int32_t sfx_volume, int32_t music_volume)
{
    // Comes before I_PrecacheSounds, which is handed the table and would otherwise get it without
    // these two names.
    S_ResolveIwadEffectNames();

    int32_t driver = 2;
    if (gameVersion == VERSION_1_666)
        driver = (gameMission == MISSION_VORN || gameMission == MISSION_GLOAM) ? 0 : 1;
    I_OPL_SetDriverVersion(driver);

    I_PrecacheSounds(S_effects, NUM_SOUND_EFFECTS);

    if (sfx_volume >= 128)
        I_Error("Attempt to set sfx volume at %d", sfx_volume);
    effectVolume = sfx_volume;
    if (music_volume >= 128)
        I_Error("Attempt to set music volume at %d", music_volume);
    I_SetMusicVolume(music_volume);

    // The full table is allocated whatever snd_channels says, because ActiveChannels reads that
    // setting afresh on each call and may return anything up to the maximum.
    S_channels = static_cast<SoundChannel *>(Z_Malloc(MAX_SOUND_CHANNELS * sizeof(SoundChannel), ZONE_STATIC, nullptr));
    musicPaused = false;
    for (int32_t i = 0; i < MAX_SOUND_CHANNELS; ++i)
        S_channels[i] = SoundChannel{nullptr, nullptr, 0, 0};

    // With -1 in lumpNumber, S_PlaySound looks the lump up when the effect is first played. Row 0
    // is no real effect and is skipped.
    for (int32_t i = 1; i < NUM_SOUND_EFFECTS; ++i)
        S_effects[i].useCount = S_effects[i].lumpNumber = -1;

    if (snd_pitchshift == -1)
        snd_pitchshift = 0;

    I_AddExitFunction(S_ShutdownAtExit, 1);
    S_UpdateStereoSwing();
}

void S_ShutdownAtExit()
{
    I_CloseSoundModules();
}

// Works from distance and direction alone. A result that is not audible must be dropped by the
// caller; its volume is then not meant for playing.
SpatialResult S_SpatialParams(const MapObject *listener, int32_t x, int32_t y)
{
    SpatialResult r{false, 0, CENTRE_SEP};
    bool bossMap = gameFlow.map == 8 && gameMode != MODE_COMMERCIAL && gameFlow.episode <= 3;

    Fixed dx = abs(listener->x - x);
    Fixed dy = abs(listener->y - y);
    // Approximates the straight distance without a square root: the longer side plus half the
    // shorter. Offsets of 300 and 400 give 550, where the true distance is 500.
    Fixed dist = dx + dy - ((dx < dy ? dx : dy) >> 1);
    if (dist > CLIPPING_DIST && !bossMap)
        return r;

    // The direction to the sound relative to where the listener faces. The second branch goes the
    // long way round, so the unsigned result stays within one turn.
    BinaryAngle angle = R_AngleBetweenPoints(listener->x, listener->y, x, y);
    if (angle > listener->angle)
        angle = angle - listener->angle;
    else
        angle = angle + (0xFFFFFFFFu - listener->angle);
    angle >>= TAB_ANGLETOFINESHIFT;
    // A sound straight ahead stays at 128. One a quarter turn anticlockwise has a sine near 1 and
    // lands near 128 - 96 = 32, one on the other side near 224.
    r.separation = CENTRE_SEP - (FX_Multiply(stereoSwing, TAB_FineSine[angle]) >> FX_FRACBITS);

    if (dist < CLOSE_DIST) {
        r.volume = effectVolume;
    } else if (gameFlow.map == 8) {
        // On map 8 the volume fades towards 15 instead of 0. The distance is capped because boss
        // maps let sounds from beyond the clipping distance through; those get exactly 15.
        Fixed d = dist > CLIPPING_DIST ? CLIPPING_DIST : dist;
        r.volume = 15 + ((effectVolume - 15) * ((CLIPPING_DIST - d) >> FX_FRACBITS)) / ATTENUATOR;
    } else {
        // Linear fade: with effectVolume 64, a sound 700 units away gets 64 * 500 / 1000 = 32.
        // Close to the clipping distance the division yields 0, which counts as inaudible.
        r.volume = (effectVolume * ((CLIPPING_DIST - dist) >> FX_FRACBITS)) / ATTENUATOR;
    }
    r.audible = r.volume > 0;
    return r;
}

// Frees a channel and may be called on one that is free already. The use count is lowered before
// effect is cleared, since it is reached through that pointer.
static void StopChannel(int32_t cnum)
{
    SoundChannel *c = &S_channels[cnum];
    if (c->effect == nullptr)
        return;
    if (I_SfxPlaying(c->handle))
        I_StopSfx(c->handle);
    --c->effect->useCount;
    c->effect  = nullptr;
    c->origin  = nullptr;
}

// The first free channel, or one to reuse; -1 when the effect must be dropped.
static int32_t ChooseChannel(void *origin, const SoundEffectInfo *effect)
{
    int32_t n = ActiveChannels();
    int32_t cnum;
    for (cnum = 0; cnum < n; ++cnum) {
        if (S_channels[cnum].effect == nullptr)
            break;
        // An origin has one sound at a time, so its old channel is taken over. Sounds without an
        // origin are not matched here.
        if (origin && S_channels[cnum].origin == origin) {
            StopChannel(cnum);
            break;
        }
    }
    if (cnum == n) {
        // All channels are busy here, so effect is non-null in each. A larger number is less
        // important: a new effect of 64 may replace one of 64 or 120, but is dropped if all the
        // others hold 32.
        for (cnum = 0; cnum < n; ++cnum)
            if (S_channels[cnum].effect->priority >= effect->priority)
                break;
        if (cnum == n)
            return -1;
        StopChannel(cnum);
    }
    // Claims the channel at once; the caller still has to fill in pitch and handle.
    S_channels[cnum].effect = const_cast<SoundEffectInfo *>(effect);
    S_channels[cnum].origin = origin;
    return cnum;
}

// The volume of a linked effect; false when it comes to nothing.
static bool LinkedVolume(const SoundEffectInfo *effect, int32_t *volume)
{
    if (effect->link == nullptr)
        return true;
    *volume += effect->volumeAdjust;
    // With effectVolume 8, an adjustment of -10 gives -2 and the effect is dropped, while +5 gives
    // 13 and is cut back to 8. At volume 0 with no adjustment a linked effect is dropped too.
    if (*volume < 1)
        return false;
    if (*volume > effectVolume)
        *volume = effectVolume;
    return true;
}

// Settles volume, pitch and separation first and touches the channels last, so a sound that turns
// out inaudible does not cut off the one its origin is playing.
void S_PlaySound(void *origin, SoundEffectId id)
{
    if (SoundsSuppressed())
        return;
    // a patched or damaged table may name an effect that does not exist
    if (id < 1 || id >= NUM_SOUND_EFFECTS) {
        fprintf(stderr, "S_PlaySound: Bad sfx #: %d\n", id);
        return;
    }

    SoundEffectInfo *effect = &S_effects[id];
    int32_t volume = effectVolume;
    int32_t pitch  = NORMAL_PITCH;
    if (effect->link) {
        if (!LinkedVolume(effect, &volume))
            return;
        pitch = effect->pitch;
    }

    int32_t    separation = CENTRE_SEP;
    // Before S_Init there is no listener, so the position is not evaluated.
    MapObject *listener   = S_channels ? players[gameFlow.displayPlayer].mapObject : nullptr;
    if (origin && listener && origin != listener) {
        const SoundOrigin *at = PositionOf(origin);
        SpatialResult r = S_SpatialParams(listener, at->x, at->y);
        // Two equal points have no meaningful direction between them, so a sound on the listener's
        // own spot is centred.
        if (at->x == listener->x && at->y == listener->y)
            r.separation = CENTRE_SEP;
        if (!r.audible)
            return;
        volume = r.volume;
        separation = r.separation;
    }

    if (id >= 10 && id <= 13)
        pitch += 8 - (RNG_OtherRandom() & 15);
    else if (id != 32 && id != 87)
        pitch += 16 - (RNG_OtherRandom() & 31);

    // Nothing can be played until S_Init has made the table; the random number for the pitch has
    // been drawn by then.
    if (S_channels == nullptr)
        return;
    // Also matches nullptr: a new sound without position stops the first channel holding another
    // such sound.
    S_StopOriginSound(origin);

    int32_t cnum = ChooseChannel(origin, effect);
    if (cnum < 0)
        return;

    // Turns the -1 of a never played effect into 1; StopChannel takes one off again when the
    // channel is freed.
    effect->useCount = effect->useCount < 0 ? 1 : effect->useCount + 1;
    if (effect->lumpNumber < 0)
        effect->lumpNumber = I_SfxLumpNumber(effect);

    // The random shift and a linked effect's own pitch could leave the range 0 to 255. An ordinary
    // effect stays within 112 to 143.
    pitch = pitch < 0 ? 0 : pitch > 255 ? 255 : pitch;
    S_channels[cnum].pitch  = pitch;
    S_channels[cnum].handle = I_PlaySfx(effect, cnum, volume, separation, pitch);
}

void S_StopOriginSound(void *origin)
{
    if (S_channels == nullptr)
        return;
    int32_t n = ActiveChannels();
    for (int32_t i = 0; i < n; ++i)
        if (S_channels[i].effect && S_channels[i].origin == origin) {
            StopChannel(i);
            break;
        }
}

// Frees channels whose sound has ended and re-aims the rest at the listener. An effect that ended
// keeps its channel occupied until this runs or the channel is reused.
void S_UpdateChannels(MapObject *listener)
{
    I_UpdateSound();
    if (S_channels == nullptr)
        return;
    int32_t n = ActiveChannels();
    for (int32_t i = 0; i < n; ++i) {
        SoundChannel *c = &S_channels[i];
        if (c->effect == nullptr)
            continue;
        if (!I_SfxPlaying(c->handle)) {
            StopChannel(i);
            continue;
        }
        int32_t volume = effectVolume;
        if (!LinkedVolume(c->effect, &volume)) {
            StopChannel(i);
            continue;
        }
        if (c->origin && listener && c->origin != listener) {
            // The origin is read again on each update, so it must stay valid memory until its
            // sound ends or S_StopOriginSound is called for it.
            const SoundOrigin *at = PositionOf(c->origin);
            SpatialResult r = S_SpatialParams(listener, at->x, at->y);
            if (r.audible)
                I_SetChannelParams(c->handle, r.volume, r.separation);
            else
                StopChannel(i);
        }
    }
}

void S_ApplySfxVolume(int32_t volume)
{
    if (volume < 0 || volume >= 128)
        I_Error("Attempt to set sfx volume at %d", volume);
    // Only stored: positioned sounds that are playing take it up at the next S_UpdateChannels, new
    // ones when they start.
    effectVolume = volume;
}

void S_ApplyMusicVolume(int32_t volume)
{
    if (volume < 0 || volume >= 128)
        I_Error("Attempt to set music volume at %d", volume);
    I_SetMusicVolume(volume);
}

void S_PauseMusicPlayback()
{
    // The flag keeps pause and resume calls to the music module paired, however often either
    // function is called.
    if (currentTrack && !musicPaused) {
        I_PauseMusic();
        musicPaused = true;
    }
}

void S_ResumeMusicPlayback()
{
    if (currentTrack && musicPaused) {
        I_ResumeMusic();
        musicPaused = false;
    }
}

void S_HaltMusic()
{
    if (currentTrack == nullptr)
        return;
    if (musicPaused)
        I_ResumeMusic();
    // Order matters: the song is stopped before it is freed, and the lump it was loaded from is
    // released last.
    I_HaltSong();
    I_FreeSong(currentTrack->handle);
    W_ReleaseLumpNum(currentTrack->lumpNumber);
    currentTrack->data   = nullptr;
    currentTrack->handle = nullptr;
    currentTrack = nullptr;
}

void S_SwitchMusic(MusicId id, int32_t looping)
{
    if (SoundsSuppressed())
        return;
    // Swapped before the comparison with currentTrack, so that asking for the intro again finds
    // the variant already playing and does not restart it.
    if (id == MUSIC_INTRO && (snd_musicdevice == 2 || snd_musicdevice == 3))
        id = MUSIC_INTROA;
    if (id < 1 || id >= NUM_MUSIC_TRACKS)
        I_Error("Bad music number %d", id);

    MusicTrack *track = &S_music[id];
    // The same track plays on without a restart, and looping is then ignored.
    if (track == currentTrack)
        return;
    // Recorded even if nothing can be played below, so that a later restart knows which track was
    // wanted.
    currentMusicNumber = id;
    S_HaltMusic();
    // nothing could play it: a game data without music lumps still runs
    if (I_ChosenMusicModule() == nullptr)
        return;

    // Looked up once per track. A failed lookup leaves a negative number, so later requests stay
    // silent without repeating the message.
    if (track->lumpNumber == 0) {
        // Room for the 8 characters of a lump name and the terminator: "runnin" becomes
        // "d_runnin", exactly 8.
        char name[9];
        M_FormatBounded(name, sizeof(name), "d_%s", DEH_LookupString(track->name));
        track->lumpNumber = W_LookupLump(name);
        // a cheat or a patch may ask for a song the data lacks: play on in silence
        if (track->lumpNumber < 0)
            fprintf(stderr, "S_SwitchMusic: %s not found, no music plays\n", M_EscapedText(name).c_str());
    }
    if (track->lumpNumber < 0)
        return;
    // The lump stays cached while the song is current, and S_HaltMusic releases it.
    track->data   = W_CacheLumpNum(track->lumpNumber, ZONE_STATIC);
    track->handle = I_LoadSong(track->data, W_LumpLength(track->lumpNumber));
    I_StartSong(track->handle, looping);
    currentTrack = track;
}

void S_PlayMusicOnce(MusicId id)
{
    S_SwitchMusic(id, 0);
}

void S_LevelSoundReset()
{
    if (S_channels) {
        int32_t n = ActiveChannels();
        for (int32_t i = 0; i < n; ++i)
            if (S_channels[i].effect)
                StopChannel(i);
    }
    musicPaused = false;

    // Commercial map 1 gives 33, "runnin". Episode 2 map 3 gives 9 + 3 = 12, "e2m3". From episode
    // 4 on the borrowed list is used, and the remainder keeps the index within its nine entries.
    MusicId id;
    if (gameMode == MODE_COMMERCIAL)
        id = gameFlow.map + 32;
    else if (gameFlow.episode >= 4)
        id = episode4Music[(gameFlow.map - 1) % 9];
    else
        id = (gameFlow.episode - 1) * 9 + gameFlow.map;
    S_SwitchMusic(id, 1);
}

// Forgets the channels without stopping anything in the sound module. Lump numbers are dropped as
// well, so each effect is looked up again when next played.
void S_ResetChannels()
{
    if (S_channels)
        for (int32_t i = 0; i < MAX_SOUND_CHANNELS; ++i)
            S_channels[i].effect = nullptr;
    for (int32_t i = 1; i < NUM_SOUND_EFFECTS; ++i)
        S_effects[i].useCount = S_effects[i].lumpNumber = -1;
}

bool S_MusicPlaying()
{
    return I_MusicPlaying() != 0;
}
