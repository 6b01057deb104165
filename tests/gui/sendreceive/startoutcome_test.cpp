/*
 * Checks the decisions and texts around a start: whether a preview is wanted, what a drop's
 * metadata says, and which reports and links a finished request leads to. Nothing is sent, because
 * FinishedRequest is never started; it writes results straight into the base class's fields, and
 * startedReports or failedReport turns them into level, text and link. The fixture keeps a
 * Location model with two lasting Locations and a temporary one, because a link is offered only
 * for a sender that the model knows and that is not temporary.
 */
#include "core/sendreceive/startoutcome.h"
#include "core/sendreceive/starttransferrules.h"

#include "core/locations/locationmodel.h"

#include <gtest/gtest.h>

namespace {

// A start request whose results the test sets as a finished body would.
class FinishedRequest : public StartTransferRequest {
public:
    FinishedRequest()
        : StartTransferRequest("Sender", "127.0.0.1", 1, LoginCredentials(), "", zx::velmorant::CertificateCheck::Skip)
    {
    }
    // An empty error means that no step left a message; failedReport then takes its text from the
    // result code.
    void finish(const Location::ID& source, const Location::ID& destination, const QString& error)
    {
        mSourceId = source;
        mDestinationId = destination;
        mErrorText = error;
    }
    void failUnregistered() { mReverseDialUnregistered = true; }
    void setBuffers(bool ok, const QString& warning)
    {
        mBuffersOk = ok;
        mBufferWarning = warning;
    }
    void setNotice(const QString& notice) { mTransportNotice = notice; }
};

class StartOutcomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The model is a process-wide singleton that may already exist when this test runs, so one
        // is made only if there is none. add() goes through sSingleton, which therefore has to be
        // set by the time the model is constructed.
        if (!LocationModel::sSingleton) {
            mOwnModel = std::make_unique<LocationModel>();
        }
        mSendId = add("Sender", false);
        mRecvId = add("Receiver", false);
        mTemporaryId = add("Link", true);
    }
    void TearDown() override
    {
        // Destroys only a model that SetUp made. Otherwise the pointer is empty, reset() does
        // nothing, and the model found in SetUp lives on.
        mOwnModel.reset();
    }

    Location::ID add(const QString& name, bool temporary)
    {
        Location location;
        // A fresh id per call keeps Locations apart even when several tests add "Sender" to the
        // same model.
        location.mId = QUuid::createUuid();
        location.mName = name;
        location.mAddress = "127.0.0.1";
        location.mTransient = temporary;
        if (temporary)
            LocationModel::sSingleton->addTemporaryLocation(location);
        else
            LocationModel::sSingleton->appendLocation(location);
        return location.mId;
    }

    std::unique_ptr<LocationModel> mOwnModel;
    Location::ID mSendId;
    Location::ID mRecvId;
    Location::ID mTemporaryId;
};

TEST(StartDecisions, ShiftShowsThePreviewCtrlSkipsItOtherwiseTheSettingDecides)
{
    // Shift beats Ctrl: with both held the preview is shown whatever the setting. Ctrl with
    // startImmediately false is the row where the key overrides a setting that would show the
    // preview. Alt counts as no modifier.
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool startImmediately;
        bool preview;
    };
    const Case cases[] = {
        {Qt::NoModifier, false, true},
        {Qt::NoModifier, true, false},
        {Qt::ShiftModifier, true, true},
        {Qt::ControlModifier, false, false},
        {Qt::ShiftModifier | Qt::ControlModifier, false, true},
        {Qt::ShiftModifier | Qt::ControlModifier, true, true},
        {Qt::AltModifier, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wantsPreview(c.modifiers, c.startImmediately), c.preview)
            << int(c.modifiers) << " " << c.startImmediately;
}

TEST(StartDecisions, DropMetadataNamesTheFirstItemAndTheRoute)
{
    FilesData first;
    first.path = "/data/in/a.txt";
    FilesData second;
    second.path = "/data/in/b.txt";
    // Only the first path is ever spelled out. With two files the second shows up as "+ more" in
    // the name and "and more" in the description, without a count; an empty drop gives an empty
    // map.
    auto one = dropUserData({first}, "Studio", boost::filesystem::path("/srv/drop"), "Office");
    EXPECT_EQ(one["name"], "\"/data/in/a.txt\"");
    EXPECT_EQ(one["description"], "\"/data/in/a.txt\" sent from \"Studio\" to folder \"/srv/drop\" on \"Office\"");
    auto two = dropUserData({first, second}, "Studio", boost::filesystem::path("/srv/drop"), "Office");
    EXPECT_EQ(two["name"], "\"/data/in/a.txt\" + more");
    EXPECT_EQ(two["description"],
              "\"/data/in/a.txt\" and more sent from \"Studio\" to folder \"/srv/drop\" on \"Office\"");
    EXPECT_TRUE(dropUserData({}, "Studio", "/srv", "Office").empty());
}

