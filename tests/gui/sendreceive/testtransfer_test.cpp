/*
 * Checks a test transfer from its action to its start dialog, stopping short of a transfer itself.
 * The first two tests call plain functions: facts, paths and flags go in, and the returned state,
 * file name, item and user data are compared with literals. The remaining tests build a real
 * TestTransferStartDialog over two Locations, drive its widgets and read the outcome through
 * params(). The dialog remembers choices in static members that outlive it, so the fixture resets
 * them before each test.
 */
#include "core/sendreceive/testtransferaction.h"
#include "core/sendreceive/testtransferitem.h"
#include "core/locations/location.h"
#include "support/modalscript.h"
#include "ui/sendreceive/testtransfer/testtransferstartdialog.h"

#include "ui_testtransferstartdialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

using zx::velmorant::RemotePath;

TEST(TestTransferAction, ReasonsAndDetailsFollowTheFacts)
{
    struct Case {
        bool leftToRight;
        bool folders;
        uint32_t apiVersion;
        int access;
        const char* name;
        bool enabled;
        // The & is part of the expected text: Qt takes the letter after it as the shortcut, r for
        // one direction and l for the other.
        const char* text;
        const char* toolTip;
    };
    // Versions 32 and 33 sit on either side of the limit: 32 is refused as too old, while 33 gets
    // past that check and fails on write access instead. Undetermined access leaves the action
    // enabled; NotWritable and CheckingAccess disable it. The two NotWritable rows differ only in
    // the name, and an empty name must drop the whole 'on "B"' part rather than leave empty
    // quotes.
    const Case cases[] = {
        {true, false, 60, Writable, "B", false, "Test transfer (left to &right) - open a folder on both sides first",
         "A test transfer moves a temporary file between the two panels. Open a folder in each panel first."},
        {false, false, 60, Writable, "B", false,
         "Test transfer (right to &left) - open a folder on both sides first",
         "A test transfer moves a temporary file between the two panels. Open a folder in each panel first."},
        {true, true, 32, Writable, "B", false, "Test transfer (left to &right) - the sending server is too old",
         "The server in the sending panel is too old to run a test transfer."},
        {true, true, 33, NotWritable, "B", false, "Test transfer (left to &right) - no write access to this folder",
         "You cannot create files in \"/data/in\" on \"B\". A test transfer writes a temporary file there. Open a "
         "folder you can write to, then run the test."},
        {true, true, 33, NotWritable, "", false, "Test transfer (left to &right) - no write access to this folder",
         "You cannot create files in \"/data/in\". A test transfer writes a temporary file there. Open a folder you "
         "can write to, then run the test."},
        {true, true, 60, CheckingAccess, "B", false, "Test transfer (left to &right) - checking write access...",
         "Checking whether a temporary file can be created in the sending folder."},
        // The sending server's version has not arrived while the check runs: not "too old" yet.
        {true, true, 0, CheckingAccess, "B", false, "Test transfer (left to &right) - checking write access...",
         "Checking whether a temporary file can be created in the sending folder."},
        {true, true, 60, Undetermined, "B", true, "Test transfer (left to &right)",
         "Launch a test transfer from left panel to right with a temporary file."},
        {false, true, 60, Writable, "B", true, "Test transfer (right to &left)",
         "Launch a test transfer from right panel to left with a temporary file."},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so no fact carries over from the row before.
        TestActionFacts facts;
        facts.leftToRight = c.leftToRight;
        facts.bothHaveFolders = c.folders;
        facts.sendApiVersion = c.apiVersion;
        facts.writeAccess = c.access;
        facts.sendingFolder = QStringLiteral("/data/in");
        facts.sendingName = QString::fromUtf8(c.name);
        const TestActionState state = testActionState(facts);
        // A bare true/false mismatch would not tell which row failed, so the row's text is added
        // to the message.
        EXPECT_EQ(state.enabled, c.enabled) << c.text;
        EXPECT_EQ(state.text.toStdString(), c.text);
        EXPECT_EQ(state.toolTip.toStdString(), c.toolTip);
    }
}

