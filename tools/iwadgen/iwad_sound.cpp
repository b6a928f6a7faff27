// Generated sounds and music. All synthesis is integer arithmetic, so the bytes are the same on
// every machine.
#include "iwad_sound.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "iwad_art.h"
#include "s_sound.h"

namespace {

// Rows 103 and 104 of the effect table, the hanging figure's pain and death sounds: as in the
// game's data, its sprite name followed by "pn" and "dt".
std::string HangingFigureSound(const char *suffix)
{
    // The lower-case result is what RecipeFor compares against and what ISND_AddAll later turns
    // into an upper-case lump name. The cast to unsigned char is needed because tolower is
    // undefined for negative char values.
    std::string name = ART_HANGING_FIGURE;
    for (char &c : name)
        c = (char)std::tolower((unsigned char)c);
    return name + suffix;
}

// The kind steers the waveform and modulation in Synthesize. K_SAW and K_ZAP use a square wave,
// K_PAIN, K_SIGHT and K_DEATH wobble, K_PICKUP jumps to its end pitch and K_MECH rattles. The
// remaining kinds differ just by the numbers in their recipes.
enum Kind { K_GUN, K_BLAST, K_MECH, K_SAW, K_ZAP, K_PAIN, K_SIGHT, K_DEATH, K_IDLE, K_HIT, K_PICKUP, K_MISC };

// Both forms of an effect, the sampled one and the PC-speaker one, are derived from the same
// recipe, so a change here alters the two together.
struct Recipe {
    Kind kind;
    int ms;            // duration
    int f0, f1;        // start and end pitch in Hz
    int noise;         // 0..256 share of noise
    // Time from silence to full level. Only the sampled form uses it, since speaker tones have no
    // volume.
    int attack_ms;
};

// Finds the family whose word list holds the name, then shifts pitch and length by the name's
// hash, so that names of one family differ yet come out the same on each run.
Recipe RecipeFor(const std::string &n)
{
    // The word lists must begin and end with a blank, because the search key has a blank on both
    // sides. Without them the first and last names of a list would not be found.
    struct Rule { const char *names; Kind kind; int ms, f0, f1, noise, attack; };
    static const Rule rules[] = {
        {" pistol shotgn dshtgn chgun ", K_GUN, 260, 220, 60, 220, 2},
        {" rxplod barexp firxpl bfg ", K_BLAST, 700, 120, 30, 240, 5},
        {" sgcock dbopn dbcls dbload pstart pstop doropn dorcls bdopn bdcls stnmov swtchn swtchx itmbk metal ", K_MECH, 300, 180, 120, 120, 3},
        {" sawup sawidl sawful sawhit ", K_SAW, 450, 90, 140, 90, 10},
        {" plasma rlaunc firsht flame flamst bospit boscub bospn manatk ", K_ZAP, 400, 900, 200, 60, 5},
        {" plpain dmpain popain vipain mnpain pepain ", K_PAIN, 350, 500, 260, 40, 10},
        {" posit1 posit2 posit3 bgsit1 bgsit2 sgtsit cacsit brssit cybsit spisit bspsit kntsit vilsit mansit pesit bossit sssit skesit ", K_SIGHT, 550, 200, 420, 50, 30},
        {" pldeth pdiehi podth1 podth2 podth3 bgdth1 bgdth2 sgtdth cacdth skldth brsdth cybdth spidth bspdth vildth kntdth pedth skedth bosdth mandth ssdth ", K_DEATH, 900, 420, 70, 60, 10},
        {" posact bgact dmact bspact bspwlk vilact skeact ", K_IDLE, 500, 160, 180, 80, 40},
        {" sklatk sgtatk skepch vilatk claw skeswg skeatk punch hoof ", K_HIT, 250, 300, 150, 170, 2},
        {" itemup wpnup getpow secret radio tink ", K_PICKUP, 220, 660, 990, 0, 2},
    };
    // The blanks make the search match whole words, so a name that is merely part of a longer one
    // does not hit.
    std::string key = " " + n + " ";
    // the hanging figure's sounds belong to the pain and death families
    if (n == HangingFigureSound("pn"))
        key = " plpain ";
    else if (n == HangingFigureSound("dt"))
        key = " pldeth ";
    // The first family that lists the name wins, so a name entered in two lists takes the earlier
    // one.
    for (const Rule &r : rules)
        if (std::string(r.names).find(key) != std::string::npos) {
            // each name gets its own colour within its family
            uint32_t h = ART_Hash(n);
            // The remainder 0 to 40 becomes -20 to 20 percent. With a shift of 10, a gun's glide
            // of 220 to 60 Hz becomes 242 to 66 Hz. Both ends use the same shift, which keeps the
            // interval between them.
            int shift = (int)(h % 41) - 20;   // percent
            // The length moves by -60 to 59 ms, taken from higher hash bits than the pitch. The
            // shortest family, at 220 ms, therefore stays at 160 ms or more.
            return {r.kind, r.ms + (int)(h >> 8) % 120 - 60, r.f0 * (100 + shift) / 100, r.f1 * (100 + shift) / 100,
                    r.noise, r.attack};
        }
    // A name found in no list gets this fixed recipe without a hash shift. Such sounds share pitch
    // and length and differ just in their noise, which is seeded from the name.
    return {K_MISC, 300, 300, 200, 60, 5};
}

// Samples per second. It goes into the effect header as well as the timing below, so sound and
// header cannot drift apart.
constexpr int kRate = 11025;

// Makes unsigned 8-bit samples from a phase accumulator mixed with held noise, then shaped by an
// envelope. The generator is seeded from the name, so the same name gives the same bytes.
std::vector<uint8_t> Synthesize(const std::string &name)
{
    Recipe r = RecipeFor(name);
    // 260 ms gives 260 * 11025 / 1000 = 2866 samples. The minimum of 64 also guarantees that
    // ISND_MakeEffect has a first and a last sample to repeat.
    int count = std::max(64, r.ms * kRate / 1000);
    // At least one sample of attack means that sample 0 has envelope 0 and sits exactly on the
    // middle value 128.
    int attack = std::max(1, r.attack_ms * kRate / 1000);
    std::vector<uint8_t> out((size_t)count);
    ArtRng rng(ART_Hash(name));
    // One full turn of the 32-bit phase is one wave cycle, so the unsigned wrap-around is what
    // makes the wave repeat.
    uint32_t phase = 0;
    int noise_hold = 0, noise_value = 0;
    for (int i = 0; i < count; i++) {
        // pitch glides from f0 to f1; pain and sight sounds wobble
        int f = r.f0 + (int)((int64_t)(r.f1 - r.f0) * i / count);
        // The pitch switches between one twelfth below and one twelfth above every 459 samples,
        // about 42 ms. At 420 Hz that alternates between 385 and 455 Hz.
        if (r.kind == K_PAIN || r.kind == K_SIGHT || r.kind == K_DEATH)
            f += ((i / (kRate / 24)) % 2 ? 1 : -1) * f / 12;
        // The second half holds the end pitch, so a pickup is heard as a rising glide followed by
        // a steady higher note.
        if (r.kind == K_PICKUP && i > count / 2)
            f = r.f1;
        f = std::max(20, f);
        // The step is f * 2^32 / 11025, which needs 64 bits before the division. At 441 Hz it is
        // 2^32 / 25, one cycle in 25 samples.
        phase += (uint32_t)((uint64_t)f * 65536 * 65536 / kRate);
        // triangle wave, -127..127
        int p = (int)(phase >> 24);
        // Position 0 gives -127, 127 and 128 both give 127, and 255 gives -127 again, so the wave
        // has no jump where the phase wraps.
        int tri = p < 128 ? p * 2 - 127 : (255 - p) * 2 - 127;
        int square = p < 128 ? 100 : -100;
        int tone = (r.kind == K_SAW || r.kind == K_ZAP) ? square : tri;
        // Noise is a random level held for several samples. At 220 Hz it is renewed after 11025 /
        // 1760 = 6 samples, at 60 Hz after 22, so the noise darkens as the pitch falls.
        if (--noise_hold <= 0) {
            noise_value = (int)(rng.Next() % 255) - 127;
            // lower sounds use slower noise
            noise_hold = std::max(1, kRate / std::max(200, f * 8));
        }
        // The two weights add up to 256, so the mix stays within the range of its inputs and
        // cannot overflow a sample.
        int v = (tone * (256 - r.noise) + noise_value * r.noise) / 256;
        // envelope: linear attack, then decay to silence
        int env = i < attack ? 256 * i / attack : 256 * (count - i) / std::max(1, count - attack);
        // Time is cut into slots of 367 samples, and the middle one of each three drops to a third
        // of the level. This gives about ten pulses a second.
        if (r.kind == K_MECH && (i / (kRate / 30)) % 3 == 1)
            env /= 3;
        v = v * env / 256;
        // Unsigned 8-bit sound rests at 128, so the signed value is moved up by that much.
        out[(size_t)i] = (uint8_t)std::clamp(128 + v, 0, 255);
    }
    return out;
}

} // namespace

