/*
 * Checks that small client value types keep their contents through JSON and compare as expected.
 * Values are written with JsonWriter, compared as text with the whitespace removed, then parsed
 * again and read into fresh or deliberately stale variables. The text comparison fixes the wire
 * format, which a round trip alone would not.
 */
#include "apiclient/SendRate.h"
#include "apiclient/TransferIds.h"
#include "apiclient/TransportRoute.h"

#include "api/valuetestsupport.h"

#include <gtest/gtest.h>

#include <cmath>

using zx::velmorant::CopyLinksFlags;
using zx::velmorant::ManifestId;
using zx::velmorant::readTransportRoutes;
using zx::velmorant::SendRate;
using zx::velmorant::TransferId;
using zx::velmorant::TransportRoute;
using zx::velmorant::writeTransportRoutes;

TEST(SendRate, isNewlyZeroAndComparesByValue)
{
    EXPECT_EQ(SendRate().value, 0.0);
    EXPECT_LT(SendRate(-1), SendRate(0));
    EXPECT_EQ(SendRate(50000), SendRate(50000.0));
    // NaN equals nothing, itself included, and is not less than any number; the comparison
    // operators must keep that rule of double.
    EXPECT_FALSE(SendRate(NAN) == SendRate(NAN));
    EXPECT_FALSE(SendRate(NAN) < SendRate(1));
}

// Rates, ids and link flags travel as plain JSON numbers and strings.
TEST(TransferValues, roundTripAsTheirJsonScalars)
{
    const TransferId transfer = "f3c1c0de-0001";
    const ManifestId manifest = "m-77";
    // The largest 32-bit unsigned value; written as a signed number it would come out as -1.
    const CopyLinksFlags flags = 4294967295u;
    const std::string text = writtenJson([&](JsonWriter& writer) {
        writer.StartObject();
        writer.Key("transferId");
        writer.String(transfer);
        writer.Key("manifestId");
        writer.String(manifest);
        writer.Key("symlinkOptions");
        writer.Uint(flags);
        writer.Key("sendRateMax");
        // Double keeps the fraction, so the text holds -1.0 and not -1.
        writer.Double(SendRate(-1).value);
        writer.EndObject();
    });
    EXPECT_EQ(text, R"({"transferId":"f3c1c0de-0001","manifestId":"m-77","symlinkOptions":4294967295,"sendRateMax":-1.0})");

    ParsedJson document(text);
    // The targets start out different from the written values, so the comparisons below prove that
    // get() stored something.
    TransferId readTransfer;
    ManifestId readManifest;
    CopyLinksFlags readFlags = 0;
    SendRate readRate;
    EXPECT_TRUE(document.root().get("transferId", readTransfer));
    EXPECT_TRUE(document.root().get("manifestId", readManifest));
    EXPECT_TRUE(document.root().get("symlinkOptions", readFlags));
    EXPECT_TRUE(document.root().get("sendRateMax", readRate.value));
    EXPECT_EQ(readTransfer, transfer);
    EXPECT_EQ(readManifest, manifest);
    EXPECT_EQ(readFlags, flags);
    EXPECT_EQ(readRate, SendRate(-1));
}

TEST(TransportRoute, roundTripsInListOrder)
{
    // Sorting by prefix would swap these two, so the expected text also proves that list order is
    // kept.
    const std::vector<TransportRoute> routes = {{"10.0.0.0/8", "tcp"}, {"0.0.0.0/0", "udp"}};
    const std::string text = writtenJson([&](JsonWriter& writer) { writeTransportRoutes(writer, routes); });
    EXPECT_EQ(text, R"([{"prefix":"10.0.0.0/8","transport":"tcp"},{"prefix":"0.0.0.0/0","transport":"udp"}])");
    EXPECT_EQ(writtenJson([](JsonWriter& writer) { writeTransportRoutes(writer, {}); }), "[]");

    ParsedJson document(text);
    // The stale entry must be replaced and not appended to, hence a size of 2 and not 3 below.
    std::vector<TransportRoute> read = {{"stale", "stale"}};
    ASSERT_TRUE(readTransportRoutes(document.root(), read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].prefix, "0.0.0.0/0");
    EXPECT_EQ(read[1].transport, "udp");

    // An object at the root is refused even though it contains an array, and the two routes read
    // earlier stay in the vector.
    ParsedJson notArray(R"({"routes": []})");
    EXPECT_FALSE(readTransportRoutes(notArray.root(), read));
    EXPECT_EQ(read.size(), 2u);
}
