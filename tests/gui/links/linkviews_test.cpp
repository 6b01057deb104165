// The link lists' views, delegates and the update dialog, without a server.
#include "core/links/downloadlinksmodel.h"
#include "core/links/linkroles.h"
#include "core/links/linksfilter.h"
#include "core/links/linktimelimit.h"
#include "core/links/uploadlinksmodel.h"
#include "ui/links/downloadlinkitemdelegate.h"
#include "ui/links/downloadlinkstreeview.h"
#include "ui/links/updatelinkdialog.h"
#include "ui/links/uploadlinkstreeview.h"
#include "ui_updatelinkdialog.h"
#include "widgets/theme/themecolors.h"

#include "linkrows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QMenu>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

namespace {

using links_test::link;
using links_test::nowUs;

// 86,400,000,000 does not fit 32 bits, hence the ull suffix.
constexpr uint64_t kDayUs = 86400ull * 1000000;

// Returns null if the view has no shortcut for the key. The callers dereference the result, so a
// removed shortcut crashes the test instead of failing an expectation.
QShortcut* shortcut(QWidget* view, const QKeySequence& key)
{
    for (QShortcut* candidate : view->findChildren<QShortcut*>()) {
        if (candidate->key() == key)
            return candidate;
    }
    return nullptr;
}

// The order is Delete, Backspace, Copy, Ctrl+S, Ctrl+U, F5. The expected vectors in the tests
// depend on it.
std::vector<bool> enabled(QWidget* view)
{
    std::vector<bool> states;
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace),
                                    QKeySequence(QKeySequence::Copy), QKeySequence(QStringLiteral("Ctrl+S")),
                                    QKeySequence(QStringLiteral("Ctrl+U")), QKeySequence(Qt::Key_F5)})
        states.push_back(shortcut(view, key)->isEnabled());
    return states;
}

