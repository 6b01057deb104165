/*
 * Exercises the text side of a command console and its history without any connection: strings go
 * straight into static functions, and the exact result is compared. The steps covered are
 * expanding typed shorthand, quoting bare keys, masking sensitive values in a response and laying
 * out a result block. The history part fills a bounded list past its limit and then walks it both
 * ways. Since whole strings are compared, a change of one space or quote fails here.
 */
#include "core/diagnostics/connectionconsole.h"
#include "core/diagnostics/consolehistory.h"
#include "core/diagnostics/consoletext.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleText, ExpandsAliasesCaseSensitively)
{
    // What follows the alias and its space is appended directly to the expansion, so "r 17" ends
    // in :17 and "i 5" gives getServerInfo5. "xs" is an alias of its own, not "x" with an
    // argument.
    const struct {
        const char* typed;
        const char* expanded;
    } cases[] = {
        {"i", "getServerInfo"},
        {"i 5", "getServerInfo5"},
        {"r 17", "getRequestResult \"requestId\":17"},
        {"x 42", "send.getTransfer \"transferId\":42"},
        {"I", "I"},
        {"send.getTransfers", "send.getTransfers"},
        {"xs", "send.getTransfers"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectionConsole::expandAlias(QString::fromUtf8(c.typed)), QString::fromUtf8(c.expanded)) << c.typed;
    // The table uses four of the aliases; the count makes a change to the list show up too.
    EXPECT_EQ(consoleAliases().size(), 8);
}

TEST(ConsoleText, QuotesBareKeysOfTwoOrMoreCharacters)
{
    // A key is found after a space, a comma or an opening brace. Keys already quoted are kept, and
    // a single character such as a:1 stays bare.
    const struct {
        const char* typed;
        const char* sent;
    } cases[] = {
        {"cmd path:\"/a\",{recursive:true", "cmd \"path\":\"/a\",{\"recursive\":true"},
        {"cmd \"path\":\"/a\"", "cmd \"path\":\"/a\""},
        {"cmd a:1", "cmd a:1"},
        {"cmd \"name\":\"x yy:z\"", "cmd \"name\":\"x \"yy\":z\""},
        {"getServerInfo", "getServerInfo"},
        {"cmd one:1,two:2", "cmd \"one\":1,\"two\":2"},
        {"cmd {one:1, two:2}", "cmd {\"one\":1, \"two\":2}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConsoleText::quoteBareKeys(QString::fromUtf8(c.typed)), QString::fromUtf8(c.sent)) << c.typed;
}

TEST(ConsoleText, MasksSecretValues)
{
    const QString response = QStringLiteral(
        "{\n \"password\": \"hunter2\",\n \"secretKey\": \"a\\\"b\",\n \"proxyPassword\":\"p\",\n"
        " \"sessionToken\" : \"t\",\n \"user\": \"alice\",\n \"passwordHint\": \"kept\"\n}");
    const QString masked = ConsoleText::maskSecrets(response);
    // The one-letter values are searched with their quotes, because a bare p or t also occurs in
    // the key names. The value with an escaped quote must be masked to its true end.
    for (const char* secret : {"hunter2", "a\\\"b", "\"p\"", "\"t\""})
        EXPECT_FALSE(masked.contains(QString::fromUtf8(secret))) << secret;
    EXPECT_EQ(masked.count(QStringLiteral("\"********\"")), 4);
    EXPECT_TRUE(masked.contains(QStringLiteral("\"alice\"")));
    EXPECT_TRUE(masked.contains(QStringLiteral("\"kept\"")));
}

TEST(ConsoleText, ResultBlock)
{
    EXPECT_EQ(ConsoleText::resultBlock("getServerInfo", "", true, "", "{\n \"a\": 1\n}"),
              "Command: getServerInfo\nParams: \nResult: pass\nMessage: \n\nResponse:\n {\n \"a\": 1\n}");
    EXPECT_EQ(ConsoleText::resultBlock("x", "\"k\":1", false, "Refused.", ""),
              "Command: x\nParams: \"k\":1\nResult: fail\nMessage: Refused.\n\nResponse:\n ");
}

TEST(ConsoleHistory, WalksNewestFirstAndDropsTheOldestWhenFull)
{
    ConsoleHistory history;
    history.move(true, false);
    EXPECT_TRUE(history.isEmpty());

    // One entry more than fits, so "0" falls out and the newest is kCapacity itself.
    for (int i = 0; i < ConsoleHistory::kCapacity + 1; ++i)
        history.add(QString::number(i));
    EXPECT_EQ(history.size(), ConsoleHistory::kCapacity);
    EXPECT_EQ(history.current(), QString::number(ConsoleHistory::kCapacity));

    history.move(true, false); // empty prompt: shows the newest without moving
    EXPECT_EQ(history.position(), 0);
    history.move(true, true);
    history.move(true, true);
    EXPECT_EQ(history.current(), QString::number(ConsoleHistory::kCapacity - 2));
    history.move(false, true);
    history.move(false, true);
    history.move(false, true); // stays at the newest
    EXPECT_EQ(history.position(), 0);

    // More steps than entries: the walk must stop at the oldest.
    for (int i = 0; i < ConsoleHistory::kCapacity + 5; ++i)
        history.move(true, true);
    EXPECT_EQ(history.current(), QStringLiteral("1")); // "0" was dropped
}

} // namespace
