/*
 * Switches between clickable crumbs and a text editor for the same path. A click on the label
 * starts a short timer that opens the editor, unless a link activation stops it first. Confirming
 * changed text emits navigate; losing the focus restores the stored path. Both then return to the
 * crumbs.
 */
#include "ui/browser/breadcrumb/breadcrumbbar.h"

#include "ui/browser/breadcrumb/breadcrumbedit.h"
#include "ui/browser/breadcrumb/breadcrumblabel.h"

#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

BreadCrumbBar::BreadCrumbBar(QWidget* parent)
    : QWidget(parent), mLabel(new BreadCrumbLabel), mEdit(new BreadCrumbEdit), mStack(new QStackedWidget),
      mEditTimer(new QTimer(this))
{
    // The crumbs are laid out to the width they are given, never the other way round.
    mLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    mEdit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    mStack->addWidget(mLabel);
    mStack->addWidget(mEdit);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mStack);

    mEditTimer->setSingleShot(true);
    // The delay only has to outlast the rest of the release handling, where linkActivated follows
    // clicked.
    mEditTimer->setInterval(50);

    connect(mLabel, &BreadCrumbLabel::clicked, mEditTimer, qOverload<>(&QTimer::start));
    connect(mEditTimer, &QTimer::timeout, this, &BreadCrumbBar::showEditor);
    // A click on a link also ends in clicked(); the link wins over the editor.
    connect(mLabel, &QLabel::linkActivated, this, [this](const QString& link) {
        mEditTimer->stop();
        emit navigate(link);
    });
    connect(mEdit, &BreadCrumbEdit::focusOut, this, [this] {
        mEdit->setText(mPath);
        showLabel();
    });
    connect(mEdit, &BreadCrumbEdit::confirmed, this, &BreadCrumbBar::confirm);
}

bool BreadCrumbBar::isEditing() const
{
    return mStack->currentWidget() == mEdit;
}

// This emits nothing and does not close an open editor, but it replaces whatever was typed there.
void BreadCrumbBar::setPath(const QString& path)
{
    mPath = path;
    mEdit->setText(path);
}

void BreadCrumbBar::showEditor()
{
    mStack->setCurrentWidget(mEdit);
    // Without the focus the editor would get no focusOut, which is what closes it when the user
    // clicks elsewhere.
    mEdit->setFocus();
}

void BreadCrumbBar::showLabel()
{
    mStack->setCurrentWidget(mLabel);
}

void BreadCrumbBar::confirm(const QString& text)
{
    if (text != mPath) {
        // The path is stored before the signal, so a slot that calls setPath has the last word,
        // and a focusOut while the editor is being hidden does not bring the old text back.
        mPath = text;
        emit navigate(text);
    }
    showLabel();
}