// Returns the names in table order, which is also the order in which ISND_AddAll writes the lumps.
// Row 0 is skipped.
std::vector<std::string> ISND_EffectNames(const IwadOptions &opt)
{
    std::vector<std::string> names;
    for (int id = 1; id < NUM_SOUND_EFFECTS; id++) {
        // These two rows are built from the sprite name instead of being read from the table, so
        // the lump names follow ART_HANGING_FIGURE.
        if (id == 103 || id == 104) {
            // the first game has neither the hanging figure's sprite nor its sounds
            if (!opt.first_game)
                names.push_back(HangingFigureSound(id == 103 ? "pn" : "dt"));
        } else {
            names.push_back(S_effects[id].name);
        }
    }
    return names;
}

// The position in this list becomes the seed of the tune in ISND_AddAll, so inserting a row
// changes the tunes after it as well as the lump order.
std::vector<std::string> ISND_MusicNames()
{
    std::vector<std::string> names;
    for (int id = 1; id < NUM_MUSIC_TRACKS; id++)
        names.push_back(S_music[id].name);
    return names;
}

// Wraps the samples of Synthesize in the sound header and the padding.
Bytes ISND_MakeEffect(const std::string &name)
{
    std::vector<uint8_t> samples = Synthesize(name);
    Bytes out;
    WADW_Put16(out, 3);
    WADW_Put16(out, kRate);
    // The length field counts the 32 padding bytes too: 2866 samples are entered as 2898.
    WADW_Put32(out, (int32_t)samples.size() + 32);
    // The padding repeats the edge samples, so there is no step in level, and hence no click,
    // where it meets the sound.
    for (int i = 0; i < 16; i++)
        out.push_back(samples.front());
    out.insert(out.end(), samples.begin(), samples.end());
    for (int i = 0; i < 16; i++)
        out.push_back(samples.back());
    return out;
}

