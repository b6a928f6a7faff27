// qel-trigtables: writes src/tables_data.inc, the trigonometric tables that
// recorded demos and network peers depend on bit for bit.
//
//   qel-trigtables [output-file]      (standard output when no file is given)
//
// The sine table is the double-precision formula with the 33 entries where the
// game's table departs from it. Those departures are exactly what one recipe
// produces: the angle is computed in double with PI = 3.141592657 and stored
// as a float, then the function is evaluated in double. That PI is the only
// value of ten digits or fewer that fits both the sine table (which holds for
// PI in [3.14159265639, 3.14159266218]) and the known slope entries below
// (PI up to 3.14159265790). The program checks that the recipe rebuilds the sine table entry
// for entry and builds the other two tables with it:
//   tangent[i] = trunc(65536 x float(tan(float((i - 2048 + 0.5) x 2 PI / 8192))))
//   slope[i]   = trunc(2^32 x float(atan(i / 2048) / (2 PI)))
// The float roundings are what the known entries of those tables show (their
// large values are all float values). Each result is also computed with long
// double functions and must agree, so the output does not hang on the last
// bit of one maths library.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

static const double kGamePi = 3.141592657;

constexpr int kSineSize = 10240;
constexpr int kTangentSize = 4096;
constexpr int kSlopeSize = 2049;

struct Sample {
    int     index;
    int64_t value;
};

// Entries of the game's sine table that differ from the plain formula.
static const Sample sine_departures[] = {
    {455, 22433},   {1080, 48305},  {2268, 64600},  {3212, 41088},  {3324, 36556},
    {3640, 22433},  {3822, 13646},  {4147, -2588},  {4551, -22433}, {4959, -40299},
    {5174, -48236}, {6722, -59189}, {7111, -48305}, {7140, -47307}, {7170, -46251},
    {7328, -40299}, {7396, -37550}, {7420, -36556}, {7947, -12217}, {8077, -5747},
    {8140, -2588},  {8262, 3542},   {8306, 5747},   {8821, 30427},  {8823, 30516},
    {8963, 36556},  {9055, 40299},  {9259, 47861},  {9272, 48305},  {9325, 50064},
    {9451, 53912},  {9465, 54309},  {10019, 64600},
};

// Known entries of the game's tables.
static const Sample sine_known[] = {
    {0, 25}, {1, 75}, {2, 125}, {3, 175}, {4, 226}, {5, 276}, {6, 326}, {7, 376},
    {2048, 65535}, {4096, -25}, {6144, -65535}, {8192, 25}, {10239, 65535},
};
static const Sample tangent_known[] = {
    {0, -170910304}, {1, -56965752}, {2, -34178904}, {512, -158046},
    {1024, -65485},  {1536, -27116}, {2047, -25},    {2048, 25},
    {2560, 27175},   {3072, 65586},  {3584, 158389}, {4095, 170910304},
};
static const Sample slope_known[] = {
    {0, 0},            {1, 333772},       {2, 667544},       {256, 85004760},
    {512, 167458912},  {1024, 316933408}, {1536, 439875008}, {2047, 536704000},
    {2048, 536870912},
};

static int failures = 0;

static void Fail(const char *table, int index, int64_t got, int64_t want)
{
    fprintf(stderr, "qel-trigtables: %s[%d] is %lld, expected %lld\n", table, index,
            static_cast<long long>(got), static_cast<long long>(want));
    failures++;
}

// Angle of a fine step, stored as a float the way the game's generator did.
static float FineAngle(double steps)
{
    return static_cast<float>(steps * 2 * kGamePi / 8192);
}

// Double and long double evaluations of one recipe must give the same entry.
static int64_t Agreed(const char *table, int index, int64_t value, int64_t check)
{
    if (value != check) {
        fprintf(stderr, "qel-trigtables: %s[%d] depends on the maths library (%lld / %lld)\n",
                table, index, static_cast<long long>(value), static_cast<long long>(check));
        failures++;
    }
    return value;
}

static std::vector<int64_t> BuildSine()
{
    std::vector<int64_t> table(kSineSize);
    for (int i = 0; i < kSineSize; i++)
        table[i] = static_cast<int32_t>(65536.0 * std::sin((i + 0.5) * 2 * M_PI / 8192));
    for (const Sample &s : sine_departures) {
        if (table[s.index] == s.value) {
            fprintf(stderr, "qel-trigtables: sine[%d] departs from nothing\n", s.index);
            failures++;
        }
        table[s.index] = s.value;
    }

    for (int i = 0; i < kSineSize; i++) {
        const float a = FineAngle(i + 0.5);
        const int64_t v = static_cast<int32_t>(std::sin(static_cast<double>(a)) * 65536.0);
        const int64_t w = static_cast<int32_t>(
            static_cast<double>(std::sin(static_cast<long double>(a))) * 65536.0);
        if (Agreed("sine", i, v, w) != table[i])
            Fail("sine recipe", i, v, table[i]);
    }
    return table;
}

