// The sound front end: the effect and music tables, the playing channels, and
// the one place through which the game starts, moves and stops effects and
// chooses music.
#pragma once

#include <cstdint>

struct MapObject;

// Number of a sound effect, 1 to 109; 0 none.
using SoundEffectId = int32_t;
// Number of a music track, 1 to 67.
using MusicId = int32_t;

constexpr int32_t NUM_SOUND_EFFECTS = 110;
constexpr int32_t NUM_MUSIC_TRACKS  = 68;
constexpr int32_t MAX_SOUND_CHANNELS = 8;

struct SoundEffectInfo {
    char             name[9];        // the lump name without its "ds"/"dp" prefix
    int32_t          priority;       // larger is less important
    SoundEffectInfo *link;           // the effect this one is a variant of, or null
    int32_t          pitch;          // a linked effect's pitch; -1 otherwise
    int32_t          volumeAdjust;   // added to a linked effect's volume; -1 otherwise
    int32_t          useCount;       // -1 until first played
    int32_t          lumpNumber;     // -1 until resolved
};

struct MusicTrack {
    const char *name;         // the lump name without "d_"
    int32_t     lumpNumber;   // 0 until resolved
    void       *data;         // the cached lump while current
    void       *handle;       // the music module's song
};

struct SoundChannel {
    SoundEffectInfo *effect;   // null when free
    void            *origin;   // a map object, a sector's sound origin, or null
    int32_t          handle;   // the sound module's handle
    int32_t          pitch;
};

extern SoundEffectInfo S_effects[NUM_SOUND_EFFECTS];   // rewritten in part by patches
extern MusicTrack      S_music[NUM_MUSIC_TRACKS];
extern SoundChannel   *S_channels;                     // MAX_SOUND_CHANNELS records once S_Init ran
extern int32_t         currentMusicNumber;             // the track last chosen, for restarts

// Music numbers the game names.
constexpr MusicId MUSIC_INTER  = 28;
constexpr MusicId MUSIC_INTRO  = 29;
constexpr MusicId MUSIC_BUNNY  = 30;
constexpr MusicId MUSIC_VICTOR = 31;
constexpr MusicId MUSIC_INTROA = 32;
constexpr MusicId MUSIC_READ_M = 65;
constexpr MusicId MUSIC_TITLE2 = 66;
constexpr MusicId MUSIC_INTER2 = 67;

// Names effects 103 and 104, the hanging figure's pain and death sounds, as
// the game data does: its sprite name (settled by P_ResolveIwadSpriteNames)
// in lower case followed by "pn" and "dt"; no names, and so no sounds, when
// the IWAD has no such sprite. S_Init calls it first.
void S_ResolveIwadEffectNames();
void S_Init(int32_t sfx_volume, int32_t music_volume);   // 0..127 each
void S_ShutdownAtExit();                                  // exit function
void S_UpdateChannels(MapObject *listener);
// origin: a map object, a sector's sound origin, or nullptr for no position.
void S_PlaySound(void *origin, SoundEffectId effect);
void S_StopOriginSound(void *origin);
void S_LevelSoundReset();
void S_PauseMusicPlayback();
void S_ResumeMusicPlayback();
void S_ApplySfxVolume(int32_t volume);     // 0..127
void S_ApplyMusicVolume(int32_t volume);   // 0..127
void S_SwitchMusic(MusicId music, int32_t looping);
void S_PlayMusicOnce(MusicId music);
void S_HaltMusic();
void S_ResetChannels();        // before the effects device changes
void S_UpdateStereoSwing();    // after "qel_monosfx" changes
bool S_MusicPlaying();

// Whether a sound at x, y is heard by the listener, and how loud and where.
struct SpatialResult {
    bool    audible;
    int32_t volume;
    int32_t separation;
};
SpatialResult S_SpatialParams(const MapObject *listener, int32_t x, int32_t y);

// Settings bound to the configuration file; defaults before it is read.
extern int sfx_volume;    // 8
extern int music_volume;  // 8
extern int snd_channels;  // 8
extern int qel_monosfx;   // 0
