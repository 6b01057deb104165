/*
 * Builds a popup of checkable rows on a standard item model, with row 0 standing for the whole set
 * and the flags from row 1 on. Check changes come back through the model's itemChanged signal, and
 * the handler brings row 0, the flag rows and the summary text into step. That signal is connected
 * in setItems(), so checks changed before the first call leave the summary alone. The checked set
 * is reported when the popup hides.
 */
#include "widgets/src/flagcombobox.h"

#include <QEvent>
#include <QListView>
#include <QStandardItemModel>
#include <QStylePainter>

namespace zx {

namespace {

// Runs during static initialisation, so that queued connections can carry the set under this type
// name.
const int sRegisteredSet = [] {
    qRegisterMetaType<std::set<QString>>("std::set<QString>");
    return 0;
}();

QStandardItem* makeRow(const QString& text, const QVariant& userData, Qt::CheckState state)
{
    auto* item = new QStandardItem(text);
    // The rows are not selectable: a click toggles the box.
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    if (userData.isValid())
        item->setData(userData, Qt::UserRole);
    item->setData(state, Qt::CheckStateRole);
    return item;
}

} // namespace

FlagComboBox::FlagComboBox(QWidget* parent)
    : qv::NoWheelComboBox(parent)
    , mNoneText(tr("(None)"))
{
    mModel = new QStandardItemModel(0, 1, this);
    setModel(mModel);
    // Must stay at row 0, because the loops over flags start at 1 and the change handler
    // recognises this row by its position.
    mModel->insertRow(0, makeRow(tr("(All)"), false, Qt::Unchecked));
    auto* view = new QListView(this);
    setView(view);
    view->installEventFilter(this);
}

void FlagComboBox::setItems(const std::set<QString>& items)
{
    // Rows are appended to those already there, so a second call with the same texts gives
    // duplicates.
    for (const QString& text : items)
        mModel->appendRow(makeRow(text, QVariant(), Qt::Unchecked));
    setDisplayText(mNoneText);
    // The unique connection keeps repeated calls from running the handler twice for one change.
    connect(mModel, &QStandardItemModel::itemChanged, this, &FlagComboBox::onItemChanged,
            Qt::UniqueConnection);
}

void FlagComboBox::insertItem(int row, const QString& text, const QVariant& userData,
                              Qt::CheckState state)
{
    mModel->insertRow(row, makeRow(text, userData, state));
}

void FlagComboBox::removeItem(const QString& text)
{
    for (int row = 1; row < mModel->rowCount(); ++row) {
        QStandardItem* item = mModel->item(row);
        if (item->text() != text)
            continue;
        // Unchecking while the row is still in the model runs the change handler, which recounts
        // without this flag. With A and B checked out of A, B and C, removing B leaves the summary
        // at "A".
        if (item->checkState() == Qt::Checked)
            item->setCheckState(Qt::Unchecked);
        // takeRow() hands the items over to the caller, so they are deleted here. Just the first
        // match goes.
        qDeleteAll(mModel->takeRow(row));
        return;
    }
}

void FlagComboBox::setItemChecked(int row)
{
    // A row outside the model yields null and is ignored. Once the handler is connected, row 0
    // checks the flags too.
    if (QStandardItem* item = mModel->item(row))
        item->setCheckState(Qt::Checked);
}

std::set<QString> FlagComboBox::checkedItems() const
{
    std::set<QString> items;
    for (int row = 1; row < mModel->rowCount(); ++row) {
        const QStandardItem* item = mModel->item(row);
        if (item->checkState() == Qt::Checked)
            items.insert(item->text());
    }
    return items;
}

void FlagComboBox::setDisplayText(const QString& text)
{
    mDisplayText = text;
    setToolTip(text);
    update();
}

void FlagComboBox::setNoneText(const QString& text)
{
    // Compared before the member changes, so a summary such as "(2 checked)" survives a new none
    // text.
    const bool showingNone = mDisplayText == mNoneText;
    mNoneText = text;
    if (showingNone)
        setDisplayText(mNoneText);
}

void FlagComboBox::onItemChanged(QStandardItem* item)
{
    // The handlers below set check states themselves, which emits itemChanged again from inside
    // this call. Without the guard, checking row 0 of three flags would check the first flag,
    // count 1, set row 0 to partial, and that would in turn uncheck the flags.
    if (mUpdating)
        return;
    mUpdating = true;
    if (item->row() == 0)
        onAllRowChanged(item->checkState() == Qt::Checked);
    else
        onFlagRowChanged(item);
    mUpdating = false;
}

void FlagComboBox::setFlagRowsChecked(bool checked)
{
    for (int row = 1; row < mModel->rowCount(); ++row)
        mModel->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void FlagComboBox::onAllRowChanged(bool checked)
{
    setFlagRowsChecked(checked);
    setDisplayText(checked ? mModel->item(0)->text() : mNoneText);
}

void FlagComboBox::onFlagRowChanged(QStandardItem* changed)
{
    int checkedCount = 0;
    QStandardItem* lastChecked = nullptr;
    for (int row = 1; row < mModel->rowCount(); ++row) {
        if (mModel->item(row)->checkState() == Qt::Checked) {
            ++checkedCount;
            lastChecked = mModel->item(row);
        }
    }
    QStandardItem* allRow = mModel->item(0);
    const int flagCount = mModel->rowCount() - 1;
    // With three flags, checking the third gives 3 == 3 and row 0 becomes checked. Unchecking one
    // again gives 2 and falls through to the partial state.
    if (changed->checkState() == Qt::Checked && checkedCount == flagCount) {
        allRow->setCheckState(Qt::Checked);
        setDisplayText(allRow->text());
        return;
    }
    if (checkedCount == 0) {
        allRow->setCheckState(Qt::Unchecked);
        setDisplayText(mNoneText);
        return;
    }
    allRow->setCheckState(Qt::PartiallyChecked);
    if (checkedCount == 1)
        setDisplayText(lastChecked->text());
    else
        setDisplayText(tr("(%1 checked)").arg(checkedCount));
}

bool FlagComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // Reports once per closing of the popup, whether or not a check changed, and lets the event
    // through.
    if (watched == view() && event->type() == QEvent::Hide)
        emit itemsChecked(checkedItems());
    return false;
}

QSize FlagComboBox::sizeHint() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Sized by the text of row 0 rather than the summary, so the box keeps its width as checks
    // change.
    const QStandardItem* allRow = mModel->item(0);
    const QSize contents(fontMetrics().horizontalAdvance(allRow ? allRow->text() : QString()),
                         fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this);
}

QSize FlagComboBox::minimumSizeHint() const
{
    return sizeHint();
}

void FlagComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QStyleOptionComboBox fieldOption;
    initStyleOption(&fieldOption);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &fieldOption, QStyle::SC_ComboBoxEditField, this);
    // Replaces the current item's text, which initStyleOption() filled in, with the summary cut to
    // the edit field.
    option.currentText = fontMetrics().elidedText(mDisplayText, Qt::ElideRight, field.width());
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace zx
