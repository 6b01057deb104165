/*
 * Checks how TransferQueueReports watches started transfers and announces those stuck in a queue.
 * begin() registers an id with a display name, and update() looks its record up again and either
 * reports it, drops it or keeps waiting. The fixture supplies the records and the clock, so a test
 * changes a record or moves the time, calls update(), and then inspects isWaitingFor() and the
 * recorded statusMessage signals.
 */
#include "core/sendreceive/transferqueuereports.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <map>

namespace {

// A monitor of the test's own: records by id, and a clock the test moves.
class QueueReportsTest : public ::testing::Test {
protected:
    // Stores a new object instead of changing the old one, so code under test sees the new status
    // only by looking the id up again.
    void setRecord(const std::string& id, monitor::Status status, int32_t position = 0)
    {
        auto transfer = std::make_shared<monitor::Transfer>();
        transfer->transferId = id;
        transfer->status = status;
        transfer->queuePosition = position;
        mRecords[id] = transfer;
    }

    QStringList texts() const
    {
        QStringList list;
        for (const QList<QVariant>& call : mSpy)
            list << call.at(0).value<StatusMessage>().text;
        return list;
    }

    // The records and the clock value are declared before mReports because its callbacks read them
    // through this; they are thus built earlier and destroyed later.
    std::map<std::string, std::shared_ptr<monitor::Transfer>> mRecords;
    int64_t mNow = 1000;
    TransferQueueReports mReports{[this](const std::string& id) {
        const auto found = mRecords.find(id);
        // An unknown id yields a default record with no id, not a null pointer.
        return found == mRecords.end() ? std::make_shared<monitor::Transfer>() : found->second;
    }};
    // Must follow mReports, whose signal it connects to on construction.
    QSignalSpy mSpy{&mReports, &TransferQueueReports::statusMessage};

    void SetUp() override
    {
        mReports.setClock([this] { return mNow; });
    }
};

TEST_F(QueueReportsTest, AWaitingTransferIsReportedOnceWithItsPositionAndLink)
{
    setRecord("t1", monitor::Sending);
    mReports.begin("t1", "Shots");
    EXPECT_TRUE(mSpy.isEmpty());
    EXPECT_TRUE(mReports.isWaitingFor("t1"));

    setRecord("t1", monitor::Waiting, 3);
    mReports.update();
    // The second call must stay silent: the report has ended the wait, so one message is expected,
    // not two.
    mReports.update();
    ASSERT_EQ(mSpy.size(), 1);
    const StatusMessage message = mSpy.first().at(0).value<StatusMessage>();
    EXPECT_EQ(message.text, "'Shots': queued on the sending server, number 3 in the queue -- there is no bandwidth "
                            "free for it yet. It starts on its own.");
    EXPECT_EQ(message.linkText, "Click to monitor Transfer");
    EXPECT_EQ(message.linkTarget, "monitorTransfer:t1");
    EXPECT_FALSE(mReports.isWaitingFor("t1"));
}

TEST_F(QueueReportsTest, QueueTextsByStatus)
{
    struct Case {
        monitor::Status status;
        int32_t position;
        const char* text; // null: nothing to report
    };
    // A position of 0 means no number is shown. Held leaves the number out even when it is 4, and
    // Pending gives no text despite position 2.
    const Case cases[] = {
        {monitor::Waiting, 0, "queued on the sending server -- there is no bandwidth free for it yet. It starts on its own."},
        {monitor::Waiting, 12, "queued on the sending server, number 12 in the queue -- there is no bandwidth free for "
                               "it yet. It starts on its own."},
        {monitor::Held, 4, "queued by the receiving server -- there is no bandwidth free for it yet. It starts on its own."},
        {monitor::Pending, 2, nullptr},
        {monitor::Sending, 0, nullptr},
    };
    for (const Case& c : cases) {
        monitor::Transfer transfer;
        transfer.transferId = "t";
        transfer.status = c.status;
        transfer.queuePosition = c.position;
        const std::optional<QString> text = TransferQueueReports::queueText(transfer);
        // value_or turns a missing text into "-", so that row fails with a readable difference
        // instead of reading an empty optional.
        if (c.text)
            EXPECT_EQ(text.value_or("-"), QString(c.text)) << int(c.status);
        else
            EXPECT_FALSE(text) << int(c.status);
    }
}

// A transfer that waits in a status that neither reports nor ends the wait is given up after a
// minute, without a report; one that runs, ends, is suspended or is unknown is dropped at once.
TEST_F(QueueReportsTest, TheWaitEndsAfterAMinuteOrWhenTheTransferLeavesTheQueue)
{
    setRecord("pending", monitor::Pending);
    mReports.begin("pending", "P");
    // The wait began at 1000, so the clock now reads 61000 and exactly 60000 have passed. The
    // limit is exceeded only at 60001, one step later.
    mNow += 60000;
    mReports.update();
    EXPECT_TRUE(mReports.isWaitingFor("pending")) << "exactly a minute still waits";
    mNow += 1;
    mReports.update();
    EXPECT_FALSE(mReports.isWaitingFor("pending"));

    for (monitor::Status ending : {monitor::Complete, monitor::Error, monitor::Suspended, monitor::Canceled}) {
        // Each round starts from Pending and asserts the wait, so its end can only come from the
        // status set afterwards. The id can be reused because the previous round dropped it.
        setRecord("t", monitor::Pending);
        mReports.begin("t", "T");
        ASSERT_TRUE(mReports.isWaitingFor("t"));
        setRecord("t", ending);
        mReports.update();
        EXPECT_FALSE(mReports.isWaitingFor("t")) << int(ending);
    }
    setRecord("gone", monitor::Pending);
    mReports.begin("gone", "G");
    // From here the lookup returns the empty record. update() drops such a transfer, whereas
    // begin() accepts an id it cannot find.
    mRecords.erase("gone");
    mReports.update();
    EXPECT_FALSE(mReports.isWaitingFor("gone"));
    // Covers the whole test: none of these endings may send a message, and any that did is
    // printed.
    EXPECT_TRUE(mSpy.isEmpty()) << texts().join('\n').toStdString();
}

TEST_F(QueueReportsTest, AnUnknownOrWaitingTransferAtTheStart)
{
    mReports.begin("unknown", "U");
    EXPECT_TRUE(mReports.isWaitingFor("unknown")) << "the monitor may not have polled it yet";
    EXPECT_FALSE(mReports.reportPosition("unknown", "U"));

    setRecord("w", monitor::Waiting);
    // begin() examines the record itself, so a transfer already queued is reported without an
    // update().
    mReports.begin("w", "W");
    EXPECT_FALSE(mReports.isWaitingFor("w")) << "reported at once";
    ASSERT_EQ(mSpy.size(), 1);
    EXPECT_TRUE(texts().first().startsWith("'W': queued on the sending server -- "));
}

} // namespace
