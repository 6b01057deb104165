#pragma once

#include <QFont>
#include <QHeaderView>
#include <QTreeView>

#include <array>
#include <utility>

// The tray popup's list: the outgoing transfers with a reduced set of columns, "No Transfers"
// over an empty list.
class TransferTrayTreeView : public QTreeView {
    Q_OBJECT
public:
    // (column, width, resize mode) of the popup's fixed layout, in the order the size hint walks.
    struct ColumnLayout {
        int column;
        int width;
        QHeaderView::ResizeMode mode;
    };
    static const std::array<ColumnLayout, 13> kColumnLayout;
    static const std::array<int, 12> kHiddenColumns;

    explicit TransferTrayTreeView(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The font the placeholder text was fitted in; valid once it has been painted.
    QFont placeholderFont() const { return mPlaceholderFont; }
    bool placeholderFontFitted() const { return !mFitFont; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool mFitFont = true;
    QFont mPlaceholderFont;
};