// Follows the recipe's pitch glide in steps of 1/140 second. The count is held between 2 and 140
// tones, and 260 ms gives 36.
Bytes ISND_MakePcSpeaker(const std::string &name)
{
    Recipe r = RecipeFor(name);
    // One tone per 1/140 second; tone numbers rise with pitch (1 is about 175 Hz).
    int tones = std::clamp(r.ms * 140 / 1000, 2, 140);
    auto tone_of = [](int hz) {
        // divisors fall by about a quarter of a semitone per step from 6818
        int t = 1;
        // Divisors are scaled by 1000 to keep precision in integers. A factor of 0.9715 per step
        // halves the divisor in about 24 steps, so 24 tones make an octave. 440 Hz needs 32 steps
        // from the start and gives tone 33.
        int64_t div = 6818 * 1000;
        // The lower bound of 176 Hz avoids a division by zero and makes lower pitches share tone
        // 2.
        int64_t want = 1193181LL * 1000 / std::max(hz, 176);
        while (t < 127 && div > want) {
            div = div * 9715 / 10000;
            t++;
        }
        return t;
    };
    Bytes out;
    WADW_Put16(out, 0);
    WADW_Put16(out, tones);
    ArtRng rng(ART_Hash(name));
    for (int i = 0; i < tones; i++) {
        int f = r.f0 + (r.f1 - r.f0) * i / tones;
        // The glide is played an octave higher because the tones start near 175 Hz: 100 Hz would
        // fall below them, while 200 Hz does not.
        int t = tone_of(f * 2);
        // A tone cannot carry noise, so the noisy families, guns, blasts and hits, jump by -10 to
        // 9 tones instead. The clamp stops at 1 because 0 means silence.
        if (r.noise > 150)
            t = std::clamp(t + (int)(rng.Next() % 20) - 10, 1, 127);
        // Every third tone is silent, the speaker's counterpart of the rattle in Synthesize.
        if (r.kind == K_MECH && i % 3 == 2)
            t = 0;
        out.push_back((uint8_t)t);
    }
    return out;
}