TEST(TestTransferItem, FileNameItemAndTexts)
{
    // The argument shows up in the name as "1m", followed by twelve lower-case hex digits. The
    // pattern is anchored at both ends, so extra characters fail too.
    const std::string name = testFileName(1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^veltest_1m_[0-9a-f]{12}\\.tmp$"))
                    .match(QString::fromStdString(name))
                    .hasMatch())
        << name;
    EXPECT_NE(testFileName(1), name) << "a new name for every test";

    // One folder ends in a slash and the other does not; both must join to the name with exactly
    // one slash.
    const FilesData item = makeTestItem(RemotePath("/data/out"), RemotePath("/home/in/"), name, 1);
    EXPECT_EQ(item.path.generic_string(), "/data/out/" + name);
    EXPECT_EQ(item.logicalPath.generic_string(), "/home/in/" + name);
    EXPECT_EQ(item.type, 4);
    EXPECT_EQ(item.size, 1048576u);
    // The size has to be computed in 64 bits: 1000000 * 1048576 is 1048576000000, far beyond the
    // 4294967295 that 32 bits can hold.
    EXPECT_EQ(makeTestItem(RemotePath("/a"), RemotePath("/b"), name, 1000000).size, 1000000ull * 1048576ull);

    // These flags name what is switched on. Both set gives a plain name, and each missing one is
    // listed in brackets, so 0 yields "(no read, no write)".
    const auto both = testTransferUserData(item, kTestReads | kTestWrites, "A", RemotePath("/home/in"), "B");
    EXPECT_EQ(both.at("name"), "Test transfer to B");
    EXPECT_EQ(both.at("description"),
              QString::fromStdString("\"/data/out/" + name + "\" sent from \"A\" to \"/home/in\" on \"B\""));
    EXPECT_EQ(testTransferUserData(item, 0, "A", RemotePath("/home/in"), "B").at("name"),
              "Test transfer to B (no read, no write)");
    EXPECT_EQ(testTransferUserData(item, kTestReads, "A", RemotePath("/home/in"), "B").at("name"),
              "Test transfer to B (no write)");
}

// The dialog over two Locations; the remembered choices start from their first-run values.
class TestTransferStartDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this reset, the size and write choice accepted in
        // OnlyAnAcceptedDialogIsRemembered would show up in whichever dialog test runs next in the
        // same process.
        TestTransferStartDialog::sLastSizeIndex = 0;
        TestTransferStartDialog::sDisableRead = false;
        TestTransferStartDialog::sDisableWrite = false;
        mSource.mName = QStringLiteral("A");
        mDestination.mName = QStringLiteral("B");
    }

    std::unique_ptr<TestTransferStartDialog> makeDialog()
    {
        // The dialog receives raw pointers to fixture members. The returned owner must therefore
        // stay local to the test body, where it is destroyed before them and before mParent could
        // delete the dialog as its child.
        return std::make_unique<TestTransferStartDialog>(mSourceApi, mDestinationApi, &mSource, &mDestination,
                                                         RemotePath("/data/out"), RemotePath("/home/in"), &mParent);
    }

    // A QWidget needs an existing QApplication, so the test program must create one before this
    // fixture is constructed.
    QWidget mParent;
    Location mSource;
    Location mDestination;
    // Each side gets its own handle, which lets the swap test tell from params() which side it was
    // given.
    zx::velmorant::SharedApi mSourceApi = zx::velmorant::makeSharedApi();
    zx::velmorant::SharedApi mDestinationApi = zx::velmorant::makeSharedApi();
};

