/*
 * Works out whether a test transfer can be offered in one direction, and with which words. The
 * facts are tested in a fixed order and the first obstacle found decides the reason and the
 * detail; with no obstacle the plain text and tool tip are used. Nothing is stored, so the caller
 * has to ask again whenever a fact changes.
 */
#include "core/sendreceive/testtransferaction.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    // Free functions have no class context of their own, so the translations are looked up under
    // this fixed one.
    return QCoreApplication::translate("SendReceiveWidget", text);
}

TestActionState disabled(bool leftToRight, const QString& reason, const QString& detail)
{
    // The plain text stays in front, as in "Test transfer (right to &left) - checking write
    // access...".
    return {false, testTransferText(leftToRight) + QStringLiteral(" - ") + reason, detail};
}

} // namespace

QString testTransferText(bool leftToRight)
{
    return leftToRight ? tr("Test transfer (left to &right)") : tr("Test transfer (right to &left)");
}

QString testTransferToolTip(bool leftToRight)
{
    return leftToRight ? tr("Launch a test transfer from left panel to right with a temporary file.")
                       : tr("Launch a test transfer from right panel to left with a temporary file.");
}

TestActionState testActionState(const TestActionFacts& facts)
{
    const bool ltr = facts.leftToRight;
    if (!facts.bothHaveFolders)
        return disabled(ltr, tr("open a folder on both sides first"),
                        tr("A test transfer moves a temporary file between the two panels. Open a folder in each "
                           "panel first."));
    // While checking, the sending server's version may not have arrived yet: it is not called
    // too old before it has answered.
    if (facts.writeAccess == CheckingAccess)
        return disabled(ltr, tr("checking write access..."),
                        tr("Checking whether a temporary file can be created in the sending folder."));
    // Version 33 passes and 32 does not. A version still at its default 0 counts as too old once
    // the access check is over.
    if (facts.sendApiVersion < kTestTransferApiVersion)
        return disabled(ltr, tr("the sending server is too old"),
                        tr("The server in the sending panel is too old to run a test transfer."));
    // Only a definite refusal blocks the test: Undetermined falls through and leaves the action
    // enabled.
    if (facts.writeAccess == NotWritable) {
        const QString detail = facts.sendingName.isEmpty()
            ? tr("You cannot create files in \"%1\". A test transfer writes a temporary file there. Open a folder "
                 "you can write to, then run the test.")
                  .arg(facts.sendingFolder)
            : tr("You cannot create files in \"%1\" on \"%2\". A test transfer writes a temporary file there. Open "
                 "a folder you can write to, then run the test.")
                  .arg(facts.sendingFolder, facts.sendingName);
        return disabled(ltr, tr("no write access to this folder"), detail);
    }
    return {true, testTransferText(ltr), testTransferToolTip(ltr)};
}
