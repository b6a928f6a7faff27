#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include "i_sdlmusic.h"
#include "i_sound.h"
#include "iwad_sound.h"
#include "level_fixture.h"
#include "m_misc.h"
#include "temp_dir.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

// The temporary folder is read once per run, so every test shares one.
const std::string &TempDir()
{
    return TMP_ProcessTempDir("sdlmusictest");
}

// A short MUS tune: a note on channel 0, held for a second, then the end.
Bytes Tune()
{
    return ISND_WrapMus({0x10 | 0x80, 0x80 | 60, 100, 0x81, 0x0C, 0x00, 60, 0x60});
}

bool Exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

class SdlMusicTest : public ::testing::Test {
protected:
    std::string songPath;
    void SetUp() override
    {
        LF_ResetGame(4 << 20);
        setenv("SDL_AUDIODRIVER", "dummy", 1);   // no sound card needed
        songPath = TempDir() + "/vorn.mid";
        remove(songPath.c_str());
        snd_musiccmd = "";
        snd_samplerate = 44100;
    }
    void TearDown() override { musicModuleSdl.Shutdown(); }
};

TEST_F(SdlMusicTest, MidiDataIsWrittenAsItIsBelowTheSizeLimit)
{
    Bytes midi = {'M', 'T', 'h', 'd'};
    midi.resize(size_t(MUSIC_MAX_MIDI_LENGTH - 1), 0);
    EXPECT_TRUE(I_WriteSongFile(midi.data(), int32_t(midi.size()), songPath.c_str()));
    FILE *f = fopen(songPath.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fseek(f, 0, SEEK_END);
    EXPECT_EQ(ftell(f), long(midi.size()));
    fclose(f);

    // one byte more and it is taken for MUS, which it is not
    remove(songPath.c_str());
    midi.push_back(0);
    EXPECT_FALSE(I_WriteSongFile(midi.data(), int32_t(midi.size()), songPath.c_str()));
    EXPECT_FALSE(Exists(songPath));
}

TEST_F(SdlMusicTest, SongFileIsNeverWrittenThroughALink)
{
    std::string target = TempDir() + "/precious";
    ASSERT_TRUE(M_SaveBufferToFile(target.c_str(), "keep", 4));
    ASSERT_EQ(symlink(target.c_str(), songPath.c_str()), 0);
    char *path = M_TempFilePath("vorn.mid");
    Bytes tune = Tune();
    EXPECT_FALSE(I_WriteSongFile(tune.data(), int32_t(tune.size()), path));
    free(path);
    FILE *f = fopen(target.c_str(), "rb");
    char  text[8] = {};
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fread(text, 1, 8, f), 4u);
    fclose(f);
    EXPECT_STREQ(text, "keep");
    remove(songPath.c_str());
    remove(target.c_str());
}

TEST_F(SdlMusicTest, PauseSilencesTheSongWithoutStoppingIt)
{
    ASSERT_EQ(musicModuleSdl.Init(), 1);
    Bytes tune = Tune();
    void *song = musicModuleSdl.RegisterSong(tune.data(), int32_t(tune.size()));
    EXPECT_FALSE(Exists(songPath));   // loaded, then deleted
    if (song == nullptr)
        GTEST_SKIP() << "SDL_mixer plays no MIDI here";
    musicModuleSdl.SetVolume(127);
    musicModuleSdl.StartSong(song, 1);
    EXPECT_EQ(Mix_VolumeMusic(-1), 128);
    musicModuleSdl.Pause();
    EXPECT_EQ(Mix_VolumeMusic(-1), 0);
    EXPECT_TRUE(musicModuleSdl.IsPlaying());
    musicModuleSdl.SetVolume(64);   // remembered for the resume
    EXPECT_EQ(Mix_VolumeMusic(-1), 0);
    musicModuleSdl.Resume();
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    musicModuleSdl.HaltSong();
    EXPECT_FALSE(musicModuleSdl.IsPlaying());
    musicModuleSdl.FreeSong(song);
}

