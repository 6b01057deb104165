/*
 * Checks the counted label of ThrobberIconButton and which icon it shows as hovering, animation
 * and the disabled state meet. Icons are compared by cache key, and hovering is simulated with
 * sent events, so no window is shown.
 */
#include "ui/common/throbbericonbutton.h"

#include "widgets/src/throbber.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>

namespace {

TEST(ThrobberIconButton, CountedLabel)
{
    ThrobberIconButton button;
    button.setLabelAndIcon("Pending item", ":/application/pending");
    EXPECT_EQ(button.text(), "Pending item: 0");
    EXPECT_EQ(button.iconSize(), QSize(24, 24));
    // The plural starts at 2, and a negative count is shown as 0. The last case follows -2 to show
    // that the button recovers from it.
    const std::pair<int, const char*> cases[] = {
        {0, "Pending item: 0"}, {1, "Pending item: 1"}, {3, "Pending items: 3"},
        {-2, "Pending item: 0"}, {2, "Pending items: 2"},
    };
    for (const auto& [count, text] : cases) {
        button.setCount(count);
        EXPECT_EQ(button.text(), text) << count;
    }
}

TEST(ThrobberIconButton, AnimationAndHoverIcons)
{
    ThrobberIconButton button;
    button.setLabelAndIcon("Pending item", ":/zx/svg/refresh");
    const qint64 normal = button.icon().cacheKey();

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &enter);
    const qint64 hover = button.icon().cacheKey();
    EXPECT_NE(hover, normal);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.icon().cacheKey(), normal);

    button.throbber()->play();
    const qint64 frame = button.icon().cacheKey();
    EXPECT_NE(frame, normal);
    // The animation outranks hovering: entering while it plays must leave the current frame in
    // place.
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.icon().cacheKey(), frame);
    // Stopping puts the button's own icon back, cursor over it or not.
    button.throbber()->stop();
    EXPECT_EQ(button.icon().cacheKey(), normal);

    // A disabled button must not take on the hover icon.
    button.setEnabled(false);
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.icon().cacheKey(), normal);
}

} // namespace
