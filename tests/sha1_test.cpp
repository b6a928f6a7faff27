/*
 * Checks the SHA-1 hasher in two ways: against known digests, and against itself when the same
 * bytes arrive in different pieces. A context goes through SHA1_Init, then any number of updates,
 * then SHA1_Digest where a result is wanted. Digests are compared as hex text, so a failed check
 * prints something readable.
 */
#include "sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Two zero-padded digits per byte, so 20 bytes give 40 characters; b has room for the two digits
// and the terminator.
static std::string Hex(const Sha1Digest d) {
    std::string s;
    char b[3];
    for (int i = 0; i < 20; i++) {
        snprintf(b, sizeof(b), "%02x", d[i]);
        s += b;
    }
    return s;
}

static std::string DigestOf(const std::string &text) {
    SHA1Context c;
    SHA1_Init(&c);
    SHA1_Update(&c, text.data(), text.size());
    Sha1Digest d;
    SHA1_Digest(&c, d);
    return Hex(d);
}

TEST(Sha1, MatchesPublishedDigests) {
    struct Case { std::string text; const char *digest; } cases[] = {
        {"",                "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc",             "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                            "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        // around the block boundary: the length no longer fits from 56 bytes on
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(65, 'a'), "11655326c708d70319be2610e8a57d9a5b959d3b"},
    };
    for (auto &c : cases)
        EXPECT_EQ(DigestOf(c.text), c.digest) << c.text.size() << " bytes: " << c.text;
}

// 1000 is no multiple of 64: the first piece is 15 blocks and 40 bytes over, the second starts
// from those 40 and leaves 16, so pieces keep straddling blocks.
TEST(Sha1, MillionAInPieces) {
    SHA1Context c;
    SHA1_Init(&c);
    std::string piece(1000, 'a');
    for (int i = 0; i < 1000; i++)
        SHA1_Update(&c, piece.data(), piece.size());
    Sha1Digest d;
    SHA1_Digest(&c, d);
    EXPECT_EQ(Hex(d), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, PieceSizesDoNotMatter) {
    std::vector<uint8_t> data(1000);
    // Neighbouring bytes differ, so lost or swapped bytes change the digest, which swaps in a run
    // of one letter would not.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (uint8_t)(i * 7);
    for (size_t step : {1, 3, 55, 63, 64, 65, 127, 128, 999}) {
        SHA1Context c;
        SHA1_Init(&c);
        // The last piece is cut to what remains: a step of 999 ends with a single byte.
        for (size_t at = 0; at < data.size(); at += step)
            SHA1_Update(&c, data.data() + at, std::min(step, data.size() - at));
        // An empty update must leave the digest unchanged.
        SHA1_Update(&c, data.data(), 0);
        Sha1Digest d;
        SHA1_Digest(&c, d);
        EXPECT_EQ(Hex(d), "38f3aa587f4aa04965a359f9151092759b3a4c2a") << "pieces of " << step;
    }
}

// A full buffer is hashed only when more data comes: after 64 bytes fill is 64 and blocks 0, and
// the 65th byte makes both 1.
TEST(Sha1, FullBufferWaitsForTheNextByte) {
    SHA1Context c;
    SHA1_Init(&c);
    std::string block(64, 'a');
    SHA1_Update(&c, block.data(), 64);
    EXPECT_EQ(c.fill, 64u);
    EXPECT_EQ(c.blocks, 0u);
    SHA1_Update(&c, "a", 1);
    EXPECT_EQ(c.fill, 1u);
    EXPECT_EQ(c.blocks, 1u);
}

// The high byte goes in first whatever the host's byte order.
TEST(Sha1, FeedInt32IsBigEndian) {
    SHA1Context a, b;
    SHA1_Init(&a);
    SHA1_Init(&b);
    SHA1_FeedInt32BE(&a, 0x01020304);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    SHA1_Update(&b, bytes, 4);
    Sha1Digest da, db;
    SHA1_Digest(&a, da);
    SHA1_Digest(&b, db);
    EXPECT_EQ(Hex(da), Hex(db));
}
