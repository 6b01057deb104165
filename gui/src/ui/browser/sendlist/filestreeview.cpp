/*
 * Shows the rows of a files model through a sorting proxy and takes dropped rows or local files
 * into that model. The proxy starts without a source model, so header setup waits for the columns
 * to appear, and removal and drops do nothing until there is a model. Drops pass an enter check
 * and then go to handleDrop, which turns the mime data into items relative to the stored folder.
 * With no rows, painting switches to a centred text whose fonts are refitted after a resize.
 */
#include "ui/browser/sendlist/filestreeview.h"

#include "core/browser/dragdrop/browserdragpayload.h"
#include "core/browser/sendlist/filesdatafromurls.h"
#include "core/browser/sendlist/filesmodel.h"
#include "core/browser/sendlist/filesproxymodel.h"
#include "core/common/statushub.h"
#include "widgets/src/apptheme.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>

#include <algorithm>
#include <set>

namespace {

// Largest point size from start down in steps of 0.5 (not below 6) at which text fits width.
double fittingPointSize(QFont font, double start, const QString& text, int width)
{
    // Fitting means strictly narrower than width. Nothing is measured at 6 points, so in a very
    // narrow view the text can still be too wide.
    double points = start;
    while (points > 6) {
        font.setPointSizeF(points);
        if (QFontMetrics(font).horizontalAdvance(text) < width)
            break;
        points -= 0.5;
    }
    return points;
}

QString titleText()
{
    return QCoreApplication::translate("FilesTreeView", "No Files");
}

QString hintText()
{
    return QCoreApplication::translate("FilesTreeView", "Drag and drop files from Current Location");
}

} // namespace

FilesTreeView::FilesTreeView(QWidget* parent) : QTreeView(parent)
{
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(false);
    setItemsExpandable(false);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(true);
    setUniformRowHeights(true);
    setWordWrap(false);
    // Off until the host turns it on. The same flag decides whether the empty view shows its drag
    // and drop hint.
    setAcceptDrops(false);
    setProperty("dropTarget", true);
    setProperty("compactStyle", true);
    setStyleSheet(QStringLiteral("QScrollBar::handle { background: palette(button); }"));

    mProxy = new FilesProxyModel(this);
    mProxy->setSortRole(Qt::EditRole);
    setModel(mProxy);

    // WidgetShortcut limits both keys to the time this view itself has focus, so Delete and
    // Backspace keep their meaning in other widgets.
    mDeleteShortcut = new QShortcut(QKeySequence(Qt::Key_Delete), this, nullptr, nullptr, Qt::WidgetShortcut);
    mBackspaceShortcut = new QShortcut(QKeySequence(Qt::Key_Backspace), this, nullptr, nullptr, Qt::WidgetShortcut);
    connect(mDeleteShortcut, &QShortcut::activated, this, &FilesTreeView::removeSelected);
    connect(mBackspaceShortcut, &QShortcut::activated, this, &FilesTreeView::removeSelected);

    connect(header(), &QHeaderView::sectionCountChanged, this, &FilesTreeView::setUpHeader);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FilesTreeView::updateTopItem);

    StatusHub::relay(this);
}

// Null while the proxy has no source model or one of another type; callers must check.
FilesModel* FilesTreeView::filesModel() const
{
    return qobject_cast<FilesModel*>(mProxy->sourceModel());
}

void FilesTreeView::setUpHeader(int, int newCount)
{
    // The sections set up below must exist first, so any column count other than 3 is passed over.
    if (newCount != 3)
        return;
    QHeaderView* h = header();
    // Stretching takes precedence over the resize mode given to the last section below.
    h->setStretchLastSection(true);
    h->setSectionResizeMode(0, QHeaderView::Interactive);
    h->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    h->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    h->setSortIndicator(0, Qt::AscendingOrder);
    h->setDefaultSectionSize(160);
    h->setMinimumSectionSize(160);
    h->resizeSection(0, 480);
}

void FilesTreeView::removeSelected()
{
    FilesModel* model = filesModel();
    if (!model)
        return;
    // The selection holds an index for each selected cell, in proxy order. Two full rows of three
    // columns give six indexes, which the set reduces to two source rows. Collecting them before
    // the first removal matters, as removing rows changes the selection.
    std::set<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.insert(mProxy->mapToSource(index).row());
    // Highest first, so that each removal leaves the rows still to come where they were.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        model->remove(model->index(*row, 0));
}

