// A transfer started by a drop on the send and receive page, sending slowly enough to be watched:
// the transfers page lists it moving, and its rate popup changes the rate on the sending server.
// A transfer onto a full disk fails where the user looks.
#include "core/monitor/transfersmonitor.h"
#include "inprocessclient.h"
#include "ui/browser/sendlist/filetreepaddinglabel.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/common/statuswidget.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/transfers/transfercontrols.h"
#include "ui/transfers/transferstreeview.h"
#include "ui/transfers/transferswidget.h"

#include "support/clientviews.h"
#include "support/fulldisk.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <fstream>

namespace {

using client_views::connectPanel;
using client_views::listedRow;
using client_views::startedTransferId;

constexpr uint64_t kFileSize = 3'000'000;

TEST(TransfersEndToEnd, ARunningTransferMovesAndItsPopupChangesTheRate)
{
    QTemporaryDir senderFolder;
    QTemporaryDir receiverFolder;
    const std::string senderRoot = senderFolder.path().toStdString();
    QDir().mkpath(QString::fromStdString(senderRoot + "/data/out"));
    QDir().mkpath(receiverFolder.filePath("data/in"));
    std::ofstream(senderRoot + "/data/out/reel.bin", std::ios::binary) << std::string(kFileSize, 'r');

    // 800 kbit/s: the file takes about half a minute, long enough to watch.
    test_support::StandInOptions senderOptions = e2e::remoteOptions(senderRoot, test_support::adminUser());
    senderOptions.extraArguments.insert(senderOptions.extraArguments.end(), {"--test-send-rate", "800"});
    senderOptions.commandLog = true;
    test_support::StandInServer sender(senderOptions);
    test_support::StandInServer receiver(
        e2e::remoteOptions(receiverFolder.path().toStdString(), test_support::adminUser()));
    std::string error;
    ASSERT_TRUE(sender.start(&error)) << error;
    ASSERT_TRUE(receiver.start(&error)) << error;

    e2e::InProcessClient client;
    ASSERT_TRUE(client.ready()) << client.error();
    const Location::ID from = client.addRemote(QStringLiteral("Sender"), sender, test_support::adminUser());
    const Location::ID to = client.addRemote(QStringLiteral("Receiver"), receiver, test_support::adminUser());
    SendReceiveWidget& page = client.page();
    ASSERT_TRUE(connectPanel(*page.leftPanel(), from, "/data/out"));
    ASSERT_TRUE(connectPanel(*page.rightPanel(), to, "/data/in"));

    // Ctrl skips the preview, as a user in a hurry would.
    FilesData item;
    item.path = "/data/out/reel.bin";
    item.logicalPath = "/data/in/reel.bin";
    item.type = FilesData::FileType;
    item.size = kFileSize;
    item.sizeStatus = FilesData::Known;
    QSignalSpy messages(&page, &SendReceiveWidget::statusMessage);
    emit page.rightPanel()->dropZone()->pathsDropped({item}, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return !startedTransferId(messages).empty(); }));
    const std::string id = startedTransferId(messages);

    // The transfers page lists it, and the bytes sent grow between polls.
    NavBarWidget& navBar = *client.window().navBar();
    navBar.showTransfersPanel();
    TransfersWidget& transfers = *navBar.transfersWidget();
    TransfersMonitor& monitor = *TransfersMonitor::sSingleton;
    ASSERT_TRUE(waitFor([&] { return monitor.transfer(id)->bytesSent > 0; }));
    const uint64_t first = monitor.transfer(id)->bytesSent;
    ASSERT_TRUE(waitFor([&] { return monitor.transfer(id)->bytesSent > first; }))
        << first << " status " << monitor.transfer(id)->status << " rate " << monitor.transfer(id)->sendRateMax;
    EXPECT_LT(monitor.transfer(id)->bytesSent, kFileSize);

    // The three-dot popup: a new rate, confirmed with Enter, reaches the sending server.
    ASSERT_TRUE(waitFor([&] { return listedRow(transfers, id).first != nullptr; }));
    const auto [view, row] = listedRow(transfers, id);
    emit view->buttonClicked(row);
    TransferControls* controls = transfers.transferControls();
    ASSERT_TRUE(controls && controls->isVisible());
    auto* rate = controls->findChild<QLineEdit*>(QStringLiteral("rateEdit"));
    ASSERT_TRUE(rate && rate->isEnabled());
    rate->setText(QStringLiteral("2 M"));
    QTest::keyClick(rate, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] {
        return sender.commandLog().find("\"send.setTransferSendRateMaxAsync\"") != std::string::npos;
    }));
    EXPECT_TRUE(waitFor([&] { return monitor.transfer(id)->sendRateMax == 2000; }))
        << monitor.transfer(id)->sendRateMax;
}

