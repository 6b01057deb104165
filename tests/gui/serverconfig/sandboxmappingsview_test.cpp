/*
 * Tests the tree view over the mappings model: which user counts as current, what the context menu
 * offers, and how a double click or the Delete key acts on the current row. ViewFixture connects a
 * real model to the view, so a deletion is checked by its effect on the model, while editing is
 * checked by the signal the view emits. The last test uses a view without a model, which must
 * answer with empty results and log an assertion.
 */
#include "ui/serverconfig/sandboxmappingsview.h"

#include "core/serverconfig/sandboxmappingsmodel.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using zx::velmorant::SandboxMapping;

namespace {

struct ViewFixture {
    ViewFixture()
    {
        SandboxMappingsModel::Mappings mappings;
        // The empty name sorts before "ops", so user row 0 is the all-users entry and row 1 is
        // ops. Both have "in" at row 0 and "out" at row 1.
        for (const char* user : {"", "ops"}) {
            SandboxMapping mapping;
            mapping.userName = user;
            mapping.roots.emplace("in", SandboxMapping::Path("/in"));
            mapping.roots.emplace("out", SandboxMapping::Path("/out"));
            mappings.emplace(user, mapping);
        }
        model.setMappings(mappings);
        view.setMappingsModel(&model);
        view.expandAll();
    }

    QModelIndex user(int row) const { return model.index(row, 0); }
    QModelIndex mapping(int row, int userRow) const { return model.index(row, 0, user(userRow)); }

    // Declared before the view, so the view that points to it is destroyed first.
    SandboxMappingsModel model;
    SandboxMappingsView view;
};

std::vector<QString> actionTexts(QMenu* menu)
{
    std::vector<QString> texts;
    for (QAction* action : menu->actions())
        texts.push_back(action->text());
    return texts;
}

TEST(SandboxMappingsView, CurrentUserAndMenus)
{
    ViewFixture f;
    EXPECT_EQ(f.view.createContextMenu(), nullptr) << "no current row, no menu";
    f.view.setCurrentIndex(f.user(0));
    EXPECT_EQ(f.view.currentUserName(), QString()) << "the all-users row keeps its empty name";
    f.view.setCurrentIndex(f.mapping(1, 1));
    EXPECT_EQ(f.view.currentUserName(), QStringLiteral("ops"));

    // The unique_ptr deletes the menu here, and the later reset replaces it with the one made for
    // a user row.
    std::unique_ptr<QMenu> menu(f.view.createContextMenu());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->property("contextStyle").toBool());
    EXPECT_EQ(actionTexts(menu.get()), (std::vector<QString>{QStringLiteral("Edit..."), QStringLiteral("Delete")}));
    QSignalSpy edit(&f.view, &SandboxMappingsView::mappingEditTriggered);
    menu->actions().first()->trigger();
    ASSERT_EQ(edit.count(), 1);
    // The signal carries the mapping's row and its parent index, which together identify the root;
    // the row alone would be ambiguous between users.
    EXPECT_EQ(edit.at(0).at(0).toInt(), 1);
    EXPECT_EQ(edit.at(0).at(1).value<QModelIndex>(), f.user(1));

    f.view.setCurrentIndex(f.user(1));
    menu.reset(f.view.createContextMenu());
    EXPECT_EQ(actionTexts(menu.get()), (std::vector<QString>{QStringLiteral("Delete")}));
}

TEST(SandboxMappingsView, DoubleClickEditsMappingRowsOnly)
{
    ViewFixture f;
    QSignalSpy edit(&f.view, &SandboxMappingsView::mappingEditTriggered);
    // Emitting the signal directly avoids having to compute click positions. A user row has
    // nothing to edit, so no edit signal may follow.
    emit f.view.doubleClicked(f.user(1));
    EXPECT_EQ(edit.count(), 0);
    emit f.view.doubleClicked(f.mapping(0, 1));
    ASSERT_EQ(edit.count(), 1);
    EXPECT_EQ(edit.at(0).at(0).toInt(), 0);
}

TEST(SandboxMappingsView, DeleteKeyRemovesTheCurrentRow)
{
    ViewFixture f;
    int updated = 0;
    QObject::connect(&f.model, &SandboxMappingsModel::updateUserMapping, &f.model,
                     [&](SandboxMapping&) { ++updated; });
    QSignalSpy deleted(&f.model, &SandboxMappingsModel::deleteUserMapping);
    f.view.show();
    QApplication::setActiveWindow(&f.view);
    f.view.setFocus();
    // Key handling depends on activation and focus, so the test stops here if the window does not
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.view));
    f.view.setCurrentIndex(f.mapping(0, 1));
    QTest::keyClick(&f.view, Qt::Key_Delete);
    EXPECT_EQ(updated, 1);
    // ops loses "in" and keeps "out", hence an update and one remaining child.
    EXPECT_EQ(f.model.rowCount(f.user(1)), 1);

    f.view.setCurrentIndex(f.user(0));
    QTest::keyClick(&f.view, Qt::Key_Delete);
    ASSERT_EQ(deleted.count(), 1);
    // On a user row the whole user goes, both roots at once, and the signal names the all-users
    // entry by its empty name.
    EXPECT_EQ(deleted.at(0).at(0).toString(), QString());
    EXPECT_EQ(f.model.rowCount(), 1);
}

TEST(SandboxMappingsView, WithoutAModelNothingHappens)
{
    SandboxMappingsView view;
    LogCapture capture;
    EXPECT_EQ(view.currentUserName(), QString());
    EXPECT_EQ(view.createContextMenu(), nullptr);
    bool asserted = false;
    // Searches the whole capture because other lines may be logged as well; what counts is one
    // entry at assert level with this text.
    for (const LogCapture::Entry& entry : capture.entries())
        asserted |= entry.level == LogLevel::Assert && entry.text.find("SandboxMappingView has no model") != std::string::npos;
    EXPECT_TRUE(asserted);
}

} // namespace
