/*
 * Builds the menu with one test transfer action per direction and decides when each can be chosen.
 * updateAction gathers facts from both panels, shows at once what they allow, and asks the sending
 * server about write access if that is still open. The answer comes later through ServerFileJobs;
 * it is applied only if no newer update of the same direction has begun, and checkAnswered is then
 * emitted.
 */
#include "ui/sendreceive/testtransfer/testtransfermenu.h"

#include "core/browser/tree/filebrowsermodel.h"
#include "core/locations/locationmodel.h"
#include "core/sendreceive/serverfilejobs.h"
#include "core/sendreceive/testfilejobs.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/tree/filebrowsertreeview.h"

#include <QAction>
#include <QMenu>
#include <QStackedWidget>

TestTransferMenu::TestTransferMenu(QWidget* parent)
    : QObject(parent)
    , mMenu(new QMenu(parent))
    , mChecks(new ServerFileJobs(this))
{
    // QMenu does not show the tool tips of its actions by default.
    mMenu->setToolTipsVisible(true);
    mLeftToRight = mMenu->addAction(testTransferText(true));
    mLeftToRight->setToolTip(testTransferToolTip(true));
    mLeftToRight->setObjectName(QStringLiteral("testTransferLeftToRight"));
    mRightToLeft = mMenu->addAction(testTransferText(false));
    mRightToLeft->setToolTip(testTransferToolTip(false));
    mRightToLeft->setObjectName(QStringLiteral("testTransferRightToLeft"));
}

TestTransferMenu::~TestTransferMenu() = default;

int TestTransferMenu::pendingChecks() const
{
    return mChecks->runningCount();
}

zx::velmorant::RemotePath TestTransferMenu::panelFolder(const LocationPanel* panel)
{
    // An empty path stands for no usable folder: no panel, no connection, or a page other than the
    // browser in front.
    if (!panel || panel->connectionState() != connection_state::Connected
        || panel->pageStack()->currentIndex() != LocationPanel::kBrowserPage)
        return {};
    const FileBrowserModel* model = panel->browser()->fileBrowserModel();
    return model ? model->currentFolder() : zx::velmorant::RemotePath();
}

void TestTransferMenu::updateAction(QAction* action, bool leftToRight, LocationPanel* sendingPanel,
                                    LocationPanel* receivingPanel)
{
    const int slot = leftToRight ? 0 : 1;
    // Raised before the early returns too, so a disconnected panel also makes a running check
    // outdated. If updates 5 and 6 follow each other, the answer to 5 finds 6 here and is dropped.
    const int generation = ++mGeneration[slot];
    TestActionFacts facts;
    facts.leftToRight = leftToRight;
    const zx::velmorant::RemotePath folder = panelFolder(sendingPanel);
    facts.bothHaveFolders = !folder.empty() && !panelFolder(receivingPanel).empty();
    // Past this point both panels are non-null, since panelFolder gives an empty path for a null
    // one.
    if (!facts.bothHaveFolders) {
        apply(action, facts);
        return;
    }
    // The model can be gone by the time the answer arrives.
    QPointer<const FileBrowserModel> model(sendingPanel->browser()->fileBrowserModel());
    facts.sendApiVersion = model ? model->apiVersion() : 0;
    // Zero: the server's information has not arrived yet; it is read again with the answer.
    const bool versionKnown = facts.sendApiVersion != 0;
    facts.sendingFolder = QString::fromStdString(folder.string());
    const LocationModel* locations = LocationModel::sSingleton;
    const Location* sending =
        locations ? locations->findById(sendingPanel->locationSelector()->currentLocationId()) : nullptr;
    facts.sendingName = sending ? sending->mName : QString();
    // An unknown version is 0 and would compare as too old, hence the test of versionKnown first.
    if ((versionKnown && facts.sendApiVersion < kTestTransferApiVersion) || !sending) {
        // Too old, or a Location no longer known, whose folder cannot be asked about.
        apply(action, facts);
        return;
    }
    facts.writeAccess = CheckingAccess;
    // Shows the checking state while the server is being asked.
    apply(action, facts);
    QPointer<QAction> target(action);
    mChecks->run(*sending, "Write access check", writeAccessJob(folder.genericString()), Undetermined,
                 [this, target, facts, model, versionKnown, slot, generation](int answer,
                                                                              const std::string&) mutable {
                     // facts is the callback's own copy from the time of asking, so only the
                     // version, if it was missing, and the answer are filled in.
                     if (!target || generation != mGeneration[slot])
                         return;
                     if (!versionKnown)
                         facts.sendApiVersion = model ? model->apiVersion() : 0;
                     facts.writeAccess = answer;
                     apply(target, facts);
                     emit checkAnswered();
                 });
}

void TestTransferMenu::apply(QAction* action, const TestActionFacts& facts)
{
    // Enabling, text and tool tip come from one state, so they agree with each other at every
    // stage of the check.
    const TestActionState state = testActionState(facts);
    action->setEnabled(state.enabled);
    action->setText(state.text);
    action->setToolTip(state.toolTip);
}