TEST_F(TestTransferStartDialogTest, FirstRunSizesAndLabel)
{
    auto dialog = makeDialog();
    EXPECT_EQ(dialog->windowTitle(), "Transfer ready");
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    QComboBox* sizes = dialog->ui->sizeComboBox;
    // Stops the test here if the list is shorter, because the checks below address entries 7 and 8
    // by index.
    ASSERT_EQ(sizes->count(), 9);
    EXPECT_EQ(sizes->itemText(7), "102400 (100 GB)");
    EXPECT_EQ(sizes->itemText(8), "1000000 (1 TB)");
    TestTransferStartDialog::Params params = dialog->params();
    EXPECT_EQ(params.sizeIndex, 0);
    EXPECT_EQ(params.size, 1u);
    // Checking a box switches something off, so the flags run opposite to the boxes: none checked
    // gives 3, both checked gives 0.
    EXPECT_EQ(params.flags, 3) << "reads and writes on";
    EXPECT_EQ(dialog->ui->fromToLabel->text(), "[A] \"/data/out\"  \u279B  [B] \"/home/in\"");
    EXPECT_EQ(dialog->ui->fromToLabel->toolTip(), "Send a test file from [A] \"/data/out\" to [B] \"/home/in\"");

    // Params is a copy of the dialog's state at the time of the call, so it has to be fetched
    // again after the widgets change. The size must come out as 102400 although the entry's text
    // also carries "(100 GB)".
    sizes->setCurrentIndex(7);
    dialog->ui->readCheckBox->setChecked(true);
    dialog->ui->writeCheckBox->setChecked(true);
    params = dialog->params();
    EXPECT_EQ(params.size, 102400u);
    EXPECT_EQ(params.flags, 0);
}

TEST_F(TestTransferStartDialogTest, OnlyAnAcceptedDialogIsRemembered)
{
    {
        auto dialog = makeDialog();
        // exec() does not return until the dialog closes, so the steps that fill it in and click a
        // button must be set up beforehand.
        ModalScript script({[](QWidget* shown) {
            auto* d = static_cast<TestTransferStartDialog*>(shown);
            d->ui->sizeComboBox->setCurrentText("4000");
            d->ui->writeCheckBox->setChecked(true);
            d->ui->startButton->click();
        }});
        // QDialog returns 1 for accepted and 0 for rejected.
        EXPECT_EQ(dialog->exec(), 1);
    }
    {
        auto dialog = makeDialog();
        EXPECT_EQ(dialog->ui->sizeComboBox->currentText(), "4000");
        EXPECT_TRUE(dialog->ui->writeCheckBox->isChecked());
        EXPECT_FALSE(dialog->ui->readCheckBox->isChecked());
        // Only the write box is checked, which takes 2 away from 3 and leaves 1 for reading.
        EXPECT_EQ(dialog->params().flags, 1);
        ModalScript script({[](QWidget* shown) {
            auto* d = static_cast<TestTransferStartDialog*>(shown);
            // Size and read choice are both moved away from the remembered values; otherwise a
            // dialog that stored them on cancel would go unnoticed below.
            d->ui->sizeComboBox->setCurrentIndex(0);
            d->ui->readCheckBox->setChecked(true);
            d->ui->cancelButton->click();
        }});
        EXPECT_EQ(dialog->exec(), 0);
    }
    auto dialog = makeDialog();
    EXPECT_EQ(dialog->ui->sizeComboBox->currentText(), "4000") << "a cancelled dialog changes nothing";
    EXPECT_FALSE(dialog->ui->readCheckBox->isChecked());
}

// A swap has to move location, connection and path together; if one stayed behind, the test file
// would be sent from a folder on the wrong server. The label must follow as well, since it is what
// the user reads before starting.
TEST_F(TestTransferStartDialogTest, SwapsExchangeTheSidesAndTwoRestoreThem)
{
    auto dialog = makeDialog();
    dialog->ui->swapButton->click();
    TestTransferStartDialog::Params params = dialog->params();
    EXPECT_TRUE(dialog->swapped());
    EXPECT_EQ(params.source, &mDestination);
    EXPECT_EQ(params.sourceApi, mDestinationApi);
    EXPECT_EQ(params.sourcePath.string(), "/home/in");
    EXPECT_EQ(params.destinationPath.string(), "/data/out");
    EXPECT_EQ(dialog->ui->fromToLabel->text(), "[B] \"/home/in\"  \u279B  [A] \"/data/out\"");

    // The second click must bring back the original sides, and swapped() must report the current
    // state rather than that a swap once happened.
    dialog->ui->swapButton->click();
    params = dialog->params();
    EXPECT_FALSE(dialog->swapped());
    EXPECT_EQ(params.source, &mSource);
    EXPECT_EQ(params.destinationApi, mDestinationApi);
    EXPECT_EQ(params.sourcePath.string(), "/data/out");
}

} // namespace
