/*
 * Checks the tree of components in the licence dialog against the licence texts collected for the
 * client. The first test follows the dialog from its initial selection to a top-level row; the
 * second looks into the collected texts without a dialog.
 */
#include "ui/mainwindow/softwarelicensesdialog.h"

#include "core/common/clientlicenses.h"
#include "mainwindowtestapp.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTreeWidget>

TEST(SoftwareLicensesDialog, ListsWhatTheBuildShipsAndOpensOnOpenSsl)
{
    SoftwareLicensesDialog dialog;
    QTreeWidget* tree = dialog.mLicenseTree;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* client = tree->topLevelItem(0);
    QTreeWidgetItem* server = tree->topLevelItem(1);
    EXPECT_EQ(client->text(0), QStringLiteral("Client"));
    EXPECT_EQ(server->text(0), QStringLiteral("Server"));
    EXPECT_EQ(server->childCount(), 0) << "no embedded server in this test";

    QStringList names;
    for (int i = 0; i < client->childCount(); ++i) {
        names << client->child(i)->text(0);
        EXPECT_EQ(client->child(i)->data(0, Qt::UserRole), QVariant(0));
    }
    // The rows are in alphabetical order, so the entry selected at the start is not simply the
    // first. The extra parentheses keep the commas of the list from splitting the macro's
    // arguments.
    EXPECT_EQ(names, (QStringList{"Boost", "OpenSSL (QtNetwork)", "Qt", "RapidJSON", "Roboto", "zlib"}));

    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("OpenSSL (QtNetwork)"));
    const QString openSsl = dialog.mLicenseText->toPlainText();
    EXPECT_TRUE(openSsl.contains(QStringLiteral("Upstream-Name: OpenSSL")));
    EXPECT_TRUE(openSsl.contains(QStringLiteral("Apache License")) && openSsl.contains(QStringLiteral("Version 2.0")));
    EXPECT_EQ(dialog.mLicenseText->lineWrapMode(), QPlainTextEdit::NoWrap);

    // Group rows have no licence of their own, so selecting one must not clear the text.
    tree->setCurrentItem(server);
    EXPECT_EQ(dialog.mLicenseText->toPlainText(), openSsl) << "a top-level row keeps the shown text";
}

TEST(SoftwareLicensesDialog, TextsComeFromThePackagesCopyrightFiles)
{
    // Each expected phrase is only a fragment, because the full texts are long. Qt is listed twice
    // since one entry has to contain both phrases.
    const QMap<QString, QString>& licences = clientLicenses();
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Qt", "GNU LESSER GENERAL PUBLIC LICENSE"},
        {"Qt", "Upstream-Name: qtbase-everywhere-src"},
        {"zlib", "Jean-loup Gailly"},
        {"Boost", "Boost Software License - Version 1.0"},
        {"RapidJSON", "Milo Yip"},
        {"Roboto", "Google Inc."},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(licences.value(QLatin1String(c.name)).contains(QLatin1String(c.expected))) << c.name;
    EXPECT_FALSE(licences.contains(QStringLiteral("SMTP Client For Qt")));
}
