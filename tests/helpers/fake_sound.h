// Sound and music modules for tests: they play nothing and record every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "i_sound.h"

struct FakeSoundCall {
    std::string what;     // "init", "play", "stop", "params", ...
    int32_t     channel;  // or handle
    int32_t     volume, separation, pitch;
    const SoundEffectInfo *effect;
};

struct FakeSoundState {
    const char *name;
    std::vector<int32_t> devices;
    bool initResult = true;
    bool playing[16] = {};   // by handle
    std::vector<FakeSoundCall> calls;
    int32_t initCalls = 0;
};

struct FakeMusicState {
    const char *name;
    std::vector<int32_t> devices;
    bool initResult = true;
    int32_t initCalls = 0;
    int32_t volume = -1;
    std::vector<std::string> calls;   // "register <length>", "start <looping>", "halt", "free", "pause", "resume"
    bool playing = false;
};

// The states of two fake modules of each kind, tried in index order.
extern FakeSoundState fakeSound[2];
extern FakeMusicState fakeMusic[2];

// Clears the states, gives them their device lists and installs the modules in the dispatch.
void FAKE_InstallSoundModules(std::vector<int32_t> sound0, std::vector<int32_t> sound1, std::vector<int32_t> music0,
                              std::vector<int32_t> music1);
// Which fake module the dispatch chose: 0, 1, or -1 for none.
int FAKE_ChosenSound();
int FAKE_ChosenMusic();
// Puts the built-in modules back.
void FAKE_RemoveSoundModules();
