#pragma once

#include <QString>

#include <cstdint>

// What the diagnosis menu shows for one direction of a test transfer.

// "Test transfer (left to &right)" or "Test transfer (right to &left)".
QString testTransferText(bool leftToRight);
// "Launch a test transfer from left panel to right with a temporary file." or its mirror.
QString testTransferToolTip(bool leftToRight);

// The answers of checkFolderWriteAccess, and the one the menu shows while it waits for it.
enum WriteAccess { Writable = 0, NotWritable = 1, Undetermined = 2, CheckingAccess = 3 };

// Below this API version a server cannot run a test transfer.
constexpr uint32_t kTestTransferApiVersion = 33;

struct TestActionState {
    bool enabled = true;
    QString text;
    QString toolTip;
};

// The facts the state depends on: whether both panels are connected and show a folder, the
// sending server's API version, the write-access answer for the sending folder, that folder
// and the sending Location's name (empty when unknown).
struct TestActionFacts {
    bool leftToRight = true;
    bool bothHaveFolders = false;
    uint32_t sendApiVersion = 0;
    int writeAccess = Undetermined;
    QString sendingFolder;
    QString sendingName;
};

// Enabled with the plain text and tool tip; otherwise the text ends with " - <reason>" and the
// tool tip holds the detail. While the write access is being checked the action waits, disabled,
// with a short note.
TestActionState testActionState(const TestActionFacts& facts);
