#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

class DialogBanner;
class QScrollArea;
class QVBoxLayout;

// The frame of every dialog: a banner on top, the dialog's form in a scroll area below it, and
// what the dialog adds underneath (as a rule its button strip).
//
// Use: add the form to mContentLayout, optionally set the scroll-area size and policies, call
// finishScroll(), add the button strip to mMainLayout, then give mMainLayout to the dialog
// (QWidget::setLayout). The frame object stays a child of the dialog and keeps its signals.
class ScrollablePropertyWidget : public QWidget {
    Q_OBJECT

public:
    explicit ScrollablePropertyWidget(const QString& title, QWidget* parent = nullptr);
    ~ScrollablePropertyWidget() override;

    void finishScroll();
    void setScrollAreaMinimumSize(const QSize& size);
    void setScrollBarPolicies(Qt::ScrollBarPolicy horizontal, Qt::ScrollBarPolicy vertical);
    void ensureScrollWidgetVisible(QWidget* widget);

    void setTitle(const QString& title);
    void setBannerVisible(bool visible);

    DialogBanner* mBanner;
    QVBoxLayout* mContentLayout;
    QVBoxLayout* mMainLayout;

signals:
    void close();
    void bannerDragged(QPoint delta);

private:
    void onBannerDragged(QPoint delta);

    QScrollArea* mScrollArea = nullptr;
    Qt::ScrollBarPolicy mHorizontalPolicy = Qt::ScrollBarAsNeeded;
    Qt::ScrollBarPolicy mVerticalPolicy = Qt::ScrollBarAsNeeded;
    QSize mPendingScrollAreaSize{-1, -1};
    bool mMoveParentOnDrag = true;
};
