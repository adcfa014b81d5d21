/*
 * Compares Md5 digests with known values, feeding the same bytes in different splits, because the
 * digest must depend on the bytes and not on how the Update calls divide them. Each digest uses a
 * new object: Update any number of times, then FinishHex once.
 */
#include "Md5.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace Norvane;

// The RFC 1321 test suite, each text given whole and in pieces of 1, 7 and 63 bytes (pieces that
// straddle the 64-byte blocks and the padding).
TEST(Md5, DigestsTheReferenceSuiteWholeAndInPieces)
{
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {std::string("1234567890") + "1234567890" + "1234567890" + "1234567890" + "1234567890" + "1234567890"
             + "1234567890" + "1234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases)
    {
        Md5 whole;
        whole.Update(text.data(), text.size());
        EXPECT_EQ(whole.FinishHex(), digest) << '"' << text << '"';
        for (size_t piece : {1u, 7u, 63u})
        {
            Md5 pieces;
            // The last piece is cut to the bytes that remain. For the empty text the loop does not
            // run, so FinishHex is also tested without a preceding Update.
            for (size_t at = 0; at < text.size(); at += piece)
                pieces.Update(text.data() + at, std::min(piece, text.size() - at));
            EXPECT_EQ(pieces.FinishHex(), digest) << '"' << text << "\" in pieces of " << piece;
        }
    }
}

TEST(Md5, DigestsAMillionBytes)
{
    // A chunk is 15 blocks of 64 bytes plus 40, so most calls start inside a partly filled block.
    const std::string chunk(1000, 'a');
    Md5 md5;
    for (int i = 0; i < 1000; ++i)
        md5.Update(chunk.data(), chunk.size());
    EXPECT_EQ(md5.FinishHex(), "7707d6ae4e027c70eea2a935c2296f21");
}
