#include "core/values/texts/ratetext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using zx::velmorant::SendRate;

TEST(RateText, UnitMultipliers)
{
    EXPECT_EQ(bandwidthUnitMultiplier(""), 1e6);
    EXPECT_EQ(bandwidthUnitMultiplier("k"), 1e3);
    EXPECT_EQ(bandwidthUnitMultiplier("Mbps"), 1e6);
    EXPECT_EQ(bandwidthUnitMultiplier("g"), 1e9);
    EXPECT_EQ(bandwidthUnitMultiplier("T"), 1e12);
    EXPECT_EQ(bandwidthUnitMultiplier("B"), 1.0);
    EXPECT_EQ(bandwidthUnitMultiplier("x"), 1.0);
    EXPECT_EQ(bandwidthUnitMultiplier(QString(QChar(0x039a))), 1.0); // Greek capital kappa
}

TEST(RateText, ValidateTable)
{
    const struct {
        const char* text;
        QValidator::State state;
    } cases[] = {
        {"", QValidator::Intermediate},       {"a", QValidator::Intermediate},
        {"of", QValidator::Intermediate},     {"n", QValidator::Intermediate},
        {"-", QValidator::Intermediate},      {"-1.", QValidator::Intermediate},
        {"AUTO", QValidator::Acceptable},     {"Off", QValidator::Acceptable},
        {"-1", QValidator::Acceptable},       {"-1.0", QValidator::Acceptable},
        {"24 K", QValidator::Acceptable},     {"24kbps", QValidator::Acceptable},
        {"0.024 M", QValidator::Acceptable},  {"1 G", QValidator::Acceptable},
        {"100", QValidator::Acceptable},      {"100 ", QValidator::Acceptable},
        {"23.9 K", QValidator::Intermediate}, {"100 B", QValidator::Intermediate},
        {".", QValidator::Intermediate},      {"24000 bps", QValidator::Acceptable},
        {"K", QValidator::Invalid},           {"x", QValidator::Invalid},
        {"100 Mbit/s", QValidator::Invalid},  {"50 M ", QValidator::Invalid},
        {" auto", QValidator::Invalid},       {"-1.00", QValidator::Invalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validateBandwidth(c.text), c.state) << '"' << c.text << '"';
}

TEST(RateText, ParseTable)
{
    const struct {
        const char* text;
        double rate;
    } cases[] = {
        {" Auto ", -1},  {"-1.000", -1},    {"off", -1},     {"100", 100000},
        {"1.5 G", 1500000}, {"64 K", 64},   {"800 b", 0.8},  {"abc", 0},
        {"B", 0},        {"2 Tbps", 2e9},   {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(parseBandwidth(c.text).value, c.rate) << '"' << c.text << '"';
}

TEST(RateText, FormatTable)
{
    const struct {
        double rate;
        const char* shortForm;
        const char* longForm;
    } cases[] = {
        {-1, "auto", "auto"},
        {0, "0.0 B", "0.0 bit/s"},
        {0.5, "500.0 B", "500.0 bit/s"},
        {1, "1.0 K", "1.0 Kbit/s"},
        {50000, "50.0 M", "50.0 Mbit/s"},
        {1500000, "1.5 G", "1.5 Gbit/s"},
        {2000000000, "2.0 T", "2.0 Tbit/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatBandwidth(SendRate(c.rate), 0), c.shortForm) << c.rate;
        EXPECT_EQ(formatBandwidth(SendRate(c.rate), 1), c.longForm) << c.rate;
    }
}

TEST(RateText, ShortFormReadsBackToTheNearestTenthOfItsUnit)
{
    for (const double rate : {24.0, 99.99, 1234.5, 50000.0, 987654.0, 3.3e7}) {
        const QString text = formatBandwidth(SendRate(rate), 0);
        EXPECT_EQ(validateBandwidth(text), QValidator::Acceptable) << text.toStdString();
        const double unit = std::pow(1000.0, std::floor(std::log10(rate * 1000.0) / 3.0)) / 1000.0;
        EXPECT_NEAR(parseBandwidth(text).value, std::round(rate / unit * 10.0) * unit / 10.0, unit * 1e-9)
            << text.toStdString();
    }
}

TEST(RateText, DurationTable)
{
    const struct {
        const char* text;
        char defaultUnit;
        int seconds;
    } cases[] = {
        {"90m", 'd', 5400},  {"1.5h", 'd', 5400},  {"2", 'd', 172800}, {"2", 'm', 120},
        {"1w", 'd', 604800}, {"2 H", 'd', 7200},   {"bad", 'd', 0},    {"0.5d", 'm', 43200},
        {" 3d ", 'm', 259200}, {"", 'd', 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDuration(c.text, QLatin1Char(c.defaultUnit)), c.seconds) << '"' << c.text << '"';
}

TEST(RateText, DurationsBeyondTheIntRangeAreClamped)
{
    constexpr int most = std::numeric_limits<int>::max();
    EXPECT_EQ(parseDuration("3551w", 'd'), most);  // about 68 years and a week
    EXPECT_EQ(parseDuration("24855d", 'd'), 2147472000); // still fits
    EXPECT_EQ(parseDuration("24856", 'd'), most);
    EXPECT_EQ(parseDuration(QString(400, QLatin1Char('9')) + "w", 'd'), most);
}

} // namespace