QStringList menuTexts(LinksTreeView& view)
{
    // The caller owns the menu. It reflects the selection at the time of the call, so it has to be
    // created anew after each change.
    std::unique_ptr<QMenu> menu(view.createContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

// Connects a model, the filter and a view as a real list has them and fills in one group with two
// links. The API version belongs to the group, so a test can act as an old or a new server without
// one running.
template <class View, class Model>
struct ListFixture {
    explicit ListFixture(int apiVersion, LinkType type = LinkType::DownloadLink)
    {
        filter.setSourceModel(&model);
        view.setModel(&filter);
        model.insertGroup({"Server", QUuid::createUuid(), "host:9000", apiVersion},
                          {link("AAAAAAAA-BBBB-CCCCCCCC", type), link("BBBBBBBB-CCCC-DDDDDDDD", type)});
    }
    void select(const std::vector<QModelIndex>& rows)
    {
        // Cleared first because the Select flag below adds to the selection, which is what makes
        // several rows possible.
        view.selectionModel()->clearSelection();
        for (const QModelIndex& row : rows)
            view.selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QModelIndex group() const { return filter.index(0, 0); }
    // Rows count in the filter's order, not in the order of insertion.
    QModelIndex linkRow(int row) const { return filter.index(row, 0, group()); }

    // Members are destroyed in reverse order: the view goes before the filter it shows, and the
    // filter before its source model.
    Model model;
    LinksFilter filter;
    View view;
};

TEST(LinksTreeView, ShortcutsAndMenuFollowTheSelectedLinks)
{
    ListFixture<DownloadLinksTreeView, DownloadLinksModel> list(70);
    // Without a selected link only F5, the last entry, is enabled.
    const std::vector<bool> none = {false, false, false, false, false, true};
    EXPECT_EQ(enabled(&list.view), none);
    EXPECT_EQ(menuTexts(list.view), QStringList{"Refresh"});

    // A group row is not a link, so selecting it has the same result as selecting nothing.
    list.select({list.group()});
    EXPECT_EQ(enabled(&list.view), none);
    EXPECT_EQ(menuTexts(list.view), QStringList{"Refresh"});

    list.select({list.linkRow(0), list.linkRow(1)});
    // Copying and deleting work on several links at once, while Ctrl+S and Ctrl+U need exactly
    // one.
    EXPECT_EQ(enabled(&list.view), (std::vector<bool>{true, true, true, false, false, true}));
    EXPECT_EQ(menuTexts(list.view), (QStringList{"Copy to Clipboard", "Delete", "|", "Refresh"}));

    list.select({list.linkRow(1)});
    EXPECT_EQ(enabled(&list.view), (std::vector<bool>{true, true, true, true, true, true}));
    EXPECT_EQ(menuTexts(list.view),
              (QStringList{"Copy to Clipboard", "Share Link...", "Update Link...", "Delete", "|", "Refresh"}));

    QSignalSpy remove(&list.view, &LinksTreeView::requestDeleteSelected);
    QSignalSpy update(&list.view, &LinksTreeView::requestUpdateSelectedLink);
    QSignalSpy refresh(&list.view, &LinksTreeView::requestRefresh);
    std::unique_ptr<QMenu> menu(list.view.createContextMenu());
    // trigger() emits at once, so the spies can be read right after the loop without an event
    // loop.
    for (QAction* action : menu->actions())
        if (action->text() == "Delete" || action->text() == "Update Link..." || action->text() == "Refresh")
            action->trigger();
    EXPECT_EQ(remove.count(), 1);
    EXPECT_EQ(update.count(), 1);
    EXPECT_EQ(refresh.count(), 1);
}

TEST(LinksTreeView, SharedFoldersOfOldServersCannotBeUpdated)
{
    // Covers both sides of the limit: version 33 must refuse the update of a shared folder and
    // version 34 must offer it, in the shortcut and in the menu alike.
    for (const auto& [version, updatable] : {std::pair{33, false}, std::pair{34, true}}) {
        ListFixture<UploadLinksTreeView, UploadLinksModel> folders(version, LinkType::SharedFolder);
        folders.select({folders.linkRow(0)});
        EXPECT_EQ(shortcut(&folders.view, QKeySequence(QStringLiteral("Ctrl+U")))->isEnabled(), updatable) << version;
        EXPECT_EQ(menuTexts(folders.view).contains("Update Link..."), updatable) << version;
        // Download links do not depend on the version.
        ListFixture<DownloadLinksTreeView, DownloadLinksModel> downloads(version);
        downloads.select({downloads.linkRow(0)});
        EXPECT_TRUE(shortcut(&downloads.view, QKeySequence(QStringLiteral("Ctrl+U")))->isEnabled()) << version;
    }
}

TEST(LinksTreeView, CopyPutsTheLinksOnTheClipboardNotTheCellText)
{
    ListFixture<UploadLinksTreeView, UploadLinksModel> list(70, LinkType::SharedFolder);
    list.view.show();
    // Shortcuts react only in the active window and here depend on the focus as well, so both are
    // set before the key click.
    QApplication::setActiveWindow(&list.view);
    list.view.setFocus();
    list.select({list.linkRow(0), list.linkRow(1)});
    // A known text, so links left on the clipboard by something else cannot make the test pass.
    QApplication::clipboard()->setText("before");
    QTest::keyClick(&list.view, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    // Two links and one separator, as in "first, second". The address in each link comes from the
    // group's host:9000.
    EXPECT_EQ(copied.count("velmorant://host:9000/open?token="), 2) << copied.toStdString();
    EXPECT_EQ(copied.count(", "), 1);
}

// Makes the protected initStyleOption reachable, so the colour can be checked without painting.
class ExposedDelegate : public DownloadLinkItemDelegate {
public:
    using DownloadLinkItemDelegate::DownloadLinkItemDelegate;
    QColor textColour(const QModelIndex& index) const
    {
        // Starts with the default palette, so a colour the delegate does not set comes back
        // unchanged.
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option.palette.color(QPalette::Text);
    }
};

TEST(LinkItemDelegate, ColoursValidityAndCloseExpiries)
{
    DownloadLinksModel model;
    auto soon = link("AAAAAAAA-BBBB-CCCCCCCC");
    // Three days ahead counts as close and gets the warning colour, although the link is still
    // valid. One day in the past counts as expired, and the third link has no expiry set.
    soon->expiryTime = nowUs() + 3 * kDayUs;
    auto expired = link("BBBBBBBB-CCCC-DDDDDDDD");
    expired->expiryTime = nowUs() - kDayUs;
    auto open = link("CCCCCCCC-DDDD-EEEEEEEE");
    model.insertGroup({"Server", QUuid::createUuid(), "host", 70}, {soon, expired, open});
    // Uses the model without the filter, so rows 0, 1 and 2 are soon, expired and open.
    const QModelIndex group = model.index(0, 0);
    ExposedDelegate delegate;
    // The variant is global state shared with the other tests, so it is put back at the end. The
    // checks are EXPECT, not ASSERT, so a failed one does not skip that step.
    const AppTheme::Variant before = AppTheme::currentVariant;
    QStyleOptionViewItem plain;
    const QColor untouched = plain.palette.color(QPalette::Text);
    for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
        AppTheme::currentVariant = variant;
        EXPECT_EQ(delegate.textColour(model.index(0, ExpiryColumn, group)), AppTheme::color("status_warn"));
        EXPECT_EQ(delegate.textColour(model.index(1, ExpiryColumn, group)), AppTheme::color("status_error"));
        EXPECT_EQ(delegate.textColour(model.index(1, ValidColumn, group)), AppTheme::color("status_error"));
        EXPECT_EQ(model.index(1, ValidColumn, group).data().toString(), "\u2715");
        EXPECT_EQ(delegate.textColour(model.index(0, ValidColumn, group)), AppTheme::color("status_ok"));
        EXPECT_EQ(delegate.textColour(model.index(2, ExpiryColumn, group)), untouched);
    }
    AppTheme::currentVariant = before;
}

// Drops anything below a millisecond, so only times without such a rest survive the way back to
// microseconds.
QDateTime localTime(uint64_t microseconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(microseconds / 1000));
}

TEST(UpdateLinkDialog, KeepsTheOldExpiryUntilTheEditorIsChanged)
{
    QWidget parent;
    // Rounded down to a whole second so that a time read back from the editor can equal the
    // original: 1700000000123456 becomes 1700000000000000.
    const uint64_t created = (nowUs() - kDayUs) / 1000000 * 1000000;
    // A link that never expires shows its creation time but keeps 0.
    UpdateLinkDialog never(&parent, "drafts", 0, created);
    EXPECT_EQ(never.ui->expiryDateTime->dateTime(), localTime(created));
    EXPECT_EQ(never.description(), "drafts");
    // Filling the editor in the constructor must not count as an edit, or the 0 would turn into
    // the creation time.
    EXPECT_FALSE(never.mExpiryEdited);
    EXPECT_EQ(never.expiry(), 0u);
    EXPECT_EQ(never.windowTitle(), "Update Link");

    const uint64_t expiry = created + 5 * kDayUs;
    UpdateLinkDialog dialog(&parent, "", expiry, created);
    QDateTimeEdit* editor = dialog.ui->expiryDateTime;
    // Setting the value the editor already has would signal no change. Going one day ahead and
    // back marks it as edited while the expiry ends up the same.
    editor->setDateTime(localTime(expiry + kDayUs));
    editor->setDateTime(localTime(expiry));
    EXPECT_TRUE(dialog.mExpiryEdited);
    EXPECT_EQ(dialog.expiry(), expiry);

    // Nothing before the creation, nothing a time limit cannot reach.
    editor->setDateTime(localTime(created - kDayUs));
    // The attempt to go one day before the creation is held at the creation time.
    EXPECT_EQ(editor->dateTime(), localTime(created));
    editor->setDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 0)));
    EXPECT_EQ(editor->dateTime(), localTime(latestLinkExpiryUs(created)));
    // The latest expiry is 4294967295 seconds after the creation, about 136 years. That is the
    // largest 32-bit value, and one second more would wrap around to 0.
    EXPECT_EQ(linkTimeLimitSeconds(dialog.expiry(), created), 4294967295u);
}

TEST(UpdateLinkDialog, OkAcceptsAndCancelRejects)
{
    QWidget parent;
    UpdateLinkDialog ok(&parent, "", 0, nowUs());
    // exec() blocks until the dialog closes, so the click is queued beforehand and runs inside the
    // dialog's own event loop.
    QTimer::singleShot(0, &ok, [&ok] { ok.ui->buttons->button(QDialogButtonBox::Ok)->click(); });
    EXPECT_EQ(ok.exec(), QDialog::Accepted);
    UpdateLinkDialog cancel(&parent, "", 0, nowUs());
    QTimer::singleShot(0, &cancel, [&cancel] { cancel.ui->buttons->button(QDialogButtonBox::Cancel)->click(); });
    EXPECT_EQ(cancel.exec(), QDialog::Rejected);
}

} // namespace