TEST_F(StartOutcomeTest, StartedTransfersLinkToTheMonitor)
{
    FinishedRequest request;
    request.finish(mSendId, mRecvId, "");
    QList<StartReport> reports = startedReports(request, "Shots", "t-42");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].level, StartReport::Message);
    EXPECT_EQ(reports[0].message.text, "'Shots': Transfer started (t-42)");
    EXPECT_EQ(reports[0].message.linkText, "Click to monitor Transfer");
    EXPECT_EQ(reports[0].message.linkTarget, "monitorTransfer:t-42");
    EXPECT_TRUE(reports[0].message.hasOwnColour);

    // The same request goes on, with only the buffer and transport fields changed. The buffer
    // warning raises the first report to a Warning and is appended to its text, while the monitor
    // link stays. The transport notice becomes a second report, whose link leads to the receiver.
    request.setBuffers(false, "small buffers");
    request.setNotice("no TCP");
    reports = startedReports(request, "Shots", "t-42");
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].level, StartReport::Warning);
    EXPECT_EQ(reports[0].message.text, "'Shots': Transfer started (t-42). NOTE: small buffers");
    EXPECT_EQ(reports[0].message.linkTarget, "monitorTransfer:t-42");
    EXPECT_EQ(reports[1].message.text, "'Shots': no TCP");
    EXPECT_EQ(reports[1].message.linkText, "Click to edit receiving location");
    EXPECT_EQ(reports[1].message.linkTarget, "editLocation:" + mRecvId.toString(QUuid::WithBraces));
}

// A one-per-file start that created transfers but missed a file says so besides the start.
TEST_F(StartOutcomeTest, AStartedTransferStillNamesAFileThatDidNotStart)
{
    FinishedRequest request;
    request.finish(mSendId, mRecvId, "Failed to create manifest: b.txt");
    const QList<StartReport> reports = startedReports(request, "Shots", "t-1");
    // The first report is still the start itself; the error text follows as a warning and not an
    // error, because t-1 was created.
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1].level, StartReport::Warning);
    EXPECT_EQ(reports[1].message.text, "'Shots': Failed to create manifest: b.txt");
}

TEST_F(StartOutcomeTest, FailureTextsAndTheLocationTheyOffer)
{
    // A non-empty error is shown as it is, and the code then plays no part in the text; with an
    // empty error the code chooses it. The last two rows differ in the Location offered: "Failed
    // to create destination: full" points to the receiver, while "Destination refused" falls to
    // the sender, so the word "destination" alone does not decide.
    struct Case {
        QString error;
        int code;
        QString text;
        int offered; // 0 sender, 1 receiver, 2 none
    };
    const Case cases[] = {
        {"", AsyncAPIRequest::Failed, "'Shots': Failed to establish network connection.", 0},
        {"", AsyncAPIRequest::AuthorizationFailed, "'Shots': Failed to authenticate user.", 0},
        {"", AsyncAPIRequest::Cancelled, "'Shots': Request failed.", 0},
        {"Failed to create destination: full", AsyncAPIRequest::Success, "'Shots': Failed to create destination: full", 1},
        {"Destination refused", AsyncAPIRequest::Success, "'Shots': Destination refused", 0},
    };
    for (const Case& c : cases) {
        FinishedRequest request;
        request.finish(mSendId, mRecvId, c.error);
        const StartReport report = failedReport(request, c.code, "Shots");
        EXPECT_EQ(report.level, StartReport::Error);
        EXPECT_EQ(report.message.text, c.text);
        const Location::ID offered = c.offered == 0 ? mSendId : mRecvId;
        EXPECT_EQ(report.message.linkTarget, "editLocation:" + offered.toString(QUuid::WithBraces)) << c.error.toStdString();
        EXPECT_EQ(report.message.linkText,
                  c.offered == 0 ? "Click to edit sending location" : "Click to edit receiving location");
    }

    // Without a registration at the sender, nothing is to be edited: the link pairs again.
    FinishedRequest unregistered;
    // Both the text and the flag are set, as for a request that gave up waiting for the
    // registration. The code is Success, so the failure shows only in these two fields.
    unregistered.finish(mSendId, mRecvId, reverseDialNotRegisteredText("127.0.0.1", "Far"));
    unregistered.failUnregistered();
    const StartReport pairAgain = failedReport(unregistered, AsyncAPIRequest::Success, "Shots");
    EXPECT_TRUE(pairAgain.message.text.contains("Log out of \"Far\" and log in again to re-pair"));
    EXPECT_EQ(pairAgain.message.linkText, "Click to pair again with sending location");
    EXPECT_EQ(pairAgain.message.linkTarget, "pairLocation:" + mSendId.toString(QUuid::WithBraces));

    // A temporary or unknown Location offers nothing to edit.
    for (const Location::ID& id : {mTemporaryId, Location::ID(QUuid::createUuid())}) {
        // The receiver is known and lasting in both rounds. By the first row of the table this
        // failure would offer the sender, so the missing link is due to the sender's id alone.
        FinishedRequest request;
        request.finish(id, mRecvId, "");
        const StartReport report = failedReport(request, AsyncAPIRequest::Failed, "Shots");
        EXPECT_FALSE(report.message.hasLink);
        EXPECT_TRUE(report.message.linkTarget.isEmpty());
    }
}

} // namespace