// The receiving server cannot write a byte (its file size limit is 0, as on a full disk): the
// transfer fails, the status line and the row say so with the reason, and the row's progress is
// what arrived, not what was sent.
TEST(TransfersEndToEnd, ATransferOntoAFullDiskFailsWhereTheUserLooks)
{
    QTemporaryDir senderFolder;
    QTemporaryDir receiverFolder;
    const std::string senderRoot = senderFolder.path().toStdString();
    QDir().mkpath(QString::fromStdString(senderRoot + "/data/out"));
    QDir().mkpath(receiverFolder.filePath("data/in"));
    std::ofstream(senderRoot + "/data/out/reel.bin", std::ios::binary) << std::string(kFileSize, 'r');

    test_support::StandInServer sender(e2e::remoteOptions(senderRoot, test_support::adminUser()));
    test_support::StandInServer receiver(
        e2e::remoteOptions(receiverFolder.path().toStdString(), test_support::adminUser()));
    std::string error;
    ASSERT_TRUE(sender.start(&error)) << error;
    {
        // The receiver's disk fills up once it has written its start files.
        test_support::FileSizeSignalIgnored survivesFullDisk;
        ASSERT_TRUE(receiver.start(&error)) << error;
    }
    // Room for a third of the file: the disk fills up in the middle of it.
    ASSERT_TRUE(test_support::fillDiskOf(receiver.pid(), kFileSize / 3));

    e2e::InProcessClient client;
    ASSERT_TRUE(client.ready()) << client.error();
    const Location::ID from = client.addRemote(QStringLiteral("Sender"), sender, test_support::adminUser());
    const Location::ID to = client.addRemote(QStringLiteral("Receiver"), receiver, test_support::adminUser());
    SendReceiveWidget& page = client.page();
    ASSERT_TRUE(connectPanel(*page.leftPanel(), from, "/data/out"));
    ASSERT_TRUE(connectPanel(*page.rightPanel(), to, "/data/in"));

    FilesData item;
    item.path = "/data/out/reel.bin";
    item.logicalPath = "/data/in/reel.bin";
    item.type = FilesData::FileType;
    item.size = kFileSize;
    item.sizeStatus = FilesData::Known;
    QSignalSpy messages(&page, &SendReceiveWidget::statusMessage);
    emit page.rightPanel()->dropZone()->pathsDropped({item}, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return !startedTransferId(messages).empty(); }));
    const std::string id = startedTransferId(messages);

    TransfersMonitor& monitor = *TransfersMonitor::sSingleton;
    ASSERT_TRUE(waitFor([&] { return monitor.transferStatus(id) == monitor::Error; }))
        << monitor.transferStatus(id);
    const monitor::Transfer failed = *monitor.transfer(id);
    ASSERT_FALSE(failed.errorMessage.empty());
    const QString reason = QString::fromStdString(failed.errorMessage);

    // The status line: the failure with its reason.
    StatusWidget& status = *client.window().statusWidget();
    EXPECT_TRUE(waitFor([&] { return status.messageText().startsWith(QLatin1String("Transfer failed.")); }, 20000))
        << status.messageText().toStdString();
    EXPECT_TRUE(status.messageText().contains(reason)) << status.messageText().toStdString();

    // The row: its status names the reason, and its progress is what the receiver took in.
    NavBarWidget& navBar = *client.window().navBar();
    navBar.showTransfersPanel();
    TransfersWidget& transfers = *navBar.transfersWidget();
    ASSERT_TRUE(waitFor([&] { return listedRow(transfers, id).first != nullptr; }));
    const auto [view, row] = listedRow(transfers, id);
    int statusColumn = -1;
    for (int column = 0; column < view->model()->columnCount(); ++column) {
        if (view->model()->headerData(column, Qt::Horizontal).toString() == QLatin1String("Status"))
            statusColumn = column;
    }
    ASSERT_GE(statusColumn, 0);
    const QModelIndex statusCell = row.sibling(row.row(), statusColumn);
    EXPECT_EQ(statusCell.data(Qt::ToolTipRole).toString(), reason);
    const uint64_t arrived = failed.bytesAcked;
    EXPECT_GT(arrived, 0u);
    EXPECT_LE(arrived, kFileSize / 3) << "sent " << failed.bytesSent;
    EXPECT_LT(failed.metrics.progress, 0.34);
    const QModelIndex percent = [&] {
        for (int column = 0; column < view->model()->columnCount(); ++column) {
            if (view->model()->headerData(column, Qt::Horizontal).toString() == QLatin1String("%"))
                return row.sibling(row.row(), column);
        }
        return QModelIndex();
    }();
    if (percent.isValid()) {
        EXPECT_NE(percent.data().toString(), QStringLiteral("100.0"));
    }
    EXPECT_FALSE(QFileInfo::exists(receiverFolder.filePath("data/in/reel.bin")));
}

} // namespace