// Names in the temporary folder, a folder's with a '/' after it.
std::set<std::string> TempEntries()
{
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(TempDir()))
        names.insert(e.path().filename().string() + (e.is_directory() && !e.is_symlink() ? "/" : ""));
    return names;
}

// The song file is written in a folder of its own that only this user may
// enter, never at the old fixed name where another user may have planted a
// link, and it goes with its folder: at once, or with an external command
// when the song is freed.
TEST_F(SdlMusicTest, SongFileLivesInAPrivateFolderUntilTheSongGoes)
{
    std::string target = TempDir() + "/precious";
    ASSERT_TRUE(M_SaveBufferToFile(target.c_str(), "keep", 4));
    ASSERT_EQ(symlink(target.c_str(), songPath.c_str()), 0);
    const std::set<std::string> before = TempEntries();
    Bytes tune = Tune();

    snd_musiccmd = "true";
    ASSERT_EQ(musicModuleSdl.Init(), 1);
    void *song = musicModuleSdl.RegisterSong(tune.data(), int32_t(tune.size()));
    ASSERT_NE(song, nullptr);
    std::set<std::string> during = TempEntries();
    std::vector<std::string> added;
    for (const std::string &name : during)
        if (!before.count(name))
            added.push_back(name);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(M_StartsWith(added[0].c_str(), "qel-") && M_EndsWith(added[0].c_str(), "/")) << added[0];
    struct stat folder, file;
    ASSERT_EQ(lstat((TempDir() + "/" + added[0]).c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, getuid());
    ASSERT_EQ(lstat((TempDir() + "/" + added[0] + "vorn.mid").c_str(), &file), 0);
    EXPECT_TRUE(S_ISREG(file.st_mode));
    musicModuleSdl.FreeSong(song);
    Mix_SetMusicCMD(nullptr);
    EXPECT_EQ(TempEntries(), before);

    // without a command the file and folder go once the song is loaded
    snd_musiccmd = "";
    song = musicModuleSdl.RegisterSong(tune.data(), int32_t(tune.size()));
    EXPECT_EQ(TempEntries(), before);
    musicModuleSdl.FreeSong(song);

    char text[8] = {};
    FILE *f = fopen(target.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fread(text, 1, 8, f), 4u);
    fclose(f);
    EXPECT_STREQ(text, "keep");
    remove(songPath.c_str());
    remove(target.c_str());
}

TEST_F(SdlMusicTest, TitleMusicOfTheProjectsIwadIsHeard)
{
    std::string raw = TempDir() + "/title.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    ASSERT_NE(W_AddWadFile(LF_BuiltIwadPath(QEL_BINARY_DIR).c_str()), nullptr);
    W_BuildLumpHash();
    int32_t lump = W_GetNumForName("D_DM2TTL");

    ASSERT_EQ(musicModuleSdl.Init(), 1);
    void *song = musicModuleSdl.RegisterSong(W_CacheLumpNum(lump, ZONE_STATIC), W_LumpLength(lump));
    if (song == nullptr) {
        musicModuleSdl.Shutdown();
        GTEST_SKIP() << "SDL_mixer plays no MIDI here";
    }
    musicModuleSdl.SetVolume(127);
    musicModuleSdl.StartSong(song, 0);
    SDL_Delay(1500);
    musicModuleSdl.HaltSong();
    musicModuleSdl.FreeSong(song);
    musicModuleSdl.Shutdown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    FILE *f = fopen(raw.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int16_t frame[2];
    int     peak = 0;
    long    frames = 0;
    while (fread(frame, sizeof(frame), 1, f) == 1) {
        peak = std::max(peak, std::abs(int(frame[0])));
        ++frames;
    }
    fclose(f);
    remove(raw.c_str());
    EXPECT_GT(frames, 44100 / 2);
    EXPECT_GT(peak, 1000);   // instruments sound, not silence
}

} // namespace
