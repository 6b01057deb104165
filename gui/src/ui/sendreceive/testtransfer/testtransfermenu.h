#pragma once

#include "core/sendreceive/testtransferaction.h"

#include "apiclient/RemotePath.h"

#include <QObject>
#include <QPointer>

class LocationPanel;
class QAction;
class QMenu;
class QWidget;
class ServerFileJobs;

// The diagnosis button's menu: a test transfer in each direction, each enabled only when it can
// run, with the reason in its text otherwise. The sending folder's write access is checked on a
// connection of its own, off the GUI thread: meanwhile the entry waits disabled with a short
// note, and it is updated when the answer comes.
class TestTransferMenu : public QObject {
    Q_OBJECT
public:
    explicit TestTransferMenu(QWidget* parent);
    ~TestTransferMenu() override;

    QMenu* menu() const { return mMenu; }
    QAction* action(bool leftToRight) const { return leftToRight ? mLeftToRight : mRightToLeft; }

    void updateAction(QAction* action, bool leftToRight, LocationPanel* sendingPanel, LocationPanel* receivingPanel);
    // Write-access checks that have not answered yet.
    int pendingChecks() const;

    // A panel's folder while it is connected and shows its browser; empty otherwise.
    static zx::velmorant::RemotePath panelFolder(const LocationPanel* panel);

signals:
    // A write-access answer has been applied to its action.
    void checkAnswered();

private:
    void apply(QAction* action, const TestActionFacts& facts);

    QMenu* mMenu;
    QAction* mLeftToRight;
    QAction* mRightToLeft;
    ServerFileJobs* mChecks;
    // Each update counts up, so an answer for an earlier opening of the menu is dropped.
    int mGeneration[2] = {0, 0};
};
