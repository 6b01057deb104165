/*
 * Writes SendRate values to a byte array with QDataStream and reads them back, once streamed
 * directly and once wrapped in a QVariant.
 */
#include "core/values/sendratestream.h"

#include <QByteArray>
#include <QIODevice>
#include <QVariant>

#include <gtest/gtest.h>

using zx::velmorant::SendRate;

TEST(SendRateStream, travelsAsAVariantHoldingItsDouble)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << SendRate(-1) << SendRate(50000);
    }
    // The same bytes are decoded twice, first as QVariants and then as SendRates, which pins the
    // stored form: a plain round trip would also pass if both operators changed together.
    QDataStream asVariants(bytes);
    QVariant first;
    QVariant second;
    asVariants >> first >> second;
    EXPECT_EQ(first.typeId(), QMetaType::Double);
    EXPECT_EQ(first.toDouble(), -1.0);
    EXPECT_EQ(second.toDouble(), 50000.0);

    QDataStream asRates(bytes);
    SendRate readFirst;
    SendRate readSecond;
    asRates >> readFirst >> readSecond;
    EXPECT_EQ(readFirst, SendRate(-1));
    EXPECT_EQ(readSecond, SendRate(50000));
}

TEST(SendRateStream, carriesTheRateInsideAVariant)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << QVariant::fromValue(SendRate(1234.5));
    }
    QDataStream in(bytes);
    QVariant read;
    in >> read;
    // Checked first because value() would return a default-constructed rate if the conversion were
    // impossible.
    ASSERT_TRUE(read.canConvert<SendRate>());
    EXPECT_EQ(read.value<SendRate>(), SendRate(1234.5));
}