void FilesTreeView::scrollContentsBy(int dx, int dy)
{
    // The base class scrolls first, so that the lookup of the top item sees the new position.
    QTreeView::scrollContentsBy(dx, dy);
    updateTopItem();
}

void FilesTreeView::updateTopItem()
{
    // Invalid when no row lies at the top left corner. Scrolling can lead here twice for one move;
    // the comparison lets only a real change through.
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (top == mLastTopIndex)
        return;
    mLastTopIndex = top;
    emit topItemChanged(top);
}

void FilesTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!(event->possibleActions() & Qt::CopyAction))
        return;
    const QMimeData* mime = event->mimeData();
    const bool takesUrls = mime->hasUrls() && mAcceptUrls;
    // Rows without URLs count only when the drag began in this program; URLs depend on mAcceptUrls
    // alone.
    const bool takesRows = !mime->hasUrls() && BrowserDragPayload::isOwnDrag(event) && BrowserDragPayload::hasPayload(mime);
    if (takesUrls || takesRows)
        event->acceptProposedAction();
}

void FilesTreeView::dropEvent(QDropEvent* event)
{
    handleDrop(event->mimeData(), BrowserDragPayload::isOwnDrag(event));
    event->acceptProposedAction();
}

void FilesTreeView::handleDrop(const QMimeData* mime, bool ownDrag)
{
    FilesModel* model = filesModel();
    if (!model)
        return;
    if (!mime->hasUrls()) {
        if (ownDrag)
            model->addItems(BrowserDragPayload::toFilesData(BrowserDragPayload::fromMimeData(mime), mFolder, 6));
        return;
    }
    if (!mAcceptUrls)
        return;
    // A failed conversion throws before addItems, so the model stays as it was and the error
    // becomes a status message, with simplified() folding line breaks into spaces.
    try {
        const QList<FilesData> items = filesDataFromUrls(mime->urls(), mFolder);
        model->addItems(items);
    } catch (const std::exception& error) {
        emit statusMessage(StatusMessage((tr("Error processing dropped paths: ") + QString::fromLocal8Bit(error.what())).simplified()));
    }
}

void FilesTreeView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // Only marked here; measuring waits until the empty view is painted, so resizing a filled list
    // costs no font fitting.
    mFontsNeedFitting = true;
}

void FilesTreeView::paintEvent(QPaintEvent* event)
{
    if (model() && model()->rowCount() > 0) {
        QTreeView::paintEvent(event);
        return;
    }
    paintEmptyState();
}

void FilesTreeView::fitFonts(const QRect& rect, const QFont& base)
{
    static const QString title = titleText();
    static const QString hint = hintText();
    mTitleFont = base;
    mTitleFont.setPointSizeF(fittingPointSize(base, AppTheme::scaledFontPoints(24), title, rect.width()));
    if (acceptDrops()) {
        mHintFont = base;
        // The weight is set before measuring because it changes the width of the text.
        mHintFont.setWeight(QFont::Thin);
        mHintFont.setPointSizeF(fittingPointSize(mHintFont, AppTheme::scaledFontPoints(12), hint, rect.width()));
    }
    mFontsNeedFitting = false;
}

void FilesTreeView::paintEmptyState()
{
    static const QString title = titleText();
    static const QString hint = hintText();
    QPainter painter(viewport());
    const int inset = viewport()->x();
    QRect rect = viewport()->rect().adjusted(inset, 0, -inset, 0);
    if (mFontsNeedFitting)
        fitFonts(rect, painter.font());

    QPen pen = painter.pen();
    const int w = pen.width();
    pen.setColor(palette().color(QPalette::Midlight));
    painter.setPen(pen);
    painter.setOpacity(0.5);

    // Title and hint meet 4 pixels below the middle. With a height of 200, half is 100: the
    // title's area ends at 200 - 96 = 104, and the hint's starts at 100 + 4 = 104.
    const int half = rect.height() / 2;
    painter.setFont(mTitleFont);
    painter.drawText(rect.adjusted(-w, 0, w, -(half - 4)), Qt::AlignHCenter | Qt::AlignBottom, title);
    if (acceptDrops()) {
        painter.setFont(mHintFont);
        painter.drawText(rect.adjusted(-w, half + 4, w, 0), Qt::AlignHCenter | Qt::AlignTop, hint);
    }
}

void FilesTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row is painted first, so that the edge bar lies on top of it.
    QTreeView::drawRow(painter, option, index);
    AppTheme::drawEdgeBar(painter, option.rect, selectionModel()->isSelected(index), "drop_target_edge");
}