static std::vector<int64_t> BuildTangent()
{
    std::vector<int64_t> table(kTangentSize);
    for (int i = 0; i < kTangentSize; i++) {
        const float a = FineAngle(i - 2048 + 0.5);
        const float t = static_cast<float>(std::tan(static_cast<double>(a)));
        const float u = static_cast<float>(std::tan(static_cast<long double>(a)));
        table[i] = Agreed("tangent", i, static_cast<int32_t>(t * 65536.0),
                          static_cast<int32_t>(u * 65536.0));
    }
    for (int i = 0; i < kTangentSize; i++)
        if (table[kTangentSize - 1 - i] != -table[i])
            Fail("tangent", kTangentSize - 1 - i, table[kTangentSize - 1 - i], -table[i]);
    return table;
}

static std::vector<int64_t> BuildSlope()
{
    std::vector<int64_t> table(kSlopeSize);
    for (int i = 0; i < kSlopeSize; i++) {
        const double x = i / 2048.0;
        const float f = static_cast<float>(std::atan(x) / (2 * kGamePi));
        const float g = static_cast<float>(static_cast<double>(std::atan(static_cast<long double>(x))) / (2 * kGamePi));
        table[i] = Agreed("slope", i, static_cast<uint32_t>(4294967296.0 * f),
                          static_cast<uint32_t>(4294967296.0 * g));
    }
    for (int i = 1; i < kSlopeSize; i++)
        if (table[i] < table[i - 1])
            Fail("slope (not rising)", i, table[i], table[i - 1]);
    return table;
}

static void CheckKnown(const char *name, const std::vector<int64_t> &table, const Sample *known, size_t count)
{
    for (size_t k = 0; k < count; k++)
        if (table[known[k].index] != known[k].value)
            Fail(name, known[k].index, table[known[k].index], known[k].value);
}

static void WriteTable(std::string &out, const char *declaration, const std::vector<int64_t> &table)
{
    char line[32];
    out += declaration;
    out += " = {\n";
    for (size_t i = 0; i < table.size(); i++) {
        if (i % 8 == 0)
            out += "   ";
        snprintf(line, sizeof line, " %10lld,", static_cast<long long>(table[i]));
        out += line;
        if (i % 8 == 7 || i + 1 == table.size())
            out += "\n";
    }
    out += "};\n";
}

int main(int argc, char **argv)
{
    if (argc > 2) {
        fprintf(stderr, "usage: qel-trigtables [output-file]\n");
        return 2;
    }

    const std::vector<int64_t> sine = BuildSine();
    const std::vector<int64_t> tangent = BuildTangent();
    const std::vector<int64_t> slope = BuildSlope();
    CheckKnown("sine", sine, sine_known, std::size(sine_known));
    CheckKnown("tangent", tangent, tangent_known, std::size(tangent_known));
    CheckKnown("slope", slope, slope_known, std::size(slope_known));
    if (failures) {
        fprintf(stderr, "qel-trigtables: %d check(s) failed; nothing written\n", failures);
        return 1;
    }

    std::string out =
        "// Generated by tools/qel-trigtables; do not edit. Included by tables.cpp.\n"
        "// Demos and network games depend on every bit of these tables.\n"
        "\n"
        "// 65536 x sin((i + 0.5) fine steps), five quarter turns.\n";
    WriteTable(out, "const Fixed TAB_FineSine[TAB_FINESINE_SIZE]", sine);
    out += "\n// About 65536 x tan((i - 2048 + 0.5) fine steps).\n";
    WriteTable(out, "const Fixed TAB_FineTangent[TAB_FINETANGENT_SIZE]", tangent);
    out += "\n// The binary angle of the slope i / 2048.\n";
    WriteTable(out, "const BinaryAngle TAB_SlopeToAngle[TAB_SLOPETOANGLE_SIZE]", slope);

    FILE *f = argc == 2 ? fopen(argv[1], "wb") : stdout;
    if (!f) {
        fprintf(stderr, "qel-trigtables: cannot write '%s'\n", argv[1]);
        return 1;
    }
    bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = (f == stdout ? fflush(f) == 0 : fclose(f) == 0) && ok;
    if (!ok) {
        fprintf(stderr, "qel-trigtables: writing the tables failed\n");
        return 1;
    }
    return 0;
}
