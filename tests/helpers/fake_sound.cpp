// Recording sound and music modules for tests.
#include "fake_sound.h"

// Kept outside the modules so that tests can read the recorded calls and set results such as
// initResult in advance.
FakeSoundState fakeSound[2];
FakeMusicState fakeMusic[2];

namespace {

// The module tables hold plain function pointers with no context argument, so the template number
// is what ties each set of functions to its own record.
template <int N>
struct FakeSfx {
    static FakeSoundState &S() { return fakeSound[N]; }
    static int32_t Init(int32_t)
    {
        S().initCalls++;
        S().calls.push_back({"init", 0, 0, 0, 0, nullptr});
        return S().initResult;
    }
    static void    Shutdown() { S().calls.push_back({"shutdown", 0, 0, 0, 0, nullptr}); }
    static int32_t LumpNumber(SoundEffectInfo *) { return 5; }
    static void    Tick() {}
    static void    Params(int32_t h, int32_t v, int32_t s) { S().calls.push_back({"params", h, v, s, 0, nullptr}); }
    // Records the call first, so a channel outside 0 to 15 is still logged but not marked as
    // playing. The channel doubles as the handle, which Stop and Playing then use as index.
    static int32_t Play(SoundEffectInfo *e, int32_t c, int32_t v, int32_t s, int32_t p)
    {
        S().calls.push_back({"play", c, v, s, p, e});
        if (c >= 0 && c < 16)
            S().playing[c] = true;
        return c;
    }
    static void Stop(int32_t h)
    {
        S().calls.push_back({"stop", h, 0, 0, 0, nullptr});
        if (h >= 0 && h < 16)
            S().playing[h] = false;
    }
    // A sound never ends by itself here; it plays until Stop is called. Handles out of range give
    // 0.
    static int32_t Playing(int32_t h) { return h >= 0 && h < 16 && S().playing[h]; }
};

template <int N>
struct FakeMus {
    static FakeMusicState &M() { return fakeMusic[N]; }
    static int32_t Init()
    {
        M().initCalls++;
        return M().initResult;
    }
    static void  Shutdown() { M().calls.push_back("shutdown"); }
    static void  Volume(int32_t v) { M().volume = v; }
    static void  Pause() { M().calls.push_back("pause"); }
    static void  Resume() { M().calls.push_back("resume"); }
    // The data pointer itself serves as the song handle, with nothing copied. A length of 1200 is
    // logged as "register 1200".
    static void *Register(void *data, int32_t length)
    {
        M().calls.push_back("register " + std::to_string(length));
        return data;
    }
    static void Free(void *) { M().calls.push_back("free"); }
    static void Start(void *, int32_t looping)
    {
        M().calls.push_back("start " + std::to_string(looping));
        M().playing = true;
    }
    static void Halt()
    {
        M().calls.push_back("halt");
        M().playing = false;
    }
    static int32_t Playing() { return M().playing; }
};

// Filled by position. Device list and count start empty and are set at installation.
template <int N>
SoundModule SfxTable()
{
    using F = FakeSfx<N>;
    return {nullptr, 0, F::Init, F::Shutdown, F::LumpNumber, F::Tick, F::Params, F::Play, F::Stop, F::Playing, nullptr};
}

template <int N>
MusicModule MusTable()
{
    using F = FakeMus<N>;
    return {nullptr, 0, F::Init, F::Shutdown, F::Volume, F::Pause, F::Resume, F::Register, F::Free, F::Start,
            F::Halt, F::Playing, nullptr};
}

SoundModule sfxTables[2] = {SfxTable<0>(), SfxTable<1>()};
MusicModule musTables[2] = {MusTable<0>(), MusTable<1>()};
const SoundModule *sfxList[2] = {&sfxTables[0], &sfxTables[1]};
const MusicModule *musList[2] = {&musTables[0], &musTables[1]};

} // namespace

// Resets both records and points the tables at the given device lists, sound0 and music0 going to
// the first module of each kind.
void FAKE_InstallSoundModules(std::vector<int32_t> sound0, std::vector<int32_t> sound1, std::vector<int32_t> music0,
                              std::vector<int32_t> music1)
{
    const char *sn[2] = {"sound A", "sound B"};
    const char *mn[2] = {"music A", "music B"};
    std::vector<int32_t> sd[2] = {sound0, sound1};
    std::vector<int32_t> md[2] = {music0, music1};
    for (int i = 0; i < 2; ++i) {
        fakeSound[i] = FakeSoundState{};
        fakeSound[i].name    = sn[i];
        fakeSound[i].devices = sd[i];
        fakeMusic[i] = FakeMusicState{};
        fakeMusic[i].name    = mn[i];
        fakeMusic[i].devices = md[i];
        // Points into the vector stored in fakeSound, so it must be taken after that assignment;
        // changing the vector later can leave it dangling.
        sfxTables[i].devices    = fakeSound[i].devices.data();
        sfxTables[i].numDevices = int32_t(fakeSound[i].devices.size());
        musTables[i].devices    = fakeMusic[i].devices.data();
        musTables[i].numDevices = int32_t(fakeMusic[i].devices.size());
    }
    I_SetModuleListsForTest(sfxList, 2, musList, 2);
}

// Leaves the records alone, so calls can still be checked afterwards.
void FAKE_RemoveSoundModules()
{
    I_SetModuleListsForTest(nullptr, 0, nullptr, 0);
}

// Compares addresses, giving 0 or 1, or -1 when neither fake is chosen.
int FAKE_ChosenSound()
{
    for (int i = 0; i < 2; ++i)
        if (I_ChosenSoundModule() == &sfxTables[i])
            return i;
    return -1;
}

int FAKE_ChosenMusic()
{
    for (int i = 0; i < 2; ++i)
        if (I_ChosenMusicModule() == &musTables[i])
            return i;
    return -1;
}
