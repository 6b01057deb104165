#include "ui/common/multistate.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

QList<bool> reports(QSignalSpy& spy)
{
    QList<bool> values;
    for (const QList<QVariant>& arguments : spy)
        values.append(arguments.at(0).toBool());
    spy.clear();
    return values;
}

TEST(MultiStateTest, ReportsEveryConditionChange)
{
    MultiState state(3);
    QSignalSpy spy(&state, &MultiState::accepted);
    state.setState(0, true);
    state.setState(1, true);
    EXPECT_EQ(reports(spy), QList<bool>({false, false}));
    state.setState(2, true);
    EXPECT_EQ(reports(spy), QList<bool>({true}));
    EXPECT_TRUE(state.isAccepted());
    state.setState(1, false);
    EXPECT_EQ(reports(spy), QList<bool>({false}));
    state.setState(5, true);
    state.setState(-1, true);
    EXPECT_TRUE(reports(spy).isEmpty());
    EXPECT_TRUE(MultiState(0).isAccepted());
}

class MultiStateChildTest : public ::testing::Test {
protected:
    MultiStateChildTest()
    {
        mParent.addChild(&mChild);
        mParent.setState(0, true);
        mSpy.clear();
    }

    MultiState mParent{1};
    MultiState mChild{1};
    QSignalSpy mSpy{&mParent, &MultiState::accepted};
};

TEST_F(MultiStateChildTest, OnlyEnabledChildrenTakePart)
{
    EXPECT_TRUE(mParent.isAccepted());
    mParent.setChildEnabled(0, true);
    EXPECT_TRUE(mSpy.isEmpty()) << "enabling reports nothing by itself";
    EXPECT_FALSE(mParent.isAccepted());

    mChild.setState(0, true);
    EXPECT_EQ(reports(mSpy), QList<bool>({true}));
    mChild.setState(0, false);
    EXPECT_EQ(reports(mSpy), QList<bool>({false}));

    mParent.setChildEnabled(0, false);
    mChild.setState(0, false);
    EXPECT_TRUE(mSpy.isEmpty()) << "a disabled child's reports do not reach the parent";
    mParent.setState(0, true);
    EXPECT_EQ(reports(mSpy), QList<bool>({true}));
    mParent.setChildEnabled(7, true); // ignored
}

TEST_F(MultiStateChildTest, EnablingTwiceReportsOnce)
{
    mParent.setChildEnabled(0, true);
    mParent.setChildEnabled(0, true);
    mChild.setState(0, true);
    EXPECT_EQ(reports(mSpy), QList<bool>({true}));
}

TEST_F(MultiStateChildTest, GrandchildrenCount)
{
    MultiState grandchild(1);
    mChild.addChild(&grandchild);
    mChild.setChildEnabled(0, true);
    mParent.setChildEnabled(0, true);
    mChild.setState(0, true);
    EXPECT_EQ(reports(mSpy), QList<bool>({false}));
    grandchild.setState(0, true);
    EXPECT_EQ(reports(mSpy), QList<bool>({true}));
}

} // namespace
