/*
 * Configures the widgets of a transfer details form: tool tips, frames, tab buttons, tree views
 * and the close button. The functions keep no state of their own and work on the form passed in.
 * The views do not take ownership of the models, filter and delegate attached here, so the caller
 * must keep those alive as long as the form uses them.
 */
#include "ui/transfers/detailspanesetup.h"

#include "core/transfers/fileslistfilter.h"
#include "core/transfers/fileslistmodel.h"
#include "core/values/texts/tooltiptext.h"
#include "widgets/src/apptheme.h"

#include "ui_transferdetails.h"

#include <QButtonGroup>

void setTabToolTips(Ui::TransferDetails& ui, bool withLog)
{
    ui.summaryButton->setToolTip(toolTipText(82));
    ui.dataButton->setToolTip(toolTipText(84));
    ui.filesButton->setToolTip(toolTipText(75));
    if (withLog)
        ui.logButton->setToolTip(toolTipText(78));
}

void styleFrames(Ui::TransferDetails& ui)
{
    // Lets the view measure one row and reuse its height for the rest, which holds only while the
    // rows are equally tall.
    ui.filesView->setUniformRowHeights(true);
    ui.filesView->setProperty("compactStyle", true);
    ui.filesView->setHeaderHidden(false);
    // QLabel derives from QFrame, so a QFrame rule on an enclosing widget would match the label
    // too; its own sheet keeps it borderless.
    ui.headerLabel->setStyleSheet(QStringLiteral("QLabel { border: none; }"));
    ui.headerFrame->setStyleSheet(QStringLiteral("QFrame { border: 1px solid palette(midlight); border-left: none; "
                                                 "border-right: none; border-bottom: none; }"));
    ui.buttonFrame->setStyleSheet(
        QStringLiteral("QFrame { border: 1px solid palette(dark); border-left: none; border-right: none; }"));
}

QButtonGroup* makeTabGroup(Ui::TransferDetails& ui, int count, QWidget* owner)
{
    auto* group = new QButtonGroup(owner);
    QAbstractButton* const buttons[] = {ui.summaryButton, ui.dataButton, ui.filesButton, ui.logButton};
    // A button's place in the array is both its id and the stack page it opens. With a count of 3,
    // ids 0 to 2 are given and logButton stays out of the group.
    for (int id = 0; id < count; ++id)
        group->addButton(buttons[id], id);
    QStackedWidget* stack = ui.tabStack;
    QObject::connect(group, &QButtonGroup::idClicked, stack, &QStackedWidget::setCurrentIndex);
    // Emitted by hand to run the connection just made, which turns the stack to page 0 without a
    // click.
    emit group->idClicked(0);
    return group;
}

void setupStatsView(Ui::TransferDetails& ui, QAbstractItemModel* model, QAbstractItemDelegate* delegate)
{
    ui.statsView->setUniformRowHeights(true);
    ui.statsView->setProperty("compactStyle", true);
    ui.statsView->setContentsMargins(0, 0, 0, 0);
    ui.statsView->setModel(model);
    ui.statsView->setItemDelegate(delegate);
}

void setupDataView(Ui::TransferDetails& ui, QAbstractItemModel* model)
{
    ui.dataView->setUniformRowHeights(true);
    ui.dataView->setProperty("compactStyle", true);
    ui.dataView->setModel(model);
}

void setupFilesView(Ui::TransferDetails& ui, FilesListModel* model, FilesListFilter* filter)
{
    // The view sees only the filter, so header sorting and the text typed in fileFilter both act
    // there and leave the files model's own order alone.
    filter->setSourceModel(model);
    ui.filesView->setModel(filter);
    ui.filesView->setSortingEnabled(true);
    // A list of a million files would be measured row by row otherwise.
    ui.filesView->header()->setResizeContentsPrecision(500);
    QObject::connect(ui.fileFilter, &QLineEdit::textChanged, filter, &FilesListFilter::setFilterText);
}

void setupCloseButton(Ui::TransferDetails& ui)
{
    // The single arg() fills all three %1 places, giving the images close, close-hover and
    // close-pressed under the same resource path.
    AppTheme::applyStyleSheet(ui.closeButton,
                              QStringLiteral("QToolButton { border: none; background: transparent; image: url(%1); } "
                                             "QToolButton:hover { image: url(%1-hover); } "
                                             "QToolButton:pressed { image: url(%1-pressed); }")
                                  .arg(QStringLiteral(":/zx/svg/close")));
}

void resizeAllColumns(QTreeView& view)
{
    // The column count comes from the model, so a view without one is left as it is. For the files
    // view, the header precision set in setupFilesView bounds how many rows are measured.
    if (!view.model())
        return;
    for (int column = 0; column < view.model()->columnCount(); ++column)
        view.resizeColumnToContents(column);
}