// The header is the 4-byte mark and six 16-bit fields, 16 bytes together, so the score starts at
// offset 16. The length field also has 16 bits, which limits the size of a score.
Bytes ISND_WrapMus(const Bytes &score)
{
    Bytes out = {'M', 'U', 'S', 0x1A};
    WADW_Put16(out, (int32_t)score.size());
    WADW_Put16(out, 16);
    WADW_Put16(out, 1);   // primary channels
    WADW_Put16(out, 0);   // secondary channels
    WADW_Put16(out, 0);   // instruments
    WADW_Put16(out, 0);
    out.insert(out.end(), score.begin(), score.end());
    return out;
}

// Draws tempo, scale, key and instruments from the seeded generator, collects note events in any
// convenient order, then sorts them and writes them with the delays between them. The order of the
// draws matters: an extra one changes everything drawn after it.
Bytes ISND_MakeMusic(const std::string &name, int seed)
{
    // Events on a timeline of MUS ticks (140 per second).
    struct Ev {
        // The insertion number breaks ties between events of the same tick.
        int time, order;
        Bytes data;      // descriptor (without the "last" bit) and its data
    };
    std::vector<Ev> evs;
    int order = 0;
    auto ev = [&](int time, std::initializer_list<int> bytes) {
        Ev e{time, order++, {}};
        for (int b : bytes)
            e.data.push_back((uint8_t)b);
        evs.push_back(e);
    };
    ArtRng rng(ART_Hash(name) + (uint32_t)seed * 7919u);
    const int bpm = 90 + (int)(rng.Next() % 60);
    // Ticks per beat: at 120 beats a minute this is 8400 / 120 = 70. The tempo range of 90 to 149
    // gives 93 down to 56.
    const int beat = 140 * 60 / bpm;
    const int bars = 8;
    // Semitone steps of the minor and the major pentatonic scale.
    const int scales[2][5] = {{0, 3, 5, 7, 10}, {0, 2, 4, 7, 9}};
    const int *scale = scales[rng.Next() % 2];
    const int root = 45 + (int)(rng.Next() % 12);
    const int melody_program = (int)(rng.Next() % 8) * 8 + (int)(rng.Next() % 4);
    // Programs 32 to 39 are the ones that ISND_Genmidi builds from the bass row of kFamilies.
    const int bass_program = 32 + (int)(rng.Next() % 8);
    // channel set-up: instruments and volumes
    ev(0, {0x40 | 0, 0, melody_program});
    ev(0, {0x40 | 0, 3, 100});
    ev(0, {0x40 | 1, 0, bass_program});
    ev(0, {0x40 | 1, 3, 110});
    ev(0, {0x40 | 15, 3, 100});
    // a two-bar motif, repeated with variations
    int motif[8];
    for (int &m : motif)
        m = (int)(rng.Next() % 7);
    for (int bar = 0; bar < bars; bar++) {
        int t0 = bar * 4 * beat;
        // bass: root and fifth on the beats
        for (int b = 0; b < 4; b++) {
            // With a root of 45 the bar plays 33, 40, 33, 40. Every fourth bar is five semitones
            // higher: 38, 45, 38, 45.
            int key = root - 12 + ((bar % 4 == 3) ? 5 : 0) + (b % 2 ? 7 : 0);
            // 0x10 plays a note, and the high bit on the key says that a volume byte follows. The
            // release comes after three quarters of the beat.
            ev(t0 + b * beat, {0x10 | 1, 0x80 | key, 110});
            ev(t0 + b * beat + beat * 3 / 4, {0x00 | 1, key});
        }
        // melody: eighth notes from the motif
        for (int k = 0; k < 8; k++) {
            // Each bar enters the motif three notes later, and the second half of the tune lies
            // one scale step higher.
            int idx = motif[(k + bar * 3) % 8] + (bar >= 4 ? 1 : 0);
            // Indexes past the five scale notes continue in the next octave. With root 45 and the
            // minor scale, index 6 gives 45 + 12 + 3 + 12 = 72. The highest possible key is 85,
            // which leaves the high bit free.
            int key = root + 12 + scale[idx % 5] + 12 * (idx / 5);
            if ((rng.Next() & 7) == 0)
                continue;   // a rest
            int t = t0 + k * beat / 2;
            ev(t, {0x10 | 0, 0x80 | key, 90 + (k % 2 ? 0 : 20)});
            // Released after two fifths of a beat, before the next eighth note starts at one half,
            // so a repeated key is not cut off by its own earlier release.
            ev(t + beat * 2 / 5, {0x00 | 0, key});
        }
        // drums: kick, snare and hi-hat
        for (int b = 0; b < 4; b++) {
            int t = t0 + b * beat;
            int drum = b % 2 ? 38 : 35;
            ev(t, {0x10 | 15, 0x80 | drum, 100});
            ev(t + beat / 4, {0x00 | 15, drum});
            ev(t + beat / 2, {0x10 | 15, 0x80 | 42, 70});
            ev(t + beat * 3 / 4, {0x00 | 15, 42});
        }
    }
    int end = bars * 4 * beat;
    ev(end, {0x60});
    // Time order is required because the score stores just the delays between events. The
    // insertion number keeps the set-up at tick 0 ahead of the first notes.
    std::stable_sort(evs.begin(), evs.end(), [](const Ev &a, const Ev &b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    Bytes score;
    for (size_t i = 0; i < evs.size(); i++) {
        Bytes d = evs[i].data;
        bool last_of_time = i + 1 == evs.size() || evs[i + 1].time != evs[i].time;
        // The high bit announces that a delay follows. The final event has nothing after it and
        // must not carry the bit.
        if (last_of_time && i + 1 < evs.size())
            d[0] |= 0x80;
        score.insert(score.end(), d.begin(), d.end());
        if (last_of_time && i + 1 < evs.size()) {
            int delay = evs[i + 1].time - evs[i].time;
            // The delay is split into 7-bit groups, lowest first, then written highest first with
            // the high bit on all but the last. A delay of 200 becomes 0x81, 0x48.
            uint8_t groups[5];
            int n = 0;
            do {
                groups[n++] = (uint8_t)(delay & 0x7F);
                delay >>= 7;
            } while (delay);
            while (n--)
                score.push_back((uint8_t)(groups[n] | (n ? 0x80 : 0)));
        }
    }
    // Percussion is listed as the drum's note number plus 100. The list must name what the events
    // above use, and ninstr must match its length, because the score offset is computed from it.
    const int instruments[] = {melody_program, bass_program, 35 + 100, 38 + 100, 42 + 100};
    const int ninstr = 5;
    Bytes out = {'M', 'U', 'S', 0x1A};
    WADW_Put16(out, (int32_t)score.size());
    WADW_Put16(out, 16 + 2 * ninstr);
    WADW_Put16(out, 2);   // primary channels
    WADW_Put16(out, 0);   // secondary channels
    WADW_Put16(out, ninstr);
    WADW_Put16(out, 0);
    for (int i : instruments)
        WADW_Put16(out, i);
    out.insert(out.end(), score.begin(), score.end());
    return out;
}

namespace {

// Operator settings of an instrument family (OPL register values).
struct Voice {
    uint8_t mod_char, mod_ad, mod_sr, mod_wave, mod_scale, mod_level, feedback;
    uint8_t car_char, car_ad, car_sr, car_wave, car_scale, car_level;
    int16_t offset;
};

// One row serves eight consecutive programs, so the row index is the program divided by 8.
// ISND_Genmidi also takes row 14 as the base of the drums.
const Voice kFamilies[16] = {
    {0x01, 0xF2, 0x53, 0, 0x40, 0x18, 0x0A, 0x01, 0xF2, 0x74, 0, 0x00, 0x00, 0},    // piano
    {0x07, 0xF6, 0x55, 0, 0x00, 0x1C, 0x02, 0x01, 0xF5, 0x56, 0, 0x00, 0x00, 0},    // chromatic percussion
    {0x22, 0xF0, 0x0F, 1, 0x00, 0x14, 0x01, 0x21, 0xF0, 0x0F, 0, 0x00, 0x00, 0},    // organ
    {0x03, 0xF3, 0x45, 0, 0x80, 0x1E, 0x06, 0x01, 0xF4, 0x66, 0, 0x00, 0x00, 0},    // guitar
    {0x01, 0xF4, 0x37, 0, 0x00, 0x14, 0x08, 0x01, 0xF5, 0x38, 0, 0x00, 0x00, -12},  // bass
    {0x61, 0x71, 0x14, 0, 0x00, 0x1A, 0x0E, 0x61, 0x82, 0x15, 0, 0x00, 0x00, 0},    // strings
    {0x21, 0x61, 0x25, 0, 0x00, 0x1B, 0x0C, 0x21, 0x72, 0x26, 0, 0x00, 0x00, 0},    // ensemble
    {0x21, 0x71, 0x17, 0, 0x00, 0x16, 0x0E, 0x21, 0x72, 0x17, 0, 0x00, 0x00, 0},    // brass
    {0x31, 0x72, 0x37, 0, 0x00, 0x1D, 0x0A, 0x21, 0x82, 0x37, 0, 0x00, 0x00, 0},    // reed
    {0xE1, 0x62, 0x2A, 0, 0x00, 0x23, 0x0E, 0xE1, 0x73, 0x29, 0, 0x00, 0x00, 12},   // pipe
    {0x22, 0xF1, 0x13, 2, 0x00, 0x12, 0x0C, 0x21, 0xF2, 0x13, 0, 0x00, 0x00, 0},    // lead
    {0x61, 0x41, 0x03, 0, 0x00, 0x1A, 0x0E, 0x61, 0x52, 0x04, 0, 0x00, 0x00, 0},    // pad
    {0x02, 0x83, 0x24, 1, 0x00, 0x10, 0x0E, 0x01, 0x84, 0x25, 0, 0x00, 0x00, 0},    // effects
    {0x03, 0xF4, 0x56, 0, 0x00, 0x1A, 0x06, 0x02, 0xF5, 0x57, 0, 0x00, 0x00, 0},    // ethnic
    {0x05, 0xF8, 0x78, 0, 0x00, 0x0E, 0x0E, 0x01, 0xF8, 0x68, 0, 0x00, 0x00, 0},    // percussive
    {0x0F, 0xF1, 0x01, 3, 0x00, 0x0C, 0x0E, 0x0E, 0xF1, 0x02, 0, 0x00, 0x00, 0},    // sound effects
};

void PutVoice(Bytes &out, const Voice &v)
{
    // Fourteen bytes and the 16-bit offset make 16 bytes per voice. The cast on the zero is needed
    // because the elements of the list must share one type.
    for (uint8_t b : {v.mod_char, v.mod_ad, v.mod_sr, v.mod_wave, v.mod_scale, v.mod_level, v.feedback, v.car_char,
                      v.car_ad, v.car_sr, v.car_wave, v.car_scale, v.car_level, (uint8_t)0})
        out.push_back(b);
    WADW_Put16(out, v.offset);
}

// The usual patch file names of a GUS patch set, programs 0-127 and percussion notes 35-81.
const char *const kGusMelodic[128] = {
    "acpiano", "britepno", "synpiano", "honky", "epiano1", "epiano2", "hrpschrd", "clavinet",
    "celeste", "glocken", "musicbox", "vibes", "marimba", "xylophon", "tubebell", "santur",
    "homeorg", "percorg", "rockorg", "church", "reedorg", "accordn", "harmonca", "concrtna",
    "nyguitar", "acguitar", "jazzgtr", "cleangtr", "mutegtr", "odguitar", "distgtr", "gtrharm",
    "acbass", "fngrbass", "pickbass", "fretless", "slapbas1", "slapbas2", "synbass1", "synbass2",
    "violin", "viola", "cello", "contraba", "tremstr", "pizzcato", "harp", "timpani",
    "marcato", "slowstr", "synstr1", "synstr2", "choir", "doo", "voices", "orchhit",
    "trumpet", "trombone", "tuba", "mutetrum", "frenchrn", "hitbrass", "synbras1", "synbras2",
    "sprnosax", "altosax", "tenorsax", "barisax", "oboe", "englhorn", "bassoon", "clarinet",
    "piccolo", "flute", "recorder", "woodflut", "bottle", "shakazul", "whistle", "ocarina",
    "sqrwave", "sawwave", "calliope", "chiflead", "charang", "voxlead", "lead5th", "basslead",
    "fantasia", "warmpad", "polysyn", "ghostie", "bowglass", "metalpad", "halopad", "sweeper",
    "aurora", "soundtrk", "crystal", "atmosphr", "freshair", "unicorn", "echovox", "startrak",
    "sitar", "banjo", "shamisen", "koto", "kalimba", "bagpipes", "fiddle", "shannai",
    "carillon", "agogo", "steeldrm", "woodblk", "taiko", "toms", "syntom", "revcym",
    "fx-fret", "fx-blow", "seashore", "jungle", "telephon", "helicptr", "applause", "pistol",
};

// Index 0 is note 35, so a note's name is found at note - 35.
const char *const kGusDrums[47] = {
    "kick2", "kick1", "stickrim", "snare1", "claps", "snare2", "tomlo2", "hihatcl",
    "tomlo1", "hihatpd", "tommid2", "hihatop", "tommid1", "tomhi2", "cymcrsh1", "tomhi1",
    "cymride1", "cymchina", "cymbell", "tamborin", "cymsplsh", "cowbell", "cymcrsh2", "vibslap",
    "cymride2", "bongohi", "bongolo", "congahi1", "congahi2", "congalo", "timbaleh", "timbalel",
    "agogohi", "agogolo", "cabasa", "maracas", "whistle1", "whistle2", "guiro1", "guiro2",
    "clave", "woodblk1", "woodblk2", "cuica1", "cuica2", "triangl1", "triangl2",
};

} // namespace

// Writes 128 melodic programs and 47 drums, first the records and then the names in the same
// order. A record is 4 bytes and two voices of 16, so the lump has 8 + 175 * (36 + 32) = 11908
// bytes.
Bytes ISND_Genmidi()
{
    Bytes out = {'#', 'O', 'P', 'L', '_', 'I', 'I', '#'};
    for (int i = 0; i < 175; i++) {
        bool drum = i >= 128;
        Voice v = kFamilies[drum ? 14 : i / 8];
        int variant = drum ? i - 128 : i % 8;
        // Programs of a family are told apart by raising the low four bits by one for every second
        // program, while the high four stay: 0x22 with variant 5 becomes 0x24.
        v.mod_char = (uint8_t)((v.mod_char & 0xF0) | ((v.mod_char + variant / 2) & 0x0F));
        // The level field has six bits, hence the cap at 63. Larger values are quieter, so later
        // variants have a weaker modulator.
        v.mod_level = (uint8_t)std::min(63, v.mod_level + variant);
        uint8_t fixed_note = 0;
        uint16_t flags = 0;
        if (drum) {
            // The tests below run in order. Notes 41, 43, 45, 47 and 48 reach the last branch and
            // sound ten semitones above their number, at 51 to 58.
            int note = 35 + (i - 128);
            flags = 1;   // fixed pitch
            // kicks low and short, snares noisy, cymbals high
            if (note <= 36) { fixed_note = 30; v.car_ad = 0xF8; v.car_sr = 0x79; }
            else if (note <= 40) { fixed_note = 60; v.feedback = 0x0E; v.mod_wave = 3; }
            else if (note == 42 || note == 44 || note == 46 || note >= 49) { fixed_note = 90; v.mod_char = 0x0F; v.car_ad = 0xFA; v.car_sr = 0x0A; }
            else fixed_note = (uint8_t)(note + 10);
        }
        WADW_Put16(out, flags);
        out.push_back(128);         // fine tuning
        out.push_back(fixed_note);
        PutVoice(out, v);
        Voice second = v;
        second.car_level = 0x3F;     // the second voice stays silent unless double voice is set
        PutVoice(out, second);
    }
    for (int i = 0; i < 175; i++) {
        // One byte more than the 32 written leaves room for the terminator, and the zero fill
        // keeps the rest of the field clean.
        char name[33] = {0};
        if (i < 128)
            std::snprintf(name, sizeof name, "QEL %s", kGusMelodic[i]);
        else
            std::snprintf(name, sizeof name, "QEL drum %s", kGusDrums[i - 128]);
        WADW_PutName(out, name, 32);
    }
    return out;
}

std::string ISND_Dmxgus()
{
    // Smaller GUS memories share patches: 256 KB uses one patch per family of eight programs,
    // 512 KB one per four, 768 KB one per two, 1024 KB every program's own.
    std::string out = "# QEL GUS patch map: instrument, patches for 256, 512, 768, 1024 KB, file name\n";
    char line[96];
    for (int i = 0; i < 128; i++) {
        // Integer division rounds down to the first program of a group: program 13 uses patches 8,
        // 12, 12 and 13.
        std::snprintf(line, sizeof line, "%d, %d, %d, %d, %d, %s\n", i, i / 8 * 8, i / 4 * 4, i / 2 * 2, i,
                      kGusMelodic[i]);
        out += line;
    }
    for (int n = 35; n <= 81; n++) {
        int id = n + 128;
        // Drum ids are the note plus 128. With 256 KB, notes 35 to 40 keep their own patches and
        // the higher ones share 163, the patch of note 35.
        std::snprintf(line, sizeof line, "%d, %d, %d, %d, %d, %s\n", id, n < 41 ? id : 163, id, id, id,
                      kGusDrums[n - 35]);
        out += line;
    }
    return out;
}

namespace {

// Changes the letters a to z alone, so the lump names do not depend on the locale.
std::string Upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return s;
}

} // namespace

// Lumps are written in a fixed order: speaker effects, sampled effects, music, then the two
// instrument lumps.
void ISND_AddAll(WadWriter &wad, const IwadOptions &opt)
{
    const std::vector<std::string> effects = ISND_EffectNames(opt);
    for (const std::string &n : effects)
        WADW_AddLump(wad, Upper("dp" + n), ISND_MakePcSpeaker(n));
    for (const std::string &n : effects)
        WADW_AddLump(wad, Upper("ds" + n), ISND_MakeEffect(n));
    int seed = 0;
    for (const std::string &n : ISND_MusicNames())
        WADW_AddLump(wad, Upper("d_" + n), ISND_MakeMusic(n, seed++));
    WADW_AddLump(wad, "GENMIDI", ISND_Genmidi());
    WADW_AddText(wad, "DMXGUS", ISND_Dmxgus());
}
